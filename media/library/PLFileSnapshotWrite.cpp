/*
 * Turns a node's fields into the map a snapshot stores, reusing the bytes of an earlier keyed
 * archive while its value is unchanged. toSnapshot sends the hint and the attributes through
 * archived, which asks the kept archive if there is one and encodes afresh if not. The kept
 * archive decides by sameStored, then hands back or replaces its value and bytes as a pair under
 * one lock.
 */
#include "media/library/PLFileSnapshotWrite.h"

#include "platform/foundation/PLKeyedArchive.h"

namespace {

// Equal values of the same types, maps and lists compared member by member.
bool sameStored(const QVariant& a, const QVariant& b)
{
    // QVariant's own == converts between number types, so qint64(2) would equal 2.0. Testing the
    // type first tells them apart, at any depth, because members come back through this function.
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap& x = *static_cast<const QVariantMap*>(a.constData());
        const QVariantMap& y = *static_cast<const QVariantMap*>(b.constData());
        if (x.size() != y.size())
            return false;
        // Both maps iterate in key order and have equal sizes here, so walking them in step pairs
        // the keys and testing i alone ends both.
        for (auto i = x.cbegin(), j = y.cbegin(); i != x.cend(); ++i, ++j)
            if (i.key() != j.key() || !sameStored(i.value(), j.value()))
                return false;
        return true;
    }
    if (a.typeId() == QMetaType::QVariantHash) {
        const QVariantHash& x = *static_cast<const QVariantHash*>(a.constData());
        const QVariantHash& y = *static_cast<const QVariantHash*>(b.constData());
        if (x.size() != y.size())
            return false;
        // Hash order says nothing about equality, so each key is looked up; with equal sizes,
        // finding all of x's keys in y means the key sets match.
        for (auto i = x.cbegin(); i != x.cend(); ++i) {
            const auto j = y.constFind(i.key());
            if (j == y.cend() || !sameStored(i.value(), j.value()))
                return false;
        }
        return true;
    }
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList& x = *static_cast<const QVariantList*>(a.constData());
        const QVariantList& y = *static_cast<const QVariantList*>(b.constData());
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!sameStored(x.at(i), y.at(i)))
                return false;
        return true;
    }
    return a == b;
}

QByteArray archived(PLKeptArchive* kept, const QVariant& value)
{
    return kept ? kept->archive(value) : PLKeyedArchive::archivedDataWithRootObject(value);
}

} // namespace

QByteArray PLKeptArchive::archive(const QVariant& value)
{
    {
        std::lock_guard g(lock_);
        if (kept_ && sameStored(value_, value))
            return data_;
    }
    // Encoded without the lock, so a slow archive does not hold up other callers. Two threads may
    // both encode; the later one's pair stays, and each returns its own bytes.
    const QByteArray data = PLKeyedArchive::archivedDataWithRootObject(value);
    std::lock_guard g(lock_);
    kept_ = true;
    value_ = value;
    data_ = data;
    return data;
}

void PLKeptArchive::keep(const QVariant& value, const QByteArray& data)
{
    std::lock_guard g(lock_);
    // Empty bytes count as nothing kept, so the next archive call encodes the value.
    kept_ = !data.isEmpty();
    value_ = value;
    data_ = data;
}

QVariantMap PLFileSnapshotWrite::toSnapshot() const
{
    QVariantMap snap;
    snap.insert(QStringLiteral("uniqueID"), uniqueID);
    // Null is tested, not empty: an empty but non-null path still writes its key.
    if (!path.isNull())
        snap.insert(QStringLiteral("path"), path);
    if (!localizedPaths.isEmpty())
        snap.insert(QStringLiteral("lPaths"), localizedPaths);
    if (!name.isNull())
        snap.insert(QStringLiteral("name"), name);
    if (relinkHint.isValid()) {
        const QByteArray data = archived(keptHint, relinkHint);
        if (!data.isEmpty())
            snap.insert(QStringLiteral("relinkHint"), data);
    }
    snap.insert(QStringLiteral("type"), type);
    snap.insert(QStringLiteral("lock"), locked);
    snap.insert(QStringLiteral("rvt"), revertOnEject);
    if (!description.isNull())
        snap.insert(QStringLiteral("description"), description);
    // Written even for an empty map, unlike the hint, whose key is dropped when its archive is
    // empty.
    snap.insert(QStringLiteral("attribs"), archived(keptAttributes, QVariant(attributes)));
    if (contents)
        snap.insert(QStringLiteral("contents"), *contents);
    return snap;
}
