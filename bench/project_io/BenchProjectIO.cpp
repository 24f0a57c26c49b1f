// bench_project_io: the project file's speed on a show of 64 layers (each with an ISF effect) and
// 16 media pages of 64 clips (small generated stills), all built in this process.
//   save:  ProjectFileManager::_saveProject (every owner's snapshot, the XML property list, the
//          synced temporary file and its rename);
//   open:  ProjectFileManager::_openProject from its call until the workspace is rebuilt: the
//          starting preset's restore has run (its "PresetDoneNotification" after the call), the
//          64 layers are there with their effects and the 16 pages back with all their clips;
// against python3's plistlib on the file Mirx wrote in the same round: plistlib.load of it, then
// plistlib.dump to another file written as Mirx writes (temporary file, fsync, rename; the plain
// dump is printed too), timed inside python, so its start-up is not counted. The two alternate
// which goes first, round by round, so that machine load hits both alike. Where the save's and
// the open's time goes is printed per stage: each part of the workspace the manager calls (the
// owners' snapshots, the teardown, the loads, the starting preset's trigger) timed inside the
// timed calls, the time from the open's return to the rebuilt workspace (the starting preset's
// queued restore), and, outside them, the XML encoding, the synced write and the parse.
// Then a preset trigger: two presets of different layer settings, triggered in turn from another
// thread through the preset's receiver delegate (as an input thread does), timed from that call
// to "PresetStartNotification" (the queue to main), to "PresetDoneNotification" (the restore)
// and to the end of the first canvas pass that begins after "PresetDoneNotification"; the canvas
// passes run on a thread of their own at the canvas rate, as the display link runs them.
// Last line "ratio: X" = (save + open) / (python write + read), medians; aim 1.0 or lower.
//
//     xvfb-run -a build/bench/project_io/bench_project_io [rounds, default 7] [triggers, default 20]
#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasRenderContext.h"
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchFolders.h"
#include "bench/common/BenchTiming.h"
#include "hosts/PLGeneratorSourceFolders.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "platform/basics/PLThreadLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/gpu/GLScene.h"
#include "project/ProjectFileManager.h"
#include "project/ProjectParts.h"
#include "project/presets/PLMasterPreset.h"
#include "project/presets/ProjPresets.h"
#include "render/fx/ISFFXObject.h"
#include "render/fx/VidFXSetUp.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXChain.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayersSetUp.h"
#include "render/layers/panels/LayerPanelsSetUp.h"
#include "render/layers/panels/ProjLayersView.h"
#include "render/layers/ProjLayers.h"
#include "render/layers/panels/ProjLayersPanel.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/DragTabViewController.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kLayers = 64;
constexpr int kPages = 16;
constexpr int kClipsPerPage = 64;

// Turns the event loop until `done` holds; false after `seconds`.
bool waitFor(const std::function<bool()>& done, double seconds)
{
    const auto until = Clock::now() + std::chrono::milliseconds(qint64(seconds * 1000));
    while (Clock::now() < until) {
        QCoreApplication::processEvents();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// Reads the file with plistlib, then writes it with plistlib, timed inside python.
const char* kPython = R"PY(
import os, plistlib, sys, time
src, dst = sys.argv[1], sys.argv[2]
t0 = time.perf_counter()
with open(src, 'rb') as f:
    d = plistlib.load(f)
t1 = time.perf_counter()
tmp = dst + '.tmp'
with open(tmp, 'wb') as f:
    plistlib.dump(d, f, fmt=plistlib.FMT_XML, sort_keys=False)
t2 = time.perf_counter()
with open(tmp, 'wb') as f:
    plistlib.dump(d, f, fmt=plistlib.FMT_XML, sort_keys=False)
    f.flush()
    os.fsync(f.fileno())
os.replace(tmp, dst)
t3 = time.perf_counter()
print('%.4f %.4f %.4f' % ((t1 - t0) * 1e3, (t2 - t1) * 1e3, (t3 - t2) * 1e3))
)PY";

struct PyTimes {
    double read = -1, writePlain = -1, writeSynced = -1;
};

PyTimes runPython(const QString& src, const QString& dst)
{
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kPython), src, dst});
    PyTimes t;
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "bench_project_io: python3 failed: %s\n", p.readAllStandardError().constData());
        return t;
    }
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() == 3) {
        t.read = f[0].toDouble();
        t.writePlain = f[1].toDouble();
        t.writeSynced = f[2].toDouble();
    }
    return t;
}

