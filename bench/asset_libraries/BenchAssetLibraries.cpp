// bench_asset_libraries: what a start or a rescan spends on the video-effect library. Each round
// loads the library (the effects found, 200 ISF filter shaders in the support folder and the
// defaults, the library file of 500 saved chains laid over them) and builds its effect menu; the
// shader compiles it queues run after the menu and are waited for outside the timing. The
// baseline, in the same run, the side that goes first alternating by round: list the same
// folders, read every shader's JSON header through QJsonDocument, read the library file through
// PLPropertyList and make one named entry per shader and saved chain, sorted by name.
//
// Then the canvas pass with a saved chain of three of those shaders inspected (its preview: the
// checkerboard through the chain at the pane's size, read back for the pane) against the same
// pass with the inspector closed, each pass waited for until the GPU and the completion thread
// are done with it. The checkerboard and the shaders do not change, so after the first pass
// the pane keeps its picture, as the canvas keeps an unchanged composite; a third line gives
// the pass with the pane cleared before each, so that the chain runs and is read back every
// pass (what a moving source costs), printed beside the ratio, not in it.
//
// build/bench/asset_libraries/bench_asset_libraries [rounds, default 20]  (needs an X server for GL)
// Last line "ratio: X": the worse of the two ratios (medians). Aim: ≤ 2, the menu within 1 s,
// the preview under 2 ms a frame.
#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasRenderContext.h"
#include "assets/AssetMgrVidFX.h"
#include "assets/panels/AssetRefBufferViewInsp.h"
#include "assets/panels/AssetRefVidFXChainInsp.h"
#include "platform/basics/PLThreadLoop.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/gpu/GLScene.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/RenderProperties.h"
#include "render/fx/VidFXChain.h"
#include "render/fx/VidFXSetUp.h"
#include "media/players/PLGeneratedPictureFile.h"
#include "render/layers/Compositor.h"
#include "control/routing/PLTapSend.h"
#include "render/layers/Layer.h"
#include "render/layers/LayersSetUp.h"
#include "app/outputs/PLDisplayLinkTimeStamp.h"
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
#include <future>
#include <thread>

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

