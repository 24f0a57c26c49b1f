// Typing and indexing a folder of 20,000 small generated media files into a fresh metadata index
// (listing, content types, the media kind of every file through the library's kind predicates,
// the SQLite writes and the folder watches), against `find` piped to `file --mime-type` over the
// same folder. The two alternate run by run so that machine load hits both alike; medians are
// printed, and the ratio is ours over the baseline (aim: 1.0 or lower). Then the latency of
// searches the index answers: a name search and a kind search straight from the index, and a
// whole threaded query from its start to its finish notification.
#include "media/library/PLFile.h"
#include "media/library/PLMetadataFeed.h"
#include "platform/files/PLKQueueCenter.h"
#include "platform/foundation/NotificationCenter.h"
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

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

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

// find | xargs file --mime-type over the folder; milliseconds, or a negative value on failure.
double runBaseline(const QString& root)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    const auto t0 = Clock::now();
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                                        QStringLiteral("find \"$0\" -type f -print0 | xargs -0 file --mime-type"), root});
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return msSince(t0);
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
    const double ms = msSince(t0);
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
    const double ms = msSince(t0);
    l.unlock();
    token.reset();
    query->prepareToBeDeleted();
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PLFile::initialize();
    PLMetadataFeed::install();   // the media kinds name every file the crawl types

    QTemporaryDir media, store;
    if (!media.isValid() || !store.isValid() || !makeFolder(media.path())) {
        std::fprintf(stderr, "bench_media_scan: could not make the media folder\n");
        return 1;
    }
    const QString root = QDir(media.path()).canonicalPath();
    const QString dbPath = store.filePath(QStringLiteral("MetadataIndex.sqlite"));
    auto center = PLKQueueCenter::create();
    if (!center) {
        std::fprintf(stderr, "bench_media_scan: no file watcher\n");
        return 1;
    }

    // One of each first, so that both read the folder from the page cache.
    qint64 stored = 0;
    if (runBaseline(root) < 0) {
        std::fprintf(stderr, "bench_media_scan: find | file --mime-type failed (is the file command installed?)\n");
        return 1;
    }
    if (runIndex(root, dbPath, center.get(), &stored) < 0) {
        std::fprintf(stderr, "bench_media_scan: indexing failed\n");
        return 1;
    }
    std::vector<double> ours, baseline;
    for (int run = 0; run < kRuns; ++run) {
        baseline.push_back(runBaseline(root));
        ours.push_back(runIndex(root, dbPath, center.get(), &stored));
    }
    const double mOurs = median(ours), mBase = median(baseline);
    std::printf("typing and indexing %d files in %d folders (%lld entries stored), medians of %d runs (ms)\n",
                kFolders * kFilesPerFolder, kFolders, (long long)stored, kRuns);
    std::printf("index (fresh SQLite, kinds, watches)  %.1f\n", mOurs);
    std::printf("find | file --mime-type              %.1f\n", mBase);
    std::printf("ratio: %.2f\n", mBase > 0 ? mOurs / mBase : 0.0);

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
            direct.push_back(msSince(t0));
            threaded.push_back(runQuery(index, root, s.text, &m));
        }
        std::printf("%-48s index %.2f  query start to finish %.2f  (%lld found)\n", s.label, median(direct),
                    median(threaded), (long long)n);
        if (m != n)
            std::printf("  note: the threaded query found %lld\n", (long long)m);
    }
    index->prepareToBeDeleted();
    return 0;
}
