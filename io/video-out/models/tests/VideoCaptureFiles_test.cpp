/*
 * Runs tables of inputs through the helpers that make time codes, file names, disk levels, frame
 * rates and bar counts. The tests write no files: uniquePath() asks a predicate whether a path
 * exists, and here that predicate looks in a QSet. The naming loops put each path they get into
 * that set, so a row's expected number depends on the rows before it and their order matters.
 */
#include "io/video-out/models/VideoCaptureFiles.h"

#include <QDir>
#include <QSet>

#include <gtest/gtest.h>

using namespace VideoCaptureFiles;

// The frame part counts from 1: 61.5 s at 30 fps is 1 min 1 s plus 0.5 * 30 = 15 whole frames,
// shown as 16, and 0.999 s has 29 whole frames, shown as 30. A negative time or a zero rate gives
// frame 00, which no valid time in the table does.
TEST(VideoCaptureFiles, TimeCodes)
{
    struct Case {
        double t, rate;
        const char* shown;
    };
    const Case cases[] = {
        {61.5, 30, "00:01:01.16"},
        {0, 30, "00:00:00.01"},
        {0.999, 30, "00:00:00.30"},
        {3599.0, 25, "00:59:59.01"},
        {3600.0 * 61 + 1, 30, "01:00:01.01"},   // hours wrap at 60 too
        {-0.5, 30, "00:00:00.00"},
        {5, 0, "00:00:00.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeCodeString(timeCode(c.t, c.rate)), QLatin1String(c.shown)) << c.t << " at " << c.rate;
}

TEST(VideoCaptureFiles, DatedNamesTakeTheFirstFreeNumber)
{
    const QDateTime when(QDate(2024, 5, 3), QTime(14, 5, 9));
    QSet<QString> taken;
    // Captures the set by reference, so it sees the paths the loop adds later.
    auto exists = [&](const QString& p) { return taken.contains(p); };
    struct Case {
        const char* folder;
        const char* tap;
        const char* ext;
        const char* path;
    };
    // Names collide after cleaning, not before: both "my tap" rows lose their quotes and become
    // the same name, so the second gets -01. In the passwd row each ".." shrinks to "." and each
    // "/" becomes "_".
    const Case cases[] = {
        {"/rec", "Main Output", "mov", "/rec/24.05.03-Main Output-14.05.09.mov"},
        {"/rec/", "Main Output", "mov", "/rec/24.05.03-Main Output-14.05.09-01.mov"},   // trailing "/" alike
        {"/rec//", "Main Output", "mov", "/rec/24.05.03-Main Output-14.05.09-02.mov"},
        {"/rec", "It's \"my\" `tap`", "jpg", "/rec/24.05.03-Its my tap-14.05.09.jpg"},
        {"/rec", "It's my tap", "jpg", "/rec/24.05.03-Its my tap-14.05.09-01.jpg"},
        {"/rec", "../../etc/passwd", "png", "/rec/24.05.03-._._etc_passwd-14.05.09.png"},
        {"/rec", "a%@b%d", "tiff", "/rec/24.05.03-a_@b_d-14.05.09.tiff"},
        {"/rec", "yyyy 'HH'", "mov", "/rec/24.05.03-yyyy HH-14.05.09.mov"},   // never a date pattern
        {"", "Main Output", "mov", ""},
        {"/rec", "", "mov", ""},
    };
    for (const auto& c : cases) {
        const QString path = uniquePath(QString::fromUtf8(c.folder), QString::fromUtf8(c.tap), when,
                                        QLatin1String(c.ext), exists);
        EXPECT_EQ(path, QString::fromUtf8(c.path)) << c.tap;
        // An empty folder or tap name gives an empty path, which names no file and stays out of
        // the set.
        if (!path.isEmpty())
            taken.insert(path);
    }
    EXPECT_EQ(uniquePath(QStringLiteral("~/x/"), QStringLiteral("T"), when, QStringLiteral("mov"), exists),
              QDir::homePath() + QStringLiteral("/x/24.05.03-T-14.05.09.mov"));
}

TEST(VideoCaptureFiles, CaptureInputFilesAreNamedAfterTheInputAndTheSecond)
{
    const QDateTime when(QDate(2024, 5, 3), QTime(14, 5, 9));
    QSet<QString> taken;
    auto exists = [&](const QString& p) { return taken.contains(p); };
    struct Case {
        QString name;
        const char* ext;
        const char* path;
    };
    // A number is added when the whole path is taken, extension included: the mov row shares its
    // name and second with two png rows and still gets none. A name of which cleaning leaves
    // nothing, such as "..", becomes "Capture".
    const Case cases[] = {
        {QStringLiteral("Test Camera"), "png", "/rec/Test Camera - 2024-05-03 at 14.05.09.png"},
        {QStringLiteral("Test Camera"), "png", "/rec/Test Camera - 2024-05-03 at 14.05.09-01.png"},   // the same second
        {QStringLiteral("Test Camera"), "mov", "/rec/Test Camera - 2024-05-03 at 14.05.09.mov"},
        {QStringLiteral("../Cam/..%n"), "png", "/rec/_Cam_._n - 2024-05-03 at 14.05.09.png"},   // not hidden either
        {QStringLiteral(".."), "png", "/rec/Capture - 2024-05-03 at 14.05.09.png"},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), "png", "/rec/a_b - 2024-05-03 at 14.05.09.png"},
        {QStringLiteral("'at' HH"), "png", "/rec/at HH - 2024-05-03 at 14.05.09.png"},
    };
    for (const auto& c : cases) {
        // The last argument swaps the tap's naming scheme for the capture input's, while the
        // search for a free number stays the same.
        const QString path = uniquePath(QStringLiteral("/rec"), c.name, when, QLatin1String(c.ext), exists, deviceFileName);
        EXPECT_EQ(path, QString::fromUtf8(c.path)) << qPrintable(c.name);
        taken.insert(path);
    }
}

