#pragma once
// The capture panel's recording counter, "hh:mm:ss.ff" at 30 frames a second; hours do not wrap.
// Main thread.
#include <QLabel>

class CaptureInputControllerSMPTEView : public QLabel {
public:
    struct Counter {
        qint64 hours = 0, minutes = 0, seconds = 0, frames = 0;
        bool operator==(const Counter&) const = default;
    };
    // Zero for a time below 0 or no number.
    static Counter counterForSeconds(double seconds);
    static QString counterText(const Counter& counter);   // "01:02:05.15"

    explicit CaptureInputControllerSMPTEView(QWidget* parent = nullptr);
    Counter counter() const { return counter_; }
    void setCounter(const Counter& counter);

private:
    Counter counter_;
};
