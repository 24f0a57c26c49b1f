/*
 * Checks the trigger controller without an outline, by asking it for rows, menus and cell values
 * as a view would. The Outline fixture's fake inspector supplies what the results depend on: the
 * descriptor tree, the live values and the inspected files. Reading the active column looks at
 * which keys the files carry. Choosing a menu entry there copies live values into the files or
 * removes keys, while an edit in the value column goes to the inspector and leaves the files
 * alone.
 */
#include "browser/inspectors/FileInspTriggerController.h"

#include "ui/builder/tests/FakeFileInsp.h"

#include <gtest/gtest.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stand in the global namespace,
// where QString is declared; inside the anonymous namespace below it would not be found.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QString kActive = QString::fromLatin1(FileInspectorTriggerController::kActiveColumn);
const QString kValue = QString::fromLatin1(FileInspectorTriggerController::kValueColumn);
const QString kName = QString::fromLatin1(FileInspectorTriggerController::kNameColumn);

std::shared_ptr<FileAttributeDescriptor> group(const QString& key, const FileAttributeDescriptorList& contents)
{
    return FileAttributeDescriptor::attributeWithKey(key, key, key, 0, contents);
}

// An outline over a fake inspector whose tree is Source[Volume choice, "rate" value], FX["FXChain"].
struct Outline {
    Outline()
    {
        host->tree = {group("srcControllerKey", {audioGroup(), descriptor("rate", 2, 7)}),
                      group("fxControllerKey", {descriptor("FXChain", 3, 0)})};
        host->values = {{"volume", 0.25}, {"volumeControl", QVariantMap{{"val", 0.25}}}, {"rate", 2.0},
                        {"FXChain", QVariantMap{{"fx", 1}}}};
        c.setInspector(host);
        // The rows are handed over directly: reloadData fills in nothing while no outline is
        // connected, and this fixture connects none.
        c.setCurrentAttributes(FileInspectorTriggerController::flattenedAttributes(host->tree));
    }
    std::shared_ptr<FileAttributeDescriptor> row(int i) const { return c.child(i, nullptr); }
    std::shared_ptr<FakeFileInspector> host = std::make_shared<FakeFileInspector>();
    FileInspectorTriggerController c;
};

// The file's attribute keys in sorted order, so that two lists compare equal whatever order the
// container gives.
QStringList keysOf(const std::shared_ptr<PLFile>& f)
{
    QStringList keys = f->attributesCopy().keys();
    keys.sort();
    return keys;
}

} // namespace

TEST(FileInspectorTriggerController, RowsAreTheTreeWithGroupsDissolved)
{
    // Two levels of group around one value still give one row, and a group without contents gives
    // none.
    const auto nested = group("a", {group("b", {descriptor("rate", 2, 7)})});
    EXPECT_EQ(FileInspectorTriggerController::flattenedAttributes({nested}).size(), 1);
    EXPECT_TRUE(FileInspectorTriggerController::flattenedAttributes({group("empty", {})}).isEmpty());

    Outline o;
    ASSERT_EQ(o.c.numberOfChildrenOfItem(nullptr), 3);
    EXPECT_EQ(o.row(0)->attributeKey(), "AudioGroup");
    EXPECT_EQ(o.row(1)->attributeKey(), "rate");
    EXPECT_EQ(o.row(2)->attributeKey(), "FXChain");
    EXPECT_FALSE(o.c.child(3, nullptr));
    // A choice has its two forms as children, but no row expands.
    EXPECT_EQ(o.c.numberOfChildrenOfItem(o.row(0)), 2);
    o.host->addFile();
    EXPECT_FALSE(o.c.isItemExpandable(o.row(0)));
    EXPECT_TRUE(o.c.isItemExpandable(nested));

    // This controller gets the same three attributes but no inspector, and without one it reports
    // no rows.
    FileInspectorTriggerController orphan;
    orphan.setCurrentAttributes(o.c.currentAttributes());
    EXPECT_EQ(orphan.numberOfChildrenOfItem(nullptr), 0);
}

