// The page beyond the desktop keyboard: phones, the file system, screen
// readers, slow loads, links, runs again, icons, offline, the browser's own
// keys, small windows, and failures said in words. Each run that the page
// finishes is compared, pixel for pixel, with the native program's screen.
// Usage: node page_test.mjs BUILD_WEB_DIR NATIVE_KALDREN [chromium|firefox]
import assert from 'node:assert/strict';
import {cp, readFile, rm} from 'node:fs/promises';
import {join} from 'node:path';
import {pathToFileURL} from 'node:url';
import {test} from 'node:test';
import {KnownDevices} from 'puppeteer-core';

import {launch} from './browsers.mjs';
import {serve} from './serve.mjs';
import {enter, expectScreen, inChromium, key, nativeConsoleSnapshot, nativeSnapshot, openPage,
        screenText, settle, typeSteps, useBrowser, watch, webDir} from './support.mjs';

const shared = useBrowser();
const screenOf1428 = () => nativeSnapshot(shared.scratch, '1428\nx');

// The page in a context of its own, so that no service worker or permission
// of another test reaches it.
async function ownContext(t) {
  const context = await shared.browser.createBrowserContext();
  t.after(() => context.close());
  return context;
}

// Input as an on-screen keyboard or an input method gives it to the focused
// text box. Chromium takes it through its own IME path; Firefox's driver has
// none, so there it is the editing command that on-screen keyboards' text
// goes through.
const input = {
  async compose(page, pieces) {
    const session = await page.createCDPSession();
    for (const text of pieces) {
      await session.send('Input.imeSetComposition',
                         {text, selectionStart: text.length, selectionEnd: text.length});
    }
    await session.send('Input.insertText', {text: pieces[pieces.length - 1]});
  },
  async insertText(page, text) {
    if (inChromium) {
      const session = await page.createCDPSession();
      await session.send('Input.insertText', {text});
    } else {
      for (const c of text) await page.keyboard.sendCharacter(c);
    }
  },
  // What Android's keyboards send for Enter and Backspace: input, no key.
  inputOnly(page, inputType) {
    return page.$eval('#keys', (box, type) => {
      box.dispatchEvent(new InputEvent('beforeinput', {inputType: type, bubbles: true,
                                                       cancelable: true}));
    }, inputType);
  },
};

// A tap on the screen; Firefox's headless driver has no touch, so a click.
async function tap(page) {
  if (inChromium) {
    await page.tap('#screen');
  } else {
    await page.click('#screen');
  }
}

// A phone's pixel ratio: Chromium's emulated one lays the page out in CSS
// pixels, which cannot hold a canvas a third of a pixel high, so there the
// phone is a browser of its own, at that ratio.
async function phonePage(t) {
  if (!inChromium) {
    const page = await (await ownContext(t)).newPage();  // closed with its context
    await page.setViewport({width: 390, height: 664, deviceScaleFactor: 3});
    return page;
  }
  const phone = await launch('chromium', {scale: 3});
  t.after(() => phone.close());
  const page = await phone.browser.newPage();
  const device = KnownDevices['iPhone 13'];
  await page.emulate({...device, viewport: {...device.viewport, deviceScaleFactor: 0}});
  return page;
}

