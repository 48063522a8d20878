#include "fake_pc.h"

#include <cstdio>
#include <cstring>

namespace fake {

namespace {
constexpr pc::Nanoseconds kAckNs = 1 * pc::kNsPerMs;        // keyboard's 0xFA
constexpr pc::Nanoseconds kSelfTestNs = 20 * pc::kNsPerMs;  // then 0xAA
}  // namespace

FakePc::FakePc() {
    machine.map_ports(0x3C0, 0x3DF, pc::PortHandlers{in_port, out_port, this});
    machine.map_ports(0x60, 0x60, pc::PortHandlers{in_port, out_port, this});
    machine.set_service(0x10, int10, this);
    machine.set_service(0x21, int21, this);
    machine.attach_text_memory(text);
    frame_event_ = machine.add_event(on_frame, this);
    machine.arm_event(frame_event_, kSampleLine * kLineNs);
    set_mode3();
    // set_mode3 counted itself; from here on the counter shows only the mode sets the program asks
    // for.
    mode_sets = 0;
}

FakePc::~FakePc() = default;

bool FakePc::in_retrace() const {
    const int line = static_cast<int>((machine.now() % kFrameNs) / kLineNs);
    return line >= kRetraceFirstLine && line < kRetraceFirstLine + kRetraceLines;
}

bool FakePc::display_disabled() const {
    const pc::Nanoseconds in_frame = machine.now() % kFrameNs;
    if (in_frame / kLineNs >= static_cast<pc::Nanoseconds>(kDisplayedLines)) return true;
    return in_frame % kLineNs >= kHorizontalDisplayNs;
}

// Bit 4 of register 7 moves up to bit 8, and bit 6 of register 9 to bit 9. After set_mode3 that
// gives 0xFF + 0x100 + 0x200 = 1023, which no line of the frame reaches.
uint16_t FakePc::line_compare() const {
    return static_cast<uint16_t>(crtc[0x18] | (crtc[0x07] & 0x10) << 4 | (crtc[0x09] & 0x40) << 3);
}

void FakePc::set_default_palette() {
    // Any fixed palette with full white in it; entry i gets (i, 2i, 3i) mod 64.
    for (int i = 0; i < 256; ++i) {
        dac[3 * i] = static_cast<uint8_t>(i % 64);
        dac[3 * i + 1] = static_cast<uint8_t>((2 * i) % 64);
        dac[3 * i + 2] = static_cast<uint8_t>((3 * i) % 64);
    }
    // Entry 15 would be (15, 30, 45) by the formula.
    dac[3 * 15] = dac[3 * 15 + 1] = dac[3 * 15 + 2] = 63;
}

void FakePc::set_mode3() {
    ++mode_sets;
    for (size_t i = 0; i < sizeof text; i += 2) {
        text[i] = 0x20;
        text[i + 1] = 0x07;
    }
    std::memset(crtc, 0, sizeof crtc);
    crtc[0x07] = 0x1F;
    crtc[0x09] = 0x4F;
    crtc[0x18] = 0xFF;
    cursor_shape = 0x0D0E;
    cursor_position = 0;
    set_default_palette();
    std::memset(font, 0xAA, sizeof font);  // the built-in font
}

// Merges scripted keys and keyboard replies by time, a key first on a tie, and takes everything
// due up to now. Port 0x60 then holds just the last byte, but each make on the way has been
// counted in type_ahead. Only the next key is looked at, so a script must be in time order.
void FakePc::deliver_keys() {
    const pc::Nanoseconds now = machine.now();
    for (;;) {
        // An empty queue gets the largest time, which is never due, so the loop ends when both are
        // used up.
        pc::Nanoseconds key_at = next_key_ < keys_.size() ? keys_[next_key_].at_ms * pc::kNsPerMs : ~pc::Nanoseconds{0};
        pc::Nanoseconds reply_at = replies_.empty() ? ~pc::Nanoseconds{0} : replies_.front().first;
        if (key_at > now && reply_at > now) return;
        if (key_at <= reply_at) {
            port60_ = keys_[next_key_++].byte;
            // Bytes from 0x80 up are breaks or prefixes and put no key into the buffer.
            if (port60_ != 0xE0 && port60_ < 0x80) ++type_ahead;
        } else {
            port60_ = replies_.front().second;
            replies_.erase(replies_.begin());
        }
    }
}

uint8_t FakePc::in_port(void* self_, uint16_t port) {
    FakePc& self = *static_cast<FakePc*>(self_);
    switch (port) {
    case 0x60: self.deliver_keys(); return self.port60_;
    // The index counts components, not entries, and wraps from 767 to 0, so 768 reads bring it
    // back to where it began.
    case 0x3C9: {
        const uint8_t v = self.dac[self.dac_read_];
        self.dac_read_ = (self.dac_read_ + 1) % 768;
        return v;
    }
    case 0x3D5: return self.crtc_index_ < sizeof self.crtc ? self.crtc[self.crtc_index_] : 0xFF;
    case 0x3DA: return static_cast<uint8_t>((self.in_retrace() ? 0x08 : 0) | (self.display_disabled() ? 0x01 : 0));
    default: return 0xFF;
    }
}

void FakePc::out_port(void* self_, uint16_t port, uint8_t value) {
    FakePc& self = *static_cast<FakePc*>(self_);
    // Recorded before the write takes effect, with the retrace state of that moment, so tests can
    // check when a register was touched.
    if (port != 0x60) self.writes.push_back(PortWrite{self.machine.now(), port, value, self.in_retrace()});
    switch (port) {
    case 0x60:
        // A keyboard reset is answered twice: the acknowledge after 1 ms and the self-test result
        // 20 ms after the command.
        if (value == 0xFF) {
            ++self.keyboard_resets;
            self.replies_.push_back({self.machine.now() + kAckNs, 0xFA});
            self.replies_.push_back({self.machine.now() + kSelfTestNs, 0xAA});
        }
        break;
    case 0x3C7: self.dac_read_ = 3 * value; break;
    case 0x3C8: self.dac_write_ = 3 * value; break;
    case 0x3C9:
        self.dac[self.dac_write_] = value & 0x3F;
        self.dac_write_ = (self.dac_write_ + 1) % 768;
        break;
    case 0x3D4: self.crtc_index_ = value; break;
    case 0x3D5:
        if (self.crtc_index_ < sizeof self.crtc) self.crtc[self.crtc_index_] = value;
        break;
    default: break;
    }
}

void FakePc::on_frame(void* self_, pc::Nanoseconds when) {
    FakePc& self = *static_cast<FakePc*>(self_);
    Frame f;
    f.start = self.start_address();
    f.preset = self.crtc[0x08];
    f.line_compare = self.line_compare();
    f.up_indicator = self.text[2 * 37 + 1];
    f.down_indicator = self.text[2 * 39 + 1];
    // Called before the frame is stored, so what the hook fills in is kept.
    if (self.on_each_frame) self.on_each_frame(f);
    self.frames.push_back(f);
    self.machine.arm_event(self.frame_event_, when + kFrameNs);
}

void FakePc::int10(void* self_, cpu_regs& r) {
    FakePc& self = *static_cast<FakePc*>(self_);
    char line[64];
    std::snprintf(line, sizeof line, "int10 ax=%04X bx=%04X cx=%04X dx=%04X", r.ax, r.bx, r.cx, r.dx);
    self.bios.push_back(line);
    // Palette and font services are told apart by all of AX; the rest need only AH, whatever AL
    // holds.
    switch (r.ax) {
    case 0x1017: std::memcpy(r.far_ptr, self.dac + 3 * r.bx, 3 * r.cx); return;
    case 0x1012: {
        std::memcpy(self.dac + 3 * r.bx, r.far_ptr, 3 * r.cx);
        SetPalette s;
        s.at = self.machine.now();
        // Keeps all 256 entries even when the call sets fewer.
        std::memcpy(s.rgb, self.dac, 768);
        self.set_palettes.push_back(s);
        return;
    }
    case 0x1100: std::memcpy(self.font + 32 * r.dx, r.far_ptr, static_cast<size_t>(r.cx) * (r.bx >> 8)); return;
    default: break;
    }
    switch (r.ax >> 8) {
    case 0x00:
        self.set_mode3();
        self.mode_set_times.push_back(self.machine.now());
        // The number of frames so far is also the index of the first frame sampled after this mode
        // set.
        self.mode_set_frames.push_back(self.frames.size());
        break;
    case 0x01: self.cursor_shape = r.cx; break;
    case 0x02: self.cursor_position = r.dx; break;
    case 0x03:
        r.cx = self.cursor_shape;
        r.dx = self.cursor_position;
        break;
    // Treated as a window clear whatever line count AL holds: CX is the top left corner, DX the
    // bottom right, both included, and BH the attribute.
    case 0x06:
        for (int row = r.cx >> 8; row <= r.dx >> 8; ++row)
            for (int col = r.cx & 0xFF; col <= (r.dx & 0xFF); ++col) {
                self.text[160 * row + 2 * col] = 0x20;
                self.text[160 * row + 2 * col + 1] = static_cast<uint8_t>(r.bx >> 8);
            }
        break;
    default: break;
    }
}

void FakePc::int21(void* self_, cpu_regs& r) {
    FakePc& self = *static_cast<FakePc*>(self_);
    if (r.ax >> 8 == 0x0C) {
        // Keys already due but not yet read must be counted first; otherwise they would turn up in
        // type_ahead after the flush.
        self.deliver_keys();
        self.type_ahead = 0;
        ++self.flushes;
    }
}

}  // namespace fake
