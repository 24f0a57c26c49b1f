/*
 * Turns a horizontal mouse drag into movement of a separate time slider and reports the start,
 * each new time and the end to a delegate. Press, move and release share one scratching flag and a
 * running time, and without a live time slider a press gets the base slider's behaviour. The
 * hidden cursor and the delegate's begin call must each be matched once at the end, whether by
 * release or by destruction.
 */
#include "media/players/panels/MediaPlayerAVFPanelScratchSlider.h"

#include "media/players/movie/MediaPlayerAVF.h"
#include "platform/foundation/UserDefaults.h"

#include <QGuiApplication>
#include <QMouseEvent>

#include <algorithm>

MediaPlayerAVFPanelScratchSlider::MediaPlayerAVFPanelScratchSlider(QWidget* parent) : PLSliderControl(parent)
{
    setObjectName(QStringLiteral("MediaPlayerAVFPanelScratchSlider"));
}

// Destroyed in mid-drag, the slider will get no release event. The override cursor is
// application-wide and would stay blank, and the delegate would go on believing that a scratch is
// under way.
MediaPlayerAVFPanelScratchSlider::~MediaPlayerAVFPanelScratchSlider()
{
    if (!scratching_)
        return;
    QGuiApplication::restoreOverrideCursor();
    if (const auto d = delegate_.lock())
        d->scratchSliderEndedScratching();
}

double MediaPlayerAVFPanelScratchSlider::pixelsPerSecond()
{
    const QVariant v = UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("MirxScratchSensitivity"));
    bool ok = false;
    const qint64 mode = v.toLongLong(&ok);
    // The ok flag matters: a missing preference converts to 0 and would otherwise pass for mode 0.
    // With 90, 180 or 360 pixels to a second, a 180 pixel drag moves 2, 1 or 0.5 s.
    if (ok && mode == 0)
        return 90;
    if (ok && mode == 2)
        return 360;
    return 180;
}

void MediaPlayerAVFPanelScratchSlider::mousePressEvent(QMouseEvent* event)
{
    const auto time = timeSlider_.lock();
    if (!time || event->button() != Qt::LeftButton) {
        PLSliderControl::mousePressEvent(event);
        return;
    }
    scratching_ = true;
    // Read once per press, so a changed preference takes effect with the next drag and not halfway
    // through this one.
    pixelsPerSecond_ = pixelsPerSecond();
    lastX_ = event->position().x();
    time_ = time->rangedValue();
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    if (const auto d = delegate_.lock())
        d->scratchSliderBeganScratching();
    event->accept();
}

void MediaPlayerAVFPanelScratchSlider::mouseMoveEvent(QMouseEvent* event)
{
    const auto time = timeSlider_.lock();
    if (!scratching_ || !time) {
        PLSliderControl::mouseMoveEvent(event);
        return;
    }
    const double x = event->position().x();
    const double dx = x - lastX_;
    lastX_ = x;
    const double in = time->convertValToRanged(time->minEnv()), out = time->convertValToRanged(time->maxEnv());
    // The stored time is clamped, not just the output, so dragging past an end builds up no
    // overshoot and turning back responds at once. The min and max are there because std::clamp
    // needs its bounds in order, and in may lie above out.
    time_ = std::clamp(time_ + dx / pixelsPerSecond_, std::min(in, out), std::max(in, out));
    time->setValueWithRangedValue(time_, false);
    if (const auto d = delegate_.lock())
        d->scratchSliderScratchedToTime(time_);
    event->accept();
}

void MediaPlayerAVFPanelScratchSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // Tests the flag alone and not the time slider, so a drag still ends properly if that slider
    // vanished along the way.
    if (!scratching_) {
        PLSliderControl::mouseReleaseEvent(event);
        return;
    }
    scratching_ = false;
    QGuiApplication::restoreOverrideCursor();
    if (const auto d = delegate_.lock())
        d->scratchSliderEndedScratching();
    event->accept();
}
