// Shrinks the page's own files in the built site, in place: index.html (its
// markup, style and inline script) and the plain scripts beside it. The
// sources stay laid out and commented for people; the comments and the
// layout's whitespace are 1.4 KB of brotli a load that no player needs.
//   node web/minify-page.mjs FILE...
import { minify as minifyHtml } from 'html-minifier-terser';
import { minify as minifyJs } from 'terser';
import { readFileSync, writeFileSync } from 'node:fs';

// Top-level names stay as they are: the page's scripts share the window's
// globals with one another and with the program's script.
const js = { compress: true, mangle: true, toplevel: false };

for (const f of process.argv.slice(2)) {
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
  if (!out) {
    console.error(`minify-page: ${f} came out empty`);
    process.exit(1);
  }
  writeFileSync(f, out);
}
