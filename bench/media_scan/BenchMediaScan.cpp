// Typing and indexing a folder of 20,000 small generated media files into a fresh metadata index
// (listing, content types, the media kind of every file through the library's kind predicates,
// the SQLite writes and the folder watches), against three baselines over the same folder:
// `find` piped to `file --mime-type` (reads every file), `find` printing what stat says of every
// entry, and a Python walk with os.scandir that inserts the same rows into a fresh SQLite file
// (scandir_index.py beside this file). All alternate run by run so that machine load hits them
// alike; medians are printed, and the ratio is ours over the Python walk (aim: 1.0 or lower).
// Then the latency of searches the index answers (a name and a kind search straight from the
// index, and a whole threaded query from its start to its finish notification), and a folder of
// 100,000 files opened as a library folder: the time to its first screenful and to the whole list.
// The commands of the baselines are printed first, to be run by hand (--keep leaves the folders).
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchTiming.h"
#include "media/library/PLFile.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLFolder.h"
#include "media/library/PLMetadataFeed.h"
#include "platform/files/PLKQueueCenter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/metadata/PLMetadataIndex.h"
#include "platform/metadata/PLMetadataKeys.h"
#include "platform/metadata/PLMetadataQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

constexpr int kFolders = 20;
constexpr int kFilesPerFolder = 1000;
constexpr int kRuns = 5;
constexpr int kQueryRuns = 50;
constexpr int kBigFolderFiles = 100000;

using Clock = std::chrono::steady_clock;

// Small files of the kinds a media folder holds, each with the first bytes of its format.
struct Sample {
    const char* pattern;
    QByteArray bytes;
};

bool makeFolder(const QString& root)
{
    const Sample samples[] = {
        {"clip %1.mov", QByteArray("\0\0\0\x14" "ftypqt  ", 12) + QByteArray(20, 'm')},
        {"still %1.png", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(16, '\0')},
        {"photo %1.jpg", QByteArray::fromHex("ffd8ffe000104a46494600") + QByteArray(16, '\0')},
        {"loop %1.gif", QByteArray("GIF89a") + QByteArray(16, '\0')},
        {"page %1.pdf", QByteArray("%PDF-1.4\n%%EOF\n")},
        {"notes %1.txt", QByteArray("some notes for the show\n")},
        {"sound %1.wav", QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + QByteArray(16, '\0')},
        {"data %1.bin", QByteArray(24, '\x7f')},
        {"README %1", QByteArray("plain words without an extension\n")},
        {"shader %1.fs", QByteArray("void main() { gl_FragColor = vec4(1.0); }\n")},
    };
    const int kinds = int(sizeof(samples) / sizeof(samples[0]));
    for (int f = 0; f < kFolders; ++f) {
        const QString folder = QStringLiteral("%1/set %2").arg(root).arg(f, 2, 10, QLatin1Char('0'));
        if (!QDir().mkpath(folder))
            return false;
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const Sample& s = samples[i % kinds];
            QFile file(folder + QLatin1Char('/') + QString::fromLatin1(s.pattern).arg(f * kFilesPerFolder + i, 5, 10, QLatin1Char('0')));
            if (!file.open(QIODevice::WriteOnly) || file.write(s.bytes) != s.bytes.size())
                return false;
        }
    }
    return true;
}

// A baseline: a shell command over the folder ($1) and a database path ($2).
struct Baseline {
    const char* label;
    QString command;
};

QString shellQuoted(const QString& s)
{
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QLatin1String("'\\''")) + QLatin1Char('\'');
}

QString scandirScript()
{
    return QStringLiteral(MIRX_MEDIA_SCAN_SOURCE_DIR "/scandir_index.py");
}

QList<Baseline> baselines()
{
    return {
        {"find | file --mime-type (reads every file)", QStringLiteral("find \"$1\" -type f -print0 | xargs -0 file --mime-type >/dev/null")},
        {"find with stat of every entry", QStringLiteral("find \"$1\" -printf '%y %s %T@ %C@ %p\\n' >/dev/null")},
        {"python os.scandir walk into SQLite", QStringLiteral("python3 %1 \"$1\" \"$2\" >/dev/null").arg(shellQuoted(scandirScript()))},
    };
}

// The command as it is run by hand.
QString byHand(const Baseline& b, const QString& root, const QString& dbPath)
{
    return QString(b.command).replace(QLatin1String("\"$1\""), shellQuoted(root)).replace(QLatin1String("\"$2\""), shellQuoted(dbPath));
}

// Milliseconds, or a negative value on failure.
double runBaseline(const Baseline& b, const QString& root, const QString& dbPath)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    const auto t0 = Clock::now();
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), b.command, QStringLiteral("sh"), root, dbPath});
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return benchMsSince(t0);
}