// A small ISF effect with a few inputs, so that each layer's effect has a panel to save.
const char* kShader = R"ISF(/*{
    "DESCRIPTION": "bench tint",
    "CATEGORIES": ["Color Effect"],
    "INPUTS": [
        {"NAME": "inputImage", "TYPE": "image"},
        {"NAME": "amount", "TYPE": "float", "DEFAULT": 0.5, "MIN": 0.0, "MAX": 1.0},
        {"NAME": "tint", "TYPE": "color", "DEFAULT": [1.0, 0.5, 0.25, 1.0]},
        {"NAME": "invert", "TYPE": "bool", "DEFAULT": false}
    ]
}*/
void main()
{
    vec4 c = IMG_THIS_PIXEL(inputImage);
    vec4 t = mix(c, c * tint, amount);
    gl_FragColor = invert ? vec4(1.0 - t.rgb, t.a) : t;
}
)ISF";

QList<std::shared_ptr<Layer>> topLayers(Canvas* canvas)
{
    QList<std::shared_ptr<Layer>> out;
    if (const auto array = canvas->layerArray())
        for (const auto& node : array->lockCreateArrayCopy())
            if (auto l = std::dynamic_pointer_cast<Layer>(node))
                out.append(l);
    return out;
}

int effectCount(const std::shared_ptr<Layer>& layer)
{
    const auto fx = layer->fxController();
    const auto chain = fx ? fx->chain() : nullptr;
    return chain ? chain->count() : 0;
}

bool workspaceBuilt(Canvas* canvas)
{
    const auto layers = topLayers(canvas);
    if (layers.size() != kLayers)
        return false;
    for (const auto& l : layers)
        if (effectCount(l) < 1)
            return false;
    const auto pages = PLPageController::defaultController()->pages();
    if (pages.size() != kPages)
        return false;
    for (const auto& p : pages)
        if (p->contentsCount() != kClipsPerPage)
            return false;
    return true;
}

