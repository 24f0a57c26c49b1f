#include "platform/vision/PLBarcodeRequest.h"
#include "platform/vision/PLTextRecognitionRequest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

const QString kFont = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// Runs a tool; its standard output, or a failure naming it. The tools run on one thread: the
// tesseract tool's OpenMP team waits at every step for members a busy machine does not run, and
// beside other work a read of two lines took half a minute (a fifth of a second on one thread).
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << program.toStdString() << " did not run (scripts/setup installs it)";
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString collapsed(const QString& s)
{
    return s.simplified();
}

// A white still with each line drawn black in DejaVu Sans, one under the other.
QString drawText(const QTemporaryDir& dir, const QString& name, const QStringList& lines)
{
    QStringList filters;
    for (int i = 0; i < lines.size(); ++i)
        filters << QStringLiteral("drawtext=fontfile=%1:text='%2':fontsize=48:fontcolor=black:x=40:y=%3")
                       .arg(kFont, lines[i])
                       .arg(40 + 80 * i);
    const QString path = dir.filePath(name);
    run(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                   QStringLiteral("color=c=white:s=640x%1").arg(80 * lines.size() + 80), "-vf",
                                   filters.join(QLatin1Char(',')), "-frames:v", "1", path});
    return path;
}

TEST(PLTextRecognitionRequest, ReadsWhatTheTesseractToolReads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        QStringList lines;
        QString want;
    };
    const Case cases[] = {
        {"one.png", {"HELLO WORLD"}, "HELLO WORLD"},
        {"two.png", {"HELLO", "WORLD"}, "HELLO WORLD"},   // two lines, one string
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = drawText(dir, QString::fromLatin1(c.name), c.lines);
        const QImage image(path);
        ASSERT_FALSE(image.isNull());
        const QString tool = collapsed(run(QStringLiteral("tesseract"), {path, "stdout", "-l", "eng"}));
        PLTextRecognitionRequest request;
        request.setRecognitionLanguages({"eng"});
        QString error;
        const QString got = PLVisionJoinedStrings(request.perform(image, &error));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(got, tool);
        EXPECT_EQ(got, c.want);
    }
}

