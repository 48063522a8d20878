/*
 * Works out where the parts of a 16-bit MZ file lie, using nothing but its bytes. The sizes in the
 * MZ header are checked first, and the load module is cut out by them; from then on each offset
 * counts from the start of that module. The entry bytes then lead to the PEX header, which is
 * copied into the layout, passed to check_pex_fields and tested against the segments. The layout's
 * load_module is a view into the caller's bytes, so those must outlive it. After a failure the
 * layout may be partly filled.
 */
#include "pex/mz_pex.h"

#include <cstring>
#include <string>

#include "pex/pex_header_check.h"

namespace pexhost {
namespace {

// The MZ header's words (DOS Technical Reference, "EXE file header").
constexpr size_t kMzSignature = 0x00, kMzLastPageBytes = 0x02, kMzPages = 0x04, kMzRelocations = 0x06,
                 kMzHeaderParagraphs = 0x08, kMzMinExtraParagraphs = 0x0A, kMzStackSegment = 0x0E,
                 kMzStackPointer = 0x10, kMzEntryOffset = 0x14, kMzCodeSegment = 0x16;
constexpr size_t kMzHeaderBytes = 0x1C;
constexpr uint16_t kMzMagic = 0x5A4D;  // "MZ"
constexpr uint32_t kPageBytes = 512, kParagraphBytes = 16;
constexpr uint32_t kSegmentBytes = 0x10000;
// The entry's first bytes: a short jump over the header's offset (pex.h).
constexpr uint8_t kShortJump = 0xEB, kOverOneWord = 0x02;
constexpr uint32_t kHeaderLinkBytes = 4;

// Low byte first. The casts to uint8_t keep a byte of 0x80 or more from spreading its sign into
// the high byte. Nothing is bounds-checked here: the caller must know that at + 1 is inside.
uint16_t word_at(std::string_view bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

}  // namespace

bool is_mz_file(std::string_view bytes) { return bytes.size() >= 2 && word_at(bytes, kMzSignature) == kMzMagic; }

bool read_mz_pex(std::string_view file, MzPexLayout& layout, std::string& error) {
    if (file.size() < kMzHeaderBytes || !is_mz_file(file)) {
        error = "it is no MZ executable";
        return false;
    }
    const uint32_t pages = word_at(file, kMzPages), last = word_at(file, kMzLastPageBytes);
    const uint32_t header_bytes = word_at(file, kMzHeaderParagraphs) * kParagraphBytes;
    // A last-page count of 0 means a full page. With 3 pages and 100 bytes in the last, 1536 - 412
    // gives 1124. For 0 pages the value may wrap, but the next test refuses that case before using
    // it.
    const uint32_t file_bytes = pages * kPageBytes - (last ? kPageBytes - last : 0);
    if (pages == 0 || last >= kPageBytes || header_bytes < kMzHeaderBytes || header_bytes > file_bytes) {
        error = "its MZ header does not describe the file";
        return false;
    }
    // A file longer than its header counts is accepted; the bytes past that count stay out of the
    // load module.
    if (file_bytes > file.size()) {
        error = "it is cut short (its MZ header counts " + std::to_string(file_bytes) + " bytes, the file holds " +
                std::to_string(file.size()) + ")";
        return false;
    }
    if (word_at(file, kMzRelocations) != 0) {
        error = "its MZ header lists relocations (a PEX is linked for its segments and has none)";
        return false;
    }
    // Cannot wrap or throw: header_bytes is at most file_bytes, and that is at most the file's
    // size.
    layout.load_module = file.substr(header_bytes, file_bytes - header_bytes);
    layout.memory_bytes =
        static_cast<uint32_t>(layout.load_module.size()) + word_at(file, kMzMinExtraParagraphs) * kParagraphBytes;
    layout.code_paragraph = word_at(file, kMzCodeSegment);
    layout.entry_offset = word_at(file, kMzEntryOffset);
    layout.data_paragraph = word_at(file, kMzStackSegment);
    layout.stack_top = word_at(file, kMzStackPointer);

    const std::string_view image = layout.load_module;
    const uint32_t entry = layout.code_paragraph * kParagraphBytes + layout.entry_offset;
    // Four bytes are needed at the entry: the jump and the word it skips. EB 02 34 12 puts the PEX
    // header at offset 0x1234 of the data segment.
    if (entry + kHeaderLinkBytes > image.size() || static_cast<uint8_t>(image[entry]) != kShortJump ||
        static_cast<uint8_t>(image[entry + 1]) != kOverOneWord) {
        error = "it is an MZ executable without a PEX header (its entry does not point at one)";
        return false;
    }
    const uint32_t data = layout.data_paragraph * kParagraphBytes;
    const uint32_t header_at = data + word_at(image, entry + 2);
    // The header must be among the bytes the file holds, not in the extra paragraphs.
    if (header_at + sizeof(PexDosHeader) > image.size()) {
        error = "its PEX header lies outside the file";
        return false;
    }
    PexDosHeader& h = layout.header;
    std::memcpy(&h, image.data() + header_at, sizeof h);
    error = check_pex_fields(h.magic, PEX_DOS_MAGIC, h.version, h.header_size, sizeof(PexDosHeader),
                             h.entry && h.service_table && h.host_data && h.bios_interrupt);
    if (!error.empty()) return false;
    // Places are offsets in the data segment and are measured against its memory, which may reach
    // beyond the file's bytes. The entry is measured against the load module itself, since code
    // has to come from the file.
    const uint32_t data_bytes = layout.memory_bytes > data ? layout.memory_bytes - data : 0;
    const auto place_ok = [&](uint32_t place) { return place + 4 <= data_bytes && place + 4 <= kSegmentBytes; };
    if (h.entry >= kSegmentBytes || layout.code_paragraph * kParagraphBytes + h.entry >= image.size() ||
        !place_ok(h.service_table) || !place_ok(h.host_data) || !place_ok(h.bios_interrupt)) {
        error = "its PEX header names places outside its segments";
        return false;
    }
    return true;
}

}  // namespace pexhost
