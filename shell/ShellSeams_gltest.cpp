// A seam is a call that must go upward: every seam of the tree is answered from a folder that some
// of its callers may not include (docs/layers.md), waits for a subsystem this build does not have
// yet, or is one of the few a test stands in for, each listed here with its reason. The launched
// program answers every seam but the waiting ones. The seams and their callers are read from the
// tree's sources, so a seam nobody includes here still counts.
#include "app/outputs/tests/OutputsTestSupport.h"
#include "shell/AppController.h"
#include "shell/tests/ShellTestSupport.h"
#include "shell/tests/TreeSources.h"
#include "plugins/timing/ClockSettingsController.h"
#include "plugins/timing/ClockSettingsInsp.h"

#include "platform/foundation/PLSeam.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace {

// Seams whose callee is not built yet, with what each waits for. Take a seam off once it is set.
const QHash<QString, QString> kWaitingForSubsystems = {
    {"Canvas.blackmagicFetchFrames", "Blackmagic video inputs"},
    {"Canvas.tdResPoolHousekeeping", "the TouchEngine resource pool"},
    {"Canvas.glslRecipeHousekeeping", "the GLSL blend-recipe library"},
    {"Shell.launchCompileInProgress", "composition compiles at launch"},
    {"Routing.createNumFXSlider", "value-modifier parameter sliders drawn as slider items (the plain model serves)"},
    {"Routing.builtInDSProc", "the built-in data sources (the pointer on /Mouse/X and /Mouse/Y)"},
};