TEST(FileInspectorTriggerController, ActiveMenusNameTheForms)
{
    auto titles = [](const std::shared_ptr<FileAttributeDescriptor>& d) {
        QStringList out;
        const auto menu = FileInspectorTriggerController::menuForFileAttributeGroup(d);
        for (const auto& item : *menu)
            out << item.title + "=" + item.representedKey;
        return out;
    };
    // An entry's position in the menu is the number the active column reads and writes: for the
    // choice 0 is "Default", 1 stores "volume" and 2 stores "volumeControl". "Default" has no key
    // because it stands for carrying none.
    EXPECT_EQ(titles(audioGroup()), QStringList({"Default=", "Value=volume", "Preset=volumeControl"}));
    EXPECT_EQ(titles(descriptor("rate", 2, 7)), QStringList({"Default=", "Custom=rate"}));
    EXPECT_EQ(titles(descriptor("FXChain", 3, 0)), QStringList({"Default=", "Custom=FXChain"}));
    EXPECT_FALSE(FileInspectorTriggerController::menuForFileAttributeGroup(nullptr));
}

TEST(FileInspectorTriggerController, ActiveColumnShowsWhatTheFilesCarry)
{
    // One entry in files per inspected file, with the menu indexes expected for rows 0 and 1. In
    // {ctl, vol} the first file carries form 2 and the second form 1, and the result is 1: the
    // order of the choice's children decides, not the order of the files.
    struct Case {
        QList<QVariantMap> files;
        qint64 choice, rate;
    };
    const QVariantMap vol{{"volume", 0.5}}, ctl{{"volumeControl", QVariantMap{}}}, rate{{"rate", 1.0}};
    const Case cases[] = {
        {{}, 0, 0},
        {{vol}, 1, 0},
        {{ctl}, 2, 0},
        {{ctl, vol}, 1, 0},   // the earliest carried child wins
        {{ctl, rate}, 2, 1},
    };
    for (const auto& k : cases) {
        Outline o;
        for (const auto& f : k.files)
            o.host->addFile(f);
        EXPECT_EQ(o.c.objectValue(kActive, o.row(0)).toLongLong(), k.choice);
        EXPECT_EQ(o.c.objectValue(kActive, o.row(1)).toLongLong(), k.rate);
        // The value cell is greyed while no file carries the row's key; a choice's always.
        EXPECT_EQ(o.c.cellEnabled(kValue, o.row(1)), k.rate == 1);
        EXPECT_FALSE(o.c.cellEnabled(kValue, o.row(0)));
        EXPECT_TRUE(o.c.cellEnabled(kActive, o.row(0)));
    }
}

TEST(FileInspectorTriggerController, ValueAndNameColumns)
{
    Outline o;
    o.host->addFile();
    // The file just added carries no "rate", yet the cell reads 2.0, because the value comes from
    // host->values and not from the file.
    EXPECT_EQ(o.c.objectValue(kValue, o.row(1)).toDouble(), 2.0);   // the inspector's live value
    EXPECT_EQ(o.c.objectValue(kValue, o.row(0)).toString(), "<snapshot>");
    EXPECT_EQ(o.c.objectValue(kValue, o.row(2)).toString(), "<snapshot>");
    EXPECT_EQ(o.c.objectValue(kName, o.row(1)).toString(), "rate name");
    EXPECT_FALSE(o.c.objectValue(QString(), o.row(1)).isValid());
    EXPECT_FALSE(o.c.hasDataCell(QString(), o.row(1)));
    EXPECT_FALSE(o.c.hasDataCell(kActive, group("g", {})));
    EXPECT_TRUE(o.c.hasDataCell(kName, group("g", {})));

    // Editing a value row's value changes the inspector only.
    const auto f = o.host->addFile({{"rate", 1.0}});
    o.c.setObjectValue(3.0, kValue, o.row(1));
    EXPECT_EQ(o.host->values.value("rate").toDouble(), 3.0);
    EXPECT_EQ(f->attributeForKey("rate").toDouble(), 1.0);
    // A preset or choice row's value accepts no change.
    o.c.setObjectValue(QVariantMap{{"x", 1}}, kValue, o.row(2));
    o.c.setObjectValue(0.9, kValue, o.row(0));
    // The fake records the key of each value set on it, so a single "rate" shows that the two
    // later edits never reached the inspector.
    EXPECT_EQ(o.host->sets, QStringList({"rate"}));
}

