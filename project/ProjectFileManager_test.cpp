/*
 * These tests drive a ProjectFileManager through saving, opening, converting and reverting project
 * files in a temporary folder, with the workspace around it replaced by callbacks that log their
 * names. The fixture gives those callbacks to the manager and answers its alerts itself; a test
 * then acts through the manager and compares the call log, the alert titles, the stored defaults
 * and the bytes on disk. The log keeps growing during a test, so checks of order or absence clear
 * it right before the step they look at. The last test works without the fixture: it starts this
 * same executable again as a child and kills it while it is saving.
 */
#include "project/ProjectFileManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a test that
// compares two files also has to check that one of them is not empty.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT_TRUE leaves this helper but not the calling test, which goes on. The file is
// flushed and closed when f goes out of scope, so a caller can open the path as soon as this
// returns.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A workspace of three sections that keeps what it is given and records what is done to it.
struct FakeWorkspace {
    // Callbacks append here in the order they run. Those that merely answer a question
    // (workspaceExists, the three snapshots, presetExists) do not log, so the number of times they
    // are asked does not disturb an order check.
    QStringList calls;
    // A list of dictionaries beside a plain integer, so that a file written from it covers nesting
    // and more than one value type.
    QVariantMap presets{{QStringLiteral("prsts"), QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("Intro")}}}},
                        {QStringLiteral("rowHeight"), qint64(20)}};
    QVariantMap vidins{{QStringLiteral("capture"), QVariantList{}}};
    QVariantMap pages{{QStringLiteral("contents"), QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("Page")},
                                                                            {QStringLiteral("contents"), QVariantList{}}}}}};
    // The names presetExists accepts. They are separate from the presets map: "Outro" is found
    // here although the map holds just "Intro", and clearing or loading presets does not change
    // the answer.
    QStringList presetNames{QStringLiteral("Intro"), QStringLiteral("Outro")};
    QVariantMap triggeredSnapshot;
    // When set, loadPages throws after logging its call, and pages keeps the value it had.
    bool pagesThrow = false;

    // The callbacks capture this, so the fake must stay in place and outlive the manager that
    // holds them. Each call builds a fresh set, which a test may alter before giving it to
    // setParts().
    ProjectFileManager::Parts parts()
    {
        ProjectFileManager::Parts p;
        // The inner lambda keeps the pointer and not the text. That works because the names passed
        // in are string literals, which live as long as the program.
        const auto rec = [this](const char* name) { return [this, name] { calls << QString::fromLatin1(name); }; };
        p.workspaceExists = [] { return true; };
        p.uninspectEverything = rec("uninspect");
        p.removeAllUndoActions = rec("undo");
        p.pauseMediaLoading = rec("pause");
        p.resumeMediaLoading = rec("resume");
        // arg(double) prints 3.0 as "3", which is why the order test expects "drain 3".
        p.drainMediaLoading = [this](double s) { calls << QStringLiteral("drain %1").arg(s); };
        p.beginBulkFileLoad = rec("bulk+");
        p.endBulkFileLoad = rec("bulk-");
        p.cancelRelinking = rec("cancelRelink");
        p.openLoadingProgressForProject = rec("progress+");
        p.closeLoadingProgress = rec("progress-");
        p.offerRelinkingOfMissingMedia = rec("offerRelink");
        // The callbacks that start presets, video inputs and pages afresh also empty the section.
        // Content found after an open has therefore been loaded from the file and is not a
        // leftover.
        p.presetsNewProject = [this] { calls << QStringLiteral("presets.new"); presets.clear(); };
        p.pluginsNewProject = rec("plugins.new");
        p.layersNewProject = rec("layers.new");
        p.canvasNewProject = rec("canvas.new");
        p.videoInputsNewProject = [this] { calls << QStringLiteral("vidins.new"); vidins.clear(); };
        p.pagesRemoveAll = [this] { calls << QStringLiteral("pages.clear"); pages.clear(); };
        p.createNewProjectContent = rec("newContent");
        p.refreshAllPages = rec("refreshPages");
        p.saveSideFiles = rec("sideFiles");
        // The snapshots return a filled optional even for a cleared section: that is an empty map,
        // not nullopt.
        p.presetsSnapshot = [this]() -> std::optional<QVariantMap> { return presets; };
        p.videoInputsSnapshot = [this]() -> std::optional<QVariantMap> { return vidins; };
        p.pagesSnapshot = [this]() -> std::optional<QVariantMap> { return pages; };
        p.loadPresets = [this](const QVariantMap& m) { calls << QStringLiteral("presets.load"); presets = m; };
        p.loadVideoInputs = [this](const QVariantMap& m) { calls << QStringLiteral("vidins.load"); vidins = m; };
        // The call is logged before the throw, so a page load that fails still shows up in the
        // log.
        p.loadPages = [this](const QVariantMap& m) {
            calls << QStringLiteral("pages.load");
            if (pagesThrow)
                throw std::runtime_error("bad page");
            pages = m;
        };
        p.clearTriggeredPreset = rec("trigger nil");
        p.presetExists = [this](const QString& n) { return presetNames.contains(n); };
        p.triggerPresetNamed = [this](const QString& n) { calls << QStringLiteral("trigger ") + n; };
        p.triggerFirstPreset = rec("trigger first");
        p.triggerWorkspaceSnapshot = [this](const QVariantMap& m) {
            calls << QStringLiteral("trigger snapshot");
            triggeredSnapshot = m;
        };
        return p;
    }
};

