// A video file of a run through libavformat and libavcodec: the VGA's frames
// at the mode's own rate and the AdLib's sound, in the format the file's
// extension names (video_format.h):
//
//   .webm  VP9 (4:2:0) and Opus
//   .mp4   H.264 (4:2:0) and AAC
//   .mkv   FFV1 (RGB, every frame a key frame) and FLAC: lossless, for archives
//
// Frame k of the raster (shown from dot k x kDotsPerFrame) has time stamp k
// in a time base of one frame, 4041/283220 s, so the file says 70.086
// frames a second exactly where the container keeps a time base of its own
// (MP4), and as each frame's duration where it keeps milliseconds
// (Matroska and WebM). The sound's time stamps count samples from the
// moment given at open().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/machine.h"
#include "record/video_format.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace pc {

class VideoFile {
public:
    VideoFile() = default;
    ~VideoFile();
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    // Makes the file and its encoders for width x height frames and mono
    // sound at sound_rate_hz that begins at virtual time sound_start. False
    // with error set to one line.
    bool open(const std::string& path, VideoFormat format, int width, int height, uint32_t sound_rate_hz,
              Nanoseconds sound_start, std::string& error);
    bool is_open() const { return format_ != nullptr; }

    // Frame number k of the raster: width x height pixels, 0x00RRGGBB.
    // Frames come in order; false with error at the first failure.
    bool write_frame(uint64_t number, const uint32_t* pixels, std::string& error);
    // The next samples of the sound.
    bool write_sound(const int16_t* samples, size_t count, std::string& error);
    // Flushes the encoders and completes the file; false with error when
    // any of it could not be written. The file is closed in either case.
    bool close(std::string& error);

private:
    struct Track {
        AVCodecContext* codec = nullptr;
        AVStream* stream = nullptr;
    };
    bool send(Track& track, AVFrame* frame, std::string& error);
    bool send_sound_block(size_t count, std::string& error);
    void release();
    std::string failure(const char* what, int code) const;

    std::string path_;
    AVFormatContext* format_ = nullptr;
    Track video_, sound_;
    AVFrame* picture_ = nullptr;  // in the video encoder's pixel format
    AVFrame* block_ = nullptr;    // one block of sound in the audio encoder's sample format
    AVPacket* packet_ = nullptr;
    SwsContext* convert_ = nullptr;  // 0x00RRGGBB to the encoder's pixels, where they differ
    int width_ = 0, height_ = 0;
    std::vector<int16_t> pending_;  // samples short of a whole block
    size_t block_samples_ = 0;
    int64_t next_sample_ = 0;  // time stamp of pending_'s first sample
    bool header_written_ = false;
};

}  // namespace pc
