/*
 * Streams a frame to libpng one RGB row at a time. Errors inside libpng come back by longjmp: the
 * error callback stores the message in the PngProblem on write_png's stack and jumps to its
 * setjmp, after which the failed and the successful path share the same cleanup and closing of the
 * file.
 */
#include "files/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace pc {

namespace {
// libpng reports through these instead of printing its own lines: the
// message ends up in the caller's one-line error.
struct PngProblem {
    std::string message;
};
void on_png_error(png_structp png, png_const_charp message) {
    static_cast<PngProblem*>(png_get_error_ptr(png))->message = message;
    // libpng requires that an error callback does not return, so the message is stored before this
    // jump.
    png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}
}  // namespace

bool write_png(const std::string& path, const uint32_t* pixels, int width, int height, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    PngProblem problem;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &problem, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Built before setjmp, so that a longjmp stays within its lifetime and its destructor runs on
    // both paths.
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    volatile bool ok = png && info;  // set again after a longjmp from libpng
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        // Frames are large and alike: a fast level keeps --frames quick.
        png_set_compression_level(png, 3);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            const uint32_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
            for (int x = 0; x < width; ++x) {
                // 0x00FF8040 becomes the bytes FF, 80, 40: each cast keeps only the low eight
                // bits.
                row[static_cast<size_t>(3 * x)] = static_cast<png_byte>(p[x] >> 16);
                row[static_cast<size_t>(3 * x + 1)] = static_cast<png_byte>(p[x] >> 8);
                row[static_cast<size_t>(3 * x + 2)] = static_cast<png_byte>(p[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // Buffered bytes may reach the disk only here, so a full disk can show up first in fclose; an
    // earlier libpng message is kept.
    if (std::fclose(file) != 0) {
        ok = false;
        if (problem.message.empty()) problem.message = std::strerror(errno);
    }
    if (!ok)
        error = path + ": cannot write the PNG file" + (problem.message.empty() ? "" : " (" + problem.message + ")");
    return ok;
}

}  // namespace pc
