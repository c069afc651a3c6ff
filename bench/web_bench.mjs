// The web page's sizes and speed in headless Chromium: wasm + JavaScript as
// served and gzipped, the first prompt after loading, the figure after Enter,
// and the page's CPU while it waits for a key.
// Usage: node bench/web_bench.mjs [RUNS]   (after scripts/web.sh build and
// npm ci in tests/web)
import {readFile} from 'node:fs/promises';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {gzipSync} from 'node:zlib';

import {launch, settle} from '../tests/web/browsers.mjs';
import {serve} from '../tests/web/serve.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', 'build-web');
const runs = Number(process.argv[2] ?? 5);

let raw = 0;
let gzipped = 0;
for (const file of ['kaldren.wasm', 'kaldren.js', 'page.js', 'picture_fit.js']) {
  const bytes = await readFile(join(root, file));
  const packed = gzipSync(bytes, {level: 9}).length;
  raw += bytes.length;
  gzipped += packed;
  console.log(`${file.padEnd(14)} ${(bytes.length / 1024).toFixed(1).padStart(7)} KB` +
              `  gzipped ${(packed / 1024).toFixed(1).padStart(6)} KB`);
}
console.log(`${'wasm + JS'.padEnd(14)} ${(raw / 1024).toFixed(1).padStart(7)} KB` +
            `  gzipped ${(gzipped / 1024).toFixed(1).padStart(6)} KB  (limits 400 KB, 150 KB)`);

const chromium = await launch();
const server = await serve(root);
const firstPrompt = [];
const figure = [];
let idleCpu = 0;
try {
  for (let run = 0; run < runs; ++run) {
    const page = await chromium.browser.newPage();
    await page.goto(`${server.origin}/`, {waitUntil: 'load'});
    await settle(page);
    firstPrompt.push(await page.evaluate(() => window.kaldrenStatus().firstPrompt));
    await page.keyboard.type('1428');
    await settle(page);
    await page.evaluate(() => {
      window.addEventListener('keydown', (e) => {
        if (e.code === 'Enter') window.enterAt = e.timeStamp;
      }, true);
    });
    await page.keyboard.press('Enter');
    await settle(page);
    figure.push(await page.evaluate(() => window.kaldrenStatus().idleSince - window.enterAt));
    if (run === 0) {
      // What waiting at the closing prompt costs: the page's busy time over 3 s.
      const session = await page.createCDPSession();
      await session.send('Performance.enable');
      const busy = async () => (await session.send('Performance.getMetrics')).metrics
          .find((m) => m.name === 'TaskDuration').value;
      const before = await busy();
      await new Promise((resolve) => setTimeout(resolve, 3000));
      idleCpu = (await busy() - before) / 3;
    }
    await page.close();
  }
} finally {
  await chromium.close();
  await server.close();
}

const summary = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return `median ${sorted[Math.floor(sorted.length / 2)].toFixed(0)} ms, ` +
         `max ${sorted[sorted.length - 1].toFixed(0)} ms`;
};
console.log(`first prompt after loading: ${summary(firstPrompt)}  (limit 1000 ms, ${runs} runs)`);
console.log(`figure complete after Enter: ${summary(figure)}  (limit 300 ms)`);
console.log(`CPU while waiting for a key: ${(idleCpu * 100).toFixed(1)} %`);
