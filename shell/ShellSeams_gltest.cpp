// The launched program answers every seam of the tree, except those waiting for a subsystem this
// build does not have yet. The seams are read from the tree's headers, so a seam nobody includes
// here still counts, and checked against what the running program registered.
#include "app/outputs/tests/OutputsTestSupport.h"
#include "shell/AppController.h"
#include "shell/tests/ShellTestSupport.h"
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

namespace {

// Seams whose callee is not built yet, with what each waits for. Take a seam off once it is set.
const QHash<QString, QString> kWaitingForSubsystems = {
    {"Conversion.convertB7SplineDict", "the curve editor's curves (older LFO and fade curves are left out of converted plugins)"},
    {"Conversion.convertB7WaveformType", "the curve editor's curves (older LFO shapes are left out of converted plugins)"},
    {"Conversion.convertB7StepSequencerSnapDict", "the step sequencer (older sequences are left out of converted plugins)"},
    {"Canvas.windowCaptureUpkeep", "window capture inputs"},
    {"Canvas.captureInputsPushToTap", "capture device inputs"},
    {"Canvas.blackmagicFetchFrames", "Blackmagic video inputs"},
    {"Canvas.renderScopesPlugins", "the scopes plugins"},
    {"Canvas.gammaWaveUpdate", "the gamma-wave generator"},
    {"Canvas.tdResPoolHousekeeping", "the TouchEngine resource pool"},
    {"Canvas.glslRecipeHousekeeping", "the GLSL blend-recipe library"},
    {"ClockPlugin.timedPluginCallbacks", "the timecode, cue-list, LFO, step-sequencer and data-looper plugins (the tick reports their completions)"},
    {"Layers.openPreviewForLayerNamed", "the Preview plugin"},
    {"CompMode.createMenuRepForAssets", "the composition-mode asset library (the pop-ups list the built-in modes)"},
    {"Shell.launchCompileInProgress", "composition compiles at launch"},
    {"TheApplication.isLockScreenActive", "the lock screen"},
    {"TheApplication.lockScreenMenuItemUsed", "the lock screen"},
    {"MediaLibrary.isLiveInputUniqueID", "capture device inputs"},
    {"Routing.createNumFXSlider", "value-modifier parameter sliders drawn as slider items (the plain model serves)"},
    {"Routing.createNumFXCurve", "the lookup-curve editor's curve model (straight segments serve)"},
    {"Routing.builtInDSProc", "the built-in data sources (the pointer on /Mouse/X and /Mouse/Y)"},
    {"Routing.controlSurfaceDSQueue", "control surfaces"},
    {"Routing.publishCallback", "control surfaces and OSCQuery clients"},
    {"Input.dmxFixturesPortsWillSend", "the DMX fixtures plugin"},
    {"Input.uiItemTypeNameForValueRef", "the OSCQuery client, which builds UI items for remote values"},
    {"UIItems.resolveOSCSendDrop", "the OSCQuery client's server browser"},
    {"AssetMgrTXTIMG.connectSourceMenu", "the text and image source library (source elements stay empty until it comes)"},
};

struct Declared {
    QString name;
    QString file;   // relative to the tree
};

QString withoutComments(const QString& text)
{
    static const QRegularExpression comments(QStringLiteral(R"(/\*.*?\*/|//[^\n]*)"),
                                             QRegularExpression::DotMatchesEverythingOption);
    return QString(text).remove(comments);
}

// `PLSeam<…> name{"Name"}` and `PLNamedSeam<…> name{"Name"}` in a source, comments left out.
QStringList seamNamesIn(const QString& text)
{
    static const QRegularExpression start(QStringLiteral(R"(\bPL(?:Named)?Seam\s*<)"));
    static const QRegularExpression rest(QStringLiteral(R"(^\s*[A-Za-z_]\w*\s*\{\s*"([^"]+)\")"));
    const QString code = withoutComments(text);
    QStringList names;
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
        if (decl.hasMatch())
            names.append(decl.captured(1));
    }
    return names;
}

bool isTestPath(const QString& relative)
{
    static const QRegularExpression test(QStringLiteral(R"((^|/)tests?/|^bench/|^platform/testing/|_(gl|audio)?test\.cpp$)"));
    return relative.contains(test);
}

// Every seam declared in the tree under `root`, build trees left out: those of the program (its
// headers) and those of its tests and benchmarks.
void scanTree(const QDir& root, const QString& dir, QList<Declared>& program, QList<Declared>& tests)
{
    const QDir here(root.filePath(dir));
    if (here.exists(QStringLiteral("CMakeCache.txt")))
        return;
    for (const QFileInfo& f : here.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString relative = root.relativeFilePath(f.filePath());
        if (f.isDir()) {
            if (!f.fileName().startsWith(QLatin1Char('.')))
                scanTree(root, relative, program, tests);
            continue;
        }
        const bool header = f.suffix() == QLatin1String("h");
        if (!header && f.suffix() != QLatin1String("cpp"))
            continue;
        QFile file(f.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        if (!text.contains(QLatin1String("Seam")))
            continue;
        for (const QString& name : seamNamesIn(text))
            (isTestPath(relative) ? tests : header ? program : tests).append(Declared{name, relative});
    }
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

TEST_F(LaunchedProgramSeams, EverySeamOfTheLaunchedProgramIsSetOrWaitsForItsSubsystem)
{
    shelltest::TestLaunch launch(shelltest::testManagers(), QStringLiteral("canvas audio mixes"));
    AppController& controller = launch.controller();
    ASSERT_TRUE(launch.finishLaunching());
    ASSERT_TRUE(PLWaitFor([&] { return controller.finishedLaunching(); }));

    QList<Declared> program, tests;
    const QDir root(QStringLiteral(MIRX_SOURCE_DIR));
    scanTree(root, QStringLiteral("."), program, tests);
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
