// The built page in headless Chromium: keys typed through the browser's own
// keyboard input, the canvas read back and compared, pixel for pixel, with
// the native program's headless snapshot of the same keys.
// Usage: node browser_test.mjs BUILD_WEB_DIR NATIVE_KALDREN [LAST_FRAME_CHECK]
// (the GIF checker of the native build, by default beside the program)
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import {closeSync, existsSync, openSync, statSync} from 'node:fs';
import {mkdtemp, readFile, readdir, rm, writeFile} from 'node:fs/promises';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {after, before, test} from 'node:test';

import {launch, settle} from './chromium.mjs';
import {serve} from './serve.mjs';

const [webDir, kaldren, lastFrameCheck = join(dirname(kaldren), 'last_frame_check')] =
    process.argv.slice(2).map((p) => resolve(p));

// A step is text to type, a key (puppeteer's name) with the modifiers held,
// or a button of the page to click.
const key = (name, ...held) => ({name, held});
const button = (selector) => ({selector});
const enter = key('Enter');
const cases = [
  {name: '1428', steps: ['1428', enter, 'x'], stdin: '1428\nx'},
  {
    name: 'moves over the line and overwrites',
    steps: ['9400', key('Home'), '1', key('End'), key('ArrowLeft'), key('ArrowLeft'), '2',
            key('ArrowRight'), key('ArrowLeft'), '8', key('End'), enter, 'x'],
    stdin: '1428\nx',
  },
  {
    name: 'word moves',
    steps: ['7 1420', key('ArrowLeft', 'Control'), key('ArrowLeft', 'Control'), key('Delete'),
            key('Delete'), key('ArrowRight', 'Control'), key('ArrowLeft'), '8', enter, 'x'],
    stdin: '1428\nx',
  },
  {name: 'insert mode', steps: ['148', key('ArrowLeft'), key('Insert'), '2', enter, 'x'],
   stdin: '1428\nx'},
  {
    name: 'backspace at the end and inside',
    steps: ['14x289', key('Backspace'), key('ArrowLeft'), key('ArrowLeft'), key('Backspace'),
            enter, 'x'],
    stdin: '1428\nx',
  },
  {name: 'escape erases the line', steps: ['999', key('Escape'), '1428', enter, 'x'],
   stdin: '1428\nx'},
  {name: 'a refused entry, then a good one', steps: ['abc', enter, '1428', enter, 'x'],
   stdin: 'abc\n1428\nx'},
  // The closing report's prompt shows only where the keyboard is the console,
  // as it is on the page: these are typed into the native program in tmux.
  {name: "Ctrl-C's break", steps: ['14', key('KeyC', 'Control'), 'x'],
   terminal: [['14'], ['C-c'], 'Hit any key', 500, ['x']]},
  {name: 'the Ctrl-Break button', steps: ['14', button('[data-key="ctrl-break"]'), 'x'],
   terminal: [['14'], ['C-c'], 'Hit any key', 500, ['x']]},
  {name: "the Ctrl-T button's labels",
   steps: [button('[data-key="ctrl-t"]'), '1428', enter, 'x'],
   terminal: [['C-t'], ['1428', 'Enter'], 'PRESS ANY KEY', ['x']]},
  {name: 'a count too large for the sine', steps: ['1366692352', enter, 'x'],
   terminal: [['1366692352', 'Enter'], 'Hit any key', 500, ['x']]},
];

let chromium;
let server;
let scratch;

before(async () => {
  chromium = await launch();
  server = await serve(webDir);
  scratch = await mkdtemp(join(tmpdir(), 'kaldren-web-test-'));
});

after(async () => {
  await chromium?.close();
  await server?.close();
  if (scratch) await rm(scratch, {recursive: true, force: true});
});

// Keys from a file (node's pipes are sockets, which count as the console);
// output to /dev/null, a device, so that the text goes to the screen.
async function nativeSnapshot(name, stdin) {
  const base = join(scratch, name.replace(/\W+/g, '-'));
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
  return readFile(`${base}.png`);
}

