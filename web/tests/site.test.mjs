// The browser build, tested in headless Chromium: the download budget, the
// dev server's bounds, a player's first day on a fresh page (title, daily
// box, roster, reload), the page on a phone, and a browser that keeps no
// storage.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, statSync, symlinkSync, writeFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { decodePng, regionStats } from './png.mjs';
import { launch, openGame, screenshot, serve, siteDir, tap, ui, urlOf, waitForScreen } from './browser.mjs';
import { parseArgs, startServer } from '../serve.mjs';

let browser, server;

before(async () => {
  assert.ok(existsSync(path.join(siteDir, 'index.html')), `no site in ${siteDir}: run scripts/web first`);
  browser = await launch();
  server = await serve();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

test('the whole download is under 1 MB gzip-compressed', () => {
  const sizes = {};
  let total = 0, brotli = 0;
  for (const f of readdirSync(siteDir).filter((n) => !n.endsWith('.gz') && !n.endsWith('.br'))) {
    assert.ok(existsSync(path.join(siteDir, f + '.gz')), `${f} has no gzip copy`);
    assert.ok(existsSync(path.join(siteDir, f + '.br')), `${f} has no brotli copy`);
    sizes[f] = statSync(path.join(siteDir, f + '.gz')).size;
    total += sizes[f];
    brotli += statSync(path.join(siteDir, f + '.br')).size;
  }
  for (const f of ['index.html', 'chibicup-web.js', 'chibicup-web.wasm', 'chibicup-web.data'])
    assert.ok(f in sizes, `${f} is missing from the site`);
  console.log(`gzip sizes: ${JSON.stringify(sizes)}, total ${total} bytes (brotli ${brotli})`);
  assert.ok(total < 1000000, `the site is ${total} bytes gzip-compressed`);
});

test('the dev server binds 127.0.0.1 by default, never serves outside its folder, and sends compressed copies', async () => {
  assert.equal(parseArgs([]).host, '127.0.0.1');
  const base = mkdtempSync(path.join(tmpdir(), 'chibi-serve-'));
  const root = path.join(base, 'site');
  try {
    writeFileSync(path.join(base, 'secret.txt'), 'secret');
    mkdirSync(root);
    writeFileSync(path.join(root, 'index.html'), '<p>hi</p>');
    writeFileSync(path.join(root, 'a.wasm'), 'x');
    symlinkSync(path.join(base, 'secret.txt'), path.join(root, 'link.txt'));
    // Visible links to hidden files inside the site.
    writeFileSync(path.join(root, '.env'), 'secret=1');
    mkdirSync(path.join(root, '.git'));
    writeFileSync(path.join(root, '.git', 'config'), 'secret');
    symlinkSync(path.join(root, '.env'), path.join(root, 'env.txt'));
    symlinkSync(path.join(root, '.git'), path.join(root, 'git'));
    const s = await startServer({ dir: root, host: '127.0.0.1', port: 0 });
    try {
      const origin = `http://127.0.0.1:${s.address().port}`;
      const get = (p) => fetch(origin + p);
      const index = await get('/');
      assert.equal(index.status, 200);
      assert.match(index.headers.get('content-type'), /text\/html/);
      assert.equal((await get('/a.wasm')).headers.get('content-type'), 'application/wasm');
      for (const p of ['/../secret.txt', '/%2e%2e/secret.txt', '/..%2fsecret.txt', '/link.txt',
                       '/.hidden', '/%00', '/missing.js', '/env.txt', '/git/config']) {
        const r = await get(p);
        assert.equal(r.status, 404, p);
        assert.doesNotMatch(await r.text(), /secret/, p);
      }
      assert.equal((await fetch(origin + '/', { method: 'POST' })).status, 405);
      // The brotli copy first when the browser takes it, then the gzip one; a
      // coding refused with q=0 is never sent.
      writeFileSync(path.join(root, 'a.wasm.br'), 'BR');
      writeFileSync(path.join(root, 'a.wasm.gz'), 'GZ');
      const raw = (accept) => new Promise((resolve, reject) => {
        http.get(origin + '/a.wasm', { headers: { 'Accept-Encoding': accept } }, (r) => {
          let body = '';
          r.on('data', (c) => { body += c; });
          r.on('end', () => resolve([body, r.headers['content-encoding'] || '']));
        }).on('error', reject);
      });
      for (const [accept, body, coding] of [['gzip, deflate, br', 'BR', 'br'], ['gzip', 'GZ', 'gzip'],
                                            ['br;q=0, gzip', 'GZ', 'gzip'], ['identity', 'x', '']])
        assert.deepEqual(await raw(accept), [body, coding], accept);
    } finally {
      s.close();
    }
  } finally {
    rmSync(base, { recursive: true, force: true });
  }
});

// A fresh browser profile: no save in IndexedDB.
async function phoneContext(extra = {}) {
  return browser.newContext({ viewport: { width: 1280, height: 720 }, hasTouch: true, ...extra });
}

function shown(events, screen) {
  return events.some((e) => e.event === 'screen' && e.name === screen && e.shown);
}

test("a player's first day: title, daily box, roster with one unit, and a reload keeps it", async () => {
  const context = await phoneContext();
  try {
    const fetched = [];
    context.on('request', (r) => fetched.push(new URL(r.url()).pathname));
    const game = await openGame(context, urlOf(server));
    const { page } = game;

    // The title. When the first frame was drawn is measured and printed
    // (the budget is 1 s); a shared test machine's load makes it no pass mark.
    const title = await waitForScreen(page, 'titleUI');
    const t = await page.evaluate(() => Module.chibiPage);
    console.log(`after the page started loading: saves read ${t.loadedMs.toFixed(0)} ms, program ready ` +
                `${t.readyMs.toFixed(0)} ms, window made ${t.windowMs.toFixed(0)} ms, game built ` +
                `${t.startedMs.toFixed(0)} ms, first frame drawn ${t.firstFrameMs.toFixed(0)} ms`);
    // The window is made while the saves are read; the game waits for both.
    assert.ok(t.firstFrameMs > 0 && t.loadedMs <= t.startedMs && t.startedMs <= t.firstFrameMs);
    assert.ok(t.readyMs <= t.windowMs && t.windowMs <= t.startedMs);
    // Each part of the site is downloaded once (the page's preloads are used),
    // and the page asks once whether a game server answers at its origin.
    // (The fullscreen button's script is inside the page.)
    assert.deepEqual(fetched.sort(), ['/', '/chibicup-web.data', '/chibicup-web.js', '/chibicup-web.wasm',
                                      '/v1/health']);
    await page.waitForTimeout(300);
    const img = decodePng(await screenshot(page, '1-title.png'));
    // The start control carries its text: light and dark pixels there, and
    // the frame as a whole is a picture, not a cleared screen.
    const start = title.buttons.find((b) => b.path.endsWith('Title/Start'));
    assert.ok(start, 'the title has its start control');
    const ratio = img.width / 1280;
    const here = regionStats(img, (start.cx - start.cw / 2) * ratio, (start.cy - start.ch / 2) * ratio,
                             start.cw * ratio, start.ch * ratio);
    assert.ok(here.spread > 80, `start control contrast ${here.spread}`);
    assert.ok(regionStats(img, 0, 0, img.width, img.height).colours > 50, 'the title is drawn');

    // The first tap wakes the sound and leads to the main menu, where the
    // daily box waits.
    await tap(page, 'Title/Start');
    const menu = await waitForScreen(page, 'mainMenuUI');
    await waitForScreen(page, 'obtainBoxUI');
    assert.equal(await page.evaluate(() => Module.chibiPage.audioWoken), true);
    const audio = await page.evaluate(async () => {
      await new Promise((r) => setTimeout(r, 200));
      return Module.chibiPage.audioStates() || 'no sound device';
    });
    console.log(`sound after the first tap: ${audio}`);
    assert.doesNotMatch(audio, /suspended/);
    assert.ok(menu.buttons.length > 0);
    await screenshot(page, '2-main-menu-daily-box.png');

    // IndexedDB refuses the next two copies: the save must still get there.
    await page.evaluate(() => {
      const real = FS.syncfs;
      window.refusedCopies = 0;
      FS.syncfs = function(populate, cb) {
        if (!populate && window.refusedCopies < 2) {
          window.refusedCopies++;
          setTimeout(() => cb(new Error('quota exceeded (test)')), 0);
          return;
        }
        return real.apply(this, arguments);
      };
    });

    // Opening the box ends on the roster with the one new unit.
    await tap(page, 'Okay');
    const roster = await waitForScreen(page, 'unitsUI', 40000);
    const entries = roster.buttons.filter((b) => b.call === 'ClickMe');
    assert.equal(entries.length, 1, 'one unit in the roster');
    await page.waitForTimeout(500);
    await screenshot(page, '3-roster-one-unit.png');

    await page.waitForFunction(() => {
      const p = Module.chibiPersist;
      return window.refusedCopies === 2 && p.synced > 0 && !p.dirty && !p.inFlight;
    }, null, { timeout: 15000 });
    const saved = await page.evaluate(() => FS.readFile('/persist/chibicup/Save.data', { encoding: 'utf8' }));
    assert.equal(JSON.parse(saved).units.length, 1);

    // A reload reads the save back from IndexedDB: the same unit, and no
    // second daily box today.
    game.events.length = 0;
    await page.reload();
    await waitForScreen(page, 'titleUI');
    const reread = await page.evaluate(() => FS.readFile('/persist/chibicup/Save.data', { encoding: 'utf8' }));
    assert.equal(reread, saved);
    // The game-services client's copy of the save came back with it.
    const files = await page.evaluate(() => {
      const out = [];
      const walk = (d) => {
        for (const n of FS.readdir(d)) {
          if (n === '.' || n === '..') continue;
          const f = d + '/' + n;
          if (FS.isDir(FS.stat(f).mode)) walk(f);
          else out.push(f);
        }
      };
      walk('/persist');
      return out;
    });
    console.log(`kept in IndexedDB: ${files.join(', ')}`);
    assert.ok(files.some((f) => f.endsWith('/CLOUD_SAVE.savedgame')), 'the cloud copy is kept too');
    await tap(page, 'Title/Start');
    await waitForScreen(page, 'mainMenuUI');
    await page.waitForTimeout(2500);
    assert.ok(!shown(game.events, 'obtainBoxUI'), 'no second daily box on the same day');
    await tap(page, 'MainMenu/Units');
    const again = await waitForScreen(page, 'unitsUI');
    const names = (d) => d.labels.filter((l) => /UnitButton/.test(l.path) || /Units\//.test(l.path)).map((l) => l.text);
    assert.equal(again.buttons.filter((b) => b.call === 'ClickMe').length, 1);
    assert.deepEqual(names(again).sort(), names(roster).sort());
    await screenshot(page, '4-after-reload.png');
    assert.deepEqual(game.errors, []);
  } finally {
    await context.close();
  }
});

test('a finger dragged over a long roster scrolls it and taps nothing', async () => {
  const context = await phoneContext();
  try {
    const game = await openGame(context, urlOf(server));
    const { page } = game;
    await waitForScreen(page, 'titleUI');
    // A player with twelve units, whose daily box for today is taken.
    await page.evaluate(() => {
      const d = new Date(), two = (n) => String(n).padStart(2, '0');
      const today = `${d.getFullYear()}/${two(d.getMonth() + 1)}/${two(d.getDate())}`;
      const names = ['Aiko', 'Bea', 'Chika', 'Dai', 'Emi', 'Fumi', 'Gen', 'Hana', 'Iku', 'Jun', 'Kei', 'Mio'];
      const units = names.map((name) => ({ selected: 0, name, model: 12, animation: 105, face: 5, rarity: 2, hp: 187,
        moves: [{ name: 'SwiftKick', type: 0, amount: 50, rate: 87, animation: 106 }] }));
      FS.writeFile('/persist/chibicup/Save.data', JSON.stringify({ gold: 15, rarity: 2, date: today, units }));
      Module.chibiPersist.request();
    });
    await page.waitForFunction(() => Module.chibiPersist.synced > 0 && !Module.chibiPersist.dirty);
    await page.reload();
    await waitForScreen(page, 'titleUI');
    await tap(page, 'Title/Start');
    await waitForScreen(page, 'mainMenuUI');
    await tap(page, 'MainMenu/Units');
    const before = await waitForScreen(page, 'unitsUI');
    const entries = (d) => d.buttons.filter((b) => b.call === 'ClickMe');
    assert.equal(entries(before).length, 12, 'all twelve listed');
    await page.waitForTimeout(1500);  // the screen's fade is over
    const first = entries(await ui(page)).find((b) => b.h > 0);

    const cdp = await context.newCDPSession(page);
    const at = (y) => [{ x: first.cx, y }];
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(first.cy + 200) });
    for (let k = 1; k <= 10; k++) {
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(first.cy + 200 - 16 * k) });
      await page.waitForTimeout(30);
    }
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await page.waitForTimeout(500);
    const after = await ui(page);
    const moved = entries(after).find((b) => b.path === first.path);
    assert.ok(!moved || moved.y + moved.h < first.y + first.h - 50, 'the list moved up under the finger');
    assert.ok(!after.screens.includes('unitPreviewUI'), 'a drag opens no unit');
    assert.equal(await page.evaluate(() => document.scrollingElement.scrollTop), 0, 'the page itself did not scroll');
    await screenshot(page, '7-roster-dragged.png');
  } finally {
    await context.close();
  }
});

