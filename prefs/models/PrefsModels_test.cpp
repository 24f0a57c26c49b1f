// The value rules of the General, User Paths, Buttons, Sliders and Section Presets settings.
#include "prefs/models/PrefsAppModels.h"
#include "prefs/models/PrefsDefaults.h"
#include "prefs/models/PrefsUIControlModels.h"

#include "app/services/TheApplication.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

UserDefaults& standard()
{
    return UserDefaults::standardUserDefaults();
}

// Clears the stored settings of six panes before each test, so one test's writes can't pass for
// another's. Values held in the UI classes are not touched here; the tests set or load them before
// checking.
class PrefsModels : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const QStringList& keys : {PrefsAppSys::keys(), PrefsUserPath::keys(), PrefsProjFiles::keys(),
                                        PrefsButtons::keys(), PrefsSliders::keys(), PrefsSectionPresets::keys()})
            PrefsDefaults::clearKeys(keys);
    }
};

} // namespace

// Checks three results of one entry together: the text shown, the double stored and the whole
// number handed to the applier.
TEST_F(PrefsModels, ItemRenderingRateIsHeldToOneToThirty)
{
    std::vector<int> applied;
    PrefsAppSys::addItemRateApplier([&applied](int fps) { applied.push_back(fps); });
    struct Case {
        const char* typed;
        const char* shown;
        double stored;   // 0: unchanged from the previous case
    };
    // Order matters: each case starts from the rate the one before left. 12.5 is stored as a
    // fraction but shown as 12, and abc and the empty text then show that 12 again. 2*4 shows that
    // the field evaluates expressions.
    const Case cases[] = {
        {"0", "1", 1}, {"-5", "1", 1}, {"1000", "30", 30}, {"12.5", "12", 12.5},
        {"abc", "12", 0}, {"", "12", 0}, {"2*4", "8", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Counted before the call, so a refused entry can be shown to leave the applier alone and
        // an accepted one to call it exactly once.
        const size_t calls = applied.size();
        EXPECT_EQ(PrefsAppSys::itemRenderingFPSFieldUsed(QString::fromUtf8(c.typed)), QString::fromUtf8(c.shown));
        if (c.stored == 0) {
            EXPECT_EQ(applied.size(), calls);
            continue;
        }
        EXPECT_EQ(standard().doubleForKey(QStringLiteral("itemRenderingFPS")), c.stored);
        ASSERT_EQ(applied.size(), calls + 1);
        // The applier takes an int, so the stored 12.5 reaches it as 12.
        EXPECT_EQ(applied.back(), int(c.stored));
    }
    // A stored rate shows with "%d"; forced, the factory 20 is stored and applied.
    EXPECT_EQ(PrefsAppSys::load(false).itemRenderingFPSText, QStringLiteral("8"));
    EXPECT_EQ(PrefsAppSys::load(true).itemRenderingFPSText, QStringLiteral("20"));
    EXPECT_EQ(standard().doubleForKey(QStringLiteral("itemRenderingFPS")), 20.0);
    EXPECT_EQ(applied.back(), 20);
}

TEST_F(PrefsModels, EchoVelocitiesEvaluateAndStayMIDIVelocities)
{
    struct Case {
        const char* typed;
        const char* shown;
        qint32 used;
        double stored;
    };
    // Order matters here too: the unreadable third entry falls back on the 63 left by 63.7. The
    // store then goes from 63.7 to 63, because unlike the rate field this one writes the velocity
    // in use back. 200 and -4 are held to the ends of 0 to 127.
    const Case cases[] = {
        {"100+27", "127", 127, 127}, {"63.7", "63", 63, 63.7}, {"nothing", "63", 63, 63},
        {"200", "127", 127, 127}, {"-4", "0", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(PrefsButtons::echoNoteOnFieldUsed(QString::fromUtf8(c.typed)), QString::fromUtf8(c.shown));
        EXPECT_EQ(ButtonUIObject::defaultEchoNoteOnVel(), c.used);
        EXPECT_DOUBLE_EQ(standard().doubleForKey(QStringLiteral("buttonEchoMIDINoteOn")), c.stored);
    }
    // A new button takes the class's velocities.
    PrefsButtons::echoNoteOffFieldUsed(QStringLiteral("5"));
    EXPECT_EQ(ButtonUIObject::defaultEchoNoteOffVel(), 5);
}

// Covers two ways of restoring: the button and section preset panes store their factory values,
// while the slider pane resets only the class values.
TEST_F(PrefsModels, RestoringTheUIControlPanes)
{
    PrefsButtons::setMode(2);
    PrefsButtons::echoNoteOnFieldUsed(QStringLiteral("90"));
    const PrefsButtons::Shown b = PrefsButtons::load(true);
    EXPECT_EQ(b.noteOnText, QStringLiteral("127"));
    EXPECT_EQ(standard().integerForKey(QStringLiteral("buttonSoftTakeoverMode")), 0);
    EXPECT_EQ(standard().integerForKey(QStringLiteral("buttonSoftTakeoverDSMode")), 0);
    EXPECT_EQ(standard().doubleForKey(QStringLiteral("buttonEchoMIDINoteOn")), 127);
    EXPECT_EQ(standard().doubleForKey(QStringLiteral("buttonEchoMIDINoteOff")), 0);
    EXPECT_EQ(ButtonUIObject::softTakeoverMode(), 0);

    // Sliders: the class values follow, nothing is stored.
    PrefsSliders::setMode(3);
    PrefsSliders::setTolerance(0.25);
    PrefsSliders::setSmoothing(1.5);
    EXPECT_EQ(SliderUIObject::softTakeoverSettings().hwMode, 3);
    EXPECT_FLOAT_EQ(float(SliderUIObject::softTakeoverSettings().hwTolerance), 0.25f);
    EXPECT_DOUBLE_EQ(SliderUIObject::sliderGlobalSmooth(), 1.5);
    EXPECT_EQ(PrefsSliders::load(false).mode, 3);
    // Empties the keys first, so that any key found by the hasKey() checks below must have been
    // written by load(true).
    PrefsDefaults::clearKeys(PrefsSliders::keys());
    const PrefsSliders::Shown s = PrefsSliders::load(true);
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(SliderUIObject::softTakeoverSettings().hwMode, 0);
    EXPECT_EQ(SliderUIObject::softTakeoverSettings().hwTolerance, 0);
    EXPECT_EQ(SliderUIObject::sliderGlobalSmooth(), 0);
    for (const QString& key : PrefsSliders::keys())
        EXPECT_FALSE(standard().hasKey(key)) << qPrintable(key);

    // Starts from false so that the true values after the forced load show a change rather than a
    // leftover.
    PrefsSectionPresets::setDisableAfterWrite(false);
    EXPECT_FALSE(LocalPresetUIObject::sharedDisableAfterWrite());
    EXPECT_FALSE(PrefsSectionPresets::load(false));
    EXPECT_TRUE(PrefsSectionPresets::load(true));
    EXPECT_TRUE(standard().boolForKey(QStringLiteral("SPDisableAfterWrite2")));
    EXPECT_TRUE(LocalPresetUIObject::sharedDisableAfterWrite());
}

TEST_F(PrefsModels, UserFolderEndsInMirxAndChangesOnlyWhenDifferent)
{
    struct Case {
        const char* chosen;
        const char* candidate;
    };
    // A missing Mirx ending is added, a trailing slash is dropped and a missing leading slash is
    // supplied; empty text stays empty instead of becoming a folder at the root.
    const Case cases[] = {
        {"/Volumes/Data", "/Volumes/Data/Mirx"}, {"/Volumes/Data/Mirx/", "/Volumes/Data/Mirx"},
        {"Volumes/Data", "/Volumes/Data/Mirx"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrefsUserPath::candidateForPath(QString::fromUtf8(c.chosen)), QString::fromUtf8(c.candidate));

    QTemporaryDir dir;
    int posts = 0;
    // Counts how often a change is announced. The observer holds a reference to the local counter,
    // so it is removed at the end of the test.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("PLUserPathChangedNotification"), nullptr, [&posts](const PLNotification&) { ++posts; });
    const QString folder = dir.path() + QStringLiteral("/Mirx");
    // The chosen folder lacks the Mirx ending, so the change goes to a folder inside it, which is
    // created along with its LUTs subfolder.
    EXPECT_EQ(PrefsUserPath::changeUserPathTo(dir.path()), folder);
    EXPECT_EQ(standard().stringForKey(QStringLiteral("UserPath")), folder);
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/LUTs")).isDir());
    EXPECT_EQ(posts, 1);
    // The same folder again: nothing stored, nothing posted.
    PrefsUserPath::changeUserPathTo(folder + QLatin1Char('/'));
    EXPECT_EQ(posts, 1);
    // Restoring stores the factory folder and posts, without making it.
    PrefsUserPath::load(true);
    EXPECT_EQ(standard().stringForKey(QStringLiteral("UserPath")), PrefsUserPath::defaultUserPath());
    // The temporary folder differs from the factory one, so restoring counts as a second change.
    EXPECT_EQ(posts, 2);
    NotificationCenter::defaultCenter().removeObserver(token);
}
