// The balance report as a reader sees it: opened from disk in headless
// Chromium, every plot drawn (no broken image, no empty chart) and every
// stated box odd inside its measured 99% interval.
//   REPORT_DIR=build/pictures/report node --test tools/pictures/
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import url from 'node:url';

const here = path.dirname(url.fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../../web/package.json'));
const { chromium } = require('playwright-core');

const dir = path.resolve(process.env.REPORT_DIR || path.join(here, '../../build/pictures/report'));

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' }).trim();
}

test('the report renders every plot with the stated odds inside the measured intervals', async () => {
  const page = path.join(dir, 'index.html');
  assert.ok(fs.existsSync(page), `no report at ${page}`);
  const browser = await chromium.launch({
    executablePath: chromiumPath(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  try {
    const tab = await browser.newPage({ viewport: { width: 1200, height: 900 } });
    const failed = [];
    tab.on('requestfailed', (r) => failed.push(r.url()));
    await tab.goto(url.pathToFileURL(page).href, { waitUntil: 'load' });
    const seen = await tab.evaluate(() => {
      const figures = [...document.querySelectorAll('figure')].map((f) => {
        const svg = f.querySelector('svg');
        const box = svg ? svg.getBoundingClientRect() : { width: 0, height: 0 };
        // Every chart (matplotlib's axes group) must hold a drawn data series.
        const axes = svg ? [...svg.querySelectorAll('g[id^="axes_"]')] : [];
        const empty = axes.filter((ax) => ![...ax.querySelectorAll('[id^="series-"]')].some((s) => {
          const b = s.getBBox();
          return b.width > 0 || b.height > 0;
        })).length;
        return { id: f.id, width: box.width, height: box.height, axes: axes.length, empty };
      });
      const images = [...document.images].map((i) => ({ src: i.src, ok: i.complete && i.naturalWidth > 0 }));
      // The box odds table: measured interval and stated odds, in percent.
      const odds = [...document.querySelectorAll('#box-odds ~ details table tbody tr, section details table tbody tr')]
        .map((tr) => [...tr.cells].map((c) => c.textContent));
      return { figures, images, odds, title: document.title };
    });
    assert.equal(seen.title, 'Chibi Cup balance report');
    assert.deepEqual(failed, [], 'requests that failed');
    assert.equal(seen.figures.length, 5, 'plots on the page');
    for (const f of seen.figures) {
      assert.ok(f.width > 300 && f.height > 150, `${f.id} is drawn (${f.width}x${f.height})`);
      assert.ok(f.axes > 0, `${f.id} has charts`);
      assert.equal(f.empty, 0, `${f.id}: empty charts`);
    }
    for (const i of seen.images) assert.ok(i.ok, `broken image ${i.src}`);
    assert.ok(seen.odds.length >= 20, `box odds rows: ${seen.odds.length}`);
    for (const [box, stars, , , interval, stated] of seen.odds) {
      const [lo, hi] = interval.split('–').map((s) => parseFloat(s));
      const st = parseFloat(stated);
      assert.ok(lo <= st && st <= hi, `${box} ${stars}: stated ${stated} outside ${interval}`);
    }
    await tab.screenshot({ path: path.join(dir, '..', 'report.png'), fullPage: true });
  } finally {
    await browser.close();
  }
});
