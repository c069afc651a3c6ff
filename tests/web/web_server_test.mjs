// scripts/web_server.py, the server scripts/web.sh runs: the gzip copy beside
// a file for a browser that takes gzip, the file itself for one that does not.
// Usage: node web_server_test.mjs BUILD_WEB_DIR
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {readFile} from 'node:fs/promises';
import {request} from 'node:http';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {after, before, test} from 'node:test';
import {gunzipSync} from 'node:zlib';

const webDir = resolve(process.argv[2]);
const script = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'scripts', 'web_server.py');
let server;
let port;

before(async () => {
  server = spawn('python3', [script, '0', webDir], {stdio: ['ignore', 'pipe', 'inherit']});
  port = await new Promise((resolvePort, reject) => {
    let said = '';
    server.stdout.on('data', (data) => {
      said += data;
      const found = /127\.0\.0\.1:(\d+)\//.exec(said);
      if (found) resolvePort(Number(found[1]));
    });
    server.on('exit', (code) => reject(new Error(`web_server.py ended (${code}): ${said}`)));
  });
});

after(() => server?.kill());

function get(path, acceptEncoding) {
  return new Promise((resolveGet, reject) => {
    const headers = acceptEncoding === null ? {} : {'accept-encoding': acceptEncoding};
    request({host: '127.0.0.1', port, path, headers}, (response) => {
      const pieces = [];
      response.on('data', (piece) => pieces.push(piece));
      response.on('end', () => resolveGet({headers: response.headers, status: response.statusCode,
                                           body: Buffer.concat(pieces)}));
    }).on('error', reject).end();
  });
}

test('files are sent gzipped to a browser that takes gzip, and only to one', async () => {
  const cases = [
    ['/kaldren.wasm', 'kaldren.wasm', 'gzip, deflate, br', 'gzip', 'application/wasm'],
    ['/kaldren.js', 'kaldren.js', 'br;q=1.0, gzip;q=0.8', 'gzip', 'text/javascript'],
    ['/?keys=1428', 'index.html', 'gzip', 'gzip', 'text/html'],
    ['/manifest.webmanifest', 'manifest.webmanifest', '*', 'gzip', 'application/manifest+json'],
    ['/kaldren.wasm', 'kaldren.wasm', null, undefined, 'application/wasm'],
    ['/kaldren.wasm', 'kaldren.wasm', 'gzip;q=0', undefined, 'application/wasm'],
    ['/page.css', 'page.css', 'br', undefined, 'text/css'],
    ['/icons/32x32.png', 'icons/32x32.png', 'gzip', undefined, 'image/png'],
  ];
  for (const [path, file, accept, encoding, type] of cases) {
    const response = await get(path, accept);
    const what = `${path} with ${accept}`;
    assert.equal(response.status, 200, what);
    assert.equal(response.headers['content-encoding'], encoding, what);
    assert.ok(response.headers['content-type'].startsWith(type), what);
    const body = encoding ? gunzipSync(response.body) : response.body;
    assert.ok(body.equals(await readFile(join(webDir, file))), what);
    if (file !== 'icons/32x32.png') assert.equal(response.headers.vary, 'Accept-Encoding', what);
  }
  assert.equal((await get('/missing.js', 'gzip')).status, 404);
});