// GoogleTest builds a new fixture object for each test, so folder, defaults file, fake and manager
// start fresh. The alert responder is shared by the whole process and has to be set and reset by
// hand.
class ProjectFileManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("Defaults.plist")));
        // The manager gets a plain pointer to the defaults, so they have to exist first and be
        // destroyed later; the member order below sees to the second part.
        manager_ = std::make_unique<ProjectFileManager>(defaults_.get());
        manager_->setParts(ws_.parts());
        // Even with a delay of 0, work started from a panel or a menu may finish after the call
        // has returned, so the tests that go that way poll with PLWaitFor.
        manager_->setPanelDelayMs(0);
        manager_->setMenuDelayMs(0);
        // answer_ is read when an alert comes up and not when the responder is installed, so a
        // test can change the reply between two actions. Titles and messages are appended together
        // and share their indexes.
        PLFoundationSeams::alertResponder.set([this](const PLAlertRequest& r) {
            alerts_ << r.title;
            messages_ << r.message;
            return PLAlertAnswer{answer_, false};
        });
    }
    // The responder holds a pointer to this fixture. If it stayed installed, an alert in a later
    // test would write into a destroyed object.
    void TearDown() override { PLFoundationSeams::alertResponder.reset(); }

    QString path(const QString& name) const { return dir_.filePath(name); }
    // toMap() gives an empty map for a value that is no map, so an unreadable file shows up as
    // missing keys in the checks that follow.
    QVariantMap readBack(const QString& p) const { return PLPropertyList::readFile(p).toMap(); }
    // Writes a project file of the current form with the fake's sections and the given pvn.
    void writeProject(const QString& p, const QVariant& pvn)
    {
        // There is no projVers entry here, although the manager's own saves add one; files made
        // this way also cover opening without a version record.
        QVariantMap d{{QStringLiteral("_prsts"), ws_.presets}, {QStringLiteral("_vidins"), ws_.vidins},
                      {QStringLiteral("_projPages"), ws_.pages}};
        // An invalid QVariant leaves the key out altogether, which gives a file without a format
        // number, a different case from the number 0.
        if (pvn.isValid())
            d.insert(QStringLiteral("pvn"), pvn);
        ASSERT_TRUE(PLPropertyList::writeFile(p, d, PLPropertyListFormat::XML));
    }

    // Members are destroyed in reverse order: the manager goes before the fake and the defaults it
    // points to, and the folder is deleted last.
    QTemporaryDir dir_;
    std::unique_ptr<UserDefaults> defaults_;
    FakeWorkspace ws_;
    std::unique_ptr<ProjectFileManager> manager_;
    QStringList alerts_, messages_;
    // The reply given to each alert. With 1000 the recent-project test goes on to open the file;
    // tests that want a "No" set another value first.
    int answer_ = 1000;
};

} // namespace

// Takes one project through new, save and open. The second manager has its own fake and shares
// just the file and the defaults, so what it ends up with must have come through those two.
TEST_F(ProjectFileManagerTest, NewSaveOpenRoundTripsTheFileFormat)
{
    manager_->newProject();
    EXPECT_EQ(manager_->projectTitle(), QStringLiteral("<Unsaved Project>"));
    EXPECT_TRUE(manager_->pathToOpenProject().isEmpty());
    // Filled in after newProject(), because the fake's new-project callbacks empty their sections.
    ws_.presets = {{QStringLiteral("prsts"), QVariantList{}}, {QStringLiteral("rowHeight"), qint64(20)}};
    ws_.pages = {{QStringLiteral("contents"), QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("Page")}}}}};
    // Copies of what is about to be saved. The video inputs are taken as they stand at this point,
    // filled or empty.
    const QVariantMap saved{{QStringLiteral("p"), ws_.presets}, {QStringLiteral("v"), ws_.vidins}, {QStringLiteral("g"), ws_.pages}};

    const QString file = path(QStringLiteral("show.mirx6"));
    ASSERT_TRUE(manager_->_saveProject(file));
    EXPECT_EQ(manager_->pathToOpenProject(), file);
    EXPECT_EQ(manager_->projectTitle(), QStringLiteral("show"));
    EXPECT_EQ(defaults_->stringForKey(QStringLiteral("lastProjectFile")), file);
    EXPECT_EQ(manager_->recentProjects(), QStringList{file});
    EXPECT_TRUE(ws_.calls.contains(QStringLiteral("sideFiles")));

    const QVariantMap root = readBack(file);
    // QMap returns its keys sorted, with "_" ahead of the small letters, so this list is in key
    // order and says nothing about the order in the file.
    EXPECT_EQ(root.keys(), (QStringList{QStringLiteral("_projPages"), QStringLiteral("_prsts"), QStringLiteral("_vidins"),
                                        QStringLiteral("projVers"), QStringLiteral("pvn")}));
    // 2 marks the current format. Further down, 1 stands for an older file that gets converted and
    // 3 for a newer one.
    EXPECT_EQ(root.value(QStringLiteral("pvn")), QVariant(qint64(2)));
    // The version record is an archive of its own, stored as data inside the property list, so it
    // takes a second decoding step. The date must come back as a real date and time, not as text.
    const QVariantMap version = PLKeyedArchive::unarchiveObjectWithData(root.value(QStringLiteral("projVers")).toByteArray()).toMap();
    EXPECT_EQ(version.value(QStringLiteral("vsn")).toString(), ProjectFileManager::bundleVersion());
    EXPECT_EQ(version.value(QStringLiteral("dt")).metaType().id(), QMetaType::QDateTime);

    // Another launch opens it: every section comes back, the named preset starts.
    FakeWorkspace other;
    ProjectFileManager reopened(defaults_.get());
    reopened.setParts(other.parts());
    // The other fake knows "Outro", so it is started by name. An unknown name would fall back to
    // the first preset.
    defaults_->setObject(QStringLiteral("Outro"), QStringLiteral("lastPresetName"));
    reopened.openPath(file);
    EXPECT_EQ(other.presets, saved.value(QStringLiteral("p")).toMap());
    EXPECT_EQ(other.vidins, saved.value(QStringLiteral("v")).toMap());
    EXPECT_EQ(other.pages, saved.value(QStringLiteral("g")).toMap());
    // Opening must take over the record from the file and not make a new one.
    EXPECT_EQ(reopened.projectVersion(), version);
    EXPECT_EQ(reopened.pathToOpenProject(), file);
    EXPECT_EQ(reopened.projectTitle(), QStringLiteral("show"));
    EXPECT_TRUE(other.calls.contains(QStringLiteral("trigger Outro")));
    EXPECT_TRUE(alerts_.isEmpty());
}

