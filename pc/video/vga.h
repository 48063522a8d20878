// The VGA adapter in 80x25 colour text mode: text memory at B800h, the
// character generator, CRTC, attribute controller, DAC, input status
// register 1 at 3DAh, and the raster that turns them into 720x400 frames.
//
// The raster runs from virtual time 0: frame k begins (its first displayed
// line) at dot k x 404,100 of the 28.322 MHz dot clock. Nothing is drawn
// unless a FrameSink is set and asks for a frame's pixels: a run without
// frames costs a comparison per status read. A frame that is drawn is drawn
// a scan line at a time as the raster passes, catching up before every
// change of a register that shows (CRTC, attribute, DAC, font), so a change
// in mid-frame shows from the next scan line on. Text memory is read when
// its line is drawn (at the next register change or at the end of the
// display), which is what a program that writes it during retrace sees.
//
// Choices where adapters differ (see docs/pc.md): input status bit 0 is set
// outside the 720x400 active area (horizontal and vertical blanking and the
// borders); bits 1, 2, 4, 5 read 0. Only colour addressing (3Dxh) exists.
// CRTC addresses wrap at the 32 KB text window (16,384 cells). Sequencer
// (3C4h/3C5h) and graphics controller (3CEh/3CFh) registers are stored but
// have no effect: font block 0 is the only one shown and 9-dot characters
// are fixed. The cursor covers all 9 dots of its cell on its lines, blinks
// every 8 frames (on 8, off 8) and characters with the blink bit every 16.
#pragma once

#include <cstdint>
#include <vector>

#include "core/machine.h"
#include "video/vga_attribute.h"
#include "video/vga_crtc.h"
#include "video/vga_dac.h"
#include "video/vga_timing.h"

namespace pc {

constexpr int kScreenWidth = 720;
constexpr int kScreenHeight = 400;

// What one displayed frame was shown with.
struct FrameInfo {
    uint64_t number = 0;       // frame 0 begins at virtual time 0
    Nanoseconds start_ns = 0;  // its first displayed line
    uint16_t start_address = 0;
    uint8_t preset_row_scan = 0;
    uint16_t line_compare = 0;  // as in effect at its first line
    // At the end of a drawn frame: false when its pixels are those of the
    // previous drawn frame (no line had anything new to show).
    bool redrawn = true;
};

// Who wants frames: the trace, shots, the frame files, the window.
struct FrameSink {
    // At the first line of a frame: true to have its pixels drawn.
    bool (*begin)(void* context, const FrameInfo& frame) = nullptr;
    // At the end of its 400th line; pixels (720x400, 0x00RRGGBB, row by row)
    // when begin asked for them, else nullptr.
    void (*end)(void* context, const FrameInfo& frame, const uint32_t* pixels) = nullptr;
    void* context = nullptr;
};

namespace vga {
constexpr uint16_t kPortInputStatus1 = 0x3DA;
constexpr uint16_t kPortMiscOutputWrite = 0x3C2;
constexpr uint16_t kPortMiscOutputRead = 0x3CC;
constexpr uint16_t kPortSequencerIndex = 0x3C4;
constexpr uint16_t kPortSequencerData = 0x3C5;
constexpr uint16_t kPortGraphicsIndex = 0x3CE;
constexpr uint16_t kPortGraphicsData = 0x3CF;

constexpr uint8_t kStatusDisplayDisabled = 0x01;  // bit 0
constexpr uint8_t kStatusVerticalRetrace = 0x08;  // bit 3
constexpr uint8_t kMiscOutputMode3 = 0x67;        // colour addressing, 28 MHz clock, RAM on

constexpr size_t kTextCells = TEXT_MEMORY_BYTES / 2;
constexpr uint16_t kCellMask = kTextCells - 1;
constexpr int kGlyphSlots = 256;
constexpr int kGlyphSlotBytes = 32;  // the character generator's glyph slot
constexpr int kSequencerRegisters = 5;
constexpr int kGraphicsRegisters = 9;
constexpr uint64_t kCursorBlinkFrames = 8;  // on 8 frames, off 8
constexpr uint64_t kCharBlinkFrames = 16;   // on 16 frames, off 16
}  // namespace vga

class Vga {
public:
    explicit Vga(Machine& machine);
    Vga(const Vga&) = delete;
    Vga& operator=(const Vga&) = delete;

    // Register values of mode 3 (the video BIOS does memory, DAC and font).
    void set_mode3_registers();

    // The state that shows, for the video BIOS and tests. Changes go through
    // here so that a frame being drawn catches up first.
    uint8_t* text() { return text_; }
    const uint8_t* text() const { return text_; }
    uint8_t crtc(uint8_t reg) const { return crtc_.reg(reg); }
    void write_crtc(uint8_t reg, uint8_t value);
    const uint8_t* dac_entry(int entry) const { return dac_.entry(entry); }
    void set_dac_entry(int entry, uint8_t red, uint8_t green, uint8_t blue);
    void reset_dac();
    uint8_t attribute(uint8_t reg) const { return attribute_.reg(reg); }
    void set_attribute(uint8_t reg, uint8_t value);
    // count glyphs of height bytes each into slots first.. of font block 0.
    void load_glyphs(const uint8_t* glyphs, int first, int count, int height);
    const uint8_t* glyph(uint8_t ch) const { return &font_[ch * vga::kGlyphSlotBytes]; }

