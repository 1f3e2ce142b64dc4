// Plays the browser build in Debian's Chromium, headless, as a phone: portrait viewport, touch.
// The page loads, the loading bar fills, a tap starts the level, drags move the chain (the
// game's trace and the pixels agree; two fingers together steer as one; a drag may start on the
// banner strip or at the bottom of the screen), a level ends, a tap on its panel goes on to the next, after
// a reload the coin total is kept and a tap starts that next level;
// a browser whose IndexedDB cannot open still plays, after one warning. A phone page that is hidden
// (frozen by the browser) reports the background, stands still and draws nothing, and goes on where
// it was when shown. Prints the time to the first frames, the frame rate and the CPU a hidden page
// costs (figures, not limits).
// Usage: node tests/web/browser_test.mjs [SITE_DIR [OUT_DIR]]   (exit 0 pass, 1 fail, 77 skipped)
import { spawn } from 'node:child_process';
import os from 'node:os';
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

// A server of `dir` on a free loopback port; `served` gets one { path, encoding, bytes } per
// request it answered.
async function serve(dir) {
  const proc = spawn(process.execPath, [path.join(here, '../../scripts/serve-web.mjs'), dir, '0', '--log'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const served = [];
  let text = '';
  const address = await new Promise((resolve, reject) => {
    proc.stdout.on('data', (d) => {
      text += d;
      for (let nl = text.indexOf('\n'); nl >= 0; nl = text.indexOf('\n')) {
        const line = text.slice(0, nl);
        text = text.slice(nl + 1);
        const m = /http:\/\/127\.0\.0\.1:\d+\//.exec(line);
        if (m) resolve(m[0]);
        const r = /^GET (\S+) (\d+) (\S+) (\d+)$/.exec(line);
        if (r) served.push({ path: r[1], status: Number(r[2]), encoding: r[3], bytes: Number(r[4]) });
      }
    });
    proc.on('exit', () => reject(new Error('the web server ended')));
  });
  return { url: address, served, kill: () => proc.kill() };
}
const server = await serve(site);
const url = server.url;

const chromiumArgs = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox', '--autoplay-policy=no-user-gesture-required'];
// A Chromium started here and attached to without Playwright's defaults: Playwright keeps the
// pages it makes "visible" whatever happens (focus emulation), so only this one's own tab can
// really be hidden. It is a phone through the DevTools protocol.
async function rawChromium() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'skychain-browser-'));
  const proc = spawn(chromium, ['--headless', '--remote-debugging-port=0', `--user-data-dir=${profile}`, '--no-first-run',
    '--no-default-browser-check', ...chromiumArgs, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe'] });
  const endpoint = await new Promise((resolve, reject) => {
    let text = '';
    proc.stderr.on('data', (d) => {
      text += d;
      const m = /DevTools listening on (ws:\/\/\S+)/.exec(text);
      if (m) resolve(m[1]);
    });
    proc.on('exit', () => reject(new Error('Chromium ended before it listened: ' + text.slice(-400))));
  });
  const raw = await playwright.chromium.connectOverCDP(endpoint, { noDefaults: true });
  const page = raw.contexts()[0].pages()[0];
  const cdp = await raw.contexts()[0].newCDPSession(page);
  const close = async () => {
    await raw.close().catch(() => {});
    proc.kill();
    await new Promise((done) => (proc.exitCode !== null ? done() : proc.on('exit', done)));
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { proc, page, cdp, close };
}
async function emulatePhone(cdp, width, height) {
  await cdp.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 2, mobile: true });
  await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
}
// CPU seconds used so far by a process and everything it started (Chromium's renderer, GPU and
// utility processes), from /proc.
function cpuSeconds(root) {
  const parent = new Map(), used = new Map();
  for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    } catch {
      continue;
    }
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parent.set(Number(pid), Number(f[1]));
    used.set(Number(pid), Number(f[11]) + Number(f[12]));
  }
  let ticks = 0;
  for (const [pid, t] of used) {
    for (let p = pid; p > 1; p = parent.get(p)) {
      if (p === root) {
        ticks += t;
        break;
      }
    }
  }
  return ticks / 100;  // USER_HZ
}

const browser = await playwright.chromium.launch({
  executablePath: chromium,
  args: chromiumArgs,
});
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true };
const context = await browser.newContext(phone);
const page = await context.newPage();
const consoleLines = [];
page.on('console', (m) => consoleLines.push(m.text()));
page.on('pageerror', (e) => consoleLines.push('pageerror: ' + e.message));

