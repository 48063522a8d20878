# Stand-in assets of the shipped sizes for the flow tests, used only while
# the assets library is not part of the build.
string(REPEAT "0x41,0x07," 10640 release)
string(REPEAT "0x20,0x13," 80 status)
string(REPEAT "0x45,0x1E," 959 end)
string(REPEAT "0x55," 4096 font)
string(REPEAT "0," 15411 module)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/stand_in_assets.cpp "#include \"assets/assets.h\"
#include \"pc_io.h\"
const uint8_t release_screen[RELEASE_SCREEN_BYTES] = {${release}0,0};
const uint8_t status_bar[STATUS_BAR_BYTES] = {${status}};
const uint8_t end_screen[END_SCREEN_BYTES] = {${end}0x21,0x4F};
const uint8_t viewer_font[VIEWER_FONT_BYTES] = {${font}};
const uint8_t hsc_module[HSC_MODULE_BYTES] = {${module}};
int16_t copy_release_image(const uint8_t* image) {
    uint8_t* text = text_memory();
    size_t offset = 0;
    uint8_t previous = 0xFF;
    while (previous != 0 || *image != 0) {
        text[160 + offset] = *image++;
        previous = *image++;
        text[161 + offset] = previous;
        offset += 2;
    }
    return static_cast<int16_t>((static_cast<int>(offset) - 3) / 160);
}
int16_t copy_release_screen() { return copy_release_image(release_screen); }
")
add_library(viewer_stand_in_assets STATIC ${CMAKE_CURRENT_BINARY_DIR}/stand_in_assets.cpp)
target_include_directories(viewer_stand_in_assets PUBLIC ${PROJECT_SOURCE_DIR}/viewer)
