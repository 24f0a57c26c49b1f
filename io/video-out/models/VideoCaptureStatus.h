#pragma once
// The recorder's status as data: the state code, the status string that goes with it, a passing
// warning and the running time code. The status line shows the warning while it lasts, else the
// string, else the time code; each redraw counts the warning down.
//
// Threads: any; the code is atomic, the texts are under one short lock (never taken by the render
// thread).
#include "io/video-out/models/VideoCaptureFiles.h"

#include <QString>

#include <atomic>
#include <mutex>

class VideoCaptureStatus {
public:
    // Codes: 1 can't record (canvas not rendered), 2 ready, 3 waiting to start, 4 recording, 5
    // waiting to stop, 6 saving, 7 dropping frames, 9 too little space.
    qint64 code() const { return code_.load(); }
    void setCode(qint64 code) { code_.store(code); }
    void set(qint64 code, const QString& text);
    QString string() const;

    // Shown for kWarningRedraws redraws; empty clears it.
    void setWarning(const QString& text);
    static constexpr int kWarningRedraws = 50;

    void setTimeCode(const VCTimeCode& tc);
    // What the status line shows now.
    QString shownText() const;
    // One redraw: counts a passing warning down and answers what to show.
    QString redraw();

private:
    std::atomic<qint64> code_{2};
    mutable std::mutex lock_;
    QString string_;
    QString warning_;
    int warningLeft_ = 0;
    VCTimeCode timeCode_;
};
