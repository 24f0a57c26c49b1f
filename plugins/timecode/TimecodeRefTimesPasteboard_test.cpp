/*
 * Checks both directions of the pasteboard format: lists built by makeMimeData are read back
 * through readEntries, and hand-made property lists go straight to its byte overload. The plist
 * helper turns a QVariant tree into XML, so a test can build shapes that makeMimeData does not
 * produce. Refusal (nullopt) and an accepted but empty or shortened list are told apart
 * throughout.
 */
#include "plugins/timecode/TimecodeRefTimesPasteboard.h"

#include "platform/foundation/PLPropertyList.h"

#include <QMimeData>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

using namespace TimecodeRefTimesPasteboard;

namespace {

QByteArray plist(const QVariant& root)
{
    return PLPropertyList::write(root, PLPropertyListFormat::XML);
}

} // namespace

TEST(TimecodeRefTimesPasteboard, CopyCarriesTheListAndTextAtTheRoundedUpRate)
{
    // The null QString stands for a reference without a name, and the unique_ptr takes ownership
    // of the returned object.
    std::unique_ptr<QMimeData> data(makeMimeData({{QStringLiteral("Intro"), 10.0}, {QString(), 750.5}}, 29.97));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->formats().first(), QString::fromLatin1(kType));
    // 29.97 rounds up to 30 labels a second, so 750.5 s is 12 min 30 s and 0.5 * 30 = 15 frames.
    // The missing name leaves an empty field after the tab.
    EXPECT_EQ(data->text(), QStringLiteral("00:00:10:00\tIntro\n00:12:30:15\t\n"));
    const auto entries = readEntries(data.get());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2);
    const QVariantMap first = entries->at(0).toMap(), second = entries->at(1).toMap();
    EXPECT_EQ(first.value("name").toString(), "Intro");
    EXPECT_DOUBLE_EQ(first.value("time").toDouble(), 10.0);
    // The rate comes back unrounded; only the text uses the rounded one.
    EXPECT_DOUBLE_EQ(first.value("fps").toDouble(), 29.97);
    EXPECT_FALSE(second.contains("name"));
    // No rate: 30.
    std::unique_ptr<QMimeData> atZero(makeMimeData({{QStringLiteral("A"), 1.0}}, 0));
    EXPECT_DOUBLE_EQ(readEntries(atZero.get())->at(0).toMap().value("fps").toDouble(), 30.0);
    EXPECT_EQ(makeMimeData({}, 25), nullptr);
}

TEST(TimecodeRefTimesPasteboard, PastedDataOfTheWrongShapeIsRefusedAndOddEntriesDropped)
{
    struct Case {
        const char* what;
        QVariant root;
        int entries;   // -1: refused
    };
    const QVariantMap good{{"name", "Act 2"}, {"time", 750.0}};
    const Case cases[] = {
        {"an array at the top", QVariantList{good}, -1},
        {"no refTimes", QVariantMap{{"fps", 25}}, -1},
        {"refTimes not an array", QVariantMap{{"refTimes", "x"}}, -1},
        {"an empty list", QVariantMap{{"refTimes", QVariantList{}}}, 0},
        {"non-dictionaries skipped", QVariantMap{{"refTimes", QVariantList{good, "x", 3, QVariantList{good}}}}, 1},
        {"a time that is text skipped", QVariantMap{{"refTimes", QVariantList{QVariantMap{{"time", "10"}}, good}}}, 1},
        {"a name that is a number dropped, the entry kept", QVariantMap{{"refTimes", QVariantList{QVariantMap{{"time", 1}, {"name", 5}}}}}, 1},
    };
    for (const Case& c : cases) {
        const auto got = readEntries(plist(c.root));
        if (c.entries < 0) {
            EXPECT_FALSE(got) << c.what;
            // A refused case has no list, so the checks below must not dereference it.
            continue;
        }
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(got->size(), c.entries) << c.what;
        for (const QVariant& e : *got) {
            EXPECT_TRUE(e.toMap().value("name").typeId() == QMetaType::QString || !e.toMap().contains("name")) << c.what;
            // No accepted case gives a rate of its own, so none may be made up for its entries.
            EXPECT_FALSE(e.toMap().contains("fps")) << c.what;
        }
    }
    // Not a property list; an archive of something else; a rate that is not a positive number.
    EXPECT_FALSE(readEntries(QByteArray("{\"refTimes\": []}")));
    EXPECT_FALSE(readEntries(QByteArray()));
    // A bad rate costs only the "fps" key; the list and its entries are still taken.
    const auto badRate = readEntries(plist(QVariantMap{{"fps", -5}, {"refTimes", QVariantList{good}}}));
    ASSERT_TRUE(badRate);
    EXPECT_FALSE(badRate->at(0).toMap().contains("fps"));
    QMimeData textOnly;
    textOnly.setText("00:00:01:00\tA\n");
    // Plain text alone is not parsed back into references.
    EXPECT_FALSE(readEntries(&textOnly));
}

TEST(TimecodeRefTimesPasteboard, AHugeListIsCut)
{
    QVariantList many;
    for (qsizetype i = 0; i < kMaxEntries + 5; ++i)
        many.append(QVariantMap{{"time", double(i)}});
    // The written list must stay within kMaxBytes, or it would be refused whole instead of cut to
    // its first check, the entry count.
    const auto got = readEntries(plist(QVariantMap{{"refTimes", many}}));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), kMaxEntries);
    EXPECT_FALSE(readEntries(QByteArray(kMaxBytes + 1, ' ')));
}
