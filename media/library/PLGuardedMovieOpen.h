#pragma once
// Opening a movie file through FFmpeg so that the file cannot take FFmpeg elsewhere: only the
// "file" protocol, only the path asked for, read-only, only the demuxers of the movie kinds, and
// every read gives up once its time limit has passed (a hung mount or a hostile file never
// holds a loading thread for good). Any thread.
#include <QString>

#include <chrono>
#include <memory>
#include <string>

struct AVDictionary;
struct AVFormatContext;

namespace PLGuardedMovieOpen {

// What the open callbacks of one opened file check against; it must outlive the context.
struct Guard {
    std::string url;
    std::chrono::steady_clock::time_point deadline;
};

struct FormatCloser {
    void operator()(AVFormatContext* c) const;
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

// Demuxers of the movie kinds' extensions (mov/mp4/m4v/m4a share "mov").
inline constexpr const char* kFormatWhitelist = "mov,avi,mp3,wav,caf,flac,aiff";

// Opens `path` within `seconds`; null and *message (FFmpeg's words, with the reason FFmpeg gave)
// when it is refused. `demuxerOptions` (e.g. "ignore_editlist") go to the demuxer as they would to
// avformat_open_input; the ones it does not take are left in the dictionary.
FormatPtr open(const QString& path, Guard& guard, int seconds, QString* message, AVDictionary** demuxerOptions = nullptr);

// Reads the streams' information, decoding no picture larger than `maxPixels` while probing;
// FFmpeg's result (negative: incomplete). On failure *reason, when given, holds what FFmpeg said
// (its messages are then not logged separately, so a failure stays one log line).
int findStreamInfo(AVFormatContext* ctx, long long maxPixels, QString* reason = nullptr);

} // namespace PLGuardedMovieOpen
