/*
 * Runs the undoable plugin list edits (delete, create, apply, rename) against an in-memory store
 * with a real undo manager. Each test builds a store with storeWith, makes an edit, then undoes
 * and sometimes redoes it, comparing the rows or names with what was there before. The store also
 * records which plugin it was asked to show, so the tests can check where the user would be taken.
 */
#include "plugins/core/models/PluginListEdits.h"

#include "ui/workspace/models/PLUndoManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// A list of snapshots standing in for plugins; kind "Bad" cannot be made.
class FakeStore : public PluginListStore, public std::enable_shared_from_this<FakeStore> {
public:
    PLUndoManager undo;
    QList<QVariantMap> rows;
    QStringList shown;   // showPluginsTab calls

    static QVariantMap plugin(const QString& name, int value = 0)
    {
        return {{QStringLiteral("name"), name}, {QStringLiteral("kind"), QStringLiteral("Good")},
                {QStringLiteral("value"), value}};
    }
    QStringList names() const
    {
        QStringList out;
        for (const QVariantMap& r : rows)
            out.append(r.value(QStringLiteral("name")).toString());
        return out;
    }

    // Works only while a shared_ptr owns the store; on a plain local object shared_from_this
    // throws. That is why storeWith uses make_shared.
    std::weak_ptr<PluginListStore> weakStore() override { return shared_from_this(); }
    // The interface method is const but hands out a manager that callers change, hence the cast.
    // The stores are never created const, so writing through it is valid.
    PLUndoManager* undoManager() const override { return const_cast<PLUndoManager*>(&undo); }
    const void* undoTarget() const override { return this; }
    // Gives -1 when no row has the name, and the first row when several do.
    qsizetype rowOfPluginNamed(const QString& name) const override { return names().indexOf(name); }
    QVariantMap snapshotAtRow(qsizetype row) const override { return rows.value(row); }
    QString insertPluginFromSnapshot(const QVariantMap& snapshot, qsizetype row) override
    {
        // A null name tells the caller that nothing was made, and the rows stay untouched.
        if (snapshot.value(QStringLiteral("kind")) != QStringLiteral("Good"))
            return QString();
        // A row past the end is held to the end, because QList::insert accepts no index above the
        // size. With two rows, asking for row 5 inserts at 2.
        rows.insert(std::min(row, rows.size()), snapshot);
        return snapshot.value(QStringLiteral("name")).toString();
    }
    void removePluginAtRow(qsizetype row) override { rows.removeAt(row); }
    void loadSnapshotAtRow(qsizetype row, const QVariantMap& snapshot) override { rows[row] = snapshot; }
    // Takes the new name as it is, with no check for duplicates, and ignores the flag.
    QString renamePluginAtRow(qsizetype row, const QString& to, bool) override
    {
        rows[row].insert(QStringLiteral("name"), to);
        return to;
    }
    // As the real list, sorted by name after every change of rows.
    void pluginsChanged(bool resort) override
    {
        // The stable sort keeps rows of equal name in their order, so results don't vary between
        // runs.
        if (resort)
            std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap& a, const QVariantMap& b) {
                return a.value(QStringLiteral("name")).toString() < b.value(QStringLiteral("name")).toString();
            });
    }
    void showPluginsTab(const QString& name) override { shown.append(name); }
};

std::shared_ptr<FakeStore> storeWith(const QStringList& names)
{
    auto store = std::make_shared<FakeStore>();
    // Values start at 10 and rise by row (A gets 10, B gets 11), so a row restored with the wrong
    // contents shows up in a comparison.
    for (const QString& n : names)
        store->rows.append(FakeStore::plugin(n, int(store->rows.size()) + 10));
    return store;
}

} // namespace

