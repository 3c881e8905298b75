// Helpers for the browser tests: the site served on 127.0.0.1, Chromium
// through playwright-core, and the game page driven by taps at the places
// where the game draws its buttons.
import { existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startServer } from '../serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, '../..');
export const siteDir = path.resolve(process.env.CHIBI_WEB_SITE || path.join(repo, 'build/web/site'));
export const shotsDir = path.resolve(process.env.CHIBI_WEB_SHOTS || path.join(repo, 'build/web/screenshots'));

// Chromium from a setting, else the first one on PATH.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const p = path.join(dir, name);
      if (existsSync(p)) return p;
    }
  }
  return null;
}

export async function launch() {
  const executablePath = findChromium();
  if (!executablePath) throw new Error('no Chromium on PATH (set CHROMIUM)');
  // Playwright adds --no-sandbox itself; the rest keep a closed network quiet.
  return chromium.launch({
    executablePath,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', '--disable-quic', '--autoplay-policy=user-gesture-required'],
  });
}

export async function serve() {
  return startServer({ dir: siteDir, host: '127.0.0.1', port: 0 });
}

export function urlOf(server, query = '?events') {
  return `http://127.0.0.1:${server.address().port}/${query}`;
}

export async function screenshot(page, name) {
  mkdirSync(shotsDir, { recursive: true });
  const file = path.join(shotsDir, name);
  const png = await page.screenshot({ path: file });
  return png;
}

// A game page that records the game's event lines and the page's errors.
export async function openGame(context, url) {
  const page = await context.newPage();
  const game = { page, events: [], errors: [] };
  page.on('console', (m) => {
    const t = m.text();
    if (t.startsWith('{"t":')) {
      try { game.events.push(JSON.parse(t)); } catch { /* not an event */ }
    }
  });
  page.on('pageerror', (e) => game.errors.push(e.message));
  await page.goto(url);
  return game;
}

// What the game shows now (screens, labels, buttons in canvas pixels).
export async function ui(page) {
  return page.evaluate(() => {
    const c = Module.canvas;
    const s = Module.ccall('chibi_web_ui', 'string', ['number', 'number'], [c.width, c.height]);
    const d = JSON.parse(s);
    // Canvas pixels to CSS pixels of the page.
    const r = c.getBoundingClientRect(), kx = r.width / c.width, ky = r.height / c.height;
    for (const b of d.buttons) {
      b.cx = r.left + (b.x + b.w / 2) * kx;
      b.cy = r.top + (b.y + b.h / 2) * ky;
      b.cw = b.w * kx;
      b.ch = b.h * ky;
    }
    return d;
  });
}

export async function waitForScreen(page, screen, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      last = await ui(page);
      if (last.screens.includes(screen)) return last;
    } catch { /* the game is not running yet */ }
    await page.waitForTimeout(100);
  }
  throw new Error(`screen ${screen} did not show; showing ${JSON.stringify(last && last.screens)}`);
}

// Taps (a touch, as on a phone) the visible button whose path ends with
// `suffix`, at the middle of where it is drawn.
export async function tap(page, suffix) {
  const d = await ui(page);
  const b = d.buttons.find((x) => x.path === suffix || x.path.endsWith('/' + suffix));
  if (!b) throw new Error(`no visible button ${suffix}; buttons: ${d.buttons.map((x) => x.path).join(', ')}`);
  if (!(b.cw > 0 && b.ch > 0)) throw new Error(`button ${suffix} has no area on screen`);
  await page.touchscreen.tap(b.cx, b.cy);
  return b;
}
