/**
 * @fileoverview Names the Closure Compiler must keep when it shrinks the
 * page's script (the browser build links with --closure 1) beyond those of
 * the page scripts themselves (web/page-externs.mjs): what the browser tests
 * reach inside Emscripten's objects from outside the compiled script.
 * @externs
 */

// The file system, as a global.
/** @suppress {duplicate} */
var FS;

/** @const */
var ChibiTestNames = {
  // FS
  syncfs: 0, readFile: 0, writeFile: 0, readdir: 0, isDir: 0, stat: 0, mode: 0, encoding: 0,
  // Module.ctx (the GL context)
  ctx: 0,
};
