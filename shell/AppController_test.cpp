/*
 * Checks the controller's decisions where no display is needed: whether to quit, how often
 * interface items are rendered, what the delayed launch opens and when, and how window frames are
 * converted for the settings. One launch is made for the whole suite and serves the quit question.
 * The two tests of the delayed launch build launches of their own, because that step changes the
 * controller's state. Alerts, the compile check and the opening of windows are replaced by
 * callbacks or small recording objects, so the tests run without anyone answering.
 */
#include "shell/AppController.h"

#include "shell/AppDocuments.h"

#include "app/outputs/PLRectString.h"
#include "shell/ShellSeams.h"
#include "shell/LaunchOptions.h"
#include "shell/tests/ShellTestSupport.h"
#include "shell/WindowPositions.h"
#include "app/services/ModalVisibility.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

UserDefaults& standard() { return UserDefaults::standardUserDefaults(); }
// No display here: the launch from the controller on, without the subsystems' panels.
constexpr auto kFromController = shelltest::TestLaunch::From::ControllerClassSetUp;

// The launch is shared by the suite, so whatever a test changes in the process-wide hooks and
// settings is put back in TearDown after each test.
class AppControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Keep the set-up's folders inside the test's own.
        static QTemporaryDir dir;
        // The folders must be set before the launch is built. The directory is a function-local
        // static, so it lasts until the process ends and outlives the launch deleted in
        // TearDownTestSuite.
        standard().setObject(dir.path() + QStringLiteral("/user/"), QStringLiteral("UserPath"));
        standard().setObject(dir.path() + QStringLiteral("/rec/"), QStringLiteral("PLCaptureDefaultDestination"));
        launch_ = new shelltest::TestLaunch(shelltest::testManagers(), QStringLiteral("main interface"), kFromController);
        controller_ = &launch_->controller();
    }
    static void TearDownTestSuite()
    {
        // The controller belongs to the launch, so its pointer is cleared before the launch is
        // deleted.
        controller_ = nullptr;
        delete launch_;
        launch_ = nullptr;
    }
    void TearDown() override
    {
        // The hooks set in the tests capture locals by reference and would dangle once the test
        // has returned.
        PLFoundationSeams::alertResponder.reset();
        PLSetWillFullscreenHideAModalCheck(nullptr);
        PLSeams::resetAll();
        standard().removeObjectForKey(QStringLiteral("installationMode"));
    }
    static shelltest::TestLaunch* launch_;
    static AppController* controller_;
};
shelltest::TestLaunch* AppControllerTest::launch_ = nullptr;
AppController* AppControllerTest::controller_ = nullptr;

} // namespace

TEST_F(AppControllerTest, QuitConfirmation)
{
    using R = AppController::TerminateReply;
    struct Case {
        const char* name;
        bool installation;
        bool fullscreenHides;
        int answer;        // the alert's button, -1: no alert expected
        R expected;
    };
    // The first row sets both flags, which shows that installation mode is decided before the
    // fullscreen check: it quits although the alert would be hidden. An answer of 1000 stands for
    // the first button and 1002 for the third; the second is empty.
    const Case cases[] = {
        {"installation mode quits at once", true, true, -1, R::Now},
        {"a fullscreen output would hide the alert", false, true, -1, R::Cancel},
        {"Nope", false, false, 1000, R::Cancel},
        {"Yep", false, false, 1002, R::Now},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standard().setBool(c.installation, QStringLiteral("installationMode"));
        // Refers to the current row, which is good for this turn of the loop. The next turn
        // replaces it, and TearDown removes the last one.
        PLSetWillFullscreenHideAModalCheck([&] { return c.fullscreenHides; });
        int alerts = 0;
        PLFoundationSeams::alertResponder.set([&](const PLAlertRequest& r) {
            ++alerts;
            EXPECT_EQ(r.title, QStringLiteral("Hang on a second...."));
            EXPECT_EQ(r.message, QStringLiteral("Are you sure you want to quit? Unsaved changes will be lost!"));
            EXPECT_EQ(r.button1, QStringLiteral("Nope"));
            EXPECT_TRUE(r.button2.isEmpty());
            EXPECT_EQ(r.button3, QStringLiteral("Yep"));
            return PLAlertAnswer{c.answer, false};
        });
        EXPECT_EQ(controller_->applicationShouldTerminate(), c.expected);
        // Rows with -1 must decide without asking, and the others must ask exactly once.
        EXPECT_EQ(alerts, c.answer < 0 ? 0 : 1);
    }
}

TEST_F(AppControllerTest, UIItemRenderPeriod)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A settings file of its own, so the values tried here never reach the shared settings.
    UserDefaults d(dir.filePath(QStringLiteral("Defaults.plist")));
    const QString key = QStringLiteral("itemRenderingFPS");
    struct Case {
        QVariant value;
        double period;
    };
    // The period is one divided by the stored rate: 10 gives 0.1. An absent, zero, negative,
    // not-a-number or textual value falls back to 0.05. Usable values outside the range are held
    // to its ends, so 1000000 counts as 30, and 0.25 counts as 1 and gives a period of 1.0.
    const Case cases[] = {
        {QVariant(), 0.05},
        {QVariant(qint64(10)), 0.1},
        {QVariant(20.0), 0.05},
        {QVariant(qint64(0)), 0.05},
        {QVariant(-5.0), 0.05},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), 0.05},
        {QVariant(QStringLiteral("fast")), 0.05},
        {QVariant(qint64(1000000)), 1.0 / 30},   // held to the preferences' range
        {QVariant(0.25), 1.0},
    };
    for (const Case& c : cases) {
        d.setObject(c.value, key);
        EXPECT_DOUBLE_EQ(AppController::uiItemRenderPeriod(d), c.period) << qPrintable(c.value.toString());
    }
}

