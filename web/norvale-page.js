// SPDX-License-Identifier: Zlib
// The page around the program: it loads norvale.js and norvale.wasm, fetches
// the map and the sheet into the program's working directory, hands it the
// keys, and says in words how the load and the run went.
//
// The program reads "tile.map" and "tiles.png" from its working directory.
// The page fetches them (the sample beside the page, ?map= and ?sheet= from
// this site, or files the user chose) into that directory before main runs;
// a file that cannot be had is left out, and the program reports it with its
// exit status, which the page puts into words. Everything comes from files of
// the page's own, so that it runs under a strict Content Security Policy
// (docs/browser.md).
(function () {
  'use strict';

  const statusLine = document.getElementById('status');
  const canvas = document.getElementById('canvas');
  const query = new URLSearchParams(location.search);

  // The desktop's bounds on what it reads: a sheet of at most 24 MiB (the
  // image guard's LARGEST_SHEET_FILE), and a map read only up to its
  // hundredth value. A map is read here as a stream up to that point, and at
  // most MAP_BYTES of it; a sheet up to one byte past the bound, so that the
  // program refuses it as the desktop does.
  const SHEET_BYTES = 24 * 1024 * 1024;
  const MAP_BYTES = 16 * 1024 * 1024;
  const MAP_VALUES = 100;
  // How long a site may stay silent, in seconds; ?timeout= for the tests.
  const TIMEOUT = Math.min(Math.max(Number(query.get('timeout')) || 15, 1), 600);
  const SHOWN_NAME = 60;  // characters of an address that the status shows
  const SHOWN_ERROR = 160;  // characters of a browser's own error message

  // The program's exit statuses in words: the words are the program's own
  // (src/app/exit_status.h, written in here when the page is built), what
  // stands before them the page's.
  const STATUS_WORDS = {
    @NORVALE_STATUS_WORDS@
  };
  const BEFORE_WORDS = {
    0: 'Norvale ended: ',
    1: 'Norvale stopped: SDL or ',
    2: 'Norvale stopped: the tile sheet ',
    3: 'Norvale stopped: the map ',
    4: 'Norvale stopped: ',
  };

  const notes = [];
  let running = false;
  let over = false;  // the program has ended, or could not be loaded

  function say(text, ended) {
    statusLine.textContent = text;
    statusLine.className = ended ? 'ended' : '';
  }

  // An address or file name short enough to read in the status line.
  function shown(name, most) {
    const limit = most || SHOWN_NAME;
    return name.length <= limit ? name : name.slice(0, limit - 1) + '…';
  }

  // A load that failed ends the page's run, in one line that names the file.
  class Unloaded extends Error {}

  function failed(words) {
    if (over) return;
    over = true;
    running = false;
    letGo();
    document.body.classList.add('ended');
    say(words, true);
    document.body.dataset.failed = 'load';
  }

  // The browser's own words for a network error, such as "TypeError: Failed to fetch".
  function networkError(error) {
    return shown(error && error.message ? error.name + ': ' + error.message : String(error), SHOWN_ERROR);
  }

  if (location.protocol === 'file:') {
    say('Norvale runs only from a web server, not from a file: serve this folder, for example with ' +
        '`make serve` in Norvale\'s source or `python3 -m http.server --bind 127.0.0.1 8000` here, ' +
        'and open http://127.0.0.1:8000/norvale.html.', true);
    document.body.classList.add('ended');
    document.body.dataset.failed = 'file';
    return;
  }
  say('Loading…', false);

  // ---- Reading ------------------------------------------------------------------------

  function isSpace(byte) {
    return byte === 0x20 || (byte >= 0x09 && byte <= 0x0d);
  }

  // Where a map can be cut: after the white space that ends its hundredth
  // value, past which the program reads nothing; -1 when `bytes` (which
  // follow `state`) do not get there.
  function mapEnd(bytes, state) {
    for (let i = 0; i < bytes.length; ++i) {
      const space = isSpace(bytes[i]);
      if (!space && !state.inValue) {
        state.inValue = true;
      } else if (space && state.inValue) {
        state.inValue = false;
        if (++state.values === MAP_VALUES) return i + 1;
      }
    }
    return -1;
  }

  // Reads pieces from `next` (which gives { done, value } as a stream's
  // reader does) until `wanted` has what it needs, then calls `stop`; calls
  // `heard` on every piece, for the time-out.
  async function readBounded(next, stop, wanted, heard) {
    const pieces = [];
    let length = 0;
    for (;;) {
      const { done, value } = await next();
      if (done) break;
      heard(value.length);
      const end = wanted.end(value);
      const piece = end < 0 ? value : value.subarray(0, end);
      pieces.push(piece);
      length += piece.length;
      if (end >= 0) {
        stop();
        break;
      }
    }
    const bytes = new Uint8Array(length);
    let at = 0;
    for (const piece of pieces) {
      bytes.set(piece, at);
      at += piece.length;
    }
    return bytes;
  }

  function readStream(stream, wanted, heard) {
    const reader = stream.getReader();
    return readBounded(function () { return reader.read(); },
                       function () { reader.cancel().catch(function () {}); }, wanted, heard);
  }

  // A chosen file, a slice at a time (Firefox cannot stream a file kept in
  // IndexedDB, though it can slice it).
  function readFile(file, wanted) {
    const PIECE = 1 << 20;
    let at = 0;
    const next = async function () {
      if (at >= file.size) return { done: true };
      const value = new Uint8Array(await file.slice(at, at + PIECE).arrayBuffer());
      at += PIECE;
      return { done: false, value: value };
    };
    return readBounded(next, function () {}, wanted, function () {});
  }

  const WHOLE = { end() { return -1; } };

  // What of an input the program can read: the map up to its last value,
  // the sheet up to one byte past its bound.
  function wantedOf(file) {
    let taken = 0;
    if (file === 'tile.map') {
      const state = { inValue: false, values: 0 };
      return { end(bytes) {
        const found = mapEnd(bytes, state);
        const left = MAP_BYTES - taken;
        taken += bytes.length;
        return found >= 0 && found <= left ? found : bytes.length >= left ? left : -1;
      } };
    }
    return { end(bytes) {
      const left = SHEET_BYTES + 1 - taken;
      taken += bytes.length;
      return bytes.length >= left ? left : -1;
    } };
  }

  function sameOrigin(url) {
    try {
      return new URL(url, location.href).origin === location.origin;
    } catch (error) {
      return false;  // not an address at all
    }
  }

  // Fetches `url` from this site as `wanted` needs it: no redirect is
  // followed, and a site silent for TIMEOUT seconds, before it answers or
  // between two pieces, is given up on. Gives the bytes and the answer, or
  // throws Unloaded with the words that say why not.
  async function fetchBytes(url, cache, wanted) {
    const name = shown(url);
    const silence = new AbortController();
    let timer = 0;
    let got = 0;
    const heard = function (bytes) {
      got += bytes || 0;
      clearTimeout(timer);
      timer = setTimeout(function () { silence.abort(); }, TIMEOUT * 1000);
    };
    heard();
    try {
      let response;
      try {
        response = await fetch(url, { mode: 'same-origin', redirect: 'manual', cache: cache,
                                      credentials: 'same-origin', signal: silence.signal });
      } catch (error) {
        throw new Unloaded(silence.signal.aborted
          ? name + ': the site did not answer within ' + TIMEOUT + ' s, so it was not loaded.'
          : name + ' could not be loaded: ' + networkError(error) + '.');
      }
      if (response.type === 'opaqueredirect') {
        throw new Unloaded(name + ' answered with a redirect, which the page does not follow, so it was not loaded.');
      }
      if (!response.ok) throw new Unloaded(name + ' could not be loaded (HTTP ' + response.status + ').');
      // A length the site announced, where the body is not compressed on the way.
      const announced = response.headers.get('Content-Encoding') ? '' : response.headers.get('Content-Length');
      const of = announced ? ' of ' + announced : '';
      try {
        return { bytes: await readStream(response.body, wanted, heard), response: response };
      } catch (error) {
        throw new Unloaded(silence.signal.aborted
          ? name + ': the site stopped sending after ' + got + of + ' bytes and was silent for ' + TIMEOUT +
            ' s, so it was not loaded.'
          : name + ' was cut short: the connection ended after ' + got + of + ' bytes (' + networkError(error) + ').');
      }
    } finally {
      clearTimeout(timer);
    }
  }

  // A map or sheet from this site: the cache is not used, so that a file
  // edited on the server is read as it is now. A file that cannot be had is
  // noted and left out.
  async function fetchInput(input) {
    if (!sameOrigin(input.url)) {
      notes.push(shown(input.url) + ' is not on this site, so it was not loaded.');
      return null;
    }
    try {
      return (await fetchBytes(input.url, 'no-store', wantedOf(input.file))).bytes;
    } catch (error) {
      notes.push(error instanceof Unloaded ? error.message : shown(input.url) + ' could not be loaded.');
      return null;
    }
  }

  // A file the user chose, read in the same way.
  async function readChosen(input) {
    try {
      return await readFile(input.chosen, wantedOf(input.file));
    } catch (error) {
      notes.push(shown(input.chosen.name) + ' could not be read.');
      return null;
    }
  }

  // ---- Files the user chose or dropped ------------------------------------------------
  // The program runs once a page, so chosen files are kept in the browser's
  // IndexedDB for the reload that runs them, and taken out again there.

  const STORE = 'chosen';

  function database() {
    return new Promise(function (resolve, reject) {
      const request = indexedDB.open('norvale', 1);
      request.onupgradeneeded = function () { request.result.createObjectStore(STORE); };
      request.onsuccess = function () { resolve(request.result); };
      request.onerror = function () { reject(request.error); };
    });
  }

  async function stored(change) {
    const db = await database();
    try {
      return await new Promise(function (resolve, reject) {
        const transaction = db.transaction(STORE, 'readwrite');
        const result = change(transaction.objectStore(STORE));
        transaction.oncomplete = function () { resolve(result.result); };
        transaction.onerror = function () { reject(transaction.error); };
      });
    } finally {
      db.close();
    }
  }

  async function runChosen(fileList) {
    const files = Array.from(fileList || []);
    if (files.length === 0) return;
    const map = files.find(function (file) { return /\.map$/i.test(file.name); });
    const sheet = files.find(function (file) { return file !== map; });
    try {
      await stored(function (store) { return store.put({ map: map, sheet: sheet }, 'files'); });
      sessionStorage.setItem('norvale-chosen', '1');
      location.reload();
    } catch (error) {
      say('Norvale: the browser would not keep the chosen files for the run.', false);
    }
  }

  async function takeChosen() {
    if (sessionStorage.getItem('norvale-chosen') !== '1') return null;
    sessionStorage.removeItem('norvale-chosen');
    try {
      return (await stored(function (store) { return store.get('files'); })) || null;
    } catch (error) {
      return null;
    }
  }

  // Once read: a file taken out of IndexedDB before then cannot be read.
  async function forgetChosen() {
    await stored(function (store) { return store.delete('files'); }).catch(function () {});
  }

  document.getElementById('files').addEventListener('change', function (event) {
    runChosen(event.target.files);
  });
  document.addEventListener('dragover', function (event) {
    event.preventDefault();
    document.getElementById('drop').classList.add('over');
  });
  document.addEventListener('dragleave', function () {
    document.getElementById('drop').classList.remove('over');
  });
  document.addEventListener('drop', function (event) {
    event.preventDefault();
    runChosen(event.dataTransfer && event.dataTransfer.files);
  });

  // The map and the sheet, fetched from the start, beside the program.
  async function fetchInputs() {
    const chosen = await takeChosen();
    const inputs = [
      { file: 'tile.map', url: query.get('map') || 'tile.map', chosen: chosen && chosen.map },
      { file: 'tiles.png', url: query.get('sheet') || 'tiles.png', chosen: chosen && chosen.sheet },
    ];
    const contents = await Promise.all(inputs.map(function (input) {
      return input.chosen ? readChosen(input) : fetchInput(input);
    }));
    if (chosen) await forgetChosen();
    return inputs.map(function (input, i) { return { file: input.file, bytes: contents[i] }; });
  }

  // ---- Keys, fingers and buttons ------------------------------------------------------
  // SDL listens for keys on the object it is given; it gets only the
  // scrolling keys, and only while the program runs, so that every other
  // key, and every key after the end, stays the browser's.

  const sdlKeys = { listeners: {}, addEventListener(type, listener) { this.listeners[type] = listener; } };
  const SCROLL_KEYS = [37, 38, 39, 40, 65, 68, 83, 87];  // the arrows, A, D, S, W

  // Hands SDL a key going down or up, as the keyboard would.
  function feedKey(type, keyCode) {
    const listener = sdlKeys.listeners[type];
    if (listener) listener({ type: type, keyCode: keyCode, location: 0, preventDefault() {} });
  }

  function onKey(event) {
    if (!running || !SCROLL_KEYS.includes(event.keyCode)) return;
    // Ctrl+W, Ctrl+D and the like are the browser's.
    if (event.type === 'keydown' && (event.ctrlKey || event.altKey || event.metaKey)) return;
    event.preventDefault();
    feedKey(event.type, event.keyCode);
  }
  window.addEventListener('keydown', onKey, true);
  window.addEventListener('keyup', onKey, true);

  // Keys held by fingers, the mouse or the buttons, by who holds them.
  const held = new Map();
  function hold(holder, keyCodes) {
    const before = held.get(holder) || [];
    for (const key of before) if (!keyCodes.includes(key)) feedKey('keyup', key);
    for (const key of keyCodes) if (!before.includes(key) && running) feedKey('keydown', key);
    if (keyCodes.length) held.set(holder, keyCodes); else held.delete(holder);
  }
  function letGo() {
    for (const holder of Array.from(held.keys())) hold(holder, []);
  }

  // A drag on the canvas holds the arrow keys of the direction dragged.
  const DRAG = 12;  // CSS pixels from where the drag began
  const drags = new Map();
  canvas.addEventListener('pointerdown', function (event) {
    if (!running) return;
    drags.set(event.pointerId, { x: event.clientX, y: event.clientY });
    canvas.setPointerCapture(event.pointerId);
    event.preventDefault();
  });
  canvas.addEventListener('pointermove', function (event) {
    const from = drags.get(event.pointerId);
    if (!from) return;
    const dx = event.clientX - from.x, dy = event.clientY - from.y;
    const keys = [];
    if (dx > DRAG) keys.push(39); else if (dx < -DRAG) keys.push(37);
    if (dy > DRAG) keys.push(40); else if (dy < -DRAG) keys.push(38);
    hold('drag' + event.pointerId, keys);
  });
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
    canvas.addEventListener(type, function (event) {
      drags.delete(event.pointerId);
      hold('drag' + event.pointerId, []);
    });
  }
  canvas.addEventListener('contextmenu', function (event) { event.preventDefault(); });

  // An arrow button held with a pointer, or with Enter or Space while it has
  // the focus, holds its key; a click alone (from a screen reader or a
  // switch) holds it for a second.
  const NUDGE = 1000;  // ms
  for (const button of document.querySelectorAll('#arrows button')) {
    const key = Number(button.dataset.key);
    const pressed = button.id + '-key';
    button.addEventListener('pointerdown', function (event) {
      button.setPointerCapture(event.pointerId);
      hold(button.id, [key]);
      event.preventDefault();
    });
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
      button.addEventListener(type, function () { hold(button.id, []); });
    }
    button.addEventListener('keydown', function (event) {
      if (!running || (event.key !== 'Enter' && event.key !== ' ')) return;
      event.preventDefault();
      hold(pressed, [key]);
    });
    button.addEventListener('keyup', function (event) {
      if (!held.has(pressed) || (event.key !== 'Enter' && event.key !== ' ')) return;
      event.preventDefault();
      hold(pressed, []);
    });
    button.addEventListener('blur', function () { hold(pressed, []); });
    button.addEventListener('click', function (event) {
      if (!running || event.detail !== 0 || held.has(pressed)) return;
      hold(button.id + '-click', [key]);
      setTimeout(function () { hold(button.id + '-click', []); }, NUDGE);
    });
  }

  // Emscripten's SDL listens for `unload`, to send the program a quit as the
  // page goes. Browsers are retiring `unload`, and a page that listens for it
  // loses the back-forward cache; the program needs no quit (the page's end
  // is its end), so that listener is not added. Keys held when the page is
  // hidden are let go, as SDL lets go of the keyboard's.
  const addListener = window.addEventListener;
  window.addEventListener = function (type) {
    if (type === 'unload') return undefined;
    return addListener.apply(this, arguments);
  };
  window.addEventListener('pagehide', letGo);

  // ---- What the search did, in words ---------------------------------------------------

  // The map's values as the program read them.
  function mapTypes(bytes) {
    const text = new TextDecoder('latin1').decode(bytes);
    return text.split(/[\t\n\v\f\r ]+/).filter(Boolean).slice(0, MAP_VALUES).map(Number);
  }

  function searchOutcome(before) {
    if (!before.includes(0)) return 'The map has no start tile (0), so nothing was searched.';
    if (!before.includes(1)) return 'The map has no goal tile (1), so nothing was searched.';
    let marked = 0;
    for (let i = 0; i < MAP_VALUES; ++i) {
      if (Module._norvale_tile_type(i) === 4 && before[i] !== 4) ++marked;
    }
    return 'The search marked ' + marked + (marked === 1 ? ' tile' : ' tiles') + ' as path.';
  }

  // main runs the search before it first yields to the browser, so the
  // first look after the start finds it done.
  function tellOutcome(mapBytes) {
    if (!running) return;
    if (Module._norvale_tile_type(MAP_VALUES - 1) < 0) {
      setTimeout(function () { tellOutcome(mapBytes); }, 100);
      return;
    }
    const outcome = searchOutcome(mapTypes(mapBytes));
    say('Running. ' + outcome, false);
    document.body.dataset.outcome = outcome;
  }

  // ---- The program: norvale.js and norvale.wasm --------------------------------------

  // The wasm is fetched from the start, beside the script; the cache may
  // answer, but only once the site has said that its copy is the one it has.
  const wasm = fetchBytes('norvale.wasm', 'no-cache', WHOLE);
  const inputs = fetchInputs();

  function isWasm(bytes) {
    return bytes.length >= 4 && bytes[0] === 0 && bytes[1] === 0x61 && bytes[2] === 0x73 && bytes[3] === 0x6d;
  }

  let instantiated = false;
  function instantiate(imports, receive) {
    instantiated = true;
    wasm.then(function (got) {
      if (!isWasm(got.bytes)) {
        const type = got.response.headers.get('Content-Type') || 'no type';
        throw new Unloaded('norvale.wasm is not WebAssembly: the site sent ' + shown(type) + ' (' + got.bytes.length +
                           ' bytes) in its place.');
      }
      return WebAssembly.instantiate(got.bytes, imports);
    }).then(function (result) {
      if (!over) receive(result.instance, result.module);
    }, function (error) {
      failed(error instanceof Unloaded ? error.message
        : 'norvale.wasm is damaged, or not the one for this norvale.js: ' + networkError(error) + '.');
    });
    return {};
  }

  // norvale.js is fetched first, to know its status and type, then run from a
  // script element of its own, which the browser's cache then answers.
  async function runScript() {
    const name = 'norvale.js';
    const got = await fetchBytes(name, 'no-cache', WHOLE);
    const type = got.response.headers.get('Content-Type') || 'no type';
    const address = new URL(name, location.href).href;
    await new Promise(function (resolve, reject) {
      const script = document.createElement('script');
      const ranBadly = function (event) {
        if (event.filename !== address) return;
        reject(new Unloaded(name + ' did not run: ' + shown(event.message || 'an error', SHOWN_ERROR) +
                            ' (it came as ' + shown(type) + ', ' + got.bytes.length + ' bytes).'));
      };
      window.addEventListener('error', ranBadly);
      script.addEventListener('load', function () {
        window.removeEventListener('error', ranBadly);
        resolve();
      });
      script.addEventListener('error', function () {
        window.removeEventListener('error', ranBadly);
        reject(new Unloaded(name + ' was refused by the browser: the site sent it as ' + shown(type) +
                            ', which is not JavaScript (text/javascript).'));
      });
      script.src = name;
      document.body.appendChild(script);
    });
    if (!instantiated) throw new Unloaded(name + ' ran, but did not start Norvale: it is cut short, or another program\'s.');
  }

  function ended(status) {
    over = true;
    running = false;
    letGo();
    document.body.classList.add('ended');
    const meaning = status in STATUS_WORDS ? BEFORE_WORDS[status] + STATUS_WORDS[status] + '.'
      : 'Norvale ended with exit status ' + status + ', which it never gives.';
    say(meaning + ' (exit status ' + status + ')' + (notes.length ? ' ' + notes.join(' ') : ''), true);
    document.body.dataset.exitStatus = String(status);
  }

  // Canvases that SDL reads back (the sheet, when it is converted and keyed)
  // say so, which keeps them in memory the CPU reads fast.
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, options) {
    if (kind === '2d') options = Object.assign({ willReadFrequently: true }, options);
    return getContext.call(this, kind, options);
  };

  // What the page shows: screen.cpp puts each frame on it at SDL_Flip. It is
  // the canvas's OffscreenCanvas where the browser has one (Firefox shows its
  // frames for about four fifths of the CPU), opaque, as an SDL window is, and
  // desynchronized: the browser shows what is put on it without a frame of
  // the page's own for each change (Chromium, for half the CPU). SDL gets a
  // canvas of its own, off the page, so that it never hears the mouse, a
  // finger or the wheel, which the program does not read and which stay the
  // page's.
  function screenContext() {
    const options = { alpha: false, desynchronized: true };
    if (canvas.transferControlToOffscreen) {
      try {
        return canvas.transferControlToOffscreen().getContext('2d', options);
      } catch (error) {
        // the canvas itself, then
      }
    }
    return canvas.getContext('2d', options);
  }

  window.Module = {
    canvas: document.createElement('canvas'),
    screenContext: screenContext(),
    keyboardListeningElement: sdlKeys,
    instantiateWasm: instantiate,
    // The program prints nothing. Emscripten's SDL notes some of its own
    // calls on stdout ("SDL_Quit called (and ignored)"); those are dropped.
    print: function () {},
    printErr: function () {},
    preRun: [function () {
      Module.addRunDependency('inputs');
      inputs.then(function (files) {
        if (over) return;
        for (const input of files) {
          if (input.bytes !== null) Module.FS.writeFile(input.file, input.bytes);
        }
        running = true;
        say('Running.', false);
        Module.removeRunDependency('inputs');
        setTimeout(function () { tellOutcome(files[0].bytes || new Uint8Array(0)); }, 0);
      });
    }],
    onExit: ended,
    onAbort: function (what) {
      over = true;
      running = false;
      letGo();
      document.body.classList.add('ended');
      say('Norvale stopped: the browser could not run it (' + shown(String(what), SHOWN_ERROR) + ').', true);
      document.body.dataset.exitStatus = 'abort';
    },
  };

  wasm.catch(function (error) { failed(error.message); });
  runScript().catch(function (error) {
    failed(error instanceof Unloaded ? error.message : 'norvale.js could not be run: ' + networkError(error) + '.');
  });

  // Installable, and offline after the first visit (norvale-sw.js); a site
  // that allows no worker keeps the page online only.
  if ('serviceWorker' in navigator) {
    window.addEventListener('load', function () {
      navigator.serviceWorker.register('norvale-sw.js').then(function () {
        return navigator.serviceWorker.ready;
      }).then(function () {
        document.body.dataset.offline = 'ready';
      }).catch(function () {});
    });
  }
}());
