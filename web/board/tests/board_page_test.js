// The board's page in headless Chromium, calling pexhost --web with the
// sample BBS: the lightbar is drawn (its bar blue in the screenshot's
// pixels), Down and Enter show the file areas screen, a caller beyond the
// node cap sees the busy line, and closing the tab ends the node with
// exit 0. Exits 77 (skipped) while pexhost has no --web.
//
//   node board_page_test.js PEXHOST PEX_DIR HOME WEB_ROOT NODE_MODULES
// With BOARD_STANDIN=1 it calls pexhost --listen through the stand-in
// server in ../tools instead (for working on the page alone).
'use strict';

const assert = require('assert');
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const [pexhost, pexDir, home, webRoot, nodeModules] = process.argv.slice(2);
if (!nodeModules) {
  console.error('usage: node board_page_test.js PEXHOST PEX_DIR HOME WEB_ROOT NODE_MODULES');
  process.exit(2);
}
const puppeteer = require(path.resolve(nodeModules, 'puppeteer-core'));
const kSkip = 77;
const kWaitMs = 20000;  // for any one thing to show
const kBarBlue = [0x00, 0x00, 0xaa];  // VGA blue, the sample lightbar's tagback=1
const kBarPalette = 4;                // ANSI blue, as the host sends background 1
// The sample main menu's lightbar (sample/lumette/main.lmn): 1-based cells.
const kItems = [
  { x: 12, y: 11, text: ' M  Message areas      ' },
  { x: 12, y: 13, text: ' F  File areas         ' },
];
const kBarWidth = kItems[0].text.length;
const standin = process.env.BOARD_STANDIN === '1';

// A child whose stdout and stderr are kept; waits on its text and its end.
// A stand-in server ends by SIGTERM; pexhost must exit 0 on it.
class Child {
  constructor(command, args, endsBySignal = false) {
    this.text = '';
    this.endsBySignal = endsBySignal;
    this.wake = () => {};
    this.process = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    this.ended = new Promise((resolve) => this.process.on('exit', (code, signal) => {
      this.exited = true;
      this.wake();
      resolve({ code, signal });
    }));
    for (const stream of [this.process.stdout, this.process.stderr]) {
      stream.setEncoding('utf8');
      stream.on('data', (chunk) => { this.text += chunk; this.wake(); });
    }
  }
  async waitFor(pattern, what) {
    const timer = setTimeout(() => this.wake(), kWaitMs);
    const start = Date.now();
    try {
      while (!pattern.test(this.text)) {
        if (this.exited || Date.now() - start >= kWaitMs) throw new Error(`no ${what} in:\n${this.text}`);
        await new Promise((resolve) => { this.wake = resolve; });
      }
    } finally {
      clearTimeout(timer);
    }
    return this.text.match(pattern);
  }
  async stop() {
    if (!this.exited) this.process.kill('SIGTERM');
    const end = await this.ended;
    const clean = this.endsBySignal ? end.signal === 'SIGTERM' || end.code === 0 : end.code === 0;
    assert(clean, `${this.process.spawnargs[0]} ended ${JSON.stringify(end)}:\n${this.text}`);
  }
}

function userArgs() {
  return process.getuid() === 0 ? ['--user', 'nobody'] : [];
}

async function startBoard(children) {
  const common = ['--pex-dir', pexDir, '--nodes', '1', ...userArgs()];
  const listening = /listening[^\n]* on 127\.0\.0\.1:(\d+)/;
  if (!standin) {
    const board = new Child(pexhost, ['--web', '127.0.0.1:0', '--web-root', webRoot, ...common, home]);
    children.push(board);
    return { log: board, port: Number((await board.waitFor(listening, 'listening line'))[1]) };
  }
  const board = new Child(pexhost, ['--listen', '127.0.0.1:0', '--charset', 'utf8', ...common, home]);
  children.push(board);
  const telnetPort = (await board.waitFor(listening, 'listening line'))[1];
  const bridge = new Child(process.execPath, [path.join(__dirname, '..', 'tools', 'standin_server.js'), '0', webRoot,
    telnetPort], true);
  children.push(bridge);
  return { log: board, port: Number((await bridge.waitFor(listening, 'stand-in line'))[1]) };
}