// Seams answered from above, with the folder (or folders, for a named seam) that answers each:
// some caller of each may not include it.
const QHash<QString, QString> kAnsweredFromAbove = {
    {"PLAudioManager.menuRepForAudioInputs", "audio"},
    {"PLAudioManager.handleAudioInputMenuNonChoice", "audio"},
    {"PLAudioManager.startAudioBandLevelsSource", "audio"},
    {"PLAudioManager.noteAudioInputChosen", "audio"},
    {"PLAudioInputPopUps.addAudioInputSearchItem", "audio/panels"},
    {"ButtonViews.contextualMenu", "ui/items/views"},
    {"ButtonViews.hardwareLearnShowTab", "ui/items/views"},
    {"SliderView.makeDataSourceMenu", "ui/items/views"},
    {"SliderView.makeNumFXAssetMenu", "ui/items/views"},
    {"SliderView.copyInspectorContextualMenu", "ui/items/views"},
    {"SliderView.showInspectorTab", "ui/items/views"},
    {"SliderView.selectInspectorPresetRow", "ui/items/views"},
    {"UIItemView.killFullscreenOnMainScreen", "shell"},
    {"ProjCanvas.clearCanvasGroupMouseover", "shell"},
    {"UIItems.resolveOSCSendDrop", "shell"},
    {"CompMode.createMenuRepForAssets", "shell"},
    {"Asset.convertOlderCompModeName", "shell"},
    {"Asset.convertOlderVidFXSnapshot", "shell"},
    {"AssetMgrTXTIMG.connectSourceMenu", "assets"},
    {"Controls.menuFromMenuRep", "ui/items/views"},
    {"Inspection.inspectorNamed", "ui/workspace"},
    // The control surfaces and the OSCQuery Client register their publish passes.
    {"Routing.publishCallback", "plugins/control-surface, plugins/oscquery"},
    // The video-input registry answers the canvas's upkeep and the media library's live inputs.
    {"Canvas.captureInputsPushToTap", "io/video-in"},
    {"Canvas.windowCaptureUpkeep", "io/video-in"},
    {"MediaLibrary.isLiveInputUniqueID", "io/video-in"},
    {"MediaLibrary.liveInputNameForUniqueID", "io/video-in"},
    {"MediaLibrary.startLiveInput", "io/video-in"},
    {"MediaLibrary.startLiveItem", "io/video-in"},
    {"MediaLibrary.stopLiveItem", "io/video-in"},
    {"MediaLibrary.liveItemInput", "io/video-in"},
    {"MediaLibrary.windowInputsRunning", "io/video-in"},
    // The movie recorder's folder writes capture inputs' movies and names their files.
    {"VideoIn.captureFilePath", "io/video-out/models"},
    {"VideoIn.startCaptureMovie", "io/video-out/models"},
    {"Input.uiItemTypeNameForValueRef", "plugins/oscquery/models"},
    {"Input.dmxFixturesPortsWillSend", "plugins/dmx-fixtures"},
    {"Inspection.recalculateChainViews", "ui/workspace"},
    {"Inspection.resizeChainViews", "ui/workspace"},
    {"AppWindows.windowLockFlag", "shell"},
    {"TheApplication.lockScreenWindowsMenu", "shell"},
    {"ColorItems.makeColorUIView", "ui/items/views"},
    {"ColorItems.makeColorWheelView", "ui/items/views"},
    {"UIBuilder.undoManager", "ui/workspace"},
    {"UIBuilder.showAndInspectPlugin", "ui/workspace"},
    {"UIBuilder.fontMenuWithSearch", "ui/builder"},
    {"ClockPlugin.menuRepOfClockPlugins", "plugins/timing"},
    {"ClockPlugin.timedPluginCallbacks", "plugins/cues, plugins/sequencing, plugins/timecode"},
    {"TimecodePlugin.timecodePluginNames", "plugins/timecode"},
    {"TimecodePlugin.timecodeFPSNamed", "plugins/timecode"},
    {"Metadata.kindForRecord", "media/library"},
    {"TheApplication.uninspectAll", "assets/panels, browser/inspectors, control/routing/panels, io/video-in/panels, plugins/control-surface, plugins/core, plugins/timing/views, project/presets/panels, render/fx/panels, render/layers, render/layers/panels, ui/builder, ui/builder/models, ui/items/views"},
    {"PLBackgroundNotice.presentNoticeWindow", "app/panels"},
    {"Output.makeWindowCompositor", "render/layers"},
    {"Output.fullscreenToggle", "app/modes"},
    {"Output.canvasSettingsVisible", "app/modes"},
    {"Output.outputWindowKey", "ui/controls"},
    {"Output.layoutEditorMouse", "render/layers"},
    {"Canvas.makeCompositor", "render/layers"},
    {"Canvas.makeLayerThumbGenerator", "render/layers"},
    {"Canvas.makeCanvasControllers", "render/layers"},
    {"Canvas.beginShaderWarmUpSheet", "app/panels"},
    {"Canvas.presetFadingOpacityModifier", "project/presets"},
    {"Canvas.spriteViewDraw", "ui/controls/render-views"},
    {"Canvas.renderQCPlugins", "plugins/core/hosting"},
    {"Canvas.renderScopesPlugins", "analysis/plugins"},
    {"Canvas.renderVuoPlugins", "plugins/core/hosting"},
    {"Canvas.renderTDPlugins", "plugins/core/hosting"},
    {"Canvas.inspectorRenderCallback", "ui/workspace"},
    {"Canvas.updateLayerThumbs", "render/layers"},
    {"Canvas.uiItemRunLoop", "shell"},
    {"Canvas.controlTickQueue", "shell"},
    {"Canvas.controlTick", "shell"},
    {"MediaBrowserGrid.fileInspectorVisible", "browser/inspectors"},
    {"MediaBrowserGrid.showFileInspector", "browser/inspectors"},
    {"MediaBrowserGrid.inspectedFiles", "browser/inspectors"},
    {"MediaBrowserGrid.inspectFiles", "browser/inspectors"},
    {"MediaBrowserGrid.deselectFileInspector", "browser/inspectors"},
    {"MediaBrowser.openFileBrowser", "browser/files"},
    {"MediaBrowser.inspectPages", "browser/inspectors"},
    {"MediaBrowserTriggerViewModel.clockTriggerSource", "plugins/timing"},
    {"Audio.audioClippingProtection", "media/players"},
    {"Audio.isInternalOnly", "media/players"},
    {"Audio.makeMonitorOutput", "media/players"},
    {"Audio.liveLayers", "render/layers"},
    {"Audio.layerAudioLevels", "render/layers"},
    {"MediaPlayers.makeMoviePlayer", "render/layers"},
    {"ClockPlugin.clockPluginNames", "plugins/timing"},
    {"ClockPlugin.clockEngineNamed", "plugins/timing"},
    {"MediaLibrary.makeMoviePlayerHolder", "media/playback"},
    {"MediaLibrary.showBuiltInSource", "hosts"},
    {"MediaLibrary.defaultAudioSourceValue", "media/players"},
    {"PLAudioTrackSource.makeStretchRenderer", "media/playback/stretch"},
    {"VidFX.chainDestroyed", "render/fx/panels"},
    {"VidFX.scheduleRefit", "render/fx/panels"},
    {"VidFX.inspectedChanged", "render/fx/panels"},
    {"Layers.makeVidFXChain", "render/fx"},
    {"Layers.showLayerTab", "render/layers/panels"},
    {"Layers.selectLayerWindowTabs", "render/layers/panels"},
    {"Layers.openPreviewForLayerNamed", "analysis/plugins"},
    {"LayerFX.createObjectArrayFromAssetRef", "render/fx"},
    {"LayerFX.attachAssetPopUp", "render/fx/panels"},
    {"LayerFX.assetName", "render/fx"},
    {"LayerFX.saveVidFXChainAsset", "render/fx"},
    {"LayerFX.showVidFXAssets", "ui/workspace"},
    {"LayerFX.pathToOpenProject", "project"},
    {"Conversion.updateWindowSnapDict", "ui/workspace/windows"},
    {"Conversion.convertB7SplineDict", "plugins/timing/models"},
    {"Conversion.convertB7WaveformType", "plugins/timing/models"},
    {"Conversion.convertB7StepSequencerSnapDict", "plugins/sequencing/models"},
    {"Routing.createNumFXCurve", "plugins/timing/models"},
    {"DataSourceDrag.showArrow", "control/routing/panels"},
    {"DataSourceDrag.hideArrow", "control/routing/panels"},
    {"Routing.isB7SliderSnapDict", "ui/items"},
    {"Routing.receiverInspectorInstance", "control/routing/panels"},
    {"Routing.evalSliderItems", "ui/items"},
    {"Sender.inspectorInstance", "control/routing/panels"},
    {"RoutingPanels.editNumFXChain", "render/fx/panels"},
    {"Input.oscOutputsAboutToChange", "control/routing"},
    {"Input.oscOutputsChanged", "control/routing"},
    {"Input.midiSetupAboutToChange", "control/routing"},
    {"Input.midiSetupChanged", "control/routing"},
};

