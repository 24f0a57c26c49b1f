/*
 * Tests UserDefaults through real files in a temporary folder, using only its public methods. Most
 * tests follow one path: set values on a store, let its destructor or synchronize() write them,
 * then read them back through reload(), a second store on the same path, or PLPropertyList
 * directly. The second reader matters, because a getter on the store that was just changed proves
 * nothing about the file. Damaged files and failed saves are also watched through a log sink that
 * collects lines into a local list.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/PLLogSink.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/testing/PLWaitFor.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QFile>
#include <QPointF>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no store ever works on an
        // unusable path.
        ASSERT_TRUE(dir_.isValid());
        // Only the temporary folder exists at this point, not "Mirx" inside it, so the first save
        // has to create the folder too.
        path_ = dir_.filePath(QStringLiteral("Mirx/Defaults.plist"));
    }
    // Makes the folder first, since QFile does not create missing folders. The file is closed when
    // f goes out of scope, so the bytes are on the path before a test opens a store there.
    void writeRaw(const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path_).absolutePath());
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Removed with all its contents after the test body ends, so stores local to a test have
    // already done their last write by then.
    QTemporaryDir dir_;
    QString path_;
};

} // namespace

TEST_F(UserDefaultsTest, ValuesKeepTheirTypesAcrossARestart)
{
    const QDateTime when = QDateTime::fromString(QStringLiteral("2024-01-02T03:04:05Z"), Qt::ISODate);
    const QVariantMap frame{{QStringLiteral("x"), 10.5}, {QStringLiteral("shown"), true}};
    {
        UserDefaults d(path_);
        d.setBool(true, QStringLiteral("installationMode"));
        d.setInteger(60, QStringLiteral("defaultCanvasFPS"));
        d.setDouble(29.97, QStringLiteral("rate"));
        d.setObject(QStringLiteral("/tmp/a.mirx6"), QStringLiteral("lastProjectFile"));
        // The length is passed because the first byte is zero; without it the array would end
        // there and be empty.
        d.setObject(QByteArray("\x00\x01", 2), QStringLiteral("colors"));
        d.setObject(when, QStringLiteral("when"));
        d.setObject(QStringList{QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("recent"));
        d.setObject(frame, QStringLiteral("frame"));
        d.setObject(int(7), QStringLiteral("small"));   // an int is stored as a property-list integer
    }   // destroyed: pending changes are written
    UserDefaults d(path_);
    EXPECT_EQ(d.objectForKey(QStringLiteral("installationMode")).metaType().id(), QMetaType::Bool);
    EXPECT_EQ(d.objectForKey(QStringLiteral("defaultCanvasFPS")), QVariant(qint64(60)));
    // The type is checked apart from the value because QVariant compares numbers across types: an
    // int 60 would pass the line above too.
    EXPECT_EQ(d.objectForKey(QStringLiteral("defaultCanvasFPS")).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(d.objectForKey(QStringLiteral("rate")).metaType().id(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(d.doubleForKey(QStringLiteral("rate")), 29.97);
    EXPECT_EQ(d.stringForKey(QStringLiteral("lastProjectFile")), QStringLiteral("/tmp/a.mirx6"));
    EXPECT_EQ(d.dataForKey(QStringLiteral("colors")), QByteArray("\x00\x01", 2));
    EXPECT_EQ(d.objectForKey(QStringLiteral("when")).toDateTime(), when);
    EXPECT_EQ(d.arrayForKey(QStringLiteral("recent")), (QVariantList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(d.dictionaryForKey(QStringLiteral("frame")), frame);
    EXPECT_EQ(d.objectForKey(QStringLiteral("small")).metaType().id(), QMetaType::LongLong);

    // Unsaved changes are dropped by a reload; removal is saved like any change.
    d.setInteger(1, QStringLiteral("defaultCanvasFPS"));
    // No event loop runs between the setter and this call, so the queued save cannot put the 1
    // into the file first.
    d.reload();
    EXPECT_EQ(d.integerForKey(QStringLiteral("defaultCanvasFPS")), 60);
    d.removeObjectForKey(QStringLiteral("rate"));
    // The second way to remove a key; both removals must survive the save and reload below, while
    // "when" stays.
    d.setObject(QVariant(), QStringLiteral("colors"));
    ASSERT_TRUE(d.synchronize());
    d.reload();
    EXPECT_FALSE(d.hasKey(QStringLiteral("rate")));
    EXPECT_FALSE(d.hasKey(QStringLiteral("colors")));
    EXPECT_TRUE(d.hasKey(QStringLiteral("when")));
}

TEST_F(UserDefaultsTest, RegisteredValuesAreTheFallbackAndAreNeverSaved)
{
    UserDefaults d(path_);
    d.registerDefaults({{QStringLiteral("defaultCanvasWidth"), 1920}, {QStringLiteral("displayDrivenRenderer"), true}});
    EXPECT_EQ(d.integerForKey(QStringLiteral("defaultCanvasWidth")), 1920);
    // The getter finds 1920 and hasKey still says no, because it looks at the user's values alone.
    EXPECT_FALSE(d.hasKey(QStringLiteral("defaultCanvasWidth")));
    d.setInteger(1280, QStringLiteral("defaultCanvasWidth"));
    EXPECT_EQ(d.integerForKey(QStringLiteral("defaultCanvasWidth")), 1280);
    d.removeObjectForKey(QStringLiteral("defaultCanvasWidth"));
    EXPECT_EQ(d.integerForKey(QStringLiteral("defaultCanvasWidth")), 1920);
    d.setBool(false, QStringLiteral("x"));
    ASSERT_TRUE(d.synchronize());
    // Compares the whole file, so a leaked registered value or the removed width would show up as
    // an extra key.
    EXPECT_EQ(PLPropertyList::readFile(path_).toMap(), (QVariantMap{{QStringLiteral("x"), false}}));
}

TEST_F(UserDefaultsTest, TypedGettersAnswerTheirEmptyValueForOtherTypes)
{
    UserDefaults d(path_);
    d.setObject(QStringLiteral("12"), QStringLiteral("text"));
    d.setDouble(std::nan(""), QStringLiteral("nan"));
    d.setDouble(1e300, QStringLiteral("huge"));
    d.setDouble(2.9, QStringLiteral("real"));
    d.setBool(true, QStringLiteral("yes"));
    // One row per stored value with what each getter must answer. For example 2.9 reads as true,
    // as 2 (cut toward zero, not rounded) and as 2.9.
    const struct {
        const char* key;
        bool b;
        qint64 i;
        double r;
        bool isString;
    } cases[] = {
        {"text", false, 0, 0, true},   // a string is not a number
        {"nan", false, 0, 0, false},   // nor is NaN, not even a set flag
        {"huge", true, 0, 1e300, false},   // out of integer range gives 0, not an undefined conversion
        {"real", true, 2, 2.9, false},
        {"yes", true, 1, 1, false},
        {"absent", false, 0, 0, false},
    };
    for (const auto& c : cases) {
        const QString key = QLatin1String(c.key);
        EXPECT_EQ(d.boolForKey(key), c.b) << c.key;
        EXPECT_EQ(d.integerForKey(key), c.i) << c.key;
        EXPECT_EQ(d.doubleForKey(key), c.r) << c.key;
        // Tests for null rather than empty, since a QString can be empty without being null and
        // the promise for other types is null.
        EXPECT_EQ(d.stringForKey(key).isNull(), !c.isString) << c.key;
        EXPECT_TRUE(d.arrayForKey(key).isEmpty()) << c.key;
        EXPECT_TRUE(d.dictionaryForKey(key).isEmpty()) << c.key;
        EXPECT_TRUE(d.dataForKey(key).isNull()) << c.key;
    }
    EXPECT_FALSE(d.objectForKey(QStringLiteral("absent")).isValid());

    // A value no property list can hold is refused and leaves the old one.
    // A value the file cannot hold is refused alone and leaves the old one; the rest still saves.
    d.setObject(QPointF(1, 2), QStringLiteral("text"));
    // This one is a string, so a check of the type alone would let it through; XML 1.0 has no way
    // to write the character U+0007.
    d.setObject(QStringLiteral("bell\x07"), QStringLiteral("text"));
    EXPECT_EQ(d.stringForKey(QStringLiteral("text")), QStringLiteral("12"));
    ASSERT_TRUE(d.synchronize());
    EXPECT_EQ(UserDefaults(path_).stringForKey(QStringLiteral("text")), QStringLiteral("12"));
}

TEST_F(UserDefaultsTest, ChangesAreSavedSoonWithoutAskingOnTheMainLoop)
{
    UserDefaults d(path_);
    d.setInteger(3, QStringLiteral("itemRenderingFPS"));
    // Bounded wait for the queued save; no claim about how soon it comes.
    PLWaitFor([&] { return QFileInfo::exists(path_); }, std::chrono::seconds(20));
    // Saves are atomic, so once the path exists the file is complete and can be read at once.
    EXPECT_EQ(PLPropertyList::readFile(path_).toMap().value(QStringLiteral("itemRenderingFPS")), QVariant(qint64(3)));
}

TEST_F(UserDefaultsTest, ADamagedFileIsKeptAsideAndTheStoreStartsEmpty)
{
    QList<QByteArray> logged;
    PLLogSetSink([&](const QByteArray& line) { logged.append(line); });
    // Broken XML, a broken binary list, and a well-formed list whose root is an array: the last
    // one parses but is no dictionary of settings, and counts as damaged too.
    for (const QByteArray& bad : {QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key"),
                                  QByteArray("bplist00 truncated"),
                                  PLPropertyList::write(QVariantList{1, 2}, PLPropertyListFormat::XML)}) {
        // Clears the ".corrupt" file of the previous round, which could otherwise satisfy the
        // check below.
        QDir(dir_.filePath(QStringLiteral("Mirx"))).removeRecursively();
        writeRaw(bad);
        {
            // Opening the store moves the bad bytes aside; leaving the scope writes "fresh" to the
            // original path, which the last check of the round reads back.
            UserDefaults d(path_);
            EXPECT_FALSE(d.hasKey(QStringLiteral("a")));
            d.setInteger(5, QStringLiteral("fresh"));
        }
        QFile aside(path_ + QStringLiteral(".corrupt"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), bad);
        EXPECT_EQ(UserDefaults(path_).integerForKey(QStringLiteral("fresh")), 5);
    }
    PLLogSetSink(nullptr);
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_TRUE(logged.first().contains("Defaults.plist.corrupt"));

    // A missing file is simply an empty store.
    QDir(dir_.filePath(QStringLiteral("Mirx"))).removeRecursively();
    UserDefaults fresh(path_);
    EXPECT_FALSE(fresh.hasKey(QStringLiteral("fresh")));
}

TEST_F(UserDefaultsTest, ASaveThatKeepsFailingIsLoggedOnceNotOnEveryTry)
{
    // The folder cannot be made: a plain file stands where it would go (this holds for root too).
    writeRaw("not a folder");
    const QString unwritable = path_ + QStringLiteral("/Mirx/Defaults.plist");
    QList<QByteArray> logged;
    PLLogSetSink([&](const QByteArray& line) { logged.append(line); });
    {
        UserDefaults d(unwritable);
        for (int i = 0; i < 20; ++i) {
            d.setInteger(i, QStringLiteral("defaultCanvasFPS"));
            EXPECT_FALSE(d.synchronize());
        }
        // Twenty saves fail here: the first is logged and the other 19 are only counted. The
        // destructor's save makes it 20 held back.
        EXPECT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged.value(0).contains("cannot save"));
    }
    // Cleared after the store is gone, so its closing line is still caught, and before the list
    // that the sink refers to goes away.
    PLLogSetSink(nullptr);
    // The store's last save failed too; going away reports the count of the rest.
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged.at(1).contains("[repeated 20 times in"));
}

TEST(UserDefaults, DefaultFileLivesUnderTheConfigFolder)
{
    const QString root = qEnvironmentVariable("MIRX_CONFIG_DIR");
    ASSERT_FALSE(root.isEmpty()) << "the test main sets MIRX_CONFIG_DIR";
    // cleanPath makes the comparison independent of how the variable is written: "/tmp/c/" would
    // otherwise give "/tmp/c//Mirx/Defaults.plist".
    EXPECT_EQ(UserDefaults::defaultFilePath(), QDir::cleanPath(root + QStringLiteral("/Mirx/Defaults.plist")));
    EXPECT_EQ(UserDefaults::standardUserDefaults().filePath(), UserDefaults::defaultFilePath());
}
