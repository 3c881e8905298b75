// The page and the game clock: hiding the page suspends the sound and stops
// the game clock, showing it resumes both; settings chosen on the settings
// screen are still there after a reload.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openGame, serve, tap, ui, urlOf, waitForScreen } from './browser.mjs';

let browser, server;

before(async () => {
  browser = await launch();
  server = await serve();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

function audioStates(page) {
  return page.evaluate(() => Module.chibiPage.audioStates());
}

function setHidden(page, hidden) {
  return page.evaluate((h) => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

test('hiding the page suspends the sound and stops the game clock; showing it resumes both', async () => {
  const context = await browser.newContext({ viewport: { width: 844, height: 390 }, hasTouch: true });
  try {
    const { page } = await openGame(context, urlOf(server));
    await waitForScreen(page, 'titleUI');
    await tap(page, 'Title/Start');  // wakes the sound
    await waitForScreen(page, 'mainMenuUI');
    await page.waitForTimeout(300);
    assert.match(await audioStates(page), /running/);

    await setHidden(page, true);
    await page.waitForTimeout(200);
    const hidden = await ui(page);
    await page.waitForTimeout(600);
    const later = await ui(page);
    assert.equal(hidden.paused, true);
    assert.equal(later.gameTime, hidden.gameTime, 'the game clock stands while the page is hidden');
    assert.doesNotMatch(await audioStates(page), /running/);

    await setHidden(page, false);
    await page.waitForTimeout(600);
    const shown = await ui(page);
    assert.equal(shown.paused, false);
    assert.ok(shown.gameTime > later.gameTime + 0.2, `the game clock goes on: ${later.gameTime} -> ${shown.gameTime}`);
    assert.match(await audioStates(page), /running/);
  } finally {
    await context.close();
  }
});

test('settings chosen on the screen survive a reload', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, hasTouch: true });
  try {
    const { page } = await openGame(context, urlOf(server));
    await waitForScreen(page, 'titleUI');
    await tap(page, 'Title/Start');
    await waitForScreen(page, 'obtainBoxUI');
    await tap(page, 'ObtainBox/Panel/Okay');
    await page.waitForTimeout(1500);
    await page.touchscreen.tap(20, 700);  // a tap on nothing hurries the box
    await waitForScreen(page, 'unitsUI', 20000);
    await page.waitForTimeout(800);
    await tap(page, 'UnitPreview/Detail/Close').catch(() => {});
    await page.waitForTimeout(300);
    await tap(page, 'Units/Back');
    await waitForScreen(page, 'mainMenuUI');
    await page.waitForTimeout(700);
    await tap(page, 'MainMenu/Settings');
    await waitForScreen(page, 'settingsUI');
    await tap(page, 'Settings/Panel/Speed4');
    await page.waitForTimeout(300);
    await tap(page, 'Settings/Panel/Motion');
    await page.waitForTimeout(1500);  // the folder's copy-out: begun by now, and waited for to its end
    await page.waitForFunction(() => { const p = Module.chibiPersist; return p && !p.dirty && !p.inFlight; },
                               null, { timeout: 15000, polling: 50 });
    await page.reload();
    await waitForScreen(page, 'titleUI');
    const text = await page.evaluate(() => FS.readFile('/persist/chibicup/Settings.json', { encoding: 'utf8' }));
    assert.equal(text, '{"musicVolume":0.8,"effectsVolume":1.0,"gameSpeed":4,"reducedMotion":true}');
    await tap(page, 'Title/Start');
    await waitForScreen(page, 'mainMenuUI');
    await page.waitForTimeout(700);
    await tap(page, 'MainMenu/Settings');
    const s = await waitForScreen(page, 'settingsUI');
    const motion = s.labels.find((l) => l.path === 'Settings/Panel/Motion/Text');
    assert.equal(motion && motion.text, 'On');
  } finally {
    await context.close();
  }
});