TEST(PLTextRecognitionRequest, LanguagesAndFailures)
{
    EXPECT_TRUE(PLTextRecognitionRequest::supportedRecognitionLanguages(PLTextRecognitionRequest::defaultDataPath(), nullptr)
                    .contains(QStringLiteral("eng")));
    const struct {
        const char* locale;
        const char* language;
    } locales[] = {{"en-US", "eng"}, {"en_GB", "eng"}, {"de", "deu"}, {"fr-CA", "fra"}, {"zh-CN", "zho"}, {"", ""}, {"C", ""}};
    for (const auto& l : locales)
        EXPECT_EQ(PLTextRecognitionRequest::languageForLocale(QString::fromLatin1(l.locale)), QString::fromLatin1(l.language))
            << l.locale;
    EXPECT_EQ(PLTextRecognitionRequest::nativeNameOfLanguage("eng"), QStringLiteral("English"));
    EXPECT_EQ(PLTextRecognitionRequest::nativeNameOfLanguage("deu"), QStringLiteral("Deutsch"));
    EXPECT_EQ(PLTextRecognitionRequest::nativeNameOfLanguage("zzz_x"), QStringLiteral("zzz_x"));

    // No tessdata: no languages, and recognition fails saying so rather than reading nothing.
    QTemporaryDir empty;
    QString error;
    EXPECT_TRUE(PLTextRecognitionRequest::supportedRecognitionLanguages(empty.path(), &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("no text-recognition languages"))) << error.toStdString();
    QImage white(64, 32, QImage::Format_RGB32);
    white.fill(Qt::white);
    for (const QStringList& langs : {QStringList{}, QStringList{"eng"}, QStringList{"../../etc/eng"}}) {
        PLTextRecognitionRequest none(empty.path());
        none.setRecognitionLanguages(langs);
        error.clear();
        EXPECT_TRUE(none.perform(white, &error).isEmpty());
        EXPECT_FALSE(error.isEmpty());
    }
    // A language that is not an installed file never reaches Tesseract.
    PLTextRecognitionRequest odd;
    odd.setRecognitionLanguages({"../eng"});
    error.clear();
    EXPECT_TRUE(odd.perform(white, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("is installed"))) << error.toStdString();
    error.clear();
    EXPECT_TRUE(PLTextRecognitionRequest().perform(QImage(), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// A thread's CPU time in seconds: the work it has done, whatever else the machine runs.
double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A cancel from another thread ends a read between two words: with a small part of a whole read's
// work done after it, nothing read and "cancelled" said. One cancelled before its read never starts
// it. The reading thread's work is its CPU time: on a busy machine a read's wall time varies
// threefold from one to the next, so a delay taken from one read lands the cancel in another's
// layout (not interruptible) or after its end, and the waits for a core after the cancel are
// neither the read's nor the cancel's doing.
TEST(PLTextRecognitionRequest, ACancelEndsTheReadInWork)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList lines;
    for (int i = 0; i < 24; ++i)
        lines << QStringLiteral("QUICK FOX %1").arg(i);
    const QImage column(drawText(dir, QStringLiteral("page.png"), lines));
    ASSERT_FALSE(column.isNull());
    // Columns of it side by side: a page that takes Tesseract about a second, the layout a quarter.
    const int columns = 4;
    const QImage rgb = column.convertToFormat(QImage::Format_RGB32);
    QImage page(rgb.width() * columns, rgb.height(), QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int c = 0; c < columns; ++c)
            std::copy_n(reinterpret_cast<const QRgb*>(rgb.constScanLine(y)), rgb.width(),
                        reinterpret_cast<QRgb*>(page.scanLine(y)) + c * rgb.width());

    QString error;
    const double begun = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    PLTextRecognitionRequest whole;
    whole.setRecognitionLanguages({"eng"});
    const QString all = PLVisionJoinedStrings(whole.perform(page, &error));
    const double full = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - begun;
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_TRUE(all.contains(QStringLiteral("QUICK FOX 23"))) << all.toStdString();

    struct Row {
        const char* what;
        double cancelAt;   // the share of a whole read's work after which cancel() comes; < 0: before perform
    };
    for (const Row& r : {Row{"before the read", -1}, Row{"halfway", 0.5}}) {
        SCOPED_TRACE(r.what);
        PLTextRecognitionRequest request;
        request.setRecognitionLanguages({"eng"});
        if (r.cancelAt < 0)
            request.cancel();
        QList<PLVisionObservation> got{{"not run", {}, 1}};
        QString why;
        double started = 0, returned = 0;
        std::atomic<bool> over{false};
        std::atomic<bool> read{false};   // the reader's clock is read: it may end (its clock goes with it)
        std::thread reader([&] {
            started = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            got = request.perform(page, &why);
            returned = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            over.store(true);
            while (!read.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        double cancelled = -1;
        if (r.cancelAt >= 0) {
            clockid_t clock{};
            const bool clocked = pthread_getcpuclockid(reader.native_handle(), &clock) == 0;
            EXPECT_TRUE(clocked);
            while (clocked && !over.load() && cpuSeconds(clock) < full * r.cancelAt)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const bool early = over.load();
            request.cancel();
            if (clocked && !early)
                cancelled = cpuSeconds(clock);
        }
        read.store(true);
        reader.join();
        if (r.cancelAt < 0)
            cancelled = started;
        EXPECT_TRUE(request.isCancelled());
        EXPECT_EQ(why, QStringLiteral("cancelled"));
        EXPECT_TRUE(got.isEmpty());
        ASSERT_GE(cancelled, 0) << "the read ended before the cancel";
        // The rest of the read would be half of a whole one; the cancel ends it in a small part.
        EXPECT_LT(returned - cancelled, full / 8)
            << returned - cancelled << " s of work after the cancel; a whole read " << full << " s";
    }
}

// Threads of this process named `name`: a thread takes the name of the thread that starts it.
int threadsNamed(const QByteArray& name)
{
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++n;
    }
    return n;
}

// Tesseract's OpenMP team waits at every step for members a busy machine may not run (a read of a
// second took a minute beside other work): a read keeps to the thread it is performed on. The
// team's threads would be named after that thread and stay while it lives.
TEST(PLTextRecognitionRequest, AReadKeepsToTheThreadItIsPerformedOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage page(drawText(dir, QStringLiteral("page.png"), {QStringLiteral("QUICK FOX 1"), QStringLiteral("QUICK FOX 2")}));
    ASSERT_FALSE(page.isNull());
    QString text, error;
    int named = 0;
    std::thread reader([&] {
        pthread_setname_np(pthread_self(), "mirx-ocr-read");
        PLTextRecognitionRequest request;
        request.setRecognitionLanguages({"eng"});
        text = PLVisionJoinedStrings(request.perform(page, &error));
        named = threadsNamed("mirx-ocr-read");
    });
    reader.join();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("QUICK FOX 2"))) << text.toStdString();
    EXPECT_EQ(named, 1) << "threads started by the read";
}

TEST(PLBarcodeRequest, ReadsWhatTheZbarToolReads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString payloads[] = {QStringLiteral("https://example.org/mirx?x=1&y=2"), QStringLiteral("Grüße, 42")};
    int n = 0;
    for (const QString& payload : payloads) {
        SCOPED_TRACE(payload.toStdString());
        const QString path = dir.filePath(QStringLiteral("qr%1.png").arg(n++));
        run(QStringLiteral("qrencode"), {"-s", "6", "-o", path, payload});
        const QImage image(path);
        ASSERT_FALSE(image.isNull());
        const QString tool = run(QStringLiteral("zbarimg"), {"--raw", "-q", "-Sbinary", path}).trimmed();
        QString error;
        const QString got = PLVisionJoinedStrings(PLBarcodeRequest().perform(image, &error));
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(got, tool);
        EXPECT_EQ(got, payload);
    }
    // A frame without codes: nothing, and no failure.
    const QImage text(drawText(dir, QStringLiteral("text.png"), {"HELLO"}));
    QString error;
    EXPECT_TRUE(PLBarcodeRequest().perform(text, &error).isEmpty());
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(PLBarcodeRequest().perform(QImage(), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(PLBarcodeRequest, PayloadsThatAreNotUTF8GetReplacementCharacters)
{
    const struct {
        QByteArray bytes;
        QString want;
    } rows[] = {
        {QByteArray("plain"), QStringLiteral("plain")},
        {QByteArray("a\xff" "b"), QStringLiteral("a\uFFFDb")},
        {QByteArray("\xc3"), QStringLiteral("\uFFFD")},   // cut short
        {QByteArray("\xc3\xa9"), QStringLiteral("\u00e9")},
        {QByteArray("\x93\xfa\x96\x7b"), QStringLiteral("\uFFFD\uFFFD\uFFFD{")},   // Shift JIS
    };
    for (const auto& r : rows)
        EXPECT_EQ(PLBarcodeRequest::payloadString(r.bytes), r.want) << r.bytes.toHex().toStdString();
}

TEST(PLVisionRequest, JoinsStringsWithSingleSpaces)
{
    EXPECT_EQ(PLVisionJoinedStrings({}), QString());
    EXPECT_EQ(PLVisionJoinedStrings({{"HELLO", {}, 1}, {"", {}, 1}, {"WORLD", {}, 1}}), QStringLiteral("HELLO WORLD"));
}

} // namespace
