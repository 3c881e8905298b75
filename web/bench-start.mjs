// The page's start beside a bare page's, in headless Chromium (SwiftShader):
// each round loads the game page and the bare page (build/web/bare, built
// by scripts/web) in fresh browser profiles, one after the other, and reads
// when each drew its first frame (Module.chibiPage.firstFrameMs, ms after
// the page started loading). Prints one JSON line with the medians, each
// round's figures, and the download of a load (the gzip and the brotli
// copies of the files it fetched).
//   node web/bench-start.mjs [--rounds N] [--site DIR] [--bare DIR]
import { existsSync, readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { launch, repo } from './tests/browser.mjs';
import { startServer } from './serve.mjs';

const o = { rounds: 7, site: path.join(repo, 'build/web/site'), bare: path.join(repo, 'build/web/bare') };
for (let i = 2; i < process.argv.length; i++) {
  const a = process.argv[i], v = () => process.argv[++i];
  if (a === '--rounds') o.rounds = Math.max(1, Math.min(50, Number(v()) || 1));
  else if (a === '--site') o.site = path.resolve(v());
  else if (a === '--bare') o.bare = path.resolve(v());
  else {
    console.error(`bench-start: unknown argument ${a}`);
    process.exit(2);
  }
}
for (const d of [o.site, o.bare]) {
  if (!existsSync(path.join(d, 'index.html'))) {
    console.error(`bench-start: no page in ${d}: run scripts/web first`);
    process.exit(2);
  }
}

const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// Bytes a browser downloads to start: the compressed copy of each file of
// the site that a load fetched (the manifest's icons, say, are fetched only
// when a phone adds the game to its home screen).
function download(dir, ext, fetched) {
  let total = 0;
  for (const f of readdirSync(dir)) {
    if (f.endsWith('.gz') || f.endsWith('.br') || !fetched.has(f)) continue;
    const c = path.join(dir, f + ext);
    total += existsSync(c) ? statSync(c).size : statSync(path.join(dir, f)).size;
  }
  return total;
}

// One load in a fresh profile (no cache, no saves) at a phone's landscape
// size: when the first frame was drawn.
async function firstFrame(browser, url, fetched = new Set()) {
  const context = await browser.newContext({ viewport: { width: 844, height: 390 }, hasTouch: true });
  context.on('request', (r) => {
    const u = new URL(r.url());
    if (u.origin === new URL(url).origin) fetched.add(u.pathname === '/' ? 'index.html' : u.pathname.slice(1));
  });
  try {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(url);
    await page.waitForFunction(() => typeof Module != 'undefined' && Module.chibiPage && Module.chibiPage.firstFrameMs > 0,
                               null, { timeout: 30000, polling: 20 });
    if (errors.length) throw new Error(`${url}: ${errors.join('; ')}`);
    return await page.evaluate(() => Module.chibiPage.firstFrameMs);
  } finally {
    await context.close();
  }
}

const browser = await launch();
const site = await startServer({ dir: o.site, host: '127.0.0.1', port: 0 });
const bare = await startServer({ dir: o.bare, host: '127.0.0.1', port: 0 });
try {
  const game = [], limit = [];
  const at = (s) => `http://127.0.0.1:${s.address().port}/`;
  // One warm-up load of each: the first start of Chromium's GPU process is
  // not the page's.
  const fetched = new Set();
  await firstFrame(browser, at(bare));
  await firstFrame(browser, at(site), fetched);
  for (let r = 0; r < o.rounds; r++) {
    // Alternating which goes first, so a busy moment of the machine falls on both.
    if (r % 2) {
      limit.push(await firstFrame(browser, at(bare)));
      game.push(await firstFrame(browser, at(site)));
    } else {
      game.push(await firstFrame(browser, at(site)));
      limit.push(await firstFrame(browser, at(bare)));
    }
  }
  console.log(JSON.stringify({
    game_first_frame_ms: median(game), bare_first_frame_ms: median(limit),
    game_rounds_ms: game.map((x) => Math.round(x)), bare_rounds_ms: limit.map((x) => Math.round(x)),
    download_gzip_bytes: download(o.site, '.gz', fetched), download_brotli_bytes: download(o.site, '.br', fetched),
    download_files: [...fetched].sort(),
  }));
} finally {
  site.close();
  bare.close();
  await browser.close();
}
