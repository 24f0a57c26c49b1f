/*
 * Provides fakes that turn device activity into counters and text a test can compare. Devices and
 * delegates append to a QStringList that the test owns, so the order of events across several
 * objects can be checked in one place. FakeTapsSeam replaces the factory for tap controllers with
 * one that builds FakeTaps and keeps them for inspection.
 */
#pragma once
// Test stand-ins for the device tests: a device kind that counts its starts and stops, delegates
// that record what they are sent into one shared event list, and tap controllers made through the
// taps seam that record their updates.
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioDeviceTaps.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioSampleBuffer.h"

#include <QStringList>

#include <memory>

// Starts and stops as a kind does: at once when already in that state.
class FakeAudioDevice : public PLAudioDevice {
public:
    using PLAudioDevice::PLAudioDevice;
    void startInput() override
    {
        if (inputRunning())
            return;
        // Counts changes of state, not calls: two startInput calls in a row leave inputStarts at
        // 1.
        ++inputStarts;
        setInputRunning(true);
    }
    void stopInput() override
    {
        if (!inputRunning())
            return;
        ++inputStops;
        setInputRunning(false);
        // Stops are logged as well as counted, so a test can see where they fall among the
        // delegates' events. Starts are not logged.
        if (events)
            events->append(QStringLiteral("stopInput"));
    }
    void startOutput() override
    {
        if (outputRunning())
            return;
        ++outputStarts;
        setOutputRunning(true);
    }
    void stopOutput() override
    {
        if (!outputRunning())
            return;
        ++outputStops;
        setOutputRunning(false);
        if (events)
            events->append(QStringLiteral("stopOutput"));
    }
    // A null typeName means the base class answers; an empty but non-null one is returned as it
    // is, giving a device with an empty type name.
    QString deviceTypeName() const override { return typeName.isNull() ? PLAudioDevice::deviceTypeName() : typeName; }
    qint64 deviceListingPriority() const override { return priority; }
    bool hiddenAsInput() const override { return hidden; }

    int inputStarts = 0, inputStops = 0, outputStarts = 0, outputStops = 0;
    QString typeName;
    qint64 priority = 1;
    bool hidden = false;
    // Not owned; null turns the logging off and leaves the counters working.
    QStringList* events = nullptr;
};

// Records "<name>:<what>" into the shared list.
class RecordingDelegate : public PLAudioInputDeviceDelegate,
                          public PLAudioCMInputDeviceDelegate,
                          public PLAudioOutputDeviceDelegate {
public:
    // The list is used without a null check and must outlive the delegate.
    RecordingDelegate(QString name, QStringList* events) : name_(std::move(name)), events_(events) {}
    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice*, const PLAudioPCMBuffer& buffer, const PLAudioTime*) override
    {
        // A delegate named "a" given 512 frames records "a:pcm512".
        events_->append(name_ + QStringLiteral(":pcm%1").arg(buffer.frameLength()));
    }
    void audioDeviceDidReceiveCMSampleBufferRef(PLAudioDevice*, const std::shared_ptr<const PLAudioSampleBuffer>& b) override
    {
        events_->append(name_ + QStringLiteral(":cm%1").arg(b->frameCount()));
        // Sharing ownership keeps the buffer readable after the callback returns.
        lastSampleBuffer = b;
    }
    void audioDeviceWillOutputAudioBuffer(PLAudioDevice*, PLAudioPCMBuffer& buffer, const PLAudioTime*) override
    {
        events_->append(name_ + QStringLiteral(":out"));
        // Leaves a mark in the audio itself: two such delegates run on a silent buffer make its
        // first sample 2.0. The buffer needs at least one channel and one frame.
        buffer.floatChannelData()[0][0] += 1.0f;
    }
    void audioDeviceWasRemoved(PLAudioDevice*) override { events_->append(name_ + QStringLiteral(":removed")); }

    std::shared_ptr<const PLAudioSampleBuffer> lastSampleBuffer;

private:
    QString name_;
    QStringList* events_;
};

class FakeTaps : public PLAudioDeviceTaps {
public:
    void updateTapsToBaseName(const QString& baseName, const QString& subgroupTitle, qint64 priority, const QImage&,
                              const QString& toolTip) override
    {
        // The parameters hide the fields of the same name, so this-> is needed. The thumbnail is
        // not kept.
        this->baseName = baseName;
        this->subgroupTitle = subgroupTitle;
        this->priority = priority;
        this->toolTip = toolTip;
        ++updates;
    }
    void updateTapsToolTip(const QString& toolTip) override
    {
        // A push of the tool tip alone has its own counter and leaves `updates` unchanged.
        this->toolTip = toolTip;
        ++toolTipPushes;
    }
    void prepareToBeDeleted() override { deleted = true; }

    // Weak, so a controller kept in `made` does not hold its device alive.
    std::weak_ptr<PLAudioDevice> device;
    QString baseName, subgroupTitle, toolTip;
    qint64 priority = 0;
    int updates = 0, toolTipPushes = 0;
    bool deleted = false;
};

// Sets the taps seam for its lifetime; every controller made is kept in `made`.
struct FakeTapsSeam {
    FakeTapsSeam()
    {
        // The factory captures this, so the seam object must stay in place until its destructor
        // resets the hook.
        PLAudioDeviceTapsSeams::makeDeviceTaps.set([this](const std::shared_ptr<PLAudioDevice>& device, const QString& baseName,
                                                          const QString& subgroupTitle, qint64 priority,
                                                          const QImage& thumbnail, const QString& toolTip) {
            auto taps = std::make_shared<FakeTaps>();
            taps->updateTapsToBaseName(baseName, subgroupTitle, priority, thumbnail, toolTip);
            // The call above fills the fields from the creation arguments but also counts as an
            // update. Zeroing makes `updates` count what comes after creation.
            taps->updates = 0;
            taps->device = device;
            made.append(taps);
            return std::static_pointer_cast<PLAudioDeviceTaps>(taps);
        });
    }
    ~FakeTapsSeam() { PLAudioDeviceTapsSeams::makeDeviceTaps.reset(); }
    // In order of creation. The shared pointers keep controllers readable after the device lets go
    // of them, for example to check `deleted`.
    QList<std::shared_ptr<FakeTaps>> made;
};
