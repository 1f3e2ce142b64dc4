// Plays the browser build in Debian's Chromium, headless, as a phone: portrait viewport, touch.
// The page loads, the loading bar fills, a tap starts the level, drags move the chain (the
// game's trace and the pixels agree), a level ends, and after a reload the coin total is kept.
// Usage: node tests/web/browser_test.mjs [SITE_DIR [OUT_DIR]]   (exit 0 pass, 1 fail, 77 skipped)
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.argv[2] || 'build/web');
const out = path.resolve(process.argv[3] || 'build/web/browser-test');
fs.mkdirSync(out, { recursive: true });

const chromium = ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find((p) => fs.existsSync(p));
if (!chromium) {
  console.log('browser test: skipped (no Chromium; apt-get install chromium)');
  process.exit(77);
}
let playwright;
try {
  // tests/web/node_modules, where scripts/install-deps.sh puts it.
  playwright = await import(process.env.PLAYWRIGHT_CORE || 'playwright-core');
} catch {
  console.log('browser test: skipped (playwright-core is not installed; scripts/install-deps.sh installs it)');
  process.exit(77);
}

function fail(why) {
  process.exitCode = 1;
  throw new Error(why);
}

// The page's server, on a free loopback port.
const server = spawn(process.execPath, [path.join(here, '../../scripts/serve-web.mjs'), site, '0'], {
  stdio: ['ignore', 'pipe', 'inherit'],
});
const url = await new Promise((resolve, reject) => {
  server.stdout.on('data', (d) => {
    const m = /http:\/\/127\.0\.0\.1:\d+\//.exec(String(d));
    if (m) resolve(m[0]);
  });
  server.on('exit', () => reject(new Error('the web server ended')));
});

const browser = await playwright.chromium.launch({
  executablePath: chromium,
  args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
});
const context = await browser.newContext({
  viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true,
});
const page = await context.newPage();
const consoleLines = [];
page.on('console', (m) => consoleLines.push(m.text()));
page.on('pageerror', (e) => consoleLines.push('pageerror: ' + e.message));

const trace = () => page.evaluate(() => (window.skyTrace || []).map((l) => JSON.parse(l)));
async function waitFor(what, test, seconds) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const events = await trace().catch(() => []);
    const hit = events.find(test);
    if (hit) return hit;
    if (Date.now() > end) fail(`no ${what} within ${seconds} s`);
    await page.waitForTimeout(250);
  }
}
const shot = (name) => page.screenshot({ path: path.join(out, name + '.png') });

try {
  const started = Date.now();
  await page.goto(url);
  await waitFor('loading scene', (e) => e.type === 'scene' && e.name === 'LoadingScene', 120);
  await shot('1-loading');
  await waitFor('game scene after the loading bar', (e) => e.type === 'scene' && e.name === 'GameScene', 60);
  console.log(`browser test: game scene after ${((Date.now() - started) / 1000).toFixed(1)} s`);
  await page.waitForTimeout(1500);
  await shot('2-title');

  const box = await page.locator('#canvas').boundingBox();
  const cx = box.x + box.width / 2, cy = box.y + box.height * 0.6;
  // A fresh browser profile is a first launch: the consent screen's Accept (65% down the
  // canvas) comes first, then a tap on the level starts it.
  await page.touchscreen.tap(cx, box.y + box.height * 0.65);
  await waitFor('the consent screen accepting a tap', (e) => e.type === 'click' && e.path === 'Consent/Window/OKButton', 10);
  await page.waitForTimeout(500);
  await page.touchscreen.tap(cx, cy);
  await waitFor('the pole starting after a tap', (e) => e.type === 'pole' && e.event === 'start', 30);

  // A drag to the right with touch: the steering follows the finger and the picture moves.
  const cdp = await context.newCDPSession(page);
  const touch = (type, x, y) =>
    cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1 }] });
  const before = (await trace()).filter((e) => e.type === 'steer').length;
  const pixelsBefore = await page.screenshot();
  await touch('touchStart', cx, cy);
  for (let i = 1; i <= 10; ++i) {
    await touch('touchMove', cx + i * 12, cy);
    await page.waitForTimeout(30);
  }
  await touch('touchEnd', 0, 0);
  await page.waitForTimeout(300);
  await shot('3-after-drag');
  const steers = (await trace()).filter((e) => e.type === 'steer').slice(before);
  if (steers.length === 0) fail('a touch drag did not steer');
  const moved = steers.reduce((s, e) => s + e.dx, 0);
  if (!(moved > 0)) fail(`a drag to the right steered by ${moved}`);
  const pixelsAfter = await page.screenshot();
  if (Buffer.compare(pixelsBefore, pixelsAfter) === 0) fail('the picture did not change while the chain moved');

  // The rest of the level: the bot steers, so the level ends in its usual time.
  await page.evaluate(() => Module.ccall('SkyAutoplay', null, ['number'], [1]));
  const ended = await waitFor('a level result panel', (e) => e.type === 'panel' && e.shown &&
    (e.panel === 'ClearPanel' || e.panel === 'FailurePanel'), 240);
  await shot('4-result');
  console.log(`browser test: level ended with ${ended.panel}`);
  await page.waitForTimeout(2500);  // the store is written back to IndexedDB in the background
  const coins = await page.evaluate(() => Module.ccall('SkyPrefInt', 'number', ['string'], ['TotalCoin']));

  await page.reload();
  await waitFor('game scene after a reload', (e) => e.type === 'scene' && e.name === 'GameScene', 120);
  const kept = await page.evaluate(() => Module.ccall('SkyPrefInt', 'number', ['string'], ['TotalCoin']));
  await shot('5-after-reload');
  if (kept !== coins) fail(`coins ${coins} before the reload, ${kept} after`);
  console.log(`browser test: passed (coins ${coins} kept across a reload); screenshots in ${out}`);
} catch (e) {
  process.exitCode = 1;
  console.error('browser test: FAILED: ' + e.message);
  fs.writeFileSync(path.join(out, 'console.txt'), consoleLines.join('\n') + '\n');
  await shot('failure').catch(() => {});
} finally {
  await browser.close();
  server.kill();
}