TEST(FileInspectorTriggerController, ChoosingAFormWritesEveryFile)
{
    // keysAfter holds the keys the edited row leaves in a file; the other row's key is added below
    // for the file that had it.
    struct Case {
        const char* row;   // "choice" or "rate"
        qint64 chosen;
        QStringList keysAfter;
    };
    const Case cases[] = {
        {"choice", 2, {"volumeControl"}},
        {"choice", 1, {"volume"}},
        {"choice", 0, {}},
        {"rate", 1, {"rate"}},
        {"rate", 0, {}},
    };
    for (const auto& k : cases) {
        Outline o;
        // One file already holds a key of either row and the other holds nothing, so each case
        // covers replacing or removing as well as adding.
        const auto carrying = o.host->addFile({{"volume", 0.9}, {"rate", 9.0}});
        const auto bare = o.host->addFile();
        const auto item = QLatin1String(k.row) == QLatin1String("choice") ? o.row(0) : o.row(1);
        o.c.setObjectValue(k.chosen, kActive, item);
        // The row that was not edited must keep its key. Choosing 2 for the choice turns {"rate",
        // "volume"} into {"rate", "volumeControl"}: the old form goes, the new one comes and
        // "rate" stays.
        QStringList expectCarrying = k.keysAfter;
        if (QLatin1String(k.row) == QLatin1String("choice"))
            expectCarrying << "rate";
        else
            expectCarrying << "volume";
        expectCarrying.sort();
        EXPECT_EQ(keysOf(carrying), expectCarrying) << k.row << " " << k.chosen;
        EXPECT_EQ(keysOf(bare), k.keysAfter) << k.row << " " << k.chosen;
    }
    Outline o;
    const auto f = o.host->addFile();
    o.c.setObjectValue(2, kActive, o.row(0));
    // What gets written is the live value: entry 2 of the choice stores the map {"val": 0.25}, and
    // "Custom" below stores 2.0.
    EXPECT_EQ(f->attributeForKey("volumeControl").toMap(), (QVariantMap{{"val", 0.25}}));
    o.c.setObjectValue(1, kActive, o.row(1));
    EXPECT_EQ(f->attributeForKey("rate").toDouble(), 2.0);
}

TEST(FileInspectorTriggerController, MissingLiveValuesListsOrInspectorsWriteNothing)
{
    {   // No live value: "Custom" removes the key as "Default" does.
        Outline o;
        o.host->values.remove("rate");
        const auto f = o.host->addFile({{"rate", 1.0}});
        o.c.setObjectValue(1, kActive, o.row(1));
        EXPECT_FALSE(f->attributesCopy().contains("rate"));
    }
    {   // No inspected-file list: nothing shown, edits ignored.
        Outline o;
        // A missing list differs from an empty one: here the active cell has no value at all,
        // while in the next block an empty list gives 0, "Default".
        o.host->hasList = false;
        EXPECT_FALSE(o.c.objectValue(kActive, o.row(1)).isValid());
        o.c.setObjectValue(3.0, kValue, o.row(1));
        EXPECT_TRUE(o.host->sets.isEmpty());
    }
    {   // No files: "Default", and choosing another entry writes to no file.
        Outline o;
        EXPECT_EQ(o.c.objectValue(kActive, o.row(1)).toLongLong(), 0);
        o.c.setObjectValue(1, kActive, o.row(1));
        EXPECT_FALSE(o.c.inspectedFilesContainsAttributeKey("rate"));
    }
    {   // The name column and invalid values are never edited.
        Outline o;
        const auto f = o.host->addFile();
        // In the active column a 1 would pick "Custom" and store "rate", so the file staying empty
        // shows that the name column ignored it.
        o.c.setObjectValue(1, kName, o.row(1));
        o.c.setObjectValue(QVariant(), kActive, o.row(1));
        EXPECT_TRUE(f->attributesCopy().isEmpty());
    }
}
