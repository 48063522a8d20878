// A stand-in for pexhost --web while developing the page: serves the page's
// folder over HTTP and bridges each WebSocket at /ws to a telnet listener
// (pexhost --listen --charset utf8). Loopback only; not for callers.
//
//   node standin_server.js PORT WEB_ROOT TELNET_PORT
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const net = require('net');
const path = require('path');

const [port, webRoot, telnetPort] = [Number(process.argv[2]), process.argv[3], Number(process.argv[4])];
if (Number.isNaN(port) || !webRoot || !telnetPort) {
  console.error('usage: node standin_server.js PORT WEB_ROOT TELNET_PORT');
  process.exit(2);
}
const kWebSocketGuid = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11';  // RFC 6455, 1.3
const kTypes = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

const server = http.createServer((request, response) => {
  const name = request.url === '/' ? 'index.html' : path.basename(request.url.split('?')[0]);
  fs.readFile(path.join(webRoot, name), (error, body) => {
    if (error) { response.writeHead(404); response.end(); return; }
    response.writeHead(200, { 'Content-Type': kTypes[path.extname(name)] || 'application/octet-stream' });
    response.end(body);
  });
});

function frame(opcode, payload) {
  const n = payload.length;
  const head = n < 126 ? Buffer.from([0x80 | opcode, n])
    : Buffer.from([0x80 | opcode, 126, n >> 8, n & 0xff]);
  return Buffer.concat([head, payload]);
}

server.on('upgrade', (request, socket) => {
  const key = request.headers['sec-websocket-key'];
  if (request.url !== '/ws' || !key) { socket.end('HTTP/1.1 400 Bad Request\r\n\r\n'); return; }
  const accept = crypto.createHash('sha1').update(key + kWebSocketGuid).digest('base64');
  const protocol = (request.headers['sec-websocket-protocol'] || '').includes('telnet')
    ? 'Sec-WebSocket-Protocol: telnet\r\n' : '';
  socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
               `Sec-WebSocket-Accept: ${accept}\r\n${protocol}\r\n`);
  const line = net.connect(telnetPort, '127.0.0.1');
  line.on('data', (bytes) => {
    for (let at = 0; at < bytes.length; at += 65535) socket.write(frame(2, bytes.subarray(at, at + 65535)));
  });
  line.on('close', () => { socket.end(frame(8, Buffer.from([0x03, 0xe8]))); });
  line.on('error', () => socket.destroy());
  let pending = Buffer.alloc(0);
  socket.on('data', (bytes) => {
    pending = Buffer.concat([pending, bytes]);
    for (;;) {  // client frames: masked, short (the page sends keys)
      if (pending.length < 2) return;
      const opcode = pending[0] & 0x0f;
      let n = pending[1] & 0x7f, at = 2;
      if (n === 126) { if (pending.length < 4) return; n = pending.readUInt16BE(2); at = 4; }
      else if (n === 127) { socket.destroy(); line.destroy(); return; }
      if (pending.length < at + 4 + n) return;
      const mask = pending.subarray(at, at + 4);
      const payload = Buffer.from(pending.subarray(at + 4, at + 4 + n));
      for (let i = 0; i < n; ++i) payload[i] ^= mask[i & 3];
      pending = pending.subarray(at + 4 + n);
      if (opcode === 8) { line.end(); socket.end(frame(8, Buffer.alloc(0))); return; }
      if (opcode === 2) line.write(payload);
    }
  });
  socket.on('close', () => line.destroy());
  socket.on('error', () => line.destroy());
});

server.listen(port, '127.0.0.1', () => console.log(`stand-in listening on 127.0.0.1:${server.address().port}`));