// Seams whose callers may include what answers them, kept because tests stand in for the answer.
const QHash<QString, QString> kStandInsForTests = {
    {"Foundation.alertResponder", "tests in every folder answer alerts themselves; unset, an alert is logged and answered with its first button"},
    {"Controls.makeSliderUIObject", "the controls' tests run their views on fake items (ui/controls/tests/FakeItems.h)"},
    {"Controls.makeButtonUIObject", "the controls' tests run their views on fake items (ui/controls/tests/FakeItems.h)"},
    {"Controls.makePopUpButtonUIObject", "the controls' tests run their views on fake items (ui/controls/tests/FakeItems.h)"},
    {"Controls.makeScratchSliderUIObject", "made with the other item kinds, whose controls' tests use fakes; unset, a scratch control keeps a plain item"},
    {"Audio.makeDeviceTaps", "the audio tests run devices without taps or with fake ones (audio/tests/FakeAudioDevices.h)"},
    {"Routing.createNumFXChain", "the receivers' tests load snapshots into fake value-effect chains"},
    {"LayerFX.vidFXChainAssets", "the effect tab's asset list, stood in by its tests with the three asset calls render/fx answers"},
};

struct Declared {
    QString name;
    QString file;        // relative to the tree
    QString qualified;   // "Namespace::variable", as callers name it
};

