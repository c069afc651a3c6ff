// Headless Chromium or Firefox for the browser test and the benchmark:
// Debian's chromium and firefox-esr, a fresh profile each, nothing fetched
// from the network on their own.
import {mkdtemp, rm} from 'node:fs/promises';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import puppeteer from 'puppeteer-core';

export const browserPaths = {
  chromium: process.env.KALDREN_CHROMIUM || '/usr/bin/chromium',
  firefox: process.env.KALDREN_FIREFOX || '/usr/bin/firefox-esr',
};

async function launchChromium(profile) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                `--user-data-dir=${profile}`];
  // Chromium refuses to run as root inside its sandbox.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({executablePath: browserPaths.chromium, headless: true, args,
                           defaultViewport: {width: 800, height: 600}});
}

async function launchFirefox(profile) {
  return puppeteer.launch({
    browser: 'firefox',
    protocol: 'webDriverBiDi',
    executablePath: browserPaths.firefox,
    headless: true,
    userDataDir: profile,
    defaultViewport: {width: 800, height: 600},
    extraPrefsFirefox: {
      // Nothing asked of the network on its own, and no first-run pages.
      'app.update.enabled': false,
      'browser.safebrowsing.malware.enabled': false,
      'browser.safebrowsing.phishing.enabled': false,
      'extensions.update.enabled': false,
      'network.captive-portal-service.enabled': false,
      'network.connectivity-service.enabled': false,
      'datareporting.policy.dataSubmissionEnabled': false,
      'toolkit.telemetry.enabled': false,
      // Service workers on the test's plain-http localhost.
      'dom.serviceWorkers.enabled': true,
      'dom.serviceWorkers.testing.enabled': true,
    },
  });
}

// name: 'chromium' or 'firefox'.
export async function launch(name = 'chromium') {
  const profile = await mkdtemp(join(tmpdir(), `kaldren-${name}-`));
  const browser = name === 'firefox' ? await launchFirefox(profile) : await launchChromium(profile);
  return {
    name,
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
