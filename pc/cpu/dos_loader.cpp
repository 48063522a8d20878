/*
 * Places a DOS program in a flat 1 MiB array and reports the registers it starts with. The length
 * of the command tail is checked first, then the file's first two bytes choose the image loader,
 * and the environment and PSP are written only once the image is in. The areas follow one another:
 * the environment from linear F000h, the PSP from 10000h and either kind of image from 10100h. A
 * refusal can come after the image was copied, so memory and start count only when the result is
 * true.
 */
#include "cpu/dos_loader.h"

#include <cstring>

namespace pc {

namespace {

// The MZ header's words (MS-DOS Programmer's Reference, EXE file format).
constexpr size_t kMzHeaderBytes = 0x1C;
constexpr size_t kMzLastPageBytes = 0x02, kMzPages = 0x04, kMzRelocations = 0x06, kMzHeaderParagraphs = 0x08,
                 kMzMinAlloc = 0x0A, kMzSs = 0x0E, kMzSp = 0x10, kMzIp = 0x14, kMzCs = 0x16, kMzRelocationTable = 0x18;
constexpr size_t kMzPageBytes = 512;

// PSP fields.
constexpr size_t kPspInt20 = 0x00, kPspMemoryTop = 0x02, kPspEnvironment = 0x2C, kPspDosCall = 0x50, kPspFcb1 = 0x5C,
                 kPspFcb2 = 0x6C, kPspTail = 0x80;
constexpr size_t kFcbNameBytes = 11;
constexpr uint16_t kComOrigin = 0x100;
constexpr uint16_t kComStackTop = 0xFFFE;  // a word 0 there: RET goes to PSP:0, INT 20h
constexpr uint8_t kCarriageReturn = 0x0D;

constexpr uint32_t linear(uint16_t segment, uint32_t offset) { return uint32_t{segment} * 16 + offset; }
uint16_t word_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void put_word(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void write_environment(uint8_t* memory, const std::string& path) {
    uint8_t* env = memory + linear(kEnvironmentSegment, 0);
    static const char kVariables[] = "COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0";  // ends with the empty string
    std::memcpy(env, kVariables, sizeof kVariables);                          // includes the final NUL: the block's end
    uint8_t* p = env + sizeof kVariables;
    put_word(p, 1);  // one string follows: the program's path
    std::memcpy(p + 2, path.c_str(), path.size() + 1);
}

void write_psp(uint8_t* memory, const std::string& tail) {
    uint8_t* psp = memory + linear(kPspSegment, 0);
    // Fields not set below read as zero, whatever the memory held before.
    std::memset(psp, 0, kPspParagraphs * 16);
    psp[kPspInt20] = 0xCD;  // INT 20h
    psp[kPspInt20 + 1] = 0x20;
    put_word(psp + kPspMemoryTop, kMemoryTopSegment);
    put_word(psp + kPspEnvironment, kEnvironmentSegment);
    const uint8_t dos_call[] = {0xCD, 0x21, 0xCB};  // INT 21h; RETF
    std::memcpy(psp + kPspDosCall, dos_call, sizeof dos_call);
    // The + 1 steps over the FCB's drive byte, which stays 0 (the default drive); a name of blanks
    // is an empty one.
    std::memset(psp + kPspFcb1 + 1, ' ', kFcbNameBytes);
    std::memset(psp + kPspFcb2 + 1, ' ', kFcbNameBytes);
    psp[kPspTail] = static_cast<uint8_t>(tail.size());
    std::memcpy(psp + kPspTail + 1, tail.data(), tail.size());
    // The CR is not in the count. With the longest tail, 126 characters, the text fills 81h to FEh
    // and the CR takes FFh, the PSP's last byte.
    psp[kPspTail + 1 + tail.size()] = kCarriageReturn;
}

bool load_com(const uint8_t* file, size_t size, uint8_t* memory, DosStart& start, std::string& error) {
    // FFFEh - 100h = 65,278: the largest image ends at FFFDh, just below the stack word written
    // after it.
    if (size > kComStackTop - kComOrigin) {
        error = "a .COM program holds at most 65,278 bytes; this one has " + std::to_string(size);
        return false;
    }
    std::memcpy(memory + linear(kPspSegment, kComOrigin), file, size);
    put_word(memory + linear(kPspSegment, kComStackTop), 0);
    start.cs = start.ss = kPspSegment;
    start.ip = kComOrigin;
    start.sp = kComStackTop;
    return true;
}

bool load_exe(const uint8_t* file, size_t size, uint8_t* memory, DosStart& start, std::string& error) {
    if (size < kMzHeaderBytes) {
        error = "its MZ header is cut short";
        return false;
    }
    const size_t pages = word_at(file + kMzPages), last = word_at(file + kMzLastPageBytes);
    // The last page counts only its used bytes, and 0 there means a full page: 2 pages with 100 in
    // the last give 1024 - 412 = 612 bytes. With no pages the subtraction can wrap, so the check
    // below tests pages itself.
    const size_t file_bytes = pages * kMzPageBytes - (last ? kMzPageBytes - last : 0);
    const size_t header_bytes = size_t{word_at(file + kMzHeaderParagraphs)} * 16;
    if (pages == 0 || file_bytes > size || header_bytes > file_bytes) {
        error = "its MZ header gives a size that the file does not have";
        return false;
    }
    const size_t image_bytes = file_bytes - header_bytes;
    const uint16_t load = kPspSegment + kPspParagraphs;
    // The image is rounded up to whole paragraphs, 1000 bytes to 63, before the extra memory the
    // header asks for is added. 8FF0h paragraphs (589,568 bytes) are there to hold both.
    const size_t paragraphs_needed = (image_bytes + 15) / 16 + word_at(file + kMzMinAlloc);
    if (paragraphs_needed > size_t{kMemoryTopSegment - load}) {
        error = "it needs " + std::to_string(paragraphs_needed * 16) + " bytes; this PC has " +
                std::to_string((kMemoryTopSegment - load) * 16) + " free";
        return false;
    }
    std::memcpy(memory + linear(load, 0), file + header_bytes, image_bytes);
    const size_t relocations = word_at(file + kMzRelocations), table = word_at(file + kMzRelocationTable);
    if (table + relocations * 4 > size) {
        error = "its relocation table lies past the end of the file";
        return false;
    }
    for (size_t i = 0; i < relocations; ++i) {
        const uint8_t* entry = file + table + 4 * i;
        // An entry holds the offset first, then the segment, both relative to the load module:
        // 0002h:0010h is byte 30h of the image.
        const uint32_t at = linear(word_at(entry + 2), word_at(entry));
        if (at + 2 > image_bytes) {
            error = "a relocation points outside the program";
            return false;
        }
        uint8_t* target = memory + linear(load, at);
        // The word is taken from the loaded copy, so an entry listed twice adds the load segment
        // twice. A stored 0005h becomes 1015h.
        put_word(target, static_cast<uint16_t>(word_at(target) + load));
    }
    // The header's CS and SS count from the load module and the sum wraps at 16 bits, so FFF0h
    // gives 1000h, the PSP's segment.
    start.cs = static_cast<uint16_t>(word_at(file + kMzCs) + load);
    start.ip = word_at(file + kMzIp);
    start.ss = static_cast<uint16_t>(word_at(file + kMzSs) + load);
    start.sp = word_at(file + kMzSp);
    return true;
}

}  // namespace

bool load_dos_program(const uint8_t* file, size_t size, const std::string& path, const std::string& tail,
                      uint8_t* memory, DosStart& start, std::string& error) {
    if (tail.size() > kMaxCommandTail) {
        error = "the command line has " + std::to_string(tail.size()) + " characters; DOS takes at most " +
                std::to_string(kMaxCommandTail);
        return false;
    }
    start = DosStart{};
    // The signature decides, not the name in path; a file of fewer than two bytes goes to the .COM
    // loader.
    const bool mz = size >= 2 && ((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M'));
    if (!(mz ? load_exe(file, size, memory, start, error) : load_com(file, size, memory, start, error))) return false;
    write_environment(memory, path);
    write_psp(memory, tail);
    return true;
}

}  // namespace pc
