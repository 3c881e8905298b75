// The page's fullscreen button: the game takes the whole screen and, where
// the browser allows it, holds it in landscape (a phone that refuses the
// lock simply keeps turning with the hand). A second tap leaves fullscreen.
// It stands at the middle of the right edge, where no screen of the game
// puts a button, and shows only where the browser can go fullscreen and the
// game is not already an installed app filling the screen.
(function() {
  if (typeof document == 'undefined') return;
  var doc = document, root = doc.documentElement;
  var request = root.requestFullscreen || root.webkitRequestFullscreen;
  var leave = doc.exitFullscreen || doc.webkitExitFullscreen;
  var able = doc.fullscreenEnabled || doc.webkitFullscreenEnabled;
  var installed = window.matchMedia && window.matchMedia('(display-mode: fullscreen)').matches;
  if (!request || !leave || !able || installed) return;
  function current() { return doc.fullscreenElement || doc.webkitFullscreenElement || null; }

  var style = doc.createElement('style');
  style.textContent =
    '#fullscreen { position: fixed; z-index: 1; top: calc(50% - 24px);' +
    ' right: calc(6px + env(safe-area-inset-right, 0px)); width: 48px; height: 48px; padding: 10px;' +
    ' border: 2px solid rgba(255, 255, 255, 0.75); border-radius: 50%; background: rgba(20, 24, 48, 0.55);' +
    ' color: #fff; cursor: pointer; touch-action: manipulation; }' +
    '#fullscreen:focus-visible { outline: 3px solid #ffcc33; outline-offset: 2px; }' +
    '#fullscreen svg { display: block; width: 100%; height: 100%; }' +
    '#fullscreen .leave { display: none; } #fullscreen.on .enter { display: none; }' +
    '#fullscreen.on .leave { display: inline; }';
  doc.head.appendChild(style);
  var b = doc.createElement('button');
  b.id = 'fullscreen';
  b.type = 'button';
  b.innerHTML = '<svg viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="2.6"' +
    ' stroke-linecap="round"><path class="enter" d="M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5"/>' +
    '<path class="leave" d="M9 4v5H4M20 9h-5V4M15 20v-5h5M4 15h5v5"/></svg>';
  doc.body.appendChild(b);

  function update() {
    var on = !!current();
    b.classList.toggle('on', on);
    b.setAttribute('aria-label', on ? 'Leave fullscreen' : 'Play fullscreen');
    b.title = b.getAttribute('aria-label');
  }
  function lockLandscape() {
    var o = screen.orientation;
    if (!o || !o.lock) return;
    try {
      var p = o.lock('landscape');
      if (p && p.catch) p.catch(function() {});
    } catch (e) { /* not allowed here: the page keeps turning */ }
  }
  b.addEventListener('click', function() {
    // The keys go back to the game, not to this button (Space or Enter
    // would toggle it again).
    b.blur();
    if (current()) {
      var l = leave.call(doc);
      if (l && l.catch) l.catch(function() {});
      return;
    }
    var p = request.call(root, {navigationUI: 'hide'});
    if (p && p.then) p.then(lockLandscape, function() {});
    else lockLandscape();
  });
  doc.addEventListener('fullscreenchange', update);
  doc.addEventListener('webkitfullscreenchange', update);
  update();
})();
