// Loads a DOS program into real-mode memory as DOS 5 loads it: a .COM
// image at PSP:0100h, or an MZ .EXE's load module at PSP + 10h with its
// segment relocations applied; before it the program segment prefix with
// the command tail, and an environment block that names the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

constexpr uint16_t kEnvironmentSegment = 0x0F00;  // 256 bytes below the PSP
constexpr uint16_t kPspSegment = 0x1000;          // where this DOS loads programs
constexpr uint16_t kPspParagraphs = 0x10;         // the PSP is 256 bytes
constexpr uint16_t kMemoryTopSegment = 0xA000;    // 640 KiB of conventional memory
constexpr size_t kMaxCommandTail = 126;           // PSP 80h: count, text, CR in 128 bytes

// Where a loaded program starts.
struct DosStart {
    uint16_t psp = kPspSegment;
    uint16_t cs = 0, ip = 0, ss = 0, sp = 0;
};

// file: the program's bytes; path: its DOS name (C:\RELEASE\KESTRAL.EXE)
// for the environment; tail: the command tail as typed after the name,
// with its leading blank. memory: 1 MiB. On an unusable file returns false
// with a one-line reason in error.
bool load_dos_program(const uint8_t* file, size_t size, const std::string& path, const std::string& tail,
                      uint8_t* memory, DosStart& start, std::string& error);

}  // namespace pc