// The native program in its terminal front end, in a tmux pane: each step
// is keys to send, text to wait for on the pane, or milliseconds to let pass
// (keys typed while the closing report shows are flushed).
async function nativeConsoleSnapshot(t, name, steps) {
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
  const pane = () => tmux('capture-pane', '-p', '-t', 'run');
  for (const step of ['Try 1428', ...steps]) {
    if (typeof step === 'string') {
      await until(`"${step}" on the pane`, () => pane().includes(step));
    } else if (typeof step === 'number') {
      await new Promise((resolve) => setTimeout(resolve, step));
    } else {
      tmux('send-keys', '-t', 'run', ...step);
    }
  }
  await until('snapshot', () => existsSync(`${base}.png`) && statSync(`${base}.png`).size > 0);
  await until('end of the run', () => !pane().includes('Try 1428'));
  return readFile(`${base}.png`);
}

// Opens the page, checking that it never fails and never asks another host.
async function openPage(t, context = chromium.browser) {
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (m) => m.type() === 'error' && problems.push(`console: ${m.text()}`));
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.origin !== server.origin && url.protocol !== 'blob:' && url.protocol !== 'data:')
      problems.push(`request to another host: ${request.url()}`);
  });
  t.after(() => page.close());
  await page.goto(`${server.origin}/`, {waitUntil: 'load'});
  return {page, problems};
}

async function typeSteps(page, steps) {
  for (const step of steps) {
    if (typeof step === 'string') {
      await page.keyboard.type(step);
    } else if (step.selector) {
      await page.click(step.selector);
    } else {
      for (const held of step.held) await page.keyboard.down(held);
      await page.keyboard.press(step.name);
      for (const held of step.held.reverse()) await page.keyboard.up(held);
      step.held.reverse();
    }
    // The program reads keys as it goes, as it would from a typist.
    await settle(page);
  }
}

// Every canvas pixel against the snapshot pixel it stands for, in the page;
// or, given saved, the pixels of that PNG file instead of the canvas.
function compareCanvas(page, png, saved = null) {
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

for (const c of cases) {
  test(c.name, async (t) => {
    const png = c.stdin !== undefined ? await nativeSnapshot(c.name, c.stdin)
                                      : await nativeConsoleSnapshot(t, c.name, c.terminal);
    const {page, problems} = await openPage(t);
    await settle(page);  // the first prompt
    await typeSteps(page, c.steps);
    await page.waitForFunction(() => window.kaldrenStatus().ended, {timeout: 10000});
    const result = await compareCanvas(page, png);
    assert.ok(Number.isInteger(result.scale) && result.height === result.scale,
              `canvas is not a whole multiple of the screen: ${JSON.stringify(result)}`);
    assert.equal(result.differing, 0, `pixels differ, first ${JSON.stringify(result.first)}`);
    const status = await page.$eval('#status', (e) => e.textContent);
    assert.match(status, /run has ended.*Reload/);
    assert.deepEqual(problems, []);
  });
}

test('Save PNG saves the screen as it shows', async (t) => {
  const {page, problems} = await openPage(t);
  const downloads = join(scratch, 'downloads');
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  await settle(page);
  await typeSteps(page, ['1428', enter]);
  await page.click('#save');
  let saved = [];
  for (let i = 0; i < 100 && saved.length === 0; ++i) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    saved = (await readdir(downloads).catch(() => [])).filter((f) => f.endsWith('.png'));
  }
  assert.equal(saved.length, 1, 'no PNG saved');
  assert.match(saved[0], /^kaldren-\d{8}-\d{6}\.png$/);
  await typeSteps(page, ['x']);
  const result = await compareCanvas(page, await nativeSnapshot('save', '1428\nx'),
                                     await readFile(join(downloads, saved[0])));
  assert.equal(result.scale, 1);
  assert.equal(result.differing, 0, `pixels differ, first ${JSON.stringify(result.first)}`);
  assert.deepEqual(problems, []);
});

