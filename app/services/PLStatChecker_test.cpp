/*
 * Runs the real class against the standard settings and the process-wide counter, replacing only
 * the alert with a scripted answer. The settings tests first put the keys they depend on into a
 * known state, and the counter test starts from the present count, since neither is fresh for each
 * test. Expected values follow the order reset, user change, second call, which shows that a reset
 * happens once.
 */
#include "app/services/PLStatChecker.h"

#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

UserDefaults& standard() { return UserDefaults::standardUserDefaults(); }

const QStringList kRenderingKeys = {"skipCanvasRender", "displayDrivenRenderer", "safeQCRenderFlag",
                                    "AutoPopulatedRenderingPrefs", "AutoPopulatedAdvancedRenderingPrefs"};

} // namespace

TEST(PLStatChecker, AFreshInstallationGetsTheRenderingDefaultsOnce)
{
    // Removing the markers along with the settings imitates a first launch.
    for (const QString& k : kRenderingKeys)
        standard().removeObjectForKey(k);
    EXPECT_TRUE(PLStatChecker::checkForAutoPopulatedRenderingPrefs());
    EXPECT_EQ(standard().objectForKey("skipCanvasRender"), QVariant(false));
    EXPECT_EQ(standard().objectForKey("displayDrivenRenderer"), QVariant(true));
    EXPECT_EQ(standard().objectForKey("safeQCRenderFlag"), QVariant(true));
    EXPECT_TRUE(standard().boolForKey("AutoPopulatedRenderingPrefs"));
    // The full reset sets this marker too, so the advanced reset finds nothing to do below.
    EXPECT_TRUE(standard().boolForKey("AutoPopulatedAdvancedRenderingPrefs"));

    // Later launches keep what the user chose.
    standard().setBool(true, "skipCanvasRender");
    EXPECT_FALSE(PLStatChecker::checkForAutoPopulatedRenderingPrefs());
    EXPECT_FALSE(PLStatChecker::checkForAutoPopulatedAdvancedRenderingPrefs());
    // Filling in must not overwrite: skipCanvasRender has a value, so the default false is not
    // written.
    PLStatChecker::populateDefaultRenderingPrefs();
    EXPECT_TRUE(standard().boolForKey("skipCanvasRender"));
}

TEST(PLStatChecker, TheAdvancedResetTurnsDisplayDrivenRenderingBackOnOnce)
{
    // An installation that had the full reset but not the advanced one; both settings hold the
    // opposite of their defaults, so a reset of either would show.
    standard().setBool(true, "AutoPopulatedRenderingPrefs");
    standard().removeObjectForKey("AutoPopulatedAdvancedRenderingPrefs");
    standard().setBool(false, "displayDrivenRenderer");
    standard().setBool(true, "skipCanvasRender");

    EXPECT_FALSE(PLStatChecker::checkForAutoPopulatedRenderingPrefs());
    EXPECT_TRUE(PLStatChecker::checkForAutoPopulatedAdvancedRenderingPrefs());
    EXPECT_TRUE(standard().boolForKey("displayDrivenRenderer"));
    EXPECT_TRUE(standard().boolForKey("skipCanvasRender"));   // only the advanced key was reset

    // Turned off again after the reset: with the marker set, the user's choice has to survive both
    // calls.
    standard().setBool(false, "displayDrivenRenderer");
    EXPECT_FALSE(PLStatChecker::checkForAutoPopulatedAdvancedRenderingPrefs());
    PLStatChecker::populateDefaultRenderingPrefs();
    EXPECT_FALSE(standard().boolForKey("displayDrivenRenderer"));
}

TEST(PLStatChecker, CrossingThePrerollThresholdWarnsOnceAndStopsOnRequest)
{
    // Needed before reading the counter, which is -1 until the set-up ran.
    PLStatChecker::initialize();
    if (PLStatChecker::belowPhysicalRAMThreshold())
        GTEST_SKIP() << "this machine has less than 100 MiB available; the low-memory path would run instead";
    QStringList messages;
    PLFoundationSeams::alertResponder.set([&](const PLAlertRequest& r) {
        messages << r.message;
        EXPECT_EQ(r.title, QStringLiteral("Warning!"));
        EXPECT_EQ(r.button2, QStringLiteral("Stop Pre-rolling"));
        // Plays the user pressing the second button; the code under test compares the answer with
        // 1001.
        return PLAlertAnswer{1001, false};
    });
    const int start = PLStatChecker::cachedMovieCount();
    ASSERT_GE(start, 0);
    // From 0 this makes 102 calls. Call 101 finds 100 movies, raises the count to 101 and asks;
    // call 102 finds 101 and stays silent.
    for (int i = start; i < PLStatChecker::kPrerollThreshold + 2; ++i)
        PLStatChecker::incrementCachedMovieCount();
    ASSERT_EQ(messages.size(), 1);   // the 101st, not the 102nd
    EXPECT_TRUE(messages.first().contains(QStringLiteral("over 101 pre-rolled movies")));
    EXPECT_TRUE(PLStatChecker::stopPrerolling());

    PLStatChecker::decrementCachedMovieCount();   // 101
    PLStatChecker::decrementCachedMovieCount();   // 100
    // The count is 100 here, and the block is lifted only by the decrement that starts from 100.
    EXPECT_TRUE(PLStatChecker::stopPrerolling());
    PLStatChecker::decrementCachedMovieCount();   // 99
    EXPECT_FALSE(PLStatChecker::stopPrerolling());
    // Brings the shared counter down to zero for the unbalanced call below.
    while (PLStatChecker::cachedMovieCount() > 0)
        PLStatChecker::decrementCachedMovieCount();
    PLStatChecker::decrementCachedMovieCount();   // unbalanced: stays at zero
    EXPECT_EQ(PLStatChecker::cachedMovieCount(), 0);
    PLFoundationSeams::alertResponder.reset();
}

TEST(PLStatChecker, SystemQuestionsAnswerSensibly)
{
    // Also fails on the -2 that stands for an unreadable figure.
    EXPECT_GT(PLStatChecker::availableRAM(), 0);
    EXPECT_FALSE(PLStatChecker::isDisplaysHaveSeparateSpacesEnabled());
    // The budget is 0 until this call, so the order matters.
    PLStatChecker::computeMaxFileHandlerCount();
    EXPECT_GT(PLStatChecker::maxFileHandlerCount(), 0);
    // No GUI application in unit tests: no GL context, no renderer name.
    EXPECT_TRUE(PLStatChecker::gpuRendererName().isNull());
}
