#pragma once
// The application-wide hardware-learn mode: while it is on, every inspected receiver keeps
// learning its source from incoming input. The application object forwards its class-level flag
// here, so that receivers below it read and observe the same flag. Header only, so that any
// folder can forward to it without linking this one.
// Any thread. A change posts "HardwareLearnFlagChangedNotification" (no object, no user info) on
// the thread that made it; setting the value it already has posts nothing.
#include "platform/foundation/NotificationCenterTypes.h"

#include <QColor>
#include <QString>
#include <atomic>

class PLHardwareLearn {
public:
    static inline const QString kChangedNotification = QStringLiteral("HardwareLearnFlagChangedNotification");

    static bool hardwareLearnFlag() { return flag_.load(); }
    static void setHardwareLearnFlag(bool on)
    {
        // exchange: of two threads setting the same new value, exactly one posts.
        if (flag_.exchange(on) == on)
            return;
        PLPostNotification(kChangedNotification);
    }
    // The colour that marks learnable controls while the mode is on.
    static QColor hlmColor() { return QColor::fromRgbF(0.0f, 0.0f, 0.75f, 1.0f); }

    PLHardwareLearn() = delete;

private:
    static inline std::atomic<bool> flag_{false};
};
