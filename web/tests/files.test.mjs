// The settings screen's files in the browser: "Back up progress" hands the
// player a download that reads as a record, "Restore a backup" opens the
// page's file picker and a damaged file changes nothing, and "Report a
// problem" downloads the report.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openGame, serve, tap, urlOf, waitForScreen } from './browser.mjs';

let browser, server;

before(async () => {
  browser = await launch();
  server = await serve();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

test('backups and reports download, a restore goes through the file picker', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, hasTouch: true, acceptDownloads: true });
  try {
    const { page } = await openGame(context, urlOf(server));
    await waitForScreen(page, 'titleUI');
    await tap(page, 'Title/Start');
    await waitForScreen(page, 'mainMenuUI');
    await page.waitForTimeout(700);
    await tap(page, 'ObtainBox/Panel/Okay').catch(() => {});
    await page.waitForTimeout(300);
    await page.touchscreen.tap(20, 700);  // hurry the daily box
    await waitForScreen(page, 'unitsUI', 20000);
    await page.waitForTimeout(800);
    await tap(page, 'UnitPreview/Detail/Close').catch(() => {});
    await page.waitForTimeout(300);
    await tap(page, 'Units/Back');
    await waitForScreen(page, 'mainMenuUI');
    await page.waitForTimeout(700);
    await tap(page, 'MainMenu/Settings');
    await waitForScreen(page, 'settingsUI');

    const [backup] = await Promise.all([page.waitForEvent('download'), tap(page, 'Settings/Panel/Progress/Content/BackUp/Button')]);
    assert.match(backup.suggestedFilename(), /^Save-\d{8}-\d{6}\.data$/);
    const saved = JSON.parse(await (await backup.createReadStream()).toArray().then((c) => Buffer.concat(c).toString('utf8')));
    assert.equal(saved.units.length, 1);

    await page.waitForTimeout(300);
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), tap(page, 'Settings/Panel/Progress/Content/Restore/Button')]);
    await chooser.setFiles({ name: 'broken.data', mimeType: 'application/octet-stream', buffer: Buffer.from('{"gold":') });
    const s = await waitForScreen(page, 'settingsUI');
    let told = false;
    for (let i = 0; i < 40 && !told; ++i) {
      const labels = (await page.evaluate(() => JSON.parse(Module.ccall('chibi_web_ui', 'string', ['number', 'number'], [1280, 720])))).labels;
      told = labels.some((l) => /Nothing was changed/.test(l.text));
      if (!told) await page.waitForTimeout(100);
    }
    assert.ok(told, 'a damaged file is refused and the screen says nothing changed');
    assert.ok(s);

    const [report] = await Promise.all([page.waitForEvent('download'), tap(page, 'Settings/Panel/Progress/Content/ReportProblem/Button')]);
    assert.match(report.suggestedFilename(), /^Report-\d{8}-\d{6}\.tar$/);
    const bytes = Buffer.concat(await (await report.createReadStream()).toArray());
    assert.equal(bytes.subarray(257, 262).toString('latin1'), 'ustar');
    assert.ok(bytes.includes(Buffer.from('report.txt')));
  } finally {
    await context.close();
  }
});
