// Copies the game's assets for the page's data file, every JSON file without
// the whitespace between its tokens (scripts/format-scenes lays the sources
// out for people; 1.2 KB less of brotli for the browser). Strings, numbers
// and the order of keys stay exactly as written.
// Files named after --leave-out (paths under SRC) stay out: the engine's
// sample scene, say, which the page has no way to open.
//   node web/pack-assets.mjs SRC DST [--leave-out PATH]...
import { copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const [src, dst, ...rest] = process.argv.slice(2);
const leftOut = new Set();
for (let i = 0; i < rest.length; i += 2) {
  if (rest[i] !== '--leave-out' || rest[i + 1] === undefined) {
    console.error('pack-assets: usage: node web/pack-assets.mjs SRC DST [--leave-out PATH]...');
    process.exit(2);
  }
  leftOut.add(path.join(src, rest[i + 1]));
}

export function squeeze(text) {
  let out = '', inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (inString) {
      out += c;
      if (c === '\\') out += text[++i];
      else if (c === '"') inString = false;
    } else if (c === '"') {
      inString = true;
      out += c;
    } else if (c !== ' ' && c !== '\n' && c !== '\r' && c !== '\t') {
      out += c;
    }
  }
  return out;
}

function copy(from, to) {
  mkdirSync(to, { recursive: true });
  for (const e of readdirSync(from, { withFileTypes: true })) {
    const a = path.join(from, e.name), b = path.join(to, e.name);
    if (leftOut.has(a)) continue;
    if (e.isDirectory()) copy(a, b);
    else if (e.name.endsWith('.json')) writeFileSync(b, squeeze(readFileSync(a, 'utf8')));
    else copyFileSync(a, b);
  }
}

rmSync(dst, { recursive: true, force: true });
copy(src, dst);
