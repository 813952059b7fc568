// Drives the browser build in Debian's Chromium for the web tests: serves the
// page and a scene directory on 127.0.0.1, opens the page, holds keys, takes
// screenshots of the canvas and reads what the page says.
//
//     node driver.mjs PAGE_DIR SCENE_DIR PROFILE_DIR
//
// It prints "ready" once Chromium runs, then takes one command a line on stdin
// and answers each with one line, "ok" and what was asked for, or "error" and
// why:
//
//     open PATH       loads PATH (e.g. /norvale.html?map=/scene/a.map)
//     shot FILE       writes a PNG of the canvas as shown to FILE
//     page-shot FILE  writes a PNG of the page (its body and margin) to FILE
//     down KEY        holds KEY (a Playwright key name: ArrowDown, w, ...)
//     up KEY          lets KEY go
//     exit-status     the exit status the page reports, or "none"
//     status-text     the page's status line
//     messages        what the page wrote to the console since it was opened,
//                     each message after a tab
//     quit            closes the browser and ends
//
// Chromium is found on PATH, or named by $CHROMIUM. It is driven over a pipe,
// so it ends when this process does, however that ends; and this process ends
// when its stdin closes.
import { chromium } from 'playwright-core';

import { execFileSync } from 'node:child_process';
import { createReadStream, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, sep } from 'node:path';
import { createInterface } from 'node:readline';

const [pageDir, sceneDir, profileDir] = process.argv.slice(2);
if (!profileDir) {
  process.stderr.write('usage: node driver.mjs PAGE_DIR SCENE_DIR PROFILE_DIR\n');
  process.exit(2);
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', 'command -v "$0"', name], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on PATH; name one with CHROMIUM=/path/to/chromium');
}

// ---- The server: the page at /, the scene at /scene/ -------------------------

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png' };

function fileFor(url) {
  const path = decodeURIComponent(new URL(url, 'http://host').pathname);
  const [root, rest] = path.startsWith('/scene/') ? [sceneDir, path.slice(7)] : [pageDir, path.slice(1)];
  const file = normalize(join(root, rest));
  return file.startsWith(normalize(root) + sep) ? file : null;
}

const server = createServer((request, response) => {
  const file = fileFor(request.url);
  let size = -1;
  try {
    if (file) size = statSync(file).isFile() ? statSync(file).size : -1;
  } catch {
    size = -1;
  }
  if (size < 0) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, {
    'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
    'Content-Length': size,
    'Cache-Control': 'no-store',
  });
  createReadStream(file).pipe(response);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

// ---- The browser ----------------------------------------------------------------

const isRoot = process.getuid?.() === 0;
const context = await chromium.launchPersistentContext(profileDir, {
  executablePath: findChromium(),
  headless: true,
  // Chromium will not start as root with its sandbox; a user keeps it.
  chromiumSandbox: !isRoot,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
  viewport: { width: 1000, height: 900 },
  deviceScaleFactor: 1,
});
const page = context.pages()[0] || (await context.newPage());
const messages = [];
page.on('console', (message) => messages.push(`${message.type()}: ${message.text()}`));
page.on('pageerror', (error) => messages.push(`error: ${error.message} ${error.stack}`));

async function close() {
  await context.close().catch(() => {});
  server.close();
  server.closeAllConnections();
}

const oneLine = (text) => String(text).replace(/[\t\r\n]+/g, ' ');

const commands = {
  async open(path) {
    messages.length = 0;
    await page.goto(origin + path, { waitUntil: 'load' });
    return '';
  },
  async shot(file) {
    const box = await page.locator('#canvas').boundingBox();
    if (!box || [box.x, box.y, box.width, box.height].some((v) => !Number.isInteger(v))) {
      throw new Error(`the canvas is not on whole pixels: ${JSON.stringify(box)}`);
    }
    await page.screenshot({ path: file, clip: box, animations: 'disabled', caret: 'initial' });
    return '';
  },
  async 'page-shot'(file) {
    const clip = await page.evaluate(() => {
      const body = document.body.getBoundingClientRect();
      const margin = parseInt(getComputedStyle(document.body).marginLeft, 10);
      return { x: 0, y: 0, width: Math.ceil(body.right) + margin, height: Math.ceil(body.bottom) + margin };
    });
    await page.screenshot({ path: file, clip, animations: 'disabled', caret: 'initial' });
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
  async 'exit-status'() {
    return page.evaluate(() => document.body.dataset.exitStatus ?? 'none');
  },
  async 'status-text'() {
    return page.evaluate(() => document.getElementById('status').textContent);
  },
  async messages() {
    return messages.map((message) => '\t' + oneLine(message)).join('');
  },
};

process.stdout.write('ready\n');
for await (const line of createInterface({ input: process.stdin })) {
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
  process.stdout.write(answer + '\n');
}
await close();
process.exit(0);
