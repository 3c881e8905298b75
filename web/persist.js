// The save folder of the browser build lives in IndexedDB (Emscripten's
// IDBFS, mounted at /persist). It is read into memory before the game starts,
// so the game finds its record where the desktop build would; every write the
// game makes is then copied back with FS.syncfs(false), in the background. A
// copy that fails is tried again with a growing pause, never dropped: the
// folder stays dirty until a copy succeeds.
var chibiPersist = Module['chibiPersist'] = {
  root: '/persist',
  loaded: false,      // the folder was read from IndexedDB
  usable: true,       // false: reading failed, so writing back could wipe a save
  loadError: '',
  dirty: false,       // writes not yet in IndexedDB
  inFlight: false,
  failures: 0,        // failed copies in a row
  synced: 0,          // successful copies
  lastError: '',
  retryTimer: 0,
  waitingForTab: false,  // another page of the game holds the folder
  onchange: null,     // the page's notice
  settled: false,     // read, or known unreadable: the game may start
  onsettled: null,    // the program's start, waiting for that

  changed: function() {
    var notice = chibiPersist.onchange || Module['chibiPersistNotice'];
    if (notice) notice(chibiPersist);
  },

  // A file in the folder changed: copy the folder out soon.
  request: function() {
    chibiPersist.dirty = true;
    if (!chibiPersist.usable) { chibiPersist.changed(); return; }
    if (chibiPersist.inFlight) return;  // the copy in flight picks it up when done
    if (chibiPersist.retryTimer) { clearTimeout(chibiPersist.retryTimer); chibiPersist.retryTimer = 0; }
    chibiPersist.start();
  },

  start: function() {
    chibiPersist.retryTimer = 0;
    if (!chibiPersist.dirty || chibiPersist.inFlight || !chibiPersist.usable) return;
    chibiPersist.inFlight = true;
    chibiPersist.dirty = false;
    var done = function(err) {
      chibiPersist.inFlight = false;
      if (err) {
        chibiPersist.dirty = true;
        chibiPersist.failures++;
        chibiPersist.lastError = String(err && (err.message || err.name || err.errno) || err);
        var pause = Math.min(30000, 250 * Math.pow(2, Math.min(chibiPersist.failures, 7)));
        console.warn('chibicup: saving to this browser failed (' + chibiPersist.lastError +
                     '), trying again in ' + pause + ' ms');
        chibiPersist.retryTimer = setTimeout(chibiPersist.start, pause);
      } else {
        chibiPersist.failures = 0;
        chibiPersist.lastError = '';
        chibiPersist.synced++;
        if (chibiPersist.dirty) chibiPersist.start();
      }
      chibiPersist.changed();
    };
    try {
      FS.syncfs(false, done);
    } catch (e) {
      done(e);
    }
  },

  // Last chance when the page goes away or to the background.
  flush: function() {
    if (chibiPersist.dirty && !chibiPersist.inFlight) {
      if (chibiPersist.retryTimer) { clearTimeout(chibiPersist.retryTimer); chibiPersist.retryTimer = 0; }
      chibiPersist.start();
    }
  },

  // The folder is read: the game starts (src/platform/web/web_main.cpp
  // opens its window meanwhile).
  settle: function() {
    chibiPersist.settled = true;
    var start = chibiPersist.onsettled;
    chibiPersist.onsettled = null;
    if (start) start();
  },

  // Before main: mount and read the folder, a few tries if IndexedDB is slow
  // to answer. Without it the game still runs, but nothing is written back,
  // so a save already in IndexedDB is never overwritten by a fresh record.
  load: function() {
    FS.mkdir(chibiPersist.root);
    ENV['XDG_DATA_HOME'] = chibiPersist.root;
    var idb = null;
    try {
      idb = typeof indexedDB != 'undefined' ? indexedDB : window.indexedDB || window.webkitIndexedDB;
    } catch (e) { /* storage blocked by the browser's settings */ }
    if (!idb) {
      // IDBFS would stop the program; the folder stays in memory instead.
      chibiPersist.usable = false;
      chibiPersist.loadError = 'no IndexedDB';
      console.warn('chibicup: this browser cannot keep saves (no IndexedDB)');
      chibiPersist.changed();
      chibiPersist.settle();
      return;
    }
    FS.mount(IDBFS, {}, chibiPersist.root);
    chibiPersist.oneTab(function() { chibiPersist.read(); });
  },

  // Two pages of the game would each copy their own folder over the
  // other's, so one plays at a time: a second page waits, says why, and
  // starts (reading the saves afresh) when the first one closes.
  oneTab: function(go) {
    // The page asked for the lock as it began to load (web/index.html).
    var early = Module['chibiEarly'] && Module['chibiEarly'].folder;
    if (early) {
      var check = function() {
        chibiPersist.waitingForTab = early.waiting;
        chibiPersist.changed();
        if (early.held && go) {
          var start = go;
          go = null;
          start();
        }
      };
      early.onchange = check;
      check();
      return;
    }
    var locks = typeof navigator != 'undefined' && navigator.locks;
    if (!locks || !locks.request) { go(); return; }
    var hold = function(lock) {
      chibiPersist.waitingForTab = false;
      chibiPersist.changed();
      go();
      return new Promise(function() {});  // held for the page's life
    };
    locks.request('chibicup-save-folder', {ifAvailable: true}, function(lock) {
      if (lock) return hold(lock);
      chibiPersist.waitingForTab = true;
      chibiPersist.changed();
      locks.request('chibicup-save-folder', hold);
    });
  },

  read: function() {
    // The page opened the folder's database as it began to load: IDBFS
    // takes that connection if it is the one IDBFS would open, else opens
    // its own (so does a failed early open, with the tries below).
    var early = Module['chibiEarly'] && Module['chibiEarly'].db;
    if (early) {
      if (!early.done) {
        early.ondone = chibiPersist.read;
        return;
      }
      Module['chibiEarly'].db = null;
      if (early.result && early.name == chibiPersist.root && early.version == IDBFS.DB_VERSION &&
          early.store == IDBFS.DB_STORE_NAME && !IDBFS.dbs[chibiPersist.root])
        IDBFS.dbs[chibiPersist.root] = early.result;
      else if (early.result)
        early.result.close();
    }
    var tries = 0;
    var attempt = function() {
      tries++;
      var finish = function(err) {
        if (err && tries < 3) { setTimeout(attempt, 200 * tries); return; }
        if (err) {
          chibiPersist.usable = false;
          chibiPersist.loadError = String(err && (err.message || err.name) || err);
          console.warn('chibicup: this browser cannot keep saves (' + chibiPersist.loadError + ')');
        }
        chibiPersist.loaded = !err;
        if (Module['chibiPage']) Module['chibiPage'].loadedMs = performance.now();
        chibiPersist.changed();
        chibiPersist.settle();
      };
      try {
        FS.syncfs(true, finish);
      } catch (e) {
        finish(e);
      }
    };
    attempt();
  },
};

Module['preRun'] = [].concat(Module['preRun'] || [], [chibiPersist.load]);

if (typeof window != 'undefined') {
  window.addEventListener('pagehide', chibiPersist.flush);
  document.addEventListener('visibilitychange', function() {
    if (document.visibilityState == 'hidden') chibiPersist.flush();
  });
}
