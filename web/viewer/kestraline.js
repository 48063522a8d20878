// Plays kestraline.jsdos (KESTRAL.EXE at fixed cycles) with the js-dos
// player and its DOSBox core, all served from this folder. Browsers start
// sound only after a key or a click: the notice says so and goes then.
"use strict";
(function () {
    const notice = document.getElementById("notice");
    const played = () => notice.classList.add("played");
    document.addEventListener("keydown", played, {once: true, capture: true});
    document.addEventListener("pointerdown", played, {once: true, capture: true});

    // What the browser tests read: the emulator once it runs.
    window.kestraline = {ci: null};
    Dos(document.getElementById("dos"), {
        url: "kestraline.jsdos",
        pathPrefix: "js-dos/emulators/",
        backend: "dosbox",          // needs no cross-origin isolation, unlike DOSBox-X
        backendLocked: true,
        workerThread: true,
        kiosk: true,                // the program alone, no side bar
        autoStart: true,
        noCloud: true,
        mouseCapture: false,
        imageRendering: "pixelated",
        onEvent: (event, ci) => {
            if (event === "ci-ready") window.kestraline.ci = ci;
        },
    });
})();
