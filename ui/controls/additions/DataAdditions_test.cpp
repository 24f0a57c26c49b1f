/*
 * Checks the JSON, base64 and media-time conversions mostly as round trips, and the file queries
 * against a temporary directory. The edge cases pin down what each conversion does with malformed,
 * missing or extreme input. Logged lines are counted through a capture object that is created just
 * before the bad JSON is fed in.
 */
#include "ui/controls/additions/DataAdditions.h"

#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(DataAdditions, JSON)
{
    EXPECT_EQ(objectFromJSONData("{\"a\": [1, 2]}"), QVariant(QVariantMap{{"a", QVariantList{1, 2}}}));
    EXPECT_EQ(objectFromJSONData("3.5"), QVariant(3.5));
    EXPECT_EQ(objectFromJSONData("\"text\""), QVariant("text"));
    // JSON null yields a valid variant holding nullptr, which is how callers tell it from a failed
    // parse.
    EXPECT_EQ(objectFromJSONData("null").metaType(), QMetaType::fromType<std::nullptr_t>());
    PLLogCapture log;
    // The first two parse once wrapped in brackets but hold zero and two values; the other three
    // fail in the parser.
    for (const char* bad : {"", "1, 2", "[1] , [2", "{", "nope"})
        EXPECT_FALSE(objectFromJSONData(bad).isValid()) << bad;
    EXPECT_TRUE(PLWaitFor([&] { return log.count("err: objectFromJSONData, ") == 5; }));
}

TEST(DataAdditions, Base64)
{
    // Expected texts are also decoded again, so the rows with newlines test the skipping too. The
    // 57-byte row makes 19 groups, exactly 76 characters, and so ends with a line break.
    const struct {
        QByteArray data;
        unsigned lineLength;
        QString expected;
    } cases[] = {
        {"abc", 0, "YWJj"},
        {"a", 0, "YQ=="},
        {"ab", 0, "YWI="},
        {"", 76, ""},
        {QByteArray(57, 'x'), 76, QString(76, 'e').replace(0, 76, QString("eHh4").repeated(19)) + "\n"},
        {"abcdefghi", 5, "YWJjZGVm\nZ2hp"},   // a line is the next multiple of 4 at least 5 long
        {"abcd", 8, "YWJjZA==\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64EncodingWithLineLength(c.data, c.lineLength), c.expected) << c.data.constData();
        EXPECT_EQ(dataWithBase64EncodedString(c.expected), c.data) << c.data.constData();
    }
    EXPECT_EQ(base64Encoding(QByteArray(57, 'x')), QString("eHh4").repeated(19));

    // 200 bytes make 67 groups, the last of only two bytes, so this covers several line breaks and
    // padding together. The bytes have their top bit set, which would go wrong if they were read
    // as signed.
    const QByteArray bytes(200, '\xfe');
    QString wrapped = base64EncodingWithLineLength(bytes, 76);
    EXPECT_EQ(dataWithBase64EncodedString(wrapped), bytes);   // line breaks are skipped
    EXPECT_EQ(dataWithBase64EncodedString(" YW\tJj "), QByteArray("abc"));
    EXPECT_EQ(dataWithBase64EncodedString("YWJjZA"), QByteArray("abc"));   // unpadded last group dropped
    EXPECT_EQ(dataWithBase64EncodedString("YWJjZ="), QByteArray("abc"));   // one pending character: nothing
    EXPECT_EQ(dataWithBase64EncodedString("YQ==YWJj"), QByteArray("a"));   // the first "=" ends it
    EXPECT_TRUE(dataWithBase64EncodedString(QString::fromUtf8("YWJj\u00e9")).isEmpty());
    EXPECT_TRUE(dataWithBase64EncodedString(QString()).isEmpty());
}

TEST(DataAdditions, MediaTimes)
{
    const PLCMTime ntsc{1001, 30000, PLCMTime::kValid, 0};
    // The dictionary form does not validate: a negative timescale and an extra flag bit must come
    // back unchanged, though toPLTime would call this time invalid.
    const PLCMTime negativeScale{5, -600, PLCMTime::kValid | 0x10, 7};
    for (const PLCMTime& t : {ntsc, negativeScale, PLCMTime{}})
        EXPECT_EQ(CMTimeValueFromDict(CMTimeAsDict(t)), t) << t.value;
    EXPECT_EQ(CMTimeAsDict(negativeScale).value("timeScale"), QVariant(qint64(-600)));
    // Stored through a signed 32-bit type, this value would come out as -1.
    EXPECT_EQ(CMTimeAsDict(PLCMTime{0, 1, 0xffffffffu, 0}).value("flags"), QVariant(qint64(0xffffffffu)));

    // The absent flags read as 0, so the valid bit is clear and the time is invalid despite its
    // positive timescale.
    const PLCMTime noFlags = CMTimeValueFromDict({{"timeValue", 3}, {"timeScale", 30}});
    EXPECT_FALSE(noFlags.toPLTime().isValid());
    EXPECT_DOUBLE_EQ(ntsc.toPLTime().seconds(), 1001.0 / 30000);
    EXPECT_EQ(PLCMTime::fromPLTime(PLTime::make(3, 600)), (PLCMTime{3, 600, PLCMTime::kValid, 0}));

    const PLCMTimeRange range{ntsc, PLCMTime{60, 30, PLCMTime::kValid, 0}};
    EXPECT_EQ(CMTimeRangeValueFromDict(CMTimeRangeAsDict(range)), range);
    // The absent duration reads as an all-zero time while the start is kept.
    EXPECT_EQ(CMTimeRangeValueFromDict({{"timeDict", CMTimeAsDict(ntsc)}}), (PLCMTimeRange{ntsc, PLCMTime{}}));
}

TEST(DataAdditions, ProcessAndFiles)
{
    EXPECT_FALSE(runningInRosetta());
    EXPECT_EQ(PLProcessIsTranslated(), 0);
#if defined(__x86_64__)
    // Compiled only for x86_64 builds, as the answer depends on the machine name.
    EXPECT_FALSE(hardwareIsAppleSilicon());
#endif
    QTemporaryDir dir;
    const QString file = dir.filePath("f");
    QFile f(file);
    // Opening for writing creates the file that the checks below look for.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(doesPathExist(file));
    EXPECT_TRUE(doesPathExist(dir.path()));
    EXPECT_FALSE(doesPathExist(dir.filePath("missing")));
    EXPECT_FALSE(doesPathExist(QString()));
    EXPECT_TRUE(isPathADirectory(dir.path()));
    // An existing file separates this query from doesPathExist, which accepts files and
    // directories alike.
    EXPECT_FALSE(isPathADirectory(file));
    EXPECT_FALSE(isPathADirectory(dir.filePath("missing")));
    EXPECT_FALSE(isPathADirectory(QString()));
}
