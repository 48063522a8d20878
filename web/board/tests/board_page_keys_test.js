// The board's page in headless Chromium with its WebSocket played by the
// test (no board behind it): the telnet answers it sends, the bytes each key
// a caller uses sends, box drawing and blocks filling whole cells in the
// screenshot, the busy and the ended line, and the hang-up on leaving.
//
//   node board_page_keys_test.js WEB_ROOT NODE_MODULES
'use strict';

const assert = require('assert');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const [webRoot, nodeModules] = process.argv.slice(2);
if (!nodeModules) {
  console.error('usage: node board_page_keys_test.js WEB_ROOT NODE_MODULES');
  process.exit(2);
}
const puppeteer = require(path.resolve(nodeModules, 'puppeteer-core'));
const kWaitMs = 20000;
const IAC = 255, DO = 253, WILL = 251, SB = 250, SE = 240, BINARY = 0, ECHO = 1, NAWS = 31, TTYPE = 24;

// Each key as puppeteer names it, and the bytes a terminal sends for it
// (8-bit mode agreed, cursor keys in normal mode).
const kKeys = [
  { key: 'ArrowUp', bytes: '\x1b[A' }, { key: 'ArrowDown', bytes: '\x1b[B' },
  { key: 'ArrowRight', bytes: '\x1b[C' }, { key: 'ArrowLeft', bytes: '\x1b[D' },
  { key: 'Home', bytes: '\x1b[H' }, { key: 'End', bytes: '\x1b[F' },
  { key: 'Escape', bytes: '\x1b' }, { key: 'Enter', bytes: '\r' }, { key: 'Tab', bytes: '\t' },
  { key: 'F1', bytes: '\x1bOP' }, { key: 'g', bytes: 'g' },
  // The keypad's digits with NumLock on (puppeteer's own layout has it off).
  ...[['8', 104], ['2', 98], ['4', 100], ['6', 102]].map(([digit, keyCode]) => ({
    key: `Numpad${digit}`, bytes: digit,
    event: { key: digit, code: `Numpad${digit}`, windowsVirtualKeyCode: keyCode, location: 3, text: digit } })),
];

// A key pressed as Chromium's input would deliver it.
async function press(page, cdp, { key, event }) {
  if (!event) return page.keyboard.press(key);
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', ...event });
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...event, text: undefined });
}

// The page's WebSocket, replaced before the page runs: it opens at once,
// records what is sent, and the test makes it receive and close.
function fakeSocket() {
  class FakeSocket {
    constructor(url, protocols) {
      window.fakeSocket = this;
      this.url = url;
      this.protocols = protocols;
      this.readyState = 0;
      this.sent = [];
      this.listeners = {};
      queueMicrotask(() => { this.readyState = 1; this.emit('open', {}); });
    }
    addEventListener(type, listener) { (this.listeners[type] = this.listeners[type] || []).push(listener); }
    emit(type, event) { for (const listener of this.listeners[type] || []) listener(event); }
    send(bytes) { this.sent.push(...new Uint8Array(bytes)); }
    close(code) { this.closedWith = code; this.readyState = 3; this.emit('close', { code }); }
    receive(bytes) { this.emit('message', { data: Uint8Array.from(bytes).buffer }); }
  }
  FakeSocket.OPEN = 1;
  window.WebSocket = FakeSocket;
}

