// Puts the release screen into the text buffer from row 1 on and measures it.
#include "assets.h"

#include "pc_io.h"

namespace {

constexpr size_t TEXT_ROW_BYTES = 160;           // 80 cells of character and attribute
constexpr size_t IMAGE_OFFSET = TEXT_ROW_BYTES;  // row 0 holds the status bar
constexpr size_t CELL_BYTES = 2;
constexpr uint8_t NO_ATTRIBUTE_YET = 0xFF;
// An image without terminator would run on; the copy stops where the 32 KB
// text window ends (the build refuses such an image in the first place).
constexpr size_t MAX_COPY_BYTES = TEXT_MEMORY_BYTES - IMAGE_OFFSET;

}  // namespace

int16_t copy_release_image(far_address image) {
    uint16_t read = 0;
    size_t offset = 0;
    uint8_t previous_attribute = NO_ATTRIBUTE_YET;
    bool terminator_copied = false;
    // Stops once a cell with attribute 0 is followed by a character 0. The
    // terminator pair (0, 0) is copied and ends the copy by itself: the byte
    // after it lies outside the image and is not looked at.
    while (!terminator_copied && offset + CELL_BYTES <= MAX_COPY_BYTES &&
           (previous_attribute != 0 || far_read(image, read) != 0)) {
        const uint8_t character = far_read(image, read++);
        previous_attribute = far_read(image, read++);
        text_write(static_cast<uint16_t>(IMAGE_OFFSET + offset), character);
        text_write(static_cast<uint16_t>(IMAGE_OFFSET + offset + 1), previous_attribute);
        offset += CELL_BYTES;
        terminator_copied = character == 0 && previous_attribute == 0;
    }
    // Truncates toward zero: an image that is only a terminator gives row 0.
    return static_cast<int16_t>((static_cast<int32_t>(offset) - 3) / static_cast<int32_t>(TEXT_ROW_BYTES));
}

int16_t copy_release_screen() { return copy_release_image(far_release_screen()); }
