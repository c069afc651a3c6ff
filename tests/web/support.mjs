// What the page's browser tests share: the browser and the server they run
// against, the native program's snapshots to compare with, typing, the page's
// picture held to the one fit and sampling rule pixel for pixel, and its
// downloads and recordings.
// The test files take: BUILD_WEB_DIR NATIVE_KALDREN [chromium|firefox]
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import {closeSync, existsSync, openSync, statSync} from 'node:fs';
import {mkdir, mkdtemp, readdir, readFile, rm, stat, writeFile} from 'node:fs/promises';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {after, before} from 'node:test';

import {launch, settle} from './browsers.mjs';
import {serve} from './serve.mjs';

export {settle};

const [webDirArgument, kaldrenArgument, browserArgument] = process.argv.slice(2);
export const webDir = resolve(webDirArgument);
const kaldren = resolve(kaldrenArgument);
// The native build's GIF checker, beside the program.
const lastFrameCheck = join(dirname(kaldren), 'last_frame_check');
export const browserName = browserArgument ?? 'chromium';
export const inChromium = browserName === 'chromium';

// A step is text to type, a key (puppeteer's name) with the modifiers held,
// or a button of the page to click.
export const key = (name, ...held) => ({name, held});
export const button = (selector) => ({selector});
export const enter = key('Enter');
// A keypad digit as browsers without NumLock state give it (macOS): the digit
// for KeyboardEvent.key, NumLock reported off. Puppeteer's own keypad keys
// in Chromium are those of a keypad with NumLock off, which move.
export const keypadDigit = (digit) => ({keypadDigit: digit});

async function pressKeypadDigit(page, digit) {
  if (!inChromium) {
    await page.keyboard.press(`Numpad${digit}`);  // Firefox gives the digit
    return;
  }
  const session = await page.createCDPSession();
  const event = {key: digit, code: `Numpad${digit}`, windowsVirtualKeyCode: 96 + Number(digit),
                 location: 3};
  await session.send('Input.dispatchKeyEvent', {type: 'keyDown', text: digit, ...event});
  await session.send('Input.dispatchKeyEvent', {type: 'keyUp', ...event});
  await session.detach();
}

// The browser, the server on build-web/ and a scratch folder (the browser's
// downloads in its downloads/), for every test of the file that calls this.
export function useBrowser() {
  const shared = {browser: null, server: null, scratch: null, downloads: null};
  before(async () => {
    shared.scratch = await mkdtemp(join(tmpdir(), 'kaldren-web-test-'));
    shared.downloads = join(shared.scratch, 'downloads');
    shared.launched = await launch(browserName, {downloads: shared.downloads});
    shared.browser = shared.launched.browser;
    shared.server = await serve(webDir);
  });
  after(async () => {
    await shared.launched?.close();
    await shared.server?.close();
    if (shared.scratch) await rm(shared.scratch, {recursive: true, force: true});
  });
  return shared;
}

const snapshots = new Map();

// Keys from a file (node's pipes are sockets, which count as the console);
// output to /dev/null, a device, so that the text goes to the screen.
export async function nativeSnapshot(scratch, stdin) {
  if (snapshots.has(stdin)) return snapshots.get(stdin);
  const base = join(scratch, `native-${snapshots.size}`);
  await writeFile(`${base}.keys`, stdin, 'latin1');
  const keys = openSync(`${base}.keys`, 'r');
  try {
    const run = spawnSync(kaldren, [], {
      stdio: [keys, 'ignore', 'pipe'],
      env: {...process.env, KALDREN_DISPLAY: 'none', KALDREN_SNAPSHOT: `${base}.png`},
      timeout: 30000,
    });
    assert.equal(run.status, 0, `native run: ${run.stderr}`);
  } finally {
    closeSync(keys);
  }
  const png = await readFile(`${base}.png`);
  snapshots.set(stdin, png);
  return png;
}