// `PLSeam<…> name{"Name"}` and `PLNamedSeam<…> name{"Name"}` in a source, comments left out, with
// the namespace each is declared in ("Namespace::name").
QList<std::pair<QString, QString>> seamsIn(const QString& text)
{
    static const QRegularExpression start(QStringLiteral(R"(\bPL(?:Named)?Seam\s*<)"));
    static const QRegularExpression rest(QStringLiteral(R"(^\s*([A-Za-z_]\w*)\s*\{\s*"([^"]+)\")"));
    static const QRegularExpression space(QStringLiteral(R"(\bnamespace\s+(\w+)\s*\{)"));
    const QString code = treesources::withoutComments(text);
    QList<std::pair<QString, QString>> seams;
    auto it = start.globalMatch(code);
    while (it.hasNext()) {
        const auto m = it.next();
        qsizetype i = m.capturedEnd();
        for (int depth = 1; i < code.size() && depth > 0; ++i) {
            if (code.at(i) == QLatin1Char('<'))
                ++depth;
            else if (code.at(i) == QLatin1Char('>'))
                --depth;
        }
        const auto decl = rest.match(QStringView(code).mid(i));
        if (!decl.hasMatch())
            continue;
        QString ns;
        for (auto s = space.globalMatch(QStringView(code).left(m.capturedStart())); s.hasNext();)
            ns = s.next().captured(1);
        seams.append({decl.captured(2), ns + QStringLiteral("::") + decl.captured(1)});
    }
    return seams;
}

QStringList seamNamesIn(const QString& text)
{
    QStringList names;
    for (const auto& [name, qualified] : seamsIn(text))
        names.append(name);
    return names;
}

// What the tree's sources say of its seams: every seam declared in the tree under `root` (those of
// the program, in its headers, and those of its tests and benchmarks), and the program's sources
// that name a seam, by path. Build trees are left out.
struct Scan {
    QList<Declared> program;
    QList<Declared> tests;
    QHash<QString, QString> programSources;   // path -> text, comments left out
};

void scanTree(const QDir& root, Scan& scan)
{
    treesources::forEachSourceFile(root.path(), [&](const QString& relative, const QString& text) {
        if (!text.contains(QLatin1String("Seam")))
            return;
        const bool header = relative.endsWith(QLatin1String(".h"));
        const bool test = treesources::isTestPath(relative);
        for (const auto& [name, qualified] : seamsIn(text))
            (test ? scan.tests : header ? scan.program : scan.tests).append(Declared{name, relative, qualified});
        if (!test)
            scan.programSources.insert(relative, treesources::withoutComments(text));
    });
}

// The folders of docs/layers.md and what each may include.
struct Layers {
    QHash<QString, QSet<QString>> mayInclude;

    static Layers read(const QString& path)
    {
        Layers layers;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return layers;
        static const QRegularExpression row(QStringLiteral(R"(^\|\s*([a-z][\w/-]*)\s*\|\s*([^|]+?)\s*\|)"));
        QStringList above;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            const auto m = row.match(line);
            if (!m.hasMatch() || m.captured(1) == QLatin1String("folder"))
                continue;
            const QString rule = m.captured(2);
            QSet<QString> allowed;
            if (rule == QLatin1String("lower"))
                allowed = QSet<QString>(above.cbegin(), above.cend());
            else if (rule != QLatin1String("nothing"))
                for (const QString& f : rule.split(QLatin1Char(',')))
                    allowed.insert(f.trimmed());
            layers.mayInclude.insert(m.captured(1), allowed);
            above.append(m.captured(1));
        }
        return layers;
    }
    // The deepest folder of the table that holds the path; empty when none does.
    QString folderOf(const QString& path) const
    {
        QString best;
        for (auto it = mayInclude.cbegin(); it != mayInclude.cend(); ++it)
            if ((path == it.key() || path.startsWith(it.key() + QLatin1Char('/'))) && it.key().size() > best.size())
                best = it.key();
        return best;
    }
    bool may(const QString& folder, const QString& other) const
    {
        return folder == other || mayInclude.value(folder).contains(other);
    }
};

// The folders whose program sources call each seam (by "Namespace::name").
QHash<QString, QSet<QString>> callerFolders(const Scan& scan, const Layers& layers)
{
    QSet<QString> known;
    for (const Declared& d : scan.program)
        known.insert(d.qualified);
    static const QRegularExpression use(QStringLiteral(R"(\b(\w+::\w+)\s*(?:\(|\.\s*(?:runEach|isSet)\b))"));
    QHash<QString, QSet<QString>> callers;
    for (auto it = scan.programSources.cbegin(); it != scan.programSources.cend(); ++it)
        for (auto m = use.globalMatch(it.value()); m.hasNext();)
            if (const QString q = m.next().captured(1); known.contains(q))
                callers[q].insert(layers.folderOf(it.key()));
    return callers;
}

// The folders whose program sources set each seam (by "Namespace::name"): where it is answered.
QHash<QString, QSet<QString>> setterFolders(const Scan& scan, const Layers& layers)
{
    static const QRegularExpression set(QStringLiteral(R"(\b(\w+::\w+)\s*\.\s*set\s*\()"));
    QHash<QString, QSet<QString>> setters;
    for (auto it = scan.programSources.cbegin(); it != scan.programSources.cend(); ++it)
        for (auto m = set.globalMatch(it.value()); m.hasNext();)
            setters[m.next().captured(1)].insert(layers.folderOf(it.key()));
    return setters;
}

class LaunchedProgramSeams : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        UserDefaults& d = UserDefaults::standardUserDefaults();
        d.setObject(dir_.path() + QStringLiteral("/user/"), QStringLiteral("UserPath"));
        d.setObject(dir_.path() + QStringLiteral("/rec/"), QStringLiteral("PLCaptureDefaultDestination"));
        // The launch goes on to a new project, without the modal starting point.
        d.setInteger(0, QStringLiteral("showStartingPointWindow"));
    }
    void TearDown() override { outputstest::unloadOutputs(); }
    QTemporaryDir dir_;
};

} // namespace