test('a phone: a tap brings the keyboard, its input types, a tap answers the closing prompt',
     async (t) => {
  const page = await phonePage(t);
  const problems = watch(page, shared.server.origin);
  await page.goto(`${shared.server.origin}/`, {waitUntil: 'load'});
  await settle(page);
  // Upright: the screen across the whole width, every control on the page.
  assert.equal(await page.evaluate(() => devicePixelRatio), 3);
  const geometry = await page.evaluate(() => ({
    width: innerWidth,
    height: innerHeight,
    screen: document.getElementById('screen').getBoundingClientRect().toJSON(),
    controls: Array.from(document.querySelectorAll('#bar button:not([hidden]), summary'),
                         (e) => e.getBoundingClientRect().toJSON()),
  }));
  assert.equal(Math.round(geometry.screen.width), geometry.width);
  assert.equal(Math.round(geometry.screen.top), 0);
  for (const control of geometry.controls) {
    assert.ok(control.top >= geometry.screen.bottom && control.bottom <= geometry.height &&
              control.right <= geometry.width, `a control off the page: ${JSON.stringify(control)}`);
  }
  await page.$eval('#keys', (box) => box.blur());
  await tap(page);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'keys');
  if (inChromium) await input.compose(page, ['1', '14']);  // an input method's, as it goes
  await input.insertText(page, inChromium ? '289' : '14289');
  await input.inputOnly(page, 'deleteContentBackward');
  await settle(page);
  assert.match(await screenText(page), /^\? 1428$/m);
  await input.inputOnly(page, 'insertLineBreak');
  await settle(page);
  assert.match(await screenText(page), /PRESS ANY KEY TO CONTINUE/);
  if (inChromium) await page.screenshot({path: join(shared.scratch, 'phone.png')});
  await tap(page);
  await expectScreen(page, await screenOf1428());
  // Once more, after a tap: the box stays empty, the text typed, Enter as a key.
  await tap(page);
  await settle(page);
  await input.insertText(page, '1428');
  await typeSteps(page, [enter]);
  await tap(page);
  await expectScreen(page, await screenOf1428());
  assert.equal(await page.$eval('#keys', (box) => box.value), '');
  assert.deepEqual(problems, []);
});

test('opened as a file, the page runs with nothing fetched', async (t) => {
  const page = await shared.browser.newPage();
  t.after(() => page.close());
  const problems = watch(page);
  await page.goto(pathToFileURL(join(webDir, 'index.html')).href, {waitUntil: 'load'});
  await settle(page);
  await typeSteps(page, ['1428', enter, 'x']);
  await expectScreen(page, await screenOf1428());
  assert.deepEqual(problems, []);
});

test('a browser that will not load the files from the file system is told to serve them',
     async (t) => {
  const copy = join(shared.scratch, 'page-without-program');
  await cp(webDir, copy, {recursive: true});
  await rm(join(copy, 'kaldren-wasm.js'));
  const page = await shared.browser.newPage();
  t.after(() => page.close());
  await page.goto(pathToFileURL(join(copy, 'index.html')).href, {waitUntil: 'load'});
  await page.waitForFunction(() => document.body.dataset.state === 'failed', {timeout: 10000});
  const text = await page.$eval('#message', (e) => e.textContent);
  assert.match(text, /will not load kaldren-wasm\.js from the file system\. Serve the folder/);
  assert.match(text, /scripts\/web\.sh/);
  assert.match(text, /python3 -m http\.server/);
});

test('screen readers have the screen as text, the picture named, the controls by Tab',
     async (t) => {
  const {page, problems} = await openPage(t, shared);
  await settle(page);
  assert.equal(await page.$eval('#screen-text', (e) => e.getAttribute('aria-live')), 'polite');
  assert.match(await screenText(page), /^Input number of twists in mobius !!$/m);
  await typeSteps(page, ['14']);
  assert.match(await screenText(page), /^\? 14$/m);
  await typeSteps(page, ['28', enter]);
  const text = await screenText(page);
  assert.match(text, /^\? 1428$/m);
  assert.match(text, /^PRESS ANY KEY TO CONTINUE$/m);
  const picture = await page.$eval('#screen', (e) => [e.getAttribute('role'),
                                                      e.getAttribute('aria-label')]);
  assert.deepEqual(picture, ['img', "Kaldren's screen: a twisted band of coloured points for " +
                                    '1428 twists, under the text that is read out']);
  // Tab goes round the page's controls, each with a name.
  const reached = [];
  for (let i = 0; i < 8; ++i) {
    await page.keyboard.press('Tab');
    reached.push(await page.evaluate(() => {
      const e = document.activeElement;
      return e.getAttribute('aria-label') || e.textContent.trim();
    }));
  }
  for (const name of ['Ctrl-Break', 'Ctrl-T', 'Full screen', 'Save PNG', 'Scale: fill', 'Record',
                      'Copy link', 'Keys']) {
    assert.ok(reached.includes(name), `Tab never reaches ${name}: ${reached}`);
  }
  await typeSteps(page, ['x']);
  await expectScreen(page, await screenOf1428());
  assert.deepEqual(problems, []);
});

