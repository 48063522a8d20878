/*
 * Feeds known samples through the WAV writer's sink, closes it, then reads the file back and
 * checks a 44-byte header and the little-endian 16-bit samples after it. The fields are decoded
 * byte by byte, so the checks don't depend on the host's byte order. A separate case covers a path
 * that can't be created.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/wav_writer.h"

namespace pc {
namespace {

// An unopenable file gives an empty vector, which the caller's size check then rejects.
std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}
// The top byte is widened before its shift, because 0x80 or more shifted by 24 as an int would
// reach the sign bit.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

TEST(WavWriter, HeaderAndSamples) {
    struct Row {
        uint32_t rate;
        int channels;
        std::vector<int16_t> samples;  // interleaved
        int chunks;                    // written in this many pieces
    };
    const Row rows[] = {
        {48000, 1, {0, 1, -1, 32767, -32768}, 1},
        {44100, 2, {1, -1, 2, -2, 3, -3}, 3},
        {48000, 1, {}, 0},
    };
    // Every row reuses this path, so the size check also shows that opening replaces the longer
    // file of the row before.
    const std::string path = ::testing::TempDir() + "wav_writer_test_" + std::to_string(getpid()) + ".wav";
    for (const Row& r : rows) {
        {
            WavWriter w;
            ASSERT_TRUE(w.open(path.c_str(), r.rate, r.channels));
            const size_t frames = r.samples.size() / static_cast<size_t>(r.channels);
            size_t done = 0;
            for (int c = 0; c < r.chunks; ++c) {
                // The last piece takes what the division left over; 3 frames in 3 pieces go as 1,
                // 1, 1.
                const size_t n = c + 1 == r.chunks ? frames - done : frames / static_cast<size_t>(r.chunks);
                w.sink().write(w.sink().context, r.samples.data() + done * static_cast<size_t>(r.channels), n);
                done += n;
            }
            EXPECT_EQ(w.frames_written(), frames);
            EXPECT_TRUE(w.close());
        }
        const std::vector<uint8_t> b = read_file(path);
        const uint32_t data_bytes = static_cast<uint32_t>(r.samples.size() * 2);
        // Stops here on a wrong size, since the reads below index without bounds checks.
        ASSERT_EQ(b.size(), 44 + data_bytes);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        // Leaves out the 8 bytes of the id and this field: 12 data bytes give 48 in a 56-byte
        // file.
        EXPECT_EQ(u32(b, 4), 36 + data_bytes);
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(u32(b, 16), 16u);
        EXPECT_EQ(u16(b, 20), 1);  // PCM
        EXPECT_EQ(u16(b, 22), r.channels);
        EXPECT_EQ(u32(b, 24), r.rate);
        EXPECT_EQ(u32(b, 28), r.rate * 2 * static_cast<uint32_t>(r.channels));  // bytes a second
        EXPECT_EQ(u16(b, 32), 2 * r.channels);                                  // bytes a frame
        EXPECT_EQ(u16(b, 34), 16);
        EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
        EXPECT_EQ(u32(b, 40), data_bytes);
        for (size_t i = 0; i < r.samples.size(); ++i) EXPECT_EQ(static_cast<int16_t>(u16(b, 44 + 2 * i)), r.samples[i]);
    }
    std::remove(path.c_str());
}

TEST(WavWriter, OpenFailsForAnUncreatablePath) {
    WavWriter w;
    EXPECT_FALSE(w.open("/nonexistent-dir/x.wav", 48000, 1));
    EXPECT_FALSE(w.is_open());
    // Closing after a failed open must still report success.
    EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace pc