function serve(root) {
  const server = http.createServer((request, response) => {
    const name = request.url === '/' ? 'index.html' : path.basename(request.url);
    fs.readFile(path.join(root, name), (error, body) => {
      response.writeHead(error ? 404 : 200);
      response.end(error ? '' : body);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function waitUntil(what, check) {
  const start = Date.now();
  for (;;) {
    if (await check()) return;
    if (Date.now() - start > kWaitMs) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setImmediate(resolve));
  }
}

async function openPage(browser, port) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(fakeSocket);
  await page.goto(`http://127.0.0.1:${port}/`);
  await waitUntil('the page', () => page.evaluate(() => !!window.board && window.fakeSocket.readyState === 1));
  return page;
}

const receive = (page, bytes) => page.evaluate((b) => window.fakeSocket.receive(b), [...bytes]);
const takeSent = (page) => page.evaluate(() => window.fakeSocket.sent.splice(0));
const statusLine = (page) => page.evaluate(() => ({
  text: document.getElementById('status').textContent, kind: document.getElementById('status').className }));

// The fraction of lit (not black) pixels in a band of cell (column, row):
// band is [top, bottom) and [left, right) as fractions of the cell.
async function litShare(page, png, column, row, band) {
  return page.evaluate(async (data, x, y, b) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + data;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
    const scale = image.width / window.innerWidth;
    const w = screen.width / 80 * scale, h = screen.height / 25 * scale;
    const left = Math.round(screen.left * scale + x * w + b.left * w);
    const top = Math.round(screen.top * scale + y * h + b.top * h);
    const width = Math.max(1, Math.round((b.right - b.left) * w)), height = Math.max(1, Math.round((b.bottom - b.top) * h));
    const pixels = context.getImageData(left, top, width, height).data;
    let lit = 0;
    for (let i = 0; i < pixels.length; i += 4) if (pixels[i] + pixels[i + 1] + pixels[i + 2] > 96) ++lit;
    return lit / (pixels.length / 4);
  }, png, column, row, band);
}

async function main() {
  const server = await serve(webRoot);
  const port = server.address().port;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'board_keys_chromium_'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  if (process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, args,
    defaultViewport: { width: 900, height: 560 } });
  try {
    const page = await openPage(browser, port);
    assert.strictEqual(await page.evaluate(() => window.fakeSocket.url), `ws://127.0.0.1:${port}/ws`);
    assert.deepStrictEqual(await page.evaluate(() => window.fakeSocket.protocols), ['telnet']);

    // The board's offers: answered, the window told as 80x25, the type as XTERM.
    await receive(page, [IAC, WILL, ECHO, IAC, WILL, BINARY, IAC, DO, BINARY, IAC, DO, NAWS, IAC, DO, TTYPE,
      IAC, SB, TTYPE, 1, IAC, SE]);
    assert.deepStrictEqual(await takeSent(page), [IAC, 253, ECHO, IAC, 253, BINARY, IAC, WILL, BINARY,
      IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE, IAC, WILL, TTYPE,
      IAC, SB, TTYPE, 0, ...Buffer.from('XTERM'), IAC, SE]);

    // Each key, as a terminal sends it.
    const cdp = await page.createCDPSession();
    for (const row of kKeys) {
      const { key, bytes } = row;
      await press(page, cdp, row);
      await waitUntil(`the bytes of ${key}`, async () => (await page.evaluate(() => window.fakeSocket.sent.length)) > 0);
      assert.strictEqual(Buffer.from(await takeSent(page)).toString('latin1'), bytes, key);
    }

    // Box drawing and blocks, as the host maps them for a UTF-8 caller:
    // a double line across row 3 (columns 10..29), full blocks at row 5.
    const art = '\x1b[2J\x1b[4;11H' + '\u2550'.repeat(20) + '\x1b[6;11H' + '\u2588'.repeat(4) +
      '\x1b[8;11H\u2591\u2592\u2593';
    await receive(page, Buffer.from(art, 'utf8'));
    await waitUntil('the art', () => page.evaluate(() =>
      window.board.term.buffer.active.getLine(5).translateToString(true).includes('\u2588\u2588')));
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const shot = await page.screenshot({ encoding: 'base64' });
    fs.writeFileSync('board_page_keys.png', Buffer.from(shot, 'base64'));  // in the test's folder, to look at
    const whole = { top: 0, bottom: 1, left: 0, right: 1 };
    // A block fills its cell, edge to edge, with no gap to the next row or column.
    assert((await litShare(page, shot, 11, 5, whole)) > 0.97, 'a full block does not fill its cell');
    // The double line reaches both edges of each cell it crosses (an unlit
    // column at a cell's edge would break it), and only its middle is lit.
    for (const column of [12, 20]) {
      for (const edge of [{ left: 0, right: 0.1 }, { left: 0.9, right: 1 }]) {
        const share = await litShare(page, shot, column, 3, { top: 0, bottom: 1, ...edge });
        assert(share > 0.05 && share < 0.6, `the double line at column ${column} has a gap at its edge (${share})`);
      }
    }
    assert((await litShare(page, shot, 12, 3, { top: 0, bottom: 0.2, left: 0, right: 1 })) < 0.05,
      'the double line is not in the middle of its cell');
    console.log('renderer', await page.evaluate(() => window.board.renderer));

    // Leaving the page hangs up.
    await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide')));
    assert.strictEqual(await page.evaluate(() => window.fakeSocket.closedWith), 1000);
    assert.strictEqual((await statusLine(page)).kind, 'ended');

    // The board's busy line, then its close: the busy line on the page.
    const busy = await openPage(browser, port);
    await receive(busy, Buffer.from('\r\nSorry, all nodes busy. Please call again later.\r\n'));
    await busy.evaluate(() => window.fakeSocket.close(1000));
    assert.deepStrictEqual(await statusLine(busy),
      { text: 'The board is busy: every node is taken. Please call again later.', kind: 'busy' });
    // A call that ends otherwise: the ended line.
    const ended = await openPage(browser, port);
    await receive(ended, Buffer.from('Goodbye!\r\n'));
    await ended.evaluate(() => window.fakeSocket.close(1000));
    assert.deepStrictEqual(await statusLine(ended),
      { text: 'The connection has ended. Reload the page to call again.', kind: 'ended' });
    console.log('ok');
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().then(() => process.exit(0), (error) => {
  console.error(error.stack || error);
  process.exit(1);
});
