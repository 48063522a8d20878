// Where the far assets lie in the DOS build: the segments that the asset
// table (asset_table.asm) gives, counted from the load module's start, which
// is CS (the code segment comes first, exe.ld).
#include "assets.h"

namespace {

struct FarAssetTable {
    char mark[16];
    uint16_t version;
    uint16_t release_screen_paragraph;
    uint16_t hsc_module_paragraph;
    uint16_t hsc_module_bytes;
    uint16_t status_bar, end_screen, viewer_font;
};

constexpr unsigned SEGMENT_SHIFT = 16;  // segment:offset in 32 bits

uint16_t code_segment() {
    uint16_t segment;
    asm volatile("movw %%cs, %0" : "=r"(segment));
    return segment;
}

far_address segment_start(uint16_t paragraph) {
    return static_cast<far_address>(static_cast<uint16_t>(code_segment() + paragraph)) << SEGMENT_SHIFT;
}

}  // namespace

extern "C" const FarAssetTable far_asset_table;

far_address far_release_screen() { return segment_start(far_asset_table.release_screen_paragraph); }

far_address far_hsc_module() { return segment_start(far_asset_table.hsc_module_paragraph); }

uint16_t hsc_module_length() { return far_asset_table.hsc_module_bytes; }