// The version record holds a date, so the two files can match byte for byte only if the second
// save writes back the record it read. A record made anew at each save would make them differ.
TEST_F(ProjectFileManagerTest, SaveOpenSaveGivesIdenticalBytesAndKeepsTheVersionRecord)
{
    const QString first = path(QStringLiteral("a.mirx6"));
    const QString second = path(QStringLiteral("b.mirx6"));
    ASSERT_TRUE(manager_->_saveProject(first));
    const QVariantMap version = manager_->projectVersion();
    manager_->newProject();   // a fresh record meanwhile
    manager_->openPath(first);
    EXPECT_EQ(manager_->projectVersion(), version);
    ASSERT_TRUE(manager_->_saveProject(second));
    EXPECT_EQ(bytesOf(first), bytesOf(second));
    // Without this, two files that could not be read would also count as identical.
    EXPECT_FALSE(bytesOf(first).isEmpty());
}

// The manager has to keep the raw section when nobody can give it back. Presets lack both
// callbacks here; video inputs are still loaded but have no snapshot. Both must reach the next
// save as they were read.
TEST_F(ProjectFileManagerTest, SectionsWithoutTheirOwnerAreSavedAgainAsRead)
{
    const QString file = path(QStringLiteral("whole.mirx6"));
    writeProject(file, qint64(2));
    // Copied before the open, which empties the fake's sections on its way.
    const QVariantMap presets = ws_.presets;
    const QVariantMap vidins = ws_.vidins;
    auto parts = ws_.parts();
    parts.presetsSnapshot = nullptr;   // a build without presets or video inputs
    parts.loadPresets = nullptr;
    parts.videoInputsSnapshot = nullptr;
    manager_->setParts(parts);
    manager_->openPath(file);
    const QString again = path(QStringLiteral("again.mirx6"));
    ASSERT_TRUE(manager_->_saveProject(again));
    const QVariantMap root = readBack(again);
    EXPECT_EQ(root.value(QStringLiteral("_prsts")).toMap(), presets);
    EXPECT_EQ(root.value(QStringLiteral("_vidins")).toMap(), vidins);
    manager_->newProject();   // a new project keeps nothing of the old one
    // This save goes over the same file. A section that has neither owner nor kept data is left
    // out, not written as an empty dictionary.
    ASSERT_TRUE(manager_->_saveProject(again));
    EXPECT_FALSE(readBack(again).contains(QStringLiteral("_prsts")));
}

TEST_F(ProjectFileManagerTest, OpenSequenceOrder)
{
    const QString file = path(QStringLiteral("order.mirx6"));
    writeProject(file, qint64(2));
    QStringList notes;
    // The two notifications go into the same log as the callbacks, so their place between the
    // calls is checked too. The center is shared by the process and the lambdas refer to this
    // test, so both observers are removed right after the open.
    const auto t1 = NotificationCenter::defaultCenter().addObserver(QStringLiteral("PresetStartNotification"), nullptr,
                                                                     [&](const PLNotification&) { ws_.calls << QStringLiteral("START"); });
    const auto t2 = NotificationCenter::defaultCenter().addObserver(QStringLiteral("PresetDoneNotification"), nullptr,
                                                                     [&](const PLNotification&) { ws_.calls << QStringLiteral("DONE"); });
    ws_.calls.clear();
    manager_->openPath(file);
    NotificationCenter::defaultCenter().removeObserver(t1);
    NotificationCenter::defaultCenter().removeObserver(t2);
    // The whole log is compared, so an extra or repeated call fails as well. Media loading is
    // paused and drained before the old content is cleared, video inputs and presets are loaded
    // before the pages, and just the page load sits between the bulk calls. The starting preset
    // follows DONE; it is the first one because these fresh defaults name no last preset.
    const QStringList expected = {
        QStringLiteral("uninspect"), QStringLiteral("undo"), QStringLiteral("pause"), QStringLiteral("drain 3"),
        QStringLiteral("cancelRelink"), QStringLiteral("progress-"), QStringLiteral("START"), QStringLiteral("cancelRelink"),
        QStringLiteral("presets.new"), QStringLiteral("plugins.new"), QStringLiteral("layers.new"), QStringLiteral("vidins.new"),
        QStringLiteral("pages.clear"), QStringLiteral("vidins.load"), QStringLiteral("presets.load"), QStringLiteral("progress+"),
        QStringLiteral("bulk+"), QStringLiteral("pages.load"), QStringLiteral("bulk-"), QStringLiteral("progress-"),
        QStringLiteral("resume"), QStringLiteral("DONE"), QStringLiteral("trigger nil"), QStringLiteral("trigger first"),
        QStringLiteral("undo"),   // the starting preset's trigger is no edit to undo
        QStringLiteral("refreshPages"), QStringLiteral("offerRelink"),
    };
    EXPECT_EQ(ws_.calls, expected);
    EXPECT_EQ(defaults_->stringForKey(QStringLiteral("lastProjectFile")), file);
}

