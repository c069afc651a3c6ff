// A static server for build-web/ on localhost, for the browser test and the
// benchmark; it remembers every path asked for. Options: paths to answer 404
// for (missing), bodies to give instead of a file's (replace), and a rate in
// bytes a second to send at (slow), as a slow network would.
import {createServer} from 'node:http';
import {readFile} from 'node:fs/promises';
import {extname, join, normalize} from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function send(response, body, slow) {
  if (!slow) {
    response.end(body);
    return;
  }
  const piece = Math.max(1, Math.floor(slow / 20));
  for (let at = 0; at < body.length && !response.destroyed; at += piece) {
    response.write(body.subarray(at, at + piece));
    await pause(50);
  }
  response.end();
}

export async function serve(root, {missing = new Set(), replace = {}, slow = 0} = {}) {
  const requests = [];
  const sockets = new Set();
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    requests.push(path);
    const file = path.endsWith('/') ? join(path, 'index.html') : path;
    let body;
    try {
      if (missing.has(file)) throw new Error('left out');
      body = replace[file] ?? await readFile(join(root, file));
    } catch {
      response.writeHead(404, {'content-type': 'text/plain'});
      response.end('not found');
      return;
    }
    response.writeHead(200, {'content-type': types[extname(file)] ?? 'application/octet-stream',
                             'content-length': body.length});
    await send(response, body, slow);
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    requests,
    // Ends open connections too: a browser keeps them alive.
    close() {
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
