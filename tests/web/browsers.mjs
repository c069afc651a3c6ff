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

async function launchChromium(profile, scale) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                `--user-data-dir=${profile}`];
  if (scale) args.push(`--force-device-scale-factor=${scale}`);
  // Chromium refuses to run as root inside its sandbox.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({executablePath: browserPaths.chromium, headless: true, args,
                           // 0: no ratio emulated, the browser's own.
                           defaultViewport: {width: 800, height: 600,
                                             deviceScaleFactor: scale ? 0 : 1}});
}

async function launchFirefox(profile, downloads) {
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
      // Downloads saved to the test's folder without a question.
      'browser.download.dir': downloads,
      'browser.download.folderList': 2,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.download.start_downloads_in_tmp_dir': false,
      'browser.download.manager.showWhenStarting': false,
      'browser.download.alwaysOpenPanel': false,
    },
  });
}

// name: 'chromium' or 'firefox'; downloads: the folder Firefox saves to;
// scale: Chromium's own device pixel ratio, which, unlike an emulated one,
// lays pages out in device pixels as a phone's does.
export async function launch(name = 'chromium', {downloads = null, scale = 0} = {}) {
  const profile = await mkdtemp(join(tmpdir(), `kaldren-${name}-`));
  const browser = name === 'firefox'
      ? await launchFirefox(profile, downloads ?? join(profile, 'downloads'))
      : await launchChromium(profile, scale);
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