// A fresh index typing and storing the whole folder, watches included; milliseconds.
double runIndex(const QString& root, const QString& dbPath, PLKQueueCenter* center, qint64* stored)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(dbPath + QLatin1String(suffix));
    const auto t0 = Clock::now();
    auto index = PLMetadataIndex::create(dbPath, PLMetadataIndex::Options{center, true});
    if (!index)
        return -1;
    *stored = index->indexFolder(root);
    const double ms = benchMsSince(t0);
    index->prepareToBeDeleted();
    return *stored > 0 ? ms : -1;
}

// Start to finish notification of one threaded search.
double runQuery(const std::shared_ptr<PLMetadataIndex>& index, const QString& root, const QString& text, qsizetype* found)
{
    auto query = PLMetadataQuery::create();
    query->setIndex(index);
    query->setSearchScopes({root});
    query->setQueryString(text);
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    PLObserverToken token(NotificationCenter::defaultCenter().addObserver(
        PLMetadataKeys::NSMetadataQueryDidFinishGatheringNotification, query.get(), [&](const PLNotification&) {
            const qsizetype n = query->resultCount();
            std::lock_guard g(lock);
            *found = n;
            done = true;
            cv.notify_all();
        }));
    const auto t0 = Clock::now();
    if (!query->startQuery())
        return -1;
    std::unique_lock l(lock);
    if (!cv.wait_for(l, std::chrono::seconds(30), [&] { return done; }))
        return -1;
    const double ms = benchMsSince(t0);
    l.unlock();
    token.reset();
    query->prepareToBeDeleted();
    return ms;
}


// A folder of many files opened as a library folder: milliseconds to its first screenful (the
// first time its users hear of contents) and to the whole listing.
class ListingWatch : public PLFileDelegateProtocol {
public:
    qint64 statusForFile(PLFile*) override { return PLFile::statusLoaded; }
    void fileDidLoad(PLFile* file) override { note(file); }
    void fileDidChange(PLFile* file) override { note(file); }
    void note(PLFile* file)
    {
        const qint64 n = file->contentsCount();
        std::lock_guard g(lock);
        if (n > 0 && firstMs < 0)
            firstMs = benchMsSince(t0);
        cv.notify_all();
    }
    Clock::time_point t0 = Clock::now();
    std::mutex lock;
    std::condition_variable cv;
    double firstMs = -1;
};

