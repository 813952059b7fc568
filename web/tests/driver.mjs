// SPDX-License-Identifier: Zlib
// Drives the browser build in Debian's Chromium (over the DevTools protocol)
// or Firefox ESR (over WebDriver BiDi) for the web tests and scripts: serves
// the page and a scene directory on 127.0.0.1, opens the page, holds keys and
// fingers, takes screenshots of the canvas and reads what the page says.
//
//     node driver.mjs PAGE_DIR SCENE_DIR PROFILE_DIR SOCKET
//
// $NORVALE_BROWSER is chromium (the default) or firefox; the browser is found
// on PATH, or named by $CHROMIUM or $FIREFOX. Nothing is downloaded.
//
// The driver listens on the Unix socket SOCKET ("-": its standard input and
// output) and takes one connection. It
// writes "ready" there once the browser runs, then takes one command a line
// and answers each with one line, "ok" and what was asked for, or "error" and
// why. When the connection ends, so do the browser, the servers and this
// process.
//
//     open PATH            loads PATH (e.g. /norvale.html?map=/scene/a.map)
//     shot FILE            writes a PNG of the canvas as shown to FILE
//     page-shot FILE       writes a PNG of the page (its body and margin) to FILE
//     screen-shot FILE     writes a PNG of what the viewport shows to FILE
//     down KEY | up KEY    holds or lets go of KEY (ArrowDown, w, ...)
//     cancelled KEY        presses KEY: "yes" when the page cancelled its default
//     cancelled-with MODIFIER KEY   the same with MODIFIER (Control, Alt) held
//     focus-moves          presses Tab: "yes" when the focus moved
//     wheel-scrolls        turns the wheel over the canvas: "yes" when the page scrolled
//     exit-status          the exit status the page reports, or "none"
//     status-text          the page's status line
//     outcome              what the page said the search did, or "none"
//     canvas-name          the canvas's accessible name
//     viewport W H [touch] sets the viewport, with touch for a phone
//     layout               "SCROLL_WIDTH CANVAS_WIDTH CANVAS_HEIGHT FONT_PX RENDERING"
//     touch-start X Y | touch-move X Y | touch-end
//                          a finger on the page, at CSS pixels of the canvas
//     press-button ID | release-button ID
//                          the mouse held on an element of the page
//     choose FILE...       chooses the files in the page's file control
//     drop FILE...         drops the files on the page
//     text SELECTOR        the text of the first element SELECTOR finds
//     origin               the page's origin
//     elsewhere            the origin of a second server, another site
//     elsewhere-hits       how many requests that server has had
//     served-bytes         bytes the last /endless-map answer sent
//     browser-pid          the browser's process id
//     browser-version      the browser's name and version
//     messages             what the page wrote to the console since it was
//                          opened, each message after a tab
//     failed               how the page says its load failed ("load", "file"), or "none"
//     visible-status       the status line's text as shown (innerText)
//     open-file            loads the page from its file (file://), not from the server
//     fault PATH KIND      answers PATH (such as /norvale.js) badly from now on: missing
//                          (404), short (half the file, as an upload cut short), cut (the
//                          connection ends halfway), html (an HTML page in its place),
//                          plain (as text/plain, with nosniff), stalled (a first piece,
//                          then silence), trickle (in ten pieces over five seconds), or
//                          none again
//     offline on|off       the server drops every connection, as a site out of reach
//     offline-ready        "ready" once the page's service worker keeps its files
//     seen                 what the page did that a test looks for, as JSON: the
//                          policy's violations, the types of listener added to
//                          window, how often it came back from the
//                          back-forward cache, and how often its window was
//                          resized
//     away | back          goes to another page of the site, or back in history
//     axe                  the accessibility audit's serious and critical findings
//     contrast             every text whose contrast is below 4.5:1, or nothing
//     fits                 what of the canvas and the arrow buttons is off the screen,
//                          and the page's overflow, or nothing
//     tab-order N          the ids that N presses of Tab give the focus to
//     focus ID             gives the element the focus
//     buttons              the arrow buttons' accessible names
//     installable          what keeps the page from being installed, or nothing
//     touch-action         the canvas's computed touch-action
//     canvas-digest        a digest of the canvas's pixels, which changes when they do
//
// Besides the files, the page's server answers /redirect?to=URL with a 302,
// /silent never, /away with a page of its own, and /endless-map?bytes=N with
// the sample's 100 values and then N bytes of "7 ". Files are sent as python3
// -m http.server sends them: with Last-Modified, answering If-Modified-Since,
// and no Cache-Control. Every answer carries the strict Content Security
// Policy that docs/browser.md gives hosts.
import puppeteer from 'puppeteer-core';

