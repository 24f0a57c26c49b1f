/*
 * Checks the project's plugin list: naming, restoring, deleting, pasting, templates, menus, the
 * panel and the windows. FakePlugin carries one content string through its snapshots and logs its
 * teardown in a static list. The fixture points the support and data folders at a temporary one,
 * registers a factory per kind and makes the main list with an undo history of its own. A typical
 * test fills the list through add, runs one operation and compares "name:kind:content" strings,
 * often again after undo and redo. The teardown log outlives a plugin and a test, so it has to be
 * cleared before the operation under test.
 */
#include "plugins/core/ProjPlugins.h"

#include "platform/foundation/PLPropertyList.h"
#include "plugins/core/PLPlugin.h"
#include "plugins/core/PluginListView.h"
#include "plugins/core/ProjPluginsPanel.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "project/templates/PluginTemplateManager.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/workspace/DragTabWindow.h"
#include "ui/workspace/models/PLMenuRep.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

// gtest finds this by argument-dependent lookup and then prints strings as text when a check
// fails. It has to stand in the global namespace, where QString lives, and not in the unnamed one
// below.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A plugin of any kind of the table, with one content value that travels in its snapshot.
class FakePlugin : public PLPlugin {
public:
    // The base name is set before a unique name is asked for: the generator gets only the plugin,
    // and its answer builds on that name, "LFO" first and then "LFO 2".
    FakePlugin(const QString& className, const QString& base) : className_(className)
    {
        auto* view = new QLabel(base);
        view->resize(200, 120);
        setContentView(view);
        setBasePluginName(base);
        setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
    }
    QString pluginClassName() const override { return className_; }
    QVariantMap createSnapshot() override
    {
        QVariantMap s = PLPlugin::createSnapshot();
        // A plugin already torn down answers an empty base snapshot; adding the content would make
        // it look like one worth restoring.
        if (!s.isEmpty())
            s.insert("content", content);
        return s;
    }
    void loadSnapshot(const QVariantMap& s) override
    {
        PLPlugin::loadSnapshot(s);
        // A snapshot without the key leaves the content as it is.
        if (s.contains("content"))
            content = s.value("content").toString();
    }
    void prepareToBeDeleted() override
    {
        if (const auto list = ProjPlugins::mainInstance()) {
            // The list's lock must be free while a plugin tears down (it may look other plugins up).
            auto g = list->pluginArray().tryWriteGuard();
            // Trying the lock answers at once, where a plain lock could hang if the list still
            // held it. The guard is let go at the end of this block, before the base class tears
            // down.
            lockWasFree = bool(g);
        }
        teardowns().append(pluginName());
        PLPlugin::prepareToBeDeleted();
    }
    // The prefix keeps this notice apart from the teardown of the same plugin, since both go into
    // one log.
    void applicationWillTerminateNotification() override { teardowns().append("quit " + pluginName()); }
    static QStringList& teardowns()
    {
        static QStringList t;
        return t;
    }

    QString content;
    // Says something only for a plugin that was torn down; it is false before that too.
    bool lockWasFree = false;

private:
    QString className_;
};

// The name a factory is registered under and the name its plugins are built from: a "DataLooper"
// starts out as "Data Looper".
struct Kind {
    const char* className;
    const char* base;
};
// SetUp registers factories for these kinds only. A test that wants another one, such as
// MediaBrowser, has to register it itself.
const Kind kKinds[] = {{"LFOPlugin", "LFO"},
                       {"ClockPlugin", "Clock"},
                       {"ControlSurface", "Control Surface"},
                       {"DataLooper", "Data Looper"}};

// A class outside the table answers a null string, so add is meant for the kinds above.
QString baseOf(const QString& className)
{
    for (const Kind& k : kKinds)
        if (className == k.className)
            return k.base;
    return {};
}

class ProjPluginsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(support.isValid());
        // Kept in the order of kFolderVariables, because TearDown puts the values back by index.
        for (const char* name : kFolderVariables)
            saved.append(qgetenv(name));
        qputenv("MIRX_SUPPORT_DIR", support.filePath("support").toUtf8());
        // The trash lives here: it must exist, or the trash is made in the working folder.
        ASSERT_TRUE(QDir().mkpath(support.filePath("data")));
        qputenv("XDG_DATA_HOME", support.filePath("data").toUtf8());
        // The templates of this test's folder, not of the first test's.
        PluginTemplateManager::_resetForTests();
        for (const Kind& k : kKinds) {
            const QString cls = k.className, base = k.base;
            // The strings are captured by value: the factory is called long after this loop's
            // variables are gone.
            PLRegisterPluginFactory(cls, [cls, base] { return std::make_shared<FakePlugin>(cls, base); });
        }
        list = ProjPlugins::makeMainInstance();
        list->setUndoManagerForTests(&undo);
        FakePlugin::teardowns().clear();
    }
    void TearDown() override
    {
        ProjPlugins::_resetForTests();
        PLClearPluginFactoriesForTests();
        // The windows are reached through a static call, so one left open here would still turn up
        // in the next test.
        for (DragTabWindow* w : DragTabWindow::allWindows())
            delete w;
        // The loop runs over the saved values and not over the table, as a failed first check in
        // SetUp leaves none saved and TearDown still runs. qgetenv answers an empty value for a
        // variable that is not set, so an empty one is unset again.
        for (qsizetype i = 0; i < saved.size(); ++i)
            if (saved.at(i).isEmpty())
                qunsetenv(kFolderVariables[i]);
            else
                qputenv(kFolderVariables[i], saved.at(i));
        // The folders are back by now, so the next use of the manager starts from them and not
        // from the temporary folder, which goes with this fixture.
        PluginTemplateManager::_resetForTests();
    }

    static constexpr const char* kFolderVariables[] = {"MIRX_SUPPORT_DIR", "XDG_DATA_HOME"};
    QList<QByteArray> saved;

    // A plugin of the kind added to the list, renamed when a name is given.
    std::shared_ptr<FakePlugin> add(const QString& className, const QString& name = {}, const QString& content = {})
    {
        // Goes round the factory and the undo history: the plugin is made here and put straight
        // into the list, so filling the list leaves no undo step and later checks of canUndo speak
        // for the tested operation alone.
        auto p = std::make_shared<FakePlugin>(className, baseOf(className));
        if (!name.isEmpty())
            p->setPluginName(name);
        p->content = content;
        list->pluginArray().lockAddObject(p);
        return p;
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto& p : list->plugins())
            out.append(p->pluginName());
        return out;
    }
    // "name:kind:content" of every plugin, in list order.
    QStringList state() const
    {
        QStringList out;
        // The cast holds because add and the factories of these tests make nothing but
        // FakePlugins.
        for (const auto& p : list->plugins())
            out.append(p->pluginName() + ":" + p->pluginClassName() + ":" + static_cast<FakePlugin&>(*p).content);
        return out;
    }
    // Row numbers are list positions; a name not in the list gives -1.
    int rowOf(const QString& name) const { return int(names().indexOf(name)); }

    QTemporaryDir support;
    // Declared before the list and so destroyed after it, since the list was given a pointer to
    // it.
    PLUndoManager undo;
    std::shared_ptr<ProjPlugins> list;
};

} // namespace

