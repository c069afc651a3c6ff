// What the page's browser tests share: the browser and the server they run
// against, the native program's snapshots to compare with, typing, and the
// canvas compared pixel for pixel.
// The test files take: BUILD_WEB_DIR NATIVE_KALDREN [chromium|firefox]
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import {closeSync, existsSync, openSync, statSync} from 'node:fs';
import {mkdtemp, readFile, rm, writeFile} from 'node:fs/promises';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {after, before} from 'node:test';

import {launch, settle} from './browsers.mjs';
import {serve} from './serve.mjs';

export {settle};

const [webDirArgument, kaldrenArgument, browserArgument] = process.argv.slice(2);
export const webDir = resolve(webDirArgument);
const kaldren = resolve(kaldrenArgument);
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

// The browser, the server on build-web/ and a scratch folder, for every test
// of the file that calls this.
export function useBrowser() {
  const shared = {browser: null, server: null, scratch: null};
  before(async () => {
    shared.launched = await launch(browserName);
    shared.browser = shared.launched.browser;
    shared.server = await serve(webDir);
    shared.scratch = await mkdtemp(join(tmpdir(), 'kaldren-web-test-'));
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

// Every canvas pixel against the snapshot pixel it stands for, in the page;
// or, given saved, the pixels of that PNG file instead of the canvas.
export function compareCanvas(page, png, saved = null) {
  return page.evaluate(async (base64, savedBase64) => {
    const decode = async (text) => {
      const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      const image = await createImageBitmap(new Blob([bytes], {type: 'image/png'}),
                                            {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
      const canvas = new OffscreenCanvas(image.width, image.height);
      canvas.getContext('2d').drawImage(image, 0, 0);
      return canvas;
    };
    const image = await decode(base64);
    const want = image.getContext('2d').getImageData(0, 0, image.width, image.height).data;
    const canvas = savedBase64 ? await decode(savedBase64) : document.getElementById('screen');
    const got = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const scale = canvas.width / image.width;
    const result = {scale, height: canvas.height / image.height, differing: 0, first: null};
    if (!Number.isInteger(scale) || result.height !== scale) return result;
    for (let y = 0; y < canvas.height; ++y) {
      for (let x = 0; x < canvas.width; ++x) {
        const g = (y * canvas.width + x) * 4;
        const w = (Math.floor(y / scale) * image.width + Math.floor(x / scale)) * 4;
        if (got[g] !== want[w] || got[g + 1] !== want[w + 1] || got[g + 2] !== want[w + 2] ||
            got[g + 3] !== 255) {
          if (!result.differing++) result.first = {x, y, got: [...got.slice(g, g + 3)],
                                                   want: [...want.slice(w, w + 3)]};
        }
      }
    }
    return result;
  }, png.toString('base64'), saved && saved.toString('base64'));
}

// The run has ended, and the canvas shows exactly the snapshot's screen.
export async function expectScreen(page, png) {
  await page.waitForFunction(() => window.kaldrenStatus().ended, {timeout: 10000});
  const result = await compareCanvas(page, png);
  assert.ok(Number.isInteger(result.scale) && result.height === result.scale,
            `canvas is not a whole multiple of the screen: ${JSON.stringify(result)}`);
  assert.equal(result.differing, 0, `pixels differ, first ${JSON.stringify(result.first)}`);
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