// Deleting plugins in any order and undoing brings each back with its snapshot; redo deletes
// them again.
TEST(PluginListEdits, UndoingADeletionRestoresEveryRow)
{
    // The deletions come in descending, ascending and mixed spread, reaching both ends of the
    // list. In the last case one name doesn't exist, and "C" must still go and come back.
    const struct {
        QStringList deleted;
    } cases[] = {{{"D", "B"}}, {{"B", "D"}}, {{"A", "B", "E"}}, {{"E", "A"}}, {{"C", "missing"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.deleted.join(',')));
        const auto store = storeWith({"A", "B", "C", "D", "E"});
        // Whole snapshots are kept, not just names, so the check after the undo covers order and
        // values too.
        const QList<QVariantMap> before = store->rows;
        PluginListEdits::deleteNamed(*store, c.deleted, QStringLiteral("Delete Plugins"));
        for (const QString& n : c.deleted)
            EXPECT_FALSE(store->names().contains(n));
        EXPECT_EQ(store->undo.undoActionName(), "Delete Plugins");
        ASSERT_TRUE(store->undo.undo());
        EXPECT_EQ(store->rows, before);
        EXPECT_EQ(store->undo.redoActionName(), "Delete Plugins");
        ASSERT_TRUE(store->undo.redo());
        for (const QString& n : c.deleted)
            EXPECT_FALSE(store->names().contains(n));
    }
}

// A snapshot whose kind cannot be made is skipped and takes no row; its undo deletes only what
// was made, and nothing is registered for a deletion that found nothing.
TEST(PluginListEdits, UnmadeKindsAndMissingNamesLeaveNoStep)
{
    const auto store = storeWith({"A", "B"});
    QVariantMap bad = FakeStore::plugin("X");
    bad.insert(QStringLiteral("kind"), QStringLiteral("Bad"));
    // The two snapshots ask for rows 0 and 2. The first can't be made, and "Y" lands behind A and
    // B.
    PluginListEdits::createFromSnapshots(*store, {bad, FakeStore::plugin("Y")}, {0, 2}, QStringLiteral("Paste"));
    EXPECT_EQ(store->names(), QStringList({"A", "B", "Y"}));
    ASSERT_TRUE(store->undo.undo());
    EXPECT_EQ(store->names(), QStringList({"A", "B"}));
    // Checked after the undo: the creation showed "Y" once, and undoing it showed nothing more.
    EXPECT_EQ(store->shown, QStringList({"Y"}));

    PLUndoManager& undo = store->undo;
    // Empties the history of this store, so canUndo could turn true only through the two calls
    // that follow.
    undo.removeAllActionsWithTarget(store.get());
    PluginListEdits::deleteNamed(*store, {"nobody"}, QStringLiteral("Delete nobody"));
    EXPECT_FALSE(undo.canUndo());
    PluginListEdits::applySnapshots(*store, {FakeStore::plugin("A", 1)}, {"nobody"}, QStringLiteral("Paste"));
    EXPECT_FALSE(undo.canUndo());
}

// Applying snapshots and renaming undo to what was there, showing the plugin they name.
TEST(PluginListEdits, ApplyAndRenameUndoToTheKeptState)
{
    const auto store = storeWith({"A", "B"});
    PluginListEdits::applySnapshots(*store, {FakeStore::plugin("B", 7)}, {"B"}, QStringLiteral("Paste into B"));
    EXPECT_EQ(store->rows[1].value(QStringLiteral("value")).toInt(), 7);
    ASSERT_TRUE(store->undo.undo());
    // 11 is the value storeWith gave the second row (10 + 1), so the undo brought back the old
    // snapshot and not just the name.
    EXPECT_EQ(store->rows[1].value(QStringLiteral("value")).toInt(), 11);
    EXPECT_EQ(store->shown.last(), "B");

    PluginListEdits::rename(*store, QStringLiteral("A"), QStringLiteral("Z"), QStringLiteral("Rename A"), false);
    // The store would sort B before Z if asked to, so this order shows that the rename left the
    // rows in place.
    EXPECT_EQ(store->names(), QStringList({"Z", "B"}));
    EXPECT_EQ(store->undo.undoActionName(), "Rename A");
    ASSERT_TRUE(store->undo.undo());
    EXPECT_EQ(store->names(), QStringList({"A", "B"}));
    // After the undo the plugin has to be shown under its old name, since no row is called "Z" any
    // more.
    EXPECT_EQ(store->shown.last(), "A");
    ASSERT_TRUE(store->undo.redo());
    EXPECT_EQ(store->names(), QStringList({"Z", "B"}));
}