TEST(ShellSeamsScan, FindsDeclarationsOverLinesAndSkipsComments)
{
    const QString text = QStringLiteral(
        "// inline const PLSeam<void()> commented{\"No.comment\"};\n"
        "/* PLSeam<int()> block{\"No.block\"}; */\n"
        "inline const PLSeam<std::optional<QList<int>>(const QString& a, int)>\n"
        "    spread{\"Yes.spread\"};\n"
        "static inline const PLNamedSeam<void(QStringList*)> named{\"Yes.named\"};\n"
        "class PLSeam<R(Args...)> : private PLSeamSlot {\n"
        "const std::pair<const PLSeam<void()>*, const char*> hooks[] = {};\n");
    EXPECT_EQ(seamNamesIn(text), (QStringList{"Yes.spread", "Yes.named"}));
}

// Every seam has its reason: answered from a folder some caller may not include, waiting for its
// subsystem, or stood in for by tests. A seam whose callers may all include what answers it is a
// plain call instead.
TEST(ShellSeamsScan, EverySeamGoesUpwardOrIsListedWithItsReason)
{
    Scan scan;
    scanTree(QDir(QStringLiteral(MIRX_SOURCE_DIR)), scan);
    ASSERT_FALSE(scan.program.isEmpty()) << "no seam found under " << MIRX_SOURCE_DIR;
    const Layers layers = Layers::read(QStringLiteral(MIRX_SOURCE_DIR "/docs/layers.md"));
    ASSERT_FALSE(layers.mayInclude.isEmpty());
    // The table as the check reads it: a row includes the rows above it ("lower") or those named.
    EXPECT_TRUE(layers.may(QStringLiteral("render/layers"), QStringLiteral("app/canvas")));
    EXPECT_FALSE(layers.may(QStringLiteral("app/canvas"), QStringLiteral("render/layers")));
    EXPECT_TRUE(layers.may(QStringLiteral("platform/gpu"), QStringLiteral("platform/basics")));
    EXPECT_FALSE(layers.may(QStringLiteral("platform/foundation"), QStringLiteral("platform/basics")));
    EXPECT_EQ(layers.folderOf(QStringLiteral("render/layers/panels/LayerWinUIController.cpp")), QStringLiteral("render/layers/panels"));
    const QHash<QString, QSet<QString>> callers = callerFolders(scan, layers);
    const QHash<QString, QSet<QString>> setters = setterFolders(scan, layers);

    QSet<QString> declared;
    for (const Declared& d : scan.program) {
        declared.insert(d.name);
        const std::string name = d.name.toStdString();
        const int lists = int(kAnsweredFromAbove.contains(d.name)) + int(kWaitingForSubsystems.contains(d.name)) +
                          int(kStandInsForTests.contains(d.name));
        EXPECT_EQ(lists, 1) << name << " (" << d.file.toStdString()
                            << ") needs one reason: the folders that answer it, the subsystem it waits for, or the tests that stand in";
        if (!kAnsweredFromAbove.contains(d.name))
            continue;
        QStringList answering;
        for (const QString& f : kAnsweredFromAbove.value(d.name).split(QLatin1Char(',')))
            answering.append(f.trimmed());
        for (const QString& f : answering)
            EXPECT_TRUE(layers.mayInclude.contains(f)) << name << " is answered from " << f.toStdString() << ", which docs/layers.md has no row for";
        // The reason holds only while the seam is answered from there: set in those folders, or
        // wired by the shell (the launch) with their code, and in no other folder.
        const QSet<QString> setBy = setters.value(d.qualified);
        const QString shell = QStringLiteral("shell");
        for (const QString& f : setBy)
            EXPECT_TRUE(f == shell || answering.contains(f))
                << name << " is set in " << f.toStdString() << ", which its reason does not name";
        for (const QString& f : answering)
            EXPECT_TRUE(setBy.contains(f) || setBy.contains(shell))
                << name << " is listed as answered from " << f.toStdString() << ", which does not set it";
        const QSet<QString> from = callers.value(d.qualified);
        EXPECT_FALSE(from.isEmpty()) << name << " (" << d.qualified.toStdString() << ") has no caller in the program";
        // Callers that may include what answers it call through the seam too, so that one name
        // serves all; it stays a seam while one caller cannot.
        const bool upward = std::any_of(from.cbegin(), from.cend(), [&](const QString& c) {
            return std::any_of(answering.cbegin(), answering.cend(), [&](const QString& f) { return !layers.may(c, f); });
        });
        EXPECT_TRUE(upward) << name << ": every caller (" << QStringList(from.cbegin(), from.cend()).join(QStringLiteral(", ")).toStdString()
                            << ") may include " << answering.join(QStringLiteral(", ")).toStdString() << ": call it directly";
    }
    for (const auto* list : {&kAnsweredFromAbove, &kStandInsForTests, &kWaitingForSubsystems})
        for (auto it = list->cbegin(); it != list->cend(); ++it)
            EXPECT_TRUE(declared.contains(it.key())) << "the lists name " << it.key().toStdString() << ", which no header declares";
}

