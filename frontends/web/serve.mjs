// A static file server on localhost for trying the page and for its tests:
// node serve.mjs DIR [PORT]. Only files under DIR are served, read-only;
// port 0 picks a free port. It prints the address it listens on.

import { createReadStream, promises as fs } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// Resolves the request's path inside root, or null when it would leave it.
function FileFor(root, url) {
  let name = '';
  try {
    name = decodeURIComponent(new URL(url, 'http://localhost').pathname);
  } catch {
    return null;
  }
  if (name.endsWith('/')) name += 'index.html';
  const file = path.resolve(root, '.' + name);
  return file.startsWith(root + path.sep) ? file : null;
}

export function Serve(directory, port = 0) {
  const root = path.resolve(directory);
  const server = http.createServer(async (request, response) => {
    const file = request.method === 'GET' || request.method === 'HEAD' ? FileFor(root, request.url) : null;
    const info = file === null ? null : await fs.stat(file).catch(() => null);
    if (info === null || !info.isFile()) {
      response.writeHead(file === null ? 400 : 404, { 'Content-Type': 'text/plain' });
      response.end(file === null ? 'bad request\n' : 'not found\n');
      return;
    }
    response.writeHead(200, {
      'Content-Type': kTypes[path.extname(file).toLowerCase()] || 'application/octet-stream',
      'Content-Length': info.size,
      'Cache-Control': 'no-cache',
    });
    if (request.method === 'HEAD') response.end();
    else createReadStream(file).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const directory = process.argv[2] || 'build-web';
  const port = Number(process.argv[3] || 8000);
  const server = await Serve(directory, port);
  console.log(`serving ${path.resolve(directory)} on http://localhost:${server.address().port}/ (Ctrl+C ends)`);
}