TEST(VideoCaptureFiles, NulAndSlashNeverLeaveTheFolder)
{
    const QString nasty = QStringLiteral("a/") + QChar(0) + QStringLiteral("/..");
    const QString clean = cleanTapName(nasty);
    EXPECT_FALSE(clean.contains(u'/'));
    EXPECT_FALSE(clean.contains(QChar(0)));
    EXPECT_FALSE(clean.contains(QStringLiteral("..")));
}

TEST(VideoCaptureFiles, FreeSpaceLevels)
{
    struct Case {
        double gb;
        Disk level;
    };
    // Both limits belong to the better level: 15.0 is already Low and 25.0 already Fine. NaN
    // compares false with any limit, so its row pins it to TooFull.
    const Case cases[] = {
        {-1, Disk::TooFull},   {0, Disk::TooFull},   {14.99, Disk::TooFull}, {15.0, Disk::Low},
        {24.99, Disk::Low},    {25.0, Disk::Fine},   {2000, Disk::Fine},
        {std::nan(""), Disk::TooFull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(diskLevel(c.gb), c.level) << c.gb;
}

TEST(VideoCaptureFiles, DefaultRatesAndBarCounts)
{
    // Not a plain cap at 30: a 50 Hz canvas gives 25, its half. An unknown rate of 0 gives 30.
    const std::pair<double, double> rates[] = {{60, 30}, {50, 25}, {24, 24}, {120, 30}, {30, 30}, {0, 30}};
    for (auto [canvas, fps] : rates)
        EXPECT_EQ(defaultFPS(canvas), fps) << canvas;
    // Below 1.5 measures the count is 1; from there it is the nearest even number, with ties going
    // up: 3 lies between 2 and 4 and gives 4, 4.9 gives 4, 5 gives 6. NaN and infinity give 1.
    const std::pair<double, qint64> bars[] = {{0.5, 1}, {1.49, 1}, {1.5, 2}, {3, 4}, {4.9, 4}, {5, 6},
                                              {std::nan(""), 1}, {INFINITY, 1}};
    for (auto [measures, count] : bars)
        EXPECT_EQ(quantizedMeasureCount(measures), count) << measures;
}
