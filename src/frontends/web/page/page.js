// The page around the WebAssembly program: fetches and gunzips the console
// font, shows the program's screen on the canvas, queues the keyboard's
// events for it, and says when the run has ended.
'use strict';

(() => {
  const fontFile = 'default8x9.psf.gz';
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
  let stageSize = null;  // the stage in device pixels, where the browser tells them

  function setState(state) {
    document.body.dataset.state = state;
  }

  function say(text) {
    canvas.hidden = true;
    message.hidden = false;
    message.textContent = text;
    status.textContent = '';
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
  // that the browser scales nothing.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const width = stageSize ? stageSize.width : Math.floor(stage.clientWidth * ratio);
    const height = stageSize ? stageSize.height : Math.floor(stage.clientHeight * ratio);
    const area = fit.fit(width, height, scale, picture.width);
    if (area.width === 0 || area.height === 0) return;
    canvas.style.left = `${area.x / ratio}px`;
    canvas.style.top = `${area.y / ratio}px`;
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

  function queue(event) {
    if (ended) return;
    if (event.kind !== 3 && events.length >= maxQueuedKeys) return;
    events.push(event);
    resumeSoon();
  }

  function flags(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
        (e.getModifierState('AltGraph') ? 8 : 0) | (e.getModifierState('NumLock') ? 16 : 0);
  }

  function oneCharacter(text) {
    const characters = Array.from(text);
    return characters.length === 1 ? characters[0].codePointAt(0) : 0;
  }

  function isShiftInsert(e) {
    return e.code === 'Insert' && e.shiftKey && !e.ctrlKey && !e.altKey;
  }

  function keyDown(e) {
    if (e.isComposing) return;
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
    if (ended) return;
    e.preventDefault();
    queue({kind: 1, text: e.code, character: oneCharacter(e.key), flags: flags(e)});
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
    const characters = Array.from(text).slice(0, maxPasteCharacters);
    for (let at = 0; at < characters.length; at += pastePiece) {
      queue({kind: 3, text: characters.slice(at, at + pastePiece).join(''), character: 0, flags: 0});
    }
  }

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
      status.textContent = 'The run has ended. Reload the page, or press Start again, to run it again.';
      again.hidden = false;
      setState('ended');
    },
  };

  async function loadFont() {
    let response;
    try {
      response = await fetch(fontFile);
    } catch (error) {
      throw new Error(`the font file ${fontFile} could not be fetched (${error.message})`);
    }
    if (!response.ok) {
      throw new Error(`the font file ${fontFile} is missing beside this page ` +
          `(the server answered ${response.status} ${response.statusText})`);
    }
    if (typeof DecompressionStream === 'undefined') {
      throw new Error('this browser cannot gunzip the font file (it lacks DecompressionStream)');
    }
    try {
      const plain = response.body.pipeThrough(new DecompressionStream('gzip'));
      return new Uint8Array(await new Response(plain).arrayBuffer());
    } catch (error) {
      throw new Error(`the font file ${fontFile} is not a gzip file (${error.message})`);
    }
  }

  async function start() {
    try {
      page.font = await loadFont();
    } catch (error) {
      say(`Kaldren cannot start: ${error.message}. It draws its text with the console font ` +
          "of Debian's console-data package, which belongs in the same folder as index.html.");
      return;
    }
    if (typeof createKaldren !== 'function') {
      say('Kaldren cannot start: kaldren.js is missing beside this page.');
      return;
    }
    status.textContent = '';
    try {
      await createKaldren({
        kaldrenPage: page,
        print() {},
        printErr() {},
        onAbort(what) {
          say(`Kaldren stopped: ${what}`);
        },
      });
    } catch (error) {
      say(`Kaldren cannot start: ${error && error.message ? error.message : error}`);
    }
  }

  window.addEventListener('keydown', keyDown, true);
  window.addEventListener('keyup', keyUp, true);
  document.addEventListener('paste', paste);
  // The stage changes size with the window, full screen, and the bar's text.
  const stageWatch = new ResizeObserver((entries) => {
    const box = entries[entries.length - 1].devicePixelContentBoxSize?.[0];
    stageSize = box ? {width: box.inlineSize, height: box.blockSize} : null;
    layout();
  });
  try {
    stageWatch.observe(stage, {box: 'device-pixel-content-box'});
  } catch (error) {
    stageWatch.observe(stage);
  }
  window.addEventListener('resize', layout);
  for (const button of document.querySelectorAll('button')) {
    button.addEventListener('mousedown', (e) => e.preventDefault());  // the keys stay with the canvas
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
  again.addEventListener('click', () => location.reload());

  // The test and benchmark scripts watch this: events not yet taken, and
  // whether the program is idle waiting for a key.
  window.kaldrenStatus = () => ({
    pending: events.length,
    waiting: document.body.dataset.state === 'waiting',
    ended,
    ...timing,
  });

  canvas.focus();
  layout();
  start();
})();
