// The page's side of the web build (run before the game starts): the
// options from the address, the save folder in IndexedDB, the phone's
// motion, sound after the first touch, saving when the tab is hidden, the
// game standing still while hidden or held upright, and the canvas backing.
var Module = typeof Module !== 'undefined' ? Module : {};
// The page's own early download of the big files (index.html) is not needed
// once the game's script runs: it fetches them itself.
window.knackPageStarted = true;

(function () {
  'use strict';
  var SAVE = '/save';
  var canvas = document.getElementById('canvas');
  Module.canvas = canvas;
  canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  var lostReplay = null;

  // ?scene=5&seed=3&sdk.video.outcome=fail&set.Level=4&replay=tests/replays/level1.replay
  // become options only for a developer: they write the store, start any
  // level and change the ads, so a link must not carry them to a player.
  // The switch is this tab's session storage ("knack.developer" = "1"),
  // which a link cannot set: a developer sets it in the console, the browser
  // tests before the page loads (docs/web.md). Without it every address
  // option is ignored, and the console says so once. fuzz/fuzz_address.cpp
  // reads addresses the same way: keep the two in step.
  var args = ['--store', SAVE];
  var replayUrl = null;
  var query = new URLSearchParams(window.location.search);
  var developer = false;
  try {
    developer = window.sessionStorage.getItem('knack.developer') === '1';
  } catch (e) {
    // Storage refused (a sandboxed frame, storage switched off): a player.
  }
  var ignored = [];
  query.forEach(function (value, key) {
    if (!developer) ignored.push(key.length > 40 ? key.slice(0, 40) + '…' : key);
    else if (key === 'scene' || key === 'seed' || key === 'frames') args.push('--' + key, value);
    else if (key === 'replay') replayUrl = value;
    else if (key.indexOf('sdk.') === 0) args.push('--sdk', key.slice(4) + '=' + value);
    else if (key.indexOf('set.') === 0) args.push('--set', key.slice(4) + '=' + value);
    else console.warn('The address option "' + key + '" is not known; it is ignored.');
  });
  if (ignored.length > 0) {
    var named = ignored.slice(0, 8).join(', ') + (ignored.length > 8 ? ', …' : '');
    console.warn('The address options (' + named + ') are for development and are ignored; ' +
                 'the game plays as opened without them.');
  }
  if (replayUrl !== null) args.push('--replay', '/tmp/input.replay');
  Module.arguments = args;

  // A run of N frames leaves its last picture on the canvas to be looked at
  // or captured. WebGL may drop a presented picture (the compositor is free to
  // clear the drawing buffer once it took it), so such runs ask to keep it;
  // normal play does not pay for the copy.
  if (developer && query.has('frames')) {
    var getContext = canvas.getContext.bind(canvas);
    canvas.getContext = function (kind, attributes) {
      if (/webgl/.test(kind)) attributes = Object.assign({}, attributes, { preserveDrawingBuffer: true });
      return getContext(kind, attributes);
    };
  }

  var stats = window.knackStats = { loadStart: performance.now(), firstFrameMs: null, figures: '', ended: null, startTasks: 0 };

  // Runs `fn` in a task of its own, soon: after what the page has waiting
  // (a paint, an input, a download's bytes), without the few milliseconds a
  // nested setTimeout waits.
  var soon = (function () {
    if (typeof MessageChannel !== 'function') return function (fn) { setTimeout(fn, 0); };
    var waiting = [];
    var channel = new MessageChannel();
    channel.port1.onmessage = function () { waiting.shift()(); };
    return function (fn) {
      waiting.push(fn);
      channel.port2.postMessage(0);
    };
  })();

  // The start in many short tasks, so that none holds the page for long and
  // the loading screen paints between them: the runtime's set-up (the
  // static constructors) in one, the game's main() (the options) in the
  // next, then the window and its renderer, and each of the engine's start
  // steps in one of its own (app/main_web.cpp asks for each next one here).
  Module.noInitialRun = true;
  Module.onRuntimeInitialized = function () {
    soon(function () { callMain(args); });
  };
  // The window and renderer step waits for the drawing context below: the
  // context made in the game's step would be one long task again.
  var drawingReady = false, afterDrawing = [];
  Module.knackSoon = function (step) {
    function run() {
      if (stats.firstFrameMs === null) stats.startTasks++;
      step();
    }
    if (drawingReady) soon(run);
    else afterDrawing.push(run);
  };
  function drawingPrepared() {
    if (drawingReady) return;
    drawingReady = true;
    afterDrawing.splice(0).forEach(soon);
  }

  // The game draws through WebGL 1 with the attributes below (what SDL asks
  // for; the browser tests check the two agree), and Emscripten switches on
  // every extension the browser offers. Making the context and switching
  // the extensions on takes several hundred milliseconds on a slow phone,
  // so it is done here while the game's files download, one extension a
  // task: the game's own request then gets this context (a canvas keeps the
  // first one made on it), its extensions already on.
  var DRAWING = { alpha: false, depth: true, stencil: false, antialias: false };
  function prepareDrawing() {
    var gl = null;
    var names = null;
    function next() {
      if (stats.firstFrameMs !== null || stats.ended !== null) return drawingPrepared();
      if (names === null) {
        try {
          gl = canvas.getContext('webgl', DRAWING);
        } catch (e) {
          gl = null;
        }
        // Without WebGL the game finds out itself and says so.
        if (!gl) return drawingPrepared();
        names = ['ANGLE_instanced_arrays', 'OES_vertex_array_object', 'WEBGL_draw_buffers',
                 'EXT_disjoint_timer_query', 'WEBGL_multi_draw'];
        var offered = [];
        try {
          offered = gl.getSupportedExtensions() || [];
        } catch (e) {
          // None offered: the game switches on none either.
        }
        offered.forEach(function (name) {
          // Emscripten leaves these two kinds off.
          if (name.indexOf('lose_context') < 0 && name.indexOf('debug') < 0 && names.indexOf(name) < 0) names.push(name);
        });
      } else if (names.length > 0) {
        try {
          gl.getExtension(names.shift());
        } catch (e) {
          // The game's own request meets the same refusal, and says so.
          return drawingPrepared();
        }
      } else {
        return drawingPrepared();
      }
      soon(next);
    }
    soon(next);
  }
  var loading = loadingScreen();
  Module.knackFirstFrame = function () {
    stats.firstFrameMs = performance.now();
    loading.menu();
    keepOffline();
  };

  // The page's worker (sw.js, written with the page's folder) keeps the
  // page's files for the next visit and for playing offline. It is asked
  // for once the game shows, so that its download of the files (answered
  // from the browser's cache) does not slow the first one. Browsers run
  // workers only on secure pages (https, localhost).
  function keepOffline() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    // A worker already in place is asked to look for a new build now: a new
    // build's worker then takes over while this visit plays (the game's files
    // are in memory), and the next visit starts the new build.
    navigator.serviceWorker.register('sw.js').then(function (registration) {
      stats.worker = 'registered';
      // Offline the look fails; the cached build plays.
      if (registration.active) registration.update().catch(function () {});
    }).catch(function (e) {
      stats.worker = 'refused';
      console.warn('The page cannot be kept for playing offline (' + e.message + ').');
    });
  }
  Module.knackFigures = function (text) { stats.figures = text; };
  Module.knackEnded = function (code) { stats.ended = code; };
  // The game could not start (options, scene files, store or replay
  // refused): its reason stays on the page; a replay that could not be
  // fetched is the reason behind a refused replay.
  Module.knackRefused = function (text, code) {
    stats.ended = code;
    loading.refused(lostReplay || text);
  };

  // The save folder lives in memory and is copied to IndexedDB after every
  // save; one copy runs at a time, and a request during it runs after it.
  // Without IndexedDB (removed, or switched off) the folder stays in memory:
  // every copy is refused at once, and the game says once that progress
  // will not be kept.
  var browserKeeps = storageAvailable();
  var persisting = false, again = false;
  Module.knackPersist = function () {
    if (persisting) { again = true; return; }
    persisting = true;
    var finished = false;
    function done(err) {
      if (finished) return;
      finished = true;
      copyEnded = null;
      persisting = false;
      if (err) console.warn('The progress could not be kept in the browser (' + (err.name || err) + '); it lasts until the page closes.');
      else stats.persisted = (stats.persisted || 0) + 1;
      // The game tells the player (once, and again after a copy went
      // through) as it does a refused save on a desktop.
      var reason = !err ? '' : err.name === 'QuotaExceededError' ? "the browser's storage is full"
                                                                  : 'the browser does not keep it';
      Module.ccall('knack_browser_persisted', null, ['number', 'string'], [err ? 0 : 1, reason]);
      if (again) { again = false; Module.knackPersist(); }
    }
    // The game asks from inside its frame: the answer comes after it.
    if (!browserKeeps) { setTimeout(function () { done(new Error('no IndexedDB')); }, 0); return; }
    copyEnded = done;
    FS.syncfs(false, done);
  };

  // The loading screen (web/index.html): the game's title and a bar over
  // the whole download, the wasm and the data weighed by their sizes on the
  // wire; then "Starting…" while the wasm compiles and the game starts; the
  // bar is full only when the menu shows, and then the screen goes. A game
  // that cannot load or start says so in a player's words; Emscripten's own
  // status lines are not shown. The steps are kept in knackStats.loading for
  // the tests.
  function loadingScreen() {
    var screenBox = document.getElementById('loading');
    var fill = document.getElementById('loading-fill');
    var bar = document.getElementById('loading-bar');
    var line = document.getElementById('status');
    var DOWNLOAD_SHARE = 95;  // the rest is the start
    // Written into game.js after the link (web/page_sizes.cmake): each
    // file's size and its gzip -9 size, as "wasm=RAW/WIRE data=RAW/WIRE".
    var built = 'KNACK_PAGE_SIZES';
    var files = { wasm: { raw: 0, wire: 1, got: 0, done: false }, data: { raw: 0, wire: 1, got: 0, done: false } };
    built.replace(/(wasm|data)=(\d+)\/(\d+)/g, function (all, name, raw, wire) {
      files[name].raw = Number(raw);
      files[name].wire = Number(wire);
      return all;
    });
    var record = { percent: 0, text: line ? line.textContent : '', steps: [] };
    stats.loading = record;
    var over = false;
    function show(percent, text) {
      if (over || (percent === record.percent && text === record.text)) return;
      record.percent = percent;
      record.text = text;
      record.steps.push({ percent: percent, text: text, ms: performance.now(), menu: stats.firstFrameMs !== null });
      if (fill) fill.style.width = percent + '%';
      if (bar) bar.setAttribute('aria-valuenow', String(percent));
      if (line) line.textContent = text;
    }
    function update() {
      var sum = 0, weight = 0, all = true;
      Object.keys(files).forEach(function (name) {
        var f = files[name];
        var part = f.done ? 1 : f.raw > 0 ? Math.min(1, f.got / f.raw) : 0;
        sum += part * f.wire;
        weight += f.wire;
        all = all && f.done;
      });
      if (all) show(DOWNLOAD_SHARE, 'Starting…');
      else {
        var percent = Math.min(DOWNLOAD_SHARE - 1, Math.floor(DOWNLOAD_SHARE * sum / weight));
        show(Math.max(percent, record.percent), 'Loading… ' + Math.floor(100 * sum / weight) + ' %');
      }
    }
    function failed(text) {
      if (over) return;
      if (screenBox) screenBox.classList.add('refused');
      show(record.percent, text);
      over = true;
    }
    // Emscripten reports the data's download through its status line; the
    // numbers are read from its table, the words are not shown.
    Module.setStatus = function () {
      var table = Module.dataFileDownloads;
      if (!table) return;
      Object.keys(table).forEach(function (url) {
        var d = table[url];
        if (files.data.raw === 0 && d.total > 0) files.data.raw = d.total;
        files.data.got = d.loaded;
        if (files.data.raw > 0 && d.loaded >= files.data.raw) files.data.done = true;
      });
      update();
    };
    // The wasm is fetched here, so that its bytes can be counted as they
    // come, and compiled while it downloads: its body passes through a
    // counting stream into a Response of type application/wasm, which the
    // browser compiles as the bytes arrive. The fetch is started as soon as
    // this script runs, beside Emscripten's fetch of the data.
    var wasmUrl = typeof wasmBinaryFile === 'string' ? wasmBinaryFile : 'game.wasm';
    var wasmResponse = fetch(wasmUrl, { credentials: 'same-origin' }).then(function (r) {
      if (!r.ok) throw new Error(wasmUrl + ': ' + r.status + ' ' + r.statusText);
      if (!r.headers.get('Content-Encoding') && files.wasm.raw === 0) files.wasm.raw = Number(r.headers.get('Content-Length')) || 0;
      return r;
    });
    wasmResponse.catch(function () {});  // reported where it is used
    function counted(r) {
      if (!r.body || !r.body.getReader || typeof ReadableStream !== 'function') return null;
      var reader = r.body.getReader();
      var length = 0;
      var stream = new ReadableStream({
        pull: function (controller) {
          return reader.read().then(function (step) {
            if (step.done) {
              files.wasm.done = true;
              update();
              controller.close();
              return;
            }
            length += step.value.length;
            files.wasm.got = length;
            update();
            controller.enqueue(step.value);
          });
        },
        cancel: function (why) { return reader.cancel(why); },
      });
      return new Response(stream, { headers: { 'Content-Type': 'application/wasm' } });
    }
    Module.instantiateWasm = function (imports, receive) {
      wasmResponse
        .then(function (r) {
          var stream = typeof WebAssembly.instantiateStreaming === 'function' ? counted(r) : null;
          if (stream) return WebAssembly.instantiateStreaming(stream, imports);
          // Without streams (old browsers): the whole file, then the compile.
          return r.arrayBuffer().then(function (bytes) {
            files.wasm.got = bytes.byteLength;
            files.wasm.done = true;
            update();
            return WebAssembly.instantiate(bytes, imports);
          });
        })
        .then(function (result) { receive(result.instance, result.module); })
        .catch(function (e) {
          console.error('The game could not be loaded (' + e + ').');
          failed('The game could not be loaded. Check the connection and reload the page.');
        });
      return {};
    };
    // A file that cannot be fetched or a start that fails throws outside
    // the game: before the menu shows, the page says so.
    window.addEventListener('error', function () {
      if (stats.firstFrameMs === null) failed('The game could not be loaded. Check the connection and reload the page.');
    });
    Module.onAbort = function () {
      if (stats.firstFrameMs === null) failed('The game could not start in this browser.');
    };
    return {
      menu: function () {
        show(100, '');
        over = true;
        if (screenBox) screenBox.classList.add('gone');
      },
      refused: function (text) { failed(text); },
    };
  }

  // Whether the page may use IndexedDB at all: some private windows and
  // browsers with storage switched off have none, or throw on a look.
  function storageAvailable() {
    try {
      return typeof indexedDB !== 'undefined' && !!indexedDB && typeof indexedDB.open === 'function';
    } catch (e) {
      return false;
    }
  }

  // IndexedDB ends a copy that does not fit the site's quota by aborting
  // its transaction after the writes, and the file system's copy listens
  // only for errors and completion: the copy would never end, and every
  // later save would wait behind it without a word. Every transaction on the
  // save folder's database reports an abort as the end of the copy, and a
  // database that failed to open without an error object is named an error.
  var copyEnded = null;
  function watchCopies() {
    var getDB = IDBFS.getDB;
    IDBFS.getDB = function (name, callback) {
      getDB(name, function (err, db) {
        if (!err && !db) err = new Error('IndexedDB did not open');
        if (db && !db.knackWatched) {
          db.knackWatched = true;
          var transaction = db.transaction;
          db.transaction = function () {
            var tx = transaction.apply(db, arguments);
            tx.addEventListener('abort', function () {
              if (copyEnded) copyEnded(tx.error || new Error('the copy was aborted'));
            });
            return tx;
          };
        }
        callback(err, db);
      });
    };
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdir(SAVE);
    if (!browserKeeps) {
      console.warn('This browser keeps no saved progress here (no IndexedDB); the game starts without it.');
      return;
    }
    watchCopies();
    FS.mount(IDBFS, {}, SAVE);
    addRunDependency('saved progress');
    FS.syncfs(true, function (err) {
      // Without IndexedDB (a private window, say) the game starts from an
      // empty store, as with a missing file.
      if (err) console.warn('The saved progress could not be read from the browser (' + err + '); starting without it.');
      removeRunDependency('saved progress');
    });
    if (replayUrl !== null) {
      addRunDependency('replay');
      // A replay drives the game's whole input (it can wipe the progress), so
      // only this site's own files are read: a link cannot bring one in.
      Promise.resolve()
        .then(function () {
          var url = new URL(replayUrl, window.location.href);
          if (url.origin !== window.location.origin) throw new Error('only replays from this site are read');
          return fetch(url, { credentials: 'same-origin' });
        })
        .then(function (r) { if (!r.ok) throw new Error(r.status + ' ' + r.statusText); return r.text(); })
        .then(function (text) { FS.writeFile('/tmp/input.replay', text); })
        .catch(function (e) {
          lostReplay = 'The replay ' + replayUrl + ' could not be fetched (' + e.message + ').';
          console.warn(lostReplay);
        })
        .finally(function () { removeRunDependency('replay'); });
    }
  });

  // Browsers start sound only after a touch, a click or a key.
  function resumeAudio() {
    // A tap on the turn picture does not start the sound of a game standing
    // still; it starts when the game goes on (the tap allowed it).
    if (stats.paused) return;
    var sdl = Module.SDL2;
    if (sdl && sdl.audioContext && sdl.audioContext.state === 'suspended') sdl.audioContext.resume();
  }

  // Motion: accelerometer in m/s² including gravity, attitude in degrees,
  // both in the device's frame; the game turns them to the screen's.
  function screenAngle() {
    if (window.screen && screen.orientation && typeof screen.orientation.angle === 'number') return screen.orientation.angle;
    return typeof window.orientation === 'number' ? window.orientation : 0;
  }
  function onMotion(e) {
    var a = e.accelerationIncludingGravity;
    if (!a || a.x === null || a.y === null || a.z === null || !Module.calledRun) return;
    Module._knack_browser_motion(a.x, a.y, a.z, screenAngle());
  }
  function onOrientation(e) {
    if (e.alpha === null || e.beta === null || e.gamma === null || !Module.calledRun) return;
    Module._knack_browser_orientation(e.alpha, e.beta, e.gamma, screenAngle());
  }
  window.addEventListener('devicemotion', onMotion);
  window.addEventListener('deviceorientation', onOrientation);
  var askedForMotion = false;
  function askForMotion() {
    // Some browsers (iOS) give motion only to a page the player allowed, and
    // ask only from a tap.
    if (askedForMotion) return;
    askedForMotion = true;
    [window.DeviceMotionEvent, window.DeviceOrientationEvent].forEach(function (kind) {
      if (kind && typeof kind.requestPermission === 'function') {
        kind.requestPermission().catch(function (e) { console.warn('Motion was not allowed (' + e + ').'); });
      }
    });
  }
  // A phone shows the game full screen and held landscape, from the first
  // tap on (browsers allow both only from a tap). Locked, the browser does not
  // turn the picture when the phone is turned, so a turn of the phone reads as
  // one (the riddles turn it). Desktops keep their window.
  var phone = window.matchMedia && window.matchMedia('(pointer: coarse)').matches && navigator.maxTouchPoints > 0;
  var askedForScreen = false;
  function askForScreen() {
    if (!phone || askedForScreen || !document.documentElement.requestFullscreen) return;
    askedForScreen = true;
    document.documentElement.requestFullscreen({ navigationUI: 'hide' })
      .then(function () { return screen.orientation && screen.orientation.lock ? screen.orientation.lock('landscape') : null; })
      .catch(function (e) { console.warn('Full screen or a fixed landscape was not granted (' + e.message + ').'); });
  }
  // Browsers grant full screen, a fixed orientation and motion only during an
  // event that counts as the player's activation: a key, a mouse button
  // pressed, a finger lifted (pointerup of a touch, touchend). A finger put
  // down does not count, so asking then would be refused and, asked once,
  // never asked again.
  function activates(e) {
    if (e.type === 'pointerdown') return e.pointerType === 'mouse';
    if (e.type === 'pointerup') return e.pointerType !== 'mouse';
    return e.type === 'touchend' || e.type === 'keydown';
  }
  function onGesture(e) {
    resumeAudio();
    if (activates(e)) {
      askForMotion();
      if (e.type !== 'keydown') askForScreen();
    }
    if (e.target === canvas && !wantsKeyboard) canvas.focus({ preventScroll: true });
    // Some phones (iOS) show the keyboard only for a focus given during a tap.
    if (wantsKeyboard && box && document.activeElement !== box) box.focus({ preventScroll: true });
  }
  ['pointerdown', 'pointerup', 'touchend', 'keydown'].forEach(function (t) { window.addEventListener(t, onGesture, true); });

  // Browser shortcuts (Ctrl+R, Ctrl+L, Ctrl+plus, Cmd+Q, ...) stay the
  // browser's: SDL would swallow every key pressed with Ctrl. The game has no
  // Ctrl combinations.
  function shortcut(e) {
    if ((e.ctrlKey || e.metaKey) && e.key !== 'Control' && e.key !== 'Meta') e.stopPropagation();
  }
  window.addEventListener('keydown', shortcut, true);
  window.addEventListener('keyup', shortcut, true);

  // The phone's keyboard: while a text field in the game has the focus, a
  // text box on the page has it too, so the keyboard shows. What it types
  // arrives as input events (phone keyboards send no key presses); keys
  // such as Backspace and Return on a real keyboard still reach the game as
  // keys. The box keeps one character so that an erase has something to erase.
  var box = document.getElementById('keyboard');
  var wantsKeyboard = false;
  var SENTINEL = '_';
  if (box) {
    box.value = SENTINEL;
    box.addEventListener('keypress', function (e) { e.stopPropagation(); });  // typed once, as input
    box.addEventListener('input', function (e) {
      if (!Module.calledRun) return;
      if (e.inputType && e.inputType.indexOf('delete') === 0) Module._knack_browser_erased();
      else if (e.data) Module.ccall('knack_browser_typed', null, ['string'], [e.data]);
      box.value = SENTINEL;
    });
    Module.knackKeyboard = function (on) {
      wantsKeyboard = !!on;
      if (on) { box.value = SENTINEL; box.focus({ preventScroll: true }); }
      else { box.blur(); canvas.focus({ preventScroll: true }); }
    };
  }

  // A phone may end a hidden tab without warning.
  function onHidden() {
    if (document.visibilityState === 'hidden' && Module.calledRun) Module._knack_browser_hidden();
  }
  document.addEventListener('visibilitychange', onHidden);
  window.addEventListener('pagehide', function () { if (Module.calledRun) Module._knack_browser_hidden(); });

  // The game stands still while nobody can play it: while the tab is hidden
  // (another tab, the phone's home screen, the screen off) and while a phone
  // is held upright, where the turn picture (#turn in web/index.html) asks
  // for landscape. Standing still is the frame loop stopped (no frame runs,
  // so no game time, timer, routine or ad's time moves on, and the tab does
  // no work) and the sound suspended; the game goes on from where it stood
  // once the tab shows and the phone is turned (the engine counts none of the
  // time in between). The game is stopped only between frames, after its
  // first one: a page loaded upright shows the menu's first frame under the
  // picture and then waits.
  function standStillWhenAway() {
    // Upright is a screen clearly taller than wide: a near-square one (a
    // folding phone opened) plays on, letterboxed.
    var upright = phone && window.matchMedia ? window.matchMedia('(orientation: portrait) and (max-aspect-ratio: 4/5)') : null;
    var turn = document.getElementById('turn');
    var started = false, stopped = false;
    stats.paused = false;
    function apply() {
      var isUpright = !!(upright && upright.matches);
      document.body.classList.toggle('upright', isUpright);
      if (turn) turn.hidden = !isUpright;
      // From here the script shows the picture (index.html's guess before it).
      document.documentElement.classList.add('turn-decided');
      // A finished run (frames=N) or a start the game refused has no loop to stop.
      if (!started || stats.ended !== null) return;
      var stop = isUpright || document.visibilityState === 'hidden';
      if (stop === stopped) return;
      stopped = stop;
      stats.paused = stop;
      var sound = Module.SDL2 && Module.SDL2.audioContext;
      if (stop && sound && sound.state === 'running') sound.suspend().catch(function () {});
      Module._knack_browser_pause(stop ? 1 : 0);
      // Before the first touch the browser refuses the sound; it starts on
      // that touch as always.
      if (!stop && sound && sound.state === 'suspended') sound.resume().catch(function () {});
    }
    var firstFrame = Module.knackFirstFrame;
    Module.knackFirstFrame = function () {
      firstFrame();
      started = true;
      apply();
    };
    document.addEventListener('visibilitychange', apply);
    // A page kept in the browser's back-forward cache is shown again without a load.
    window.addEventListener('pageshow', apply);
    if (upright) {
      if (upright.addEventListener) upright.addEventListener('change', apply);
      else if (upright.addListener) upright.addListener(apply);
    }
    window.addEventListener('resize', apply);
    // Safari zooms on a pinch even where the page says no; the game's own
    // two-finger spread must not move the page.
    document.addEventListener('gesturestart', function (e) { e.preventDefault(); });
    apply();
  }

  // The canvas's backing store follows the window's CSS size times the
  // device's pixel ratio (SDL reads window.devicePixelRatio when the window
  // is made and on every resize). The game draws its texts at its own
  // 1280 x 720 and scales them, so pixels beyond a few per game pixel add
  // only finer polygon edges, and on a phone's GPU (or software WebGL) they
  // cost frames: at 3 pixels per CSS pixel a 844 x 390 phone backs
  // 2532 x 1170. The ratio the game reads is capped so that the letterboxed
  // picture holds at most BACKING_SCALE backing pixels per game pixel across;
  // the CSS size stays the whole window. (bench/web_dpr_bench.mjs measures
  // the frame rates this cap was chosen by: docs/web.md.)
  var BACKING_SCALE = 1;
  function backingRatio(deviceRatio) {
    var w = Math.max(1, window.innerWidth), h = Math.max(1, window.innerHeight);
    var pictureWidth = Math.min(w, h * 16 / 9);
    var most = BACKING_SCALE * 1280 / pictureWidth;
    return Math.max(Math.min(1, deviceRatio), Math.min(deviceRatio, most));
  }
  function capBacking() {
    var own = Object.getOwnPropertyDescriptor(window, 'devicePixelRatio');
    if (!own || !own.get || !own.configurable) return;
    try {
      Object.defineProperty(window, 'devicePixelRatio', {
        configurable: true,
        enumerable: own.enumerable,
        get: function () { return backingRatio(own.get.call(window)); },
        set: own.set,
      });
      stats.backingScale = BACKING_SCALE;
    } catch (e) {
      // A browser that keeps the ratio its own backs the canvas in full.
    }
  }

  standStillWhenAway();
  capBacking();
  prepareDrawing();
})();