// "show.MIRX6" gets a second extension because saving compares case. Opening is less strict:
// one.MIRX6 is accepted as a project in the conversion test below.
TEST_F(ProjectFileManagerTest, SaveAddsTheExtensionCaseSensitively)
{
    const struct {
        const char* given;
        const char* written;
    } cases[] = {
        {"show.txt", "show.txt.mirx6"},
        {"show.MIRX6", "show.MIRX6.mirx6"},
        {"show.mirx6", "show.mirx6"},
        {"show", "show.mirx6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        // The last two cases both end at show.mirx6, so the final save also replaces an existing
        // file.
        ASSERT_TRUE(manager_->_saveProject(path(QString::fromLatin1(c.given))));
        EXPECT_EQ(manager_->pathToOpenProject(), path(QString::fromLatin1(c.written)));
        EXPECT_TRUE(QFileInfo::exists(path(QString::fromLatin1(c.written))));
    }
}

TEST_F(ProjectFileManagerTest, RecentListHoldsTenAndMovesAnEntryToTheHead)
{
    // Eleven entries, 0 to 10, go into a list that holds ten. The newest is put first, which
    // leaves 10 down to 1. None of these files exists, and adding an entry does not need them to.
    for (int i = 0; i < 11; ++i)
        manager_->addProjectToRecent(QStringLiteral("/shows/%1.mirx6").arg(i));
    QStringList list = manager_->recentProjects();
    ASSERT_EQ(list.size(), 10);
    EXPECT_EQ(list.first(), QStringLiteral("/shows/10.mirx6"));
    EXPECT_EQ(list.last(), QStringLiteral("/shows/1.mirx6"));   // the oldest, 0, was dropped

    // 4 is already listed, so it moves and the size stays ten: 4, 10, 9 and so on, with no second
    // 4 further down.
    manager_->addProjectToRecent(QStringLiteral("/shows/4.mirx6"));
    list = manager_->recentProjects();
    ASSERT_EQ(list.size(), 10);
    EXPECT_EQ(list.first(), QStringLiteral("/shows/4.mirx6"));
    EXPECT_EQ(list.count(QStringLiteral("/shows/4.mirx6")), 1);
    EXPECT_EQ(list.at(1), QStringLiteral("/shows/10.mirx6"));

    // Stored, and back at the next launch.
    ProjectFileManager next(defaults_.get());
    // The stored list is read by this call; the manager under test has been given no parts.
    next.applicationDidFinishLaunching();
    EXPECT_EQ(next.recentProjects(), list);

    manager_->clearRecentProjects();
    EXPECT_TRUE(manager_->recentProjects().isEmpty());
    // Clearing must reach the stored list too, or the entries would be back at the next launch.
    EXPECT_TRUE(defaults_->arrayForKey(QStringLiteral("RecentProjectsArray")).isEmpty());
}

// After one good save, each case makes a save fail in a different way. File, path, title, recent
// list and stored last file must all stay as that good save left them, with one alert shown and
// nothing else in the folder.
TEST_F(ProjectFileManagerTest, AFailedSaveLeavesTheOldFileThePathAndTheRecentList)
{
    const QString folder = path(QStringLiteral("shows"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/show.mirx6");
    ASSERT_TRUE(manager_->_saveProject(file));
    const QByteArray before = bytesOf(file);
    const QStringList recent = manager_->recentProjects();

    struct Case {
        const char* name;
        // Prepares the failure and tells whether it can happen on this machine.
        std::function<bool()> arrange;   // false: the case cannot be made here
        QString target;
    };
    const Case cases[] = {
        {"a snapshot that is no property list",
         [&] {
             // A raw pointer is no property list type, so the snapshot cannot be written whatever
             // the pointer's value is.
             ws_.presets.insert(QStringLiteral("bad"), QVariant::fromValue(static_cast<void*>(nullptr)));
             return true;
         },
         file},
        {"a folder that is gone", [] { return true; }, path(QStringLiteral("gone/other.mirx6"))},
        {"a read-only folder",
         [&] {
             // The cases share one fake. The bad value from the first case has to go, or this save
             // would fail because of it and not because of the folder.
             ws_.presets.remove(QStringLiteral("bad"));
             // Root ignores permission bits, so the case is skipped there. Read and execute stay
             // on, which keeps the folder listable and the old file readable for the checks; the
             // file itself remains writable, and just the folder is closed.
             return geteuid() != 0 && QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
         },
         file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.arrange())
            continue;   // root writes into read-only folders
        alerts_.clear();
        EXPECT_FALSE(manager_->_saveProject(c.target));
        EXPECT_EQ(bytesOf(file), before);
        EXPECT_EQ(manager_->pathToOpenProject(), file);
        EXPECT_EQ(manager_->projectTitle(), QStringLiteral("show"));
        EXPECT_EQ(manager_->recentProjects(), recent);
        EXPECT_EQ(defaults_->stringForKey(QStringLiteral("lastProjectFile")), file);
        EXPECT_EQ(alerts_, QStringList{QStringLiteral("Couldn't Save Project")});
        // Hidden files are listed as well, so a temporary file left behind by a failed save would
        // be noticed even if its name began with a dot.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("show.mirx6")});
    }
    // The folder must be writable again before the temporary directory can delete what is in it.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(ProjectFileManagerTest, FilesThatGiveNothingToLoadLeaveTheWorkspaceAsItWas)
{
    // The bytes of a valid project. Half of them make the truncated case, and all of them under
    // the name show.txt prove that the extension alone is enough for a refusal.
    QByteArray full;
    {
        const QString p = path(QStringLiteral("full.mirx6"));
        writeProject(p, qint64(2));
        full = bytesOf(p);
    }
    const struct {
        const char* name;
        const char* file;
        QByteArray bytes;
        const char* alert;
    } cases[] = {
        {"truncated", "cut.mirx6", full.left(full.size() / 2), "Couldn't Open Project"},
        {"not a property list", "text.mirx6", QByteArray("just some words\n"), "Couldn't Open Project"},
        {"empty", "empty.mirx6", QByteArray(), "Couldn't Open Project"},
        {"root is no dictionary", "array.mirx6",
         PLPropertyList::write(QVariantList{qint64(1)}, PLPropertyListFormat::XML), "Couldn't Open Project"},
        {"format number that is no number", "word.mirx6",
         PLPropertyList::write(QVariantMap{{QStringLiteral("pvn"), QStringLiteral("two")}}, PLPropertyListFormat::XML),
         "Project Conversion Warning"},
        {"format number 0", "zero.mirx6",
         PLPropertyList::write(QVariantMap{{QStringLiteral("pvn"), qint64(0)}}, PLPropertyListFormat::XML),
         "Project Conversion Warning"},
        {"no project extension", "show.txt", full, "Not a project"},
    };
    // A project is opened first, so there is a path that a refused file could wrongly replace.
    const QString open = path(QStringLiteral("open.mirx6"));
    ASSERT_TRUE(manager_->_saveProject(open));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QString::fromLatin1(c.file));
        writeBytes(p, c.bytes);
        ws_.calls.clear();
        alerts_.clear();
        manager_->openPath(p);
        EXPECT_EQ(alerts_, QStringList{QString::fromLatin1(c.alert)});
        // Not a single logged callback may run. The file has to be judged before the open sequence
        // pauses media or clears anything, or a bad file would cost the user the project that is
        // open.
        EXPECT_TRUE(ws_.calls.isEmpty()) << qPrintable(ws_.calls.join(QLatin1Char(',')));
        EXPECT_EQ(manager_->pathToOpenProject(), open);
        EXPECT_EQ(bytesOf(p), c.bytes);
    }
}

// Unlike the files above, these have usable sections. The readable ones are loaded and the
// problems are gathered into one alert, even when two sections are wrong, as in the second case.
TEST_F(ProjectFileManagerTest, FilesWithPartsItCannotReadOpenWhatItCanAndTellOnce)
{
    struct Case {
        const char* name;
        QVariantMap dict;
        bool pagesThrow;
        // The load calls expected, in order. A section that is missing or has the wrong type gets
        // no load call; one that throws is listed, since the fake logs before throwing.
        QStringList loaded;
        const char* told;   // a word of the one message
    };
    const Case cases[] = {
        {"a newer format",
         {{QStringLiteral("pvn"), qint64(3)}, {QStringLiteral("_prsts"), ws_.presets}, {QStringLiteral("_projPages"), ws_.pages},
          {QStringLiteral("_future"), QStringLiteral("x")}},
         false,
         {QStringLiteral("presets.load"), QStringLiteral("pages.load")},
         "newer"},
        {"sections that are no dictionaries",
         {{QStringLiteral("pvn"), qint64(2)}, {QStringLiteral("_prsts"), QStringLiteral("oops")},
          {QStringLiteral("_vidins"), QVariantList{}}, {QStringLiteral("_projPages"), ws_.pages}},
         false,
         {QStringLiteral("pages.load")},
         "presets"},
        {"pages that throw",
         {{QStringLiteral("pvn"), qint64(2)}, {QStringLiteral("_prsts"), ws_.presets}, {QStringLiteral("_projPages"), ws_.pages}},
         true,
         {QStringLiteral("presets.load"), QStringLiteral("pages.load")},
         "bad page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QStringLiteral("odd.mirx6"));
        ASSERT_TRUE(PLPropertyList::writeFile(p, c.dict, PLPropertyListFormat::XML));
        const QByteArray before = bytesOf(p);
        ws_.pagesThrow = c.pagesThrow;
        ws_.calls.clear();
        alerts_.clear();
        messages_.clear();
        manager_->openPath(p);
        QStringList loads;
        for (const QString& call : ws_.calls)
            if (call.endsWith(QLatin1String(".load")))
                loads << call;
        EXPECT_EQ(loads, c.loaded);
        // An ASSERT, because first() on an empty list in the next line would be undefined
        // behaviour.
        ASSERT_EQ(alerts_.size(), 1);
        EXPECT_TRUE(messages_.first().contains(QString::fromLatin1(c.told))) << qPrintable(messages_.first());
        // The bulk load has to be ended even when the page load throws, or the workspace would
        // stay in that mode.
        EXPECT_TRUE(ws_.calls.contains(QStringLiteral("bulk-")));
        // A newer format opens unsaved: no save writes the older format over it.
        EXPECT_EQ(manager_->pathToOpenProject(), c.dict.value(QStringLiteral("pvn")).toLongLong() > 2 ? QString() : p);
        // Opening must leave the file's bytes alone, also when parts of it could not be read.
        EXPECT_EQ(bytesOf(p), before);   // only a save of the user's writes it
    }
}

TEST_F(ProjectFileManagerTest, OlderFilesAreConvertedIntoCopiesThatOpen)
{
    // Converters that write a current copy beside their input, as the real ones do.
    QStringList converted;
    // Builds a converter. Name, pattern and number are captured by value because the returned
    // function outlives this call, while converted is captured by reference so that the runs add
    // to one list.
    const auto converter = [&](const char* name, const char* pattern, const QVariant& pvn) {
        return [&, name, pattern, pvn](const QString& input) -> QString {
            converted << QString::fromLatin1(name);
            const QFileInfo in(input);
            // For old.mirx the base name "old" gives old-b8.mirx5. The next converter takes
            // "old-b8" from that and writes old-b8-updated.mirx6.
            const QString out = in.absolutePath() + QLatin1Char('/') + QString::fromLatin1(pattern).arg(in.completeBaseName());
            // The copy holds nothing but the name of its converter, so the presets loaded at the
            // end show which step wrote the file that was opened.
            QVariantMap d{{QStringLiteral("_prsts"), QVariantMap{{QStringLiteral("from"), QString::fromLatin1(name)}}}};
            if (pvn.isValid())
                d.insert(QStringLiteral("pvn"), pvn);
            // An empty string means that there is no copy.
            return PLPropertyList::writeFile(out, d, PLPropertyListFormat::XML) ? out : QString();
        };
    };
    auto parts = ws_.parts();
    parts.convertB7ProjectFile = converter("b7", "%1-b8.mirx5", qint64(1));
    parts.convertM5ProjectFile = converter("m5", "%1-updated.mirx6", qint64(2));
    parts.convertOldMidiChProjectFile = converter("midi", "%1-updated.mirx5", qint64(1));
    manager_->setParts(parts);

    struct Case {
        const char* file;
        QVariant pvn;
        bool withSnapshot;
        QStringList conversions;
        const char* opened;   // empty: unsaved
        const char* from;
        bool snapshotTriggered;
    };
    // old.mirx needs two steps because the first one gives a .mirx5. A .mirx6 without a format
    // number goes to the midi converter, and its .mirx5 copy opens without a further step. The
    // snapshot is used for one.MIRX6, converted because of its number, but not for old.mirx and
    // five.mirx5, converted because of their extension.
    const Case cases[] = {
        {"old.mirx", qint64(1), true, {QStringLiteral("b7"), QStringLiteral("m5")}, "old-b8-updated.mirx6", "m5", false},
        {"five.mirx5", qint64(1), true, {QStringLiteral("m5")}, "five-updated.mirx6", "m5", false},
        {"nopvn.mirx6", QVariant(), false, {QStringLiteral("midi")}, "nopvn-updated.mirx5", "midi", false},
        {"one.MIRX6", qint64(1), true, {QStringLiteral("m5")}, "one-updated.mirx6", "m5", true},
        {"current.mirx6", qint64(2), true, {}, "current.mirx6", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString p = path(QString::fromLatin1(c.file));
        writeProject(p, c.pvn);
        const QByteArray before = bytesOf(p);
        converted.clear();
        ws_.calls.clear();
        // Emptied after the file has been written, so that a tag left by the previous case cannot
        // pass for this one's.
        ws_.presets.clear();
        const QVariantMap snap{{QStringLiteral("lastPresetName"), QStringLiteral("snap")}};
        manager_->_openProject(p, c.withSnapshot ? std::optional<QVariantMap>(snap) : std::nullopt, false);
        EXPECT_EQ(converted, c.conversions);
        EXPECT_EQ(manager_->pathToOpenProject(), path(QString::fromLatin1(c.opened)));
        // The recent list gets the converted copy, not the older file that was asked for.
        EXPECT_EQ(manager_->recentProjects().value(0), path(QString::fromLatin1(c.opened)));
        if (c.from) {
            EXPECT_EQ(ws_.presets.value(QStringLiteral("from")).toString(), QString::fromLatin1(c.from));
        }
        EXPECT_EQ(ws_.calls.contains(QStringLiteral("trigger snapshot")), c.snapshotTriggered);
        EXPECT_EQ(bytesOf(p), before);   // the file opened is never changed
    }

    // A conversion that gives no copy: by format number the file loads unconverted and unsaved;
    // by extension nothing loads.
    parts.convertM5ProjectFile = [](const QString&) { return QString(); };
    // parts is this test's own copy, so the replaced converter takes effect only once the set is
    // handed over again.
    manager_->setParts(parts);
    const QString one = path(QStringLiteral("declined.mirx6"));
    writeProject(one, qint64(1));
    ws_.calls.clear();
    manager_->openPath(one);
    // The project has no path, so a plain save asks for one and cannot write the current format
    // over the older file.
    EXPECT_TRUE(manager_->pathToOpenProject().isEmpty());
    EXPECT_EQ(manager_->projectTitle(), QStringLiteral("<Unsaved Project>"));
    EXPECT_TRUE(ws_.calls.contains(QStringLiteral("presets.load")));
    const QString five = path(QStringLiteral("declined.mirx5"));
    writeProject(five, qint64(1));
    ws_.calls.clear();
    manager_->openPath(five);
    EXPECT_FALSE(ws_.calls.contains(QStringLiteral("presets.load")));
    // The old content is cleared even though nothing is loaded in its place.
    EXPECT_TRUE(ws_.calls.contains(QStringLiteral("presets.new")));
}

// The rules in order of strength: the setting turned off stops everything, installation mode takes
// the first preset, then comes a snapshot, then the last preset by name, and the first preset if
// that name is unknown.
TEST_F(ProjectFileManagerTest, StartingPresetRules)
{
    const QString file = path(QStringLiteral("start.mirx6"));
    writeProject(file, qint64(2));
    struct Case {
        const char* name;
        QVariant triggerOnOpen;   // invalid: missing
        bool installation;
        const char* lastPreset;
        bool snapshot;
        const char* expected;     // null: nothing triggered
    };
    const Case cases[] = {
        {"missing setting is stored as on", QVariant(), false, "Outro", false, "trigger Outro"},
        {"off", QVariant(false), false, "Outro", true, nullptr},
        {"snapshot wins", QVariant(true), false, "Outro", true, "trigger snapshot"},
        {"installation mode: the first, even with a snapshot", QVariant(true), true, "Outro", true, "trigger first"},
        {"no preset of that name", QVariant(true), false, "Gone", false, "trigger first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the first case this passes an invalid value, which stands for a missing setting.
        defaults_->setObject(c.triggerOnOpen, QStringLiteral("triggerPresetOnOpen"));
        defaults_->setBool(c.installation, QStringLiteral("installationMode"));
        defaults_->setObject(QString::fromLatin1(c.lastPreset), QStringLiteral("lastPresetName"));
        ws_.calls.clear();
        // The snapshot is an empty map in a filled optional: being given is what counts, not what
        // it holds.
        manager_->_openProject(file, c.snapshot ? std::optional<QVariantMap>(QVariantMap{}) : std::nullopt, false);
        QStringList triggers;
        for (const QString& call : ws_.calls)
            if (call.startsWith(QLatin1String("trigger ")) && call != QLatin1String("trigger nil"))
                triggers << call;
        EXPECT_EQ(triggers, c.expected ? QStringList{QString::fromLatin1(c.expected)} : QStringList{});
        // For the first case this proves that the open itself stored the missing setting.
        EXPECT_TRUE(defaults_->hasKey(QStringLiteral("triggerPresetOnOpen")));
    }
}

// Without a snapshot the old layers are kept until it is known what starts. If the starting preset
// will rebuild them, they wait for its restore; otherwise they are replaced after the trigger.
// With a snapshot they are replaced at once.
TEST_F(ProjectFileManagerTest, TheLayersWaitForAStartingPresetThatRebuildsThem)
{
    const QString file = path(QStringLiteral("layers.mirx6"));
    writeProject(file, qint64(2));
    bool rebuilds = false;
    auto parts = ws_.parts();
    parts.layersNewProjectKeepingLayers = [this] { ws_.calls << QStringLiteral("layers.keep"); };
    // Captured by reference, so each case can change the answer without handing over the parts
    // again.
    parts.startingPresetRebuildsLayers = [&rebuilds] { return rebuilds; };
    parts.layersAwaitStartingRestore = [this] { ws_.calls << QStringLiteral("layers.await"); };
    manager_->setParts(parts);
    // The fake has no preset "Gone", so the cases that start a preset all log "trigger first".
    defaults_->setObject(QStringLiteral("Gone"), QStringLiteral("lastPresetName"));
    struct Case {
        const char* name;
        bool triggerOnOpen, snapshot, rebuilds;
        QStringList expected;   // the layer list's and the triggers' calls, in order
    };
    // In the third case the preset would rebuild the layers, but none is started, so waiting would
    // leave the old layers in place; they are replaced instead.
    const Case cases[] = {
        {"the preset's restore rebuilds them", true, false, true,
         {QStringLiteral("layers.keep"), QStringLiteral("trigger nil"), QStringLiteral("trigger first"),
          QStringLiteral("layers.await")}},
        {"a preset that leaves the layers", true, false, false,
         {QStringLiteral("layers.keep"), QStringLiteral("trigger nil"), QStringLiteral("trigger first"),
          QStringLiteral("layers.new")}},
        {"no starting preset", false, false, true,
         {QStringLiteral("layers.keep"), QStringLiteral("trigger nil"), QStringLiteral("layers.new")}},
        {"a workspace snapshot", true, true, true,
         {QStringLiteral("layers.new"), QStringLiteral("trigger nil"), QStringLiteral("trigger snapshot")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults_->setBool(c.triggerOnOpen, QStringLiteral("triggerPresetOnOpen"));
        rebuilds = c.rebuilds;
        ws_.calls.clear();
        manager_->_openProject(file, c.snapshot ? std::optional<QVariantMap>(QVariantMap{}) : std::nullopt, false);
        QStringList seen;
        for (const QString& call : ws_.calls)
            if (call.startsWith(QLatin1String("layers.")) || call.startsWith(QLatin1String("trigger ")))
                seen << call;
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(ProjectFileManagerTest, PresentAsNewProjectLoadsButStaysUnsaved)
{
    const QString demo = path(QStringLiteral("Demo.mirx6"));
    writeProject(demo, qint64(2));
    // The last argument asks for a new project: the content is loaded, but path, title and recent
    // list stay as if no file had been opened, so a save cannot land on the demo file.
    manager_->_openProject(demo, std::nullopt, true);
    EXPECT_TRUE(ws_.calls.contains(QStringLiteral("presets.load")));
    EXPECT_TRUE(manager_->pathToOpenProject().isEmpty());
    EXPECT_EQ(manager_->projectTitle(), QStringLiteral("<Unsaved Project>"));
    EXPECT_TRUE(manager_->recentProjects().isEmpty());
}

TEST_F(ProjectFileManagerTest, RevertRevealAndSaveOfAnUnsavedProject)
{
    int panels = 0;
    auto parts = ws_.parts();
    QStringList revealed;
    parts.revealInFileManager = [&](const QString& p) { revealed << p; };
    // The first call returns an empty path, which means cancelled. Later calls return "chosen"
    // without an extension, and the save turns it into chosen.mirx6.
    parts.runSavePanel = [&](const QString& start) {
        ++panels;
        EXPECT_FALSE(start.isEmpty());
        return panels == 1 ? QString() : path(QStringLiteral("chosen"));
    };
    manager_->setParts(parts);
    defaults_->setObject(dir_.path(), QStringLiteral("lastBrowsedProjectFolder"));
    // The standard defaults are shared by the process and outlive this test, so the key is removed
    // again at the end.
    UserDefaults::standardUserDefaults().setObject(dir_.path(), QStringLiteral("lastBrowsedProjectFolder"));

    ws_.calls.clear();
    // With no file to go back to, revert must not touch the workspace, and reveal reports false.
    manager_->revert();
    EXPECT_TRUE(ws_.calls.isEmpty());
    EXPECT_FALSE(manager_->revealProjectInFinder());
    manager_->save();   // unsaved: the panel, cancelled
    EXPECT_EQ(panels, 1);
    EXPECT_TRUE(manager_->pathToOpenProject().isEmpty());
    manager_->save();
    // The save is completed some time after the panel has returned, so the path is polled for.
    ASSERT_TRUE(PLWaitFor([&] { return !manager_->pathToOpenProject().isEmpty(); }));
    EXPECT_EQ(manager_->pathToOpenProject(), path(QStringLiteral("chosen.mirx6")));
    EXPECT_TRUE(manager_->revealProjectInFinder());
    EXPECT_EQ(revealed, QStringList{path(QStringLiteral("chosen.mirx6"))});
    ws_.calls.clear();
    manager_->revert();
    EXPECT_TRUE(ws_.calls.contains(QStringLiteral("presets.load")));

    // Save As over an existing file asks; "No" shows the panel again.
    answer_ = 1001;
    panels = 1;
    int before = panels;
    // before is 1. The first panel makes the count 2 and returns the existing file, the "No"
    // brings up a second panel, and that one makes it 3 and cancels, which ends the loop. Hence
    // before + 2 below.
    parts.runSavePanel = [&](const QString&) { return ++panels == before + 1 ? path(QStringLiteral("chosen.mirx6")) : QString(); };
    manager_->setParts(parts);
    alerts_.clear();
    manager_->saveAs();
    EXPECT_EQ(alerts_, QStringList{QStringLiteral("Warning")});
    EXPECT_EQ(panels, before + 2);
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("lastBrowsedProjectFolder"));
}

// A missing file may come back, for instance with its disk, so the entry is not dropped from the
// list.
TEST_F(ProjectFileManagerTest, RecentEntryThatIsGoneSaysSoAndStaysListed)
{
    const QString gone = path(QStringLiteral("gone.mirx6"));
    manager_->addProjectToRecent(gone);
    manager_->fileMenuRecentProjectUsed(gone);
    EXPECT_EQ(alerts_, QStringList{QStringLiteral("Project not found")});
    EXPECT_EQ(manager_->recentProjects(), QStringList{gone});

    const QString there = path(QStringLiteral("there.mirx6"));
    writeProject(there, qint64(2));
    alerts_.clear();
    answer_ = 1002;   // "No"
    manager_->fileMenuRecentProjectUsed(there);
    EXPECT_EQ(alerts_, QStringList{QStringLiteral("Warning!")});
    answer_ = 1000;
    // The same entry with the other reply. The open comes after the menu delay, so the result is
    // waited for.
    manager_->fileMenuRecentProjectUsed(there);
    ASSERT_TRUE(PLWaitFor([&] { return manager_->pathToOpenProject() == there; }));
}

// No fixture is needed, because the function is static and works without a manager.
TEST(ProjectFileManagerFolders, DefaultProjectFolderIsMadeUnderDocuments)
{
    QTemporaryDir home;
    // HOME belongs to the whole process. It is pointed at a temporary folder so that the user's
    // own Documents stays untouched, and it is put back before the checks.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    // A remembered folder would be returned in place of the default one.
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("lastBrowsedProjectFolder"));
    const QString folder = ProjectFileManager::_lastBrowsedProjectFolder();
    qputenv("HOME", oldHome);
    // The slash at the end is part of the result.
    EXPECT_EQ(folder, home.path() + QStringLiteral("/Documents/Mirx Projects/"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// A child process saves the project over and over (two versions in turn) until it is killed;
// what is left is always one whole version.
TEST(ProjectFileManagerKill, AKillDuringASaveLeavesTheOldFileOrTheNewOne)
{
    // The variable decides which role this process plays. It is unset in a normal run, which makes
    // that process the parent; the parent sets it for the child to the file to be saved.
    const QByteArray target = qgetenv("MIRX_TEST_SAVE_LOOP");
    if (!target.isEmpty()) {
        // The child: big enough that a save takes a while.
        UserDefaults d(QString::fromLocal8Bit(target) + QStringLiteral(".defaults.plist"));
        ProjectFileManager m(&d);
        QVariantList clips;
        for (int i = 0; i < 20000; ++i)
            clips.append(QVariantMap{{QStringLiteral("name"), QStringLiteral("clip %1").arg(i)}});
        ProjectFileManager::Parts parts;
        int version = 0;
        // version and clips are captured by reference, so each save sees the number as it was last
        // changed.
        parts.pagesSnapshot = [&]() -> std::optional<QVariantMap> {
            return QVariantMap{{QStringLiteral("version"), qint64(version)}, {QStringLiteral("contents"), clips}};
        };
        m.setParts(parts);
        // There is no way out of this loop: the child runs until it is killed, and the code after
        // the if belongs to the parent.
        for (;;) {
            // Switches between 1 and 0, starting with 1, so two saves in a row differ.
            version = 1 - version;
            m._saveProject(QString::fromLocal8Bit(target));
        }
    }
    // The folder belongs to the parent. A killed child runs no destructors, so whatever it leaves
    // here is deleted together with the folder.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("show.mirx6"));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MIRX_TEST_SAVE_LOOP"), file);
        child.setProcessEnvironment(env);
        // The filter keeps the child to this one test, and the variable set above sends it into
        // the save loop.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ProjectFileManagerKill.AKillDuringASaveLeavesTheOldFileOrTheNewOne")});
        ASSERT_TRUE(child.waitForStarted());
        // Some saves have been made, and one is under way most of the time.
        ASSERT_TRUE(PLWaitFor([&] { return QFileInfo(file).size() > 0; }, std::chrono::seconds(30)));
        // The condition is never true, so this is a plain pause: 100, 137, 174, 211 and 248 ms
        // over the five rounds. The changing length lets the kill fall at different points of a
        // save.
        PLWaitFor([] { return false; }, std::chrono::milliseconds(100 + 37 * round));
        ::kill(pid_t(child.processId()), SIGKILL);
        // Once the child has ended, nothing changes the file any more while it is read.
        child.waitForFinished();
        const QVariantMap root = PLPropertyList::readFile(file).toMap();
        const QVariantMap pages = root.value(QStringLiteral("_projPages")).toMap();
        // The full count is the real proof of a whole file. A file that cannot be parsed gives 0
        // clips here, whereas the version below would read as 0 even if it were missing.
        EXPECT_EQ(pages.value(QStringLiteral("contents")).toList().size(), 20000);
        const qint64 version = pages.value(QStringLiteral("version")).toLongLong();
        EXPECT_TRUE(version == 0 || version == 1);
        EXPECT_EQ(root.value(QStringLiteral("pvn")), QVariant(qint64(2)));
    }
}