TEST_F(AppControllerTest, DelayedLaunchWaitsForTheLaunchCompileAndKeepsTheStartingPointSetting)
{
    shelltest::TestLaunch launch(shelltest::testManagers(), QStringLiteral("main interface"), kFromController);   // a fresh one: the suite's may have launched already
    AppController& controller = launch.controller();
    int compileAsks = 0;
    // Reports a running compile for the first two calls and a finished one from the third on, so
    // the launch has to re-arm twice. The count of exactly 3 also shows that it stops asking
    // afterwards.
    ShellSeams::launchCompileInProgress.set([&] { return ++compileAsks <= 2; });
    // What the delayed launch opens, seen on the way.
    struct Opening : LaunchOpening {
        QList<qint64> startingPointSetting;
        QStringList opened;
        void openStartingPointWindow() override
        {
            startingPointSetting << standard().integerForKey(QStringLiteral("showStartingPointWindow"));
        }
        void openProjectFile(const QString& path) override { opened << path; }
    } opening;
    controller.setLaunchOpening(&opening);
    // A project is waiting, so the starting point must not ask. The setting reads 0 while the
    // opening runs and is back at 1 afterwards, as the user had it.
    standard().setInteger(1, QStringLiteral("showStartingPointWindow"));
    controller.documents().setLoadFileOnLaunch(QStringLiteral("/shows/tonight.mirx"));
    // The version check follows the opening, once, not on the re-armed turns.
    QList<qsizetype> openedBeforeCheck;
    controller.setAfterLaunchOpening([&] { openedBeforeCheck << opening.opened.size(); });

    controller.delayedLaunch();
    EXPECT_FALSE(controller.finishedLaunching());   // re-armed: the compile still runs
    ASSERT_TRUE(PLWaitFor([&] { return controller.finishedLaunching(); }));
    EXPECT_EQ(compileAsks, 3);
    EXPECT_EQ(opening.startingPointSetting, QList<qint64>{0});   // skipped without asking
    EXPECT_EQ(standard().integerForKey(QStringLiteral("showStartingPointWindow")), 1);
    EXPECT_EQ(opening.opened, QStringList{QStringLiteral("/shows/tonight.mirx")});
    // One entry means that the callback ran once, and its value 1 means that the project had been
    // opened by then.
    EXPECT_EQ(openedBeforeCheck, QList<qsizetype>{1});
    // The launch was declared before the recording object and is destroyed after it, so the
    // controller must let go of both before they leave scope.
    controller.setAfterLaunchOpening({});
    controller.setLaunchOpening(nullptr);
}

TEST_F(AppControllerTest, FilesHandedOverBeforeLaunchWaitAndTheCommandLineKeepsItsLayers)
{
    shelltest::TestLaunch launch(shelltest::testManagers(), QStringLiteral("main interface"), kFromController);
    AppController& controller = launch.controller();
    AppDocuments& documents = controller.documents();
    // An empty path is refused. The two real ones are accepted whatever the case of their
    // extension, and are kept for the launch, which has not run yet.
    EXPECT_FALSE(documents.application_openFile(QString()));
    EXPECT_TRUE(documents.application_openFile(QStringLiteral("/shows/a.mirx6")));
    EXPECT_TRUE(documents.application_openFile(QStringLiteral("/shows/b.MIRX6")));
    EXPECT_EQ(documents.loadFileOnLaunch(), QStringLiteral("/shows/b.MIRX6"));   // a later one replaces it

    // From the command line a project wins over media given with it.
    const auto parsed = LaunchOptions::parse({QStringLiteral("Mirx6"), QStringLiteral("--demo-layers"),
                                              QStringLiteral("/shows/c.mirx5"), QStringLiteral("/media/clip.mov")});
    documents.setLaunchOptions(parsed.options);
    EXPECT_EQ(documents.loadFileOnLaunch(), QStringLiteral("/shows/c.mirx5"));

    // Layers from the command line: the starting point only brings the output up.
    // The documents open it, counted on the way.
    struct Counting : LaunchOpening {
        AppDocuments& documents;
        int windows = 0;
        explicit Counting(AppDocuments& d) : documents(d) {}
        void openStartingPointWindow() override
        {
            ++windows;
            documents.openStartingPointWindow();
        }
        void openProjectFile(const QString& path) override { documents.openProjectFile(path); }
    } counting(documents);
    controller.setLaunchOpening(&counting);
    // The project from the command line is cleared, which leaves the layer option alone to decide
    // what the launch does.
    documents.setLoadFileOnLaunch(QString());
    controller.delayedLaunch();
    EXPECT_EQ(counting.windows, 1);
    EXPECT_TRUE(controller.windowOutputController());
    controller.setLaunchOpening(nullptr);
}

TEST(WindowPositions, StoredFramesRoundTripThroughTheSettingsText)
{
    const QRect frame(100, 50, 800, 600);
    // The lower edge counted from the bottom is 1080 - 50 - 600 = 430. The way back, 1080 - 430 -
    // 600, gives the top edge of 50 again.
    const QRectF stored = WindowPositions::storedFrame(frame, 1080);
    EXPECT_EQ(stored, QRectF(100, 430, 800, 600));   // y up from the bottom of the screen
    const std::optional<QRectF> back = PLRectString::toRect(PLRectString::fromRect(stored));
    ASSERT_TRUE(back);
    EXPECT_EQ(WindowPositions::restoredTopLeft(*back, 1080), frame.topLeft());
    // Far outside any screen is applied as stored, within bounds that cannot overflow.
    EXPECT_EQ(WindowPositions::restoredTopLeft(QRectF(1e300, 0, 1, 1), 1080).x(), 1000000);
}
