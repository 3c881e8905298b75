// Page glue of the browser build: the canvas follows the screen, a finger
// acts as the mouse, sound starts at the first tap, and the page learns when
// the game has drawn its first frame.
(function() {
  if (typeof window == 'undefined') return;
  var canvas = Module['canvas'] = Module['canvas'] || document.getElementById('canvas');
  var page = Module['chibiPage'] = {
    // performance.now() when: the saves were read, the program was ready,
    // its window and renderer were made, the game was built (host and first
    // scene), the first frame was on screen.
    loadedMs: 0,
    readyMs: 0,
    windowMs: 0,
    startedMs: 0,
    firstFrameMs: 0,
    frames: 0,
    taps: 0,
    audioWoken: false,   // a tap has asked the sound to start
    contextLost: false,  // the browser took the GL context away
    width: 0,
    height: 0,
  };

  // Backbuffer at the canvas's CSS size times the pixel ratio, capped at 2
  // so a phone's fill rate holds up. GLFW learns the new size through
  // Browser.setCanvasSize; both its window and framebuffer sizes are then in
  // backbuffer pixels, as are its cursor positions.
  // The game reads page.display every frame: backbuffer pixels per CSS
  // pixel (so a phone gets the phone layout at any pixel ratio) and the
  // safe-area insets (a notch, rounded corners, the home bar) in backbuffer
  // pixels, read through a hidden element padded by env(safe-area-inset-*).
  page.display = {ratio: 1, left: 0, top: 0, right: 0, bottom: 0};
  var probe = null;
  function measureInsets(ratio) {
    if (!probe && document.body) {
      probe = document.createElement('div');
      probe.setAttribute('aria-hidden', 'true');
      probe.style.cssText = 'position:fixed;left:0;top:0;width:0;height:0;visibility:hidden;pointer-events:none;' +
          'padding:env(safe-area-inset-top) env(safe-area-inset-right) env(safe-area-inset-bottom) env(safe-area-inset-left)';
      document.body.appendChild(probe);
    }
    var cs = probe ? getComputedStyle(probe) : null;
    var px = function(v) { var n = parseFloat(v); return isFinite(n) && n > 0 ? n * ratio : 0; };
    page.display = {ratio: ratio, left: cs ? px(cs.paddingLeft) : 0, top: cs ? px(cs.paddingTop) : 0,
                    right: cs ? px(cs.paddingRight) : 0, bottom: cs ? px(cs.paddingBottom) : 0};
  }

  function fit() {
    if (!canvas) return;
    var ratio = Math.min(window.devicePixelRatio || 1, 2);
    var w = Math.max(1, Math.round(canvas.clientWidth * ratio));
    var h = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (w == page.width && h == page.height && canvas.width == w && canvas.height == h) return;
    page.width = w;
    page.height = h;
    measureInsets(ratio);
    if (typeof Browser != 'undefined' && typeof GLFW != 'undefined' && GLFW.active) {
      Browser.setCanvasSize(w, h);
    } else {
      // Setting a size, even the same one, remakes the GL context's buffers.
      if (canvas.width != w) canvas.width = w;
      if (canvas.height != h) canvas.height = h;
    }
  }

  Module['preMainLoop'] = function() { fit(); };
  var started = Module['onGameStarted'];
  Module['onGameStarted'] = function() {
    page.startedMs = performance.now();
    fit();  // the window exists now; the first frame is drawn at the right size
    if (started) started();
  };
  // The program's run begins once its downloads are done: the page's
  // progress bar has nothing more to show, and while it is there Emscripten
  // waits a timer (a task or more of the page's thread) before starting.
  Module['preRun'] = [].concat(Module['preRun'] || [], [function() { Module['setStatus'] = null; }]);
  var ready = Module['onRuntimeInitialized'];
  Module['onRuntimeInitialized'] = function() {
    page.readyMs = performance.now();
    if (ready) ready();
  };
  Module['postMainLoop'] = function() {
    page.frames++;
    if (!page.firstFrameMs) {
      page.firstFrameMs = performance.now();
      if (Module['onFirstFrame']) Module['onFirstFrame'](page.firstFrameMs);
    }
  };

  // Browsers keep audio asleep until the player touches the page, so the
  // game's sound device opens at the first tap or key, inside its event
  // (the audio context may start there). Every tap tries to wake the
  // contexts, in case one was made asleep after the first.
  function wakeAudio() {
    page.audioWoken = true;
    if (Module['calledRun'] && Module['_chibi_web_wake_sound']) Module['_chibi_web_wake_sound']();
    if (typeof AL == 'undefined' || !AL.contexts) return;
    for (var i in AL.contexts) {
      var c = AL.contexts[i];
      if (c && c.audioCtx && c.audioCtx.state == 'suspended') c.audioCtx.resume();
    }
  }

  // A hidden page (another tab, the phone's home screen) stops the game
  // clock and suspends the sound; showing it again resumes both where they
  // were. The folder's copy-out on hide (persist.js) is untouched.
  function audioContexts() {
    var out = [];
    if (typeof AL == 'undefined' || !AL.contexts) return out;
    for (var i in AL.contexts) {
      var c = AL.contexts[i];
      if (c && c.audioCtx) out.push(c.audioCtx);
    }
    return out;
  }
  // The sound contexts' states, for the browser tests ("running,...").
  page.audioStates = function() {
    return audioContexts().map(function(a) { return a.state; }).join(',');
  };
  function pageHidden(hidden) {
    if (page.hidden === hidden) return;
    page.hidden = hidden;
    if (Module['calledRun'] && Module['_chibi_web_hidden']) Module['_chibi_web_hidden'](hidden ? 1 : 0);
    audioContexts().forEach(function(a) {
      if (hidden && a.state == 'running') a.suspend();
      else if (!hidden && page.audioWoken && a.state == 'suspended') a.resume();
    });
  }
  document.addEventListener('visibilitychange', function() {
    pageHidden(document.visibilityState == 'hidden');
  });
  window.addEventListener('pagehide', function() { pageHidden(true); });
  window.addEventListener('pageshow', function() {
    if (document.visibilityState != 'hidden') pageHidden(false);
  });

  // Emscripten's GLFW reads touches without their positions, so fingers are
  // turned into mouse events here, before GLFW's own touch listeners see
  // them: one finger presses, drags and releases like the left button.
  var finger = null;
  function mouse(type, t, buttons) {
    canvas.dispatchEvent(new MouseEvent(type, {
      bubbles: true, cancelable: true, view: window, button: 0, buttons: buttons,
      clientX: t.clientX, clientY: t.clientY, screenX: t.screenX, screenY: t.screenY,
    }));
  }
  function track(e) {
    for (var i = 0; i < e.changedTouches.length; i++)
      if (e.changedTouches[i].identifier === finger) return e.changedTouches[i];
    return null;
  }
  function onTouch(e) {
    if (e.target !== canvas) return;
    e.preventDefault();          // no page scroll, zoom or emulated mouse
    e.stopImmediatePropagation();
    var t;
    if (e.type == 'touchstart') {
      wakeAudio();
      if (finger !== null) return;  // a second finger is ignored
      t = e.changedTouches[0];
      finger = t.identifier;
      mouse('mousemove', t, 0);
      mouse('mousedown', t, 1);
    } else if (e.type == 'touchmove') {
      if ((t = track(e))) mouse('mousemove', t, 1);
    } else if ((t = track(e))) {  // touchend, touchcancel
      finger = null;
      page.taps++;
      mouse('mousemove', t, 1);
      mouse('mouseup', t, 0);
    }
  }
  ['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function(type) {
    window.addEventListener(type, onTouch, {capture: true, passive: false});
  });
  // Phones may take the GL context away (memory pressure, a long time in
  // the background) and the renderer cannot rebuild its resources in place.
  // Progress is in the save folder, so the way back is a reload: once the
  // folder's last copy is done, a tap reloads the page.
  function onContextLost(e) {
    e.preventDefault();
    page.contextLost = true;
    if (Module['pauseMainLoop']) Module['pauseMainLoop']();
    if (Module['chibiPersist']) Module['chibiPersist'].flush();
    var cover = document.getElementById('lost');
    if (!cover) return;
    var keeps = !Module['chibiPersist'] || Module['chibiPersist'].usable;
    cover.firstElementChild.textContent = keeps ? 'The picture was lost. Your progress is kept.'
        : 'The picture was lost, and this browser does not keep progress: a reload starts afresh.';
    cover.classList.add('shown');
    var reload = function() {
      var p = Module['chibiPersist'];
      if (p && p.usable && (p.dirty || p.inFlight)) {
        setTimeout(reload, 100);  // the save first
        return;
      }
      location.reload();
    };
    cover.addEventListener('click', reload, {once: true});
  }
  if (canvas) canvas.addEventListener('webglcontextlost', onContextLost, false);

  window.addEventListener('mousedown', wakeAudio, true);
  window.addEventListener('keydown', wakeAudio, true);
  window.addEventListener('resize', fit);
  // A phone turned from one landscape to the other keeps its size but moves
  // its notch to the other side.
  window.addEventListener('orientationchange', function() {
    setTimeout(function() { measureInsets(Math.min(window.devicePixelRatio || 1, 2)); }, 100);
  });
  if (canvas) {
    canvas.addEventListener('contextmenu', function(e) { e.preventDefault(); });
    fit();
  }
})();
