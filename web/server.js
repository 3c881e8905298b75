// The game server of the browser build: the page's own origin, when
// /v1/health answers there (chibicup-server --site serves the page and the
// API together). The game waits for that answer before it starts, at most a
// few seconds; a page served without the server plays with the local
// profile in this browser. Exchanges go through fetch, one attempt each; the
// game decides about trying again (src/platform/remote/fetch_transport.cpp).
var chibiServer = Module['chibiServer'] = {
  origin: '',
  available: false,
  checked: false,
  holding: false,  // the program's start waits for the answer

  // Asked at once, while the program downloads; the start waits for the
  // answer only if it is not in by then (preRun, below).
  check: function() {
    if (typeof location == 'undefined' || typeof fetch == 'undefined' || !/^https?:$/.test(location.protocol)) {
      chibiServer.checked = true;
      return;
    }
    var settle = function(ok) {
      if (chibiServer.checked) return;
      chibiServer.checked = true;
      chibiServer.available = ok;
      if (ok) chibiServer.origin = location.origin;
      if (chibiServer.holding) {
        chibiServer.holding = false;
        removeRunDependency('chibi-server');
      }
    };
    var ctrl = typeof AbortController != 'undefined' ? new AbortController() : null;
    var timer = setTimeout(function() { if (ctrl) ctrl.abort(); settle(false); }, 3000);
    fetch('/v1/health', {cache: 'no-store', signal: ctrl ? ctrl.signal : undefined})
      .then(function(r) { return r.ok ? r.json() : null; })
      .then(function(j) { clearTimeout(timer); settle(!!(j && j.status == 'ok')); })
      .catch(function() { clearTimeout(timer); settle(false); });
  },

  send: function(id, method, url, headers, body, timeoutMs) {
    var done = function(status, text, retryAfter, reached, timedOut) {
      var ptr = 0, len = 0;
      if (text) {
        var bytes = new TextEncoder().encode(text);
        len = bytes.length;
        ptr = Module['_chibi_fetch_alloc'](len);
        HEAPU8.set(bytes, ptr);
      }
      Module['_chibi_fetch_done'](id, status, ptr, len, retryAfter, reached ? 1 : 0, timedOut ? 1 : 0);
      if (ptr) Module['_chibi_fetch_free'](ptr);
    };
    var ctrl = typeof AbortController != 'undefined' ? new AbortController() : null;
    var timedOut = false;
    var timer = setTimeout(function() { timedOut = true; if (ctrl) ctrl.abort(); }, timeoutMs);
    var init = {method: method, headers: JSON.parse(headers), cache: 'no-store', credentials: 'omit',
                redirect: 'error', signal: ctrl ? ctrl.signal : undefined};
    if (method != 'GET' && method != 'HEAD') init.body = body;
    fetch(url, init).then(function(r) {
      var after = parseFloat(r.headers.get('Retry-After'));
      return r.text().then(function(text) {
        clearTimeout(timer);
        done(r.status, text, isFinite(after) ? after : -1, true, false);
      });
    }).catch(function(e) {
      clearTimeout(timer);
      // A browser does not tell whether a failed request left; a timed-out
      // one may have.
      done(0, '', -1, timedOut, timedOut);
    });
  },
};
chibiServer.check();
Module['preRun'] = [].concat(Module['preRun'] || [], [function() {
  if (chibiServer.checked) return;
  chibiServer.holding = true;
  addRunDependency('chibi-server');
}]);
