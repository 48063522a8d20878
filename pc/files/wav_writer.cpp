/*
 * Streams 16-bit PCM to a file whose length is not known until the end. open() writes a 44-byte
 * header with placeholder sizes, write() appends samples and counts frames, and close() seeks back
 * to fill in both size fields from that count. A failed write is only remembered in failed_, so
 * close() is where the caller learns of it.
 */
#include "files/wav_writer.h"

namespace pc {

namespace {

// RIFF/WAVE with a 16-byte "fmt " chunk (Microsoft WAVE format, PCM).
constexpr uint32_t kHeaderBytes = 44;
constexpr uint32_t kFmtChunkBytes = 16;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kBitsPerSample = 16;
constexpr uint32_t kRiffSizeOffset = 4;
constexpr uint32_t kDataSizeOffset = 40;
// The RIFF size fields are 32-bit; a longer stream keeps the largest size.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFu - kHeaderBytes;

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, static_cast<uint16_t>(v));
    put16(p + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace

bool WavWriter::open(const char* path, uint32_t rate_hz, int channels) {
    close();
    file_ = std::fopen(path, "wb");
    if (!file_) return false;
    channels_ = channels;
    frames_ = 0;
    failed_ = false;
    // Bytes in one frame across all channels: stereo gives 2 * 16 / 8 = 4.
    const uint16_t block = static_cast<uint16_t>(channels * kBitsPerSample / 8);
    uint8_t h[kHeaderBytes] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    put32(h + 16, kFmtChunkBytes);
    put16(h + 20, kFormatPcm);
    put16(h + 22, static_cast<uint16_t>(channels));
    put32(h + 24, rate_hz);
    put32(h + 28, rate_hz * block);
    put16(h + 32, block);
    put16(h + 34, kBitsPerSample);
    h[36] = 'd';
    h[37] = 'a';
    h[38] = 't';
    h[39] = 'a';
    // The RIFF size leaves out its own 8-byte start, so a file without samples says 44 - 8 = 36.
    put32(h + kRiffSizeOffset, kHeaderBytes - 8);
    failed_ = std::fwrite(h, 1, sizeof h, file_) != sizeof h;
    return true;
}

void WavWriter::write(const int16_t* samples, size_t frames) {
    if (!file_ || frames == 0) return;
    // Little-endian samples, as the host (x86-64) keeps them.
    const size_t n = frames * static_cast<size_t>(channels_);
    if (std::fwrite(samples, sizeof(int16_t), n, file_) != n) failed_ = true;
    frames_ += frames;
}

bool WavWriter::close() {
    if (!file_) return true;
    uint64_t data = frames_ * static_cast<uint64_t>(channels_) * (kBitsPerSample / 8);
    // Samples past the cap stay in the file; only the sizes stop growing, which keeps the sum
    // below within 32 bits.
    if (data > kMaxDataBytes) data = kMaxDataBytes;
    uint8_t size[4];
    put32(size, static_cast<uint32_t>(data + kHeaderBytes - 8));
    // After an earlier failure the sizes stay as open() wrote them, but fclose below still runs.
    bool ok = !failed_ && std::fseek(file_, kRiffSizeOffset, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
    put32(size, static_cast<uint32_t>(data));
    ok = ok && std::fseek(file_, kDataSizeOffset, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    return ok;
}

void WavWriter::sink_write(void* self, const int16_t* samples, size_t frames) {
    static_cast<WavWriter*>(self)->write(samples, frames);
}

}  // namespace pc
