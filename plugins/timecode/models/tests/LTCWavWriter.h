#pragma once
// LTC test files: frames from libltc laid into channels of a 16-bit WAV file, with silence, gaps
// and label jumps where a test wants them.
#include <ltc.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ltctest {

class LTCTrack {
public:
    // fps 29.97 sets the drop-frame bit (libltc's rule); `useDF` forces the bit on any rate.
    LTCTrack(double fps, double rate = 48000, LTC_TV_STANDARD standard = LTC_TV_525_60)
        : fps_(fps), rate_(rate), encoder_(ltc_encoder_create(rate, fps, standard, 0))
    {
    }
    ~LTCTrack() { ltc_encoder_free(encoder_); }
    LTCTrack(const LTCTrack&) = delete;
    LTCTrack& operator=(const LTCTrack&) = delete;

    void setLabel(int h, int m, int s, int f)
    {
        SMPTETimecode t{};
        std::memcpy(t.timezone, "+0000", 6);
        t.hours = static_cast<unsigned char>(h);
        t.mins = static_cast<unsigned char>(m);
        t.secs = static_cast<unsigned char>(s);
        t.frame = static_cast<unsigned char>(f);
        ltc_encoder_set_timecode(encoder_, &t);
    }
    void setDropFrameBit(bool on)
    {
        LTCFrame f;
        ltc_encoder_get_frame(encoder_, &f);
        f.dfbit = on ? 1 : 0;
        ltc_encoder_set_frame(encoder_, &f);
    }
    // `frames` frames, each label one on from the last.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            ltc_encoder_encode_frame(encoder_);
            ltcsnd_sample_t* buf = nullptr;
            const int n = ltc_encoder_get_bufferptr(encoder_, &buf, 1);
            for (int k = 0; k < n; ++k)
                samples.push_back((float(buf[k]) - 128.0f) / 127.0f);
            ltc_encoder_inc_timecode(encoder_);
        }
    }
    void silence(double seconds) { samples.insert(samples.end(), std::size_t(std::lround(seconds * rate_)), 0.0f); }
    // Skips labels without audio (a jump when frames() follows).
    void skipLabels(int count)
    {
        for (int i = 0; i < count; ++i)
            ltc_encoder_inc_timecode(encoder_);
    }

    std::vector<float> samples;

private:
    double fps_, rate_;
    LTCEncoder* encoder_;
};

// Channels of possibly different lengths (padded with silence).
inline bool writeWav(const QString& path, const std::vector<std::vector<float>>& channels, int rate = 48000)
{
    std::size_t frames = 0;
    for (const auto& c : channels)
        frames = std::max(frames, c.size());
    const uint16_t n = uint16_t(channels.size());
    QByteArray data;
    data.reserve(int(frames * n * 2));
    for (std::size_t i = 0; i < frames; ++i)
        for (const auto& c : channels) {
            const float v = i < c.size() ? c[i] : 0.0f;
            const int16_t s = int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767));
            data.append(reinterpret_cast<const char*>(&s), 2);
        }
    auto u32 = [](QByteArray& b, uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](QByteArray& b, uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
    QByteArray out("RIFF");
    u32(out, uint32_t(36 + data.size()));
    out.append("WAVEfmt ");
    u32(out, 16);
    u16(out, 1);
    u16(out, n);
    u32(out, uint32_t(rate));
    u32(out, uint32_t(rate * n * 2));
    u16(out, uint16_t(n * 2));
    u16(out, 16);
    out.append("data");
    u32(out, uint32_t(data.size()));
    out.append(data);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

} // namespace ltctest
