// The board's terminal page: an 80x25 xterm.js screen on a binary
// WebSocket at /ws of the host that served the page, speaking telnet
// (telnet.js) as a caller's terminal program would.
'use strict';

(function () {
  const kColumns = 80, kRows = 25;  // the screen a board draws for
  const kTerminalType = 'XTERM';
  const kBusyText = 'all nodes busy';  // the host's line for a caller it turns away
  const kTailChars = 256;              // of the board's last text, to tell a busy board from a hang-up
  // The 16 colours of a VGA text screen, as the board's art expects them.
  const kVgaTheme = {
    background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000',
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
  };

  const status = document.getElementById('status');
  function show(text, kind) {
    status.textContent = text;
    status.className = kind || '';
  }

  const term = new Terminal({
    cols: kColumns, rows: kRows,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Consolas, monospace',
    fontSize: 16, lineHeight: 1, letterSpacing: 0,
    customGlyphs: true,           // box drawing and blocks fill their cells (WebGL renderer)
    drawBoldTextInBrightColors: true,
    scrollback: 0,
    theme: kVgaTheme,
  });
  term.open(document.getElementById('terminal'));
  let renderer = 'dom';
  try {
    const webgl = new WebglAddon.WebglAddon();
    webgl.onContextLoss(() => webgl.dispose());  // back to the DOM renderer
    term.loadAddon(webgl);
    renderer = 'webgl';
  } catch (e) {
    // No WebGL here: the DOM renderer draws box characters from the font.
  }
  term.focus();

  const telnet = new TelnetClient(kColumns, kRows, kTerminalType);
  const encoder = new TextEncoder();
  const tailDecoder = new TextDecoder();
  let tail = '';
  let opened = false;

  if (!location.host) {  // opened as a file: there is no board to call
    show('Open this page from the board\'s address (http://HOST:PORT/), not as a file.', 'ended');
    return;
  }
  const url = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws';
  const socket = new WebSocket(url, ['telnet']);
  socket.binaryType = 'arraybuffer';

  socket.addEventListener('open', () => {
    opened = true;
    show('Connected. Arrows, Enter, Esc, Tab and F1 go to the board.');
  });
  socket.addEventListener('message', (event) => {
    if (!(event.data instanceof ArrayBuffer)) return;  // the line carries bytes only
    const { data, reply } = telnet.feed(new Uint8Array(event.data));
    if (reply.length) socket.send(reply);
    if (data.length) {
      term.write(data);
      tail = (tail + tailDecoder.decode(data, { stream: true })).slice(-kTailChars);
    }
  });
  socket.addEventListener('close', () => {
    if (tail.includes(kBusyText)) show('The board is busy: every node is taken. Please call again later.', 'busy');
    else if (!opened) show('The board cannot be reached. Reload the page to try again.', 'ended');
    else show('The connection has ended. Reload the page to call again.', 'ended');
    term.options.cursorBlink = false;
  });

  term.onData((text) => {
    if (socket.readyState === WebSocket.OPEN) socket.send(telnet.encode(encoder.encode(text)));
  });
  // Hang up when the tab closes or the page is left.
  window.addEventListener('pagehide', () => socket.close(1000));

  window.board = { term, socket, renderer };  // for the browser test
})();