// The text of row y (0-based) and the item drawn on the bar's background.
const rowText = (page, y) => page.evaluate((row) => window.board.term.buffer.active.getLine(row)
  .translateToString(true), y);
const highlighted = (page) => page.evaluate((items, blue) => {
  const buffer = window.board.term.buffer.active;
  const found = items.map((item, i) => {
    const cell = buffer.getLine(item.y - 1).getCell(item.x - 1);
    return cell.isBgPalette() && cell.getBgColor() === blue ? i + 1 : 0;
  }).filter((i) => i);
  return found.length === 1 ? found[0] : 0;
}, kItems, kBarPalette);

async function waitUntil(what, check) {
  const start = Date.now();
  for (;;) {
    if (await check()) return;
    if (Date.now() - start > kWaitMs) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setImmediate(resolve));
  }
}

// Share of a cell's pixels in the screenshot that are the bar's blue.
async function blueShare(page, png, x, y) {
  return page.evaluate(async (data, column, row, blue) => {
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
    const w = screen.width / 80, h = screen.height / 25;
    const left = Math.round((screen.left + column * w) * scale), top = Math.round((screen.top + row * h) * scale);
    const pixels = context.getImageData(left, top, Math.floor(w * scale), Math.floor(h * scale)).data;
    let match = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      if (Math.abs(pixels[i] - blue[0]) + Math.abs(pixels[i + 1] - blue[1]) + Math.abs(pixels[i + 2] - blue[2]) < 24) ++match;
    }
    return match / (pixels.length / 4);
  }, png, x, y, kBarBlue);
}

async function main() {
  if (!standin && !execFileSync(pexhost, ['--help'], { encoding: 'utf8' }).includes('--web')) {
    console.log('pexhost has no --web yet: skipped');
    return kSkip;
  }
  const children = [];
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'board_chromium_'));
  let browser;
  try {
    const { log, port } = await startBoard(children);
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
    if (process.getuid() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, args,
      defaultViewport: { width: 900, height: 560 } });
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${port}/`);

    // The lightbar, its first item on the bar.
    await waitUntil('the lightbar', async () => (await rowText(page, kItems[1].y - 1)).includes(kItems[1].text.trim())
      && await highlighted(page) === 1);
    const renderer = await page.evaluate(() => window.board.renderer);
    const shot = await page.screenshot({ encoding: 'base64' });
    fs.writeFileSync('board_page.png', Buffer.from(shot, 'base64'));  // in the test's folder, to look at
    const onBar = await blueShare(page, shot, kItems[0].x - 1 + kBarWidth - 2, kItems[0].y - 1);
    const offBar = await blueShare(page, shot, kItems[1].x - 1 + kBarWidth - 2, kItems[1].y - 1);
    console.log(`renderer ${renderer}; blue share on the bar ${onBar.toFixed(2)}, off it ${offBar.toFixed(2)}`);
    assert(onBar > 0.9, `the bar's cell is not drawn blue (${onBar})`);
    assert(offBar < 0.1, `a cell off the bar is drawn blue (${offBar})`);

    // A second caller, over the one node: the busy line on its page.
    const second = await browser.newPage();
    await second.goto(`http://127.0.0.1:${port}/`);
    await waitUntil('the busy line', () => second.evaluate(() => document.getElementById('status').className === 'busy'));
    console.log('second caller:', await second.evaluate(() => document.getElementById('status').textContent));
    await second.close();

    // Down, then Enter: the file areas screen.
    await page.keyboard.press('ArrowDown');
    await waitUntil('the bar on the second item', async () => await highlighted(page) === 2);
    await page.keyboard.press('Enter');
    await waitUntil('the file areas screen', async () => (await rowText(page, 1)).slice(3, 13) === 'File areas');

    // Closing the tab hangs up: the node ends cleanly.
    await page.close();
    await log.waitFor(/node 1 end [^\n]*, exit 0/, 'clean end of node 1');
    assert(!/exit [1-9]|killed by signal|Sanitizer|runtime error/.test(log.text), log.text);
    console.log('ok');
    return 0;
  } finally {
    if (browser) await browser.close();
    for (const child of children.reverse()) await child.stop();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().then((code) => process.exit(code), (error) => {
  console.error(error.stack || error);
  process.exit(1);
});
