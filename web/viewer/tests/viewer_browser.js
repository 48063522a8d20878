// The viewer page in Debian's Chromium (headless, puppeteer-core), driven
// line by line by a test (viewer_browser_test.py):
//   node viewer_browser.js NODE_MODULES PAGE_URL
// Every host but the page's own is unreachable to the browser, so the page
// must run from its folder alone. Commands on stdin:
//   key NAME [MS]   a key held MS wall milliseconds on the page (puppeteer's
//                   names: ArrowDown, Escape)
//   frame FILE      the emulator's frame on view as a binary PPM
//   shot FILE       the page as the browser shows it, PNG; reported with
//                   where the player's picture lies in it ({x, y, width, height})
//   notice          whether the sound notice is on view
//   quit            the browser closed; the driver exits 0
// Reports on stdout, one a line: "ready MS" (page opened to a running
// emulator, in wall milliseconds), "frame FILE", "shot FILE",
// "notice visible|hidden", "closed CODE SIGNAL" (how the browser ended),
// "console TEXT" (the page's errors, as JSON), "error TEXT".
"use strict";
const fs = require("fs");
const path = require("path");
const readline = require("readline");

const [modules, url] = process.argv.slice(2);
const puppeteer = require(path.join(path.resolve(modules), "puppeteer-core"));
const CHROMIUM = "/usr/bin/chromium";
const READY_TIMEOUT_MS = 60000;
const KEY_HOLD_MS = 100;  // unless told: long enough for a key loop that polls port 60h

function report(line) {
    process.stdout.write(line + "\n");
}

function ppm(width, height, rgba) {
    const rgb = Buffer.alloc(width * height * 3);
    for (let i = 0, o = 0; i < width * height * 4; i += 4) {
        rgb[o++] = rgba[i];
        rgb[o++] = rgba[i + 1];
        rgb[o++] = rgba[i + 2];
    }
    return Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`), rgb]);
}

async function main() {
    const host = new URL(url).hostname;
    const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--autoplay-policy=no-user-gesture-required",
        `--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE ${host}`];
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
    const profile = fs.mkdtempSync(path.join(require("os").tmpdir(), "viewer-chromium-"));
    const browser = await puppeteer.launch({
        executablePath: CHROMIUM, headless: true, args, userDataDir: profile,
        defaultViewport: {width: 800, height: 480},
    });
    const chromium = browser.process();
    const ended = new Promise((resolve) => chromium.once("exit", (code, signal) => resolve([code, signal])));
    try {
        const page = await browser.newPage();
        page.on("console", (m) => { if (m.type() === "error") report("console " + JSON.stringify(m.text())); });
        page.on("pageerror", (e) => report("console " + JSON.stringify(String(e))));
        const started = Date.now();
        await page.goto(url, {waitUntil: "load"});
        await page.waitForFunction(() => window.kestraline && window.kestraline.ci !== null,
            {timeout: READY_TIMEOUT_MS, polling: 50});
        report("ready " + (Date.now() - started));

        const commands = readline.createInterface({input: process.stdin});
        for await (const line of commands) {
            const [command, ...words] = line.trim().split(/\s+/);
            try {
                if (command === "key") {
                    await page.keyboard.down(words[0]);
                    await new Promise((r) => setTimeout(r, words[1] ? Number(words[1]) : KEY_HOLD_MS));
                    await page.keyboard.up(words[0]);
                    report("key " + words[0]);
                } else if (command === "frame") {
                    const f = await page.evaluate(async () => {
                        const image = await window.kestraline.ci.screenshot();
                        return {width: image.width, height: image.height, data: Array.from(image.data)};
                    });
                    fs.writeFileSync(words[0], ppm(f.width, f.height, f.data));
                    report("frame " + words[0]);
                } else if (command === "shot") {
                    await page.screenshot({path: words[0]});
                    const box = await page.$eval("#dos canvas", (e) => {
                        const r = e.getBoundingClientRect();
                        return {x: r.x, y: r.y, width: r.width, height: r.height};
                    });
                    report("shot " + words[0] + " " + JSON.stringify(box));
                } else if (command === "notice") {
                    const seen = await page.$eval("#notice", (e) => getComputedStyle(e).visibility !== "hidden");
                    report("notice " + (seen ? "visible" : "hidden"));
                } else if (command === "quit") {
                    commands.close();
                    break;
                } else {
                    report("error unknown command " + JSON.stringify(command));
                }
            } catch (e) {
                report("error " + JSON.stringify(String(e)));
            }
        }
    } finally {
        await browser.close();
        const [code, signal] = await ended;
        report(`closed ${code} ${signal}`);
        fs.rmSync(profile, {recursive: true, force: true});
    }
}

main().catch((e) => {
    report("error " + JSON.stringify(String(e)));
    process.exit(1);
});
