/*
 * Scales audio buffers in place by a slider's gain and shows the resulting peak as a bar. Two
 * atomics carry values between threads: the slider stores volume_ for processBuffer to read, and
 * processBuffer stores audioLevel_ for the redraw to read. The redraw goes through a throttled
 * block to updateMeter and updateMeterToFloat, which sets the indicator. That last method and the
 * two that switch the meter repost themselves to the main thread when called elsewhere.
 */
#include "audio/picker/views/MultiAudioSourceVolAdjustViewController.h"

#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/basics/GCDThrottle.h"
#include "platform/foundation/MainThread.h"

#include <QLayout>
#include <QPainter>
#include <QSlider>

#include <cmath>

MultiAudioSourceLevelIndicator::MultiAudioSourceLevelIndicator(QWidget* parent) : QWidget(parent) { setMinimumSize(40, 6); }

void MultiAudioSourceLevelIndicator::setValue(double v)
{
    if (v == value_)
        return;
    value_ = v;
    update();
}

void MultiAudioSourceLevelIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    // The stored value is not limited, so the clamp here keeps the bar inside the widget: 4 of 10
    // fills 40% of the width, and 12 fills it whole.
    const double f = std::clamp(value_ / maxValue(), 0.0, 1.0);
    p.fillRect(QRectF(0, 0, width() * f, height()), isEnabled() ? QColor(60, 190, 80) : palette().color(QPalette::Mid));
}

// The meter's redraw, reached from the audio thread's throttle while the view lives.
struct MultiAudioSourceVolAdjustViewController::Meter {
    // Becomes null when the view is destroyed, so a late redraw finds nothing to call.
    QPointer<MultiAudioSourceVolAdjustViewController> view;
};

MultiAudioSourceVolAdjustViewController::MultiAudioSourceVolAdjustViewController(QWidget* parent)
    : MultiAudioSourceViewController(parent), meter_(std::make_shared<Meter>())
{
    meter_->view = this;
    volSlider_ = new QSlider(Qt::Horizontal, this);
    volSlider_->setObjectName(QStringLiteral("volSlider"));
    volSlider_->setRange(0, 100);
    // Set before the connection below, so this does not call volumeSliderUsed; volume_ already
    // starts at the matching 1.0.
    volSlider_->setValue(100);
    connect(volSlider_, &QSlider::valueChanged, this, [this] { volumeSliderUsed(); });
    lvlIndicator_ = new MultiAudioSourceLevelIndicator(this);
    lvlIndicator_->setObjectName(QStringLiteral("lvlIndicator"));
    layout()->addWidget(volSlider_);
    layout()->addWidget(lvlIndicator_);
}

MultiAudioSourceVolAdjustViewController::~MultiAudioSourceVolAdjustViewController()
{
    // Buffers stop reaching this object's processBuffer before its parts go.
    detachFromAudio();
}

// Takes the largest absolute sample over the channels, so -0.8 beside 0.5 gives 0.8. A buffer
// without frames gives 0.
float MultiAudioSourceVolAdjustViewController::computeAmplitude(const PLAudioPCMBuffer& buffer)
{
    float peak = 0;
    for (std::uint32_t c = 0; c < buffer.channelCount(); ++c)
        for (std::uint32_t f = 0; f < buffer.frameLength(); ++f)
            peak = std::max(peak, std::fabs(buffer.floatChannelData()[c][f]));
    return peak;
}

std::shared_ptr<PLAudioPCMBuffer> MultiAudioSourceVolAdjustViewController::processBuffer(const std::shared_ptr<PLAudioPCMBuffer>& buffer,
                                                                                         const PLAudioTime*)
{
    if (!buffer)
        return buffer;
    // Read once, so a slider move in mid-buffer cannot give one buffer two gains.
    const float v = volume_.load();
    if (v != 1.0f)
        for (std::uint32_t c = 0; c < buffer->channelCount(); ++c)
            for (std::uint32_t f = 0; f < buffer->frameLength(); ++f)
                buffer->floatChannelData()[c][f] *= v;
    if (levelMeterEnabled_.load()) {
        // Measured after the scaling: a peak of 0.8 with the slider at 50 is stored as 0.4.
        audioLevel_.store(computeAmplitude(*buffer));
        std::weak_ptr<Meter> weak = meter_;
        // The block carries no level. updateMeter loads audioLevel_ when it runs, so the bar shows
        // the latest stored peak.
        GCDThrottle::throttle(0.03, meter_.get(), 1, GCDThrottle::Queue::Main, [weak] {
            if (auto m = weak.lock(); m && m->view)
                m->view->updateMeter();
        });
    }
    return buffer;
}

// Slider 25 stores 0.25; 100 stores exactly 1.0, which lets processBuffer skip the multiplication.
void MultiAudioSourceVolAdjustViewController::volumeSliderUsed() { volume_.store(float(volSlider_->value()) / 100.0f); }

void MultiAudioSourceVolAdjustViewController::updateMeter() { updateMeterToFloat(audioLevel_.load()); }

void MultiAudioSourceVolAdjustViewController::updateMeterToFloat(float level)
{
    if (!isMainThread()) {
        QPointer<MultiAudioSourceVolAdjustViewController> v = this;
        runOnMain([v, level] {
            if (v)
                v->updateMeterToFloat(level);
        });
        return;
    }
    // Full scale 1.0 maps to the indicator's maximum of 10.
    lvlIndicator_->setValue(double(level) * 10);
}

void MultiAudioSourceVolAdjustViewController::enableLevelMeter()
{
    if (!isMainThread()) {
        QPointer<MultiAudioSourceVolAdjustViewController> v = this;
        runOnMain([v] {
            if (v)
                v->enableLevelMeter();
        });
        return;
    }
    std::lock_guard g(meterLock_);
    lvlIndicator_->setEnabled(true);
    levelMeterEnabled_.store(true);
}

void MultiAudioSourceVolAdjustViewController::disableLevelMeter()
{
    if (!isMainThread()) {
        QPointer<MultiAudioSourceVolAdjustViewController> v = this;
        runOnMain([v] {
            if (v)
                v->disableLevelMeter();
        });
        return;
    }
    {
        // The scope ends before updateMeter, so the lock is not held while the bar is redrawn.
        std::lock_guard g(meterLock_);
        lvlIndicator_->setEnabled(false);
        levelMeterEnabled_.store(false);
        audioLevel_.store(0);
    }
    // The level was just zeroed, so this empties the bar, which would otherwise keep its last
    // value.
    updateMeter();
}
