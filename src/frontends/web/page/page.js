// The page around the WebAssembly program: loads the program and the console
// font, shows the program's screen on the canvas and its text to screen
// readers, queues the keyboard's events for it (from the moment the page
// shows), and runs it again after the end.
'use strict';

(() => {
  const maxQueuedKeys = 256;  // held or mashed keys beyond this are dropped
  const maxPasteCharacters = 1 << 18;  // more than anyone pastes into a prompt
  const pastePiece = 1000;  // characters per event handed to the program

  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const message = document.getElementById('message');
  const status = document.getElementById('status');
  const again = document.getElementById('again');
  const scaleButton = document.getElementById('scale');
  const scaleNote = document.getElementById('scale-note');
  const picture = document.createElement('canvas');  // the screen's exact pixels, for Save PNG
  const keysBox = document.getElementById('keys');
  picture.width = 320;
  picture.height = 200;
  const fit = kaldrenPictureFit;

  const events = [];
  // When the program first waited for a key, and when it last went idle after
  // taking one (performance.now()), for the benchmark.
  const timing = {firstPrompt: null, idleSince: null};
  let tookEvent = false;
  let wakeUp = null;
  let waitTimer = 0;
  let ended = false;
  let border = 'rgb(0, 0, 0)';
  // The screen as the program last showed it: RGBA pixels, one 32-bit word each.
  let source = null;
  let scaled = null;  // the canvas's pixels
  let columns = null;  // the screen column each canvas column shows
  let columnsFrom = 0;  // of a screen this many pixels wide
  let scale = scaleFromAddress();
  let stageSize = null;  // the stage in device pixels at a ratio, where the browser tells them
  const upright = matchMedia('(orientation: portrait)');

  function setState(state) {
    document.body.dataset.state = state;
  }

  function say(text) {
    canvas.hidden = true;
    keysBox.hidden = true;
    message.hidden = false;
    message.textContent = text;
    status.textContent = '';
    recordingOver();
    setState('failed');
  }

  // ?scale=fill (or none) or ?scale=integer, as KALDREN_SCALE; anything else
  // is fill, and the page says so.
  function scaleFromAddress() {
    const asked = new URLSearchParams(location.search).get('scale');
    if (asked === null || asked === '' || asked === 'fill') return 'fill';
    if (asked === 'integer') return 'integer';
    const characters = Array.from(asked);
    const shown = characters.length > 40 ? `${characters.slice(0, 40).join('')}…` : asked;
    scaleNote.textContent = `scale=${shown} in the address is neither fill nor integer: ` +
        'the picture fills the window.';
    scaleNote.hidden = false;
    return 'fill';
  }

  function showScale() {
    scaleButton.textContent = scale === 'integer' ? 'Scale: integer' : 'Scale: fill';
    scaleButton.setAttribute('aria-pressed', String(scale === 'integer'));
  }

  function toggleScale() {
    scale = scale === 'integer' ? 'fill' : 'integer';
    const address = new URL(location.href);
    address.searchParams.set('scale', scale);
    history.replaceState(history.state, '', address);
    scaleNote.hidden = true;
    showScale();
    layout();
  }

  // The canvas is the picture's area in device pixels (picture_fit.js, the
  // rule of the window and the terminal), laid out at exactly that size, so
  // that the browser scales nothing. It keeps at least a device pixel for
  // each of the picture's, so that no row is lost: a stage too small for
  // that scrolls. Upright, it stands at the top, where an on-screen keyboard
  // leaves it.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const box = stage.getBoundingClientRect();
    const told = stageSize && stageSize.ratio === ratio;
    const width = told ? stageSize.width
                       : Math.floor(Math.min(box.width, stage.clientWidth) * ratio);
    const height = told ? stageSize.height
                        : Math.floor(Math.min(box.height, stage.clientHeight) * ratio);
    const leastHeight = Math.max(picture.height, Math.ceil((picture.width * 3) / 4));
    const leastWidth = Math.max(picture.width, Math.ceil((leastHeight * 4) / 3));
    const area = fit.fit(Math.max(width, leastWidth), Math.max(height, leastHeight), scale,
                         picture.width);
    if (area.width === 0 || area.height === 0) return;
    const top = upright.matches ? 0 : area.y;
    canvas.style.left = `${area.x / ratio}px`;
    canvas.style.top = `${top / ratio}px`;
    canvas.style.width = `${area.width / ratio}px`;
    canvas.style.height = `${area.height / ratio}px`;
    if (canvas.width !== area.width || canvas.height !== area.height) {
      canvas.width = area.width;
      canvas.height = area.height;
    }
    draw();
  }

  // Each canvas pixel the screen pixel under its centre.
  function draw() {
    if (!source) return;
    const width = canvas.width;
    const height = canvas.height;
    const context = canvas.getContext('2d');
    if (!scaled || scaled.width !== width || scaled.height !== height) {
      scaled = context.createImageData(width, height);
      columns = null;
    }
    if (!columns || columnsFrom !== source.width) {
      columns = new Int32Array(width);
      columnsFrom = source.width;
      for (let x = 0; x < width; ++x) columns[x] = fit.shownPixel(x, width, source.width);
    }
    const out = new Uint32Array(scaled.data.buffer);
    let previous = -1;
    for (let y = 0; y < height; ++y) {
      const at = y * width;
      const row = fit.shownPixel(y, height, source.height);
      if (row === previous) {
        out.copyWithin(at, at - width, at);
        continue;
      }
      previous = row;
      const from = row * source.width;
      for (let x = 0; x < width; ++x) out[at + x] = source.pixels[from + columns[x]];
    }
    context.putImageData(scaled, 0, 0);
  }

  // A resumed program runs in a task of its own, not inside an event handler.
  function resumeNow() {
    const resume = wakeUp;
    wakeUp = null;
    if (resume) {
      setState('running');
      resume();
    }
  }
  const resumeChannel = new MessageChannel();
  resumeChannel.port1.onmessage = resumeNow;
  function resumeSoon() {
    if (!wakeUp) return;
    clearTimeout(waitTimer);
    resumeChannel.port2.postMessage(0);
  }

  // Queued also while the program loads: it takes them at its first prompt.
  function queue(event) {
    if (ended) return;
    if (event.kind !== 3 && events.length >= maxQueuedKeys) return;
    events.push(event);
    resumeSoon();
  }

  function pressKey(code) {
    queue({kind: 1, text: code, character: 0, flags: 0});
  }

  // ---- The keyboard ----

  function flags(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
        (e.getModifierState('AltGraph') ? 8 : 0) | (e.getModifierState('NumLock') ? 16 : 0);
  }

  function oneCharacter(text) {
    const characters = Array.from(text);
    return characters.length === 1 ? characters[0].codePointAt(0) : 0;
  }

  // Where a browser gives no KeyboardEvent.code (on-screen keyboards), the
  // keys that type no character go by KeyboardEvent.key.
  const codesOfNamedKeys = new Set(['Enter', 'Backspace', 'Tab', 'Escape', 'Delete', 'Insert',
                                    'Home', 'End', 'PageUp', 'PageDown', 'ArrowUp', 'ArrowDown',
                                    'ArrowLeft', 'ArrowRight']);
  function keyCode(e) {
    if (e.code && e.code !== 'Unidentified') return e.code;
    return codesOfNamedKeys.has(e.key) ? e.key : '';
  }

  function isShiftInsert(e) {
    return e.code === 'Insert' && e.shiftKey && !e.ctrlKey && !e.altKey;
  }

  // The keys with Ctrl that the program's line editing and Ctrl-Break use.
  const programCtrlKeys = new Set(['KeyB', 'KeyC', 'KeyE', 'KeyF', 'KeyH', 'KeyK', 'KeyU', 'Pause',
                                   'Cancel', 'ArrowLeft', 'ArrowRight', 'Home', 'End',
                                   'Backspace', 'Enter', 'BracketLeft', 'BracketRight',
                                   'Backslash']);

  // The browser keeps its own keys: the function keys (F5 reloads, F11 is
  // full screen), Ctrl+R, zoom on Ctrl with + - 0, Tab between the page's
  // controls, and every other key with Ctrl, Alt or Meta, but for those the
  // program needs. (The page's Keys note lists them.)
  function browserKeeps(e) {
    const code = keyCode(e);
    if (e.metaKey || /^F\d+$/.test(code) || code === 'Tab' || code === 'ContextMenu') return true;
    if (e.ctrlKey && e.altKey) return !e.getModifierState('AltGraph');
    if (e.ctrlKey) return !programCtrlKeys.has(code);
    // Alt with keypad digits types a character by its code when Alt is let go.
    if (e.altKey) return !/^(Numpad\d|AltLeft|AltRight)$/.test(code);
    return false;
  }

  // Enter or Space on a focused control is that control's.
  function forFocusedControl(e) {
    const focused = document.activeElement;
    if (!focused || !focused.matches('button, summary, a[href], input')) return false;
    return (e.key === 'Enter' || e.key === ' ') && !e.ctrlKey && !e.altKey && !e.metaKey;
  }

  // An input method's key: its text comes as input to the text box instead.
  function forInputMethod(e) {
    return e.isComposing || e.key === 'Process' || e.key === 'Unidentified' || e.keyCode === 229;
  }

  function keyDown(e) {
    if (forInputMethod(e)) return;
    if (e.code === 'Enter' && e.altKey && !e.ctrlKey) {
      e.preventDefault();
      if (!e.repeat) toggleFullScreen();
      return;
    }
    if (isRecordKey(e)) {
      e.preventDefault();
      if (!e.repeat) toggleRecording();
      return;
    }
    // Ctrl+V: the browser's paste event brings the text. Shift+Insert pastes
    // only into text fields, so the page asks for the clipboard itself.
    if (e.code === 'KeyV' && e.ctrlKey && !e.altKey && !e.shiftKey) return;
    if (isShiftInsert(e)) {
      e.preventDefault();
      if (!e.repeat && navigator.clipboard) navigator.clipboard.readText().then(pasteText, () => {});
      return;
    }
    if (forFocusedControl(e) || browserKeeps(e)) return;
    e.preventDefault();
    if (ended) {
      if ((e.code === 'Enter' || e.code === 'NumpadEnter') && !e.repeat) runAgain();
      return;
    }
    queue({kind: 1, text: keyCode(e), character: oneCharacter(e.key), flags: flags(e)});
  }

  function keyUp(e) {
    if (e.code !== 'AltLeft' && e.code !== 'AltRight') return;
    e.preventDefault();
    queue({kind: 2, text: e.code, character: 0, flags: e.altKey ? 4 : 0});
  }

  function paste(e) {
    e.preventDefault();
    pasteText(e.clipboardData ? e.clipboardData.getData('text/plain') : '');
  }

  function pasteText(text) {
    const all = Array.from(text);
    const characters = all.slice(0, maxPasteCharacters);
    if (all.length > characters.length) {
      notify(`Only the first ${characters.length} characters are typed; ` +
             `the other ${all.length - characters.length} are left out.`);
    }
    for (let at = 0; at < characters.length; at += pastePiece) {
      queue({kind: 3, text: characters.slice(at, at + pastePiece).join(''), character: 0, flags: 0});
    }
  }

  // ---- On-screen keyboards and input methods ----
  // What they type arrives as input to the hidden text box, not always as
  // keys: it goes to the program as typed text, a line break as Enter and a
  // deletion as Backspace. The box is kept empty, but for an input method's
  // text still being composed, whose changes are typed as they come.

  let composing = false;
  let boxTyped = '';  // what of the box's text the program has had

  function beforeInput(e) {
    if (e.isComposing || composing) return;  // the input event takes it
    const drop = e.dataTransfer ? e.dataTransfer.getData('text/plain') : '';
    switch (e.inputType) {
      case 'insertText':
      case 'insertReplacementText':
        typeText(e.data ?? drop);
        break;
      case 'insertFromDrop':
        typeText(drop);
        break;
      case 'insertLineBreak':
      case 'insertParagraph':
        if (ended) {
          runAgain();
        } else {
          pressKey('Enter');
        }
        break;
      case 'deleteContentBackward':
        pressKey('Backspace');
        break;
      case 'deleteContentForward':
        pressKey('Delete');
        break;
      case 'insertFromPaste':
        return;  // the paste event's
      default:
        break;  // nothing for the program; the box stays as it is
    }
    if (e.cancelable) e.preventDefault();
  }

  function typeText(text) {
    if (!text) return;
    if (ended) {
      if (/[\r\n]/.test(text)) runAgain();
      return;
    }
    pasteText(text);
  }

  // Whatever input changed in the box since the program last had it.
  function boxInput() {
    const now = keysBox.value;
    let same = 0;
    while (same < boxTyped.length && same < now.length && boxTyped[same] === now[same]) ++same;
    for (let gone = Array.from(boxTyped.slice(same)).length; gone > 0; --gone) pressKey('Backspace');
    typeText(now.slice(same));
    boxTyped = now;
    if (!composing && now !== '') {
      keysBox.value = '';
      boxTyped = '';
    }
  }

  keysBox.addEventListener('beforeinput', beforeInput);
  keysBox.addEventListener('input', boxInput);
  keysBox.addEventListener('compositionstart', () => {
    composing = true;
  });
  keysBox.addEventListener('compositionend', () => {
    composing = false;
    boxInput();
  });

  // A tap or click on the screen brings the keyboard to the box (on a phone,
  // the on-screen one); at an "any key" prompt it is that key, and after the
  // end it starts a new run.
  function tapScreen() {
    if (keysBox.hidden) return;
    if (document.activeElement !== keysBox) keysBox.focus({preventScroll: true});
    if (ended) {
      runAgain();
    } else if (/any key/i.test(screenText.text)) {
      queue({kind: 1, text: 'Space', character: 32, flags: 0});
    }
  }

  // ---- The screen's text, for screen readers ----
  // One element a row, changed only where its row changed, so that a screen
  // reader says what is new: the prompt, what is typed, the messages.

  const screenText = {
    region: document.getElementById('screen-text'),
    text: '',
    entry: null,  // the last entry the program took, as the screen shows it

    show(text) {
      this.text = text;
      const rows = text.split('\n');
      while (this.region.children.length < rows.length) {
        this.region.append(document.createElement('div'));
      }
      rows.forEach((row, i) => {
        const element = this.region.children[i];
        if (element.textContent !== row) element.textContent = row;
        element.hidden = row.trim() === '';
      });
      // The closing prompt comes once the band is drawn for the entry on the
      // last prompt line ("? " and the entry).
      if (/PRESS ANY KEY TO CONTINUE/.test(text)) {
        const prompt = rows.filter((row) => row.startsWith('? ')).pop();
        if (prompt !== undefined && prompt.slice(2).trim() !== '') {
          this.entry = prompt.slice(2).trim();
          links.tookEntry(this.entry);
        }
      }
      canvas.setAttribute('aria-label', this.describe());
    },

    describe() {
      if (this.entry !== null && /PRESS ANY KEY/.test(this.text)) {
        return `Kaldren's screen: a twisted band of coloured points for ${this.entry} twists, ` +
            'under the text that is read out';
      }
      return "Kaldren's screen: only text, which is read out";
    },
  };

  // ---- Notes to the user ----

  const notice = document.getElementById('notice');
  let noticeTimer = 0;
  // The characters left out since the note last cleared: a paste reaches the
  // program in pieces, each reported on its own.
  const left = {count: 0, first: []};
  function notify(text) {
    notice.textContent = text;
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => {
      notice.textContent = '';
      left.count = 0;
      left.first = [];
    }, 15000);
  }

  // Characters that no key types, as the user can read them.
  function readable(text) {
    return Array.from(text).map((c) => {
      const code = c.codePointAt(0);
      return code < 0x20 || code === 0x7f || (code >= 0x80 && code < 0xa0)
          ? `U+${code.toString(16).toUpperCase().padStart(4, '0')}` : c;
    }).join(' ');
  }

  function dropped(count, first) {
    left.count += count;
    left.first = left.first.concat(Array.from(first)).slice(0, 8);
    const more = left.count > left.first.length ? ' and more' : '';
    notify(`${left.count} character${left.count === 1 ? '' : 's'} of the typed text ` +
           `${left.count === 1 ? 'is' : 'are'} not on the PC's keyboard and left out: ` +
           `${readable(left.first.join(''))}${more}.`);
  }

  // ---- Links: ?keys= and Copy link ----

  const links = {
    button: document.getElementById('copy-link'),
    entry: null,

    // ?keys=TEXT: TEXT and Enter typed at the first prompt, once.
    typeFromAddress() {
      const keys = new URLSearchParams(location.search).get('keys');
      if (keys !== null) pasteText(`${keys}\r`);
    },

    tookEntry(entry) {
      this.entry = entry;
      this.button.disabled = false;
      this.button.title = `Copy a link that types ${entry} and Enter at the first prompt`;
    },

    // The page's address with the entry for ?keys=, and the scale as it is now.
    link() {
      const url = new URL(location.href);
      url.search = '';
      url.hash = '';
      url.searchParams.set('keys', this.entry);
      if (scale !== 'fill') url.searchParams.set('scale', scale);
      return url.href;
    },

    async copy() {
      if (this.entry === null) return;
      const link = this.link();
      try {
        await navigator.clipboard.writeText(link);
        notify(`Copied the link: ${link}`);
      } catch (error) {
        notify(`This browser would not copy it; the link is ${link}`);
      }
    },
  };

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }

  function savePng() {
    picture.toBlob((blob) => {
      if (!blob) return;
      const t = new Date();
      const two = (n) => String(n).padStart(2, '0');
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = `kaldren-${t.getFullYear()}${two(t.getMonth() + 1)}${two(t.getDate())}-` +
          `${two(t.getHours())}${two(t.getMinutes())}${two(t.getSeconds())}.png`;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
  }

  // Recording: Record (or Alt-R, as in the window) has the program's own
  // recorder (front_end.cpp) keep the screen as an animated GIF until pressed
  // again or until the run ends, when the page offers it as a download named
  // for when it started.
  const recordButton = document.getElementById('record');
  const pageTitle = document.title;
  let recording = false;
  const recordingNames = [];  // of the recordings asked for and not yet handed over

  function isRecordKey(e) {
    return e.code === 'KeyR' && e.altKey && !e.ctrlKey && !e.shiftKey && !e.metaKey &&
        !e.getModifierState('AltGraph');
  }

  function stampedName(t, extension) {
    const two = (n) => String(n).padStart(2, '0');
    return `kaldren-${t.getFullYear()}${two(t.getMonth() + 1)}${two(t.getDate())}-` +
        `${two(t.getHours())}${two(t.getMinutes())}${two(t.getSeconds())}.${extension}`;
  }

  function showRecording(on) {
    recording = on;
    recordButton.textContent = on ? 'Stop recording' : 'Record';
    recordButton.setAttribute('aria-pressed', String(on));
    document.title = on ? `${pageTitle} - recording` : pageTitle;
  }

  function toggleRecording() {
    if (ended) return;
    if (!recording) recordingNames.push(stampedName(new Date(), 'gif'));
    showRecording(!recording);
    queue({kind: 4, text: '', character: 0, flags: recording ? 1 : 0});
  }

  // From the program: the GIF's bytes, or null where it could not be encoded.
  function recorded(bytes) {
    const name = recordingNames.shift() || stampedName(new Date(), 'gif');
    if (recordingNames.length === 0) showRecording(false);
    if (!bytes) {
      status.textContent = 'The recording could not be made.';
      return;
    }
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], {type: 'image/gif'}));
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  // A start asked for too late to reach the program records nothing.
  function recordingOver() {
    recordingNames.length = 0;
    showRecording(false);
    recordButton.disabled = true;
  }

  recordButton.addEventListener('click', toggleRecording);

  let audio = null;
  let bellUntil = 0;
  function bell() {
    try {
      audio = audio || new AudioContext();
      const now = audio.currentTime;
      if (now < bellUntil) return;  // one tone at a time
      const tone = audio.createOscillator();
      const level = audio.createGain();
      tone.type = 'square';
      tone.frequency.value = 800;
      level.gain.setValueAtTime(0, now);
      level.gain.linearRampToValueAtTime(0.2, now + 0.005);
      level.gain.setValueAtTime(0.2, now + 0.195);
      level.gain.linearRampToValueAtTime(0, now + 0.2);
      tone.connect(level).connect(audio.destination);
      tone.start(now);
      tone.stop(now + 0.2);
      bellUntil = now + 0.2;
    } catch (error) {
      // No sound on this page; the program goes on without it.
    }
  }

  // What the program calls (see front_end.cpp and main.cpp).
  const page = {
    font: null,
    show(rgba, width, height, borderRgb) {
      if (picture.width !== width || picture.height !== height) {
        picture.width = width;
        picture.height = height;
      }
      const bytes = new Uint8ClampedArray(rgba);  // a copy: the program's memory may move
      picture.getContext('2d').putImageData(new ImageData(bytes, width, height), 0, 0);
      source = {pixels: new Uint32Array(bytes.buffer), width, height};
      const b = `rgb(${borderRgb >> 16}, ${(borderRgb >> 8) & 255}, ${borderRgb & 255})`;
      if (b !== border) {
        border = b;
        stage.style.background = b;
      }
      layout();
    },
    text(rows) {
      screenText.show(rows);
    },
    dropped,
    bell,
    recorded,
    nextEvent() {
      const event = events.shift() || null;
      if (event) tookEvent = true;
      return event;
    },
    wait(ms, resume) {
      wakeUp = resume;
      if (ms <= 0 || events.length > 0) {
        resumeChannel.port2.postMessage(0);
      } else {
        const now = performance.now();
        if (timing.firstPrompt === null) timing.firstPrompt = now;
        if (tookEvent) timing.idleSince = now;
        tookEvent = false;
        setState('waiting');
        waitTimer = setTimeout(resumeNow, ms);
      }
    },
    failed(text) {
      say(text);
    },
    ended() {
      ended = true;
      events.length = 0;
      recordingOver();
      status.textContent = 'The run has ended. Press Enter, tap the screen or use ' +
          'Start again to run it again.';
      again.hidden = false;
      setState('ended');
    },
  };

  // ---- Loading ----
  // The program (kaldren.wasm, with kaldren.js around it) and the console font
  // (in kaldren-data.js). From a web server the program is fetched, with its
  // progress shown; opened from the file system, where browsers fetch nothing,
  // every file comes as a script, the program from kaldren-wasm.js.

  const progress = document.getElementById('progress');
  const fromFiles = location.protocol === 'file:';
  const serveHint = 'Serve the folder instead: scripts/web.sh in Kaldren\'s source does, or ' +
      '"python3 -m http.server" run in the folder, then open http://127.0.0.1:8000/.';

  class LoadError extends Error {}

  function loadScript(file) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = file;
      script.onload = resolve;
      script.onerror = () => reject(new LoadError(fromFiles
          ? `this browser will not load ${file} from the file system. ${serveHint}`
          : `${file} is missing beside this page, or the server would not give it. ` +
            'The folder build-web is the whole page: put all of it on the host.'));
      document.head.append(script);
    });
  }

  function showProgress(done, total) {
    progress.max = total;
    progress.value = Math.min(done, total);
    status.textContent = `Loading Kaldren: ${Math.round(done / 1024)} of ` +
        `${Math.round(total / 1024)} KB`;
  }

  // The program's bytes from the server, counted as they arrive (the total is
  // the file's own size: a compressed transfer gives only the compressed one).
  async function fetchProgram(file, size) {
    const response = await fetch(file);
    if (!response.ok) {
      throw new LoadError(`the program, ${file}, is missing beside this page (the server ` +
          `answered ${response.status} ${response.statusText}). The folder build-web is the ` +
          'whole page: put all of it on the host.');
    }
    if (!response.body) return response.arrayBuffer();
    const reader = response.body.getReader();
    const pieces = [];
    let done = 0;
    for (;;) {
      const piece = await reader.read();
      if (piece.done) break;
      pieces.push(piece.value);
      done += piece.value.length;
      showProgress(done, Math.max(size, done));
    }
    const bytes = new Uint8Array(done);
    let at = 0;
    for (const piece of pieces) {
      bytes.set(piece, at);
      at += piece.length;
    }
    return bytes;
  }

  function fromBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  async function programBytes(size) {
    if (!fromFiles) {
      try {
        return await fetchProgram('kaldren.wasm', size);
      } catch (error) {
        if (error instanceof LoadError) throw error;
        // The browser refused the fetch itself: the script may still come.
      }
    }
    await loadScript('kaldren-wasm.js');
    if (typeof self.kaldrenWasm !== 'string') {
      throw new LoadError('kaldren-wasm.js beside this page does not hold the program.');
    }
    const bytes = fromBase64(self.kaldrenWasm);
    delete self.kaldrenWasm;
    return bytes;
  }

  async function loadProgram() {
    if (typeof WebAssembly !== 'object') {
      throw new LoadError('this browser runs no WebAssembly, or has it turned off.');
    }
    await loadScript('kaldren-data.js');
    const data = self.kaldrenData;
    if (!data || typeof data.font !== 'string') {
      throw new LoadError('kaldren-data.js beside this page does not hold the console font.');
    }
    page.font = fromBase64(data.font);
    const [bytes] = await Promise.all([programBytes(data.wasmBytes || 0), loadScript('kaldren.js')]);
    if (typeof createKaldren !== 'function') {
      throw new LoadError('kaldren.js beside this page is not the one for this program.');
    }
    try {
      return await WebAssembly.compile(bytes);
    } catch (error) {
      throw new LoadError('kaldren.wasm beside this page is damaged: it is not a WebAssembly ' +
          'program this browser can run.');
    }
  }

  // ---- Runs ----

  let program = null;  // the compiled WebAssembly module, for every run

  function startRun() {
    setState('running');
    status.textContent = '';
    createKaldren({
      kaldrenPage: page,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(program, imports).then((instance) => receive(instance), (error) => {
          say(error instanceof WebAssembly.LinkError
              ? 'Kaldren cannot start: kaldren.js and kaldren.wasm beside this page are not ' +
                'from the same build. The folder build-web is the whole page: put all of it ' +
                'on the host again.'
              : 'Kaldren cannot start: this browser would not run its program.');
        });
        return {};
      },
      print() {},
      printErr() {},
      onAbort() {
        say('Kaldren stopped: its program failed inside the browser. Reload the page to ' +
            'run it again.');
      },
    }).catch(() => {});  // said by onAbort
  }

  // After the end: the next run on the same page, from an empty keyboard.
  function runAgain() {
    if (!ended || !program) return;
    ended = false;
    events.length = 0;
    wakeUp = null;
    clearTimeout(waitTimer);
    timing.firstPrompt = null;
    timing.idleSince = null;
    tookEvent = false;
    screenText.entry = null;
    again.hidden = true;
    recordButton.disabled = false;
    startRun();
  }

  async function start() {
    try {
      program = await loadProgram();
    } catch (error) {
      say(error instanceof LoadError ? `Kaldren cannot start: ${error.message}`
                                     : `Kaldren cannot start: ${error && error.message}`);
      return;
    } finally {
      progress.hidden = true;
    }
    links.typeFromAddress();
    startRun();
    keepOffline();
  }

  // From a web server, a service worker keeps the page's files, so that the
  // page opens again without the network.
  function keepOffline() {
    if (fromFiles || !('serviceWorker' in navigator)) return;
    navigator.serviceWorker.register('service-worker.js').catch(() => {});
  }

  // The manifest that lets the page be installed as an app; named only when
  // served, as browsers refuse to read it from the file system.
  function nameManifest() {
    if (fromFiles) return;
    const link = document.createElement('link');
    link.rel = 'manifest';
    link.href = 'manifest.webmanifest';
    document.head.append(link);
  }

  // ---- Changing pixel ratios and visible areas ----
  // A new ratio (zoom, another monitor) changes the stage's device pixels,
  // which not every browser's watcher of the stage reports.
  function followPixelRatio() {
    layout();
    matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`)
        .addEventListener('change', followPixelRatio, {once: true});
  }

  // A phone's on-screen keyboard covers part of the window without resizing
  // it: the page takes only what is left, and its buttons stay above the
  // keyboard. (Zoomed in, the visible area is smaller too, but not the page.)
  function fitVisibleArea() {
    const visible = window.visualViewport;
    if (!visible) return;
    document.body.style.height = `${Math.round(visible.height * visible.scale)}px`;
    layout();
  }

  // ---- Wiring ----

  window.addEventListener('keydown', keyDown, true);
  window.addEventListener('keyup', keyUp, true);
  for (const e of window.kaldrenEarlyKeys || []) (e.type === 'keydown' ? keyDown : keyUp)(e);
  window.kaldrenEarlyKeys = null;
  document.addEventListener('paste', paste);
  // The stage changes size with the window, full screen, and the bar's text.
  // Its size in device pixels is taken where it agrees with the pixel ratio:
  // an emulated ratio (developer tools, test drivers) leaves it in CSS pixels.
  const stageWatch = new ResizeObserver((entries) => {
    const entry = entries[entries.length - 1];
    const box = entry.devicePixelContentBoxSize?.[0];
    const ratio = window.devicePixelRatio || 1;
    const agrees = box && Math.abs(box.inlineSize - entry.contentRect.width * ratio) < 2 &&
        Math.abs(box.blockSize - entry.contentRect.height * ratio) < 2;
    stageSize = agrees ? {width: box.inlineSize, height: box.blockSize, ratio} : null;
    layout();
  });
  try {
    stageWatch.observe(stage, {box: 'device-pixel-content-box'});
  } catch (error) {
    stageWatch.observe(stage);
  }
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', fitVisibleArea);
  upright.addEventListener('change', layout);
  stage.addEventListener('click', tapScreen);
  for (const button of document.querySelectorAll('button')) {
    button.addEventListener('mousedown', (e) => e.preventDefault());  // the keys stay with the screen
  }
  document.querySelector('[data-key="ctrl-break"]').addEventListener('click', () => {
    queue({kind: 1, text: 'Pause', character: 0, flags: 2});
  });
  document.querySelector('[data-key="ctrl-t"]').addEventListener('click', () => {
    queue({kind: 1, text: 'KeyT', character: 0, flags: 2});
  });
  document.getElementById('fullscreen').addEventListener('click', toggleFullScreen);
  document.getElementById('save').addEventListener('click', savePng);
  scaleButton.addEventListener('click', toggleScale);
  showScale();
  links.button.addEventListener('click', () => links.copy());
  again.addEventListener('click', runAgain);

  // The test and benchmark scripts watch this: events not yet taken, and
  // whether the program is idle waiting for a key.
  window.kaldrenStatus = () => ({
    pending: events.length,
    waiting: document.body.dataset.state === 'waiting',
    ended,
    ...timing,
  });

  keysBox.focus({preventScroll: true});
  nameManifest();
  followPixelRatio();
  start();
})();
