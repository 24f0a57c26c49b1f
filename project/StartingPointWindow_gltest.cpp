/*
 * Drives the starting window and the manager's recent list against a real ProjectFileManager whose
 * defaults and project files lie in a temporary folder. The callbacks handed to the window only
 * count their calls, so each test can tell which path a choice took. Windows are either
 * constructed directly and shown, or run through openStartingPointWindow, where the checks must be
 * queued beforehand because exec blocks. Openings are delayed, so the tests wait for the manager's
 * open path instead of reading it at once.
 */
#include "project/StartingPointWindow.h"

#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"
#include "project/ProjectFileManager.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A fresh folder, defaults and manager for each test, with counters in place of the application's
// own actions.
class StartingPointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("Defaults.plist")));
        manager_ = std::make_unique<ProjectFileManager>(defaults_.get());
        manager_->setMenuDelayMs(0);
        ProjectFileManager::Parts parts;
        // Counts the preset loads, which stands for "a project was really opened" in the tests
        // below.
        parts.loadPresets = [this](const QVariantMap&) { ++loads_; };
        manager_->setParts(parts);
        actions_.newProject = [this] { ++newProjects_; };
        actions_.restoreOutputMode = [this] { ++outputRestores_; };
        // Answers every alert without showing a panel and keeps its title. The responder is global
        // and captures this fixture, so TearDown has to reset it before the fixture is destroyed.
        PLFoundationSeams::alertResponder.set([this](const PLAlertRequest& r) {
            alerts_ << r.title;
            return PLAlertAnswer{1000, false};
        });
    }
    void TearDown() override { PLFoundationSeams::alertResponder.reset(); }

    // Writes a minimal project file, a version and an empty preset section, and returns its full
    // path.
    QString project(const QString& name)
    {
        const QString p = dir_.filePath(name);
        EXPECT_TRUE(PLPropertyList::writeFile(p, QVariantMap{{QStringLiteral("pvn"), qint64(2)},
                                                             {QStringLiteral("_prsts"), QVariantMap{}}},
                                              PLPropertyListFormat::XML));
        return p;
    }

    // Members are destroyed in reverse order: the manager goes before the defaults it points to,
    // and the folder goes last.
    QTemporaryDir dir_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<ProjectFileManager> manager_;
    StartingPointWindow::Actions actions_;
    int newProjects_ = 0, outputRestores_ = 0, loads_ = 0;
    QStringList alerts_;
};

} // namespace

TEST_F(StartingPointTest, ShowsTheLastProjectTheRecentListAndTheTriggerSetting)
{
    struct Case {
        const char* name;
        QVariant last;
        bool snapshot;
        const char* shown;
    };
    // The first case stores both a path and a snapshot and shows that the path wins; the second
    // stores only the snapshot.
    const Case cases[] = {
        {"a last project", QStringLiteral("/shows/Friday Night.mirx6"), true, "Friday Night"},
        {"only a kept workspace", QVariant(), true, "(Unsaved Workspace)"},
        {"nothing", QVariant(), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults_->setObject(c.last, QStringLiteral("lastProjectFile"));
        // An empty map still counts as a kept workspace, since the window only asks whether the
        // key exists. An invalid QVariant stands for no value, so one case doesn't leave its path
        // or snapshot to the next.
        defaults_->setObject(c.snapshot ? QVariant(QVariantMap{}) : QVariant(), QStringLiteral("lastWorkspaceSnapM6"));
        StartingPointWindow w(*manager_, actions_, defaults_.get());
        EXPECT_EQ(w.lastProjectText(), QString::fromLatin1(c.shown));
    }
    // With the key absent the window must both show the box checked and write true to the
    // defaults.
    defaults_->removeObjectForKey(QStringLiteral("triggerPresetOnOpen"));
    {
        StartingPointWindow w(*manager_, actions_, defaults_.get());
        EXPECT_EQ(w.recentTitles(), QStringList{QStringLiteral("-")});   // also with no recent projects
        EXPECT_TRUE(w.triggerPresetOnOpenShown());
        EXPECT_TRUE(defaults_->boolForKey(QStringLiteral("triggerPresetOnOpen")));
    }
    // Added as a, then b; expected as b, then a, because the latest project comes first, after the
    // placeholder.
    manager_->addProjectToRecent(QStringLiteral("/shows/a.mirx6"));
    manager_->addProjectToRecent(QStringLiteral("/shows/b.mirx6"));
    StartingPointWindow w(*manager_, actions_, defaults_.get());
    EXPECT_EQ(w.recentTitles(), (QStringList{QStringLiteral("-"), QStringLiteral("b"), QStringLiteral("a")}));
}

// With the setting at 0 the call returns without running a dialog, having restored the output mode
// and started a new project once each.
TEST_F(StartingPointTest, TurnedOffStartsANewProjectWithoutAWindow)
{
    defaults_->setInteger(0, QStringLiteral("showStartingPointWindow"));
    StartingPointWindow::openStartingPointWindow(*manager_, actions_, defaults_.get());
    EXPECT_EQ(newProjects_, 1);
    EXPECT_EQ(outputRestores_, 1);
    EXPECT_FALSE(StartingPointWindow::current());
}

TEST_F(StartingPointTest, RunsModallyUntilAnActionClosesIt)
{
    defaults_->removeObjectForKey(QStringLiteral("showStartingPointWindow"));
    defaults_->setObject(QVariantMap{}, QStringLiteral("lastWorkspaceSnapM6"));
    bool closedByManager = false;
    // Queued before the blocking call below, so it runs inside the dialog's own event loop; after
    // the call it would be too late.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(PLWaitFor([] { return StartingPointWindow::current() && StartingPointWindow::current()->isVisible(); }));
        closedByManager = StartingPointWindow::closeStartingPointWindowIfModal();
    });
    StartingPointWindow::openStartingPointWindow(*manager_, actions_, defaults_.get());
    EXPECT_TRUE(closedByManager);
    EXPECT_EQ(defaults_->integerForKey(QStringLiteral("showStartingPointWindow")), 1);   // absent is written as 1
    EXPECT_FALSE(defaults_->hasKey(QStringLiteral("lastWorkspaceSnapM6")));
    EXPECT_EQ(outputRestores_, 1);
    // Closing from outside only closes: the output mode is restored, but the new project action
    // isn't run.
    EXPECT_EQ(newProjects_, 0);
    EXPECT_FALSE(StartingPointWindow::closeStartingPointWindowIfModal());   // nothing is up now

    // Closing it without a choice starts a new project.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(PLWaitFor([] { return StartingPointWindow::current() && StartingPointWindow::current()->isVisible(); }));
        // close() reaches the window's reject(), which takes the same path as the "New Project"
        // button.
        StartingPointWindow::current()->close();
    });
    StartingPointWindow::openStartingPointWindow(*manager_, actions_, defaults_.get());
    EXPECT_EQ(newProjects_, 1);
}

