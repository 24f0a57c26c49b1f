#include "media/library/PLFileSnapshotWrite.h"

#include "platform/foundation/PLKeyedArchive.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

QVariantMap attrs(const QVariant& gain, const QVariant& nested = QVariantMap{{QStringLiteral("x"), qint64(1)}})
{
    return {{QStringLiteral("gain"), gain},
            {QStringLiteral("name"), QStringLiteral("clip")},
            {QStringLiteral("crop"), nested},
            {QStringLiteral("marks"), QVariantList{qint64(3), 0.5, QStringLiteral("a")}}};
}

} // namespace

// After any first value, each second value is archived exactly as a fresh archive of it would be:
// a kept archive is only reused for a value stored the same way.
TEST(PLKeptArchive, ArchivesAsAFreshArchiveWhateverCameBefore)
{
    struct Case {
        const char* name;
        QVariant first, second;
    };
    const QList<Case> cases = {
        {"unchanged", attrs(qint64(2)), attrs(qint64(2))},
        {"a value changed", attrs(qint64(2)), attrs(qint64(3))},
        {"an integer becomes an equal real", attrs(qint64(2)), attrs(2.0)},
        {"a nested integer becomes an equal real", attrs(1.0), attrs(1.0, QVariantMap{{QStringLiteral("x"), 1.0}})},
        {"a nested key renamed", attrs(1.0), attrs(1.0, QVariantMap{{QStringLiteral("y"), qint64(1)}})},
        {"a key added", attrs(qint64(2)), [] { QVariantMap m = attrs(qint64(2)); m.insert(QStringLiteral("z"), true); return m; }()},
        {"a boolean becomes an equal integer", attrs(true), attrs(qint64(1))},
        {"a list reordered", QVariantList{qint64(1), qint64(2)}, QVariantList{qint64(2), qint64(1)}},
        {"a string becomes bytes", QStringLiteral("ab"), QByteArray("ab")},
        {"a date moved", QDateTime::fromSecsSinceEpoch(1000, QTimeZone::utc()), QDateTime::fromSecsSinceEpoch(2000, QTimeZone::utc())},
        {"a map becomes empty", attrs(qint64(2)), QVariantMap()},
        {"nothing becomes a map", QVariant(), attrs(qint64(2))},
    };
    for (const Case& c : cases) {
        PLKeptArchive kept;
        EXPECT_EQ(kept.archive(c.first), PLKeyedArchive::archivedDataWithRootObject(c.first)) << c.name;
        EXPECT_EQ(kept.archive(c.second), PLKeyedArchive::archivedDataWithRootObject(c.second)) << c.name;
        EXPECT_EQ(kept.archive(c.first), PLKeyedArchive::archivedDataWithRootObject(c.first)) << c.name << " (back)";
    }
}

// A file's snapshot written with its kept archives equals the one written without them, on the
// first save and on every later one, changed or not.
TEST(PLKeptArchive, SnapshotEqualsTheOneWrittenAfresh)
{
    PLKeptArchive hint, attributes;
    PLFileSnapshotWrite w;
    w.uniqueID = 7;
    w.path = QStringLiteral("/media/a.mov");
    w.name = QStringLiteral("a.mov");
    w.relinkHint = QVariantMap{{QStringLiteral("size"), qint64(1234)}};
    w.type = 2;
    w.attributes = attrs(qint64(2));
    for (int save = 0; save < 4; ++save) {
        if (save == 2)
            w.attributes = attrs(2.0);
        if (save == 3)
            w.relinkHint = QVariantMap{{QStringLiteral("size"), 1234.0}};
        PLFileSnapshotWrite fresh = w;
        w.keptHint = &hint;
        w.keptAttributes = &attributes;
        EXPECT_EQ(w.toSnapshot(), fresh.toSnapshot()) << "save " << save;
        w.keptHint = nullptr;
        w.keptAttributes = nullptr;
    }
}

// Bytes kept as a value's archive come back for that value only; a value stored another way, or
// nothing kept, gives a fresh archive.
TEST(PLKeptArchive, KeptBytesServeOnlyTheirValue)
{
    const QByteArray read("bytes as read");
    struct Case {
        const char* name;
        QByteArray keptData;
        QVariant asked;
        QByteArray expected;
    };
    const QList<Case> cases = {
        {"the same value", read, attrs(qint64(2)), read},
        {"a changed value", read, attrs(qint64(3)), PLKeyedArchive::archivedDataWithRootObject(attrs(qint64(3)))},
        {"an equal real", read, attrs(2.0), PLKeyedArchive::archivedDataWithRootObject(attrs(2.0))},
        {"no bytes kept", QByteArray(), attrs(qint64(2)), PLKeyedArchive::archivedDataWithRootObject(attrs(qint64(2)))},
    };
    for (const Case& c : cases) {
        PLKeptArchive kept;
        kept.keep(attrs(qint64(2)), c.keptData);
        EXPECT_EQ(kept.archive(c.asked), c.expected) << c.name;
    }
}
