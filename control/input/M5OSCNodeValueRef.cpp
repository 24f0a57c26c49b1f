/*
 * Builds, saves and restores references that name a remote value by address and flat index.
 * Snapshot numbers pass through nonNegative, which turns an unusable entry into nothing: creation
 * then refuses a missing index, while loading leaves the field as it was. The factories and
 * setters turn away null addresses and negative indexes, but the constructor stores its arguments
 * unchecked. After construction the fields are read and written only under lock_.
 */
#include "control/input/M5OSCNodeValueRef.h"

#include "platform/foundation/PLSnapshotValue.h"

#include <limits>

namespace {
const QString kAddress = QStringLiteral("a");
const QString kIndex = QStringLiteral("i");
const QString kCount = QStringLiteral("c");

std::optional<std::int32_t> nonNegative(const QVariant& v)
{
    // A QVariant bool can convert to a number, so it is refused by type first; {"i": true} must
    // not pass for index 1.
    if (!v.isValid() || v.typeId() == QMetaType::Bool)
        return std::nullopt;
    const auto n = PLSnapshotValue::integer(v, 0, std::numeric_limits<std::int32_t>::max());
    if (!n)
        return std::nullopt;
    // Lossless, because the range above ends at 2147483647; 2147483648 has already come back as
    // nothing.
    return std::int32_t(*n);
}
} // namespace

M5OSCNodeValueRef::Ptr M5OSCNodeValueRef::createWithAddress(const QString& address, std::int32_t index, std::int32_t valueCount)
{
    if (address.isNull() || index < 0)
        return nullptr;
    // A negative count becomes 1, but 0 is kept, since it marks a value covered by an earlier
    // reference of its run.
    return std::make_shared<M5OSCNodeValueRef>(address, index, valueCount < 0 ? 1 : valueCount);
}

M5OSCNodeValueRef::Ptr M5OSCNodeValueRef::createWithSnapshot(const QVariantMap& snapshot)
{
    const auto address = PLSnapshotValue::string(snapshot.value(kAddress));
    const auto index = nonNegative(snapshot.value(kIndex));
    if (!address || address->isNull() || !index)
        return nullptr;
    // Unlike the index, a missing or unusable count does not refuse the snapshot: {"c": -1} gives
    // 1.
    return createWithAddress(*address, *index, nonNegative(snapshot.value(kCount)).value_or(1));
}

QVariantMap M5OSCNodeValueRef::createIncompleteSnapFromAddress(const QString& address, std::int32_t index)
{
    if (address.isNull() || index < 0)
        return {};
    return {{kAddress, address}, {kIndex, index}};
}

M5OSCNodeValueRef::M5OSCNodeValueRef(const QString& address, std::int32_t index, std::int32_t valueCount)
    : address_(address), index_(index), valueCount_(valueCount)
{
}

QVariantMap M5OSCNodeValueRef::createSnapshot() const
{
    std::lock_guard g(lock_);
    return {{kAddress, address_}, {kIndex, index_}, {kCount, valueCount_}};
}

void M5OSCNodeValueRef::loadSnapshot(const QVariantMap& snapshot)
{
    const auto address = PLSnapshotValue::string(snapshot.value(kAddress));
    const auto index = nonNegative(snapshot.value(kIndex));
    const auto count = nonNegative(snapshot.value(kCount));
    // The entries are read before locking, then replaced under one lock, so a concurrent
    // createSnapshot never sees a new address with an old index.
    std::lock_guard g(lock_);
    if (address && !address->isNull())
        address_ = *address;
    if (index)
        index_ = *index;
    if (count)
        valueCount_ = *count;
}

QString M5OSCNodeValueRef::generateKeyString() const
{
    std::lock_guard g(lock_);
    // Reads the fields directly, because address() and index() would lock the same non-recursive
    // mutex again.
    return QStringLiteral("%1_%2").arg(address_).arg(index_);
}

QString M5OSCNodeValueRef::address() const
{
    std::lock_guard g(lock_);
    return address_;
}

void M5OSCNodeValueRef::setAddress(const QString& address)
{
    if (address.isNull())
        return;
    std::lock_guard g(lock_);
    address_ = address;
}

std::int32_t M5OSCNodeValueRef::index() const
{
    std::lock_guard g(lock_);
    return index_;
}

void M5OSCNodeValueRef::setIndex(std::int32_t index)
{
    if (index < 0)
        return;
    std::lock_guard g(lock_);
    index_ = index;
}

std::int32_t M5OSCNodeValueRef::valueCount() const
{
    std::lock_guard g(lock_);
    return valueCount_;
}

void M5OSCNodeValueRef::setValueCount(std::int32_t count)
{
    if (count < 0)
        return;
    std::lock_guard g(lock_);
    valueCount_ = count;
}

QString M5OSCNodeValueRef::description() const
{
    std::lock_guard g(lock_);
    return QStringLiteral("<M5OSCNodeValueRef %1:%2-%3>").arg(address_).arg(index_).arg(valueCount_);
}