// The native program in its terminal front end, in a tmux pane: each step
// is keys to send (tmux send-keys arguments), text to wait for on the pane,
// or milliseconds to let pass (keys typed while the closing report shows are
// flushed).
export async function nativeConsoleSnapshot(t, scratch, name, steps) {
  const base = join(scratch, name.replace(/\W+/g, '-'));
  const tmux = (...args) => execFileSync('tmux', ['-S', `${base}.tmux`, '-f', '/dev/null', ...args],
                                         {encoding: 'utf8'});
  const until = async (what, done) => {
    for (let i = 0; i < 300; ++i) {
      if (done()) return;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error(`native run in tmux: no ${what}`);
  };
  tmux('new-session', '-d', '-s', 'run', '-x', '80', '-y', '25',
       `env -i PATH=/usr/bin:/bin HOME=${scratch} LANG=C.UTF-8 TERM=tmux-256color ` +
       `KALDREN_DISPLAY=terminal KALDREN_SNAPSHOT=${base}.png ${kaldren}; sleep 60`);
  t.after(() => tmux('kill-server'));
  // The symbols spread the text over the pane's cells at the picture's scale:
  // text is looked for with the blanks left out.
  const pane = () => tmux('capture-pane', '-p', '-t', 'run').replace(/\s+/g, '');
  const shows = (text) => pane().includes(text.replace(/\s+/g, ''));
  for (const step of ['Try 1428', ...steps]) {
    if (typeof step === 'string') {
      await until(`"${step}" on the pane`, () => shows(step));
    } else if (typeof step === 'number') {
      await new Promise((resolve) => setTimeout(resolve, step));
    } else {
      tmux('send-keys', '-t', 'run', ...step);
    }
  }
  await until('snapshot', () => existsSync(`${base}.png`) && statSync(`${base}.png`).size > 0);
  await until('end of the run', () => !shows('Try 1428'));
  return readFile(`${base}.png`);
}

// Watches a page for errors, and for requests to any host but origin.
export function watch(page, origin = null) {
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (m) => m.type() === 'error' && problems.push(`console: ${m.text()}`));
  page.on('request', (request) => {
    const url = new URL(request.url());
    const ours = origin ? url.origin === origin : url.protocol === 'file:';
    if (!ours && url.protocol !== 'blob:' && url.protocol !== 'data:')
      problems.push(`request to another host: ${request.url()}`);
  });
  return problems;
}

// Opens the page (at address, from the server's origin), checking that it
// never fails and never asks another host.
export async function openPage(t, shared, {context = shared.browser, address = '/'} = {}) {
  const page = await context.newPage();
  const problems = watch(page, shared.server.origin);
  t.after(() => page.close());
  await page.goto(`${shared.server.origin}${address}`, {waitUntil: 'load'});
  return {page, problems};
}

export async function typeSteps(page, steps) {
  for (const step of steps) {
    if (typeof step === 'string') {
      await page.keyboard.type(step);
    } else if (step.selector) {
      await page.click(step.selector);
    } else if (step.keypadDigit) {
      await pressKeypadDigit(page, step.keypadDigit);
    } else {
      for (const held of step.held) await page.keyboard.down(held);
      // Over BiDi the space bar is named by its character.
      await page.keyboard.press(step.name === 'Space' && !inChromium ? ' ' : step.name);
      for (const held of [...step.held].reverse()) await page.keyboard.up(held);
    }
    // The program reads keys as it goes, as it would from a typist.
    await settle(page);
  }
}

