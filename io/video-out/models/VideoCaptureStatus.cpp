/*
 * Keeps texts and time code under one mutex, with redraw() ageing the warning before shownText()
 * picks.
 */
#include "io/video-out/models/VideoCaptureStatus.h"

void VideoCaptureStatus::set(qint64 code, const QString& text)
{
    // Stored outside the lock, so a reader can briefly pair the new code with the old string.
    code_.store(code);
    std::lock_guard<std::mutex> g(lock_);
    string_ = text;
}

QString VideoCaptureStatus::string() const
{
    std::lock_guard<std::mutex> g(lock_);
    return string_;
}

void VideoCaptureStatus::setWarning(const QString& text)
{
    std::lock_guard<std::mutex> g(lock_);
    warning_ = text;
    warningLeft_ = text.isEmpty() ? 0 : kWarningRedraws;
}

void VideoCaptureStatus::setTimeCode(const VCTimeCode& tc)
{
    std::lock_guard<std::mutex> g(lock_);
    timeCode_ = tc;
}

QString VideoCaptureStatus::shownText() const
{
    std::lock_guard<std::mutex> g(lock_);
    if (!warning_.isEmpty())
        return warning_;
    if (!string_.isEmpty())
        return string_;
    return VideoCaptureFiles::timeCodeString(timeCode_);
}

QString VideoCaptureStatus::redraw()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        // Counts first: from 50, the 50th redraw reaches 0 and already shows what lies beneath.
        if (!warning_.isEmpty() && --warningLeft_ <= 0)
            warning_.clear();
    }
    // shownText() takes the same non-recursive mutex, so the block above must release it first.
    return shownText();
}
