/*
 * Holds one template's values behind a mutex and moves them to and from a snapshot map. The
 * getters and setters lock for a single field, while createSnapshot and description lock once and
 * so report one moment's state. Loading goes back through the setters, so their checks on numbers
 * and null strings apply to stored data too.
 */
#include "plugins/core/statesender/MBStateSenderTemplate.h"

#include "platform/foundation/PLSnapshotValue.h"

#include <cmath>

MBStateSenderTemplate::Ptr MBStateSenderTemplate::create()
{
    return std::make_shared<MBStateSenderTemplate>();
}

MBStateSenderTemplate::Ptr MBStateSenderTemplate::create(qint64 clipState, double number, qint64 senderType)
{
    // The values pass through the setters, so a NaN number leaves the default 0 in place.
    auto t = create();
    t->setClipState(clipState);
    t->setNumber(number);
    t->setSenderType(senderType);
    return t;
}

qint64 MBStateSenderTemplate::clipState() const
{
    std::lock_guard g(lock_);
    return clipState_;
}

void MBStateSenderTemplate::setClipState(qint64 state)
{
    std::lock_guard g(lock_);
    clipState_ = state;
}

double MBStateSenderTemplate::number() const
{
    std::lock_guard g(lock_);
    return number_;
}

void MBStateSenderTemplate::setNumber(double number)
{
    if (!std::isfinite(number))
        return;
    std::lock_guard g(lock_);
    number_ = number;
}

qint64 MBStateSenderTemplate::senderType() const
{
    std::lock_guard g(lock_);
    return senderType_;
}

void MBStateSenderTemplate::setSenderType(qint64 type)
{
    std::lock_guard g(lock_);
    senderType_ = type;
}

QString MBStateSenderTemplate::keyPath() const
{
    std::lock_guard g(lock_);
    return keyPath_;
}

void MBStateSenderTemplate::setKeyPath(const QString& keyPath)
{
    std::lock_guard g(lock_);
    // A null string is replaced here, so the field is never null.
    keyPath_ = keyPath.isNull() ? QStringLiteral("") : keyPath;
}

QString MBStateSenderTemplate::stringValue() const
{
    std::lock_guard g(lock_);
    return stringValue_;
}

void MBStateSenderTemplate::setStringValue(const QString& stringValue)
{
    std::lock_guard g(lock_);
    stringValue_ = stringValue.isNull() ? QStringLiteral("") : stringValue;
}

QVariantMap MBStateSenderTemplate::createSnapshot() const
{
    std::lock_guard g(lock_);
    // The number is narrowed to 32 bits and widened again: 0.25 comes back exact, 0.1 as about
    // 0.100000001.
    return {
        {QStringLiteral("clipState"), clipState_},
        {QStringLiteral("number"), double(float(number_))},
        {QStringLiteral("senderType"), senderType_},
        {QStringLiteral("stringValue"), stringValue_},
        {QStringLiteral("keyPath"), keyPath_},
    };
}

void MBStateSenderTemplate::loadSnapshot(const QVariantMap& snapshot)
{
    // No lock is held here, because the setters take the non-recursive mutex themselves. Another
    // thread can therefore see a template with some keys applied and others not yet.
    if (const auto v = PLSnapshotValue::integer(snapshot.value(QStringLiteral("clipState"))))
        setClipState(*v);
    if (const auto v = PLSnapshotValue::number(snapshot.value(QStringLiteral("number"))))
        setNumber(*v);
    if (const auto v = PLSnapshotValue::integer(snapshot.value(QStringLiteral("senderType"))))
        setSenderType(*v);
    if (const auto v = PLSnapshotValue::string(snapshot.value(QStringLiteral("stringValue"))))
        setStringValue(*v);
    if (const auto v = PLSnapshotValue::string(snapshot.value(QStringLiteral("keyPath"))))
        setKeyPath(*v);
}

QString MBStateSenderTemplate::description() const
{
    std::lock_guard g(lock_);
    // The fields are read directly, since a getter would lock the held mutex again. Both strings
    // go into one arg call, so a "%5" inside the key path is not taken for a placeholder.
    return QStringLiteral("<MBStateSenderTemplate state %1 type %2 number %3 \"%4\" \"%5\">")
        .arg(clipState_)
        .arg(senderType_)
        .arg(number_)
        .arg(keyPath_, stringValue_);
}
