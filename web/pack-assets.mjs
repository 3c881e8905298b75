// Copies the game's assets for the page's data file, every JSON file without
// the whitespace between its tokens (scripts/format-scenes lays the sources
// out for people; 1.2 KB less of brotli for the browser) and without the
// scenes' "comment" keys, which are notes for people that the scene reader
// only lets through (0.6 KB). Strings, numbers and the order of the other
// keys stay exactly as written.
// Files named after --leave-out (paths under SRC) stay out: the engine's
// sample scene, say, which the page has no way to open.
//   node web/pack-assets.mjs SRC DST [--leave-out PATH]...
import { copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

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

// Squeezed JSON (squeeze's output) without the object members named
// "comment" whose value is a string.
export function dropComments(json) {
  let out = '';
  const open = [];  // '{' or '[' of each container we are in
  for (let i = 0; i < json.length; ) {
    const c = json[i];
    if (c === '"') {
      const end = stringEnd(json, i);
      const isKey = open[open.length - 1] === '{' && json[end] === ':';
      if (isKey && json.slice(i, end) === '"comment"' && json[end + 1] === '"') {
        let next = stringEnd(json, end + 1);
        if (out.endsWith(',')) out = out.slice(0, -1);
        else if (json[next] === ',') next++;
        i = next;
        continue;
      }
      out += json.slice(i, end);
      i = end;
      continue;
    }
    if (c === '{' || c === '[') open.push(c);
    else if (c === '}' || c === ']') open.pop();
    out += c;
    i++;
  }
  return out;
}

// The index just past the string that starts at `i`.
function stringEnd(json, i) {
  for (i++; i < json.length; i++) {
    if (json[i] === '\\') i++;
    else if (json[i] === '"') return i + 1;
  }
  return i;
}

function copy(from, to, leftOut) {
  mkdirSync(to, { recursive: true });
  for (const e of readdirSync(from, { withFileTypes: true })) {
    const a = path.join(from, e.name), b = path.join(to, e.name);
    if (leftOut.has(a)) continue;
    if (e.isDirectory()) copy(a, b, leftOut);
    else if (e.name.endsWith('.json')) writeFileSync(b, dropComments(squeeze(readFileSync(a, 'utf8'))));
    else copyFileSync(a, b);
  }
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const usage = () => {
    console.error('pack-assets: usage: node web/pack-assets.mjs SRC DST [--leave-out PATH]...');
    process.exit(2);
  };
  const [src, dst, ...rest] = process.argv.slice(2);
  if (src === undefined || dst === undefined) usage();
  const leftOut = new Set();
  for (let i = 0; i < rest.length; i += 2) {
    if (rest[i] !== '--leave-out' || rest[i + 1] === undefined) usage();
    leftOut.add(path.join(src, rest[i + 1]));
  }
  rmSync(dst, { recursive: true, force: true });
  copy(src, dst, leftOut);
}