TEST_F(ProjPluginsTest, NewPluginsTakeTheBaseNameElseTheFirstFreeNumber)
{
    struct Case {
        const char* what;
        QList<std::pair<QString, QString>> existing;   // kind, name
        QString kind;
        QString expected;
    };
    // Numbers start at 2 and the first free one is used, so "LFO" and "LFO 3" leave "LFO 2". A
    // control surface gets underscores only once it needs a number; its bare base name keeps the
    // space. A name is taken whatever kind holds it: an LFO called "Control_Surface_2" pushes the
    // surface on to 3.
    const Case cases[] = {
        {"LFO and LFO 2 taken", {{"LFOPlugin", "LFO"}, {"LFOPlugin", "LFO 2"}}, "LFOPlugin", "LFO 3"},
        {"only LFO 2 taken", {{"LFOPlugin", "LFO 2"}}, "LFOPlugin", "LFO"},
        {"a gap is filled", {{"LFOPlugin", "LFO"}, {"LFOPlugin", "LFO 3"}}, "LFOPlugin", "LFO 2"},
        {"names compare exactly", {{"LFOPlugin", "lfo"}}, "LFOPlugin", "LFO"},
        {"surface base taken", {{"ControlSurface", "Control Surface"}}, "ControlSurface", "Control_Surface_2"},
        {"surface base free", {{"ControlSurface", "Control_Surface_2"}}, "ControlSurface", "Control Surface"},
        {"surface numbers skip taken ones",
         {{"ControlSurface", "Control Surface"}, {"LFOPlugin", "Control_Surface_2"}},
         "ControlSurface",
         "Control_Surface_3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->deleteAllPlugins();
        for (const auto& [kind, name] : c.existing)
            add(kind, name);
        // No name is passed, so this is the one generated in the constructor, before the plugin
        // itself was in the list.
        EXPECT_EQ(add(c.kind)->pluginName(), c.expected);
    }

    list->deleteAllPlugins();
    // These count as taken even in an empty list, so numbering starts at 2 straight away.
    for (const char* reserved : {"Layers", "Mouse"}) {
        EXPECT_FALSE(ProjPlugins::isThisNameUnique(reserved)) << reserved;
        EXPECT_EQ(ProjPlugins::generateUniqueNameForPluginBaseName(reserved, false), QString(reserved) + " 2");
    }
    EXPECT_FALSE(ProjPlugins::isThisNameUnique(QString()));
    // With no base there is nothing to number, and the answer is null rather than a bare number.
    EXPECT_TRUE(ProjPlugins::generateUniqueNameForPluginBaseName(QString(), false).isNull());
    add("LFOPlugin", "Beat");
    EXPECT_EQ(ProjPlugins::findPluginNamed("Beat")->pluginName(), "Beat");
    EXPECT_FALSE(ProjPlugins::findPluginNamed("beat"));
}

// Stored entries are matched with existing plugins by kind and name, then by kind alone; after
// that the rest is created or torn down. In the first case entry B takes plugin B, entry A finds
// no namesake and takes C, the spare LFO, which is renamed, and Clock fits no entry and goes.
TEST_F(ProjPluginsTest, RestoringReusesPluginsByKindAndNameThenByKind)
{
    struct Entry {
        QString kind, name, content;
    };
    struct Case {
        const char* what;
        QList<std::pair<QString, QString>> existing;   // kind, name
        // An invalid variant means the key is left out of the snapshot, which is a case apart from
        // a stored 0.
        QVariant restPlugins;
        QList<Entry> entries;
        QStringList expected;   // sorted by name
        QStringList reused;     // existing names whose plugin object is still in the list
        QStringList tornDown;
    };
    // In the fourth case the stored kind "DataRecorder" comes back as a DataLooper, while an
    // unregistered kind and an entry without a kind make nothing. In the last case the LFO called
    // X becomes A although a clock holds that name; the clock is reused for the other entry and
    // becomes "Clock", so both objects survive under new names.
    const Case cases[] = {
        {"by name, then by kind; the rest torn down",
         {{"LFOPlugin", "B"}, {"LFOPlugin", "C"}, {"ClockPlugin", "Clock"}},
         1,
         {{"LFOPlugin", "A", "a"}, {"LFOPlugin", "B", "b"}},
         {"A:LFOPlugin:a", "B:LFOPlugin:b"},
         {"B", "C"},
         {"Clock"}},
        {"RestPlugins 0 changes nothing", {{"LFOPlugin", "B"}}, 0, {{"ClockPlugin", "X", "x"}}, {"B:LFOPlugin:"}, {"B"}, {}},
        {"no RestPlugins changes nothing", {{"LFOPlugin", "B"}}, QVariant(), {{"ClockPlugin", "X", "x"}}, {"B:LFOPlugin:"}, {"B"}, {}},
        {"missing kinds are created, unknown ones dropped",
         {},
         1,
         {{"DataRecorder", "Loop", "l"}, {"NoSuchPlugin", "N", "n"}, {"", "E", "e"}, {"ClockPlugin", "Clock", "c"}},
         {"Clock:ClockPlugin:c", "Loop:DataLooper:l"},
         {},
         {}},
        {"a reused plugin takes its stored name from another holder",
         {{"ClockPlugin", "A"}, {"LFOPlugin", "X"}},
         1,
         {{"LFOPlugin", "A", "a"}, {"ClockPlugin", "Clock", "c"}},
         {"A:LFOPlugin:a", "Clock:ClockPlugin:c"},
         {"A", "X"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->deleteAllPlugins();
        QList<std::shared_ptr<FakePlugin>> before;
        for (const auto& [kind, name] : c.existing)
            before.append(add(kind, name));
        // Emptying the list has just logged the plugins of the case before; only the teardowns of
        // the restore are to be compared.
        FakePlugin::teardowns().clear();
        QVariantList snaps;
        for (const Entry& e : c.entries) {
            QVariantMap s{{"name", e.name}, {"content", e.content}, {"RestWin", false}};
            if (!e.kind.isEmpty())
                s.insert("kind", e.kind);
            snaps.append(s);
        }
        QVariantMap snapshot{{"snapArray", snaps}};
        if (c.restPlugins.isValid())
            snapshot.insert("RestPlugins", c.restPlugins);
        list->loadSnapshot(snapshot);

        // Sorted, because the order of the list after a restore is not what is checked here.
        QStringList got = state();
        got.sort();
        EXPECT_EQ(got, c.expected);
        QStringList kept;
        // Compared by pointer and reported under the old name: a reused plugin may have a new name
        // by now, and a new object with the old name must not count.
        for (const auto& p : before)
            if (list->pluginArray().lockContainsIdenticalPtr(p))
                kept.append(c.existing.at(before.indexOf(p)).second);
        EXPECT_EQ(kept, c.reused);
        EXPECT_EQ(FakePlugin::teardowns(), c.tornDown);
    }
}

TEST_F(ProjPluginsTest, SnapshotRoundTripKeepsEveryPluginAndTheRestoreFlag)
{
    add("LFOPlugin", "A", "1");
    add("ClockPlugin", "Clock", "2");
    const QVariantMap snap = list->createSnapshot();
    EXPECT_EQ(snap.value("RestPlugins").toLongLong(), 1);
    EXPECT_EQ(snap.value("snapArray").toList().size(), 2);
    // The trip through XML makes sure that the snapshot holds only values that survive in a
    // property list, and that the restore accepts them as they are read back.
    const QVariantMap reread = PLPropertyList::read(PLPropertyList::write(snap, PLPropertyListFormat::XML)).toMap();
    list->deleteAllPlugins();
    list->loadSnapshot(reread);
    EXPECT_EQ(state(), (QStringList{"A:LFOPlugin:1", "Clock:ClockPlugin:2"}));
    list->setRestorePlugins(false);
    // A flag that is off is stored by leaving the key out, which a restore takes as "change
    // nothing".
    EXPECT_FALSE(list->createSnapshot().contains("RestPlugins"));
}

TEST_F(ProjPluginsTest, DeletingTwoPluginsUndoesAndRedoesAsOneStep)
{
    add("LFOPlugin", "A", "a");
    add("LFOPlugin", "B", "b");
    // The pointer is kept past the deletion, so the old object stays alive and the plugin made by
    // undo cannot get the same address; the comparison with it below relies on that.
    const auto c = add("ClockPlugin", "C", "c");
    add("LFOPlugin", "D", "d");
    c->openInNewWindow();
    ASSERT_TRUE(c->dragTabWindow());
    const QStringList before = state();

    list->setSelectedRows({rowOf("B"), rowOf("C")});
    list->deleteSelectedPluginsUsed();
    EXPECT_EQ(state(), (QStringList{"A:LFOPlugin:a", "D:LFOPlugin:d"}));
    EXPECT_EQ(FakePlugin::teardowns(), (QStringList{"B", "C"}));
    EXPECT_EQ(undo.undoActionName(), "Delete Plugins");
    // Rows 1 and 2 of A, B, C, D are gone, so D has moved up to row 1 and is the one selected.
    EXPECT_EQ(list->selectedPlugin()->pluginName(), "D");   // the row that was first selected

    ASSERT_TRUE(undo.undo());
    // Compared unsorted: the plugins must come back in their old places and not at the end.
    EXPECT_EQ(state(), before);
    const auto back = ProjPlugins::findPluginNamed("C");
    ASSERT_TRUE(back);
    EXPECT_NE(back, c);
    EXPECT_TRUE(back->dragTabWindow()) << "the re-created plugin is back in a window";
    // One undo has emptied the history, so both deletions were a single step.
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.redoActionName(), "Delete Plugins");

    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(state(), (QStringList{"A:LFOPlugin:a", "D:LFOPlugin:d"}));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(state(), before);

    // One row: named after the plugin; the last row selects the new last row; the only one none.
    list->setSelectedRows({rowOf("D")});
    list->deleteSelectedPluginsUsed();
    EXPECT_EQ(undo.undoActionName(), "Delete D");
    // D was row 3 and nothing has moved up into its place, so the selection falls back to row 2.
    EXPECT_EQ(list->selectedPlugin()->pluginName(), "C");
    list->deleteAllPlugins();
    add("LFOPlugin", "Only");
    list->setSelectedRows({0});
    list->deleteSelectedPluginsUsed();
    EXPECT_TRUE(list->selectedRows().isEmpty());
    EXPECT_FALSE(list->selectedPlugin());
}

TEST_F(ProjPluginsTest, RenameDuplicateAndPasteAreOneUndoStepEach)
{
    struct Case {
        const char* what;
        std::function<void(ProjPlugins&)> edit;
        QString actionName;
        QStringList after;
    };
    // Row 1 is B, yet the rename and the paste into it are named with the kind's "LFO" and not
    // with the plugin's own name. Copies do not keep the name of their source but get a generated
    // one: two pasted plugins become "LFO" with content a and "LFO 2" with content b. In the
    // sorted lists "LFO 2:" stands before "LFO:", as a space sorts before a colon.
    const Case cases[] = {
        {"rename in the table",
         [](ProjPlugins& l) { EXPECT_TRUE(l.tableViewSetObjectValue("Wobble", 1)); },
         "Rename LFO",
         {"A:LFOPlugin:a", "Wobble:LFOPlugin:b"}},
        {"duplicate",
         [](ProjPlugins& l) {
             l.setSelectedRows({0});
             l.duplicateSelectedPlugin();
         },
         "Duplicate Plugin",
         {"A:LFOPlugin:a", "B:LFOPlugin:b", "LFO:LFOPlugin:a"}},
        {"copy and paste into new plugins",
         [](ProjPlugins& l) {
             l.setSelectedRows({0, 1});
             l.copyPluginUsed();
             l.pasteIntoNewPlugin();
         },
         "Paste Plugin",
         {"A:LFOPlugin:a", "B:LFOPlugin:b", "LFO 2:LFOPlugin:b", "LFO:LFOPlugin:a"}},
        {"copy and paste into the selected plugin",
         [](ProjPlugins& l) {
             l.setSelectedRows({0});
             l.copyPluginUsed();
             l.setSelectedRows({1});
             // Only the content moves over: the target keeps its name B and ends up with a.
             l.pasteIntoSelectedPlugin();
         },
         "Paste into LFO",
         {"A:LFOPlugin:a", "B:LFOPlugin:a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->deleteAllPlugins();
        // The redo of the case before left a step that can be undone; without clearing it the "one
        // step" check below would fail.
        undo.removeAllActions();
        add("LFOPlugin", "A", "a");
        add("LFOPlugin", "B", "b");
        const QStringList before = state();
        c.edit(*list);
        QStringList got = state();
        got.sort();
        EXPECT_EQ(got, c.after);
        EXPECT_EQ(undo.undoActionName(), c.actionName);
        ASSERT_TRUE(undo.undo());
        // After an undo the order counts as well, so the state is compared unsorted, unlike after
        // the edit and the redo.
        EXPECT_EQ(state(), before);
        EXPECT_FALSE(undo.canUndo()) << "one step";
        ASSERT_TRUE(undo.redo());
        got = state();
        got.sort();
        EXPECT_EQ(got, c.after);
        for (DragTabWindow* w : DragTabWindow::allWindows())
            delete w;
    }

    // A duplicate never joins the source's window; a paste into another kind needs that kind's copy.
    list->deleteAllPlugins();
    const auto a = add("LFOPlugin", "A", "a");
    a->openInNewWindow();
    add("ClockPlugin", "Clock", "c");
    list->setSelectedRows({rowOf("A")});
    list->duplicateSelectedPlugin();
    const auto dup = ProjPlugins::findPluginNamed("LFO");
    ASSERT_TRUE(dup);
    EXPECT_FALSE(dup->dragTabWindow());
    list->setSelectedRows({rowOf("A")});
    list->copyPluginUsed();
    list->setSelectedRows({rowOf("Clock")});
    // The duplicate above has left an undo step, which would hide whether the refused paste
    // recorded one.
    undo.removeAllActions();
    list->pasteIntoSelectedPlugin();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(static_cast<FakePlugin&>(*ProjPlugins::findPluginNamed("Clock")).content, "c");
}

TEST_F(ProjPluginsTest, PluginsAreTornDownOutsideTheListsLock)
{
    struct Case {
        const char* what;
        std::function<void(ProjPlugins&)> op;
        QStringList order;
    };
    // The list is built as Clock, L, M. A plain delete keeps that order, a new project moves the
    // clock to the end, and quitting sends all the notices before the first teardown. In the last
    // case L matches the stored entry by kind and name and stays, so only the other two are
    // logged.
    const Case cases[] = {
        {"delete by name", [](ProjPlugins& l) { l.deletePluginsNamed({"Clock", "L"}, "Delete Plugins"); }, {"Clock", "L"}},
        {"new project: clocks last", [](ProjPlugins& l) { l.newProject(); }, {"L", "M", "Clock"}},
        {"delete everything", [](ProjPlugins& l) { l.deleteAllPlugins(); }, {"Clock", "L", "M"}},
        {"the program quits: each hears it before any goes",
         [](ProjPlugins& l) { l.endForQuit(); },
         {"quit Clock", "quit L", "quit M", "Clock", "L", "M"}},
        {"restore leaves them over",
         [](ProjPlugins& l) { l.loadSnapshot({{"RestPlugins", 1}, {"snapArray", QVariantList{QVariantMap{{"kind", "LFOPlugin"}, {"name", "L"}}}}}); },
         {"Clock", "M"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->deleteAllPlugins();
        // Holding the plugins here keeps them readable after the list has dropped them. The braces
        // evaluate the calls from left to right, which fixes the order in the list.
        QList<std::shared_ptr<FakePlugin>> made{add("ClockPlugin", "Clock"), add("LFOPlugin", "L"), add("LFOPlugin", "M")};
        FakePlugin::teardowns().clear();
        c.op(*list);
        EXPECT_EQ(FakePlugin::teardowns(), c.order);
        for (const auto& p : made) {
            // A plugin that survived the operation, such as M in the first case, never tried the
            // lock, so its flag says nothing.
            if (p->deleted()) {
                EXPECT_TRUE(p->lockWasFree) << qPrintable(p->pluginName());
            }
        }
    }
}

TEST_F(ProjPluginsTest, TypedNamesAreValidatedAfterCleaning)
{
    struct Case {
        const char* kind;
        QString typed;
        QString expected;   // empty: refused, the old name stays
    };
    // Only surface names are cleaned: spaces become underscores, accents go and some punctuation
    // is dropped, while an LFO keeps "My LFO #1" as typed. The rules are applied to the cleaned
    // text, so "MI#DI" is refused as "MIDI". A slash is not cleaned away; it refuses the name for
    // both kinds.
    const Case cases[] = {
        {"ControlSurface", "My Surface #1", "My_Surface_1"},
        {"ControlSurface", "a{b}[c]?d,e*", "abcde"},
        {"ControlSurface", "Caf\u00e9 Bar", "Cafe_Bar"},
        {"ControlSurface", "a/b", ""},
        {"ControlSurface", "MI#DI", ""},   // cleans to a reserved category
        {"ControlSurface", "#*?", ""},     // cleans to nothing
        {"ControlSurface", "Taken", ""},
        {"LFOPlugin", "My LFO #1", "My LFO #1"},
        {"LFOPlugin", "MIDI", ""},
        {"LFOPlugin", "Dedicated OSC", ""},
        {"LFOPlugin", "x/y", ""},
        {"LFOPlugin", "Layers", ""},
        {"LFOPlugin", "", ""},
        {"LFOPlugin", "Taken", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.typed));
        list->deleteAllPlugins();
        // The holder is an LFO, so the surface row with this name also shows that names are unique
        // across kinds.
        add("LFOPlugin", "Taken");
        const auto p = add(c.kind, "Old");
        const bool renamed = list->tableViewSetObjectValue(c.typed, rowOf("Old"));
        EXPECT_EQ(renamed, !c.expected.isEmpty());
        EXPECT_EQ(p->pluginName(), c.expected.isEmpty() ? QString("Old") : c.expected);
    }
}

TEST_F(ProjPluginsTest, SavingATemplateWritesAPropertyListInA0755KindFolder)
{
    const auto p = add("LFOPlugin", "Wobble", "w");
    list->setSelectedRows({0});
    QString offered;
    // Takes the place of the save dialog and answers the path a user would have chosen. The ending
    // is .txt on purpose: the file is expected below with .plist in its place.
    list->setTemplateSavePanel([&](const QString& folder, const QString& suggested) -> std::optional<QString> {
        offered = folder;
        EXPECT_EQ(suggested, "Wobble");
        return folder + "/Slow Wobble.txt";
    });
    const QString root = PluginTemplateManager::userLibraryPluginTemplatesURL().toLocalFile();
    const QString folder = root + "/" + PluginAssetNameFromPluginClassName("LFOPlugin");
    // A plain file in the folder's place (the kind's folder made at start goes first) goes to the trash.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // Under this mask a folder made with 0777 would end up as 0700, so finding 0755 below shows
    // that the mode does not depend on the mask. The mask belongs to the whole process and is put
    // back right after the call.
    const mode_t oldMask = ::umask(077);
    list->createPluginTemplateUsed();
    ::umask(oldMask);

    EXPECT_EQ(offered, folder);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask 07777 drops the file type and keeps the permission, set-id and sticky bits, so a
    // stray special bit would fail the check too.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    const QString file = folder + "/Slow Wobble.plist";
    ASSERT_TRUE(QFileInfo::exists(file));
    const QVariantMap written = PLPropertyList::readFile(file).toMap();
    EXPECT_EQ(written.value("kind").toString(), "LFOPlugin");
    EXPECT_EQ(written.value("name").toString(), "Wobble");
    EXPECT_EQ(written.value("content").toString(), "w");

    // Creating from it takes the file's name and is undone as one step.
    undo.removeAllActions();
    const auto made = list->createPluginFromTemplateAtURL(QUrl::fromLocalFile(file));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->pluginName(), "Slow Wobble");
    EXPECT_EQ(static_cast<FakePlugin&>(*made).content, "w");
    EXPECT_EQ(undo.undoActionName(), "New Plugin From Template \"Slow Wobble\"");
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(names(), QStringList{"Wobble"});
    (void)p;

    // A template that cannot be read makes nothing and records nothing.
    EXPECT_FALSE(list->createPluginFromTemplateAtURL(QUrl::fromLocalFile(folder + "/missing.plist")));
    // The undo above left nothing to undo, so a step found here could only come from the failed
    // creation.
    EXPECT_FALSE(undo.canUndo());
}

namespace {

// Only writes the file; the caller has to reload the template tree. The name "X" must not turn up
// on a plugin made from it, while the content "t" shows that the file was really loaded. A failed
// ASSERT leaves this helper only, not the test that called it.
void writeTemplate(const QString& path, const QString& kind)
{
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(PLPropertyList::writeFile(path, QVariantMap{{"kind", kind}, {"name", "X"}, {"content", "t"}},
                                          PLPropertyListFormat::XML));
}

// Makes an empty file along with its folders, which is enough where only the file's name counts.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

QStringList titles(const std::shared_ptr<PLMenuRep>& menu)
{
    QStringList out;
    // A null menu gives an empty list. Separators become "-", so a whole menu, its groups
    // included, can be compared at once.
    for (const auto& item : menu ? menu->itemArray().lockCreateArrayCopy() : QList<std::shared_ptr<PLMenuItemRep>>())
        out.append(item->isSeparatorItem() ? QString("-") : item->title());
    return out;
}

} // namespace

TEST_F(ProjPluginsTest, ThePlusMenuOffersKindsPluginFilesAndTemplates)
{
    PLPlugin::classSetUp();
    const QString root = PluginTemplateManager::userLibraryPluginTemplatesURL().toLocalFile();
    writeTemplate(root + "/LFO/Slow.plist", "LFOPlugin");
    writeTemplate(root + "/LFO/Shapes/Saw.plist", "LFOPlugin");
    writeTemplate(root + "/Show Kit/Intro.plist", "LFOPlugin");   // a folder of the user's own
    // Must not appear in the menu, as the exact comparison of its end shows.
    QDir().mkpath(root + "/Empty Kit");
    PluginTemplateManager::global()->reloadTemplates();
    const QString files = support.filePath("plugins");
    touch(files + "/Spin.qtz");
    // This file and the text file are to be left out: below, the QC submenu holds only "Spin" and
    // the Vuo one only "Flow.vuo", which keeps its ending.
    touch(files + "/Spin~.qtz");
    touch(files + "/Flow.vuo");
    touch(files + "/notes.txt");
    list->setPluginFoldersForTests({files});
    list->loadPluginsFromDisk();

    const auto menu = list->createAndApplyPluginsMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), "Plugins");
    const QStringList top = titles(menu);
    const qsizetype qc = top.indexOf("QC-based plugins");
    ASSERT_GT(qc, 1);
    // The separator before the heading sits at qc - 1, so the kinds are the entries from 0 to qc -
    // 2; the check that qc is above 1 makes sure there is at least one.
    QStringList kinds = top.mid(0, qc - 1);
    QStringList sorted = kinds;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(kinds, sorted);
    // Three kinds of the table do not appear in this part of the menu. A new kind in the table has
    // to show up here, or this number has to change with it.
    EXPECT_EQ(kinds.size(), PLPluginKinds().size() - 3);
    // Then the user's own non-empty template folders, after a separator.
    EXPECT_EQ(top.mid(qc - 1), (QStringList{"-", "QC-based plugins", "-", "Vuo-based plugins", "-",
                                             "TouchDesigner-based plugins", "-", "Show Kit"}));
    const auto submenuTitles = [&](const char* title) {
        const auto item = menu->itemWithTitle(title);
        // A title that is not found gives a list naming it, so the failed check tells which item
        // was looked for.
        return item ? titles(item->submenu()) : QStringList{QString("no item ") + title};
    };
    EXPECT_EQ(submenuTitles("Show Kit"), QStringList{"Intro"});
    EXPECT_EQ(submenuTitles("QC-based plugins"), QStringList{"Spin"});
    EXPECT_EQ(submenuTitles("Vuo-based plugins"), QStringList{"Flow.vuo"});

    // A kind with templates: "Create New", a separator, then its templates and folders.
    const auto lfo = menu->itemWithTitle("LFO");
    ASSERT_TRUE(lfo && lfo->hasSubmenu());
    ASSERT_EQ(titles(lfo->submenu()), (QStringList{"Create New LFO Plugin", "-", "Shapes", "Slow"}));
    EXPECT_EQ(lfo->submenu()->itemAtIndex(0)->representedObject().toString(), "LFOPlugin");
    const auto clock = menu->itemWithTitle("Clock Plugin");
    ASSERT_TRUE(clock);
    // A kind without templates is a plain item that carries the class name itself; with templates,
    // as for LFO, the class name moves to the first item of the submenu.
    EXPECT_FALSE(clock->hasSubmenu());
    EXPECT_EQ(clock->representedObject().toString(), "ClockPlugin");

    // The items do what they say, each one undo step.
    const auto choose = [](const std::shared_ptr<PLMenuItemRep>& item) {
        ASSERT_TRUE(item && item->action());
        // Calls the action with the item's own target and the item as sender, in place of a real
        // click.
        item->action()(item->target(), PLMenuSender{nullptr, item});
    };
    choose(lfo->submenu()->itemAtIndex(0));
    EXPECT_EQ(names(), QStringList{"LFO"});
    EXPECT_EQ(undo.undoActionName(), "Create LFO");
    choose(lfo->submenu()->itemWithTitle("Slow"));
    ASSERT_EQ(names(), (QStringList{"LFO", "Slow"}));
    EXPECT_EQ(static_cast<FakePlugin&>(*ProjPlugins::findPluginNamed("Slow")).content, "t");
    EXPECT_EQ(undo.undoActionName(), "New Plugin From Template \"Slow\"");
    ASSERT_TRUE(undo.undo());
    ASSERT_TRUE(undo.undo());
    EXPECT_TRUE(names().isEmpty());

    // The per-plugin template menu follows the selection.
    EXPECT_FALSE(list->perPluginTemplateMenu());
    add("LFOPlugin", "L");
    list->setSelectedRows({0});
    EXPECT_TRUE(list->perPluginTemplateMenu());
    EXPECT_TRUE(list->validateMenuItemTargetingList());
}

TEST_F(ProjPluginsTest, PluginFilesResolveExactlyElseCanonicallyUserFolderFirst)
{
    const QString user = support.filePath("user"), system = support.filePath("system");
    touch(user + "/Same.qtz");
    touch(system + "/Same.qtz");
    touch(system + "/Only.qtz");
    // An e followed by the combining accent U+0301 looks the same as the single U+00E9 but is made
    // of other code units, so an exact comparison of the names fails and only a canonical one
    // matches.
    touch(user + QString("/Cafe\u0301.qtz"));    // decomposed on disk
    touch(system + QString("/Caf\u00e9 2.qtz"));
    touch(user + QString("/Cafe\u0301 3.qtz"));
    touch(system + QString("/Caf\u00e9 3.qtz"));
    list->setPluginFoldersForTests({user, system});
    list->loadPluginsFromDisk();
    struct Case {
        QString name, expected;
    };
    const Case cases[] = {
        {"Same", user + "/Same.qtz"},
        {"Only", system + "/Only.qtz"},
        {QString("Caf\u00e9"), user + QString("/Cafe\u0301.qtz")},
        {QString("Cafe\u0301 2"), system + QString("/Caf\u00e9 2.qtz")},
        {QString("Caf\u00e9 3"), system + QString("/Caf\u00e9 3.qtz")},   // exact beats an earlier canonical match
        {"Nothing", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list->_pathForQCPluginNamed(c.name), c.expected) << qPrintable(c.name);
    // The file exists only as .qtz, so the same name finds nothing among the Vuo files.
    EXPECT_TRUE(list->_pathForVuoPluginNamed("Same").isEmpty());
    // A file name that no composition kind can make creates nothing.
    EXPECT_FALSE(list->createPluginOfClassName("Same"));
    EXPECT_TRUE(list->plugins().isEmpty());
}

TEST_F(ProjPluginsTest, SelectingOneRowInspectsItsPluginAndTwoRowsNone)
{
    // Held for the whole test, as the panel deletes its view when it goes.
    const auto panel = ProjPluginsPanel::create(list);
    QWidget* view = panel->listView();
    ASSERT_TRUE(view);
    view->show();
    const auto a = add("LFOPlugin", "A");
    const auto b = add("LFOPlugin", "B");
    list->setSelectedRows({0});
    // The rows were set by code, so the table's notice of a changed selection is delivered by hand
    // before the inspection is checked.
    list->tableViewSelectionDidChange();
    EXPECT_TRUE(a->inspected());
    EXPECT_FALSE(b->inspected());
    list->setSelectedRows({0, 1});
    list->tableViewSelectionDidChange();
    EXPECT_FALSE(a->inspected());
    EXPECT_FALSE(b->inspected());
    list->showAndInspectPluginNamed("B");
    EXPECT_EQ(list->selectedRows(), QList<int>{1});
    EXPECT_TRUE(b->inspected());
    list->showAndInspectPluginNamed("Gone");
    // An unknown name clears the selection instead of leaving the last plugin selected.
    EXPECT_TRUE(list->selectedRows().isEmpty());
}

TEST_F(ProjPluginsTest, ANewProjectStartsWithAClockAndAMediaBinInItsWindow)
{
    add("LFOPlugin", "Old");
    list->newProject();
    list->createNewProjectPlugins();
    // No factory for the media bin is registered yet, so only the clock is made.
    EXPECT_EQ(state(), QStringList{"Clock:ClockPlugin:"});
    EXPECT_FALSE(ProjPlugins::findPluginNamed("Clock")->dragTabWindow());

    PLRegisterPluginFactory("MediaBrowser", [] { return std::make_shared<FakePlugin>("MediaBrowser", "Media Bin"); });
    list->newProject();
    list->createNewProjectPlugins();
    // With the factory in place the second round makes both, and the window checks below expect
    // one for the bin alone.
    EXPECT_EQ(state(), (QStringList{"Clock:ClockPlugin:", "Media Bin:MediaBrowser:"}));
    EXPECT_FALSE(ProjPlugins::findPluginNamed("Clock")->dragTabWindow());
    EXPECT_TRUE(ProjPlugins::findPluginNamed("Media Bin")->dragTabWindow());
}

// At launch the bin's window may open before the workspace window: once that is up, the bin
// moves off it; a bin the user moved since stays where it was put.
TEST_F(ProjPluginsTest, ANewProjectsBinMovesOffTheWindowsThatOpenedAfterIt)
{
    PLRegisterPluginFactory("MediaBrowser", [] { return std::make_shared<FakePlugin>("MediaBrowser", "Media Bin"); });
    list->createNewProjectPlugins();
    QWidget* bin = ProjPlugins::findPluginNamed("Media Bin")->dragTabWindow();
    ASSERT_TRUE(bin);
    QWidget later;
    // The same geometry as the bin, so the two are sure to overlap; the check before the call
    // confirms it, or the test would prove nothing.
    later.setGeometry(bin->geometry());
    later.show();
    ASSERT_TRUE(bin->frameGeometry().intersects(later.frameGeometry()));
    list->placeNewWindowsApart();
    EXPECT_FALSE(bin->frameGeometry().intersects(later.frameGeometry()))
        << bin->frameGeometry().x() << "," << bin->frameGeometry().y();

    // The shift by 5 pixels plays the user's move. After it even a full overlap must leave the bin
    // where it is.
    const QPoint put = bin->pos() + QPoint(5, 5);
    bin->move(put);
    later.setGeometry(bin->geometry());
    list->placeNewWindowsApart();
    EXPECT_EQ(bin->pos(), put);
}

TEST_F(ProjPluginsTest, ThePerPluginMenuFollowsTheSelection)
{
    PLPlugin::classSetUp();
    writeTemplate(PluginTemplateManager::userLibraryPluginTemplatesURL().toLocalFile() + "/LFO/Slow.plist", "LFOPlugin");
    PluginTemplateManager::global()->reloadTemplates();
    const auto panel = ProjPluginsPanel::create(list);
    auto* view = dynamic_cast<PluginListView*>(panel->listView());
    ASSERT_TRUE(view);
    view->show();
    add("LFOPlugin", "A");
    // add does not tell the table about the new plugin, so the list is sorted and the table
    // reloaded by hand.
    list->sortList();
    view->reloadData();

    // No menu is opened in this test, so the update that goes with it is called by hand before
    // each look at the items. With no row selected, the items that act on a plugin are off, while
    // pasting into a new one needs no selection.
    view->menuNeedsUpdate();
    EXPECT_FALSE(view->loadPluginTemplateMenuItem()->isEnabled());
    EXPECT_TRUE(view->pasteClipboardToNewPluginMenuItem()->isEnabled());
    for (QAction* a : view->perPluginSprocketMenu()->actions()) {
        if (a->text() == "Duplicate") {
            EXPECT_FALSE(a->isEnabled());
        }
    }

    view->tableView()->selectRow(0);
    // The row was selected in the Qt table, so this shows that the selection reaches the list,
    // which the menu items depend on.
    EXPECT_EQ(list->selectedRows(), QList<int>{0});
    view->menuNeedsUpdate();
    ASSERT_TRUE(view->loadPluginTemplateMenuItem()->isEnabled());
    ASSERT_TRUE(view->loadPluginTemplateMenuItem()->menu());
    QStringList templates;
    for (QAction* a : view->loadPluginTemplateMenuItem()->menu()->actions())
        templates.append(a->text());
    EXPECT_TRUE(templates.contains("Slow"));

    // Renaming through the table's own cell, refused names included.
    QAbstractItemModel* model = view->tableView()->model();
    EXPECT_FALSE(model->setData(model->index(0, PluginListView::NameColumn), "a/b"));
    EXPECT_EQ(model->data(model->index(0, PluginListView::NameColumn)).toString(), "A");
    EXPECT_TRUE(model->setData(model->index(0, PluginListView::NameColumn), "Wobble"));
    EXPECT_EQ(model->data(model->index(0, PluginListView::NameColumn)).toString(), "Wobble");
    // The type cell shows the short name of the kind and not the class name, and renaming the
    // plugin leaves it alone.
    EXPECT_EQ(model->data(model->index(0, PluginListView::TypeColumn)).toString(), "LFO");
}

// The list makes no view: its panel does, shows the list's rows in it, and deletes it when the
// panel goes (unless the tab's page took it); the list then goes on without one.
TEST_F(ProjPluginsTest, ThePanelMakesTheTableTheListShowsItsRowsIn)
{
    auto panel = ProjPluginsPanel::create(list);
    // The view is made by the first call of listView; view only answers what is there, and a
    // second listView call gives the same widget.
    EXPECT_EQ(panel->view(), nullptr);
    add("LFOPlugin", "A");
    auto* view = dynamic_cast<PluginListView*>(panel->listView());
    ASSERT_TRUE(view);
    EXPECT_EQ(panel->listView(), view);
    QAbstractItemModel* model = view->tableView()->model();
    ASSERT_TRUE(list->createPluginOfClassName("LFOPlugin"));   // reloads the table through the panel
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->data(model->index(1, PluginListView::NameColumn)).toString(), names().value(1));

    // A QPointer turns null when its widget is deleted, so it can be asked after the panel has
    // gone, when the plain pointer must not be used any more.
    const QPointer<QWidget> gone = view;
    panel.reset();
    EXPECT_TRUE(gone.isNull());
    // Without a panel the list has no table to reload and must still create plugins and take the
    // selection notice.
    ASSERT_TRUE(list->createPluginOfClassName("LFOPlugin"));
    list->tableViewSelectionDidChange();
    EXPECT_EQ(names().size(), 3);

    // A view the tab's page holds stays with the page.
    auto second = ProjPluginsPanel::create(list);
    QWidget page;
    // The new parent takes the view over and deletes it with itself, so the panel must let it be
    // when it goes.
    second->listView()->setParent(&page);
    const QPointer<QWidget> kept = second->listView();
    second.reset();
    EXPECT_FALSE(kept.isNull());
}

TEST_F(ProjPluginsTest, WindowsWantedByARestoreAreCollectedOnce)
{
    const auto a = add("LFOPlugin", "A");
    a->openInNewWindow();
    ASSERT_TRUE(a->dragTabWindow());
    const QVariantMap aWindow = a->dragTabWindow()->createSnapshot();
    const QVariantMap other{{"frame", "{{1, 2}, {3, 4}}"}};
    // X and Y want the same window, so it is collected once. A stores no wish for one but has a
    // window open now, which joins the list. "Gone" has neither and adds nothing, which leaves two
    // windows in all.
    const QVariantMap snapshot{{"snapArray",
                                QVariantList{QVariantMap{{"name", "X"}, {"RestWin", true}, {"wind", other}},
                                             QVariantMap{{"name", "Y"}, {"RestWin", true}, {"wind", other}},
                                             QVariantMap{{"name", "A"}, {"RestWin", false}},
                                             QVariantMap{{"name", "Gone"}, {"RestWin", false}}}}};
    QVariantList windows;
    list->_parsePluginSnapDict(snapshot, windows);
    EXPECT_EQ(windows, (QVariantList{other, aWindow}));
    QVariantList current;
    list->_parsePluginsAddingWindowsTo(current);
    // Without a snapshot only the windows that plugins have open now are collected, here A's.
    EXPECT_EQ(current, QVariantList{aWindow});
}
