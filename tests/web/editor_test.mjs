// The stage editor (editor.html) in Debian's Chromium, headless, with the mouse: it opens on the
// 42 stages; a block dragged to another place moves, one dragged in from the palette is added;
// the staircase length refuses a value out of its range and takes one in it, and the engine's
// preview changes; undo and redo; keys remove and add blocks; the stage's look takes a new fog;
// the bot plays the stage to its end in the page, and the editor is back where it was; Esc leaves
// a play; the bot runs 4 seeds beside the shipped stage; the saved file is the shipped one but for
// the edited stage and look, the native `skychain validate` accepts it and `skychain report` gives
// the same figures for the same seeds; a file with a bad value opens with validate's words at the
// field. Screenshot: OUT_DIR/editor.png (the README's).
// Usage: node tests/web/editor_test.mjs [SITE_DIR [OUT_DIR [SKYCHAIN]]]   (exit 0 pass, 1 fail, 77 skipped)
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.join(here, '../..');
const site = path.resolve(process.argv[2] || 'build/web');
const out = path.resolve(process.argv[3] || 'build/web/browser-test');
const skychain = path.resolve(process.argv[4] || path.join(root, 'build/dev/src/skychain'));
const model = createRequire(import.meta.url)(path.join(root, 'web/editor-model.js'));
fs.mkdirSync(out, { recursive: true });

const chromium = ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find((p) => fs.existsSync(p));
if (!chromium) {
  console.log('editor test: skipped (no Chromium; apt-get install chromium)');
  process.exit(77);
}
let playwright;
try {
  playwright = await import(process.env.PLAYWRIGHT_CORE || 'playwright-core');
} catch {
  console.log('editor test: skipped (playwright-core is not installed; scripts/install-deps.sh installs it)');
  process.exit(77);
}
for (const need of [path.join(site, 'editor.html'), skychain])
  if (!fs.existsSync(need)) {
    console.error(`editor test: FAILED: ${need} is missing (make web; make build)`);
    process.exit(1);
  }

function fail(why) {
  throw new Error(why);
}

// The native command line on a data dir, as a designer would run it.
function native(args) {
  const r = spawnSync(skychain, args, { encoding: 'utf8', env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0',
    SDL_VIDEODRIVER: 'offscreen', SDL_AUDIODRIVER: 'dummy' }, maxBuffer: 1 << 26 });
  return { code: r.status, out: r.stdout, err: r.stderr };
}
// A copy of the shipped data dir with `scene` as its scenes/GameScene.json.
function dataWith(scene) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skychain-editor-data-'));
  fs.cpSync(path.join(root, 'data'), dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'scenes/GameScene.json'), scene);
  return dir;
}

const server = spawn(process.execPath, [path.join(root, 'scripts/serve-web.mjs'), site, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const url = await new Promise((resolve, reject) => {
  let text = '';
  server.stdout.on('data', (d) => {
    text += d;
    const m = /http:\/\/127\.0\.0\.1:\d+\//.exec(text);
    if (m) resolve(m[0]);
  });
  server.on('exit', () => reject(new Error('the web server ended')));
});

const browser = await playwright.chromium.launch({ executablePath: chromium,
  args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox', '--autoplay-policy=no-user-gesture-required'] });
const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, acceptDownloads: true });
const page = await context.newPage();
const consoleLines = [];
page.on('console', (m) => consoleLines.push(m.text()));
page.on('pageerror', (e) => consoleLines.push('pageerror: ' + e.message));
const temps = [];

const ed = (fn, arg) => page.evaluate(fn, arg);
const stages = () => ed(() => window.skyEditor.stages);
const statusText = () => page.locator('#status').textContent();
async function until(what, test, seconds) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const v = await test();
    if (v) return v;
    if (Date.now() > end) fail(`${what}: not within ${seconds} s (status: ${await statusText()})`);
    await page.waitForTimeout(100);
  }
}
// The preview once drawn for the stage as it is now.
const previewNow = () => until('the preview of the stage as edited', () => ed(() => {
  const img = document.getElementById('preview');
  const now = JSON.stringify(window.skyEditor.stages[window.skyEditor.stage]);
  return img.dataset.stageJson === now && !img.classList.contains('stale') && img.complete && img.naturalWidth > 0 ? img.src : null;
}), 60);
const names = () => page.locator('#blocks .block .name').allTextContents();
const centre = async (locator) => {
  const b = await locator.boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
};