// Covers both outcomes in one window: a missing file must leave it usable, so the second choice
// can still succeed.
TEST_F(StartingPointTest, ARecentProjectOpensAfterTheWindowAndAMissingOneSaysSo)
{
    StartingPointWindow w(*manager_, actions_, defaults_.get());
    // The window is shown without exec, so visibility can be checked directly after each action.
    w.show();
    w.startingPointRecentItem(dir_.filePath(QStringLiteral("gone.mirx6")));
    EXPECT_EQ(alerts_, QStringList{QStringLiteral("Project not found")});
    EXPECT_TRUE(w.isVisible());
    // Still 0, which proves that the window wasn't closed and reopened around the alert.
    EXPECT_EQ(outputRestores_, 0);

    const QString there = project(QStringLiteral("there.mirx6"));
    w.startingPointRecentItem(there);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(outputRestores_, 1);
    EXPECT_EQ(loads_, 0);   // not yet: 0.01 s after the window is gone
    // The wait also gives the event loop the chance to fire the delayed opening.
    ASSERT_TRUE(PLWaitFor([&] { return manager_->pathToOpenProject() == there; }));
    EXPECT_EQ(loads_, 1);
}

// The snapshot has to survive its own removal from the defaults: the key is gone as soon as the
// window closes, yet the delayed opening still hands over the same map.
TEST_F(StartingPointTest, OpenLastOpensTheLastProjectWithTheKeptWorkspace)
{
    const QString last = project(QStringLiteral("last.mirx6"));
    defaults_->setObject(last, QStringLiteral("lastProjectFile"));
    const QVariantMap kept{{QStringLiteral("lastPresetName"), QStringLiteral("kept")}};
    defaults_->setObject(kept, QStringLiteral("lastWorkspaceSnapM6"));
    QVariantMap triggered;
    // Starts from the parts already set, so the preset counter from SetUp stays in place.
    ProjectFileManager::Parts parts = manager_->parts();
    parts.triggerWorkspaceSnapshot = [&](const QVariantMap& m) { triggered = m; };
    manager_->setParts(parts);
    StartingPointWindow w(*manager_, actions_, defaults_.get());
    w.show();
    w.startingPointOpenLast();
    EXPECT_FALSE(defaults_->hasKey(QStringLiteral("lastWorkspaceSnapM6")));
    ASSERT_TRUE(PLWaitFor([&] { return manager_->pathToOpenProject() == last; }));
    EXPECT_EQ(triggered, kept);
}

// The recent entries come latest first, followed by a separator and "Clear Menu"; an empty list
// leaves "Clear Menu" alone.
TEST_F(StartingPointTest, OpenRecentMenu)
{
    QMenu menu;
    manager_->populateOpenRecentMenu(&menu);
    ASSERT_EQ(menu.actions().size(), 1);   // no separator without entries
    EXPECT_EQ(menu.actions().first()->text(), QStringLiteral("Clear Menu"));

    manager_->addProjectToRecent(QStringLiteral("/shows/one.mirx6"));
    manager_->addProjectToRecent(QStringLiteral("/shows/two.mirx6"));
    // Filling the same menu again must replace its entries. If it appended, the earlier "Clear
    // Menu" would show up first in the list below.
    manager_->populateOpenRecentMenu(&menu);
    QStringList texts;
    for (QAction* a : menu.actions())
        texts << (a->isSeparator() ? QStringLiteral("---") : a->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("two"), QStringLiteral("one"), QStringLiteral("---"), QStringLiteral("Clear Menu")}));
    EXPECT_EQ(menu.actions().first()->data().toString(), QStringLiteral("/shows/two.mirx6"));
    EXPECT_EQ(menu.actions().first()->toolTip(), QStringLiteral("/shows/two.mirx6"));
    // The last entry is "Clear Menu", and triggering it empties the manager's list, not just the
    // menu.
    menu.actions().last()->trigger();
    EXPECT_TRUE(manager_->recentProjects().isEmpty());
}
