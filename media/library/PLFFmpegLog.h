#pragma once
// FFmpeg's own messages go through PLLog instead of straight to stderr: errors as "\t\terr: FFmpeg
// [h264] …", warnings as "FFmpeg warning [mov] …", everything below a warning dropped. A damaged
// movie makes the decoder complain on every frame, so each kind of message (its format string)
// is written once and then counted (PLLogRepeats); its text is bounded and escaped, as it may
// carry a file's metadata. Installed once per process by whatever first uses FFmpeg (the movie
// backends at launch, the media library's movie reader); later calls do nothing.
//
// Threads: install from any; the callback runs on FFmpeg's threads (decoders, probes) and only
// formats into a bounded buffer and takes PLLogRepeats' short lock.
#include <QByteArray>
#include <QList>
#include <QString>

void PLFFmpegLogInstall();

// While one is alive on a thread, FFmpeg's messages on that thread are kept instead of logged, so
// an open that fails can fold FFmpeg's reason into its own one failure line. What is not taken is
// logged when the capture goes. Captures nest; one thread only.
class PLFFmpegLogCapture {
public:
    PLFFmpegLogCapture();
    ~PLFFmpegLogCapture();
    PLFFmpegLogCapture(const PLFFmpegLogCapture&) = delete;
    PLFFmpegLogCapture& operator=(const PLFFmpegLogCapture&) = delete;
    // The first kept message's text (bounded), or an empty string; forgets everything kept.
    QString take();
    void keep(const QByteArray& key, const QByteArray& line, const QByteArray& text);

private:
    struct Kept {
        QByteArray key, line, text;
    };
    static constexpr int kMaxKept = 8;
    PLFFmpegLogCapture* previous_;
    QList<Kept> kept_;
    int dropped_ = 0;
};

// What a message of FFmpeg `level` becomes: its prefix, or nullptr when it is dropped.
const char* PLFFmpegLogPrefix(int level);