// The picture rule of frontends/picture_fit.h, restated: every pixel of an
// area shows the snapshot pixel under its centre. What is compared: the
// canvas; or, given image, that PNG file (Save PNG's); or, given screenshot,
// the screenshot's pixels where the canvas shows on the stage. laidOut: the canvas's size on the page in device pixels, which must
// be its own for the browser to scale nothing.
export function comparePicture(page, png, {image = null, screenshot = null} = {}) {
  const base64 = (bytes) => bytes && Buffer.from(bytes).toString('base64');
  return page.evaluate(async (snapshotBase64, imageBase64, screenshotBase64) => {
    const decode = async (text) => {
      const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(
          new Blob([bytes], {type: 'image/png'}),
          {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      canvas.getContext('2d').drawImage(bitmap, 0, 0);
      return canvas;
    };
    const pixels = (canvas) => canvas.getContext('2d').getImageData(0, 0, canvas.width,
                                                                    canvas.height).data;
    const snapshot = await decode(snapshotBase64);
    const want = pixels(snapshot);
    const under = (offset, area, picture) => Math.floor(((2 * offset + 1) * picture) / (2 * area));
    const screen = document.getElementById('screen');
    const stage = document.getElementById('stage');
    const ratio = devicePixelRatio;
    const box = screen.getBoundingClientRect();
    const stageBox = stage.getBoundingClientRect();
    const area = imageBase64 ? await decode(imageBase64) : screen;
    const result = {
      width: area.width, height: area.height, ratio, differing: 0, compared: 0, first: null,
      // To the nearest device pixel: browsers lay out in fractions of a CSS pixel.
      laidOut: [Math.round(box.width * ratio), Math.round(box.height * ratio)],
      stage: [stageBox.width * ratio, stageBox.height * ratio],
      scrolls: stage.scrollWidth > stage.clientWidth || stage.scrollHeight > stage.clientHeight,
    };
    // Device pixels [x0, x1) x [y0, y1) of got, each showing the area's pixel
    // (x - dx, y - dy).
    let got;
    let view = {x0: 0, y0: 0, x1: area.width, y1: area.height, dx: 0, dy: 0, width: area.width};
    if (screenshotBase64) {
      const shot = await decode(screenshotBase64);
      got = pixels(shot);
      const left = stageBox.left + stage.clientLeft;
      const top = stageBox.top + stage.clientTop;
      view = {
        x0: Math.ceil(Math.max(box.left, left, 0) * ratio),
        y0: Math.ceil(Math.max(box.top, top, 0) * ratio),
        x1: Math.min(Math.floor(Math.min(box.right, left + stage.clientWidth) * ratio), shot.width),
        y1: Math.min(Math.floor(Math.min(box.bottom, top + stage.clientHeight) * ratio),
                     shot.height),
        dx: Math.round(box.left * ratio), dy: Math.round(box.top * ratio), width: shot.width,
      };
    } else {
      got = pixels(area);
    }
    for (let y = view.y0; y < view.y1; ++y) {
      const row = under(y - view.dy, area.height, snapshot.height) * snapshot.width;
      for (let x = view.x0; x < view.x1; ++x) {
        const g = (y * view.width + x) * 4;
        const w = (row + under(x - view.dx, area.width, snapshot.width)) * 4;
        ++result.compared;
        if (got[g] !== want[w] || got[g + 1] !== want[w + 1] || got[g + 2] !== want[w + 2] ||
            got[g + 3] !== 255) {
          if (!result.differing++) result.first = {x, y, got: [...got.slice(g, g + 3)],
                                                   want: [...want.slice(w, w + 3)]};
        }
      }
    }
    return result;
  }, base64(png), base64(image), base64(screenshot));
}

// Where the picture stands, as each scale has it: fill, one side of the stage
// filled and the other at 4:3 to the nearest pixel; integer, the largest
// whole multiple of the screen's width at 4:3 that fits; least, a stage too
// small for the screen's pixels, each a device pixel of its own at 4:3, and
// the rest scrolled to.
const areas = {
  fill(r) {
    const [width, height] = r.stage;
    // The browser gives the stage whole device pixels.
    const near = (a, b) => Math.abs(a - b) <= 1;
    assert.ok(near(r.width, width) || near(r.height, height),
              `fills no side: ${JSON.stringify(r)}`);
    assert.ok(Math.abs(4 * r.height - 3 * r.width) <= 2, `not 4:3: ${JSON.stringify(r)}`);
  },
  integer(r) {
    const [width, height] = r.stage;
    assert.equal(r.width % 320, 0, `not a multiple of 320: ${JSON.stringify(r)}`);
    assert.equal(r.height, (r.width * 3) / 4, `not 4:3: ${JSON.stringify(r)}`);
    assert.ok(r.width + 320 > width || ((r.width + 320) * 3) / 4 > height,
              `a larger multiple fits: ${JSON.stringify(r)}`);
  },
  least(r) {
    assert.deepEqual([r.width, r.height], [320, 240], JSON.stringify(r));
    assert.ok(r.scrolls, `the stage does not scroll: ${JSON.stringify(r)}`);
  },
};

// The run has ended, and the page shows exactly the snapshot's screen by the
// rule: the canvas at its own size, each of its pixels, and each shown on
// the stage as a screenshot has it, with the picture placed as area says.
export async function expectScreen(page, png, {area = 'fill'} = {}) {
  await page.waitForFunction(() => window.kaldrenStatus().ended, {timeout: 10000});
  // The page lays itself out again where the bar's text has changed the stage.
  await page.evaluate(() => new Promise((resolve) => {
    requestAnimationFrame(() => requestAnimationFrame(resolve));
  }));
  const result = await comparePicture(page, png);
  assert.deepEqual(result.laidOut, [result.width, result.height],
                   `the browser scales the canvas: ${JSON.stringify(result)}`);
  assert.equal(result.differing, 0, `pixels differ, first ${JSON.stringify(result.first)}`);
  const shown = await comparePicture(page, png, {screenshot: await page.screenshot({type: 'png'})});
  assert.ok(shown.compared > 0, `nothing of the screen shows: ${JSON.stringify(shown)}`);
  assert.equal(shown.differing, 0, `shown pixels differ, first ${JSON.stringify(shown.first)}`);
  areas[area](result);
  return result;
}

// The page's downloads from now on, in an empty downloads/: Chromium's are
// set for the page, Firefox's where it was launched (its driver sets none).
export async function catchDownloads(shared, page) {
  await rm(shared.downloads, {recursive: true, force: true});
  await mkdir(shared.downloads, {recursive: true});
  if (inChromium) {
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior',
                       {behavior: 'allow', downloadPath: shared.downloads});
  }
}

// The one file with that ending the page has downloaded, once it is whole:
// until then Chromium names it .crdownload, Firefox keeps a .part beside it.
export async function downloaded(shared, ending) {
  for (let i = 0; i < 200; ++i) {
    const files = await readdir(shared.downloads).catch(() => []);
    const whole = files.filter((f) => f.endsWith(ending) && !files.includes(`${f}.part`));
    if (whole.length > 0) {
      assert.equal(whole.length, 1, `more than one ${ending} downloaded: ${whole}`);
      const path = join(shared.downloads, whole[0]);
      if ((await stat(path)).size > 0) return {name: whole[0], bytes: await readFile(path)};
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.fail(`no ${ending} downloaded`);
}

// A recording's last frame, as a viewer plays it, against a snapshot, by
// giflib and libpng (last_frame_check); the number of frames it holds.
export async function lastFrameIs(shared, gif, png) {
  const base = join(shared.scratch, 'last-frame');
  await writeFile(`${base}.gif`, gif);
  await writeFile(`${base}.png`, png);
  const check = spawnSync(lastFrameCheck, [`${base}.gif`, `${base}.png`],
                          {encoding: 'utf8', timeout: 30000});
  assert.equal(check.status, 0, `${lastFrameCheck}: ${check.error ?? check.stderr}`);
  return Number.parseInt(check.stdout, 10);
}

// Keys Puppeteer has no name for over WebDriver BiDi (Firefox).
const unnamedInBidi = new Set(['ScrollLock', 'CapsLock', 'PrintScreen', 'ContextMenu',
                               'NumpadEnter']);
export const driverNames = (name) => inChromium || !unnamedInBidi.has(name);

// Text pasted as Ctrl+V pastes it. Chromium's: the paste event as the browser
// sends it. Firefox gives a page's own paste event no data, so there the real
// clipboard and Ctrl+V (a click first: a page writes the clipboard only after one).
export async function pasteText(page, text) {
  if (inChromium) {
    await page.evaluate((value) => {
      const data = new DataTransfer();
      data.setData('text/plain', value);
      document.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data}));
    }, text);
    return;
  }
  await page.click('#copy-link');
  await page.evaluate((value) => navigator.clipboard.writeText(value), text);
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyV');
  await page.keyboard.up('Control');
}

// The screen's text as the page gives it to screen readers.
export function screenText(page) {
  return page.$eval('#screen-text', (e) => Array.from(e.children, (row) => row.textContent)
      .join('\n'));
}
