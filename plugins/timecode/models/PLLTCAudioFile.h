#pragma once
// An audio file read from the start as planar float blocks, through FFmpeg on a context of its
// own that may open only the file itself (the analyser's reader). One thread at a time.
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class PLAudioTrackStream;

class PLLTCAudioFile {
public:
    PLLTCAudioFile();
    ~PLLTCAudioFile();
    PLLTCAudioFile(const PLLTCAudioFile&) = delete;
    PLLTCAudioFile& operator=(const PLLTCAudioFile&) = delete;

    // False when it is not readable as audio: *error is FFmpeg's code (0 when FFmpeg opened the
    // file but found no audio stream in it).
    bool open(const QString& path, int* error);
    double sampleRate() const { return sampleRate_; }
    int channelCount() const { return channels_; }
    // The stream's length in sample frames: its stated duration until a read reaches the end,
    // then what was read.
    int64_t length() const { return length_; }

    // Back to frame 0.
    bool rewind(QString* error);
    // Up to `frames` frames, each channel's into planes[c] (at least `frames` floats each): the
    // frames read, 0 at the end, -1 with *error on a failure.
    int64_t read(float* const* planes, int64_t frames, QString* error);

private:
    bool fill(QString* error);

    QString path_;
    int streamIndex_ = -1;
    std::unique_ptr<PLAudioTrackStream> stream_;
    double sampleRate_ = 0;
    int channels_ = 0;
    int64_t length_ = 0;
    int64_t position_ = 0;
    bool ended_ = false;
    bool draining_ = false;
    std::vector<std::vector<float>> pending_;   // converted frames not read yet, per channel
    std::size_t pendingAt_ = 0;
};