try {
  const opened = Date.now();
  await page.goto(url + 'editor.html');
  await until('the editor ready with its thumbnails', () => ed(() => document.body.dataset.ready === '1'), 240);
  const stageCount = await page.locator('#stage-list li').count();
  if (stageCount !== 42) fail(`${stageCount} stages listed`);
  const thumbs = await ed(() => [...document.querySelectorAll('#palette-list img')].filter((i) => i.naturalWidth > 0).length);
  const palette = await page.locator('#palette-list li').count();
  if (!(palette >= 20) || thumbs !== palette) fail(`${thumbs} of ${palette} palette thumbnails drawn`);
  console.log(`editor test: ready after ${((Date.now() - opened) / 1000).toFixed(1)} s: ${stageCount} stages, ${palette} block templates with thumbnails`);

  // Stage 3 (index 2): short enough for the bot to play in the page.
  const index = 2;
  await page.locator('#stage-list li').nth(index).click();
  const shipped = (await stages())[index];
  const preview0 = await previewNow();

  // Drag the first block below the second.
  const before = await names();
  const from = await centre(page.locator('#blocks .block').nth(0));
  const to = await page.locator('#blocks .block').nth(1).boundingBox();
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (let k = 1; k <= 8; ++k) await page.mouse.move(from.x, from.y + ((to.y + to.height * 0.8 - from.y) * k) / 8);
  await page.mouse.up();
  const moved = await names();
  const expected = [before[1], before[0], ...before.slice(2)];
  if (moved.join() !== expected.join()) fail(`after the drag the blocks are ${moved.join(', ')}, not ${expected.join(', ')}`);
  const preview1 = await previewNow();
  if (preview1 === preview0) fail('the preview did not change when a block moved');

  // The staircase length: out of range cannot be typed; an in-range value is taken.
  const capacity = page.getByLabel('EndRewardCapacityCount', { exact: true });
  const range = await ed(() => window.skyEditor.schema.stage.find((f) => f.name === 'EndRewardCapacityCount'));
  await capacity.click();
  await capacity.press('Control+A');
  await capacity.pressSequentially('0');
  if ((await capacity.inputValue()) !== String(shipped.EndRewardCapacityCount ?? range.default))
    fail(`"0" was typed into a field of ${range.min} to ${range.max}: it shows ${await capacity.inputValue()}`);
  await capacity.press('Control+A');
  await capacity.pressSequentially(String(range.max) + '0');
  if ((await capacity.inputValue()) !== String(range.max)) fail(`typing past ${range.max} left ${await capacity.inputValue()}`);
  await capacity.press('Control+A');
  await capacity.pressSequentially('12');
  await capacity.press('Enter');
  if ((await stages())[index].EndRewardCapacityCount !== 12) fail('the staircase length did not become 12');
  const preview2 = await previewNow();
  if (preview2 === preview1) fail('the preview did not change with the staircase length');
  console.log(`editor test: a block dragged (${moved.join(', ')}); the staircase length refused 0 and ${range.max}0, took 12; the preview changed each time`);

  // Undo and redo (the page has the keys, not the field).
  await page.locator('#blocks').focus();
  await page.keyboard.press('Control+Z');
  if ((await stages())[index].EndRewardCapacityCount !== shipped.EndRewardCapacityCount) fail('undo did not restore the staircase length');
  if ((await capacity.inputValue()) !== String(shipped.EndRewardCapacityCount)) fail('the form did not show the undone value');
  await page.keyboard.press('Control+Y');
  if ((await stages())[index].EndRewardCapacityCount !== 12) fail('redo did not bring the staircase length back');

  // Keys: Delete removes the chosen block, Insert adds the palette's choice after it; undo both.
  await page.locator('#palette-list li').nth(0).click();
  const choice = await ed(() => window.skyEditor.paletteChoice);
  await page.locator('#blocks .block').nth(1).click();
  await page.keyboard.press('Delete');
  const removed = await names();
  if (removed.length !== expected.length - 1 || removed[1] !== expected[2]) fail(`Delete left ${removed.join(', ')}`);
  await page.keyboard.press('Insert');
  const inserted = (await stages())[index].Events.map((e) => e._Block.template);
  if (inserted[2] !== choice) fail(`Insert put ${inserted.join(', ')}, not ${choice} third`);
  await page.keyboard.press('Alt+ArrowUp');
  if ((await stages())[index].Events[1]._Block.template !== choice) fail('Alt+Up did not move the block up');
  // A palette tile dragged in between the first two blocks.
  const tile = page.locator('#palette-list li').nth(3);
  const dragged = await tile.getAttribute('data-template');
  const p0 = await centre(tile);
  const gap = await page.locator('#blocks .block').nth(1).boundingBox();
  await page.mouse.move(p0.x, p0.y);
  await page.mouse.down();
  for (let k = 1; k <= 10; ++k) await page.mouse.move(p0.x + ((gap.x + 40 - p0.x) * k) / 10, p0.y + ((gap.y + 4 - p0.y) * k) / 10);
  await page.mouse.up();
  if ((await stages())[index].Events[1]._Block.template !== dragged) fail(`the palette's ${dragged} was not dropped in as block 2`);
  for (let k = 0; k < 4; ++k) await page.keyboard.press('Control+Z');
  if ((await names()).join() !== moved.join()) fail(`undoing the keys left ${(await names()).join(', ')}`);
  await previewNow();
  await page.locator('#blocks .block').nth(1).click();

  // The stage's look (shared with two other stages): the fog's green.
  const look = await ed(() => window.skyEditor.lookOf[window.skyEditor.stage].look);
  const fogGreen = page.getByLabel('_fogColor g', { exact: true });
  await fogGreen.click();
  await fogGreen.press('Control+A');
  await fogGreen.pressSequentially('0.8');
  await fogGreen.press('Enter');
  if ((await ed((k) => window.skyEditor.looks[k]._fogColor[1], look)) !== 0.8) fail('the look\'s fog did not take 0.8');

  // Play with the bot to the end: the editor comes back on the same stage and block.
  const edited = (await stages())[index];
  await page.locator('#play-bot').check();
  const playStart = Date.now();
  await page.locator('#play').click();
  await until('the play layer', () => page.locator('#play-layer').isVisible(), 10);
  await page.waitForTimeout(3000);
  await page.screenshot({ path: path.join(out, 'editor-play.png') });
  const ended = await until('the stage played to its end by the bot', () => ed(() =>
    (!window.skyEditor.playing && window.skyEditor.lastPlay) || null), 240);
  if (!['cleared', 'failed'].includes(ended.reason)) fail(`the play ended by ${JSON.stringify(ended)}`);
  if (ended.stage !== index) fail(`the engine played stage ${ended.stage}, not ${index}`);
  const back = await ed(() => ({ stage: window.skyEditor.stage, block: window.skyEditor.block, layer: document.getElementById('play-layer').hidden }));
  if (back.stage !== index || back.block !== 1 || !back.layer) fail(`after the play the editor is at ${JSON.stringify(back)}`);
  console.log(`editor test: the bot played the edited stage to its end (${ended.reason} after ${Number(ended.seconds).toFixed(1)} s game time, ` +
    `${((Date.now() - playStart) / 1000).toFixed(1)} s in the page); the editor came back at stage ${index + 1}, block 2`);

  // A play of one's own, left with Esc.
  await page.locator('#play-bot').uncheck();
  await page.locator('#play').click();
  await until('the play layer', () => page.locator('#play-layer').isVisible(), 10);
  await page.waitForTimeout(2000);
  await page.keyboard.press('Escape');
  const left = await until('Esc back to the editor', () => ed(() => (!window.skyEditor.playing && window.skyEditor.lastPlay) || null), 10);
  if (!['escape', 'stopped'].includes(left.reason)) fail(`Esc ended the play by ${JSON.stringify(left)}`);

  // The bot over 4 seeds, beside the shipped stage.
  await page.locator('#seeds').fill('4');
  await page.locator('#ask-bot').click();
  const figures = await until('the bot\'s figures', () => ed(() => {
    const s = window.skyEditor.botShown;
    return s && s.seeds === 4 && s.json === JSON.stringify(window.skyEditor.stages[window.skyEditor.stage]) ? s : null;
  }), 600);
  const shown = await page.$$eval('#bot-table tbody tr', (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent).join(' ')));
  if (shown.length !== 5) fail(`the bot's table has ${shown.length} rows`);
  await page.screenshot({ path: path.join(out, 'editor.png') });
  console.log(`editor test: the bot over 4 seeds: ${shown.join('; ')}`);

  // Save: the download is the scene file; it is the shipped one but for the edited stage and look.
  const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#save').click()]);
  const savedPath = path.join(out, 'GameScene.json');
  await download.saveAs(savedPath);
  const saved = fs.readFileSync(savedPath, 'utf8');
  const shippedText = fs.readFileSync(path.join(root, 'data/scenes/GameScene.json'), 'utf8');
  const [mine, theirs] = [model.openScene(saved, 'saved'), model.openScene(shippedText, 'shipped')];
  const textOf = (scene, node) => scene.text.slice(node.start, node.end);
  // The two edited values put back as shipped, from the end of the file: the shipped file byte for byte.
  let restored = saved;
  for (const [node, was] of [[mine.list.items[index], theirs.list.items[index]], [mine.looksList.items[look], theirs.looksList.items[look]]]
    .sort((x, y) => y[0].start - x[0].start))
    restored = restored.slice(0, node.start) + textOf(theirs, was) + restored.slice(node.end);
  if (restored !== shippedText) fail('the saved file differs from the shipped one outside the edited stage and look');
  if (!model.deepEqual(mine.stages[index], edited)) fail('the saved stage is not the edited one');
  if (mine.looks[look]._fogColor[1] !== 0.8) fail(`the saved look's fog is ${JSON.stringify(mine.looks[look]._fogColor)}`);
  const changedLines = saved.split('\n').filter((l, i) => l !== shippedText.split('\n')[i]).length;

  const dir = dataWith(saved);
  temps.push(dir);
  const valid = native(['validate', dir]);
  if (valid.code !== 0) fail(`skychain validate refused the saved file (${valid.code}): ${valid.out}${valid.err}`);
  const reportOf = (d) => {
    const r = native(['report', '--data', d, '--first', String(index), '--last', String(index), '--seeds', '4', '--json', '-']);
    if (r.code !== 0) fail(`skychain report failed (${r.code}): ${r.err}`);
    return JSON.parse(r.out).stages[0];
  };
  const keys = ['runs', 'clears', 'clearRate', 'meanSeconds', 'humansAtEnd', 'reward', 'gems'];
  const pick = (s) => Object.fromEntries(keys.map((k) => [k, s[k]]));
  const nativeEdited = reportOf(dir), nativeShipped = reportOf(path.join(root, 'data'));
  for (const [what, page, cli] of [['edited', figures.edited, nativeEdited], ['shipped', figures.shipped, nativeShipped]])
    if (JSON.stringify(pick(page)) !== JSON.stringify(pick(cli)))
      fail(`the ${what} stage: the editor's bot ${JSON.stringify(pick(page))}, skychain report ${JSON.stringify(pick(cli))}`);
  console.log(`editor test: saved; ${changedLines} lines differ, all in stage ${index + 1} and look ${look + 1}; skychain validate accepts it; ` +
    `skychain report --seeds 4: edited ${JSON.stringify(pick(nativeEdited))}, shipped ${JSON.stringify(pick(nativeShipped))}, as in the page`);

  // A file with a value out of range opens with validate's words at the field.
  const badText = saved.replace(/("EndRewardCapacityCount": )12\b/, '$10');
  if (badText === saved) fail('no staircase length of 12 in the saved file');
  const badDir = dataWith(badText);
  temps.push(badDir);
  const refused = native(['validate', badDir]);
  const line = refused.out.split('\n').concat(refused.err.split('\n')).find((l) => /EndRewardCapacityCount/.test(l));
  if (refused.code === 0 || !line) fail(`skychain validate accepted a staircase length of 0: ${refused.out}${refused.err}`);
  const reason = line.slice(line.lastIndexOf(': ') + 2);
  const badPath = path.join(out, 'GameScene-bad.json');
  fs.writeFileSync(badPath, badText);
  await page.locator('#open').setInputFiles(badPath);
  const atField = await until('the error at the staircase length', () => ed(() => {
    const f = [...document.querySelectorAll('#stage-form .field')].find((e) => /\/EndRewardCapacityCount$/.test(e.dataset.path));
    const e = f && f.querySelector('.error');
    return e ? e.textContent : null;
  }), 30);
  if (atField !== reason) fail(`the field shows "${atField}", validate says "${reason}"`);
  if (!(await page.locator('#stage-list li').nth(index).getAttribute('class')).includes('bad')) fail('the stage is not marked as having an error');
  console.log(`editor test: a staircase length of 0 opened with "${atField}" at the field, as skychain validate says it`);
  console.log(`editor test: passed; screenshots in ${out}`);
} catch (e) {
  process.exitCode = 1;
  console.error('editor test: FAILED: ' + e.message);
  fs.writeFileSync(path.join(out, 'editor-console.txt'), consoleLines.join('\n') + '\n');
  await page.screenshot({ path: path.join(out, 'editor-failure.png') }).catch(() => {});
} finally {
  for (const d of temps) fs.rmSync(d, { recursive: true, force: true });
  await browser.close();
  server.kill();
}
