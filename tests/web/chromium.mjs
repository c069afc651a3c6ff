// Headless Chromium for the browser test and the benchmark: Debian's
// chromium, a fresh profile, nothing fetched from the network on its own.
import {mkdtemp, rm} from 'node:fs/promises';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import puppeteer from 'puppeteer-core';

export const chromiumPath = process.env.KALDREN_CHROMIUM || '/usr/bin/chromium';

export async function launch() {
  const profile = await mkdtemp(join(tmpdir(), 'kaldren-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                `--user-data-dir=${profile}`];
  // Chromium refuses to run as root inside its sandbox.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: chromiumPath, headless: true, args,
                                         defaultViewport: {width: 800, height: 600}});
  return {
    browser,
    async close() {
      await browser.close();
      await rm(profile, {recursive: true, force: true});
    },
  };
}

// Until the program has taken every key and waits for another, or has ended.
export async function settle(page, timeout = 10000) {
  await page.waitForFunction(() => {
    const s = window.kaldrenStatus?.();
    return s && s.pending === 0 && (s.waiting || s.ended);
  }, {timeout, polling: 10});
}