test('on a phone: landscape fills the screen, upright asks to turn, the page never scrolls', async () => {
  const context = await browser.newContext({ viewport: { width: 844, height: 390 }, hasTouch: true,
                                             isMobile: true, deviceScaleFactor: 3 });
  try {
    const game = await openGame(context, urlOf(server));
    const { page } = game;
    await waitForScreen(page, 'titleUI');
    const land = await page.evaluate(() => {
      const r = Module.canvas.getBoundingClientRect();
      return { r: [r.left, r.top, r.width, r.height], rotate: getComputedStyle(document.getElementById('rotate')).display,
               backing: [Module.canvas.width, Module.canvas.height],
               scroll: [document.scrollingElement.scrollWidth, document.scrollingElement.scrollHeight] };
    });
    assert.deepEqual(land.r, [0, 0, 844, 390]);
    assert.equal(land.rotate, 'none');
    assert.deepEqual(land.backing, [1688, 780], 'drawn at the pixel ratio, capped at 2');
    assert.ok(land.scroll[0] <= 844 && land.scroll[1] <= 390, 'nothing to scroll');
    await screenshot(page, '5-phone-landscape.png');
    // A tap works at the phone's size too.
    await tap(page, 'Title/Start');
    const menu = await waitForScreen(page, 'mainMenuUI');
    // The page tells the game its pixel ratio, so the phone gets its own
    // layout: every button a finger can reach is 44 CSS px or more.
    assert.equal(await page.evaluate(() => Module.chibiPage.display.ratio), 2);
    const shown = menu.buttons.filter((b) => b.cw > 0 && b.ch > 0);
    assert.ok(shown.some((b) => /MainMenu\/Shop$/.test(b.path)), JSON.stringify(shown.map((b) => b.path)));
    for (const b of shown) assert.ok(b.cw >= 44 && b.ch >= 44, `${b.path} is ${b.cw}x${b.ch} CSS px`);

    await page.setViewportSize({ width: 390, height: 844 });
    await page.waitForTimeout(300);
    const upright = await page.evaluate(() => ({
      rotate: getComputedStyle(document.getElementById('rotate')).display,
      text: document.getElementById('rotate').innerText,
    }));
    assert.equal(upright.rotate, 'flex');
    assert.match(upright.text, /Turn your phone/);
    await screenshot(page, '6-phone-upright.png');
  } finally {
    await context.close();
  }
});