TEST_F(LaunchedProgramSeams, EverySeamOfTheLaunchedProgramIsSetOrWaitsForItsSubsystem)
{
    shelltest::TestLaunch launch(shelltest::testManagers(), QStringLiteral("canvas audio mixes"));
    AppController& controller = launch.controller();
    ASSERT_TRUE(launch.finishLaunching());
    ASSERT_TRUE(PLWaitFor([&] { return controller.finishedLaunching(); }));

    Scan scan;
    const QDir root(QStringLiteral(MIRX_SOURCE_DIR));
    scanTree(root, scan);
    const QList<Declared>& program = scan.program;
    const QList<Declared>& tests = scan.tests;
    ASSERT_FALSE(program.isEmpty()) << "no seam found under " << MIRX_SOURCE_DIR;

    QHash<QString, QString> declaredIn;   // name -> file
    for (const Declared& d : program) {
        EXPECT_FALSE(declaredIn.contains(d.name))
            << d.name.toStdString() << " is declared in " << declaredIn.value(d.name).toStdString() << " and "
            << d.file.toStdString();
        declaredIn.insert(d.name, d.file);
    }
    QSet<QString> testNames;
    for (const Declared& d : tests)
        testNames.insert(d.name);

    QHash<QString, bool> isSet;
    for (const PLSeams::Entry& e : PLSeams::all()) {
        EXPECT_FALSE(isSet.contains(e.name)) << "two seams are named " << e.name.toStdString();
        EXPECT_TRUE(declaredIn.contains(e.name) || testNames.contains(e.name))
            << "the program has a seam " << e.name.toStdString() << " that no header of the tree declares";
        isSet.insert(e.name, isSet.value(e.name) || e.isSet);
    }

    for (auto it = declaredIn.cbegin(); it != declaredIn.cend(); ++it) {
        const QString& name = it.key();
        const std::string where = it.value().toStdString();
        if (kWaitingForSubsystems.contains(name))
            EXPECT_FALSE(isSet.value(name))
                << name.toStdString() << " (" << where << ") is set now: take it off the waiting list";
        else
            EXPECT_TRUE(isSet.value(name)) << name.toStdString() << " (" << where
                                           << ") is neither set at launch nor waiting for a subsystem";
    }
    for (auto it = kWaitingForSubsystems.cbegin(); it != kWaitingForSubsystems.cend(); ++it)
        EXPECT_TRUE(declaredIn.contains(it.key()))
            << "the waiting list names " << it.key().toStdString() << ", which no header declares";
}

// A panel made by the subsystems' set-up, before the application controller, has live controls:
// its menus hold their items and its buttons keep their values.
TEST_F(LaunchedProgramSeams, ControlsMadeAtSetUpHaveTheirItems)
{
    const shelltest::TestLaunch launch(shelltest::testManagers(), QStringLiteral("built-in audio devices"));
    const auto insp = ClockSettingsController::settingsInspector();
    ASSERT_TRUE(insp);
    ASSERT_TRUE(insp->objectView());
    EXPECT_EQ(insp->modeButton()->numberOfItems(), 3);
    insp->abletonLinkButton()->setBoolValue(true, false);
    EXPECT_EQ(insp->abletonLinkButton()->intValue(), 1);
}
