#pragma once
// One line of a media-bin state sender's list: the clip state it answers and what to send for it
// (a number for integer and float types and as MIDI velocity, a string for the string type, and
// for OSC a key path appended to the receiver's address).
// Any thread: the state update reads a template while the inspector edits it on main; the fields
// sit behind one leaf lock.
#include "platform/foundation/MirxObject.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>

class MBStateSenderTemplate : public MirxObject {
public:
    using Ptr = std::shared_ptr<MBStateSenderTemplate>;
    enum SenderType : qint64 { TypeInt = 2, TypeFloat = 4, TypeString = 8 };

    // A new default template: state 0, number 0, integer type, empty key path and string.
    static Ptr create();
    // A template with those values (the built-in sets).
    static Ptr create(qint64 clipState, double number, qint64 senderType = TypeInt);

    qint64 clipState() const;
    void setClipState(qint64 state);
    double number() const;
    void setNumber(double number);   // NaN and infinities are refused
    qint64 senderType() const;
    void setSenderType(qint64 type);
    QString keyPath() const;
    void setKeyPath(const QString& keyPath);
    QString stringValue() const;
    void setStringValue(const QString& stringValue);

    // {"clipState", "number" (as a 32-bit float), "senderType", "stringValue", "keyPath"}.
    QVariantMap createSnapshot() const;
    // Every key present with a usable value is applied.
    void loadSnapshot(const QVariantMap& snapshot);

    QString description() const override;

private:
    mutable std::mutex lock_;
    qint64 clipState_ = 0;
    double number_ = 0.0;
    qint64 senderType_ = TypeInt;
    QString keyPath_{QStringLiteral("")};
    QString stringValue_{QStringLiteral("")};
};