bool makeBigFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    const char* patterns[] = {"clip %1.mov", "still %1.png", "loop %1.gif", "notes %1.txt", "sound %1.wav"};
    for (int i = 0; i < kBigFolderFiles; ++i) {
        QFile file(folder + QLatin1Char('/') + QString::fromLatin1(patterns[i % 5]).arg(i, 6, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

bool timeBigFolder(const QString& folder, double* firstMs, double* wholeMs, qint64* listed)
{
    auto watch = std::make_shared<ListingWatch>();
    auto node = std::dynamic_pointer_cast<PLFolder>(PLFileManager::defaultManager()->fileAtPath(folder));
    if (!node)
        return false;
    watch->t0 = Clock::now();
    node->addDelegate(watch);   // wants it loaded: the loading queue lists it
    const auto deadline = Clock::now() + std::chrono::seconds(600);
    for (;;) {
        std::unique_lock l(watch->lock);
        watch->cv.wait_for(l, std::chrono::milliseconds(20));
        if (watch->firstMs >= 0 && node->status() == PLFile::statusLoaded && !node->isFilling())
            break;
        if (Clock::now() > deadline)
            return false;
    }
    *wholeMs = benchMsSince(watch->t0);
    *firstMs = watch->firstMs;
    *listed = node->contentsCount();
    node->removeDelegate(watch.get());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    const bool keep = app.arguments().contains(QStringLiteral("--keep"));
    PLFile::initialize();
    PLMetadataFeed::install();   // the media kinds name every file the crawl types

    QTemporaryDir media, store;
    media.setAutoRemove(!keep);
    store.setAutoRemove(!keep);
    if (!media.isValid() || !store.isValid() || !makeFolder(media.path() + QStringLiteral("/scan"))) {
        std::fprintf(stderr, "bench_media_scan: could not make the media folder\n");
        return 1;
    }
    const QString root = QDir(media.path() + QStringLiteral("/scan")).canonicalPath();
    const QString dbPath = store.filePath(QStringLiteral("MetadataIndex.sqlite"));
    const QString baselineDb = store.filePath(QStringLiteral("baseline.sqlite"));
    auto center = PLKQueueCenter::create();
    if (!center) {
        std::fprintf(stderr, "bench_media_scan: no file watcher\n");
        return 1;
    }
    const QList<Baseline> bases = baselines();
    std::printf("baselines by hand (the folders stay with --keep):\n");
    for (const Baseline& b : bases)
        std::printf("  %s\n", qPrintable(byHand(b, root, baselineDb)));
    std::fflush(stdout);

    // One of each first, so that all read the folder from the page cache.
    qint64 stored = 0;
    for (const Baseline& b : bases)
        if (runBaseline(b, root, baselineDb) < 0) {
            std::fprintf(stderr, "bench_media_scan: baseline failed: %s (are file and python3 installed?)\n", b.label);
            return 1;
        }
    if (runIndex(root, dbPath, center.get(), &stored) < 0) {
        std::fprintf(stderr, "bench_media_scan: indexing failed\n");
        return 1;
    }
    std::vector<double> ours;
    std::vector<std::vector<double>> theirs(bases.size());
    for (int run = 0; run < kRuns; ++run) {
        for (qsizetype b = 0; b < bases.size(); ++b)
            theirs[b].push_back(runBaseline(bases[b], root, baselineDb));
        ours.push_back(runIndex(root, dbPath, center.get(), &stored));
    }
    const double mOurs = benchMedian(ours);
    std::printf("typing and indexing %d files in %d folders (%lld entries stored), medians of %d runs (ms)\n",
                kFolders * kFilesPerFolder, kFolders, (long long)stored, kRuns);
    std::printf("  %-44s %.1f\n", "index (fresh SQLite, kinds, watches)", mOurs);
    for (qsizetype b = 0; b < bases.size(); ++b)
        std::printf("  %-44s %.1f\n", bases[b].label, benchMedian(theirs[b]));
    const double mWalk = benchMedian(theirs.back());

    auto index = PLMetadataIndex::create(dbPath, PLMetadataIndex::Options{center.get(), false});
    if (!index) {
        std::fprintf(stderr, "bench_media_scan: could not reopen the index\n");
        return 1;
    }
    const QList<QVariantMap> kinds = index->recordsMatching(
        PLMetadataQuery::predicateForQueryString(QStringLiteral("kMDItemMirxKind == \"*\"")), {root});
    QMap<QString, int> perKind;
    for (const QVariantMap& r : kinds)
        ++perKind[r.value(PLMetadataKeys::kMDItemMirxKind).toString()];
    QStringList counts;
    for (auto it = perKind.cbegin(); it != perKind.cend(); ++it)
        counts.append(QStringLiteral("%1 %2").arg(it.key()).arg(it.value()));
    std::printf("entries given a media kind: %lld (%s)\n", (long long)kinds.size(), qPrintable(counts.join(", ")));

    struct Search {
        const char* label;
        QString text;
    };
    const Search searches[] = {
        {"name  (kMDItemFSName == \"*clip 01*\"cd)", QStringLiteral("kMDItemFSName == \"*clip 01*\"cd")},
        {"kind  (kMDItemContentType == \"public.image\")", QStringLiteral("kMDItemContentType == \"public.image\"")},
    };
    std::printf("search latency over %lld entries, medians of %d (ms)\n", (long long)index->recordCount(), kQueryRuns);
    for (const Search& s : searches) {
        const PLPredicatePtr p = PLMetadataQuery::predicateForQueryString(s.text);
        std::vector<double> direct, threaded;
        qsizetype n = 0, m = 0;
        for (int i = 0; i < kQueryRuns; ++i) {
            const auto t0 = Clock::now();
            n = index->recordsMatching(p, {root}).size();
            direct.push_back(benchMsSince(t0));
            threaded.push_back(runQuery(index, root, s.text, &m));
        }
        std::printf("%-48s index %.2f  query start to finish %.2f  (%lld found)\n", s.label, benchMedian(direct),
                    benchMedian(threaded), (long long)n);
        if (m != n)
            std::printf("  note: the threaded query found %lld\n", (long long)m);
    }
    index->prepareToBeDeleted();

    const QString big = media.path() + QStringLiteral("/big");
    double firstMs = 0, wholeMs = 0;
    qint64 listed = 0;
    if (!makeBigFolder(big) || !timeBigFolder(QDir(big).canonicalPath(), &firstMs, &wholeMs, &listed)) {
        std::fprintf(stderr, "bench_media_scan: the folder of %d files did not list\n", kBigFolderFiles);
        return 1;
    }
    std::printf("a library folder of %d files (%lld listed): first screenful %.1f ms, whole list %.1f ms\n",
                kBigFolderFiles, (long long)listed, firstMs, wholeMs);
    benchPrintRatio(mWalk > 0 ? mOurs / mWalk : 0.0);
    return 0;
}
