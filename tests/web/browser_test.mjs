// The built page in a headless browser: keys typed through the browser's own
// keyboard input, the canvas and a screenshot read back and compared, pixel
// for pixel, with the native program's headless snapshot of the same keys;
// its scales, Save PNG and recordings.
// Usage: node browser_test.mjs BUILD_WEB_DIR NATIVE_KALDREN [chromium|firefox]
// (last_frame_check of the native build beside NATIVE_KALDREN)
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {button, catchDownloads, comparePicture, downloaded, driverNames, enter, expectScreen,
        inChromium, key, keypadDigit, lastFrameIs, nativeConsoleSnapshot, nativeSnapshot,
        openPage, pasteText, settle, typeSteps, useBrowser} from './support.mjs';

const shared = useBrowser();

const cases = [
  {name: '1428', steps: ['1428', enter, 'x'], stdin: '1428\nx'},
  {name: 'keypad digits with NumLock reported off',
   steps: [keypadDigit('1'), keypadDigit('4'), keypadDigit('2'), keypadDigit('8'),
           key(driverNames('NumpadEnter') ? 'NumpadEnter' : 'Enter'), 'x'],
   stdin: '1428\nx'},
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

for (const c of cases) {
  test(c.name, async (t) => {
    const png = c.stdin !== undefined
        ? await nativeSnapshot(shared.scratch, c.stdin)
        : await nativeConsoleSnapshot(t, shared.scratch, c.name, c.terminal);
    const {page, problems} = await openPage(t, shared);
    await settle(page);  // the first prompt
    await typeSteps(page, c.steps);
    await expectScreen(page, png);
    const status = await page.$eval('#status', (e) => e.textContent);
    assert.match(status, /run has ended.*Enter/);
    assert.deepEqual(problems, []);
  });
}

test('Save PNG saves the screen as it shows', async (t) => {
  const {page, problems} = await openPage(t, shared);
  await catchDownloads(shared, page);
  await settle(page);
  await typeSteps(page, ['1428', enter]);
  await page.click('#save');
  const {name, bytes} = await downloaded(shared, '.png');
  assert.match(name, /^kaldren-\d{8}-\d{6}\.png$/);
  await typeSteps(page, ['x']);
  const png = await nativeSnapshot(shared.scratch, '1428\nx');
  await expectScreen(page, png);
  const saved = await comparePicture(page, png, {image: bytes});
  assert.deepEqual([saved.width, saved.height], [320, 200]);
  assert.equal(saved.differing, 0, `pixels differ, first ${JSON.stringify(saved.first)}`);
  assert.deepEqual(problems, []);
});

test('?scale=integer: whole multiples, every column equally wide; the control gives fill',
     async (t) => {
  const png = await nativeSnapshot(shared.scratch, '1428\nx');
  const {page, problems} = await openPage(t, shared, {address: '/?scale=integer'});
  await settle(page);
  const scaleButton = () => page.$eval('#scale', (e) => [e.textContent,
                                                         e.getAttribute('aria-pressed')]);
  assert.deepEqual(await scaleButton(), ['Scale: integer', 'true']);
  await typeSteps(page, ['1428', enter, 'x']);
  const integer = await expectScreen(page, png, {area: 'integer'});
  // The link for the number keeps the scale.
  await page.click('#copy-link');
  await page.waitForFunction(() => /keys=/.test(document.getElementById('notice').textContent),
                             {timeout: 10000});
  const notice = await page.$eval('#notice', (e) => e.textContent);
  assert.ok(notice.endsWith(`${shared.server.origin}/?keys=1428&scale=integer`), notice);

  await page.click('#scale');
  assert.deepEqual(await scaleButton(), ['Scale: fill', 'false']);
  assert.equal(new URL(page.url()).searchParams.get('scale'), 'fill');
  const fill = await expectScreen(page, png);
  assert.ok(fill.width > integer.width, `${integer.width} then ${fill.width}`);
  assert.equal(await page.$eval('#scale-note', (e) => e.hidden), true);
  assert.deepEqual(problems, []);
});

test('a malformed ?scale= gives fill and the page says so', async (t) => {
  const {page, problems} = await openPage(t, shared, {address: '/?scale=%1B%5B2Jhalf'});
  await settle(page);
  await typeSteps(page, ['1428', enter, 'x']);
  await expectScreen(page, await nativeSnapshot(shared.scratch, '1428\nx'));
  const note = await page.$eval('#scale-note', (e) => (e.hidden ? '' : e.textContent));
  assert.match(note, /^scale=.*half in the address is neither fill nor integer: the picture fills/);
  assert.equal(await page.$eval('#scale', (e) => e.textContent), 'Scale: fill');
  assert.deepEqual(problems, []);
});

// Each run: how the recording starts, the keys typed, and how it stops (else
// by the end of the run); a run after the first is started again by Enter.
const recordings = [
  {name: 'Record, then Alt-R stops: a GIF up to the screen then',
   runs: [{start: button('#record'), steps: ['1428', enter], stop: key('KeyR', 'Alt')}]},
  {name: 'Alt-R, and the end of the run ends the recording',
   runs: [{start: key('KeyR', 'Alt'), steps: ['1428', enter, 'x']}]},
  {name: 'a run started again records as the first did',
   runs: [{start: key('KeyR', 'Alt'), steps: ['1428', enter, 'x']},
          {start: button('#record'), steps: ['1428', enter], stop: button('#record')}]},
];

for (const r of recordings) {
  test(r.name, async (t) => {
    const png = await nativeSnapshot(shared.scratch, '1428\nx');
    const {page, problems} = await openPage(t, shared);
    const recordButton = () => page.$eval('#record', (e) => ({
      text: e.textContent, pressed: e.getAttribute('aria-pressed'), disabled: e.disabled,
    }));
    await settle(page);
    for (const [i, run] of r.runs.entries()) {
      if (i > 0) {
        await typeSteps(page, [enter]);
        assert.equal(await page.evaluate(() => window.kaldrenStatus().ended), false);
      }
      await catchDownloads(shared, page);
      assert.deepEqual(await recordButton(), {text: 'Record', pressed: 'false', disabled: false});
      await typeSteps(page, [run.start]);
      assert.equal(await page.title(), 'KALDREN - recording');
      assert.deepEqual(await recordButton(),
                       {text: 'Stop recording', pressed: 'true', disabled: false});
      await typeSteps(page, run.steps);
      if (run.stop) {
        await typeSteps(page, [run.stop]);
        assert.equal(await page.title(), 'KALDREN');
      }
      const {name, bytes} = await downloaded(shared, '.gif');
      assert.match(name, /^kaldren-\d{8}-\d{6}\.gif$/);
      const frames = await lastFrameIs(shared, bytes, png);
      assert.ok(frames >= 2, `only ${frames} frames: the prompt before the figure is missing`);
      if (run.stop) {
        assert.deepEqual(await recordButton(), {text: 'Record', pressed: 'false', disabled: false});
        await typeSteps(page, ['x']);
      }
      await expectScreen(page, png);
      assert.equal(await page.title(), 'KALDREN');
      assert.deepEqual(await recordButton(), {text: 'Record', pressed: 'false', disabled: true});
    }
    assert.deepEqual(problems, []);
  });
}

// Firefox lets a page read the clipboard only through a menu the user
// answers, which Shift+Insert needs: there both pastes are Ctrl+V.
test('Ctrl+V and Shift+Insert paste the clipboard as typed keys', async (t) => {
  // A context of its own, so that no other case pastes this clipboard.
  const context = await shared.browser.createBrowserContext();
  if (inChromium) {
    await context.overridePermissions(shared.server.origin, ['clipboard-read', 'clipboard-write',
                                                             'clipboard-sanitized-write']);
  }
  const {page, problems} = await openPage(t, shared, {context});
  t.after(() => context.close());  // after the page's own close
  await settle(page);
  const copy = async (text) => {
    if (!inChromium) await page.click('#copy-link');  // the click a page needs to write it
    await page.evaluate((value) => navigator.clipboard.writeText(value), text);
  };
  // The clipboard is read after the key: until the program has taken the text and waits again.
  const pasted = async (since) => {
    await page.waitForFunction((before) => window.kaldrenStatus().idleSince > before,
                               {timeout: 10000}, since);
    await settle(page);
  };
  const idleSince = () => page.evaluate(() => window.kaldrenStatus().idleSince ?? 0);
  const ctrlV = async () => {
    await page.keyboard.down('Control');
    // CDP's key events leave the browser's own shortcuts to the caller: Ctrl+V's is paste.
    await page.keyboard.press('KeyV', inChromium ? {commands: ['paste']} : {});
    await page.keyboard.up('Control');
  };
  await copy('14');
  let since = await idleSince();
  await ctrlV();
  await pasted(since);
  await copy('28\n');
  since = await idleSince();
  if (inChromium) {
    await page.keyboard.down('Shift');
    await page.keyboard.press('Insert');
    await page.keyboard.up('Shift');
  } else {
    await ctrlV();
  }
  await pasted(since);
  await typeSteps(page, ['x']);
  await expectScreen(page, await nativeSnapshot(shared.scratch, '1428\nx'));
  assert.deepEqual(problems, []);
});

test('a 100 KB paste is typed in without hanging the page', async (t) => {
  const {page, problems} = await openPage(t, shared);
  await settle(page);
  const started = Date.now();
  const text = 'abc\r\n'.repeat(20 * 1024) + '1428\n';
  await pasteText(page, text);
  // The page answers while the paste is typed in.
  assert.equal(await page.evaluate(() => 1 + 1), 2);
  await settle(page, 60000);
  await page.keyboard.press('x');
  assert.ok(Date.now() - started < 60000);
  await expectScreen(page, await nativeSnapshot(shared.scratch, `${text}x`));
  assert.deepEqual(problems, []);
});

test('pasted characters the PC lacks are left out, and the page says which', async (t) => {
  const {page, problems} = await openPage(t, shared);
  await settle(page);
  await pasteText(page, '\u20ac14\u2713\u00012\u{1F600}8\n');
  await settle(page);
  const notice = await page.$eval('#notice', (e) => e.textContent);
  assert.match(notice, /4 characters .* left out: \u20ac \u2713 U\+0001 \u{1F600}\./u);
  await typeSteps(page, ['x']);
  await expectScreen(page, await nativeSnapshot(shared.scratch, '1428\nx'));
  assert.deepEqual(problems, []);
});

test('held and random keys give keys or nothing, never a hung page', async (t) => {
  const {page, problems} = await openPage(t, shared);
  await settle(page);
  for (let i = 0; i < 40; ++i) await page.keyboard.down('Digit7');  // repeats as it is held
  await page.keyboard.up('Digit7');
  let seed = 15;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const keys = ['KeyA', 'KeyQ', 'Digit5', 'Minus', 'Period', 'Space', 'ArrowLeft', 'ArrowRight',
                'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete',
                'Backspace', 'F1', 'F5', 'F10', 'F12', 'Numpad3', 'NumpadAdd', 'ScrollLock',
                'CapsLock', 'PrintScreen', 'ContextMenu'].filter(driverNames);
  for (let i = 0; i < 300; ++i) {
    const name = keys[Math.floor(random() * keys.length)];
    // Alt and keypad digits type a character by its code: 3 is Ctrl-C's, the
    // break. Shift+Insert pastes what other tests left on the clipboard.
    const alt = name.startsWith('Numpad') ? [] : ['Alt'];
    const shift = name === 'Insert' ? [] : ['Shift'];
    const held = random() < 0.3 ? shift : random() < 0.1 ? alt : [];
    await typeSteps(page, [key(name, ...held)]);
  }
  // Whatever the line holds now, Esc erases it.
  await typeSteps(page, [key('Escape'), '1428', enter, 'x']);
  await expectScreen(page, await nativeSnapshot(shared.scratch, '1428\nx'));
  assert.deepEqual(problems, []);
});
