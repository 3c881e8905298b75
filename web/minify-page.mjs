// Shrinks the page's own files in the built site, in place: index.html (its
// markup, style and inline script) and the plain scripts beside it. The
// sources stay laid out and commented for people; the comments and the
// layout's whitespace are 1.4 KB of brotli a load that no player needs.
// A script named after --inline goes into the page in place of the tag that
// loads it, and leaves the site: one request less and its own compression
// overhead (0.1 KB of brotli for fullscreen.js).
//   node web/minify-page.mjs [--inline SCRIPT]... FILE...
import { minify as minifyHtml } from 'html-minifier-terser';
import { minify as minifyJs } from 'terser';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';

// Top-level names stay as they are: the page's scripts share the window's
// globals with one another and with the program's script.
const js = { compress: true, mangle: true, toplevel: false };

const args = process.argv.slice(2), files = [], inline = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--inline' && args[i + 1] !== undefined) inline.push(args[++i]);
  else files.push(args[i]);
}

function fail(message) {
  console.error(`minify-page: ${message}`);
  process.exit(1);
}

async function shrink(f) {
  const text = readFileSync(f, 'utf8');
  let out;
  if (f.endsWith('.html')) {
    out = await minifyHtml(text, {
      collapseWhitespace: true, conservativeCollapse: true, removeComments: true, minifyCSS: true, minifyJS: js,
    });
  } else if (f.endsWith('.js')) {
    out = (await minifyJs(text, js)).code;
  } else {
    console.error(`minify-page: no minifier for ${f}`);
    process.exit(2);
  }
  if (!out) fail(`${f} came out empty`);
  return out;
}

const scripts = [];
for (const s of inline) scripts.push({ file: s, code: await shrink(s) });
for (const f of files) {
  let out = await shrink(f);
  if (f.endsWith('.html')) {
    for (const s of scripts) {
      // The tag stands at the end of the body, so the script runs where a
      // deferred one would: after the elements it uses are parsed.
      const name = path.basename(s.file).replace(/[.]/g, '[.]');
      const tag = new RegExp(`<script[^>]*\\ssrc="?${name}"?[^>]*></script>`);
      if (!tag.test(out)) fail(`${f} does not load ${path.basename(s.file)}`);
      if (/<\/script/i.test(s.code)) fail(`${s.file} holds "</script", which would end the page's tag early`);
      out = out.replace(tag, () => `<script>${s.code}</script>`);
      s.used = true;
    }
  }
  writeFileSync(f, out);
}
for (const s of scripts) {
  if (!s.used) fail(`no page loads ${s.file}`);
  rmSync(s.file);
}