import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { createReadStream, readFileSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { createServer as createSocketServer } from 'node:net';
import { basename, extname, join, normalize, resolve, sep } from 'node:path';
import { pathToFileURL } from 'node:url';
import { createInterface } from 'node:readline';

const [pageDir, sceneDir, profileDir, socketPath] = process.argv.slice(2);
if (!socketPath) {
  process.stderr.write('usage: node driver.mjs PAGE_DIR SCENE_DIR PROFILE_DIR SOCKET\n');
  process.exit(2);
}
const engine = process.env.NORVALE_BROWSER || 'chromium';

function onPath(names) {
  for (const name of names) {
    try {
      return execFileSync('sh', ['-c', 'command -v "$0"', name], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  return null;
}

function findBrowser() {
  if (engine === 'firefox') {
    const found = process.env.FIREFOX || onPath(['firefox-esr', 'firefox']);
    if (!found) throw new Error('no firefox-esr on PATH; name one with FIREFOX=/path/to/firefox');
    return found;
  }
  const found = process.env.CHROMIUM || onPath(['chromium', 'chromium-browser', 'google-chrome']);
  if (!found) throw new Error('no chromium on PATH; name one with CHROMIUM=/path/to/chromium');
  return found;
}

// ---- The servers: the page at /, the scene at /scene/, and another site ----------

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png',
                '.css': 'text/css', '.webmanifest': 'application/manifest+json' };
export const POLICY = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self'";

function fileFor(path) {
  const [root, rest] = path.startsWith('/scene/') ? [sceneDir, path.slice(7)] : [pageDir, path.slice(1)];
  const file = normalize(join(root, rest));
  return file.startsWith(normalize(root) + sep) ? file : null;
}

function sendFile(request, response, file) {
  let stat = null;
  try {
    stat = file && statSync(file);
  } catch {
    stat = null;
  }
  if (!stat || !stat.isFile()) {
    response.writeHead(404).end();
    return;
  }
  const modified = new Date(Math.floor(stat.mtimeMs / 1000) * 1000);
  const since = Date.parse(request.headers['if-modified-since'] || '');
  if (!Number.isNaN(since) && modified.getTime() <= since) {
    response.writeHead(304).end();
    return;
  }
  response.writeHead(200, {
    'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
    'Content-Length': stat.size,
    'Last-Modified': modified.toUTCString(),
  });
  createReadStream(file).pipe(response);
}

let servedBytes = 0;

// The sample's hundred values, then `bytes` more of "7 ", written as the
// reader takes them, so that nothing of that size is ever on disk.
function sendEndlessMap(response, bytes) {
  const head = Buffer.from(readFileSync(join(pageDir, 'tile.map')));
  const filler = Buffer.alloc(64 * 1024, '7 ');
  response.writeHead(200, { 'Content-Type': 'text/plain', 'Content-Length': head.length + bytes });
  servedBytes = 0;
  let left = bytes;
  const more = () => {
    if (servedBytes === 0) {
      servedBytes += head.length;
      if (!response.write(head)) return response.once('drain', more);
    }
    while (left > 0) {
      const piece = left >= filler.length ? filler : filler.subarray(0, left);
      left -= piece.length;
      servedBytes += piece.length;
      if (!response.write(piece)) return response.once('drain', more);
    }
    response.end();
  };
  response.on('close', () => { left = 0; });
  more();
}

const held = new Set();  // requests that /silent and stalled answers keep open
const faults = new Map();  // path: how it is answered badly
let offline = false;

// A file answered badly, as `kind` says (see the fault command).
function sendFaulty(request, response, file, kind) {
  if (kind === 'missing') return response.writeHead(404).end();
  if (kind === 'html') {
    return response.writeHead(200, { 'Content-Type': 'text/html' })
      .end('<!doctype html><title>Not found</title><p>This is not the file you asked for.</p>\n');
  }
  const bytes = readFileSync(file);
  const type = TYPES[extname(file)] || 'application/octet-stream';
  if (kind === 'short') {
    const half = bytes.subarray(0, bytes.length >> 1);
    return response.writeHead(200, { 'Content-Type': type, 'Content-Length': half.length }).end(half);
  }
  if (kind === 'plain') {
    return response.writeHead(200, { 'Content-Type': 'text/plain', 'X-Content-Type-Options': 'nosniff',
                                     'Content-Length': bytes.length }).end(bytes);
  }
  response.writeHead(200, { 'Content-Type': type, 'Content-Length': bytes.length });
  if (kind === 'cut') {
    response.write(bytes.subarray(0, bytes.length >> 1), () => response.destroy());
  } else if (kind === 'stalled') {
    held.add(response);
    response.on('close', () => held.delete(response));
    response.write(bytes.subarray(0, Math.min(1024, bytes.length >> 1)));
  } else if (kind === 'trickle') {
    const PIECES = 10;
    let sent = 0;
    const next = () => {
      if (response.destroyed) return;
      const end = Math.round(bytes.length * (sent + 1) / PIECES);
      response.write(bytes.subarray(Math.round(bytes.length * sent / PIECES), end));
      if (++sent === PIECES) response.end(); else setTimeout(next, 500);
    };
    next();
  } else {
    response.end(bytes);
  }
  return response;
}

const server = createServer((request, response) => {
  if (offline) return request.socket.destroy();
  response.setHeader('Content-Security-Policy', POLICY);
  const url = new URL(request.url, 'http://host');
  const fault = faults.get(url.pathname);
  if (fault) {
    const file = fileFor(decodeURIComponent(url.pathname));
    if (fault === 'missing' || fault === 'html' || (file && statSync(file, { throwIfNoEntry: false })?.isFile())) {
      sendFaulty(request, response, file, fault);
      return;
    }
  }
  if (url.pathname === '/away') {
    response.writeHead(200, { 'Content-Type': 'text/html' })
      .end('<!doctype html><html lang="en"><title>Away</title><p>Another page of the site.</p></html>\n');
  } else if (url.pathname === '/redirect') {
    response.writeHead(302, { Location: url.searchParams.get('to') || '/' }).end();
  } else if (url.pathname === '/silent') {
    held.add(response);
    response.on('close', () => held.delete(response));
  } else if (url.pathname === '/endless-map') {
    sendEndlessMap(response, Number(url.searchParams.get('bytes')) || 0);
  } else {
    sendFile(request, response, fileFor(decodeURIComponent(url.pathname)));
  }
});

let elsewhereHits = 0;
const elsewhere = createServer((request, response) => {
  ++elsewhereHits;
  sendFile(request, response, fileFor('/scene' + decodeURIComponent(new URL(request.url, 'http://host').pathname)));
});

server.on('connection', (socket) => {
  if (offline) socket.destroy();
});
const listen = (what) => new Promise((resolve) => what.listen(0, '127.0.0.1', resolve));
await listen(server);
await listen(elsewhere);
const origin = `http://127.0.0.1:${server.address().port}`;
const elsewhereOrigin = `http://127.0.0.1:${elsewhere.address().port}`;

// ---- The browser ----------------------------------------------------------------

const isRoot = process.getuid?.() === 0;

// Why Chromium, run by an ordinary user, can have no sandbox here: it needs
// user namespaces, which a container or a kernel may deny. Null when it can.
function sandboxMissing() {
  if (engine === 'firefox' || isRoot) return null;
  try {
    execFileSync('unshare', ['--user', 'true'], { stdio: 'pipe' });
    return null;
  } catch (error) {
    const said = String(error.stderr || error.message).trim().split('\n').pop();
    return `Chromium's sandbox needs user namespaces, and an ordinary user gets none here (${said}), ` +
           'as in many containers: allow them, or run as root, where Chromium runs without its sandbox';
  }
}

async function launch(options) {
  try {
    return await puppeteer.launch(options);
  } catch (error) {
    const why = sandboxMissing();
    throw why ? new Error(why) : error;
  }
}

const browser = await launch({
  browser: engine === 'firefox' ? 'firefox' : 'chrome',
  executablePath: findBrowser(),
  headless: true,
  userDataDir: profileDir,
  pipe: engine !== 'firefox',
  // Chromium will not start as root with its sandbox; a user keeps it.
  args: engine === 'firefox'
    ? []
    : ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
       '--disable-component-update', '--disable-sync', ...(isRoot ? ['--no-sandbox'] : [])],
  extraPrefsFirefox: { 'browser.cache.disk.enable': true },
  defaultViewport: { width: 1000, height: 900, deviceScaleFactor: 1 },
  handleSIGINT: false,
  handleSIGTERM: false,
  handleSIGHUP: false,
});
const page = (await browser.pages())[0] || (await browser.newPage());
await page.setViewport({ width: 1000, height: 900, deviceScaleFactor: 1 });
// What the page does that the tests look for, noted from before its own
// scripts run: the policy's violations, the listeners it adds to window, its
// coming back from the back-forward cache, and how often its window changed
// size.
await page.evaluateOnNewDocument(() => {
  const seen = { violations: [], listeners: [], restored: 0, resized: 0 };
  window.norvaleSeen = seen;
  window.addEventListener('resize', () => { seen.resized += 1; });
  document.addEventListener('securitypolicyviolation', (event) => {
    seen.violations.push(`${event.effectiveDirective} ${event.blockedURI} at ${event.sourceFile}:${event.lineNumber}`);
  });
  const add = EventTarget.prototype.addEventListener;
  EventTarget.prototype.addEventListener = function (type, ...rest) {
    if (this === window) seen.listeners.push(type);
    return add.call(this, type, ...rest);
  };
  window.addEventListener('pageshow', (event) => {
    if (event.persisted) seen.restored += 1;
  });
});
const messages = [];
page.on('console', (message) => messages.push(`${message.type()}: ${message.text()}`));
page.on('pageerror', (error) => messages.push(`error: ${error.message}`));

async function close() {
  await browser.close().catch(() => {});
  for (const response of held) response.destroy();
  for (const each of [server, elsewhere]) {
    each.closeAllConnections();
    each.close();
  }
}

const oneLine = (text) => String(text).replace(/[\t\r\n]+/g, ' ');

async function canvasBox() {
  return page.evaluate(() => {
    const box = document.getElementById('canvas').getBoundingClientRect();
    return { x: box.x, y: box.y, width: box.width, height: box.height };
  });
}

let finger = null;

// Files as the page's File objects, built inside the page from their bytes.
async function dropFiles(paths) {
  const files = paths.map((path) => ({ name: basename(path), bytes: readFileSync(path).toString('base64') }));
  await Promise.all([
    page.waitForNavigation({ waitUntil: 'load' }),
    page.evaluate((files) => {
      const transfer = new DataTransfer();
      for (const file of files) {
        const bytes = Uint8Array.from(atob(file.bytes), (c) => c.charCodeAt(0));
        transfer.items.add(new File([bytes], file.name));
      }
      const target = document.getElementById('canvas');
      for (const type of ['dragenter', 'dragover', 'drop']) {
        target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }
    }, files),
  ]);
}

const commands = {
  async open(path) {
    messages.length = 0;
    await page.goto(origin + path, { waitUntil: 'load' });
    return '';
  },
  async shot(file) {
    const box = await canvasBox();
    if ([box.x, box.y, box.width, box.height].some((v) => !Number.isInteger(v))) {
      throw new Error(`the canvas is not on whole pixels: ${JSON.stringify(box)}`);
    }
    // Within the viewport: to capture beyond it, both browsers shrink the
    // viewport for a moment, and a finger that moves then is seen far away.
    await page.screenshot({ path: file, clip: box, captureBeyondViewport: false });
    return '';
  },
  async 'page-shot'(file) {
    const clip = await page.evaluate(() => {
      const body = document.body.getBoundingClientRect();
      const margin = parseInt(getComputedStyle(document.body).marginLeft, 10);
      return { x: 0, y: 0, width: Math.min(Math.ceil(body.right) + margin, window.innerWidth),
               height: Math.ceil(body.bottom) + margin };
    });
    await page.screenshot({ path: file, clip, captureBeyondViewport: true });
    return '';
  },
  async 'screen-shot'(file) {
    await page.screenshot({ path: file });
    return '';
  },
  async down(key) {
    await page.keyboard.down(key);
    return '';
  },
  async up(key) {
    await page.keyboard.up(key);
    return '';
  },
  async cancelled(name) {
    const key = name === 'Space' ? ' ' : name;
    await page.evaluate(() => {
      window.lastKeyCancelled = null;
      if (!window.watchingKeys) {
        window.watchingKeys = true;
        window.addEventListener('keydown', (event) => { window.lastKeyCancelled = event.defaultPrevented; });
      }
    });
    await page.keyboard.press(key);
    const cancelled = await page.evaluate(() => window.lastKeyCancelled);
    return cancelled === null ? 'unseen' : cancelled ? 'yes' : 'no';
  },
  async 'cancelled-with'(words) {
    const [modifier, key] = words.split(' ');
    await page.keyboard.down(modifier);
    try {
      return await commands.cancelled(key);
    } finally {
      await page.keyboard.up(modifier);
    }
  },
  async 'wheel-scrolls'() {
    await page.evaluate(() => window.scrollTo(0, 0));
    const box = await canvasBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel({ deltaY: 100 });
    const deadline = Date.now() + 3000;
    while (Date.now() < deadline) {
      if (await page.evaluate(() => window.scrollY > 0)) return 'yes';
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return 'no';
  },
  async 'focus-moves'() {
    const before = await page.evaluate(() => document.activeElement && document.activeElement.outerHTML);
    await page.keyboard.press('Tab');
    const after = await page.evaluate(() => document.activeElement && document.activeElement.outerHTML);
    return before !== after ? 'yes' : 'no';
  },
  async 'exit-status'() {
    return page.evaluate(() => document.body.dataset.exitStatus ?? 'none');
  },
  async 'status-text'() {
    return page.evaluate(() => document.getElementById('status').textContent);
  },
  async outcome() {
    return page.evaluate(() => document.body.dataset.outcome ?? 'none');
  },
  async 'canvas-name'() {
    if (engine !== 'firefox') {
      const tree = await page.accessibility.snapshot({ interestingOnly: false });
      const find = (node) => (node.role === 'img' || node.role === 'image') && node.name
        ? node : (node.children || []).map(find).find(Boolean);
      const found = tree && find(tree);
      return found ? found.name : '';
    }
    // WebDriver BiDi has no accessibility tree: the name the page gives.
    return page.evaluate(() => document.getElementById('canvas').getAttribute('aria-label') || '');
  },
  async viewport(words) {
    const [width, height, touch] = words.split(' ');
    await page.setViewport({ width: Number(width), height: Number(height), deviceScaleFactor: 1,
                             hasTouch: touch === 'touch', isMobile: touch === 'touch' });
    return '';
  },
  async layout() {
    return page.evaluate(() => {
      const canvas = document.getElementById('canvas').getBoundingClientRect();
      const style = getComputedStyle(document.getElementById('canvas'));
      const font = parseFloat(getComputedStyle(document.getElementById('status')).fontSize);
      return [document.documentElement.scrollWidth, canvas.width, canvas.height, font, style.imageRendering].join(' ');
    });
  },
  async 'touch-start'(words) {
    const [x, y] = words.split(' ').map(Number);
    const box = await canvasBox();
    finger = await page.touchscreen.touchStart(box.x + x, box.y + y);
    return '';
  },
  async 'touch-move'(words) {
    const [x, y] = words.split(' ').map(Number);
    const box = await canvasBox();
    await finger.move(box.x + x, box.y + y);
    return '';
  },
  async 'touch-end'() {
    await finger.end();
    finger = null;
    return '';
  },
  async 'press-button'(id) {
    const box = await page.evaluate((id) => {
      const rect = document.getElementById(id).getBoundingClientRect();
      return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
    }, id);
    await page.mouse.move(box.x, box.y);
    await page.mouse.down();
    return '';
  },
  async 'release-button'() {
    await page.mouse.up();
    return '';
  },
  async choose(words) {
    const input = await page.$('#files');
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), input.uploadFile(...words.split(' '))]);
    return '';
  },
  async drop(words) {
    await dropFiles(words.split(' '));
    return '';
  },
  async text(selector) {
    return page.evaluate((selector) => document.querySelector(selector)?.textContent ?? '', selector);
  },
  async origin() {
    return origin;
  },
  async elsewhere() {
    return elsewhereOrigin;
  },
  async 'elsewhere-hits'() {
    return String(elsewhereHits);
  },
  async 'served-bytes'() {
    return String(servedBytes);
  },
  async 'browser-pid'() {
    return String(browser.process().pid);
  },
  async 'browser-version'() {
    return browser.version();
  },
  async messages() {
    return messages.map((message) => '\t' + oneLine(message)).join('');
  },
  async failed() {
    return page.evaluate(() => document.body.dataset.failed ?? 'none');
  },
  async 'visible-status'() {
    return page.evaluate(() => document.getElementById('status').innerText);
  },
  async 'open-file'() {
    messages.length = 0;
    await page.goto(pathToFileURL(resolve(pageDir, 'norvale.html')).href, { waitUntil: 'load' });
    return '';
  },
  async fault(words) {
    const [path, kind] = words.split(' ');
    if (kind === 'none') faults.delete(path); else faults.set(path, kind);
    return '';
  },
  async offline(state) {
    offline = state === 'on';
    if (offline) server.closeAllConnections();
    return '';
  },
  async 'offline-ready'() {
    return page.evaluate(() => document.body.dataset.offline ?? 'no');
  },
  async seen() {
    return page.evaluate(() => JSON.stringify(window.norvaleSeen ?? null));
  },
  async away() {
    await page.goto(origin + '/away', { waitUntil: 'load' });
    return '';
  },
  async back() {
    await page.goBack({ waitUntil: 'load' });
    return '';
  },
  async axe() {
    await page.evaluate(axeSource);
    const findings = await page.evaluate(async () => {
      const results = await window.axe.run(document, { resultTypes: ['violations'] });
      return results.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .map((v) => `${v.impact} ${v.id}: ${v.nodes.map((node) => node.target.join(' ')).join(', ')}`);
    });
    return findings.join('; ');
  },
  async contrast() {
    return page.evaluate(contrastFindings);
  },
  async fits() {
    return page.evaluate(() => {
      const problems = [];
      const width = window.innerWidth, height = window.innerHeight;
      if (document.documentElement.scrollWidth > width) {
        problems.push(`the page is ${document.documentElement.scrollWidth} px wide in ${width}`);
      }
      for (const element of [document.getElementById('canvas'), ...document.querySelectorAll('#arrows button')]) {
        const box = element.getBoundingClientRect();
        if (box.left < 0 || box.top < 0 || box.right > width + 0.5 || box.bottom > height + 0.5 || box.width < 1) {
          problems.push(`#${element.id} at ${Math.round(box.left)},${Math.round(box.top)} to ` +
                        `${Math.round(box.right)},${Math.round(box.bottom)} in ${width} x ${height}`);
        }
      }
      return problems.join('; ');
    });
  },
  async 'tab-order'(count) {
    const ids = [];
    for (let i = 0; i < Number(count); ++i) {
      await page.keyboard.press('Tab');
      ids.push(await page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName || ''));
    }
    return ids.join(' ');
  },
  async focus(id) {
    await page.evaluate((id) => document.getElementById(id).focus(), id);
    return '';
  },
  async buttons() {
    if (engine !== 'firefox') {
      const tree = await page.accessibility.snapshot({ interestingOnly: true });
      const names = [];
      const walk = (node) => {
        if (node.role === 'button' && node.name) names.push(node.name);
        (node.children || []).forEach(walk);
      };
      if (tree) walk(tree);
      return names.join(', ');
    }
    // WebDriver BiDi has no accessibility tree: the names the page gives.
    return page.evaluate(() => Array.from(document.querySelectorAll('#arrows button'),
                                          (button) => button.getAttribute('aria-label') || button.textContent).join(', '));
  },
  async installable() {
    const problems = await page.evaluate(manifestProblems);
    if (engine !== 'firefox') {
      const session = await page.createCDPSession();
      try {
        const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
        for (const error of installabilityErrors) problems.push(`Chromium: ${error.errorId}`);
      } finally {
        await session.detach();
      }
    }
    return problems.join('; ');
  },
  async 'canvas-digest'() {
    const box = await canvasBox();
    const picture = await page.screenshot({ clip: box, captureBeyondViewport: false });
    return createHash('sha256').update(picture).digest('hex').slice(0, 16);
  },
  async 'touch-action'() {
    return page.evaluate(() => getComputedStyle(document.getElementById('canvas')).touchAction);
  },
};