test('a second tab waits for the first instead of copying its folder over the saves', async () => {
  const context = await phoneContext();
  try {
    const first = await openGame(context, urlOf(server));
    await waitForScreen(first.page, 'titleUI');
    const second = await openGame(context, urlOf(server));
    await second.page.waitForFunction(() => Module.chibiPersist && Module.chibiPersist.waitingForTab);
    await second.page.waitForTimeout(1000);
    const waiting = await second.page.evaluate(() => ({ started: Module.chibiPage.startedMs,
      text: document.getElementById('status').textContent }));
    assert.equal(waiting.started, 0, 'the second tab has not started the game');
    assert.match(waiting.text, /open in another tab/);
    await screenshot(second.page, '9-second-tab-waits.png');
    await first.page.close();
    await waitForScreen(second.page, 'titleUI');
  } finally {
    await context.close();
  }
});

test('a lost GL context asks for a tap and carries on after a reload', async () => {
  const context = await phoneContext();
  try {
    const game = await openGame(context, urlOf(server));
    const { page } = game;
    await waitForScreen(page, 'titleUI');
    await page.evaluate(() => Module.ctx.getExtension('WEBGL_lose_context').loseContext());
    await page.waitForFunction(() => Module.chibiPage.contextLost);
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('lost')).display), 'flex');
    await screenshot(page, '8-context-lost.png');
    await Promise.all([page.waitForEvent('load'), page.touchscreen.tap(640, 360)]);
    await waitForScreen(page, 'titleUI');
    assert.equal(await page.evaluate(() => Module.chibiPage.contextLost), false);
  } finally {
    await context.close();
  }
});

test('a browser that keeps no storage still plays, says so, and writes nothing back', async () => {
  const context = await phoneContext();
  try {
    await context.addInitScript(() => {
      Object.defineProperty(window, 'indexedDB', { value: undefined });
    });
    const game = await openGame(context, urlOf(server));
    const { page } = game;
    await waitForScreen(page, 'titleUI');
    const p = await page.evaluate(() => ({ usable: Module.chibiPersist.usable,
      notice: document.getElementById('notice').textContent }));
    assert.equal(p.usable, false);
    assert.match(p.notice, /not keeping your progress/);
    await tap(page, 'Title/Start');
    await waitForScreen(page, 'obtainBoxUI');
    await tap(page, 'Okay');
    await waitForScreen(page, 'unitsUI', 40000);
    const after = await page.evaluate(() => ({ dirty: Module.chibiPersist.dirty, synced: Module.chibiPersist.synced }));
    assert.deepEqual(after, { dirty: true, synced: 0 });
  } finally {
    await context.close();
  }
});
