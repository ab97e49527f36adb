// The page's side of the web build (run before the game starts): the
// options from the address, the save folder in IndexedDB, the phone's
// motion, sound after the first touch, and saving when the tab is hidden.
var Module = typeof Module !== 'undefined' ? Module : {};

(function () {
  'use strict';
  var SAVE = '/save';
  var canvas = document.getElementById('canvas');
  Module.canvas = canvas;
  canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  // A game that refused to start leaves its reason on the page.
  var refusal = null;
  Module.setStatus = function (text) {
    var s = document.getElementById('status');
    if (s) s.textContent = refusal !== null ? refusal : text || '';
  };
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

  var stats = window.knackStats = { loadStart: performance.now(), firstFrameMs: null, figures: '', ended: null };
  Module.knackFirstFrame = function () {
    stats.firstFrameMs = performance.now();
    Module.setStatus('');
  };
  Module.knackFigures = function (text) { stats.figures = text; };
  Module.knackEnded = function (code) { stats.ended = code; };
  // The game could not start (options, scene files, store or replay
  // refused): its reason stays on the page; a replay that could not be
  // fetched is the reason behind a refused replay.
  Module.knackRefused = function (text, code) {
    stats.ended = code;
    refusal = lostReplay || text;
    Module.setStatus('');
  };

  // The save folder lives in memory and is copied to IndexedDB after every
  // save; one copy runs at a time, and a request during it runs after it.
  var persisting = false, again = false;
  Module.knackPersist = function () {
    if (persisting) { again = true; return; }
    persisting = true;
    FS.syncfs(false, function (err) {
      persisting = false;
      if (err) console.warn('The progress could not be kept in the browser (' + err + '); it lasts until the page closes.');
      else stats.persisted = (stats.persisted || 0) + 1;
      // The game tells the player (once, and again after a copy went
      // through) as it does a refused save on a desktop.
      var reason = !err ? '' : err.name === 'QuotaExceededError' ? "the browser's storage is full"
                                                                  : 'the browser does not keep it';
      Module.ccall('knack_browser_persisted', null, ['number', 'string'], [err ? 0 : 1, reason]);
      if (again) { again = false; Module.knackPersist(); }
    });
  };

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdir(SAVE);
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
  function onGesture(e) {
    resumeAudio();
    askForMotion();
    if (e.type !== 'keydown') askForScreen();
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
})();
