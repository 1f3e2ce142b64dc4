// Finishes the browser build's folder (make web runs it after the link): names every file the
// page loads with a hash of its contents (so a cache may keep it for good and a new build is
// downloaded only where it changed), writes the web app manifest and the service worker (named
// with the build's version key) beside the page, and writes a gzip and a brotli copy of each
// compressible file for the server to send as they are.
// Usage: node scripts/web-site.mjs [SITE_DIR]
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.argv[2] || 'build/web');
const shell = path.join(here, '../web');
const placeholder = '@SKY_VERSION@';

function die(why) {
  console.error(`web-site: ${why}`);
  process.exit(1);
}

// The page as the linker wrote it: kept aside on a fresh link, since index.html gets the key.
const linked = path.join(site, 'index.html');
const template = path.join(site, 'cmake', 'index.in.html');
if (!fs.existsSync(linked)) die(`${linked} is missing (build the skychain_web target first)`);
if (fs.readFileSync(linked, 'utf8').includes(placeholder)) {
  fs.mkdirSync(path.dirname(template), { recursive: true });
  fs.copyFileSync(linked, template);
}
if (!fs.existsSync(template)) die(`${template} is missing: relink the page (cmake --build ${path.join(site, 'cmake')} --target skychain_web)`);
const page = fs.readFileSync(template, 'utf8');
const script = '<script async type="text/javascript" src="index.js"></script>';
if (!page.includes(script)) die(`${template} does not load index.js as the shell expects`);

// What the page loads besides itself; the service worker stores them all on the first visit.
const loaded = ['index.js', 'index.wasm', 'index.data', 'index.worker.js', 'manifest.webmanifest',
  'icons/icon-192.png', 'icons/icon-512.png'];
for (const f of loaded.filter((f) => f !== 'manifest.webmanifest'))
  if (!fs.existsSync(path.join(site, f))) die(`${path.join(site, f)} is missing`);
const manifestIn = fs.readFileSync(path.join(shell, 'manifest.webmanifest'), 'utf8');
const workerIn = fs.readFileSync(path.join(shell, 'sw.js'), 'utf8');
for (const [text, file] of [[workerIn, 'sw.js'], [page, template]])
  if (!text.includes('/* @SKY_FILES@ */')) die(`${file} has no /* @SKY_FILES@ */ list`);

const digest = (...parts) => {
  const h = crypto.createHash('sha256');
  for (const p of parts) h.update(p);
  return h.digest('hex').slice(0, 16);
};
const names = {};
for (const f of loaded.filter((f) => f !== 'manifest.webmanifest')) names[f] = digest(fs.readFileSync(path.join(site, f)));
// "@v:FILE@" is FILE's hash.
const fill = (text) => text.replace(/@v:([\w./-]+)@/g, (m, f) => {
  if (!names[f]) die(`no hash for ${f} (named in ${m})`);
  return names[f];
});
const manifest = fill(manifestIn);
names['manifest.webmanifest'] = digest(manifest);
const key = digest(page, workerIn, JSON.stringify(names));

// Written only when they change, so the compressed copies below stay current.
function write(name, text) {
  const file = path.join(site, name);
  if (fs.existsSync(file) && fs.readFileSync(file, 'utf8') === text) return;
  fs.writeFileSync(file, text);
}
const map = loaded.map((f) => `${JSON.stringify(f)}: ${JSON.stringify(names[f])}`).join(', ');
write('index.html', fill(page.replace(script, script.replace('index.js', `index.js?v=${names['index.js']}`))
  .split(placeholder).join(key).replace('/* @SKY_FILES@ */', map)));
write('manifest.webmanifest', manifest);
write('sw.js', workerIn.replace('/* @SKY_FILES@ */', loaded.map((f) => JSON.stringify(`${f}?v=${names[f]}`)).join(', ')));

// The stage editor (editor.html), when the build linked its engine: the page's own files come
// from web/, and every file is named by its hash as the game's are. It is not in the game's
// version key nor in the service worker's list: an editor change leaves the installed game alone.
const editorEngine = ['editor-engine.js', 'editor-engine.wasm', 'editor-engine.data', 'editor-engine.worker.js']
  .filter((f) => fs.existsSync(path.join(site, f)));
const editorPage = ['editor-model.js', 'editor-glue.js', 'editor-page.js', 'editor-page.css'];
const editorFiles = [];
if (editorEngine.includes('editor-engine.js')) {
  for (const f of editorPage) write(f, fs.readFileSync(path.join(shell, f), 'utf8'));
  for (const f of [...editorEngine, ...editorPage]) names[f] = digest(fs.readFileSync(path.join(site, f)));
  const editorIn = fs.readFileSync(path.join(shell, 'editor.html'), 'utf8');
  if (!editorIn.includes('/* @SKY_EDITOR_FILES@ */')) die('web/editor.html has no /* @SKY_EDITOR_FILES@ */ list');
  write('editor.html', fill(editorIn).replace('/* @SKY_EDITOR_FILES@ */',
    editorEngine.map((f) => `${JSON.stringify(f)}: ${JSON.stringify(names[f])}`).join(', ')));
  editorFiles.push('editor.html', ...editorEngine, ...editorPage);
} else {
  console.log('web-site: no editor-engine.js in the build: editor.html left out');
}

// PNG is compressed already.
const compressible = ['index.html', 'index.js', 'index.wasm', 'index.data', 'index.worker.js', 'manifest.webmanifest', 'sw.js',
  ...editorFiles];
const sizes = { plain: 0, gzip: 0, br: 0 };
const coders = {
  gz: (b) => zlib.gzipSync(b, { level: 9 }),
  br: (b) => zlib.brotliCompressSync(b, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
    [zlib.constants.BROTLI_PARAM_SIZE_HINT]: b.length } }),
};
for (const f of compressible) {
  const file = path.join(site, f);
  const body = fs.readFileSync(file);
  const mtime = fs.statSync(file).mtimeMs;
  for (const [ext, code] of Object.entries(coders)) {
    const out = `${file}.${ext}`;
    if (!fs.existsSync(out) || fs.statSync(out).mtimeMs < mtime) fs.writeFileSync(out, code(body));
    if (!editorFiles.includes(f)) sizes[ext === 'gz' ? 'gzip' : 'br'] += fs.statSync(out).size;
  }
  if (!editorFiles.includes(f)) sizes.plain += body.length;
}
const icons = loaded.filter((f) => f.endsWith('.png')).reduce((n, f) => n + fs.statSync(path.join(site, f)).size, 0);
const mb = (n) => `${((n + icons) / 1e6).toFixed(2)} MB`;
console.log(`web-site: version ${key}; a first visit downloads ${mb(sizes.plain)} plain, ${mb(sizes.gzip)} gzip, ` +
  `${mb(sizes.br)} brotli` + (editorFiles.length ? '; editor.html written' : ''));