// Downloads of the page go to a folder of the test's own.
async function downloadsOf(page, name) {
  const folder = join(scratch, name);
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: folder});
  return folder;
}

// The one file with that ending the page has downloaded (the browser names it
// .crdownload until it is whole).
async function downloaded(folder, ending) {
  let found = [];
  for (let i = 0; i < 100 && found.length === 0; ++i) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    found = (await readdir(folder).catch(() => [])).filter((f) => f.endsWith(ending));
  }
  assert.equal(found.length, 1, `no ${ending} downloaded`);
  return found[0];
}

// The recording's last frame against the native run's snapshot, by giflib and
// libpng (last_frame_check); the number of frames it holds.
function lastFrameIs(gif, png) {
  const check = spawnSync(lastFrameCheck, [gif, png], {encoding: 'utf8', timeout: 30000});
  assert.equal(check.status, 0, `${lastFrameCheck}: ${check.error ?? check.stderr}`);
  return Number.parseInt(check.stdout, 10);
}

const recordings = [
  {name: 'Record, then Alt-R stops: a GIF up to the screen then',
   start: button('#record'), stop: key('KeyR', 'Alt'), steps: ['1428', enter]},
  {name: 'Alt-R, and the end of the run ends the recording',
   start: key('KeyR', 'Alt'), steps: ['1428', enter, 'x']},
];
for (const r of recordings) {
  test(r.name, async (t) => {
    await nativeSnapshot('recorded', '1428\nx');  // left in scratch as recorded.png
    const png = join(scratch, 'recorded.png');
    const {page, problems} = await openPage(t);
    const downloads = await downloadsOf(page, r.name.replace(/\W+/g, '-'));
    const recordButton = () => page.$eval('#record', (e) => ({
      text: e.textContent, pressed: e.getAttribute('aria-pressed'), disabled: e.disabled,
    }));
    await settle(page);
    await typeSteps(page, [r.start]);
    assert.equal(await page.title(), 'KALDREN - recording');
    assert.deepEqual(await recordButton(), {text: 'Stop recording', pressed: 'true', disabled: false});
    await typeSteps(page, r.steps);
    if (r.stop) {
      await typeSteps(page, [r.stop]);
      assert.equal(await page.title(), 'KALDREN');
    }
    const gif = await downloaded(downloads, '.gif');
    assert.match(gif, /^kaldren-\d{8}-\d{6}\.gif$/);
    const frames = lastFrameIs(join(downloads, gif), png);
    assert.ok(frames >= 2, `only ${frames} frames: the prompt before the figure is missing`);
    if (r.stop) {
      assert.deepEqual(await recordButton(), {text: 'Record', pressed: 'false', disabled: false});
      await typeSteps(page, ['x']);
    }
    await page.waitForFunction(() => window.kaldrenStatus().ended, {timeout: 10000});
    assert.equal(await page.title(), 'KALDREN');
    assert.deepEqual(await recordButton(), {text: 'Record', pressed: 'false', disabled: true});
    assert.deepEqual(problems, []);
  });
}

test('a font missing beside the page is said in words', async (t) => {
  const bare = await serve(webDir, {missing: new Set(['/default8x9.psf.gz'])});
  t.after(() => bare.close());
  const page = await chromium.browser.newPage();
  t.after(() => page.close());
  await page.goto(`${bare.origin}/`, {waitUntil: 'load'});
  await page.waitForFunction(() => document.body.dataset.state === 'failed', {timeout: 10000});
  const text = await page.$eval('#message', (e) => (e.hidden ? '' : e.textContent));
  assert.match(text, /default8x9\.psf\.gz is missing beside this page/);
  assert.equal(await page.$eval('#screen', (e) => e.hidden), true);
});

