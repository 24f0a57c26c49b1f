/*
 * Turns a time in seconds into whole hours, minutes, seconds and thirtieths, formats them as text,
 * and resets the label only when the counter differs.
 */
#include "io/video-in/panels/CaptureInputControllerSMPTEView.h"

#include <QFontDatabase>

#include <algorithm>
#include <cmath>

CaptureInputControllerSMPTEView::Counter CaptureInputControllerSMPTEView::counterForSeconds(double t)
{
    Counter c;
    // The negated comparison also catches NaN, for which t >= 0 is false.
    if (!(t >= 0) || !std::isfinite(t))
        return c;
    t = std::min(t, 1e12);   // stays within a whole number
    const double whole = std::floor(t);
    const qint64 s = qint64(whole);
    c.hours = s / 3600;
    c.minutes = (s / 60) % 60;
    c.seconds = s % 60;
    // Part frames are dropped: 0.5 s gives 15, and 0.999 s gives 29.97, so 29.
    c.frames = qint64(std::floor((t - whole) * 30)) % 30;
    return c;
}

QString CaptureInputControllerSMPTEView::counterText(const Counter& c)
{
    return QString::asprintf("%.2lld:%.2lld:%.2lld.%.2lld", c.hours, c.minutes, c.seconds, c.frames);
}

CaptureInputControllerSMPTEView::CaptureInputControllerSMPTEView(QWidget* parent) : QLabel(parent)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setText(counterText(counter_));
}

void CaptureInputControllerSMPTEView::setCounter(const Counter& counter)
{
    if (counter == counter_)
        return;
    counter_ = counter;
    setText(counterText(counter_));
}
