// A static file server for trying the page and for its tests:
// node serve.mjs DIR [PORT [HOST]]. Only files under DIR are served,
// read-only. HOST is 127.0.0.1 unless given (0.0.0.0: the local network, to
// try the page from a phone). Port 0 picks a free port; a taken port moves
// on to the next free one. It prints the address it listens on in one line,
// and Ctrl+C ends it with exit code 0.

import { createReadStream, promises as fs } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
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

export function Serve(directory, port = 0, host = '127.0.0.1') {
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
    server.listen(port, host, () => {
      server.removeListener('error', reject);
      resolve(server);
    });
  });
}

// How many ports after a taken one are tried.
const kPortsTried = 50;

// The first free port from `port` on.
async function ServeFromPort(directory, port, host) {
  for (let candidate = port; ; ++candidate) {
    try {
      return await Serve(directory, candidate, host);
    } catch (error) {
      if (error.code !== 'EADDRINUSE' || port === 0 || candidate >= port + kPortsTried) throw error;
    }
  }
}

// The addresses a browser can use: localhost, or each of the machine's
// own IPv4 addresses on the network when the server listens on all.
function Addresses(host, port) {
  if (host !== '0.0.0.0' && host !== '::') return [`http://${host === '127.0.0.1' ? 'localhost' : host}:${port}/`];
  const found = [`http://localhost:${port}/`];
  for (const entries of Object.values(os.networkInterfaces())) {
    for (const entry of entries || []) {
      if (entry.family === 'IPv4' && !entry.internal) found.push(`http://${entry.address}:${port}/`);
    }
  }
  return found;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const directory = process.argv[2] || 'build-web';
  const asked = Number(process.argv[3] || 8000);
  const host = process.argv[4] || '127.0.0.1';
  if (!Number.isInteger(asked) || asked < 0 || asked > 65535) {
    console.error(`serve: bad port '${process.argv[3]}' (expected 0 to 65535)`);
    process.exit(2);
  }
  let server = null;
  try {
    server = await ServeFromPort(directory, asked, host);
  } catch (error) {
    const why = error.code === 'EADDRINUSE' ? `ports ${asked} to ${asked + kPortsTried} are all taken`
              : error.code === 'EADDRNOTAVAIL' ? `${host} is not an address of this machine`
              : error.code === 'EACCES' ? `port ${asked} needs privileges; choose one above 1023 (WEB_PORT=...)`
              : error.message;
    console.error(`serve: cannot listen on ${host}:${asked}: ${why}`);
    process.exit(1);
  }
  const port = server.address().port;
  const moved = port !== asked && asked !== 0 ? ` (port ${asked} is taken)` : '';
  console.log(`serving ${path.resolve(directory)} on ${Addresses(host, port).join(' and ')}${moved}; Ctrl+C ends`);
  const end = () => {
    server.close();
    server.closeAllConnections();
    process.exit(0);
  };
  process.on('SIGINT', end);
  process.on('SIGTERM', end);
}