const trace = (p = page) => p.evaluate(() => (window.skyTrace || []).map((l) => JSON.parse(l)));
async function waitFor(what, test, seconds, p = page) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const events = await trace(p).catch(() => []);
    const hit = events.find(test);
    if (hit) return hit;
    if (Date.now() > end) fail(`no ${what} within ${seconds} s`);
    await p.waitForTimeout(100);
  }
}
// Waits for more than `before` events that pass `test`.
async function waitForMore(what, test, before, seconds) {
  const end = Date.now() + seconds * 1000;
  while ((await trace().catch(() => [])).filter(test).length <= before) {
    if (Date.now() > end) fail(`no ${what} within ${seconds} s`);
    await page.waitForTimeout(100);
  }
}
const shot = (name) => page.screenshot({ path: path.join(out, name + '.png') });
let failurePage = page;  // the page a failure's screenshot and trace show
const cleanups = [];  // run at the end, after a failure's screenshot
const isScene = (name) => (e) => e.type === 'scene' && e.name === name;

// What the canvas shows, measured in the page (the WebGL canvas keeps its last frame).
// The loading bar: the row between 70% and 85% down with the most bar pixels (yellow fill,
// grey rest); its filled fraction.
function barFill() {
  const c = document.getElementById('canvas');
  const g = Object.assign(document.createElement('canvas'), { width: c.width, height: c.height }).getContext('2d');
  g.drawImage(c, 0, 0);
  const { data, width, height } = g.getImageData(0, 0, c.width, c.height);
  let best = { fill: 0, bar: 0 };
  for (let y = Math.floor(height * 0.7); y < height * 0.85; y += 2) {
    let fill = 0, rest = 0;
    for (let x = 0; x < width; ++x) {
      const i = (y * width + x) * 4, r = data[i], gr = data[i + 1], b = data[i + 2];
      if (r > 200 && gr > 140 && gr < 225 && b < 120) ++fill;
      else if (Math.abs(r - gr) < 14 && Math.abs(gr - b) < 24 && r > 100 && r < 170) ++rest;
    }
    if (fill + rest > best.bar) best = { fill, bar: fill + rest };
  }
  return best.bar > width * 0.3 ? best.fill / best.bar : -1;
}
// How far the player's figure is from the rail on one side (dir 1: right, -1: left), as a
// fraction of the width: the camera follows the chain, so what moves on screen is the track under
// the figure. The figure is the saturated blue above the banner. In each row 25-50% down (far
// enough ahead to be in view) the rail is the first yellow met going out from the figure towards
// that side; the median over the rows leaves out the few where a cross beam or the figure's marker
// is met first (a rail that swings sideways, or the one beyond the figure, is never taken for
// it). A row where that rail is out of view counts the distance to the edge, which it is at least.
function playerToRail(dir) {
  const c = document.getElementById('canvas');
  const g = Object.assign(document.createElement('canvas'), { width: c.width, height: c.height }).getContext('2d');
  g.drawImage(c, 0, 0);
  const { data, width, height } = g.getImageData(0, 0, c.width, c.height);
  const px = (x, y) => { const i = (y * width + x) * 4; return [data[i], data[i + 1], data[i + 2]]; };
  let sum = 0, n = 0;
  for (let y = Math.floor(height * 0.3); y < height * 0.88; y += 2)
    for (let x = 0; x < width; x += 2) {
      const [r, gr, b] = px(x, y);
      if (b > 170 && r < 90 && gr > 70 && gr < 160 && b - gr > 60) {
        sum += x;
        ++n;
      }
    }
  if (n < 50) return null;
  const player = Math.round(sum / n);
  const gaps = [];
  let seen = 0;
  for (let y = Math.floor(height * 0.25); y < height * 0.5; y += 4) {
    let x = player;
    while (x >= 0 && x < width) {
      const [r, gr, b] = px(x, y);
      if (r > 220 && gr > 140 && gr < 215 && b < 110) break;
      x += dir;
    }
    if (x >= 0 && x < width) ++seen;
    gaps.push(Math.abs(x - player) / width);
  }
  gaps.sort((a, b) => a - b);
  return { player: player / width, rail_rows: seen, gap: gaps[Math.floor(gaps.length / 2)] };
}
// How much of the canvas a band takes at its top and at its left (as fractions of its height
// and width): dark rows or columns of one colour, as a game keeping an aspect of its own would
// leave. (The bottom has the banner strip, which may be dark.)
function bands() {
  const c = document.getElementById('canvas');
  const g = Object.assign(document.createElement('canvas'), { width: c.width, height: c.height }).getContext('2d');
  g.drawImage(c, 0, 0);
  const column = g.getImageData(Math.floor(c.width / 2), 0, 1, c.height).data;
  const row = g.getImageData(0, Math.floor(c.height / 2), c.width, 1).data;
  const run = (px, n) => {
    const ref = [px[0], px[1], px[2]];
    let i = 0;
    while (i < n / 4 && ref.every((v, k) => v < 70 && Math.abs(px[i * 4 + k] - v) < 6)) ++i;
    return i / n;
  };
  return { top: run(column, c.height), left: run(row, c.width) };
}
// The top of the HUD (the menu button and the coin counter, grey, at the top), in CSS pixels:
// the first row whose left or right quarter is mostly that grey.
function hudTop() {
  const c = document.getElementById('canvas');
  const g = Object.assign(document.createElement('canvas'), { width: c.width, height: c.height }).getContext('2d');
  g.drawImage(c, 0, 0);
  const { data, width, height } = g.getImageData(0, 0, c.width, c.height);
  const grey = (i) => {
    const r = data[i], gr = data[i + 1], b = data[i + 2];
    return Math.max(r, gr, b) - Math.min(r, gr, b) < 40 && r > 60 && r < 130;
  };
  for (let y = 0; y < height / 3; ++y) {
    let left = 0, right = 0;
    for (let x = 0; x < width / 4; ++x) {
      if (grey((y * width + x) * 4)) ++left;
      if (grey((y * width + width - 1 - x) * 4)) ++right;
    }
    if (Math.max(left, right) > width / 10) return Math.round((y * c.getBoundingClientRect().height) / height);
  }
  return null;
}
// The middle of the green button on the screen (Next, Retry), in page pixels; null if none.
function greenButton() {
  const c = document.getElementById('canvas');
  const g = Object.assign(document.createElement('canvas'), { width: c.width, height: c.height }).getContext('2d');
  g.drawImage(c, 0, 0);
  const { data, width, height } = g.getImageData(0, 0, c.width, c.height);
  let sx = 0, sy = 0, n = 0;
  for (let y = 0; y < height; y += 2)
    for (let x = 0; x < width; x += 2) {
      const i = (y * width + x) * 4, r = data[i], gr = data[i + 1], b = data[i + 2];
      if (gr > 150 && r < 90 && b < 130 && gr - r > 80) {
        sx += x;
        sy += y;
        ++n;
      }
    }
  const r = c.getBoundingClientRect();
  return n < 100 ? null : { x: r.left + (sx / n) * (r.width / width), y: r.top + (sy / n) * (r.height / height) };
}
// Display frames per second over `ms` (the game draws once per animation frame).
const fps = (ms) => page.evaluate((ms) => new Promise((done) => {
  let frames = 0;
  const t0 = performance.now();
  const tick = () => {
    ++frames;
    if (performance.now() - t0 < ms) requestAnimationFrame(tick);
    else done((frames * 1000) / (performance.now() - t0));
  };
  requestAnimationFrame(tick);
}), ms);

