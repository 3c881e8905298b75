// The page as a phone app: the manifest and icons that let a phone add the
// game to its home screen, checked by Chromium itself (what it asks before
// offering to install), and the fullscreen
// button at phone size, tapped as a finger would.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { launch, openGame, screenshot, serve, siteDir, tap, ui, urlOf, waitForScreen } from './browser.mjs';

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

const phone = { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true, deviceScaleFactor: 3 };

// A PNG's width and height from its header.
function pngSize(buf) {
  assert.equal(buf.readUInt32BE(0), 0x89504e47, 'not a PNG');
  assert.equal(buf.toString('latin1', 12, 16), 'IHDR');
  return [buf.readUInt32BE(16), buf.readUInt32BE(20)];
}

test('the manifest is served, Chromium reads it without a fault, and its icons load at their sizes', async () => {
  const context = await browser.newContext(phone);
  try {
    const game = await openGame(context, urlOf(server));
    const { page } = game;
    await waitForScreen(page, 'titleUI');
    const href = await page.evaluate(() => document.querySelector('link[rel=manifest]').href);
    const r = await fetch(href);
    assert.equal(r.status, 200);
    assert.match(r.headers.get('content-type'), /^application\/manifest\+json/);
    const m = await r.json();
    assert.equal(m.name, 'Chibi Cup');
    assert.ok(m.short_name && m.short_name.length <= 12, 'a short name fits under a home-screen icon');
    assert.ok(['fullscreen', 'standalone'].includes(m.display));
    assert.equal(m.orientation, 'landscape');
    assert.equal(new URL(m.start_url, href).href, urlOf(server, ''), 'it starts at the game page');

    // Chromium's own reading of it: no parse errors, the icons it found.
    const cdp = await context.newCDPSession(page);
    const got = await cdp.send('Page.getAppManifest');
    assert.equal(got.url, href);
    assert.deepEqual(got.errors, [], JSON.stringify(got.errors));
    // What Chromium asks before it offers to install a page; a test's
    // browser context is always a private one, which is no fault of the page.
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors.filter((e) => e.errorId !== 'in-incognito'), []);

    const sizes = [];
    for (const icon of m.icons) {
      const res = await fetch(new URL(icon.src, href));
      assert.equal(res.status, 200, icon.src);
      assert.equal(res.headers.get('content-type'), 'image/png', icon.src);
      const [w, h] = pngSize(Buffer.from(await res.arrayBuffer()));
      assert.equal(`${w}x${h}`, icon.sizes, `${icon.src} is the size it says`);
      sizes.push(icon.sizes);
    }
    for (const s of ['192x192', '512x512']) assert.ok(sizes.includes(s), `an icon of ${s}`);
    assert.deepEqual(game.errors, []);
  } finally {
    await context.close();
  }
});

// The fullscreen button's rectangle in CSS pixels, and whether a game
// button lies under it.
async function fullscreenButton(page) {
  const box = await page.evaluate(() => {
    const b = document.getElementById('fullscreen');
    if (!b) return null;
    const r = b.getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height, label: b.getAttribute('aria-label'),
             shown: getComputedStyle(b).display != 'none' };
  });
  const d = await ui(page);
  const under = d.buttons.filter((g) => g.cw > 0 && Math.abs(g.cx - (box.x + box.w / 2)) < (g.cw + box.w) / 2 &&
                                        Math.abs(g.cy - (box.y + box.h / 2)) < (g.ch + box.h) / 2);
  return { ...box, under: under.map((g) => g.path) };
}

test('on a phone the fullscreen button takes the game fullscreen and back, and covers no button of the game', async () => {
  const context = await browser.newContext(phone);
  try {
    const game = await openGame(context, urlOf(server));
    const { page } = game;
    await waitForScreen(page, 'titleUI');
    let b = await fullscreenButton(page);
    assert.ok(b && b.shown, 'the page shows a fullscreen button');
    assert.ok(b.w >= 44 && b.h >= 44, `a finger's size: ${b.w}x${b.h}`);
    assert.ok(b.x >= 0 && b.y >= 0 && b.x + b.w <= 844 && b.y + b.h <= 390, 'inside the screen');
    assert.deepEqual(b.under, [], 'no game button under it on the title');
    assert.equal(b.label, 'Play fullscreen');
    await screenshot(page, '8-phone-title-fullscreen-button.png');

    await page.touchscreen.tap(b.x + b.w / 2, b.y + b.h / 2);
    await page.waitForFunction(() => document.fullscreenElement === document.documentElement, null, { timeout: 5000 });
    b = await fullscreenButton(page);
    assert.equal(b.label, 'Leave fullscreen');
    const canvas = await page.evaluate(() => {
      const r = Module.canvas.getBoundingClientRect();
      return [r.width, r.height, innerWidth, innerHeight];
    });
    assert.deepEqual(canvas.slice(0, 2), canvas.slice(2), 'the game fills the fullscreen page');
    // The tap on the button reached no game button: still the title, and
    // the game takes taps as before.
    assert.ok((await ui(page)).screens.includes('titleUI'));
    await tap(page, 'Title/Start');
    await waitForScreen(page, 'mainMenuUI');
    await page.waitForTimeout(700);
    assert.deepEqual((await fullscreenButton(page)).under, [], 'no game button under it on the main menu');
    await screenshot(page, '9-phone-fullscreen-button.png');

    b = await fullscreenButton(page);
    await page.touchscreen.tap(b.x + b.w / 2, b.y + b.h / 2);
    await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 5000 });
    assert.equal((await fullscreenButton(page)).label, 'Play fullscreen');
    // The landscape lock is asked for where allowed and fails quietly where
    // not: the page raised no error either way.
    assert.deepEqual(game.errors, []);
  } finally {
    await context.close();
  }
});

test('on a desktop browser the keyboard plays as in the window: Enter, Esc and the arrows', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  try {
    const game = await openGame(context, urlOf(server));
    const { page } = game;
    await waitForScreen(page, 'titleUI');
    const key = (k) => page.keyboard.press(k);
    // Title: Enter presses Tap to Start; a fresh profile gets its daily box.
    await key('Enter');
    await waitForScreen(page, 'obtainBoxUI');
    await page.waitForTimeout(400);
    await key('Enter');  // the popup's button
    await waitForScreen(page, 'openBoxUI');
    // Enter while the box opens hurries it, like a tap on nothing.
    await key('Enter');
    await waitForScreen(page, 'unitPreviewUI');
    await page.waitForTimeout(600);
    await key('Escape');  // the preview over the roster closes first
    await page.waitForFunction(() => !JSON.parse(Module.ccall('chibi_web_ui', 'string', ['number', 'number'],
                                                            [1280, 720])).screens.includes('unitPreviewUI'));
    assert.ok((await ui(page)).screens.includes('unitsUI'), 'only the top one closed');
    await key('Escape');
    await waitForScreen(page, 'mainMenuUI');
    await page.waitForTimeout(600);
    await key('Tab');
    await key('Tab');
    await key('Enter');  // the third of the menu: the cups
    await waitForScreen(page, 'battleSelectUI');
    // Tab stayed with the game: the page's own focus did not move.
    assert.notEqual(await page.evaluate(() => document.activeElement && document.activeElement.id), 'fullscreen');
    assert.deepEqual(game.errors, []);
  } finally {
    await context.close();
  }
});