void writeLibrary(const QString& path, const QString& shaderFolder)
{
    QVariantList raw;
    QVariantMap favorites;
    QStringList live;
    for (int i = 0; i < kChains; ++i) {
        const QString name = QStringLiteral("Saved Chain %1").arg(i);
        QVariantList items;
        for (int k = 0; k < 3; ++k)
            items.append(QVariantMap{{QStringLiteral("className"), QStringLiteral("ISFFXObject")},
                                     {QStringLiteral("resourcePath"),
                                      QStringLiteral("%1/Bench %2.fs").arg(shaderFolder).arg(k, 3, 10, QLatin1Char('0'))},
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

// One canvas pass with the inspectors' preview, on the render thread, until its GPU work and
// completion handlers are done; milliseconds.
double previewPass(PLThreadLoop& loop, Canvas& canvas, AssetRefVidFXChainInspector& inspector, bool redrawn = false)
{
    std::promise<double> done;
    loop.runLoop()->performBlock([&] {
        if (redrawn)
            AssetRefBufferViewInspector::mainInstance()->drawImage(QImage());
        const auto t0 = Clock::now();
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        setLastDisplayLinkOutputTime(PLDisplayLinkTimeStamp::make(uint64_t(ns), 16666667));
        canvas.renderCallback();
        canvas.renderUpkeep();
        inspector.inspectorRenderCallback();
        // The completion thread runs handlers in order: this one runs after the preview's.
        std::promise<void> drained;
        const auto queue = RenderProperties::global().renderQueue();
        if (auto cb = queue ? queue->commandBuffer() : nullptr) {
            cb->addCompletedHandler([&drained] { drained.set_value(); });
            cb->commit();
            drained.get_future().wait();
        }
        done.set_value(benchMsSince(t0));
    });
    return done.get_future().get();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    benchPrivateFolders(scratch);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    GLScene::installDefaultPixelFormat();
    QGuiApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    const BenchArgs args = benchArgs(argc, argv);
    const int rounds = int(args.number(0, 20));

    const QString shaderFolder = ISFShaderFolders::searchFolders().value(1);
    writeShaders(shaderFolder);
    const QString libPath = scratch.path() + QStringLiteral("/Mirx6VidFXChains");
    writeLibrary(libPath, shaderFolder);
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
    const double loadRatio = args.baselineOnly || b <= 0 ? 0 : o / b;
    std::printf("load ratio (the library / the bare read, medians): %.2f\n", loadRatio);
    std::fflush(stdout);

    // The preview: the canvas pass with a chain inspected against it closed.
    VidFXSetUp::initialize();   // the effect classes a saved chain names, as at launch
    LayersSetUp::initialize();
    Compositor::installAsCanvasCompositor();
    const std::shared_ptr<Canvas> canvas = Canvas::create();
    if (!CanvasRenderContext::sharedDevice()) {
        std::fprintf(stderr, "bench_asset_libraries: no GL 4.5 core context (needs an X server)\n");
        return 2;
    }
    // The canvas shows a layer playing colour bars, as a show would while its chains are edited.
    const auto layer = Layer::create();
    layer->setLayerName(QStringLiteral("Bench"));
    canvas->insertLayers({layer}, 0, nullptr);
    layer->loadFile(PLGeneratedPictureFile::create(PLGeneratedPictureFile::bars, Qt::white, QStringLiteral("bars")));
    AssetMgrVidFX lib;
    lib.setLibraryPath(libPath);
    lib.loadAssets();
    lib.waitForCompiles();
    AssetRef::Ptr chainAsset;
    for (const auto& a : lib.assets())
        if (a->name() == QStringLiteral("Saved Chain 0"))
            chainAsset = a;
    const auto inspector = std::make_shared<AssetRefVidFXChainInspector>();
    inspector->setLibrary(&lib);
    PLThreadLoop renderLoop(0);
    renderLoop.start();
    for (const auto until = Clock::now() + std::chrono::seconds(10);
         !layer->sTap()->allocAndSafelyGetBuffer() && Clock::now() < until;) {
        previewPass(renderLoop, *canvas, *inspector);
        QCoreApplication::processEvents();
    }
    const bool layerShown = layer->sTap()->allocAndSafelyGetBuffer() != nullptr;
    const int passes = std::max(rounds * 10, 50);
    std::vector<double> open, closed, redrawn;
    int effects = 0;
    for (int side = 0; side < 3 && !args.baselineOnly; ++side) {
        const bool inspected = side != 1;
        if (side == 2) {
            inspector->inspectAsset(chainAsset);
        } else if (inspected) {
            inspector->inspectAsset(chainAsset);
            effects = inspector->tmpVidFXChain() ? int(inspector->tmpVidFXChain()->count()) : 0;
        } else {
            inspector->uninspectAll();
        }
        for (int i = 0; i < 20; ++i)   // shaders compiled, pools and pipelines warm
            previewPass(renderLoop, *canvas, *inspector);
        auto& samples = side == 0 ? open : side == 1 ? closed : redrawn;
        for (int i = 0; i < passes; ++i)
            samples.push_back(previewPass(renderLoop, *canvas, *inspector, side == 2));
    }
    renderLoop.stopAndWaitUntilDone();
    inspector->prepareToBeDeleted();
    canvas->deleteAllLayers();
    canvas->prepareToBeDeleted();
    const double po = benchMedian(open), pc = benchMedian(closed);
    const double previewRatio = pc > 0 ? po / pc : 0;
    const QSize shown = AssetRefBufferViewInspector::mainInstance()->shownSize();
    std::printf("canvas %.0f x %.0f with a layer of colour bars (%s)\n", canvas->canvasSize().width(),
                canvas->canvasSize().height(), layerShown ? "shown" : "NOT shown");
    std::printf("canvas pass with a chain of %d shaders inspected (%d x %d preview): median %.3f ms; closed: %.3f ms;"
                " the preview adds %.3f ms a frame (aim: under 2 ms)\n",
                effects, shown.width(), shown.height(), po, pc, po - pc);
    std::printf("preview ratio (inspected / closed, medians): %.2f\n", previewRatio);
    std::printf("canvas pass with the chain run and read back every pass (the pane cleared before each): median "
                "%.3f ms, %.2f times the closed pass\n",
                benchMedian(redrawn), pc > 0 ? benchMedian(redrawn) / pc : 0.0);
    benchPrintRatio(std::max(loadRatio, previewRatio), "the worse of the load and preview ratios");
    return 0;
}