    // The values the display uses at this moment.
    uint16_t shown_start_address() { return crtc_.start_address_at(vga::dot_at(machine_.now())); }
    uint8_t shown_preset_row_scan() { return crtc_.preset_row_scan_at(vga::dot_at(machine_.now())); }
    // The start address in the registers: on view from the next retrace on.
    uint16_t start_address() const { return crtc_.start_address_written(); }

    // Input status register 1: cheap, nothing drawn.
    uint8_t input_status() {
        attribute_.reset_flip_flop();
        const Nanoseconds now = machine_.now();
        if (now >= status_until_) next_status(now);
        machine_.hold_read(vga::kPortInputStatus1, status_, status_until_);  // the flip-flop stays reset till then
        return status_;
    }

    // rows text rows from cell first_cell on (wrapping at the text window),
    // as the attribute controller, DAC and font show them now: 720 pixels
    // wide, row_height() lines a row, into out. No cursor, blinking
    // characters shown, whatever the split and preset row scan.
    void draw_text_rows(uint16_t first_cell, int rows, uint32_t* out) const;
    uint8_t row_height() const { return crtc_.row_height(); }

    // nullptr stops frames. The sink must outlive its use.
    void set_frame_sink(const FrameSink* sink);

private:
    static uint8_t in_port(void* self, uint16_t port);
    static void out_port(void* self, uint16_t port, uint8_t value);
    static uint8_t in_status(void* self, uint16_t port);
    static int peek_status(void* self, uint16_t port, Nanoseconds at);
    static void on_frame_start(void* self, Nanoseconds when);
    static void on_display_end(void* self, Nanoseconds when);

    // A stretch of the raster in which the input status stays the same.
    struct StatusStretch {
        uint8_t status = 0;
        uint64_t frame_dot = 0;  // its frame's first dot
        uint64_t end = 0;        // the dot in that frame where it ends
        Nanoseconds until = 0;   // the moment of that dot
    };
    void next_status(Nanoseconds now);
    static StatusStretch stretch_at(Nanoseconds now);
    static StatusStretch stretch_after(const StatusStretch& s);
    // Input status at a moment, and the moment it next changes.
    static uint8_t status_at(Nanoseconds now, Nanoseconds* until);
    void catch_up();
    void changing() {  // before a change that shows
        catch_up();
        ++generation_;
    }
    void draw_line(int y);
    bool line_unchanged(int y, bool chars_on, bool cursor_on);
    void draw_pixels(int y, bool chars_on, bool cursor_on);
    void draw_cells(uint32_t* out, uint16_t row_address, uint8_t row_scan, bool chars_on, bool cursor_line) const;

    Machine& machine_;
    vga::Dac dac_;
    vga::Crtc crtc_;
    vga::AttributeController attribute_;
    uint8_t text_[TEXT_MEMORY_BYTES] = {};
    uint8_t font_[vga::kGlyphSlots * vga::kGlyphSlotBytes] = {};
    uint8_t sequencer_[vga::kSequencerRegisters] = {};
    uint8_t sequencer_index_ = 0;
    uint8_t graphics_[vga::kGraphicsRegisters] = {};
    uint8_t graphics_index_ = 0;
    uint8_t misc_output_ = vga::kMiscOutputMode3;

    // Input status: the value until the raster reaches status_until_; and
    // the stretch after it, stepped to along the raster without a division.
    uint8_t status_ = 0;
    Nanoseconds status_until_ = 0;
    StatusStretch next_stretch_;

    // Frames.
    const FrameSink* sink_ = nullptr;
    int frame_event_ = -1;
    int display_end_event_ = -1;
    FrameInfo frame_;
    uint64_t frame_dot_ = 0;  // dot of the frame's first line
    bool drawing_ = false;
    int lines_drawn_ = 0;
    uint16_t row_address_ = 0;  // cell address of the row being drawn
    uint8_t row_scan_ = 0;
    std::vector<uint32_t> pixels_;

    // What each line of pixels_ was drawn from: a line whose inputs are the
    // same again is left as it is (most lines of most frames).
    struct LineInputs {
        uint32_t generation = 0;  // of the registers, DAC and font
        uint16_t row_address = 0;
        uint8_t row_scan = 0;
        uint8_t phases = 0;  // characters hidden by blink (1), cursor shown (2)
        uint8_t cells[vga::kTextColumns * 2] = {};
        bool valid = false;
    };
    uint32_t generation_ = 0;
    std::vector<LineInputs> line_inputs_;
};

}  // namespace pc