test('Ctrl+V and Shift+Insert paste the clipboard as typed keys', async (t) => {
  // A context of its own, so that no other case pastes this clipboard.
  const context = await chromium.browser.createBrowserContext();
  await context.overridePermissions(server.origin, ['clipboard-read', 'clipboard-write',
                                                    'clipboard-sanitized-write']);
  const {page, problems} = await openPage(t, context);
  t.after(() => context.close());  // after the page's own close
  await settle(page);
  const copy = (text) => page.evaluate((value) => navigator.clipboard.writeText(value), text);
  // The clipboard is read after the key: until the program has taken the text and waits again.
  const pasted = async (since) => {
    await page.waitForFunction((before) => window.kaldrenStatus().idleSince > before,
                               {timeout: 10000}, since);
    await settle(page);
  };
  const idleSince = () => page.evaluate(() => window.kaldrenStatus().idleSince ?? 0);
  await copy('14');
  let since = await idleSince();
  await page.keyboard.down('Control');
  // CDP's key events leave the browser's own shortcuts to the caller: Ctrl+V's is paste.
  await page.keyboard.press('KeyV', {commands: ['paste']});
  await page.keyboard.up('Control');
  await pasted(since);
  await copy('28\n');
  since = await idleSince();
  await page.keyboard.down('Shift');
  await page.keyboard.press('Insert');
  await page.keyboard.up('Shift');
  await pasted(since);
  await typeSteps(page, ['x']);
  await page.waitForFunction(() => window.kaldrenStatus().ended, {timeout: 10000});
  const result = await compareCanvas(page, await nativeSnapshot('clipboard', '1428\nx'));
  assert.equal(result.differing, 0, `pixels differ, first ${JSON.stringify(result.first)}`);
  assert.deepEqual(problems, []);
});

test('a 100 KB paste is typed in without hanging the page', async (t) => {
  const {page, problems} = await openPage(t);
  await settle(page);
  const started = Date.now();
  // The paste event as the browser sends it for Ctrl+V, with 100 KB of text.
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData('text/plain', 'abc\r\n'.repeat(20 * 1024) + '1428\n');
    document.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data}));
  });
  // The page answers while the paste is typed in.
  assert.equal(await page.evaluate(() => 1 + 1), 2);
  await settle(page, 60000);
  await page.keyboard.press('x');
  await page.waitForFunction(() => window.kaldrenStatus().ended, {timeout: 10000});
  assert.ok(Date.now() - started < 60000);
  const png = await nativeSnapshot('paste', 'abc\r\n'.repeat(20 * 1024) + '1428\nx');
  const result = await compareCanvas(page, png);
  assert.equal(result.differing, 0, `pixels differ, first ${JSON.stringify(result.first)}`);
  assert.deepEqual(problems, []);
});

test('held and random keys give keys or nothing, never a hung page', async (t) => {
  const {page, problems} = await openPage(t);
  await settle(page);
  for (let i = 0; i < 40; ++i) await page.keyboard.down('Digit7');  // repeats as it is held
  await page.keyboard.up('Digit7');
  let seed = 15;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const keys = ['KeyA', 'KeyQ', 'Digit5', 'Minus', 'Period', 'Space', 'ArrowLeft', 'ArrowRight',
                'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete',
                'Backspace', 'F1', 'F5', 'F10', 'F12', 'Numpad3', 'NumpadAdd', 'ScrollLock',
                'CapsLock', 'PrintScreen', 'ContextMenu'];
  for (let i = 0; i < 300; ++i) {
    const held = random() < 0.3 ? ['Shift'] : random() < 0.1 ? ['Alt'] : [];
    await typeSteps(page, [key(keys[Math.floor(random() * keys.length)], ...held)]);
  }
  // Whatever the line holds now, Esc erases it.
  await typeSteps(page, [key('Escape'), '1428', enter, 'x']);
  await page.waitForFunction(() => window.kaldrenStatus().ended, {timeout: 10000});
  const result = await compareCanvas(page, await nativeSnapshot('random', '1428\nx'));
  assert.equal(result.differing, 0, `pixels differ, first ${JSON.stringify(result.first)}`);
  assert.deepEqual(problems, []);
});
