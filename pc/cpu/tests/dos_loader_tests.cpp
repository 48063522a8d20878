// The loader's refusals: one reason each, nothing loaded as success.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/dos_loader.h"
#include "x86/cpu.h"

namespace pc {
namespace {

// Builds a zero-filled file with an MZ header whose words are stored low byte first. file_bytes
// must be at least 26 for the last word, at 18h, to fit; CS, IP, SS and SP stay 0 until a test
// sets them.
std::vector<uint8_t> mz(uint16_t last_page_bytes, uint16_t pages, uint16_t relocations, uint16_t header_paragraphs,
                        uint16_t min_alloc, size_t file_bytes) {
    std::vector<uint8_t> f(file_bytes, 0);
    auto put = [&](size_t at, uint16_t v) {
        f[at] = static_cast<uint8_t>(v);
        f[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    f[0] = 'M';
    f[1] = 'Z';
    put(0x02, last_page_bytes);
    put(0x04, pages);
    put(0x06, relocations);
    put(0x08, header_paragraphs);
    put(0x0A, min_alloc);
    put(0x18, 0x1C);
    return f;
}

TEST(DosLoader, RefusesWhatDosCouldNotRun) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::string tail;
        const char* reason;
    };
    // Each case fails at one check and passes those before it. Four pages claim 2048 bytes of 600;
    // 20 header paragraphs take 320 of 100; 200 relocations from 1Ch end at 828 of 512. The last
    // file is a valid one-byte .COM, so only its tail can be refused.
    const Case cases[] = {
        {"MZ header cut short", {'M', 'Z', 0, 0}, "", "cut short"},
        {"more pages than the file", mz(0, 4, 0, 2, 0, 600), "", "does not have"},
        {"header longer than the file", mz(100, 1, 0, 20, 0, 100), "", "does not have"},
        {"relocation table past the end", mz(0, 1, 200, 2, 0, 512), "", "relocation table"},
        {"more memory than 640 KiB", mz(0, 1, 0, 2, 0xFFFF, 512), "", "needs"},
        {"a .COM over 64 KiB", std::vector<uint8_t>(65279, 0x90), "", "at most 65,278"},
        {"a command tail of 127", {0xC3}, std::string(127, 'x'), "at most 126"},
    };
    std::vector<uint8_t> memory(x86::kMemoryBytes);
    for (const Case& c : cases) {
        DosStart start;
        std::string error;
        EXPECT_FALSE(load_dos_program(c.file.data(), c.file.size(), "C:\\X.EXE", c.tail, memory.data(), start, error))
            << c.what;
        // Looks for part of the message, so a refusal for another reason fails too.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST(DosLoader, ComAndExeStartWhereDosStartsThem) {
    std::vector<uint8_t> memory(x86::kMemoryBytes);
    DosStart start;
    std::string error;
    // The largest image and the longest tail together: both limits are inclusive.
    const std::vector<uint8_t> com(65278, 0x90);
    ASSERT_TRUE(
        load_dos_program(com.data(), com.size(), "C:\\A.COM", std::string(126, 'x'), memory.data(), start, error))
        << error;
    EXPECT_EQ(start.cs, kPspSegment);
    EXPECT_EQ(start.ip, 0x100);
    EXPECT_EQ(start.sp, 0xFFFE);
    EXPECT_EQ(memory[kPspSegment * 16 + 0x80], 126);
    EXPECT_EQ(memory[kPspSegment * 16 + 0x81 + 126], 0x0D);

    // One full page less 2 header paragraphs leaves an image of 480 bytes. The load segment is
    // 1010h, so CS 1 becomes 1011h and SS 3 becomes 1013h, while IP and SP are taken as they
    // stand.
    std::vector<uint8_t> exe = mz(0, 1, 0, 2, 0, 512);
    exe[0x0E] = 0x03;  // SS 3
    exe[0x10] = 0x00;
    exe[0x11] = 0x02;  // SP 200h
    exe[0x14] = 0x10;  // IP 10h
    exe[0x16] = 0x01;  // CS 1
    ASSERT_TRUE(load_dos_program(exe.data(), exe.size(), "C:\\A.EXE", "", memory.data(), start, error)) << error;
    const uint16_t load = kPspSegment + kPspParagraphs;
    EXPECT_EQ(start.cs, load + 1);
    EXPECT_EQ(start.ip, 0x10);
    EXPECT_EQ(start.ss, load + 3);
    EXPECT_EQ(start.sp, 0x200);
}

}  // namespace
}  // namespace pc