try {
  const started = Date.now();
  await page.goto(url);
  await waitFor('loading scene', isScene('LoadingScene'), 120);
  const firstLoading = (Date.now() - started) / 1000;
  // The bar, sampled until the game scene opens: it must be seen to grow to at least half.
  const fills = [];
  for (const end = Date.now() + 60000; Date.now() < end;) {
    const f = await page.evaluate(barFill);
    if (f >= 0) fills.push(f);
    if (fills.length === 3) await shot('1-loading');
    if ((await trace()).some(isScene('GameScene'))) break;
    await page.waitForTimeout(50);
  }
  const firstGame = (Date.now() - started) / 1000;
  if (!(await trace()).some(isScene('GameScene'))) fail('no game scene within 60 s of the loading scene');
  const grew = fills.length >= 2 && Math.max(...fills) >= 0.5 && Math.max(...fills) - fills[0] >= 0.3;
  if (!grew) fail(`the loading bar did not fill (${fills.map((f) => f.toFixed(2)).join(' ')})`);
  for (let i = 1; i < fills.length; ++i)
    if (fills[i] < fills[i - 1] - 0.05) fail(`the loading bar went back (${fills.map((f) => f.toFixed(2)).join(' ')})`);
  console.log(`browser test: loading screen after ${firstLoading.toFixed(1)} s, bar seen at ` +
    `${fills.map((f) => Math.round(f * 100)).join(' ')} %, title (game scene) after ${firstGame.toFixed(1)} s`);
  await page.waitForTimeout(1500);
  await shot('2-title');
  console.log(`browser test: ${(await fps(5000)).toFixed(1)} frames per second on the title (390x844, pixel ratio 2)`);

  const box = await page.locator('#canvas').boundingBox();
  const cx = box.x + box.width / 2, cy = box.y + box.height * 0.6;
  // A fresh browser profile is a first launch: the consent screen's Accept (its green button)
  // comes first, then a tap on the level starts it.
  const accept = await page.evaluate(greenButton);
  if (!accept) fail('no Accept button on the consent screen');
  await page.touchscreen.tap(accept.x, accept.y);
  await waitFor('the consent screen accepting a tap', (e) => e.type === 'click' && e.path === 'Consent/Window/OKButton', 10);
  await page.waitForTimeout(500);
  await page.touchscreen.tap(cx, cy);
  await waitFor('the pole starting after a tap', (e) => e.type === 'pole' && e.event === 'start', 30);
  console.log(`browser test: ${(await fps(5000)).toFixed(1)} frames per second while playing`);

  // Drags with touch, right then left: the steering follows the finger, and the player's figure
  // moves on screen the way the trace says the chain moved.
  const cdp = await context.newCDPSession(page);
  const touch = (type, x, y) =>
    cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1 }] });
  for (const [dir, name] of [[1, 'right'], [-1, 'left']]) {
    const before = (await trace()).filter((e) => e.type === 'steer').length;
    const seenBefore = await page.evaluate(playerToRail, dir);
    await touch('touchStart', cx, cy);
    for (let i = 1; i <= 10; ++i) {
      await touch('touchMove', cx + dir * i * 12, cy);
      await page.waitForTimeout(30);
    }
    await touch('touchEnd', 0, 0);
    await page.waitForTimeout(400);
    await shot(`3-after-drag-${name}`);
    const steers = (await trace()).filter((e) => e.type === 'steer').slice(before);
    if (steers.length === 0) fail(`a touch drag to the ${name} did not steer`);
    const moved = steers.reduce((s, e) => s + e.dx, 0);
    if (!(moved * dir > 0)) fail(`a drag to the ${name} steered by ${moved}`);
    const seenAfter = await page.evaluate(playerToRail, dir);
    if (!seenBefore || !seenAfter) fail(`the player's figure is not on screen (${JSON.stringify([seenBefore, seenAfter])})`);
    // The figure ends nearer the rail on the side it was dragged to.
    const shift = seenBefore.gap - seenAfter.gap;
    console.log(`browser test: drag ${name}: steered ${moved.toFixed(2)}, figure moved ${(shift * 100).toFixed(1)} % of the ` +
      `width towards the ${name} rail (${JSON.stringify(seenBefore)} -> ${JSON.stringify(seenAfter)})`);
    if (!(shift > 0.01)) fail(`the trace steered ${name} by ${moved.toFixed(2)} but the figure moved ${(shift * 100).toFixed(1)} % towards the ${name} rail`);
  }

  // Two fingers moving right together steer as one finger does, with no step back; a drag that
  // starts on the banner strip, or below where the old 9:16 canvas ended, steers too.
  const steerOf = async (before) => (await trace()).filter((e) => e.type === 'steer').slice(before);
  const drag = async (points, dx) => {
    const before = (await trace()).filter((e) => e.type === 'steer').length;
    const at = (i) => points.map((p, n) => ({ x: p.x + (dx * i) / 10, y: p.y, id: n + 1 }));
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(0) });
    for (let i = 1; i <= 10; ++i) {
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(i) });
      await page.waitForTimeout(30);
    }
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await page.waitForTimeout(300);
    return steerOf(before);
  };
  const one = await drag([{ x: cx - 60, y: cy }], 120);
  const two = await drag([{ x: cx - 90, y: cy }, { x: cx + 10, y: cy + 80 }], 120);
  const sum = (list) => list.reduce((s, e) => s + e.dx, 0);
  console.log(`browser test: one finger steered ${sum(one).toFixed(1)}, two fingers together ${sum(two).toFixed(1)}`);
  if (two.some((e) => e.dx < 0)) fail(`two fingers moving right stepped back: ${two.map((e) => e.dx.toFixed(1)).join(' ')}`);
  if (!(Math.abs(sum(two) - sum(one)) <= 0.2 * Math.abs(sum(one)))) fail(`two fingers steered ${sum(two).toFixed(1)}, one ${sum(one).toFixed(1)}`);
  // The banner is the strip at the bottom; the old canvas ended 91 % down a 390x844 phone.
  for (const [where, y] of [['the banner strip', box.y + box.height * 0.965], ['below the old canvas edge', box.y + box.height * 0.925]]) {
    const back = await drag([{ x: cx + 60, y }], -120);
    if (!(sum(back) < 0)) fail(`a drag from ${where} steered ${sum(back).toFixed(1)}`);
    const forth = await drag([{ x: cx - 60, y }], 120);
    if (!(sum(forth) > 0)) fail(`a drag from ${where} steered ${sum(forth).toFixed(1)}`);
  }

  // The rest of the level: the bot steers, so the level ends in its usual time. On the
  // multiplier staircase, where steering no longer counts, the player takes over again, so the
  // result panel and the next level are reached by touch.
  await page.evaluate(() => Module.ccall('SkyAutoplay', null, ['number'], [1]));
  await waitFor('the multiplier staircase or a failure', (e) => (e.type === 'pole' && e.event === 'start' &&
    /Multiplier/.test(e.node)) || (e.type === 'panel' && e.shown && e.panel === 'FailurePanel'), 240);
  await page.evaluate(() => Module.ccall('SkyAutoplay', null, ['number'], [0]));
  const ended = await waitFor('a level result panel', (e) => e.type === 'panel' && e.shown &&
    (e.panel === 'ClearPanel' || e.panel === 'FailurePanel'), 60);
  await shot('4-result');
  console.log(`browser test: level ended with ${ended.panel}`);
  await page.waitForTimeout(1500);
  const count = async (test) => (await trace()).filter(test).length;
  const isPanelButton = (e) => e.type === 'click' && /ClearPanel\/Window\/NextButton$|FailurePanel\/Window\/RetryButton$/.test(e.path);
  const isPoleStart = (e) => e.type === 'pole' && e.event === 'start';
  const buttonsBefore = await count(isPanelButton);
  // Next and Retry are the panel's green button.
  const button = await page.evaluate(greenButton);
  if (!button) fail(`no green button on the ${ended.panel}`);
  await touch('touchStart', button.x, button.y);
  await page.waitForTimeout(100);
  await touch('touchEnd', 0, 0);
  await waitForMore('the result panel taking a tap', isPanelButton, buttonsBefore, 10);
  // The next level waits on its title, where the coin total holds still (in play, gems add to it).
  // The store is copied to IndexedDB in the background: the reload comes once the copy is current.
  const saved = () => page.evaluate(() => Module.ccall('SkyProgressSaved', 'number', [], []));
  for (const end = Date.now() + 30000; !(await saved());) {
    if (Date.now() > end) fail('the progress was not saved to IndexedDB within 30 s of Next');
    await page.waitForTimeout(100);
  }
  const coins = await page.evaluate(() => Module.ccall('SkyPrefInt', 'number', ['string'], ['TotalCoin']));
  if (!(coins > 0)) fail(`no coins after a level (${coins})`);

  await page.reload();
  await waitFor('game scene after a reload', isScene('GameScene'), 120);
  const kept = await page.evaluate(() => Module.ccall('SkyPrefInt', 'number', ['string'], ['TotalCoin']));
  await shot('5-after-reload');
  if (kept !== coins) fail(`coins ${coins} before the reload, ${kept} after`);
  console.log(`browser test: coins ${coins} kept across a reload`);
  // The reloaded page is on the next level's title: a plain tap on the banner is the banner's and
  // leaves the level waiting (20 frames later); a tap on the game starts it.
  await waitFor('the banner after a reload', (e) => e.type === 'sdk' && e.event === 'BannerLoaded', 60);
  await page.waitForTimeout(1500);
  await touch('touchStart', cx, box.y + box.height * 0.965);
  await page.waitForTimeout(100);
  await touch('touchEnd', 0, 0);
  await page.evaluate(() => new Promise((done) => {
    let frames = 0;
    const tick = () => (++frames >= 20 ? done() : requestAnimationFrame(tick));
    requestAnimationFrame(tick);
  }));
  if ((await trace()).some(isPoleStart)) fail('a tap on the banner started the level');
  console.log('browser test: a tap on the banner did not start the level');
  await touch('touchStart', cx, cy);
  await page.waitForTimeout(100);
  await touch('touchEnd', 0, 0);
  await waitFor('the next level starting after a tap', isPoleStart, 30);
  await shot('6-next-level');
  console.log('browser test: the next level started by touch');

  // A desktop browser that refuses IndexedDB: one warning, then the game from its defaults; the
  // mouse steers too, by as far as it moved (the canvas sits in the middle of a wide page).
  const blocked = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  await blocked.addInitScript(() => {
    Object.defineProperty(window, 'indexedDB', { get: () => ({ open() { throw new Error('storage is blocked'); } }) });
  });
  const page2 = await blocked.newPage();
  failurePage = page2;
  const warnings = [];
  page2.on('console', (m) => { if (m.type() === 'warning' && /skychain/.test(m.text())) warnings.push(m.text()); });
  page2.on('pageerror', (e) => warnings.push('pageerror: ' + e.message));
  await page2.goto(url);
  await waitFor('game scene with IndexedDB blocked', isScene('GameScene'), 120, page2);
  await page2.waitForTimeout(1500);
  const fresh = await page2.evaluate(() => Module.ccall('SkyPrefInt', 'number', ['string'], ['TotalCoin']));
  if (fresh > 0) fail(`with IndexedDB blocked the game started with ${fresh} coins`);
  const box2 = await page2.locator('#canvas').boundingBox();
  const mx = box2.x + box2.width / 2, my = box2.y + box2.height * 0.6;
  const accept2 = await page2.evaluate(greenButton);
  if (!accept2) fail('no Accept button on the consent screen (desktop)');
  // The consent screen's two documents are the pages that ship with the game, opened in a new tab
  // (offline too). Their buttons sit above Accept: clicks walk down the middle until both opened.
  const tabs = [];
  blocked.on('page', (p) => tabs.push(p));
  const legalUrls = new Set();
  const both = () => ['legal/terms.html', 'legal/privacy.html'].every((page) => [...legalUrls].some((u) => u.endsWith(page)));
  for (let f = 0.25; !both() && box2.y + box2.height * f < accept2.y - 30; f += 0.015) {
    const before = (await trace(page2)).filter((e) => e.type === 'open_url').length;
    await page2.mouse.click(mx, box2.y + box2.height * f);
    await page2.waitForTimeout(300);
    for (const e of (await trace(page2)).filter((e) => e.type === 'open_url').slice(before)) legalUrls.add(e.url);
  }
  const expectedTitles = ['Sky Chain: Privacy Policy', 'Sky Chain: Terms of Use'];
  for (const end = Date.now() + 10000; tabs.length < 2 && Date.now() < end;) await page2.waitForTimeout(100);
  // A button is taller than a step of the walk, so a document may open more than once.
  const titleSet = new Set();
  for (const t of tabs) {
    await t.waitForLoadState('load').catch(() => {});
    titleSet.add(await t.title());
    await t.close();
  }
  const titles = [...titleSet].sort();
  if (!both() || titles.join('|') !== expectedTitles.join('|'))
    fail(`the consent screen's documents: opened ${[...legalUrls].join(', ') || 'nothing'}, tabs titled ` +
      `${titles.join(', ') || 'none'}`);
  console.log(`browser test: the consent screen's documents opened in new tabs: ${titles.join(', ')}`);
  if ((await trace(page2)).some((e) => e.type === 'click' && e.path === 'Consent/Window/OKButton'))
    fail('a click meant for the documents accepted the consent screen');
  await page2.mouse.click(accept2.x, accept2.y);
  await waitFor('the consent screen accepting a click', (e) => e.type === 'click' && e.path === 'Consent/Window/OKButton', 10, page2);
  await page2.waitForTimeout(500);
  await page2.mouse.click(mx, my);
  await waitFor('the pole starting after a click', (e) => e.type === 'pole' && e.event === 'start', 30, page2);
  const steersBefore = (await trace(page2)).filter((e) => e.type === 'steer').length;
  await page2.mouse.move(mx, my);
  await page2.mouse.down();
  for (let i = 1; i <= 10; ++i) {
    await page2.mouse.move(mx + i * 8, my);
    await page2.waitForTimeout(30);
  }
  await page2.mouse.up();
  await page2.waitForTimeout(400);
  await page2.screenshot({ path: path.join(out, '7-desktop-storage-blocked.png') });
  const mouseSteer = (await trace(page2)).filter((e) => e.type === 'steer').slice(steersBefore).reduce((s, e) => s + e.dx, 0);
  console.log(`browser test: a mouse drag of 80 px on a ${box2.width.toFixed(0)} px wide canvas steered ${mouseSteer.toFixed(1)}`);
  if (!(Math.abs(mouseSteer - 80) < 30)) fail(`a mouse drag of 80 px steered ${mouseSteer.toFixed(1)}`);
  if (warnings.length !== 1 || !/saved progress cannot be read/.test(warnings[0]))
    fail(`with IndexedDB blocked: ${warnings.length} warnings (${warnings.join(' | ')})`);
  await blocked.close();

  // The phone as an installed app, on a copy of the site that a new build is published into:
  // the first visit downloads each file once and compressed, and the service worker takes over;
  // in the middle of a level the page is hidden (the browser freezes it, then lets it run hidden)
  // and shown; the second visit downloads nothing but the page; after a new build the next visit
  // downloads only what changed and runs it; with the server gone the game still starts.
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'skychain-site-'));
  for (const rel of ['.', 'icons', 'cmake']) {
    fs.mkdirSync(path.join(copy, rel), { recursive: true });
    for (const f of fs.readdirSync(path.join(site, rel))) {
      const from = path.join(site, rel, f);
      if (!fs.statSync(from).isFile() || (rel === 'cmake' && f !== 'index.in.html')) continue;
      fs.copyFileSync(from, path.join(copy, rel, f));
      const { atime, mtime } = fs.statSync(from);
      fs.utimesSync(path.join(copy, rel, f), atime, mtime);  // the compressed copies stay current
    }
  }
  const app = await serve(copy);
  const phone2 = await rawChromium();
  cleanups.push(async () => {
    await phone2.close();
    app.kill();
    fs.rmSync(copy, { recursive: true, force: true });
  });
  const p = phone2.page;
  failurePage = p;
  p.on('pageerror', (e) => consoleLines.push('pageerror (installed app): ' + e.message));
  await emulatePhone(phone2.cdp, 390, 844);
  const visit = async (what) => {
    app.served.length = 0;
    await p.goto(app.url);
    await waitFor(`game scene on the ${what}`, isScene('GameScene'), 120, p);
    await p.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 60000 });
    await p.waitForTimeout(500);
    return app.served.splice(0);
  };
  const kb = (list) => `${(list.reduce((n, r) => n + r.bytes, 0) / 1000).toFixed(0)} kB`;
  const paths = (list) => list.map((r) => r.path).join(' ');

  const cold = await visit('first visit');
  const files = Object.keys(await p.evaluate(() => skyFiles));
  for (const f of files.filter((f) => !f.endsWith('.png') && f !== 'manifest.webmanifest')) {
    const got = cold.filter((r) => r.path.startsWith(`/${f}?v=`));
    if (got.length !== 1) fail(`the first visit downloaded ${f} ${got.length} times (${paths(cold)})`);
    if (!/^(br|gzip)$/.test(got[0].encoding)) fail(`${f} was sent ${got[0].encoding}, not compressed`);
  }
  console.log(`browser test: first visit downloaded ${kb(cold)} in ${cold.length} requests (${[...new Set(cold.map((r) => r.encoding))].join(', ')})`);

  // The bot accepts the consent screen and starts the level; the level plays on by itself.
  await p.evaluate(() => Module.ccall('SkyAutoplay', null, ['number'], [1]));
  await waitFor('the pole starting on the installed app', isPoleStart, 60, p);
  await p.waitForTimeout(1500);
  const cpuVisible0 = cpuSeconds(phone2.proc.pid);
  await p.waitForTimeout(3000);
  const cpuVisible = (cpuSeconds(phone2.proc.pid) - cpuVisible0) / 3;
  const hiddenAt = Date.now();
  await phone2.cdp.send('Page.setWebLifecycleState', { state: 'frozen' });
  await p.waitForTimeout(2000);
  await phone2.cdp.send('Page.setWebLifecycleState', { state: 'active' });  // running, still hidden
  const cpuHidden0 = cpuSeconds(phone2.proc.pid);
  await p.waitForTimeout(3000);
  const cpuHidden = (cpuSeconds(phone2.proc.pid) - cpuHidden0) / 3;
  const whileHidden = await trace(p);
  if (!(await p.evaluate(() => document.hidden))) fail('the page did not become hidden');
  await phone2.cdp.send('Emulation.setFocusEmulationEnabled', { enabled: true });  // shown again
  const hiddenFor = (Date.now() - hiddenAt) / 1000;
  await p.waitForTimeout(1500);
  const app2 = (await trace(p)).filter((e) => e.type === 'app' && (e.event === 'background' || e.event === 'foreground'));
  const bg = app2.find((e) => e.event === 'background');
  const fg = app2.find((e) => e.event === 'foreground');
  if (app2.length !== 2 || !bg || !fg || bg.frame > fg.frame) fail(`hiding and showing the page reported ${JSON.stringify(app2)}`);
  if (!whileHidden.some((e) => e.type === 'app' && e.event === 'background'))
    fail('the background was reported only when the page was shown again');
  const framesHidden = fg.frame - bg.frame;
  const gameTimeHidden = fg.t - bg.t;
  console.log(`browser test: hidden for ${hiddenFor.toFixed(1)} s: ${framesHidden} frames and ${gameTimeHidden.toFixed(3)} s of ` +
    `game time passed between the background and the foreground report; CPU ${(cpuHidden * 100).toFixed(1)} % of a core ` +
    `while hidden, ${(cpuVisible * 100).toFixed(1)} % while playing`);
  if (framesHidden > 2 || gameTimeHidden > 0.025) fail(`the hidden page ran ${framesHidden} frames, ${gameTimeHidden.toFixed(3)} s of game time`);
  if (whileHidden.some((e) => e.frame > bg.frame)) fail('frames ran while the page was hidden');
  await waitFor('game time going on after the page was shown', (e) => e.t > fg.t + 1, 20, p);

  // Any phone shape, turned too: the canvas is the whole viewport at full resolution, the game
  // leaves no band in it and the figure is on screen. Then a notch and a home bar (safe-area
  // insets) push the HUD down by as much.
  let hudBefore = null;
  for (const [name, w, h] of [['9x19.5', 390, 845], ['9x21', 390, 910], ['landscape', 845, 390]]) {
    await emulatePhone(phone2.cdp, w, h);
    await p.waitForTimeout(1000);
    const fit = await p.evaluate(() => {
      const c = document.getElementById('canvas'), r = c.getBoundingClientRect();
      return [r.left, r.top, r.width, r.height, c.width, c.height];
    });
    if (fit.join() !== [0, 0, w, h, 2 * w, 2 * h].join()) fail(`on a ${w}x${h} phone the canvas is ${fit.join(' ')}`);
    const band = await p.evaluate(bands);
    if (band.top > 0.01 || band.left > 0.01) fail(`bands on a ${w}x${h} phone: ${JSON.stringify(band)}`);
    if (!(await p.evaluate(playerToRail, 1))) fail(`the player's figure is not on a ${w}x${h} phone's screen`);
    await p.screenshot({ path: path.join(out, `8-phone-${name}.png`) });
    if (!hudBefore) hudBefore = await p.evaluate(hudTop);
  }
  await phone2.cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: { top: 47, bottom: 34, left: 0, right: 0 } });
  await emulatePhone(phone2.cdp, 390, 845);
  await p.waitForTimeout(1000);
  const hudAfter = await p.evaluate(hudTop);
  await p.screenshot({ path: path.join(out, '8-phone-9x19.5-notch.png') });
  console.log(`browser test: the HUD's top at ${JSON.stringify(hudBefore)} px, with a 47 px notch at ${JSON.stringify(hudAfter)} px`);
  if (hudBefore === null || hudAfter === null || Math.abs(hudAfter - hudBefore - 47) > 6)
    fail(`a 47 px notch moved the HUD from ${hudBefore} to ${hudAfter} px`);
  await phone2.cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: { top: 0, bottom: 0, left: 0, right: 0 } });
  await emulatePhone(phone2.cdp, 390, 844);

  const warm = await visit('second visit');
  console.log(`browser test: second visit downloaded ${kb(warm)}: ${paths(warm)}`);
  if (warm.some((r) => r.path !== '/')) fail(`the second visit downloaded more than the page: ${paths(warm)}`);

  // A new build where only the worker script changed.
  fs.appendFileSync(path.join(copy, 'index.worker.js'), '\n// rebuilt\n');
  const rebuilt = spawn(process.execPath, [path.join(here, '../../scripts/web-site.mjs'), copy], { stdio: ['ignore', 'ignore', 'inherit'] });
  if ((await new Promise((done) => rebuilt.on('exit', done))) !== 0) fail('web-site.mjs failed on the new build');
  const newer = await visit('visit after a new build');
  const workerNow = await p.evaluate(() => skyFiles['index.worker.js']);
  console.log(`browser test: the visit after a new build downloaded ${kb(newer)}: ${paths(newer)}`);
  if (!newer.some((r) => r.path === `/index.worker.js?v=${workerNow}`)) fail(`the new worker script (${workerNow}) was not downloaded`);
  if (newer.some((r) => /^\/index\.(wasm|data|js)\?/.test(r.path))) fail(`the new build downloaded files that did not change: ${paths(newer)}`);

  app.kill();
  await visit('visit with the server gone');
  console.log('browser test: with the server gone the game started from the cache');
  console.log(`browser test: passed; screenshots in ${out}`);
} catch (e) {
  process.exitCode = 1;
  console.error('browser test: FAILED: ' + e.message);
  fs.writeFileSync(path.join(out, 'console.txt'), consoleLines.join('\n') + '\n');
  const events = await failurePage.evaluate(() => window.skyTrace || []).catch(() => []);
  fs.writeFileSync(path.join(out, 'trace.jsonl'), events.join('\n') + '\n');
  await failurePage.screenshot({ path: path.join(out, 'failure.png') }).catch(() => {});
} finally {
  for (const cleanup of cleanups) await cleanup().catch(() => {});
  await browser.close();
  server.kill();
}
