#pragma once
// Registered stand-in devices for the LTC tests: an output the sender writes into and an input the
// test feeds, with the control tick played by the test (a tick every three 256-frame buffers, as at
// 60 Hz canvas frames and 48 kHz).
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "platform/audio/PLAudioPCMBuffer.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

namespace ltctest {

inline QString uniqueName(const char* base)
{
    return QStringLiteral("%1 %2").arg(QLatin1String(base), QUuid::createUuid().toString(QUuid::Id128).left(8));
}

class DeviceRig {
public:
    ~DeviceRig()
    {
        for (const auto& d : devices_) {
            PLAudioManager::defaultManager().removeDevice(d);
            d->prepareToBeDeleted();
        }
    }
    std::shared_ptr<PLAudioDevice> addInput(uint32_t channels, double rate = 48000)
    {
        const QString n = uniqueName("LTC In");
        auto d = std::make_shared<PLAudioDevice>(n, n + "-uid");
        d->setMirxName(n);
        d->setInputFormat(PLAudioPCMBuffer::standardFormat(rate, channels));
        d->setExpectedMaxInputFrameCount(256);
        PLAudioManager::defaultManager().addInputDevice(d);
        devices_.push_back(d);
        return d;
    }
    std::shared_ptr<PLAudioDevice> addOutput(uint32_t channels, double rate = 48000, QString n = QString())
    {
        if (n.isNull())
            n = uniqueName("LTC Out");
        auto d = std::make_shared<PLAudioDevice>(n, n + "-uid");
        d->setMirxName(n);
        d->setOutputFormat(PLAudioPCMBuffer::standardFormat(rate, channels));
        PLAudioManager::defaultManager().addOutputDevice(d);
        devices_.push_back(d);
        return d;
    }
    void remove(const std::shared_ptr<PLAudioDevice>& d)
    {
        PLAudioManager::defaultManager().removeDevice(d);
        d->prepareToBeDeleted();
    }

private:
    std::vector<std::shared_ptr<PLAudioDevice>> devices_;
};

// Pulls `seconds` of 256-frame buffers from `out` (cleared each time), pushes each into `in`, and
// calls `tick` with the stream time after every third buffer.
inline void pump(PLAudioDevice& out, PLAudioDevice& in, double seconds, const std::function<void(double)>& tick,
                 double rate = 48000, uint32_t channels = 2, double startTime = 0)
{
    auto buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(rate, channels), 256);
    const long buffers = long(seconds * rate / 256);
    for (long i = 0; i < buffers; ++i) {
        buffer->setFrameLength(256);
        for (uint32_t c = 0; c < channels; ++c)
            std::fill(buffer->floatChannelData()[c], buffer->floatChannelData()[c] + 256, 0.0f);
        out.pullAudioBufferFromOutputDelegates(buffer.get(), nullptr);
        in.pushAudioBufferToInputDelegates(buffer.get(), nullptr);
        if (i % 3 == 2)
            tick(startTime + double(i + 1) * 256 / rate);
    }
}

} // namespace ltctest
