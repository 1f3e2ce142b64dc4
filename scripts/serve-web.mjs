// Serves build/web on a loopback port with the MIME types and the cross-origin isolation headers
// the game needs (its worker threads use shared memory). A file is sent as its brotli or gzip copy
// (written by make web) when the browser takes that encoding. A file named with the build's
// version key (?v=...) never changes, so the browser may keep it for good; the rest is checked
// on every visit.
// Usage: node scripts/serve-web.mjs [DIR] [PORT] [--log]
//   --log prints one line per request: method, path, status, encoding and bytes sent.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const args = process.argv.slice(2).filter((a) => a !== '--log');
const log = process.argv.includes('--log');
const root = path.resolve(args[0] || 'build/web');
const port = Number(args[1] || 8080);
const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.json': 'application/json', '.png': 'image/png',
  '.wav': 'audio/wav', '.ico': 'image/x-icon', '.webmanifest': 'application/manifest+json',
};
// Preferred first.
const encodings = [['br', '.br'], ['gzip', '.gz']];

function accepts(header, coding) {
  return String(header || '').split(',').some((part) => {
    const [name, ...params] = part.trim().split(';');
    const q = params.map((p) => /^\s*q=([\d.]+)/.exec(p)).find(Boolean);
    return name.trim().toLowerCase() === coding && (!q || Number(q[1]) > 0);
  });
}

const server = http.createServer((req, res) => {
  let url;
  let rel;
  try {
    url = new URL(req.url, 'http://localhost');
    rel = decodeURIComponent(url.pathname);
  } catch {
    res.writeHead(400).end();
    return;
  }
  if (rel.endsWith('/')) rel += 'index.html';
  const file = path.join(root, path.normalize(rel));
  const done = (status, encoding, bytes) => {
    if (log) console.log(`${req.method} ${url.pathname}${url.search} ${status} ${encoding} ${bytes}`);
  };
  // Nothing outside the served folder.
  if (file !== root && !file.startsWith(root + path.sep)) {
    res.writeHead(403).end();
    done(403, '-', 0);
    return;
  }
  let send = file;
  let encoding = null;
  for (const [coding, ext] of encodings) {
    if (accepts(req.headers['accept-encoding'], coding) && fs.existsSync(file + ext) && fs.existsSync(file)) {
      send = file + ext;
      encoding = coding;
      break;
    }
  }
  fs.readFile(send, (err, body) => {
    if (err) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
      done(404, '-', 0);
      return;
    }
    const headers = {
      'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      'Content-Length': body.length,
      'Cross-Origin-Opener-Policy': 'same-origin',
      'Cross-Origin-Embedder-Policy': 'require-corp',
      'Cache-Control': url.searchParams.has('v') ? 'public, max-age=31536000, immutable' : 'no-cache',
      Vary: 'Accept-Encoding',
    };
    if (encoding) headers['Content-Encoding'] = encoding;
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : body);
    done(200, encoding || 'identity', req.method === 'HEAD' ? 0 : body.length);
  });
});
server.listen(port, '127.0.0.1', () => console.log(`serve-web: http://127.0.0.1:${server.address().port}/ serving ${root}`));