test('keys typed while the page loads slowly are all kept', async (t) => {
  // Chromium throttles its own network; Firefox's driver cannot, so the server is slow.
  const slow = inChromium ? null : await serve(webDir, {slow: 60 * 1024});
  t.after(() => slow?.close());
  const origin = slow ? slow.origin : shared.server.origin;
  const context = await ownContext(t);
  const page = await context.newPage();  // closed with its context
  const problems = watch(page, origin);
  if (inChromium) {
    const session = await page.createCDPSession();
    await session.send('Network.emulateNetworkConditions', {
      offline: false, latency: 100, downloadThroughput: 60 * 1024, uploadThroughput: 60 * 1024});
  }
  // Some keys as soon as the page shows, before even its script has come;
  // the rest while the program loads.
  const loaded = page.goto(`${origin}/`, {waitUntil: 'load', timeout: 30000});
  await page.waitForFunction(() => document.getElementById('bar'), {polling: 10});
  await page.keyboard.type('14');
  assert.equal(await page.evaluate(() => typeof window.kaldrenStatus), 'undefined',
               'page.js came before the keys: not slow enough');
  await page.waitForFunction(() => window.kaldrenStatus, {polling: 10, timeout: 20000});
  await page.keyboard.type('28');
  await page.keyboard.press('Enter');
  const during = await page.evaluate(() => ({
    status: document.getElementById('status').textContent,
    started: window.kaldrenStatus().firstPrompt !== null,
  }));
  assert.equal(during.started, false, 'the load was over before the keys: not slow enough');
  await page.waitForFunction(() => /Loading Kaldren: \d+ of \d+ KB/.test(
      document.getElementById('status').textContent), {timeout: 20000, polling: 20});
  await loaded;
  await settle(page, 30000);
  assert.match(await screenText(page), /^\? 1428$/m);
  await typeSteps(page, ['x']);
  await expectScreen(page, await screenOf1428());
  assert.deepEqual(problems, [], during.status);
});

test('?keys=1428 types 1428 and Enter, and Copy link makes that link', async (t) => {
  const {page, problems} = await openPage(t, shared, {address: '/?keys=1428'});
  await settle(page);
  assert.match(await screenText(page), /PRESS ANY KEY TO CONTINUE/);
  await page.click('#copy-link');
  await page.waitForFunction(() => /keys=/.test(document.getElementById('notice').textContent),
                             {timeout: 10000});
  const notice = await page.$eval('#notice', (e) => e.textContent);
  assert.ok(notice.endsWith(`${shared.server.origin}/?keys=1428`), notice);
  await typeSteps(page, ['x']);
  await expectScreen(page, await screenOf1428());
  assert.deepEqual(problems, []);
});

test('?keys= of thousands of characters, some no key types: the keys typed, the rest said',
     async (t) => {
  const typed = `1428${' '.repeat(3000)}`;
  const png = await nativeConsoleSnapshot(t, shared.scratch, 'long keys', [
    ['-l', typed], ['Enter'], 'PRESS ANY KEY', ['x']]);
  const keys = `\u0001\u20ac14\u00072${'\u2713'.repeat(20)}8${' '.repeat(3000)}`;
  const {page, problems} = await openPage(t, shared,
                                          {address: `/?keys=${encodeURIComponent(keys)}`});
  await settle(page, 30000);
  const notice = await page.$eval('#notice', (e) => e.textContent);
  assert.match(notice, /^23 characters .* left out: U\+0001 \u20ac U\+0007 \u2713 .* and more\.$/);
  await typeSteps(page, ['x']);
  await expectScreen(page, png);
  assert.deepEqual(problems, []);
});

test('after the end, Enter, the button or a tap runs it again', async (t) => {
  const {page, problems} = await openPage(t, shared);
  const again = [enter, {selector: '#again'}, {selector: '#screen'}];
  for (const how of again) {
    await settle(page);
    await typeSteps(page, ['1428', enter, 'x']);
    await expectScreen(page, await screenOf1428());
    assert.equal(await page.$eval('#again', (e) => e.hidden), false);
    await typeSteps(page, [how]);
    await settle(page);
    assert.equal(await page.evaluate(() => window.kaldrenStatus().ended), false);
    assert.match(await screenText(page), /^Try 1428$/m);
    assert.doesNotMatch(await screenText(page), /PRESS ANY KEY/);
  }
  await typeSteps(page, ['1428', enter, 'x']);
  await expectScreen(page, await screenOf1428());
  assert.deepEqual(problems, []);
});

