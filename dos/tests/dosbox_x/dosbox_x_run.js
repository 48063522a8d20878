// DOSBox-X (the WebAssembly core of the npm package "emulators") under node,
// offline, driven line by line by a test (dosbox_x_test.py):
//   node dosbox_x_run.js NODE_MODULES DRIVE_DIR DOSBOX_CONF
// The files of DRIVE_DIR are drive C:, DOSBOX_CONF the configuration (its
// [autoexec] mounts C: and runs the test's batch file). Commands on stdin:
//   key CODE down|up     a key event (js-dos key codes)
//   shot FILE            the frame on view as a binary PPM
//   fetch NAME FILE      C:\NAME copied out to FILE
//   quit                 the emulator stopped, exit code 0
// Reports on stdout, one a line: "ready", "stdout TEXT" (what DOS prints, as
// JSON), "shot FILE", "fetched FILE", "missing NAME", "error TEXT".
"use strict";
const fs = require("fs");
const path = require("path");
const readline = require("readline");

const [modules, drive, confFile] = process.argv.slice(2).map((p) => path.resolve(p));
require(path.join(modules, "emulators"));
const emulators = global.emulators;
emulators.pathPrefix = path.join(modules, "emulators", "dist") + "/";

function report(line) {
    process.stdout.write(line + "\n");
}

function ppm(width, height, rgb) {
    return Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`), Buffer.from(rgb.buffer, rgb.byteOffset, width * height * 3)]);
}

async function main() {
    const init = [{dosboxConf: fs.readFileSync(confFile, "utf8"), jsdosConf: {version: "8"}}];
    for (const name of fs.readdirSync(drive))
        init.push({path: name, contents: new Uint8Array(fs.readFileSync(path.join(drive, name)))});
    const ci = await emulators.dosboxXNode(init);
    let frame = null;
    ci.events().onFrame((rgb) => { frame = rgb; });
    ci.events().onStdout((text) => report("stdout " + JSON.stringify(text)));
    report("ready");
    const commands = readline.createInterface({input: process.stdin});
    for await (const line of commands) {
        const [command, ...words] = line.trim().split(/\s+/);
        try {
            if (command === "key") {
                ci.sendKeyEvent(Number(words[0]), words[1] === "down");
            } else if (command === "shot") {
                if (!frame) {
                    report("error no frame yet");
                    continue;
                }
                fs.writeFileSync(words[0], ppm(ci.width(), ci.height(), frame));
                report("shot " + words[0]);
            } else if (command === "fetch") {
                const tree = await ci.fsTree();
                if (!(tree.nodes || []).some((n) => n.name.toUpperCase() === words[0].toUpperCase())) {
                    report("missing " + words[0]);
                    continue;
                }
                fs.writeFileSync(words[1], await ci.fsReadFile(words[0]));
                report("fetched " + words[1]);
            } else if (command === "quit") {
                break;
            } else {
                report("error unknown command " + JSON.stringify(command));
            }
        } catch (e) {
            report("error " + JSON.stringify(String(e && e.message || e)));
        }
    }
    await ci.exit();
    process.exit(0);
}

main().catch((e) => {
    report("error " + JSON.stringify(String(e && e.stack || e)));
    process.exit(2);
});