// Milliseconds per named stage, summed over a round; a round's sums are kept as samples.
class StageTimes {
public:
    template <class Fn>
    void wrap(Fn& fn, const char* name)
    {
        if (!fn)
            return;
        fn = [this, name, inner = std::move(fn)](auto&&... args) {
            const auto t0 = Clock::now();
            struct Add {
                StageTimes* self;
                const char* name;
                Clock::time_point t0;
                ~Add() { self->add(name, benchMsSince(t0)); }
            } add{this, name, t0};
            return inner(std::forward<decltype(args)>(args)...);
        };
    }
    // Stages are counted under the phase that runs them ("save", "open"); none: not counted.
    void setPhase(const char* phase) { phase_ = phase; }
    void add(const char* name, double ms)
    {
        if (!phase_)
            return;
        const std::string key = std::string(phase_) + ": " + name;
        if (!round_.count(key))
            order_.push_back(key);
        round_[key] += ms;
    }
    // Ends a round: its sums become samples (a stage not seen this round counts 0).
    void endRound()
    {
        for (const std::string& n : order_)
            samples_[n].push_back(round_[n]);
        round_.clear();
        for (const std::string& n : order_)
            round_[n] = 0.0;
    }
    void print() const
    {
        for (const std::string& n : order_)
            std::printf("  %-40s %8.1f ms\n", n.c_str(), benchMedian(samples_.at(n)));
    }

private:
    const char* phase_ = nullptr;
    std::vector<std::string> order_;
    std::map<std::string, double> round_;
    std::map<std::string, std::vector<double>> samples_;
};

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const BenchArgs args = benchArgs(argc, argv);
    const int rounds = std::clamp(int(args.number(0, 7)), 1, 1000);
    const int triggers = std::clamp(int(args.number(1, 20)), 2, 10000);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_project_io: no temporary folder\n");
        return 2;
    }
    benchPrivateFolders(dir);
    GLScene::installDefaultPixelFormat();
    QApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    // An alert would wait for a click: each is printed and answered with its first button.
    PLFoundationSeams::alertResponder.set([](const PLAlertRequest& r) {
        std::fprintf(stderr, "bench_project_io: alert \"%s\": %s\n", qPrintable(r.title), qPrintable(r.message));
        return PLAlertAnswer{};
    });

    // The application's class set-up, as far as layers, effects, pages and presets go.
    const QSizeF canvasSize(640, 360);
    Canvas::setCanvasDefaultSize(canvasSize);
    Canvas::setDisplayDrivenRendererFlag(true);   // this program runs the passes, as a display would
    CanvasRenderContext::setUp(canvasSize);
    if (!CanvasRenderContext::isSetUp()) {
        std::fprintf(stderr, "bench_project_io: no GL 4.5 core context (needs an X server)\n");
        return 2;
    }
    GeneratorSourceFolders::initialize();
    DragTabViewController::classSetUp();
    UIItemsSetUp::classSetUp();
    LayersSetUp::initialize();
    setUpLayerPanels();
    Canvas::initialize();
    VidFXSetUp::initialize();
    Canvas* canvas = Canvas::mainCanvas();
    if (!canvas) {
        std::fprintf(stderr, "bench_project_io: no main canvas\n");
        return 2;
    }
    const auto layerList = ProjLayers::makeMainInstance();
    const auto layerPanel = ProjLayersPanel::create(layerList);
    // The list's view sits in a tab of its own, as in the workspace inspector; the tab goes before
    // the application does.
    QWidget layersTab;
    layerPanel->listView()->setParent(&layersTab);
    const auto presets = ProjPresets::mainInstance();
    ProjectFileManager* manager = ProjectFileManager::mainInstance();
    StageTimes stages;
    {
        ProjectFileManager::Parts parts;
        parts.workspaceExists = [] { return true; };   // no workspace inspector here
        ProjectParts::fillUnset(parts, ProjectParts::application());
        parts.runOpenPanel = nullptr;
        parts.runSavePanel = nullptr;
        parts.closeStartingPointWindowIfModal = nullptr;
        // Where a save's and an open's time goes, part by part.
        stages.wrap(parts.presetsNewProject, "presets torn down");
        stages.wrap(parts.pluginsNewProject, "plugins torn down");
        stages.wrap(parts.layersNewProject, "layers torn down");
        stages.wrap(parts.layersNewProjectKeepingLayers, "layers kept for the starting preset");
        stages.wrap(parts.videoInputsNewProject, "video inputs torn down");
        stages.wrap(parts.pagesRemoveAll, "pages torn down");
        stages.wrap(parts.removeAllUndoActions, "undo emptied");
        stages.wrap(parts.refreshAllPages, "pages refreshed");
        stages.wrap(parts.triggerFirstPreset, "starting preset's trigger");
        stages.wrap(parts.triggerPresetNamed, "starting preset's trigger");
        stages.wrap(parts.saveSideFiles, "side files");
        stages.wrap(parts.keepWorkspaceInAPreset, "workspace kept in a preset");
        stages.wrap(parts.presetsSnapshot, "snapshot: presets");
        stages.wrap(parts.pagesSnapshot, "snapshot: pages");
        stages.wrap(parts.videoInputsSnapshot, "snapshot: video inputs");
        stages.wrap(parts.workspaceSnapshot, "snapshot: workspace");
        stages.wrap(parts.loadPresets, "presets loaded");
        stages.wrap(parts.loadPages, "pages loaded");
        stages.wrap(parts.loadVideoInputs, "video inputs loaded");
        manager->setParts(std::move(parts));
    }
    manager->setPanelDelayMs(0);
    manager->setMenuDelayMs(0);
    manager->newProject();
    QCoreApplication::processEvents();

    // The media: 1,024 small stills, 64 to a page.
    const QString mediaDir = dir.filePath(QStringLiteral("media"));
    QDir().mkpath(mediaDir);
    std::vector<QStringList> pagePaths(kPages);
    for (int i = 0; i < kPages * kClipsPerPage; ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 7 % 360, 200, 220));
        const QString path = mediaDir + QStringLiteral("/still%1.png").arg(i, 5, 10, QLatin1Char('0'));
        if (!image.save(path)) {
            std::fprintf(stderr, "bench_project_io: cannot write %s\n", qPrintable(path));
            return 2;
        }
        pagePaths[size_t(i / kClipsPerPage)].append(path);
    }
    const QString shaderPath = dir.filePath(QStringLiteral("BenchTint.fs"));
    {
        QFile f(shaderPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(kShader) < 0) {
            std::fprintf(stderr, "bench_project_io: cannot write the shader\n");
            return 2;
        }
    }

    const auto pageList = PLPageController::defaultController();
    pageList->removeAllPages();
    for (int p = 0; p < kPages; ++p) {
        const auto first = pageList->pages().size() == 1 && pageList->pages().first()->contentsCount() == 0 && p == 0
                               ? pageList->pages().first()
                               : nullptr;
        if (first)
            first->copyFilesAtPaths(pagePaths[size_t(p)], 0);
        else
            pageList->addNewPageWithPaths(pagePaths[size_t(p)]);
    }

    // The layers, each with its effect.
    while (topLayers(canvas).size() < kLayers)
        layerList->createLayer(false);
    for (const auto& l : topLayers(canvas)) {
        const auto effect = ISFFXObject::createWithFile(shaderPath, l->layerSize());
        if (!effect || !l->fxController() || !l->fxController()->chain()) {
            std::fprintf(stderr, "bench_project_io: no effect on %s\n", qPrintable(l->layerName()));
            return 2;
        }
        l->fxController()->chain()->addObject(effect);
    }
    if (!waitFor([&] { return workspaceBuilt(canvas); }, 120)) {
        std::fprintf(stderr, "bench_project_io: the show was not built (%lld layers, %lld pages)\n",
                     static_cast<long long>(topLayers(canvas).size()),
                     static_cast<long long>(pageList->pages().size()));
        return 1;
    }

    // Two presets: as built, then with every layer's opacity changed.
    presets->createNewPreset(false);
    for (const auto& l : topLayers(canvas))
        l->setValue(0.5, QStringLiteral("compOpacity"));
    presets->createNewPreset(false);
    const auto presetList = presets->presets();
    if (presetList.size() != 2) {
        std::fprintf(stderr, "bench_project_io: %lld presets made\n", static_cast<long long>(presetList.size()));
        return 1;
    }
    waitFor([] { return false; }, 0.3);

    const QString projectPath = dir.filePath(QStringLiteral("Bench Show.mirx6"));
    const QString pythonOut = dir.filePath(QStringLiteral("python.plist"));
    std::printf("project of %d layers with an ISF effect each, %d pages of %d clips, 2 presets; %d rounds\n", kLayers,
                kPages, kClipsPerPage, rounds);
    std::vector<double> saves, opens, opensCall, pyReads, pyWrites, pyWritesPlain;
    std::vector<double> dicts, encodes, writes, sides, parses;
    qint64 bytes = 0;
    // The open posts one "PresetDoneNotification" itself; the restore it queues posts the next.
    std::atomic<int> presetsDone{0};
    PLObserverToken openDoneObserver(NotificationCenter::defaultCenter().addObserver(
        ProjPresets::PresetDoneNotification, nullptr, [&](const PLNotification&) { ++presetsDone; }));
    for (int r = 0; r < rounds; ++r) {
        stages.setPhase("save");
        const auto t0 = Clock::now();
        if (!manager->_saveProject(projectPath)) {
            std::fprintf(stderr, "bench_project_io: the save failed\n");
            return 1;
        }
        saves.push_back(benchMsSince(t0));
        stages.setPhase(nullptr);
        bytes = QFileInfo(projectPath).size();
        // Where a save's time goes, in the state just saved (outside the timed save and open): the
        // owners' snapshots, the XML encoding, the synced write; and the parse of the same bytes.
        {
            const auto a = Clock::now();
            const QVariantMap dict = manager->_createProjectFileDict();
            dicts.push_back(benchMsSince(a));
            const auto b = Clock::now();
            const QByteArray xml = PLPropertyList::write(dict, PLPropertyListFormat::XML);
            encodes.push_back(benchMsSince(b));
            const QString scratch = dir.filePath(QStringLiteral("scratch.plist"));
            const auto c = Clock::now();
            PLPropertyList::writeFile(scratch, dict, PLPropertyListFormat::XML);
            writes.push_back(benchMsSince(c));
            const auto e = Clock::now();
            if (manager->parts().saveSideFiles)
                manager->parts().saveSideFiles();
            sides.push_back(benchMsSince(e));
            const auto d = Clock::now();
            const QVariant back = PLPropertyList::read(xml);
            parses.push_back(benchMsSince(d));
            if (back.typeId() != QMetaType::QVariantMap)
                std::fprintf(stderr, "bench_project_io: the encoded project does not parse\n");
        }
        const auto python = [&] {
            const PyTimes t = runPython(projectPath, pythonOut);
            if (t.read < 0)
                return false;
            pyReads.push_back(t.read);
            pyWrites.push_back(t.writeSynced);
            pyWritesPlain.push_back(t.writePlain);
            return true;
        };
        if (r % 2 == 0 && !python())
            return 2;
        stages.setPhase("open");
        const auto t1 = Clock::now();
        manager->_openProject(projectPath, std::nullopt, false);
        opensCall.push_back(benchMsSince(t1));
        const auto called = Clock::now();
        const int doneAtCall = presetsDone.load();
        if (!waitFor([&] { return presetsDone > doneAtCall && workspaceBuilt(canvas); }, 120)) {
            std::fprintf(stderr, "bench_project_io: the workspace was not rebuilt after open (%lld layers, %lld pages)\n",
                         static_cast<long long>(topLayers(canvas).size()),
                         static_cast<long long>(pageList->pages().size()));
            return 1;
        }
        opens.push_back(benchMsSince(t1));
        stages.add("after the call, to the rebuilt workspace", benchMsSince(called));
        stages.setPhase(nullptr);
        stages.endRound();
        if (r % 2 == 1 && !python())
            return 2;
        waitFor([] { return false; }, 0.1);
    }
    const double save = benchMedian(saves), open = benchMedian(opens);
    const double pyRead = benchMedian(pyReads), pyWrite = benchMedian(pyWrites);
    std::printf("file: %.1f KiB\n", double(bytes) / 1024.0);
    std::printf("mirx save %.1f ms, open %.1f ms (the call itself %.1f ms)\n", save, open, benchMedian(opensCall));
    std::printf("  save's parts: snapshots %.1f ms, XML encoding %.1f ms, encoding + synced write %.1f ms, "
                "side files %.1f ms; XML parse %.1f ms\n",
                benchMedian(dicts), benchMedian(encodes), benchMedian(writes), benchMedian(sides), benchMedian(parses));
    std::printf("python write %.1f ms (without fsync %.1f ms), read %.1f ms\n", pyWrite, benchMedian(pyWritesPlain),
                pyRead);
    std::printf("stages of the timed save and open (medians; the rest of each is the manager's own work):\n");
    stages.print();

    // ---- the preset trigger, canvas passes running
    std::atomic<qint64> doneAt{0};      // steady-clock ns of the last PresetDoneNotification
    std::atomic<qint64> firstFrame{0};  // end of the first pass begun after it
    const auto ns = [] { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); };
    std::atomic<qint64> startAt{0};     // of the last PresetStartNotification
    PLObserverToken doneObserver(NotificationCenter::defaultCenter().addObserver(
        ProjPresets::PresetDoneNotification, nullptr, [&](const PLNotification&) { doneAt.store(ns()); }));
    PLObserverToken startObserver(NotificationCenter::defaultCenter().addObserver(
        ProjPresets::PresetStartNotification, nullptr, [&](const PLNotification&) { startAt.store(ns()); }));
    PLThreadLoop renderLoop(1.0 / 60.0, [&] {
        const qint64 begun = ns();
        canvas->renderCallback();
        canvas->renderUpkeep();
        const qint64 done = doneAt.load();
        if (done && begun >= done && firstFrame.load() == 0)
            firstFrame.store(ns());
    });
    renderLoop.start();
    waitFor([] { return false; }, 0.5);
    // Which preset holds which opacity: the open triggered the last one named.
    std::vector<double> toFrame, toDone, toStart;
    const auto list = presets->presets();
    for (int i = 0; i < triggers; ++i) {
        const auto preset = list[i % 2];
        doneAt.store(0);
        startAt.store(0);
        firstFrame.store(0);
        qint64 start = 0;
        std::thread input([&] {
            start = ns();
            preset->boolReceiverValueReceived(preset->nodeReceiver().get(), true);
        });
        input.join();
        if (!waitFor([&] { return firstFrame.load() != 0 && !presets->restoringPreset() && !presets->fadingPresetIn(); }, 30)) {
            std::fprintf(stderr, "bench_project_io: no frame after trigger %d\n", i);
            return 1;
        }
        toDone.push_back(double(doneAt.load() - start) / 1e6);
        toStart.push_back(double(startAt.load() - start) / 1e6);
        toFrame.push_back(double(firstFrame.load() - start) / 1e6);
        waitFor([] { return false; }, 0.05);
    }
    renderLoop.stopAndWaitUntilDone();
    openDoneObserver.reset();
    doneObserver.reset();
    startObserver.reset();
    std::printf("preset trigger (receiver on an input thread, %d triggers): to PresetStartNotification %.1f ms, to "
                "PresetDoneNotification %.1f ms, to the first frame after it %.1f ms (worst %.1f ms)\n",
                triggers, benchMedian(toStart), benchMedian(toDone), benchMedian(toFrame),
                *std::max_element(toFrame.begin(), toFrame.end()));

    // The lists the process holds go while the application is still there.
    manager->newProject();
    QCoreApplication::processEvents();
    ProjPresets::_resetForTests();
    ProjLayers::_resetForTests();
    QCoreApplication::processEvents();
    const double ratio = (pyWrite + pyRead) > 0 ? (save + open) / (pyWrite + pyRead) : 0.0;
    benchPrintRatio(ratio, "(mirx save + open) / (python plistlib write + read), medians");
    return 0;
}
