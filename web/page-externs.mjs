// Writes the Closure Compiler externs that keep the page scripts' own names
// (web/persist.js, glue.js, server.js): every property they name, whether
// their object is read from outside (Module.chibiPage by the page and the
// tests) or is a browser API newer than the compiler's own externs
// (navigator.locks). Run by the browser build; web/externs.js adds what the
// tests reach inside Emscripten's objects.
//   node web/page-externs.mjs OUT.js SCRIPT.js...
import { readFileSync, writeFileSync } from 'node:fs';

const [out, ...scripts] = process.argv.slice(2);
const names = new Set();
for (const file of scripts) {
  const text = readFileSync(file, 'utf8')
    .replace(/\/\*[\s\S]*?\*\//g, ' ')
    .replace(/\/\/[^\n]*/g, ' ')
    .replace(/'(?:[^'\\\n]|\\.)*'|"(?:[^"\\\n]|\\.)*"/g, "''");
  // o.name, and name: in an object literal (a ternary's name: too, harmlessly)
  for (const m of text.matchAll(/\.\s*([A-Za-z_$][\w$]*)|([A-Za-z_$][\w$]*)\s*:(?!:)/g)) names.add(m[1] || m[2]);
}
const keep = [...names].filter((n) => !/^(case|default|function|return|var|if|else|typeof)$/.test(n)).sort();
writeFileSync(out, `/**
 * @fileoverview Made by web/page-externs.mjs from ${scripts.map((s) => s.split('/').pop()).join(', ')}.
 * @externs
 */
/** @const */
var ChibiPageScriptNames = {
${keep.map((n) => `  ${n}: 0,`).join('\n')}
};
`);
