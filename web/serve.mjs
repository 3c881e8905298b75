// A small static server for the built site. It binds 127.0.0.1 unless told
// otherwise (--host 0.0.0.0, or the machine's LAN address, for a phone on the
// same network), serves only files inside the site folder, and sends the
// brotli or gzip copy of a file when the browser takes it.
//   node web/serve.mjs [--dir build/web/site] [--host 127.0.0.1 | --lan] [--port 8080]
import { createServer } from 'node:http';
import { promises as fs } from 'node:fs';
import { networkInterfaces } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
};

export function parseArgs(argv) {
  const o = { dir: 'build/web/site', host: '127.0.0.1', port: 8080 };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i], v = () => {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      return argv[++i];
    };
    if (a === '--dir') o.dir = v();
    else if (a === '--host') o.host = v();
    else if (a === '--lan') o.lan = true;
    else if (a === '--port') {
      o.port = Number(v());
      if (!Number.isInteger(o.port) || o.port < 0 || o.port > 65535) throw new Error('--port takes 0 to 65535');
    } else if (a === '--help' || a === '-h') o.help = true;
    else throw new Error(`unknown argument ${a}`);
  }
  return o;
}

// This machine's address on the local network (the first private IPv4 one).
export function lanAddress() {
  for (const list of Object.values(networkInterfaces())) {
    for (const a of list || []) {
      if (a.family === 'IPv4' && !a.internal && /^(10\.|192\.168\.|172\.(1[6-9]|2\d|3[01])\.)/.test(a.address))
        return a.address;
    }
  }
  return null;
}

// The file under `root` that a request path names, or null when the path
// leaves the folder, is malformed, or names something hidden.
export function resolveInside(root, urlPath) {
  let p;
  try {
    p = decodeURIComponent(urlPath.split('?')[0].split('#')[0]);
  } catch {
    return null;
  }
  if (p.includes('\0') || p.includes('\\')) return null;
  if (p.endsWith('/')) p += 'index.html';
  const parts = p.split('/').filter((s) => s !== '');
  if (parts.some((s) => s === '..' || s.startsWith('.'))) return null;
  const full = path.resolve(root, ...parts);
  return full.startsWith(path.resolve(root) + path.sep) ? full : null;
}

// Whether an Accept-Encoding header lists `coding` without refusing it (q=0).
export function accepts(header, coding) {
  for (const item of (header || '').split(',')) {
    const [name, ...params] = item.split(';').map((t) => t.trim());
    if (name.toLowerCase() !== coding) continue;
    const q = params.find((p) => /^q=/i.test(p));
    return !(q && Number(q.slice(2)) === 0);
  }
  return false;
}

export function startServer({ dir, host, port }) {
  const root = path.resolve(dir);
  const server = createServer(async (req, res) => {
    const send = (code, text) => {
      res.writeHead(code, { 'Content-Type': 'text/plain; charset=utf-8' });
      res.end(text);
    };
    if (req.method !== 'GET' && req.method !== 'HEAD') return send(405, 'method not allowed\n');
    const file = resolveInside(root, req.url || '/');
    if (!file) return send(404, 'not found\n');
    let real;
    try {
      // A link inside the folder must not lead out of it.
      real = await fs.realpath(file);
      const realRoot = await fs.realpath(root);
      if (!real.startsWith(realRoot + path.sep) || !(await fs.stat(real)).isFile()) return send(404, 'not found\n');
      // Nor to something hidden inside it (a visible link to .env or .git/config).
      if (path.relative(realRoot, real).split(path.sep).some((s) => s.startsWith('.'))) return send(404, 'not found\n');
    } catch {
      return send(404, 'not found\n');
    }
    const headers = {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-cache',
      'X-Content-Type-Options': 'nosniff',
      'Vary': 'Accept-Encoding',
    };
    let body = real;
    // The brotli copy when the browser takes it, else the gzip one.
    for (const [coding, ext] of [['br', '.br'], ['gzip', '.gz']]) {
      if (body !== real || !accepts(req.headers['accept-encoding'], coding)) continue;
      try {
        const copy = await fs.realpath(file + ext);
        if (copy.startsWith(path.dirname(real) + path.sep) && !path.basename(copy).startsWith('.')) {
          body = copy;
          headers['Content-Encoding'] = coding;
        }
      } catch { /* no compressed copy */ }
    }
    try {
      const data = await fs.readFile(body);
      headers['Content-Length'] = data.length;
      res.writeHead(200, headers);
      res.end(req.method === 'HEAD' ? undefined : data);
    } catch {
      send(500, 'read error\n');
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href) {
  let o;
  try {
    o = parseArgs(process.argv.slice(2));
  } catch (e) {
    console.error(`serve-web: ${e.message}`);
    process.exit(2);
  }
  if (o.help) {
    console.log('serve-web [--dir DIR] [--host ADDRESS | --lan] [--port N]\n' +
                '  Serves on 127.0.0.1 (this machine only) by default.\n' +
                '  --lan serves on this machine\'s local-network address, so a phone on the same\n' +
                '  network can play; --host ADDRESS picks the address yourself.');
    process.exit(0);
  }
  if (o.lan) {
    o.host = lanAddress();
    if (!o.host) {
      console.error('serve-web: no local-network address found; give one with --host');
      process.exit(2);
    }
  }
  startServer(o).then((s) => {
    const { port } = s.address();
    console.log(`Chibi Cup: http://${o.host.includes(':') ? `[${o.host}]` : o.host}:${port}/`);
  }, (e) => {
    console.error(`serve-web: ${e.message}`);
    process.exit(1);
  });
}
