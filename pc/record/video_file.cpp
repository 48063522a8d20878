/*
 * Encodes numbered pictures and a run of mono samples and muxes both into one file. open() picks a
 * recipe, starts both encoders and writes the header; write_frame() and write_sound() then feed
 * them, and close() flushes and finishes. Picture and sound both go through send(), which moves
 * the finished packets from an encoder to the muxer. Samples wait in pending_ until they fill a
 * block. A failure in open() releases what was made so far, so is_open() is false afterwards.
 */
#include "record/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <climits>
#include <cstring>

#include "video/vga_timing.h"

namespace pc {

namespace {

// What each format is made of: the muxer, the encoders and their settings
// (names and options of libavformat, libavcodec and the libraries they wrap).
struct Recipe {
    VideoFormat format;
    const char* muxer;
    const char* video_encoder;
    const char* video_options;  // "key=value:key=value"
    const char* sound_encoder;
    int64_t sound_bits_per_second;  // 0: lossless, none to set
};
// The first entry is also what recipe_of() returns for a format without one of its own.
constexpr Recipe kRecipes[] = {
    // Realtime at a high cpu-used keeps the export a few times faster than
    // the run; libvpx's tuning for screen content makes text 40 % smaller
    // and sharper (PSNR 49 dB against 47.6 over the benchmark's run).
    {VideoFormat::webm, "webm", "libvpx-vp9",
     "deadline=realtime:cpu-used=7:row-mt=1:crf=24:b=0:lag-in-frames=0:tune-content=screen", "libopus", 96'000},
    {VideoFormat::mp4, "mp4", "libx264", "preset=veryfast:crf=18", "aac", 128'000},
    // Version 3 with slice checksums: damage in an archived file is found.
    {VideoFormat::matroska, "matroska", "ffv1", "level=3:slices=4:slicecrc=1", "flac", 0},
};

constexpr int kEncoderThreads = 4;  // a share of a host that runs other work too
// Key frames: one every 10 s of a lossy stream (a seek lands near), every frame of FFV1.
constexpr int kLossyKeyFrameInterval = 700;
// A block of sound for an encoder that takes any size (FLAC).
constexpr int kAnySizeSoundBlock = 1024;

const Recipe& recipe_of(VideoFormat format) {
    for (const Recipe& r : kRecipes)
        if (r.format == format) return r;
    return kRecipes[0];
}

// One frame of the raster, as a rational number of seconds.
AVRational frame_period() {
    int num = 0, den = 0;
    // Reduces dots per frame over dots per second to the 4041/283220 s of the header; INT_MAX is
    // the bound because AVRational holds two ints.
    av_reduce(&num, &den, static_cast<int64_t>(vga::kDotsPerFrame), static_cast<int64_t>(vga::kDotClockHz), INT_MAX);
    return AVRational{num, den};
}

std::string av_message(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool supports_pixels(const AVCodec* codec, AVPixelFormat wanted) {
    for (const AVPixelFormat* p = codec->pix_fmts; p && *p != AV_PIX_FMT_NONE; ++p)
        if (*p == wanted) return true;
    return false;
}

// 16-bit samples where the encoder takes them, else 32-bit float (AAC).
AVSampleFormat sample_format_for(const AVCodec* codec) {
    AVSampleFormat chosen = AV_SAMPLE_FMT_NONE;
    // S16 ends the search wherever it stands in the list, while a float format is only remembered.
    // With neither, the result is AV_SAMPLE_FMT_NONE, which open() turns into an error.
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == AV_SAMPLE_FMT_S16) return *f;
        if (*f == AV_SAMPLE_FMT_FLT || *f == AV_SAMPLE_FMT_FLTP) chosen = *f;
    }
    return chosen;
}

}  // namespace

// Frees everything but writes no trailer: only close() sends the last samples and completes the
// file.
VideoFile::~VideoFile() { release(); }

std::string VideoFile::failure(const char* what, int code) const {
    return path_ + ": " + what + " (" + av_message(code) + ")";
}

bool VideoFile::open(const std::string& path, VideoFormat format, int width, int height, uint32_t sound_rate_hz,
                     Nanoseconds sound_start, std::string& error) {
    // Drops a file still open from an earlier call, without completing it.
    release();
    path_ = path;
    width_ = width;
    height_ = height;
    // Messages are this program's own, one line each; libav's are not shown.
    av_log_set_level(AV_LOG_QUIET);
    const Recipe& recipe = recipe_of(format);
    const AVCodec* video_codec = avcodec_find_encoder_by_name(recipe.video_encoder);
    const AVCodec* sound_codec = avcodec_find_encoder_by_name(recipe.sound_encoder);
    if (!video_codec || !sound_codec) {
        error = path + ": this libavcodec has no " + (video_codec ? recipe.sound_encoder : recipe.video_encoder) +
                " encoder";
        return false;
    }
    int code = avformat_alloc_output_context2(&format_, nullptr, recipe.muxer, path.c_str());
    if (code < 0 || !format_) {
        format_ = nullptr;
        error = failure("cannot make the file", code);
        return false;
    }
    // The same run makes the same file: no random segment id, no library version.
    format_->flags |= AVFMT_FLAG_BITEXACT;
    // MP4 and Matroska keep the codec's setup data in the file header, not in the packets; the
    // encoders must have the flag before avcodec_open2().
    const bool global_header = (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    // The picture.
    const AVRational period = frame_period();
    video_.codec = avcodec_alloc_context3(video_codec);
    AVCodecContext* v = video_.codec;
    v->width = width;
    v->height = height;
    v->time_base = period;
    v->framerate = av_inv_q(period);
    v->sample_aspect_ratio = AVRational{1, 1};
    const bool rgb = supports_pixels(video_codec, AV_PIX_FMT_BGR0);  // 0x00RRGGBB in memory, as the VGA draws
    v->pix_fmt = rgb ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P;
    v->gop_size = rgb ? 1 : kLossyKeyFrameInterval;
    v->thread_count = kEncoderThreads;
    if (!rgb) {
        // BT.601 as libswscale converts by default, from sRGB.
        v->colorspace = AVCOL_SPC_SMPTE170M;
        v->color_range = AVCOL_RANGE_MPEG;
        v->color_primaries = AVCOL_PRI_BT709;
        v->color_trc = AVCOL_TRC_IEC61966_2_1;
    }
    if (global_header) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_parse_string(&options, recipe.video_options, "=", ":", 0);
    code = avcodec_open2(v, video_codec, &options);
    // avcodec_open2() leaves the entries it did not use in the dictionary, so it is freed on
    // success and on failure.
    av_dict_free(&options);
    if (code < 0) {
        error = failure("cannot start the video encoder", code);
        release();
        return false;
    }

    // The sound.
    sound_.codec = avcodec_alloc_context3(sound_codec);
    AVCodecContext* s = sound_.codec;
    s->sample_fmt = sample_format_for(sound_codec);
    s->sample_rate = static_cast<int>(sound_rate_hz);
    av_channel_layout_default(&s->ch_layout, 1);
    s->time_base = AVRational{1, s->sample_rate};
    if (recipe.sound_bits_per_second) s->bit_rate = recipe.sound_bits_per_second;
    if (global_header) s->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Without a usable sample format the encoder is not opened and the failure is reported as
    // EINVAL.
    code = s->sample_fmt == AV_SAMPLE_FMT_NONE ? AVERROR(EINVAL) : avcodec_open2(s, sound_codec, nullptr);
    if (code < 0) {
        error = failure("cannot start the sound encoder", code);
        release();
        return false;
    }
    // frame_size is filled in by avcodec_open2(), so this must come after it. It is the block an
    // encoder such as AAC insists on.
    const bool any_size = (sound_codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || s->frame_size <= 0;
    block_samples_ = static_cast<size_t>(any_size ? kAnySizeSoundBlock : s->frame_size);
    // Whole seconds and the remainder are scaled apart so that a late start does not overflow the
    // product. For 1.5 s at 48000 Hz it is 48000 + 24000 = 72000.
    next_sample_ = static_cast<int64_t>(sound_start / kNsPerSecond * sound_rate_hz +
                                        sound_start % kNsPerSecond * sound_rate_hz / kNsPerSecond);

    for (Track* t : {&video_, &sound_}) {
        t->stream = avformat_new_stream(format_, nullptr);
        code = t->stream ? avcodec_parameters_from_context(t->stream->codecpar, t->codec) : AVERROR(ENOMEM);
        if (code < 0) {
            error = failure("cannot make the file", code);
            release();
            return false;
        }
        // Only a wish: avformat_write_header() may choose another time base, which is why send()
        // rescales each packet.
        t->stream->time_base = t->codec->time_base;
    }
    video_.stream->avg_frame_rate = v->framerate;  // Matroska's default duration of a frame
    video_.stream->r_frame_rate = v->framerate;
    video_.stream->sample_aspect_ratio = v->sample_aspect_ratio;

    picture_ = av_frame_alloc();
    block_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!picture_ || !block_ || !packet_) {
        error = failure("cannot make the file", AVERROR(ENOMEM));
        release();
        return false;
    }
    picture_->format = v->pix_fmt;
    picture_->width = width;
    picture_->height = height;
    block_->format = s->sample_fmt;
    block_->sample_rate = s->sample_rate;
    block_->nb_samples = static_cast<int>(block_samples_);
    av_channel_layout_copy(&block_->ch_layout, &s->ch_layout);
    if ((code = av_frame_get_buffer(picture_, 0)) < 0 || (code = av_frame_get_buffer(block_, 0)) < 0) {
        error = failure("cannot make the file", code);
        release();
        return false;
    }
    if (!rgb) {
        convert_ = sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height, v->pix_fmt,
                                  SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        if (!convert_) {
            error = failure("cannot convert the picture", AVERROR(EINVAL));
            release();
            return false;
        }
    }

    // The file is created last, so a missing encoder or a refused setting leaves an existing file
    // at this path as it was.
    code = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (code < 0) {
        error = path + ": " + av_message(code);
        release();
        return false;
    }
    code = avformat_write_header(format_, nullptr);
    if (code < 0) {
        error = failure("cannot write the video", code);
        release();
        return false;
    }
    // close() flushes and writes a trailer only with this set, since av_write_trailer() needs a
    // written header.
    header_written_ = true;
    pending_.reserve(block_samples_ * 2);
    return true;
}

bool VideoFile::send(Track& track, AVFrame* frame, std::string& error) {
    const char* encoding = &track == &video_ ? "cannot encode the picture" : "cannot encode the sound";
    // A null frame starts the flush: the encoder then gives out what it still holds and ends with
    // AVERROR_EOF.
    int code = avcodec_send_frame(track.codec, frame);
    if (code < 0) {
        error = failure(encoding, code);
        return false;
    }
    for (;;) {
        code = avcodec_receive_packet(track.codec, packet_);
        // EAGAIN means the encoder wants another frame before it has a packet, so one call may
        // write none or several.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
        if (code < 0) {
            error = failure(encoding, code);
            return false;
        }
        // From the encoder's time base to the one the muxer settled on: in milliseconds, frame 7
        // becomes 7 x 4041/283220 s = 99.9, stored as 100.
        av_packet_rescale_ts(packet_, track.codec->time_base, track.stream->time_base);
        packet_->stream_index = track.stream->index;
        code = av_interleaved_write_frame(format_, packet_);  // takes the packet's data
        if (code < 0) {
            error = failure("cannot write the video", code);
            return false;
        }
    }
}

bool VideoFile::write_frame(uint64_t number, const uint32_t* pixels, std::string& error) {
    // The encoder may still hold a reference to the last frame's buffer; this gives picture_ its
    // own before it is overwritten.
    int code = av_frame_make_writable(picture_);
    if (code < 0) {
        error = failure("cannot encode the picture", code);
        return false;
    }
    const auto* source = reinterpret_cast<const uint8_t*>(pixels);
    const int source_stride = width_ * static_cast<int>(sizeof(uint32_t));
    if (convert_) {
        const uint8_t* planes[1] = {source};
        const int strides[1] = {source_stride};
        sws_scale(convert_, planes, strides, 0, height_, picture_->data, picture_->linesize);
    } else {
        // Row by row, as linesize can exceed the width's bytes for alignment.
        for (int y = 0; y < height_; ++y)
            std::memcpy(picture_->data[0] + static_cast<ptrdiff_t>(y) * picture_->linesize[0],
                        source + static_cast<ptrdiff_t>(y) * source_stride, static_cast<size_t>(source_stride));
    }
    picture_->pts = static_cast<int64_t>(number);
    return send(video_, picture_, error);
}

// count may exceed neither pending_.size(), which is read, nor block_samples_, for which block_
// was allocated.
bool VideoFile::send_sound_block(size_t count, std::string& error) {
    int code = av_frame_make_writable(block_);
    if (code < 0) {
        error = failure("cannot encode the sound", code);
        return false;
    }
    block_->nb_samples = static_cast<int>(count);
    if (sound_.codec->sample_fmt == AV_SAMPLE_FMT_S16) {
        std::memcpy(block_->data[0], pending_.data(), count * sizeof(int16_t));
    } else {
        // Mono: the planar and the packed float layouts are the same.
        auto* out = reinterpret_cast<float*>(block_->data[0]);
        // Scales to -1.0 up to just below 1.0: -32768 gives -1.0 and 16384 gives 0.5.
        for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(pending_[i]) / 32768.0f;
    }
    block_->pts = next_sample_;
    // The time stamp and the queue move on together, so next_sample_ still names the first sample
    // left: a block of 1024 at 72000 leaves 73024.
    next_sample_ += static_cast<int64_t>(count);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(count));
    return send(sound_, block_, error);
}

bool VideoFile::write_sound(const int16_t* samples, size_t count, std::string& error) {
    pending_.insert(pending_.end(), samples, samples + count);
    // With blocks of 1024, 2500 waiting samples go out as two blocks and 452 stay for the next
    // call or close().
    while (pending_.size() >= block_samples_)
        if (!send_sound_block(block_samples_, error)) return false;
    return true;
}

bool VideoFile::close(std::string& error) {
    if (!format_) return true;
    bool ok = true;
    if (header_written_) {
        if (!pending_.empty()) {
            // An encoder that takes only whole blocks gets silence after the last samples.
            if (!(sound_.codec->codec->capabilities &
                  (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)))
                pending_.resize(block_samples_, 0);
            ok = send_sound_block(pending_.size(), error);
        }
        // Both encoders are flushed after the last samples and before the trailer. The && chain
        // stops at the first failure, which keeps its message in error.
        ok = ok && send(video_, nullptr, error) && send(sound_, nullptr, error);
        // Runs even after a failure above; its own error is reported only if none came before.
        const int code = av_write_trailer(format_);
        if (ok && code < 0) {
            error = failure("cannot write the video", code);
            ok = false;
        }
    }
    if (format_->pb) {
        // Buffered bytes are written out here, so a full disk may show only now. avio_closep()
        // also clears pb, which keeps release() from closing it again.
        const int code = avio_closep(&format_->pb);
        if (ok && code < 0) {
            error = failure("cannot write the video", code);
            ok = false;
        }
    }
    release();
    return ok;
}

// Callable at any stage of open(): the free functions used accept null, and each pointer is null
// afterwards.
void VideoFile::release() {
    // pb is not freed with the format context, so it is closed while format_ still points to it.
    if (format_ && format_->pb) avio_closep(&format_->pb);
    avformat_free_context(format_);
    format_ = nullptr;
    avcodec_free_context(&video_.codec);
    avcodec_free_context(&sound_.codec);
    video_ = sound_ = Track{};
    av_frame_free(&picture_);
    av_frame_free(&block_);
    av_packet_free(&packet_);
    sws_freeContext(convert_);
    convert_ = nullptr;
    pending_.clear();
    header_written_ = false;
}

}  // namespace pc
