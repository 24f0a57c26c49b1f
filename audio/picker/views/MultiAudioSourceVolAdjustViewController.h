#pragma once
// The picker with a volume trim and a level meter: every buffer that passes is scaled to the
// slider's volume and, while the meter is on, measured (its peak) before it goes on to the tap
// block. The meter is redrawn on main at most once per 0.03 s.
// Threads: as MultiAudioSourceViewController; volume and the meter flag are read on the audio
// thread without a lock.
#include "audio/picker/views/MultiAudioSourceViewController.h"

#include <atomic>

class QSlider;

// A bar from 0 to maxValue.
class MultiAudioSourceLevelIndicator : public QWidget {
public:
    explicit MultiAudioSourceLevelIndicator(QWidget* parent = nullptr);
    double value() const { return value_; }
    void setValue(double v);
    double maxValue() const { return 10; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double value_ = 0;
};

class MultiAudioSourceVolAdjustViewController : public MultiAudioSourceViewController {
public:
    explicit MultiAudioSourceVolAdjustViewController(QWidget* parent = nullptr);
    ~MultiAudioSourceVolAdjustViewController() override;

    QSlider* volSlider() const { return volSlider_; }
    MultiAudioSourceLevelIndicator* lvlIndicator() const { return lvlIndicator_; }

    void volumeSliderUsed();
    void updateMeter();
    void updateMeterToFloat(float level);
    void enableLevelMeter();
    void disableLevelMeter();

    float volume() const { return volume_.load(); }
    void setVolume(float v) { volume_.store(v); }
    float audioLevel() const { return audioLevel_.load(); }
    bool levelMeterEnabled() const { return levelMeterEnabled_.load(); }

    // The peak of every channel: one non-negative level.
    static float computeAmplitude(const PLAudioPCMBuffer& buffer);

protected:
    std::shared_ptr<PLAudioPCMBuffer> processBuffer(const std::shared_ptr<PLAudioPCMBuffer>& buffer, const PLAudioTime* time) override;

private:
    struct Meter;
    std::atomic<bool> levelMeterEnabled_{true};
    std::atomic<float> volume_{1.0f};
    std::atomic<float> audioLevel_{0};
    QSlider* volSlider_ = nullptr;
    MultiAudioSourceLevelIndicator* lvlIndicator_ = nullptr;
    std::mutex meterLock_;
    std::shared_ptr<Meter> meter_;
};
