#pragma once
// What a device needs of its tap controller (PLAudioDeviceTapController): the device's two named
// audio taps, "<base name>-Wave" and "<base name>-FFT", kept in step with its name and tool tip.
// The controller's maker sets the seam makeDeviceTaps at its set-up; while it is unset devices
// get no taps.
// Threads: the device calls these from whichever thread refreshes its taps, never under its own
// locks; the controller serialises itself.
#include "platform/foundation/PLSeam.h"

#include <QImage>
#include <QString>

#include <memory>

class PLAudioDevice;

class PLAudioDeviceTaps {
public:
    virtual ~PLAudioDeviceTaps() = default;
    // Renames both taps after the base name and sets the rest; a null subgroup title is none.
    virtual void updateTapsToBaseName(const QString& baseName, const QString& subgroupTitle, qint64 priority,
                                      const QImage& thumbnail, const QString& toolTip) = 0;
    virtual void updateTapsToolTip(const QString& toolTip) = 0;
    // Stops listening to the device and deletes both taps, for good.
    virtual void prepareToBeDeleted() = 0;
};

namespace PLAudioDeviceTapsSeams {
// Makes the device's taps (holding the device weakly); none when they cannot be made.
inline const PLSeam<std::shared_ptr<PLAudioDeviceTaps>(const std::shared_ptr<PLAudioDevice>& device, const QString& baseName,
                                                       const QString& subgroupTitle, qint64 priority,
                                                       const QImage& thumbnail, const QString& toolTip)>
    makeDeviceTaps{"Audio.makeDeviceTaps"};
} // namespace PLAudioDeviceTapsSeams
