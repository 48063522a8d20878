#include "viewer.h"

#include "activity_bar.h"
#include "assets/assets.h"
#include "console.h"
#include "music.h"
#include "palette.h"
#include "pc_io.h"
#include "scroll.h"

int16_t last_row;
int16_t top_row;
uint8_t scan_code;
uint16_t page_counter;
Palette dac_buffer;
uint16_t bounce_height;
int16_t bounce_speed;

namespace {

// Keyboard controller (8042) data port: the latest byte from the keyboard.
constexpr uint16_t KEYBOARD_DATA_PORT = 0x60;
constexpr uint8_t KEYBOARD_RESET = 0xFF;  // answered by 0xFA, then 0xAA after the self-test
constexpr uint8_t NO_KEY = 0xFF;
constexpr uint8_t BREAK_BIT = 0x80;  // break code = make code + 0x80

// Scan codes, set 1.
constexpr uint8_t SCAN_ESC = 0x01;
constexpr uint8_t SCAN_HOME = 0x47;
constexpr uint8_t SCAN_UP = 0x48;
constexpr uint8_t SCAN_PGUP = 0x49;
constexpr uint8_t SCAN_END = 0x4F;
constexpr uint8_t SCAN_DOWN = 0x50;
constexpr uint8_t SCAN_PGDN = 0x51;

constexpr uint8_t DOS_INT = 0x21;
// DOS INT 21h AH = 0Ch: empty the type-ahead buffer, then run the input
// function in AL; 02h names none, so nothing is read.
constexpr uint16_t DOS_FLUSH_TYPE_AHEAD = 0x0C02;

// Status bar cells (text-buffer row 0) that the loop and the exit change.
constexpr uint16_t UP_INDICATOR_COLUMN = 37;
constexpr uint16_t DOWN_INDICATOR_COLUMN = 39;
constexpr uint16_t ESC_FIRST_COLUMN = 50;
constexpr uint16_t ESC_COLUMNS = 3;
constexpr uint8_t INDICATOR_OFF = 0x13;  // cyan on blue
constexpr uint8_t INDICATOR_LIT = 0x1B;  // bright cyan on blue

// Colour register 1 (text colour 1, the status bar's blue) while viewing:
// a dark violet blue.
constexpr int STATUS_BLUE_REGISTER = 1;
constexpr uint8_t STATUS_BLUE_RGB[3] = {8, 4, 15};

// Fade step times.
constexpr uint16_t START_FADE_OUT_MS = 10;
constexpr uint16_t OPEN_FADE_IN_MS = 20;
constexpr uint16_t EXIT_FADE_OUT_MS = 40;

// The view: 24 release rows above the status bar, which sits below the
// split line; the split slides one scan line per step, 50 ms apart.
constexpr int16_t VIEW_ROWS = 24;
constexpr uint16_t FIRST_RELEASE_ROW_START = TEXT_COLUMNS;  // release row 0 is text-buffer row 1
constexpr uint16_t SPLIT_NONE = DISPLAYED_SCAN_LINES;
constexpr uint16_t SLIDE_STEPS = 17;  // 400 down to 383: the last row plus one line
constexpr uint16_t SLIDE_STEP_MS = 50;
constexpr uint8_t ROW_MOVE_LINE_STEP = 4;  // a row in 4 frames
constexpr uint16_t ROW_MOVE_STEP_COUNT = 3;
constexpr uint8_t PAGE_MOVE_LINE_STEP = 8;  // a row in 2 frames
constexpr uint16_t PAGE_MOVE_STEP_COUNT = 1;

// The end screen's bounce.
constexpr uint16_t END_SCREEN_HIDDEN_START = 4096;  // cells the exit mode set left blank
constexpr uint16_t BOUNCE_DONE = 800;
constexpr uint16_t BOUNCE_TOP = DISPLAYED_SCAN_LINES;
constexpr int16_t BOUNCE_REBOUND = 10;  // speed lost at each strike
constexpr uint16_t BOUNCE_REST_ABOVE = 380;
constexpr uint8_t END_CURSOR_COLUMN = 1;  // console counts from 1: column 0,
constexpr uint8_t END_CURSOR_ROW = 9;     // row 8, below the credit line

void set_status_attribute(uint16_t column, uint8_t attribute) {
    text_write(static_cast<uint16_t>(2 * column + 1), attribute);
}

void flush_type_ahead() {
    cpu_regs r{};
    r.ax = DOS_FLUSH_TYPE_AHEAD;
    int86(DOS_INT, &r);
}

uint8_t read_key() {
    uint8_t code = NO_KEY;
    if (inportb(KEYBOARD_DATA_PORT) != NO_KEY)
        if (inportb(KEYBOARD_DATA_PORT) < BREAK_BIT) code = inportb(KEYBOARD_DATA_PORT);
    return code;
}

bool can_move_up() { return top_row > 0; }
bool can_move_down() { return top_row < last_row - (VIEW_ROWS - 1); }

void set_page_move() {
    line_step = PAGE_MOVE_LINE_STEP;
    step_count = PAGE_MOVE_STEP_COUNT;
}

void set_row_move() {
    line_step = ROW_MOVE_LINE_STEP;
    step_count = ROW_MOVE_STEP_COUNT;
}

void page_up_one_row() {
    set_page_move();
    scroll_view_up();
    --top_row;
}

void page_down_one_row() {
    set_page_move();
    scroll_view_down();
    ++top_row;
}

void open_view() {
    set_row_move();
    display_start = FIRST_RELEASE_ROW_START;
    apply_display_start();
    fade_in(OPEN_FADE_IN_MS);
    read_dac(dac_buffer);
    for (int i = 0; i < 3; ++i) dac_buffer[3 * STATUS_BLUE_REGISTER + i] = STATUS_BLUE_RGB[i];
    write_dac(dac_buffer);
    outportb(KEYBOARD_DATA_PORT, KEYBOARD_RESET);
    for (uint16_t i = 1; i <= SLIDE_STEPS; ++i) {
        split_line = static_cast<uint16_t>(SPLIT_NONE - i);
        apply_split_line();
        delay(SLIDE_STEP_MS);
    }
    top_row = 0;
}

void key_loop() {
    for (;;) {
        draw_activity_bar();
        wait_retrace();
        scan_code = read_key();
        if (scan_code == SCAN_ESC) return;

        const bool up_key = scan_code >= SCAN_HOME && scan_code <= SCAN_PGUP;
        const bool down_key = scan_code >= SCAN_END && scan_code <= SCAN_PGDN;
        set_status_attribute(UP_INDICATOR_COLUMN, up_key && can_move_up() ? INDICATOR_LIT : INDICATOR_OFF);
        set_status_attribute(DOWN_INDICATOR_COLUMN, down_key && can_move_down() ? INDICATOR_LIT : INDICATOR_OFF);

        if (scan_code == SCAN_PGUP) {
            for (page_counter = 0; page_counter < VIEW_ROWS && can_move_up(); ++page_counter) {
                page_up_one_row();
                draw_activity_bar();
            }
        }
        if (scan_code == SCAN_PGDN) {
            for (page_counter = 0; page_counter < VIEW_ROWS && can_move_down(); ++page_counter) {
                page_down_one_row();
                draw_activity_bar();
            }
        }
        if (scan_code == SCAN_HOME) {
            while (can_move_up()) {
                page_up_one_row();
                draw_activity_bar();
            }
        }
        if (scan_code == SCAN_END) {
            while (can_move_down()) {
                page_down_one_row();
                draw_activity_bar();
            }
        }
        if (scan_code == SCAN_DOWN && can_move_down()) {
            wait_retrace();
            set_row_move();
            scroll_view_down();
            ++top_row;
        }
        if (scan_code == SCAN_UP && can_move_up()) {
            wait_retrace();
            set_row_move();
            scroll_view_up();
            --top_row;
        }
        flush_type_ahead();
    }
}

// The end screen rises from the bottom edge, one split line a frame, and
// bounces off the top until it comes to rest.
void bounce_end_screen() {
    while (bounce_height < BOUNCE_DONE) {
        set_split_line(static_cast<uint16_t>(BOUNCE_TOP - bounce_height));
        bounce_height = static_cast<uint16_t>(bounce_height + bounce_speed);
        ++bounce_speed;
        if (bounce_height > BOUNCE_TOP) {
            bounce_speed = static_cast<int16_t>(BOUNCE_REBOUND - bounce_speed);
            bounce_height = BOUNCE_TOP;
        }
        if (bounce_height > BOUNCE_REST_ABOVE && bounce_speed == 0) bounce_height = BOUNCE_DONE;
    }
}

void close_view() {
    for (uint16_t i = 0; i < ESC_COLUMNS; ++i) set_status_attribute(ESC_FIRST_COLUMN + i, INDICATOR_LIT);
    music_fade_out();
    outportb(KEYBOARD_DATA_PORT, KEYBOARD_RESET);
    for (uint16_t v = SPLIT_NONE - SLIDE_STEPS + 1; v <= SPLIT_NONE; ++v) {
        split_line = v;
        apply_split_line();
        delay(SLIDE_STEP_MS);
    }
    fade_out(EXIT_FADE_OUT_MS);
    music_stop();
    clear_screen();
    bounce_height = 0;
    bounce_speed = 1;
    set_text_mode();
    hide_cursor();
    set_display_start(END_SCREEN_HIDDEN_START);
    set_split_line(SPLIT_NONE);
    text_write_block(0, end_screen, END_SCREEN_BYTES);
    bounce_end_screen();
    flush_type_ahead();
    set_text_color(LIGHT_GREY);
    goto_xy(END_CURSOR_COLUMN, END_CURSOR_ROW);
    restore_cursor();
    reset_display();
}

}  // namespace

void init_viewer() {
    get_palette(saved_palette);
    for (size_t i = 0; i < PALETTE_BYTES; ++i) work_palette[i] = saved_palette[i];
    saved_palette_sum = 0;
    for (size_t i = 0; i < PALETTE_BYTES; ++i)
        saved_palette_sum = static_cast<uint16_t>(saved_palette_sum + saved_palette[i]);
    fade_out(START_FADE_OUT_MS);
    set_text_mode();
    hide_cursor();
    fade_out(0);
    load_font(viewer_font);
    music_start(far_hsc_module(), hsc_module_length());
    wait_retrace();
    text_write_block(0, status_bar, STATUS_BAR_BYTES);
}

void run_viewer(int16_t rows) {
    last_row = rows;
    open_view();
    key_loop();
    close_view();
}

int dos_main(int argc, char** argv) {
    console_startup();
    music_startup(argc, argv);
    set_scroll_defaults();
    init_viewer();
    last_row = copy_release_screen();
    run_viewer(last_row);
    return 0;
}
