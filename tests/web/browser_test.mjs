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
  // Without blanks: the symbols picture spaces the screen's text out to its cells.
  const pane = () => tmux('capture-pane', '-p', '-t', 'run').replace(/ /g, '');
  const shown = (text) => pane().includes(text.replace(/ /g, ''));
  for (const step of ['Try 1428', ...steps]) {
    if (typeof step === 'string') {
      await until(`"${step}" on the pane`, () => shown(step));
    } else if (typeof step === 'number') {
      await new Promise((resolve) => setTimeout(resolve, step));
    } else {
      tmux('send-keys', '-t', 'run', ...step);
    }
  }
  await until('snapshot', () => existsSync(`${base}.png`) && statSync(`${base}.png`).size > 0);
  await until('end of the run', () => !shown('Try 1428'));
  return readFile(`${base}.png`);
}

// Opens the page, checking that it never fails and never asks another host.
async function openPage(t, context = chromium.browser, address = '/') {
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
  await page.goto(`${server.origin}${address}`, {waitUntil: 'load'});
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

// Every pixel of the canvas, or of a PNG given as shown (a screenshot, a
// saved file), against the snapshot pixel under its centre: the rule of
// frontends/picture_fit.h, restated here. laidOut: the canvas's size on the
// page in device pixels, which must be its own for the browser to scale nothing.
function comparePicture(page, png, shown = null) {
  return page.evaluate(async (base64, shownBase64) => {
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
    const screen = document.getElementById('screen');
    const canvas = shownBase64 ? await decode(shownBase64) : screen;
    const got = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const under = (offset, area, picture) => Math.floor(((2 * offset + 1) * picture) / (2 * area));
    const box = screen.getBoundingClientRect();
    const stage = document.getElementById('stage');
    const result = {
      width: canvas.width, height: canvas.height, differing: 0, first: null,
      laidOut: [box.width * devicePixelRatio, box.height * devicePixelRatio],
      stage: [stage.clientWidth * devicePixelRatio, stage.clientHeight * devicePixelRatio],
    };
    for (let y = 0; y < canvas.height; ++y) {
      const row = under(y, canvas.height, image.height) * image.width;
      for (let x = 0; x < canvas.width; ++x) {
        const g = (y * canvas.width + x) * 4;
        const w = (row + under(x, canvas.width, image.width)) * 4;
        if (got[g] !== want[w] || got[g + 1] !== want[w + 1] || got[g + 2] !== want[w + 2] ||
            got[g + 3] !== 255) {
          if (!result.differing++) result.first = {x, y, got: [...got.slice(g, g + 3)],
                                                   want: [...want.slice(w, w + 3)]};
        }
      }
    }
    return result;
  }, png.toString('base64'), shown && shown.toString('base64'));
}

// The canvas as the page shows it, from a screenshot of its place.
async function screenshotOfCanvas(page) {
  const box = await page.$eval('#screen', (e) => {
    const r = e.getBoundingClientRect();
    return {x: r.x, y: r.y, width: r.width, height: r.height};
  });
  return Buffer.from(await page.screenshot({type: 'png', clip: box}));
}

// The picture as the program's snapshot, on the canvas and on the screen,
// the canvas laid out at its own pixels.
async function assertShowsSnapshot(page, png) {
  // The page lays itself out again where the bar's text has changed the stage.
  await page.evaluate(() => new Promise((resolve) => {
    requestAnimationFrame(() => requestAnimationFrame(resolve));
  }));
  const result = await comparePicture(page, png);
  assert.deepEqual(result.laidOut, [result.width, result.height],
                   `the browser scales the canvas: ${JSON.stringify(result)}`);
  assert.equal(result.differing, 0, `pixels differ, first ${JSON.stringify(result.first)}`);
  const shown = await comparePicture(page, png, await screenshotOfCanvas(page));
  assert.equal(shown.differing, 0, `shown pixels differ, first ${JSON.stringify(shown.first)}`);
  return result;
}

// fill: one side of the stage filled, the other at 4:3 to the nearest pixel.
function assertFills(result) {
  const [width, height] = result.stage;
  assert.ok(result.width === width || result.height === height, JSON.stringify(result));
  assert.ok(Math.abs(4 * result.height - 3 * result.width) <= 2, JSON.stringify(result));
}

for (const c of cases) {
  test(c.name, async (t) => {
    const png = c.stdin !== undefined ? await nativeSnapshot(c.name, c.stdin)
                                      : await nativeConsoleSnapshot(t, c.name, c.terminal);
    const {page, problems} = await openPage(t);
    await settle(page);  // the first prompt
    await typeSteps(page, c.steps);
    await page.waitForFunction(() => window.kaldrenStatus().ended, {timeout: 10000});
    assertFills(await assertShowsSnapshot(page, png));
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
  const result = await comparePicture(page, await nativeSnapshot('save', '1428\nx'),
                                      await readFile(join(downloads, saved[0])));
  assert.deepEqual([result.width, result.height], [320, 200]);
  assert.equal(result.differing, 0, `pixels differ, first ${JSON.stringify(result.first)}`);
  assert.deepEqual(problems, []);
});

test('?scale=integer: whole multiples, every column equally wide; the control gives fill',
     async (t) => {
  const png = await nativeSnapshot('integer', '1428\nx');
  const {page, problems} = await openPage(t, chromium.browser, '/?scale=integer');
  await settle(page);
  assert.equal(await page.$eval('#scale', (e) => e.textContent), 'Scale: integer');
  await typeSteps(page, ['1428', enter, 'x']);
  await page.waitForFunction(() => window.kaldrenStatus().ended, {timeout: 10000});
  const integer = await assertShowsSnapshot(page, png);
  assert.equal(integer.width % 320, 0, JSON.stringify(integer));
  assert.equal(integer.height, integer.width * 3 / 4, JSON.stringify(integer));
  const [width, height] = integer.stage;
  assert.ok(integer.width + 320 > width || (integer.width + 320) * 3 / 4 > height,
            `a larger multiple fits: ${JSON.stringify(integer)}`);

  await page.click('#scale');
  assert.equal(await page.$eval('#scale', (e) => e.textContent), 'Scale: fill');
  assert.equal(new URL(page.url()).searchParams.get('scale'), 'fill');
  const fill = await assertShowsSnapshot(page, png);
  assertFills(fill);
  assert.ok(fill.width > integer.width, JSON.stringify(fill));
  assert.equal(await page.$eval('#scale-note', (e) => e.hidden), true);
  assert.deepEqual(problems, []);
});

test('a malformed ?scale= gives fill and the page says so', async (t) => {
  const {page, problems} = await openPage(t, chromium.browser, '/?scale=%1B%5B2Jhalf');
  await settle(page);
  await typeSteps(page, ['1428', enter, 'x']);
  await page.waitForFunction(() => window.kaldrenStatus().ended, {timeout: 10000});
  const note = await page.$eval('#scale-note', (e) => (e.hidden ? '' : e.textContent));
  assert.match(note, /^scale=.*half in the address is neither fill nor integer: the picture fills/);
  assert.equal(await page.$eval('#scale', (e) => e.textContent), 'Scale: fill');
  assertFills(await assertShowsSnapshot(page, await nativeSnapshot('malformed', '1428\nx')));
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
  await assertShowsSnapshot(page, await nativeSnapshot('clipboard', '1428\nx'));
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
  await assertShowsSnapshot(page, png);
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
  await assertShowsSnapshot(page, await nativeSnapshot('random', '1428\nx'));
  assert.deepEqual(problems, []);
});