test('the page names its icons and its manifest, and they load', async (t) => {
  const {page, problems} = await openPage(t, shared);
  const found = await page.evaluate(async () => {
    const load = async (href) => {
      const response = await fetch(href);
      const bytes = await response.blob();
      const size = bytes.type === 'image/png'
          ? await createImageBitmap(bytes).then((b) => `${b.width}x${b.height}`) : null;
      return {ok: response.ok, type: bytes.type, size};
    };
    const icons = Array.from(document.querySelectorAll('link[rel~="icon"]'),
                             (l) => [l.href, l.sizes.value]);
    const manifestLink = document.querySelector('link[rel="manifest"]');
    const manifest = await (await fetch(manifestLink.href)).json();
    const preview = document.querySelector('meta[property="og:image"]').content;
    return {
      icons: await Promise.all(icons.map(async ([href, sizes]) => ({sizes, ...await load(href)}))),
      manifestIcons: await Promise.all(manifest.icons.map(async (icon) => ({
        sizes: icon.sizes, ...await load(new URL(icon.src, manifestLink.href).href)}))),
      name: manifest.name,
      preview: await load(new URL(preview, location.href).href),
      description: document.querySelector('meta[name="description"]').content,
    };
  });
  assert.ok(found.icons.length > 0 && found.manifestIcons.length > 0);
  for (const icon of [...found.icons, ...found.manifestIcons]) {
    assert.deepEqual(icon, {ok: true, type: 'image/png', sizes: icon.sizes, size: icon.sizes});
  }
  assert.equal(found.name, 'KALDREN');
  assert.deepEqual(found.preview, {ok: true, type: 'image/png', size: '320x200'});
  assert.match(found.description, /twisted band/);
  assert.deepEqual(problems, []);
});

test('served over http, the page opens again with the server gone', async (t) => {
  const server = await serve(webDir);
  t.after(() => server.close());
  const context = await ownContext(t);
  const page = await context.newPage();  // closed with its context
  const problems = watch(page, server.origin);
  await page.goto(`${server.origin}/`, {waitUntil: 'load'});
  await settle(page);
  await page.waitForFunction(async () => (await navigator.serviceWorker.getRegistration())?.active,
                             {timeout: 20000, polling: 100});
  // Every file the page loaded is kept.
  const notKept = await page.evaluate(async () => {
    const cache = await caches.open('kaldren');
    const kept = new Set((await cache.keys()).map((request) => request.url));
    const loaded = [location.href, ...performance.getEntriesByType('resource').map((e) => e.name)]
        .map((url) => new URL(url)).filter((url) => url.origin === location.origin)
        .map((url) => url.href);
    return loaded.filter((url) => !kept.has(url));
  });
  assert.deepEqual(notKept, []);
  await server.close();
  await page.goto(`${server.origin}/?keys=1428`, {waitUntil: 'load'});
  await settle(page);
  await typeSteps(page, ['x']);
  await expectScreen(page, await screenOf1428());
  assert.deepEqual(problems, []);
});

// Which keys the page takes from the browser: the program's, not the
// browser's own shortcuts.
test('the browser keeps its own keys; the program has those it needs', async (t) => {
  const {page, problems} = await openPage(t, shared);
  await settle(page);
  await page.evaluate(() => {
    window.addEventListener('keydown', (e) => window.taken.push([e.code, e.defaultPrevented]));
  });
  const cases = [
    [key('F5'), false], [key('KeyR', 'Control'), false], [key('F11'), false],
    [key('Equal', 'Control'), false], [key('Minus', 'Control'), false],
    [key('Digit0', 'Control'), false], [key('ArrowLeft', 'Alt'), false],
    [key('KeyL', 'Control'), false], [key('KeyR', 'Meta'), false],
    [key('Digit1'), true], [key('KeyA', 'Shift'), true], [key('Backspace'), true],
    [key('Escape'), true], [key('ArrowLeft'), true], [key('Home'), true],
    [key('ArrowLeft', 'Control'), true], [key('KeyB', 'Control'), true],
    [key('KeyF', 'Control'), true], [key('Numpad7', 'Alt'), true],
  ];
  const name = (step) => [...step.held, step.name].join('+');
  const taken = [];
  for (const [step] of cases) {
    await page.evaluate(() => {
      window.taken = [];
    });
    await typeSteps(page, [step]);
    taken.push([name(step), await page.evaluate(
        (code) => window.taken.find(([c]) => c === code)?.[1] ?? 'no keydown', step.name)]);
  }
  assert.deepEqual(taken, cases.map(([step, program]) => [name(step), program]));
  await typeSteps(page, [key('Escape'), '1428', enter, 'x']);
  await expectScreen(page, await screenOf1428());
  assert.deepEqual(problems, []);
});

