#pragma once
// A movie of a capture input's frames being written, and what the input asks of whoever writes it
// (the movie recorder's folder, through VideoInSeams): the path, the frame size, the sound input,
// a call for each frame taken into the file and one when the file is done.
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class PLAudioDevice;
class PLMTLTextureImage;

struct CaptureInputMovieRequest {
    QString path;
    QSize size;
    double fps = 0;   // the device's nominal rate; 0 unknown
    // The input's sound when the recording starts, kept until the file ends (a later change of
    // the input's sound leaves this file alone); null records video only.
    std::shared_ptr<PLAudioDevice> sound;
    // Each frame taken into the file, on the writer's thread.
    std::function<void()> frameWritten;
    // Once, on the main thread, when the file is finished; `error` is empty when it was written.
    std::function<void(const QString& path, const QString& error)> finished;
};

class CaptureInputMovie {
public:
    virtual ~CaptureInputMovie() = default;
    // A converted frame of the input, stamped with the device's time. Any thread; never waits:
    // a frame that finds the writer behind is dropped.
    virtual void appendFrame(const std::shared_ptr<PLMTLTextureImage>& frame) = 0;
    // Ends the file after the frames already handed over; `finished` follows.
    virtual void finish() = 0;
};
