#pragma once
// One value of one HID element, as the HID input posts it: the raw element value. The detect
// notifications carry it as their object, with "msgString" (the device and element) in the user
// info. Immutable once made; any thread.
#include "platform/foundation/MirxObject.h"

#include <QString>

inline const QString PLHIDButtonDetectNotification = QStringLiteral("PLHIDButtonDetectNotification");
inline const QString PLHIDNonButtonDetectNotification = QStringLiteral("PLHIDNonButtonDetectNotification");

class PLHIDMessage : public MirxObject {
public:
    explicit PLHIDMessage(double value) : value_(value) {}
    double value() const { return value_; }
    QString description() const override { return QStringLiteral("<PLHIDMessage %1>").arg(value_); }

private:
    double value_;
};