// axe-core, as locked in package-lock.json, run inside the page.
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Every element with text of its own whose colour against what is behind it
// has a contrast below WCAG AA's 4.5:1, from the computed styles; hidden
// text and disabled controls are left out, as WCAG leaves them.
function contrastFindings() {
  const rgba = (text) => {
    const [r, g, b, a = 1] = text.match(/[\d.]+/g).map(Number);
    return { r, g, b, a };
  };
  const luminance = ({ r, g, b }) => {
    const linear = (c) => (c / 255 <= 0.03928 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  };
  const over = (top, below) => ({ r: top.r * top.a + below.r * (1 - top.a), g: top.g * top.a + below.g * (1 - top.a),
                                  b: top.b * top.a + below.b * (1 - top.a), a: 1 });
  const background = (element) => {
    const layers = [];
    for (let at = element; at; at = at.parentElement) layers.push(rgba(getComputedStyle(at).backgroundColor));
    return layers.reverse().reduce((below, layer) => over(layer, below), { r: 255, g: 255, b: 255, a: 1 });
  };
  const findings = [];
  for (const element of document.body.querySelectorAll('*')) {
    const own = Array.from(element.childNodes).some((node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim());
    const style = getComputedStyle(element);
    if (!own || style.visibility !== 'visible' || parseFloat(style.fontSize) === 0 || element.closest(':disabled')) continue;
    if (!element.getClientRects().length) continue;
    const behind = background(element);
    const text = over(rgba(style.color), behind);
    const [light, dark] = [luminance(text), luminance(behind)].sort((a, b) => b - a);
    const ratio = (light + 0.05) / (dark + 0.05);
    if (ratio < 4.5) findings.push(`${element.tagName.toLowerCase()}${element.id ? '#' + element.id : ''} ${ratio.toFixed(2)}:1`);
  }
  return findings.join('; ');
}

// What the page's manifest lacks for the page to be installed as an app:
// a name, a start address and a display of its own, and icons that load at
// the sizes they claim, 192 and 512 px among them.
async function manifestProblems() {
  const link = document.querySelector('link[rel=manifest]');
  if (!link) return ['no manifest'];
  let manifest;
  try {
    manifest = await (await fetch(link.href)).json();
  } catch (error) {
    return [`the manifest does not load: ${error}`];
  }
  const problems = [];
  if (!manifest.name && !manifest.short_name) problems.push('no name');
  if (!manifest.start_url) problems.push('no start_url');
  if (!['standalone', 'fullscreen', 'minimal-ui'].includes(manifest.display)) problems.push(`display ${manifest.display}`);
  const sizes = [];
  for (const icon of manifest.icons || []) {
    const image = new Image();
    image.src = new URL(icon.src, link.href).href;
    try {
      await image.decode();
    } catch (error) {
      problems.push(`icon ${icon.src} does not load`);
      continue;
    }
    if (`${image.naturalWidth}x${image.naturalHeight}` !== icon.sizes) problems.push(`icon ${icon.src} is not ${icon.sizes}`);
    sizes.push(icon.sizes);
  }
  for (const size of ['192x192', '512x512']) if (!sizes.includes(size)) problems.push(`no ${size} icon`);
  return problems;
}

// ---- The control connection ----------------------------------------------------------

// SOCKET "-" is standard input and output, for scripts.
async function openControl() {
  if (socketPath === '-') return { input: process.stdin, write: (text) => process.stdout.write(text), end() {} };
  const control = createSocketServer();
  const socket = await new Promise((resolve) => {
    control.once('connection', resolve);
    control.listen(socketPath);
  });
  control.close();
  return { input: socket, write: (text) => socket.write(text), end: () => socket.end() };
}
const connection = await openControl();
connection.write('ready\n');
for await (const line of createInterface({ input: connection.input })) {
  const [name, ...words] = line.trim().split(' ');
  if (name === '') continue;
  if (name === 'quit') break;
  let answer;
  try {
    if (!Object.hasOwn(commands, name)) throw new Error(`unknown command ${name}`);
    const result = String(await commands[name](words.join(' '))).replace(/[\r\n]+/g, ' ');
    answer = result === '' || result.startsWith('\t') ? 'ok' + result : 'ok ' + result;
  } catch (error) {
    answer = 'error ' + oneLine(error.message || error);
  }
  connection.write(answer + '\n');
}
await close();
connection.end();
process.exit(0);
