/*
 * Stamps each finite input into a ring that is filled backwards, then halves the range of offsets
 * until it meets the slider's delay and writes the sample found there back into the carrier.
 */
#include "control/routing/DelayNumFX.h"

#include "control/routing/NumFXClock.h"


DelayNumFX::DelayNumFX() : NumFXObject(QString::fromUtf8(kObjectName))
{
    // Slots not yet written carry the creation time, so ages stay in order for the search from the
    // first pass on.
    const double created = NumFXClock::now();
    for (Sample& s : samples_)
        s = {created, 0.0};
}

void DelayNumFX::awakeFromNib()
{
    delaySlider_ = _addSlider({QStringLiteral("delaySlider"), 0.0, 5.0, 0.2});
}

void DelayNumFX::processPassedPtr(ObjectChainMessage* message)
{
    double x = 0.0;
    NumFXValueCarrier* c = _finiteCarrierIfReady(message, x);
    if (!c)
        return;
    const int w = writeIndex_ % kSampleCount;
    samples_[size_t(w)] = {NumFXClock::now(), x};
    const double delay = delaySlider_->rangedValue();
    const auto sample = [&](int k) -> const Sample& { return samples_[size_t((w + k) % kSampleCount)]; };
    const auto age = [&](int k) { return sample(k).time - sample(0).time; };   // zero or negative
    // Offset 0 is the newest sample. Because hi starts at 324 and the loop ends with lo below it,
    // the reach is 323 evaluations.
    int lo = 0;
    int hi = kSampleCount - 1;
    int width = hi;
    do {
        const int mid = lo + width / 2;
        const double a = age(mid);
        if (a > -delay)
            lo = mid;
        else if (a < -delay)
            hi = mid;
        else
            break;
        width = hi - lo;
    } while (width >= 2);
    writeIndex_ = w == 0 ? kSampleCount - 1 : w - 1;
    _write(*c, sample(lo).value);
}
