// The browser build against chibicup-server --site: the page and the API
// from one origin, so the game plays with its progress on the server. A
// save made in one browser profile reaches a second profile through a
// transfer code typed on the Move Progress screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launch, openGame, repo, screenshot, siteDir, tap, waitForScreen } from './browser.mjs';

const binary = process.env.CHIBI_SERVER_BINARY || path.join(repo, 'build/release/server/chibicup-server');
let browser, server, origin, folder;

before(async () => {
  if (!existsSync(binary)) return;
  folder = mkdtempSync(path.join(tmpdir(), 'chibi-web-server-'));
  server = spawn(binary, ['--listen', '127.0.0.1:0', '--db', `sqlite:${folder}/server.db`, '--site', siteDir,
                          '--limit-address', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  origin = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`chibicup-server did not start: ${text}`)), 20000);
    const read = (d) => {
      text += d;
      const m = /listening on (http:\/\/[^ /\n]+)/.exec(text);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    };
    server.stdout.on('data', read);
    server.stderr.on('data', read);
    server.on('exit', () => reject(new Error(`chibicup-server ended: ${text}`)));
  });
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill('SIGTERM');
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const keys = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789';
async function type(page, text) {
  for (const c of text) await tap(page, `MoveProgress/Panel/Keys/K${keys.indexOf(c)}`);
}
async function waitForEvent(game, match, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    const e = game.events.find(match);
    if (e) return e;
    await game.page.waitForTimeout(100);
  }
  throw new Error('no such event; saw ' + JSON.stringify(game.events.filter((e) => e.event !== 'label').slice(-10)));
}
async function toMainMenu(page) {
  await waitForScreen(page, 'titleUI', 30000);
  await tap(page, 'Title/Start');
  return waitForScreen(page, 'mainMenuUI');
}
const unitNames = (d) => d.labels.filter((l) => /UnitButton|Units\//.test(l.path)).map((l) => l.text).sort();

test('a save made in one browser profile appears in another after a transfer code', async (t) => {
  if (!server) return t.skip(`no chibicup-server at ${binary} (build it, or set CHIBI_SERVER_BINARY)`);
  const size = { viewport: { width: 1280, height: 720 }, hasTouch: true };
  const first = await browser.newContext(size), second = await browser.newContext(size);
  try {
    // Profile one: the daily box, its unit committed to the server.
    const a = await openGame(first, `${origin}/?events`);
    await toMainMenu(a.page);
    await waitForScreen(a.page, 'obtainBoxUI');
    await tap(a.page, 'Okay');
    const rosterA = await waitForScreen(a.page, 'unitsUI', 40000);
    await waitForEvent(a, (e) => e.event === 'cloud' && e.op === 'commit' && e.ok);
    const account = await a.page.evaluate(() => FS.readFile('/persist/chibicup/Account.json', { encoding: 'utf8' }));
    assert.ok(JSON.parse(account).servers[origin], 'the account is kept beside the saves');

    // Its code, from the Move Progress screen.
    a.events.length = 0;
    await a.page.reload();
    await toMainMenu(a.page);
    await tap(a.page, 'MainMenu/Settings');
    await waitForScreen(a.page, 'settingsUI');
    await tap(a.page, 'MoveProgress/Button');
    await waitForScreen(a.page, 'moveProgressUI');
    await tap(a.page, 'MoveProgress/Panel/GetCode');
    await type(a.page, 'PLUM42');
    await tap(a.page, 'MoveProgress/Panel/Go');
    const got = await waitForEvent(a, (e) => e.event === 'account' && e.op === 'transfer');
    assert.equal(got.ok, true, JSON.stringify(got));
    await a.page.waitForTimeout(300);
    await screenshot(a.page, 'server-1-transfer-code.png');

    // Profile two: a fresh browser, its own daily box, then the code.
    const b = await openGame(second, `${origin}/?events`);
    await toMainMenu(b.page);
    await waitForScreen(b.page, 'obtainBoxUI');
    await tap(b.page, 'Okay');
    await waitForScreen(b.page, 'unitsUI', 40000);
    await waitForEvent(b, (e) => e.event === 'cloud' && e.op === 'commit' && e.ok);
    await b.page.reload();
    await toMainMenu(b.page);
    await tap(b.page, 'MainMenu/Settings');
    await waitForScreen(b.page, 'settingsUI');
    await tap(b.page, 'MoveProgress/Button');
    await waitForScreen(b.page, 'moveProgressUI');
    await tap(b.page, 'MoveProgress/Panel/HaveCode');
    await type(b.page, got.code);
    await tap(b.page, 'MoveProgress/Panel/Field0');
    await type(b.page, 'PLUM42');
    await tap(b.page, 'MoveProgress/Panel/Go');
    const redeemed = await waitForEvent(b, (e) => e.event === 'account' && e.op === 'redeem');
    assert.equal(redeemed.ok, true, JSON.stringify(redeemed));

    // Started again, the second profile plays the first one's roster.
    await tap(b.page, 'MoveProgress/Panel/Close');
    await tap(b.page, 'Settings/Panel/Back');
    await b.page.waitForFunction(() => !Module.chibiPersist.dirty && !Module.chibiPersist.inFlight);
    await b.page.reload();
    await toMainMenu(b.page);
    await tap(b.page, 'MainMenu/Units');
    const rosterB = await waitForScreen(b.page, 'unitsUI');
    assert.ok(unitNames(rosterA).length > 0, 'the roster shows its unit');
    assert.deepEqual(unitNames(rosterB), unitNames(rosterA));
    assert.deepEqual(a.errors.concat(b.errors), []);
  } finally {
    await first.close();
    await second.close();
  }
});
