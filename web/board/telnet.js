// The caller's end of a telnet line, as the board's page speaks it over a
// binary WebSocket: bytes from the board go in, the screen's bytes and our
// answers come out. We take the board's echo, go-ahead suppression and
// 8-bit data, tell our window (NAWS) and terminal type (TTYPE), and refuse
// the rest. An option is answered only when its state changes, so two ends
// cannot loop (RFC 1143).
'use strict';

(function (exports) {
  const IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
  const BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;  // RFC 856, 857, 858, 1091, 1073
  const TTYPE_IS = 0, TTYPE_SEND = 1;
  const kSbLimitBytes = 64;  // longer subnegotiations are read to their end and dropped

  // What we let the board do (its WILL), and what we do when asked (its DO).
  const kBoardMay = new Set([BINARY, ECHO, SGA]);
  const kWeWill = new Set([BINARY, SGA, NAWS, TTYPE]);

  class TelnetClient {
    // columns x rows for NAWS; terminalType for TTYPE.
    constructor(columns, rows, terminalType) {
      this.columns = columns;
      this.rows = rows;
      this.terminalType = terminalType;
      this.state = 'data';
      this.verb = 0;
      this.sb = [];
      this.remote = new Set();  // options the board has on
      this.local = new Set();   // options we have on
    }

    // Bytes from the board: returns { data, reply }, both Uint8Array.
    feed(bytes) {
      const data = [];
      const reply = [];
      for (const b of bytes) {
        switch (this.state) {
          case 'data':
            if (b === IAC) this.state = 'iac'; else data.push(b);
            break;
          case 'iac':
            if (b === IAC) { data.push(IAC); this.state = 'data'; }
            else if (b >= WILL && b <= DONT) { this.verb = b; this.state = 'verb'; }
            else if (b === SB) { this.sb = []; this.state = 'sb'; }
            else this.state = 'data';  // NOP, GA and the other commands carry nothing for the screen
            break;
          case 'verb':
            this.negotiate(this.verb, b, reply);
            this.state = 'data';
            break;
          case 'sb':
            if (b === IAC) this.state = 'sb_iac';
            else if (this.sb.length < kSbLimitBytes) this.sb.push(b);
            break;
          case 'sb_iac':
            if (b === SE) { this.subnegotiation(reply); this.state = 'data'; }
            else { if (b === IAC && this.sb.length < kSbLimitBytes) this.sb.push(IAC); this.state = 'sb'; }
            break;
        }
      }
      return { data: Uint8Array.from(data), reply: Uint8Array.from(reply) };
    }

    negotiate(verb, option, reply) {
      if (verb === WILL) {
        if (kBoardMay.has(option)) {
          if (!this.remote.has(option)) { this.remote.add(option); reply.push(IAC, DO, option); }
        } else {
          reply.push(IAC, DONT, option);
        }
      } else if (verb === WONT) {
        if (this.remote.delete(option)) reply.push(IAC, DONT, option);
      } else if (verb === DO) {
        if (kWeWill.has(option)) {
          if (!this.local.has(option)) { this.local.add(option); reply.push(IAC, WILL, option); }
          if (option === NAWS) this.pushWindow(reply);
        } else {
          reply.push(IAC, WONT, option);
        }
      } else if (verb === DONT) {
        if (this.local.delete(option)) reply.push(IAC, WONT, option);
      }
    }

    subnegotiation(reply) {
      if (this.sb[0] === TTYPE && this.sb[1] === TTYPE_SEND && this.local.has(TTYPE)) {
        reply.push(IAC, SB, TTYPE, TTYPE_IS);
        for (const c of this.terminalType) reply.push(c.charCodeAt(0) & 0x7f);
        reply.push(IAC, SE);
      }
    }

    pushWindow(reply) {
      reply.push(IAC, SB, NAWS);
      for (const n of [this.columns >> 8, this.columns & 0xff, this.rows >> 8, this.rows & 0xff]) {
        reply.push(n);
        if (n === IAC) reply.push(IAC);
      }
      reply.push(IAC, SE);
    }

    // The caller's bytes for the board: IAC doubled, and a CR followed by
    // NUL unless we send 8-bit data (a bare CR is not a telnet line end).
    encode(bytes) {
      const out = [];
      for (let i = 0; i < bytes.length; ++i) {
        const b = bytes[i];
        out.push(b);
        if (b === IAC) out.push(IAC);
        else if (b === 13 && !this.local.has(BINARY) && bytes[i + 1] !== 10) out.push(0);
      }
      return Uint8Array.from(out);
    }
  }

  exports.TelnetClient = TelnetClient;
})(typeof module === 'object' && module.exports ? module.exports : window);
