// bench_asset_libraries: what a start or a rescan spends on the video-effect library. Each round
// loads the library (the effects found, 200 ISF filter shaders in the support folder and the
// defaults, the library file of 500 saved chains laid over them) and builds its effect menu; the
// shader compiles it queues run after the menu and are waited for outside the timing. The
// baseline, in the same run, the side that goes first alternating by round: list the same
// folders, read every shader's JSON header through QJsonDocument, read the library file through
// PLPropertyList and make one named entry per shader and saved chain, sorted by name.
//
// build/bench/asset_libraries/bench_asset_libraries [rounds, default 20]
// Last line "ratio: X": the library / the bare read (medians). Aim: ≤ 2, the menu within 1 s.
#include "assets/AssetMgrVidFX.h"
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchFolders.h"
#include "bench/common/BenchTiming.h"
#include "hosts/ISFShaderFolders.h"
#include "platform/foundation/PLPropertyList.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kShaders = 200;
constexpr int kChains = 500;

void writeShaders(const QString& folder)
{
    QDir().mkpath(folder);
    for (int i = 0; i < kShaders; ++i) {
        QFile f(QStringLiteral("%1/Bench %2.fs").arg(folder).arg(i, 3, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly))
            continue;
        f.write(QStringLiteral(R"(/*{
    "DESCRIPTION": "bench filter %1",
    "CATEGORIES": ["Bench %2", "Filter"],
    "INPUTS": [ {"NAME": "inputImage", "TYPE": "image"}, {"NAME": "amount", "TYPE": "float", "DEFAULT": 0.5} ]
}*/
void main() { vec4 c = IMG_THIS_PIXEL(inputImage); gl_FragColor = vec4(mix(c.rgb, 1.0 - c.rgb, amount), c.a); }
)")
                    .arg(i)
                    .arg(i % 10)
                    .toUtf8());
    }
}

void writeLibrary(const QString& path)
{
    QVariantList raw;
    QVariantMap favorites;
    QStringList live;
    for (int i = 0; i < kChains; ++i) {
        const QString name = QStringLiteral("Saved Chain %1").arg(i);
        QVariantList items;
        for (int k = 0; k < 3; ++k)
            items.append(QVariantMap{{QStringLiteral("className"), QStringLiteral("ISFVidFX")},
                                     {QStringLiteral("resourceName"), QStringLiteral("Bench %1.fs").arg(k)},
                                     {QStringLiteral("enableButton"), QVariantMap{{QStringLiteral("val"), true}}}});
        raw.append(QVariantMap{{QStringLiteral("type"), qint64(AssetRef::VidFXChain)},
                               {QStringLiteral("name"), name},
                               {QStringLiteral("deletable"), true},
                               {QStringLiteral("enabled"), true},
                               {QStringLiteral("assetSnapDict"), QVariantMap{{QStringLiteral("itemArray"), items}}}});
        if (i % 5 == 0)
            live << name;
    }
    favorites.insert(QStringLiteral("Live"), live);
    PLPropertyList::writeFile(path, QVariantMap{{QStringLiteral("rawAssets"), raw}, {QStringLiteral("favorites"), favorites}},
                              PLPropertyListFormat::XML);
}

// The header of an ISF file: the JSON of its leading comment.
QJsonObject header(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = f.readAll();
    const qsizetype open = text.indexOf("/*"), close = text.indexOf("*/");
    if (open < 0 || close < open)
        return {};
    return QJsonDocument::fromJson(text.mid(open + 2, close - open - 2)).object();
}

struct Entry {
    QString name;
    QString description;
    QStringList categories;
};

double roundBare(const QStringList& folders, const QString& libPath, int* count)
{
    const auto t0 = Clock::now();
    QList<Entry> entries;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.fs")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& fi : files) {
            const QJsonObject h = header(fi.filePath());
            if (seen.contains(fi.fileName()))
                continue;
            seen.insert(fi.fileName());
            Entry e{fi.fileName(), h.value(QStringLiteral("DESCRIPTION")).toString(), {}};
            for (const auto& c : h.value(QStringLiteral("CATEGORIES")).toArray())
                e.categories << c.toString();
            entries << e;
        }
    }
    const QVariantMap lib = PLPropertyList::readFile(libPath).toMap();
    for (const QVariant& v : lib.value(QStringLiteral("rawAssets")).toList()) {
        const QVariantMap m = v.toMap();
        entries << Entry{m.value(QStringLiteral("name")).toString(), QString(), {}};
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name.compare(b.name, Qt::CaseInsensitive) < 0; });
    *count = int(entries.size());
    return benchMsSince(t0);
}

double roundLibrary(const QString& libPath, qint64* items)
{
    AssetMgrVidFX lib;
    lib.setLibraryPath(libPath);
    const auto t0 = Clock::now();
    lib.loadAssets();
    const auto menu = lib.createMenuRepForAssets();
    const double ms = benchMsSince(t0);
    *items = menu ? menu->numberOfItems() : 0;
    lib.waitForCompiles();
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    benchPrivateFolders(scratch);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const BenchArgs args = benchArgs(argc, argv);
    const int rounds = int(args.number(0, 20));

    writeShaders(ISFShaderFolders::searchFolders().value(1));
    const QString libPath = scratch.path() + QStringLiteral("/Mirx6VidFXChains");
    writeLibrary(libPath);
    // The folders the library lists: those of every shader it finds.
    QStringList folders;
    for (const QString& path : ISFShaderFolders::allISFs(ISFShaderFolders::Filters))
        if (const QString f = QFileInfo(path).absolutePath(); !folders.contains(f))
            folders << f;

    std::vector<double> ours, bare;
    int entries = 0;
    qint64 items = 0;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2)
            bare.push_back(roundBare(folders, libPath, &entries));
        if (!args.baselineOnly)
            ours.push_back(roundLibrary(libPath, &items));
        if (!(r % 2))
            bare.push_back(roundBare(folders, libPath, &entries));
    }
    const double o = benchMedian(ours), b = benchMedian(bare);
    double worst = 0;
    for (double v : ours)
        worst = std::max(worst, v);
    std::printf("shaders: %d written (+ defaults), saved chains: %d, rounds: %d, bare entries: %d, menu items: %lld\n",
                kShaders, kChains, rounds, entries, static_cast<long long>(items));
    std::printf("library load until the effect menu is built: median %.2f ms, slowest %.2f ms (aim: under 1000 ms)\n", o,
                worst);
    std::printf("bare read (folders listed, headers by QJsonDocument, file by PLPropertyList): median %.2f ms\n", b);
    benchPrintRatio(args.baselineOnly || b <= 0 ? 0 : o / b, "the library / the bare read (medians)");
    return 0;
}
