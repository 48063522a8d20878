/*
 * Emulates a text-mode VGA adapter on the machine's virtual clock: port handlers and setters
 * change registers, palette and font, and two machine events per frame turn that state into
 * pixels. Where a change would show, changing() runs first: it draws the lines already begun with
 * the old state, then raises generation_ so that later lines no longer match their recorded
 * inputs. on_frame_start latches the frame's addresses and asks the sink whether to draw;
 * on_display_end draws what is left and hands the pixels over. draw_line carries the row address
 * and row scan from one line to the next, so lines have to be drawn once each, in rising order.
 * Status reads take a separate path through cached raster stretches and draw nothing.
 */
#include "video/vga.h"

#include <cstring>

namespace pc {

using namespace vga;

namespace {
// Dots are counted from the frame's first displayed line, so line n begins at n x kDotsPerLine.
constexpr uint64_t kRetraceStartDot = uint64_t{kRetraceStartLine} * kDotsPerLine;
constexpr uint64_t kRetraceEndDot = uint64_t{kRetraceEndLine} * kDotsPerLine;
constexpr uint64_t kDisplayEndDot = uint64_t{kDisplayedLines} * kDotsPerLine;
constexpr uint8_t kStatusBlank = kStatusDisplayDisabled;
constexpr uint8_t kStatusRetrace = kStatusDisplayDisabled | kStatusVerticalRetrace;
constexpr unsigned kCursorDots = 0x1FF;  // all 9 dots

// Below the displayed lines, by dot in the frame: the blank down to the
// vertical retrace, the retrace, and the blank to the frame's end.
struct Stretch {
    uint8_t status;
    // Counted from the frame's first dot and exclusive: the dot at end already belongs to the next
    // stretch.
    uint64_t end;
};
// Expects a dot at or past kDisplayEndDot: a smaller one would be reported as blank although it
// may lie in a line's active part.
constexpr Stretch below_display(uint64_t in_frame) {
    if (in_frame < kRetraceStartDot) return {kStatusBlank, kRetraceStartDot};
    if (in_frame < kRetraceEndDot) return {kStatusRetrace, kRetraceEndDot};
    return {kStatusBlank, kDotsPerFrame};
}
}  // namespace

// The machine keeps this as the context of its port handlers and events, so the object has to stay
// at its address while the machine can still call back.
Vga::Vga(Machine& machine)
    : machine_(machine), pixels_(static_cast<size_t>(kScreenWidth) * kScreenHeight), line_inputs_(kDisplayedLines) {
    machine_.attach_text_memory(text_);
    // The range is inclusive and wider than the registers handled: a port in it without a case
    // reads FFh and ignores writes.
    machine_.map_ports(kPortAttributeWrite, kPortGraphicsData, PortHandlers{in_port, out_port, this});
    machine_.map_ports(kPortCrtcIndex, kPortCrtcData, PortHandlers{in_port, out_port, this});
    // A status read resets the attribute flip-flop, which a second read leaves so: it can be peeked.
    machine_.map_ports(kPortInputStatus1, kPortInputStatus1, PortHandlers{in_status, out_port, this, peek_status});
    // Only registered here; set_frame_sink gives the frame event its first time, and
    // on_frame_start then keeps both going.
    frame_event_ = machine_.add_event(on_frame_start, this);
    display_end_event_ = machine_.add_event(on_display_end, this);
    set_mode3_registers();
}

void Vga::set_mode3_registers() {
    changing();
    crtc_.reset_mode3();
    // Also sets the address to 20h and resets the flip-flop, so the display is on and the next
    // write to 3C0h is taken as an address.
    attribute_.reset_mode3();
    static constexpr uint8_t kSequencerMode3[kSequencerRegisters] = {0x03, 0x00, 0x03, 0x00, 0x02};
    static constexpr uint8_t kGraphicsMode3[kGraphicsRegisters] = {0x00, 0x00, 0x00, 0x00, 0x00,
                                                                   0x10, 0x0E, 0x00, 0xFF};
    std::memcpy(sequencer_, kSequencerMode3, sizeof sequencer_);
    std::memcpy(graphics_, kGraphicsMode3, sizeof graphics_);
    misc_output_ = kMiscOutputMode3;
    dac_.set_mask(0xFF);
}

void Vga::write_crtc(uint8_t reg, uint8_t value) {
    changing();
    // The dot of the write goes along because the CRTC answers by dot for what is on view: a new
    // start address shows only from the next retrace.
    crtc_.write(reg, value, dot_at(machine_.now()));
}

void Vga::set_dac_entry(int entry, uint8_t red, uint8_t green, uint8_t blue) {
    changing();
    dac_.set_entry(entry, red, green, blue);
}

void Vga::reset_dac() {
    changing();
    dac_.reset();
}

// Goes straight to the register, past the 3C0h address and flip-flop, so a program's half-finished
// address and data pair is not disturbed.
void Vga::set_attribute(uint8_t reg, uint8_t value) {
    changing();
    attribute_.set(reg, value);
}

void Vga::load_glyphs(const uint8_t* glyphs, int first, int count, int height) {
    changing();
    if (height > kGlyphSlotBytes) height = kGlyphSlotBytes;
    // Glyphs that would land past slot 255 are dropped: first 250 with count 10 loads six, into
    // slots 250 to 255.
    for (int i = 0; i < count && first + i < kGlyphSlots; ++i) {
        uint8_t* slot = &font_[(first + i) * kGlyphSlotBytes];
        // Clearing the whole slot keeps rows of an earlier, taller glyph from showing: a 16-byte
        // glyph leaves bytes 16 to 31 zero, and row scans can reach those.
        std::memset(slot, 0, kGlyphSlotBytes);
        std::memcpy(slot, glyphs + i * height, static_cast<size_t>(height));
    }
}

// ---- ports ----

uint8_t Vga::in_status(void* self, uint16_t) { return static_cast<Vga*>(self)->input_status(); }
// Works from the time alone: neither the flip-flop nor the cached status changes, so it can be
// asked about a moment other than now.
int Vga::peek_status(void*, uint16_t, Nanoseconds at) { return status_at(at, nullptr); }

uint8_t Vga::in_port(void* self, uint16_t port) {
    Vga& v = *static_cast<Vga*>(self);
    switch (port) {
    case kPortAttributeWrite: return v.attribute_.address();
    case kPortAttributeRead: return v.attribute_.read_data();
    case kPortMiscOutputRead: return v.misc_output_;
    case kPortSequencerIndex: return v.sequencer_index_;
    // The index is stored as written, unmasked, so it may lie past the array; such a read gives
    // FFh and such a write is dropped.
    case kPortSequencerData: return v.sequencer_index_ < kSequencerRegisters ? v.sequencer_[v.sequencer_index_] : 0xFF;
    case kPortDacMask: return v.dac_.mask();
    case kPortDacReadIndex: return v.dac_.state();
    case kPortDacWriteIndex: return v.dac_.index();
    case kPortDacData: return v.dac_.read_data();
    case kPortGraphicsIndex: return v.graphics_index_;
    case kPortGraphicsData: return v.graphics_index_ < kGraphicsRegisters ? v.graphics_[v.graphics_index_] : 0xFF;
    case kPortCrtcIndex: return v.crtc_.index();
    case kPortCrtcData: return v.crtc_.read_data();
    default: return 0xFF;
    }
}

void Vga::out_port(void* self, uint16_t port, uint8_t value) {
    Vga& v = *static_cast<Vga*>(self);
    switch (port) {
    case kPortAttributeWrite:
        // Needed for address bytes too, since address bit 5 switches the display between text and
        // the overscan colour.
        v.changing();
        v.attribute_.write(value);
        break;
    case kPortMiscOutputWrite: v.misc_output_ = value; break;
    case kPortSequencerIndex: v.sequencer_index_ = value; break;
    case kPortSequencerData:
        if (v.sequencer_index_ < kSequencerRegisters) v.sequencer_[v.sequencer_index_] = value;
        break;
    case kPortDacMask:
        v.changing();
        v.dac_.set_mask(value);
        break;
    // Moving a DAC index changes nothing on screen, so no lines are caught up and generation_
    // stays, which keeps unchanged lines from being redrawn.
    case kPortDacReadIndex: v.dac_.set_read_index(value); break;
    case kPortDacWriteIndex: v.dac_.set_write_index(value); break;
    case kPortDacData:
        v.changing();
        v.dac_.write_data(value);
        break;
    case kPortGraphicsIndex: v.graphics_index_ = value; break;
    case kPortGraphicsData:
        if (v.graphics_index_ < kGraphicsRegisters) v.graphics_[v.graphics_index_] = value;
        break;
    case kPortCrtcIndex: v.crtc_.set_index(value); break;
    // Goes through write_crtc so that the lines already begun are drawn before the register
    // changes.
    case kPortCrtcData: v.write_crtc(v.crtc_.index(), value); break;
    default: break;  // 3DAh is read-only in colour mode (feature control is not emulated)
    }
}

// ---- input status ----

// Finds the stretch of the raster that now lies in, where the status stays
// the same: the active or blank part of a displayed line, or one of the
// three parts of the vertical blank.
Vga::StatusStretch Vga::stretch_at(Nanoseconds now) {
    const uint64_t dot = dot_at(now);
    StatusStretch s;
    s.frame_dot = dot - dot % kDotsPerFrame;
    const uint64_t in_frame = dot - s.frame_dot;
    if (in_frame < kDisplayEndDot) {
        const uint64_t line_start = in_frame / kDotsPerLine * kDotsPerLine;
        if (in_frame - line_start < kDisplayedDotsPerLine) {
            s.status = 0;
            s.end = line_start + kDisplayedDotsPerLine;
        } else {
            s.status = kStatusBlank;
            s.end = line_start + kDotsPerLine;
        }
    } else {
        const Stretch below = below_display(in_frame);
        s.status = below.status;
        s.end = below.end;
    }
    // The end of a stretch need not be a change of status: the blank of the last displayed line
    // and the vertical blank after it are two stretches with the same value.
    s.until = ns_at_dot(s.frame_dot + s.end);
    return s;
}

// The stretch that begins where s ends: what stretch_at gives for any
// moment in it, found from s's kind and end.
Vga::StatusStretch Vga::stretch_after(const StatusStretch& s) {
    StatusStretch n;
    n.frame_dot = s.frame_dot;
    uint64_t start = s.end;
    if (start == kDotsPerFrame) {
        n.frame_dot += kDotsPerFrame;
        start = 0;
    }
    // Has to be tested before the position: the end of an active part is also below kDisplayEndDot
    // and would otherwise pass for the start of a line.
    if (s.status == 0) {  // the active part of a line ended: its blank
        n.status = kStatusBlank;
        // Stepping back over the active part gives the line's first dot, and adding a whole line
        // gives where its blank ends.
        n.end = start - kDisplayedDotsPerLine + kDotsPerLine;
    } else if (start < kDisplayEndDot) {  // a displayed line begins
        n.status = 0;
        n.end = start + kDisplayedDotsPerLine;
    } else {
        const Stretch below = below_display(start);
        n.status = below.status;
        n.end = below.end;
    }
    n.until = ns_at_dot(n.frame_dot + n.end);
    return n;
}

// Called once now has reached status_until_: mostly it lies in the next
// stretch, which was stepped to ahead.
void Vga::next_status(Nanoseconds now) {
    // Checking the upper end is enough, because now has reached status_until_, where next_stretch_
    // begins. A longer jump, or the first call with until still 0, falls back to the division in
    // stretch_at.
    const StatusStretch s = now < next_stretch_.until ? next_stretch_ : stretch_at(now);
    status_ = s.status;
    status_until_ = s.until;
    next_stretch_ = stretch_after(s);
}

uint8_t Vga::status_at(Nanoseconds now, Nanoseconds* until_ns) {
    const StatusStretch s = stretch_at(now);
    if (until_ns) *until_ns = s.until;
    return s.status;
}

// ---- frames ----

void Vga::set_frame_sink(const FrameSink* sink) {
    sink_ = sink;
    // A frame under way is not drawn further; drawing starts again only when begin asks for it at
    // a frame start.
    drawing_ = false;
    if (!sink) {
        // on_frame_start uses sink_ without testing it, so its event must not stay armed once the
        // sink is null.
        machine_.cancel_event(frame_event_);
        machine_.cancel_event(display_end_event_);
        return;
    }
    const uint64_t dot = dot_at(machine_.now());
    // A frame that has begun this very moment is still whole.
    const uint64_t next = dot % kDotsPerFrame == 0 ? dot : Crtc::next_frame_start(dot);
    machine_.arm_event(frame_event_, ns_at_dot(next));
}

void Vga::on_frame_start(void* self, Nanoseconds when) {
    Vga& v = *static_cast<Vga*>(self);
    const uint64_t dot = dot_at(when);
    // Rounds down to the frame's first dot. This relies on dot_at(ns_at_dot(d)) not falling below
    // d: one dot less would name the previous frame.
    v.frame_dot_ = dot - dot % kDotsPerFrame;
    v.frame_.number = v.frame_dot_ / kDotsPerFrame;
    v.frame_.start_ns = ns_at_dot(v.frame_dot_);
    v.frame_.start_address = v.crtc_.start_address_at(v.frame_dot_);
    v.frame_.preset_row_scan = v.crtc_.preset_row_scan_at(v.frame_dot_);
    // Only a report for the sink. draw_line reads the register itself, so a split moved in
    // mid-frame takes effect.
    v.frame_.line_compare = v.crtc_.line_compare();
    v.drawing_ = v.sink_->begin ? v.sink_->begin(v.sink_->context, v.frame_) : false;
    // Starts false and is set by the first line whose inputs differ, so at the display's end it
    // tells whether pixels_ was touched.
    v.frame_.redrawn = false;
    v.lines_drawn_ = 0;
    v.row_address_ = v.frame_.start_address;
    v.row_scan_ = v.frame_.preset_row_scan;
    // Both times are computed from the frame's first dot rather than from when, so rounding to
    // nanoseconds does not add up over frames.
    v.machine_.arm_event(v.display_end_event_, ns_at_dot(v.frame_dot_ + kDisplayEndDot));
    v.machine_.arm_event(v.frame_event_, ns_at_dot(v.frame_dot_ + kDotsPerFrame));
}

void Vga::on_display_end(void* self, Nanoseconds) {
    Vga& v = *static_cast<Vga*>(self);
    if (v.drawing_) {
        while (v.lines_drawn_ < static_cast<int>(kDisplayedLines)) v.draw_line(v.lines_drawn_++);
    }
    const bool drawn = v.drawing_;
    // Cleared before the callback, so a register change made from within end finds nothing left to
    // catch up.
    v.drawing_ = false;
    // The pointer leads into pixels_ itself, which the next drawn frame updates in place: a sink
    // that wants to keep the picture has to copy it.
    if (v.sink_ && v.sink_->end) v.sink_->end(v.sink_->context, v.frame_, drawn ? v.pixels_.data() : nullptr);
}

// Draws the lines the raster has begun (the current one included) with the
// state as it is before the change that follows.
void Vga::catch_up() {
    if (!drawing_) return;
    const uint64_t dot = dot_at(machine_.now());
    uint64_t line = (dot - frame_dot_) / kDotsPerLine + 1;
    // During the vertical blank the quotient runs past the last displayed line; without the limit
    // draw_line would index beyond pixels_ and line_inputs_.
    if (line > kDisplayedLines) line = kDisplayedLines;
    while (lines_drawn_ < static_cast<int>(line)) draw_line(lines_drawn_++);
}

void Vga::draw_line(int y) {
    // Line compare: the line after the one that matches starts again from
    // address 0, row scan 0 (the preset row scan does not apply there).
    if (y > 0 && static_cast<uint16_t>(y - 1) == crtc_.line_compare()) {
        row_address_ = 0;
        row_scan_ = 0;
    }
    // Frames 0 to 15 show blinking characters and 16 to 31 hide them; the cursor shows in frames 0
    // to 7 and is off in 8 to 15.
    const bool chars_on = (frame_.number / kCharBlinkFrames) % 2 == 0;
    const bool cursor_on = (frame_.number / kCursorBlinkFrames) % 2 == 0;
    if (!line_unchanged(y, chars_on, cursor_on)) {
        frame_.redrawn = true;
        draw_pixels(y, chars_on, cursor_on);
    }
    // Next line: the row scan counts up to the maximum scan line, then the
    // next row begins (a preset above the maximum counts on through 31).
    if (row_scan_ == crtc_.row_height() - 1) {
        row_scan_ = 0;
        row_address_ = static_cast<uint16_t>(row_address_ + crtc_.cells_per_row());
    } else {
        row_scan_ = (row_scan_ + 1) & kPresetRowScanMask;
    }
}

// Compares the line's inputs with those its pixels were drawn from, and
// keeps the new ones.
bool Vga::line_unchanged(int y, bool chars_on, bool cursor_on) {
    LineInputs& in = line_inputs_[static_cast<size_t>(y)];
    uint8_t cells[kTextColumns * 2];
    const unsigned first = row_address_ & kCellMask;
    // A row that stays inside the window is copied at once. One starting at cell 16,320 would
    // cross the end, so it goes cell by cell, and column 64 comes from cell 0.
    if (first + kTextColumns <= kTextCells) {
        std::memcpy(cells, &text_[first * 2], sizeof cells);
    } else {
        for (uint32_t col = 0; col < kTextColumns; ++col)
            std::memcpy(&cells[col * 2], &text_[((row_address_ + col) & kCellMask) * 2], 2);
    }
    // The blink and cursor phases count only where they show.
    uint8_t phases = 0;
    // Recorded only if a cell on this line has the blink bit, so a change of phase does not redraw
    // lines without blinking text.
    if (attribute_.blink_enabled() && !chars_on) {
        for (uint32_t col = 0; col < kTextColumns; ++col)
            if (cells[col * 2 + 1] & kTextBlink) phases |= 1;
    }
    // The unsigned difference makes one comparison do for both sides: with the row at 80, cursor
    // 85 gives column 5, while cursor 79 wraps to 65,535 and fails.
    const uint16_t cursor_column = static_cast<uint16_t>(crtc_.cursor_location() - row_address_);
    if (cursor_on && crtc_.cursor_enabled() && cursor_column < kTextColumns && row_scan_ >= crtc_.cursor_first_line() &&
        row_scan_ <= crtc_.cursor_last_line())
        phases |= 2;
    // Cells are compared byte by byte because programs write text memory without passing through
    // changing(); generation_ covers only registers, DAC and font.
    const bool same = in.valid && in.generation == generation_ && in.row_address == row_address_ &&
                      in.row_scan == row_scan_ && in.phases == phases &&
                      std::memcmp(in.cells, cells, sizeof cells) == 0;
    if (!same) {
        in.valid = true;
        in.generation = generation_;
        in.row_address = row_address_;
        in.row_scan = row_scan_;
        in.phases = phases;
        std::memcpy(in.cells, cells, sizeof cells);
    }
    return same;
}

void Vga::draw_pixels(int y, bool chars_on, bool cursor_on) {
    uint32_t* out = &pixels_[static_cast<size_t>(y) * kScreenWidth];
    // While address bit 5 is clear the line is plain overscan colour, but draw_line still advances
    // the row position, so text resumes in the right place.
    if (!attribute_.display_enabled()) {
        const uint32_t border = dac_.colour(attribute_.overscan());
        for (int x = 0; x < kScreenWidth; ++x) out[x] = border;
        return;
    }
    // If the first cursor line is greater than the last, no row scan passes both tests and no
    // cursor is drawn.
    const bool cursor_line = crtc_.cursor_enabled() && cursor_on && row_scan_ >= crtc_.cursor_first_line() &&
                             row_scan_ <= crtc_.cursor_last_line();
    draw_cells(out, row_address_, row_scan_, chars_on, cursor_line);
}

void Vga::draw_cells(uint32_t* out, uint16_t row_address, uint8_t row_scan, bool chars_on, bool cursor_line) const {
    const bool blink = attribute_.blink_enabled();
    const uint16_t cursor = crtc_.cursor_location();
    const bool line_graphics = attribute_.line_graphics();
    uint32_t colour[16];
    // The 16 text colours are resolved once per line, so the loop below needs just a table lookup
    // for each cell.
    for (uint8_t c = 0; c < 16; ++c) colour[c] = dac_.colour(attribute_.dac_index(c));
    // Offset by the row scan, so stepping in whole glyph slots reaches the same row of each glyph:
    // character 41h at row scan 5 reads font_[65 x 32 + 5].
    const uint8_t* glyph_line = &font_[row_scan];
    for (uint32_t col = 0; col < kTextColumns; ++col) {
        const uint16_t address = static_cast<uint16_t>(row_address + col);
        const uint8_t* cell = &text_[(address & kCellMask) * 2];
        const uint8_t ch = cell[0];
        const uint8_t attr = cell[1];
        uint8_t background = attr >> kTextBackgroundShift;
        unsigned bits = glyph_line[ch * kGlyphSlotBytes];
        if (blink) {
            // With blinking on, attribute 9Eh means background 1, foreground 14 and blinking; with
            // it off, the same byte means background 9 and no blinking.
            background &= kTextBlinkBackgroundMask;
            if ((attr & kTextBlink) && !chars_on) bits = 0;
        }
        // The 9th dot: the 8th repeated for the line-drawing characters.
        bits = bits << 1 | ((line_graphics && ch >= kLineGraphicsFirst && ch <= kLineGraphicsLast) ? bits & 1 : 0);
        // Comes after the blink and 9th-dot steps, so the cursor is a full bar even over a
        // character that is hidden at the moment.
        if (cursor_line && address == cursor) bits = kCursorDots;
        const uint32_t fg = colour[attr & kTextForegroundMask];
        const uint32_t bg = colour[background];
        // Selects without a branch: a set bit becomes an all-ones mask and bg ^ differ gives fg, a
        // clear bit becomes 0 and leaves bg. Bit 8 is the leftmost dot.
        const uint32_t differ = fg ^ bg;
#pragma GCC unroll 9
        for (unsigned dot = 0; dot < kDotsPerChar; ++dot)
            out[dot] = bg ^ (differ & (0u - ((bits >> (kDotsPerChar - 1 - dot)) & 1u)));
        out += kDotsPerChar;
    }
}

// out needs room for rows x row_height() x 720 pixels. It reads the present state and leaves the
// frame being drawn alone.
void Vga::draw_text_rows(uint16_t first_cell, int rows, uint32_t* out) const {
    const uint8_t height = crtc_.row_height();
    for (int row = 0; row < rows; ++row) {
        // Rows are 80 cells apart whatever cells_per_row() says. The cut to 16 bits does not
        // disturb the wrap, since 65,536 is a multiple of the 16,384 cells that draw_cells masks
        // to.
        const auto address = static_cast<uint16_t>(first_cell + static_cast<uint32_t>(row) * kTextColumns);
        for (uint8_t scan = 0; scan < height; ++scan, out += kScreenWidth) draw_cells(out, address, scan, true, false);
    }
}

}  // namespace pc