test('a window smaller than the screen loses no row', async (t) => {
  const {page, problems} = await openPage(t, shared);
  await settle(page);
  await typeSteps(page, ['1428', enter, 'x']);
  const png = await screenOf1428();
  await expectScreen(page, png);
  // At least a device pixel for each of the screen's, and the rest scrolled to.
  for (const [width, height, ratio] of [[240, 150, 1], [200, 110, 2], [800, 180, 1]]) {
    await page.setViewport({width, height, deviceScaleFactor: ratio});
    await page.waitForFunction((r) => devicePixelRatio === r, {}, ratio);
    await expectScreen(page, png, {area: 'least'});
  }
  assert.deepEqual(problems, []);
});

// As when the page is zoomed, or the window moves to another monitor.
test('a new pixel ratio alone is followed',
     {skip: inChromium && "Chromium's emulated pixel ratio changes no media query by itself"},
     async (t) => {
  const {page, problems} = await openPage(t, shared);
  await settle(page);
  const before = await page.$eval('#screen', (e) => e.width);
  await page.setViewport({width: 800, height: 600, deviceScaleFactor: 2});
  // Twice the device pixels across, but for the rounding to 4:3.
  await page.waitForFunction((width) => devicePixelRatio === 2 &&
      Math.abs(document.getElementById('screen').width - 2 * width) <= 2, {timeout: 10000},
                             before);
  await typeSteps(page, ['1428', enter, 'x']);
  await expectScreen(page, await screenOf1428());
  assert.deepEqual(problems, []);
});

// kaldren.js of another build: one of the functions it gives the program under another name.
async function glueOfAnotherBuild() {
  const glue = await readFile(join(webDir, 'kaldren.js'), 'utf8');
  const renamed = glue.replace(/(var asmLibraryArg=\{")(\w+)"/, '$1$2_renamed"');
  assert.notEqual(renamed, glue, "kaldren.js's imports not found: another emscripten?");
  return Buffer.from(renamed);
}

test('a page that cannot load says what is missing in plain words', async (t) => {
  const cases = [
    ['the program from another build', {replace: {'/kaldren.js': await glueOfAnotherBuild()}},
     /kaldren\.js and kaldren\.wasm beside this page are not from the same build/],
    ['the program missing', {missing: new Set(['/kaldren.wasm'])},
     /the program, kaldren\.wasm, is missing beside this page \(the server answered 404 /],
    ['the program damaged', {replace: {'/kaldren.wasm': Buffer.from('not a program')}},
     /kaldren\.wasm beside this page is damaged/],
    ['the font missing', {missing: new Set(['/kaldren-data.js'])},
     /kaldren-data\.js is missing beside this page.*put all of it on the host/],
    ['the program\'s JavaScript missing', {missing: new Set(['/kaldren.js'])},
     /kaldren\.js is missing beside this page/],
  ];
  for (const [what, options, said] of cases) {
    const server = await serve(webDir, options);
    t.after(() => server.close());
    const context = await ownContext(t);
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(`${server.origin}/`, {waitUntil: 'load'});
    await page.waitForFunction(() => document.body.dataset.state === 'failed', {timeout: 10000});
    const text = await page.$eval('#message', (e) => e.textContent);
    assert.match(text, /^Kaldren cannot start: /, what);
    assert.match(text, said, what);
    assert.doesNotMatch(text, /Aborted|wasm binary|RuntimeError|undefined|null/, what);
    assert.equal(await page.$eval('#screen', (e) => e.hidden), true, what);
    assert.deepEqual(problems, [], what);
  }
});
