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
  var lastError = '', lostReplay = null;
  Module.printErr = function (text) {
    lastError = text;
    console.warn(text);
  };

  // ?scene=5&seed=3&sdk.video.outcome=fail&set.Level=4&replay=tests/replays/level1.replay
  // Only these become options; a replay is fetched from this site.
  var args = ['--store', SAVE];
  var replayUrl = null;
  var query = new URLSearchParams(window.location.search);
  query.forEach(function (value, key) {
    if (key === 'scene' || key === 'seed' || key === 'frames') args.push('--' + key, value);
    else if (key === 'replay') replayUrl = value;
    else if (key.indexOf('sdk.') === 0) args.push('--sdk', key.slice(4) + '=' + value);
    else if (key.indexOf('set.') === 0) args.push('--set', key.slice(4) + '=' + value);
    else console.warn('The address option "' + key + '" is not known; it is ignored.');
  });
  if (replayUrl !== null) args.push('--replay', '/tmp/input.replay');
  Module.arguments = args;

  // A run of N frames leaves its last picture on the canvas to be looked at
  // or captured. WebGL may drop a presented picture (the compositor is free to
  // clear the drawing buffer once it took it), so such runs ask to keep it;
  // normal play does not pay for the copy.
  if (query.has('frames')) {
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
  Module.postRun = Module.postRun || [];
  Module.postRun.push(function () {
    // main() returns at once in the browser: 0 once the frame loop runs,
    // the exit code (2 for refused options, a scene or store that cannot be
    // read) when it never started. The runtime keeps that code in EXITSTATUS.
    var code = typeof EXITSTATUS === 'number' ? EXITSTATUS : 0;
    if (code === 0 || stats.ended !== null) return;
    stats.ended = code;
    refusal = lostReplay || lastError || 'The game could not start (exit code ' + code + ').';
    Module.setStatus('');
  });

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
      fetch(new URL(replayUrl, window.location.href), { credentials: 'same-origin' })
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

  // Motion: accelerometer in m/s² including gravity, attitude in degrees.
  function onMotion(e) {
    var a = e.accelerationIncludingGravity;
    if (!a || a.x === null || a.y === null || a.z === null || !Module.calledRun) return;
    Module._knack_browser_motion(a.x, a.y, a.z);
  }
  function onOrientation(e) {
    if (e.alpha === null || e.beta === null || e.gamma === null || !Module.calledRun) return;
    Module._knack_browser_orientation(e.alpha, e.beta, e.gamma);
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
  function onGesture() {
    resumeAudio();
    askForMotion();
    canvas.focus();
  }
  ['pointerdown', 'touchend', 'keydown'].forEach(function (t) { window.addEventListener(t, onGesture, true); });

  // A phone may end a hidden tab without warning.
  function onHidden() {
    if (document.visibilityState === 'hidden' && Module.calledRun) Module._knack_browser_hidden();
  }
  document.addEventListener('visibilitychange', onHidden);
  window.addEventListener('pagehide', function () { if (Module.calledRun) Module._knack_browser_hidden(); });
})();
