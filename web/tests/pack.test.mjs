// The page's packed assets (web/pack-assets.mjs): every scene reads back as
// the same JSON without its "comment" notes, and a note goes wherever it
// stands in an object without taking a neighbour or a comma with it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { dropComments, squeeze } from '../pack-assets.mjs';
import { repo } from './browser.mjs';

const pack = (text) => dropComments(squeeze(text));

function withoutComments(v) {
  if (Array.isArray(v)) return v.map(withoutComments);
  if (v && typeof v === 'object') {
    const o = {};
    for (const [k, x] of Object.entries(v)) if (!(k === 'comment' && typeof x === 'string')) o[k] = withoutComments(x);
    return o;
  }
  return v;
}

test('every asset packs to the same JSON less its comments', () => {
  const walk = (dir) => readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? walk(path.join(dir, e.name)) : e.name.endsWith('.json') ? [path.join(dir, e.name)] : []);
  const files = walk(path.join(repo, 'assets'));
  assert.ok(files.length > 3, 'the scenes are found');
  let dropped = 0;
  for (const f of files) {
    const text = readFileSync(f, 'utf8');
    const packed = pack(text);
    assert.deepEqual(JSON.parse(packed), withoutComments(JSON.parse(text)), f);
    assert.ok(!packed.includes('"comment":"'), f);
    dropped += squeeze(text).length - packed.length;
  }
  assert.ok(dropped > 0, 'the scenes hold comments to drop');
});

test('a comment goes from any place in an object, other strings stay', () => {
  const cases = [
    ['{"comment":"a","b":1}', '{"b":1}'],
    ['{"b":1,"comment":"a"}', '{"b":1}'],
    ['{"b":1,"comment":"a","c":2}', '{"b":1,"c":2}'],
    ['{"comment":"a"}', '{}'],
    ['{"comment":"say \\"hi\\", {x}","b":[{"comment":"c"}]}', '{"b":[{}]}'],
    // Not notes: a string in an array, a value that reads "comment", a
    // comment that is not a string, a key that only looks like one.
    ['["comment","x"]', '["comment","x"]'],
    ['{"b":"comment","c":"\\"comment\\":\\"x\\""}', '{"b":"comment","c":"\\"comment\\":\\"x\\""}'],
    ['{"comment":{"x":1}}', '{"comment":{"x":1}}'],
    ['{"comments":"a"}', '{"comments":"a"}'],
  ];
  for (const [input, want] of cases) {
    assert.equal(dropComments(input), want, input);
    JSON.parse(want);
  }
});
