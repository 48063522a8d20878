// The page's telnet end: what it answers to each offer the board may make,
// what reaches the screen, and how the caller's bytes are escaped.
'use strict';

const assert = require('assert');
const { TelnetClient } = require('../telnet.js');

const IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
const BINARY = 0, ECHO = 1, SGA = 3, STATUS = 5, TTYPE = 24, NAWS = 31, LINEMODE = 34;
const naws80x25 = [IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE];
const ttypeXterm = [IAC, SB, TTYPE, 0, ...Buffer.from('XTERM'), IAC, SE];

// Each row: bytes from the board (fed in pieces), the screen's bytes, our answer.
const feedRows = [
  { name: 'plain text passes', in: [[72, 105]], data: [72, 105], reply: [] },
  { name: 'UTF-8 passes byte for byte', in: [[0xe2, 0x95, 0x90]], data: [0xe2, 0x95, 0x90], reply: [] },
  { name: 'IAC IAC is one data byte', in: [[1, IAC, IAC, 2]], data: [1, IAC, 2], reply: [] },
  { name: 'IAC IAC split over two frames', in: [[IAC], [IAC, 3]], data: [IAC, 3], reply: [] },
  { name: "the board's opening offers",
    in: [[IAC, WILL, ECHO, IAC, WILL, SGA, IAC, WILL, BINARY, IAC, DO, SGA, IAC, DO, BINARY, IAC, DO, NAWS]],
    data: [],
    reply: [IAC, DO, ECHO, IAC, DO, SGA, IAC, DO, BINARY, IAC, WILL, SGA, IAC, WILL, BINARY, IAC, WILL, NAWS,
      ...naws80x25] },
  { name: 'an offer repeated is answered once', in: [[IAC, WILL, ECHO, IAC, WILL, ECHO]], data: [],
    reply: [IAC, DO, ECHO] },
  { name: 'options we do not take are refused', in: [[IAC, WILL, STATUS, IAC, DO, LINEMODE]], data: [],
    reply: [IAC, DONT, STATUS, IAC, WONT, LINEMODE] },
  { name: 'a refusal of what is off needs no answer', in: [[IAC, WONT, ECHO, IAC, DONT, NAWS]], data: [], reply: [] },
  { name: 'the terminal type, when asked', in: [[IAC, DO, TTYPE, IAC, SB, TTYPE, 1, IAC, SE]], data: [],
    reply: [IAC, WILL, TTYPE, ...ttypeXterm] },
  { name: 'a type asked for before DO TTYPE is not told', in: [[IAC, SB, TTYPE, 1, IAC, SE, 65]], data: [65],
    reply: [] },
  { name: 'a command split inside its option', in: [[IAC, DO], [NAWS, 66]], data: [66],
    reply: [IAC, WILL, NAWS, ...naws80x25] },
  { name: 'other commands carry nothing for the screen', in: [[67, IAC, 241, IAC, 249, 68]], data: [67, 68],
    reply: [] },
  { name: 'a long subnegotiation is dropped to its end', in: [[IAC, SB, 99, ...new Array(500).fill(7), IAC, SE, 69]],
    data: [69], reply: [] },
];

for (const row of feedRows) {
  const telnet = new TelnetClient(80, 25, 'XTERM');
  const data = [], reply = [];
  for (const piece of row.in) {
    const out = telnet.feed(Uint8Array.from(piece));
    data.push(...out.data);
    reply.push(...out.reply);
  }
  assert.deepStrictEqual(data, row.data, row.name + ': data');
  assert.deepStrictEqual(reply, row.reply, row.name + ': reply');
}

// The caller's bytes, before and after we agreed to send 8-bit data.
const encodeRows = [
  { name: 'IAC doubled', binary: true, in: [1, IAC, 2], out: [1, IAC, IAC, 2] },
  { name: 'Enter in 8-bit mode is CR', binary: true, in: [13], out: [13] },
  { name: 'Enter before 8-bit mode is CR NUL', binary: false, in: [13], out: [13, 0] },
  { name: 'CR LF stays', binary: false, in: [13, 10], out: [13, 10] },
  { name: 'a cursor key passes', binary: false, in: [27, 91, 66], out: [27, 91, 66] },
];
for (const row of encodeRows) {
  const telnet = new TelnetClient(80, 25, 'XTERM');
  if (row.binary) telnet.feed(Uint8Array.from([IAC, DO, BINARY]));
  assert.deepStrictEqual([...telnet.encode(Uint8Array.from(row.in))], row.out, row.name);
}
console.log(`ok: ${feedRows.length + encodeRows.length} cases`);
