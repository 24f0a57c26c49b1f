/*
 * Tests the rows without any view, calling the methods a view would call. Two stores are watched:
 * the inspector's value map, which plays the part of the player, and the attributes of the
 * inspected files. Refreshing derives a row's state from the files, edits go to the player's
 * values, and writing carries the player's current value into the files. Many checks depend on the
 * order of these steps, since a row remembers what the player showed when it was bound.
 */
#include "ui/builder/FIRowKinds.h"

#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/builder/tests/FakeFileInsp.h"
#include "ui/builder/models/ElementBox.h"
#include "ui/items/slider/SliderUIObject.h"

#include <gtest/gtest.h>

// Lets gtest print a QString as quoted text when a check fails. It has to stay outside the unnamed
// namespace: gtest finds it by argument-dependent lookup, which searches the global namespace
// where QString is declared.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using State = FIChainObject::CheckState;

// The two snapshots share a key and differ only in its value, so files holding one each disagree
// by content although they store the same form.
const QVariantMap kSnapA{{"val", 0.5}};
const QVariantMap kSnapB{{"val", 0.7}};

// Collects the two forms in which the audio row can be stored, the plain value and the snapshot. A
// missing form is left out rather than added as an invalid value, so an empty map means that the
// file overrides nothing.
QVariantMap stored(const std::shared_ptr<PLFile>& f)
{
    QVariantMap out;
    for (const char* key : {"volume", "volumeControl"}) {
        const QVariant v = f->attributeForKey(key);
        if (v.isValid())
            out.insert(key, v);
    }
    return out;
}

} // namespace

TEST(FIChainObject, DescriptorsPickTheirRowKind)
{
    struct Case {
        qint64 viewType;
        const char* key;
        const char* rowClass;   // null: no row
        bool numbersOnly = false, timecode = false, enableHidden = false;
    };
    // View type 0 chooses the row by its key, and an unknown key gives none. The other types
    // choose by number alone, which is why they share the key "x". Types 5, 13 and -1 give no row,
    // so callers have to expect null.
    const Case cases[] = {
        {0, "imgSrcElementGroup", "FISrcElementChainObject"},
        {0, "txtSrcElementGroup", "FISrcElementChainObject"},
        {0, "txtFileElementGroup", "FIFileElementChainObject"},
        {0, "durInBars", "FITextFieldObject", true, false},
        {0, "tcStart", "FITextFieldObject", false, true},
        {0, "movControls", "FISimpleMovieControlsObject", false, false, true},
        {0, "chapters", "FIMovieChapters"},
        {0, "sizeAndPosStyle", "FISizePosStyle"},
        {0, "another", nullptr},
        {1, "x", "FISlider"},
        {2, "x", "FIButton"},
        {3, "x", "FIPopUpButton"},
        {4, "x", "FISizeObject"},
        {5, "x", nullptr},
        {6, "x", "FITextFieldObject"},
        {7, "x", "FITextFieldObject", true},
        {8, "x", "FITextViewObject"},
        {9, "x", "FIUIBuilderObject"},
        {10, "x", "FILocalPresetItem", false, false, true},
        {11, "x", "FIRectangleElement"},
        {12, "x", "FIQuadSpriteView"},
        {13, "x", nullptr},
        {-1, "x", nullptr},
    };
    auto inspector = std::make_shared<FakeFileInspector>();
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.viewType).arg(c.key).toStdString());
        const auto row = FIChainObject::createRowForDescriptor(descriptor(c.key, 2, c.viewType), inspector);
        if (!c.rowClass) {
            EXPECT_FALSE(row);
            continue;
        }
        ASSERT_TRUE(row);
        EXPECT_EQ(row->className(), c.rowClass);
        EXPECT_EQ(row->name(), QString(c.key) + " name");
        EXPECT_EQ(row->fileInspector(), inspector);
        EXPECT_EQ(row->enableButtonHidden(), c.enableHidden);
        // The two text flags exist only on text-field rows; for the other kinds the cast gives
        // null and the table's defaults are not compared.
        if (auto text = std::dynamic_pointer_cast<FITextFieldObject>(row)) {
            EXPECT_EQ(text->numbersOnly(), c.numbersOnly);
            EXPECT_EQ(text->timecodeEntry(), c.timecode);
        }
        // Teardown has to drop the descriptor, which shows here as a null descriptor on a row that
        // the test still holds.
        row->prepareToBeDeleted();
        EXPECT_FALSE(row->attributeDescriptor());
    }
}

// Refresh compares all inspected files and sums them up in one state. Agreement means the same
// form with the same content in every file: two files with volume 0.5 are on, while 0.5 against
// 0.6, or a value against a snapshot, is mixed. Only the on state expands the row.
TEST(FIChainObject, RefreshShowsWhetherTheFilesAgree)
{
    struct Case {
        const char* name;
        QList<QVariantMap> files;
        State enable;
        bool expanded;
        std::optional<State> storePreset;
        const char* info;
    };
    // The preset box says which form is used, apart from whether the contents agree: two differing
    // snapshots leave it on although the row is mixed. One file holding both forms counts as mixed
    // too, because it is unclear which of them applies. An empty file list reads as off, the same
    // as files that store nothing.
    const QList<Case> cases = {
        {"one stores a value, the other nothing", {{{"volume", 0.5}}, {}}, State::Mixed, false, State::Off, "<Mixed Values>"},
        {"equal snapshots", {{{"volumeControl", kSnapA}}, {{"volumeControl", kSnapA}}}, State::On, true, State::On, "<All Settings>"},
        {"equal values", {{{"volume", 0.5}}, {{"volume", 0.5}}}, State::On, true, State::Off, "<Custom Value>"},
        {"a value and a snapshot", {{{"volume", 0.5}}, {{"volumeControl", kSnapA}}}, State::Mixed, false, State::Off, "<Mixed Values>"},
        {"differing values", {{{"volume", 0.5}}, {{"volume", 0.6}}}, State::Mixed, false, State::Off, "<Mixed Values>"},
        {"differing snapshots", {{{"volumeControl", kSnapA}}, {{"volumeControl", kSnapB}}}, State::Mixed, false, State::On, "<Mixed Values>"},
        {"both forms in one file", {{{"volume", 0.5}, {"volumeControl", kSnapA}}}, State::Mixed, false, State::Off, "<Mixed Values>"},
        {"nothing stored", {{}, {}}, State::Off, false, State::Off, "<Use Layer Setting>"},
        {"no files", {}, State::Off, false, State::Off, "<Use Layer Setting>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto inspector = std::make_shared<FakeFileInspector>();
        QList<QVariantMap> before;
        for (const auto& attrs : c.files)
            inspector->addFile(attrs);
        auto row = FIChainObject::createRowForDescriptor(audioGroup(), inspector);
        // The row pointer is tested first, so a failed creation ends the test here instead of
        // being dereferenced.
        ASSERT_TRUE(row && row->hasStorePresetButton());
        row->refresh();
        EXPECT_EQ(row->enableState(), c.enable);
        EXPECT_EQ(row->expanded(), c.expanded);
        EXPECT_EQ(row->storePresetState(), c.storePreset);
        EXPECT_EQ(row->infoText(), c.info);
        // A mixed row leaves the files as they are.
        if (c.enable == State::Mixed) {
            const auto files = inspector->files.lockCreateArrayCopy();
            for (qsizetype i = 0; i < files.size(); ++i)
                EXPECT_EQ(stored(files.at(i)), c.files.at(i));
        }
    }
}

TEST(FIChainObject, InfoLineColoursComeFromTheMediaBinWithFallbacks)
{
    auto inspector = std::make_shared<FakeFileInspector>();
    // One file has the attribute and the other lacks it, which is enough to make the row mixed.
    inspector->addFile({{"plain", 1}});
    inspector->addFile();
    auto row = FIChainObject::createRowForDescriptor(descriptor("plain", 2, 6), inspector);
    row->refresh();
    EXPECT_EQ(row->infoText(), "<Mixed Values>");
    EXPECT_EQ(row->infoColor(), QColor::fromRgbF(1, 0.3, 0.3, 1));
    // A colour supplied under this name replaces the built-in red. Updating the info line alone
    // picks it up, with no new refresh of the files.
    inspector->colors.insert("attrMix", QColor(Qt::blue));
    row->updateInfoTextField();
    EXPECT_EQ(row->infoColor(), QColor(Qt::blue));
    // Without a store-preset check box the override is a custom setting.
    inspector->files.lockObjectAtIndex(1)->setAttribute(1, "plain");
    row->refresh();
    EXPECT_EQ(row->infoText(), "<Custom Setting>");
    EXPECT_EQ(row->infoColor(), QColor::fromRgbF(1, 0.6, 0.302419, 1));
    // Collapsing changes the info line at once, without a refresh. The invalid colour that follows
    // means that this state has no colour of its own.
    row->collapseView();
    EXPECT_EQ(row->infoText(), "<Use Layer Setting>");
    EXPECT_FALSE(row->infoColor().isValid());

    // The files disagree (collapsed, mixed), then none is inspected: the line says so.
    inspector->files.lockObjectAtIndex(1)->setAttribute(2, "plain");
    row->refresh();
    ASSERT_EQ(row->infoText(), "<Mixed Values>");
    // With no file left there is nothing to disagree about, so refresh must clear the earlier
    // mixed state instead of keeping it.
    inspector->files.lockRemoveAllObjects();
    row->refresh();
    EXPECT_EQ(row->enableState(), State::Off);
    EXPECT_EQ(row->infoText(), "<Use Layer Setting>");
}

TEST(FIChainObject, SwitchingTheOverrideStoresRemovesAndRestores)
{
    auto inspector = std::make_shared<FakeFileInspector>();
    inspector->values = {{"volume", 0.2}};   // what the player showed when the row was bound
    auto a = inspector->addFile({{"volume", 0.5}});
    auto b = inspector->addFile();
    auto row = FIChainObject::createRowForDescriptor(audioGroup(), inspector);
    // The binding value is captured when the row is created, not at the first refresh. It is what
    // the player gets back when the override is switched off.
    EXPECT_EQ(row->originalAttributeDict(), (QVariantMap{{"volume", 0.2}}));
    row->refresh();
    ASSERT_EQ(row->enableState(), State::Mixed);

    // A click on the mixed check box turns it on and stores the player's value in both files.
    inspector->values["volume"] = 0.9;
    row->enableButtonUsed(State::On);
    EXPECT_EQ(row->enableState(), State::On);
    EXPECT_TRUE(row->expanded());
    EXPECT_EQ(stored(a), (QVariantMap{{"volume", 0.9}}));
    EXPECT_EQ(stored(b), (QVariantMap{{"volume", 0.9}}));

    // Off: every form leaves every file, and the player gets back the value from the binding.
    inspector->values["volume"] = 0.4;
    // Adding a snapshot beside the value puts both forms into one file, so switching off has to
    // remove more than the form currently in use.
    a->setAttribute(kSnapA, "volumeControl");
    row->enableButtonUsed(State::Off);
    EXPECT_FALSE(row->expanded());
    EXPECT_TRUE(stored(a).isEmpty());
    EXPECT_TRUE(stored(b).isEmpty());
    EXPECT_EQ(inspector->values.value("volume"), 0.2);

    // On again: the value showing when it was switched off comes back and is stored.
    row->enableButtonUsed(State::On);
    EXPECT_EQ(inspector->values.value("volume"), 0.4);
    EXPECT_EQ(stored(a), (QVariantMap{{"volume", 0.4}}));
    // Refresh works the state out again from the files, so staying on confirms that both really
    // hold the same value.
    row->refresh();
    EXPECT_EQ(row->enableState(), State::On);

    // The file inspector writes every expanded row.
    inspector->values["volume"] = 0.3;
    row->writeAttributeToFileIfNeeded();
    EXPECT_EQ(stored(b), (QVariantMap{{"volume", 0.3}}));
    // Once collapsed, the row must not store the new 0.1, and the 0.3 written before is gone from
    // the file as well.
    row->collapseView();
    inspector->values["volume"] = 0.1;
    row->writeAttributeToFileIfNeeded();
    EXPECT_TRUE(stored(b).isEmpty());
}

TEST(FIChainObject, StorePresetChoosesTheOneFormStored)
{
    auto inspector = std::make_shared<FakeFileInspector>();
    // The player offers both forms from the start, so switching between them always has something
    // to store.
    inspector->values = {{"volume", 0.5}, {"volumeControl", kSnapA}};
    auto a = inspector->addFile({{"volume", 0.5}});
    auto b = inspector->addFile({{"volume", 0.5}});
    auto row = FIChainObject::createRowForDescriptor(audioGroup(), inspector);
    row->refresh();
    EXPECT_EQ(row->currentAttributeKey(), "volume");

    // Changing the form rewrites the files at once: the snapshot goes in and the plain value comes
    // out. Leaving both would make the next refresh report the row as mixed.
    row->storePresetButtonUsed(State::On);
    EXPECT_EQ(row->currentAttributeKey(), "volumeControl");
    EXPECT_EQ(row->infoText(), "<All Settings>");
    for (const auto& f : {a, b})
        EXPECT_EQ(stored(f), (QVariantMap{{"volumeControl", kSnapA}}));

    row->storePresetButtonUsed(State::Off);
    EXPECT_EQ(row->infoText(), "<Custom Value>");
    for (const auto& f : {a, b})
        EXPECT_EQ(stored(f), (QVariantMap{{"volume", 0.5}}));
    row->storePresetButtonUsed(State::Mixed);   // mixed becomes on
    EXPECT_EQ(row->storePresetState(), State::On);
}

TEST(FIChainObject, NothingIsWrittenUnlessTheInspectorDescribesTheFiles)
{
    struct Case {
        const char* name;
        bool describes, hasList, hasValue;
        QVariantMap after;
    };
    // A write first removes the stored forms and then stores the player's value, if there is one.
    // With 0.5 in the file and 0.9 in the player the result is 0.9; without a player value the
    // file ends up empty. If the inspector shows something else or has no list, the write stops
    // before the removal and 0.5 stays.
    const QList<Case> cases = {
        {"describing the files", true, true, true, {{"volume", 0.9}}},
        {"showing something else", false, true, true, {{"volume", 0.5}}},
        {"no list", true, false, true, {{"volume", 0.5}}},
        {"no value: the forms go, nothing is stored", true, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto inspector = std::make_shared<FakeFileInspector>();
        auto f = inspector->addFile({{"volume", 0.5}});
        auto row = FIChainObject::createRowForDescriptor(audioGroup(), inspector);
        // The conditions change only after the row is created, so every case starts from the same
        // binding and just the write differs.
        inspector->describes = c.describes;
        inspector->hasList = c.hasList;
        if (c.hasValue)
            inspector->values = {{"volume", 0.9}};
        row->writeAttributeToFile();
        EXPECT_EQ(stored(f), c.after);
    }
}

TEST(FIChainObject, DescriptionNamesTheRow)
{
    auto inspector = std::make_shared<FakeFileInspector>();
    auto row = FIChainObject::createRowForDescriptor(descriptor("k", 2, 6), inspector);
    row->setUIItemDescription("Files");
    EXPECT_EQ(row->uiItemDescription(), "Files -> File Attrib Inspector 'k name'");
    // An empty description drops the arrow along with the prefix, leaving the row's own part of
    // the text.
    row->setUIItemDescription(QString());
    EXPECT_EQ(row->uiItemDescription(), "File Attrib Inspector 'k name'");
}

// ---- value rows

TEST(FIRowKinds, NumbersOnlyFieldsStoreFloatsOrNothing)
{
    struct Case {
        const char* text;
        std::optional<float> stored;
    };
    // Spaces around a number are accepted. The texts "nan" and "inf" are refused although they can
    // be read as floating-point values, and 1e300 is refused because it is beyond the largest
    // float, about 3.4e38.
    const Case cases[] = {
        {"2.5", 2.5f}, {" 16 ", 16.0f}, {"-0.25", -0.25f}, {"1e3", 1000.0f},
        {"", std::nullopt}, {"four", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"1e300", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PLLogCapture log;
        auto inspector = std::make_shared<FakeFileInspector>();
        auto row = std::static_pointer_cast<FITextFieldObject>(
            FIChainObject::createRowForDescriptor(descriptor("durInBars", 2, 0), inspector));
        row->textFieldUsed(c.text);
        if (c.stored) {
            // The type is checked before the number, because QVariant's toFloat would also convert
            // a double or a numeric string and hide a wrongly typed value.
            ASSERT_EQ(inspector->values.value("durInBars").typeId(), QMetaType::Float);
            EXPECT_EQ(inspector->values.value("durInBars").toFloat(), *c.stored);
        } else {
            // Refused input must leave the key absent. A stored zero would look like a duration
            // that someone had entered.
            EXPECT_FALSE(inspector->values.contains("durInBars"));
            EXPECT_TRUE(PLWaitFor([&] { return log.has("couldn't parse string"); }));
        }
    }
}

TEST(FIRowKinds, TextRowsShowAndHandOnTheirValue)
{
    auto inspector = std::make_shared<FakeFileInspector>();
    inspector->values = {{"tcStart", 62.0}, {"label", "hi"}, {"notes", "a\nb"}};
    // The override is on (every file stores the start), so the refresh after an edit keeps it.
    inspector->addFile({{"tcStart", 62.0}});
    auto tc = std::static_pointer_cast<FITextFieldObject>(FIChainObject::createRowForDescriptor(descriptor("tcStart", 2, 0), inspector));
    EXPECT_EQ(tc->timecodeFPS(), 25);
    EXPECT_EQ(tc->displayedText(), "00:01:02:00");
    // Frames count from zero here, at 25 a second: 10 s + 5/25 s = 10.2 s. Chapter times read the
    // same notation with frames counted from one.
    tc->textFieldUsed("00:00:10:05");
    EXPECT_DOUBLE_EQ(inspector->values.value("tcStart").toDouble(), 10.2);
    // Text that holds no timecode changes nothing, so the 10.2 from the previous edit stays.
    tc->textFieldUsed("no digits");
    EXPECT_DOUBLE_EQ(inspector->values.value("tcStart").toDouble(), 10.2);

    auto plain = std::static_pointer_cast<FITextFieldObject>(FIChainObject::createRowForDescriptor(descriptor("label", 2, 6), inspector));
    EXPECT_EQ(plain->displayedText(), "hi");
    plain->textFieldUsed("there");
    EXPECT_EQ(inspector->values.value("label"), "there");

    auto view = std::static_pointer_cast<FITextViewObject>(FIChainObject::createRowForDescriptor(descriptor("notes", 2, 8), inspector));
    EXPECT_EQ(view->displayedText(), "a\nb");
    view->textViewUpdated("c");
    EXPECT_EQ(inspector->values.value("notes"), "c");
}

TEST(FIRowKinds, SizeFieldsFallBackToSixteenByNine)
{
    auto inspector = std::make_shared<FakeFileInspector>();
    auto missing = std::static_pointer_cast<FISizeObject>(FIChainObject::createRowForDescriptor(descriptor("res", 2, 4), inspector));
    // With no value to show, the row displays 4 by 3. This is separate from the 16 by 9 used for
    // fields that cannot be read.
    EXPECT_EQ(missing->displayedSize(), QSizeF(4, 3));
    inspector->values = {{"res", "{1920, 1080}"}};
    auto row = std::static_pointer_cast<FISizeObject>(FIChainObject::createRowForDescriptor(descriptor("res", 2, 4), inspector));
    EXPECT_EQ(row->displayedSize(), QSizeF(1920, 1080));
    struct Case {
        const char *w, *h, *stored;
    };
    // Each field falls back on its own, width to 16 and height to 9, without keeping a ratio:
    // "640" with "x" gives {640, 9}. The 1920 by 1080 shown before is not used as a fallback
    // either.
    const Case cases[] = {{"", "", "{16, 9}"}, {"640", "x", "{640, 9}"}, {"y", "480", "{16, 480}"}, {"1280", "720", "{1280, 720}"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        row->textFieldUsed(c.w, c.h);
        EXPECT_EQ(inspector->values.value("res"), c.stored);
    }
}

TEST(FIRowKinds, ChoosingASizeStyleRebuildsEveryRow)
{
    auto inspector = std::make_shared<FakeFileInspector>();
    inspector->values = {{"sizeAndPosStyle", 1}};
    auto row = std::static_pointer_cast<FISizePosStyle>(
        FIChainObject::createRowForDescriptor(descriptor("sizeAndPosStyle", 2, 0), inspector));
    EXPECT_EQ(row->selectedIndex(), 1);
    row->popUpButtonUsed(0);
    EXPECT_EQ(inspector->values.value("sizeAndPosStyle"), 0);
    EXPECT_EQ(inspector->rebuilds, 1);
    // An index outside the known styles is ignored, so the rebuild count stays at 1.
    row->popUpButtonUsed(9);   // no such style
    EXPECT_EQ(inspector->rebuilds, 1);
    // The value 1e12 does not fit a 32-bit int, whose largest value is 2147483647. Setting the
    // descriptor again makes the existing row read it, and it has to fall back to the first style
    // instead of using a bad index.
    inspector->values = {{"sizeAndPosStyle", 1e12}};
    row->setAttributeDescriptor(descriptor("sizeAndPosStyle", 2, 0));
    EXPECT_EQ(row->selectedIndex(), 0);
}

TEST(FIRowKinds, ChaptersStayOrderedAndSelectionFollowsAnEdit)
{
    auto inspector = std::make_shared<FakeFileInspector>();
    inspector->fps = 30;
    // The entry without a time cannot be placed in the order and is dropped on reading, so one row
    // is left of the two entries.
    inspector->values = {{"chapters", QVariantList{QVariantMap{{"time", 20.0}, {"title", "Late"}}, QVariantMap{{"title", "no time"}}}},
                         {"start", 5.0}};
    auto row = std::static_pointer_cast<FIMovieChapters>(FIChainObject::createRowForDescriptor(descriptor("chapters", 2, 0), inspector));
    row->refresh();
    ASSERT_EQ(row->numberOfRows(), 1);
    EXPECT_EQ(row->smpteFPS(), 30);

    // Both new chapters are added at the start value of 5 seconds, ahead of "Late" at 20. Equal
    // times keep the order in which they were added, and the second title gets a number to tell it
    // apart.
    row->addChapter();
    row->addChapter();
    ASSERT_EQ(row->numberOfRows(), 3);
    EXPECT_EQ(row->valueAt(0, "title"), "New Chapter");
    EXPECT_EQ(row->valueAt(1, "title"), "New Chapter 2");
    EXPECT_EQ(row->valueAt(2, "title"), "Late");
    // The whole list is handed back to the player after a change. It holds the three timed
    // chapters; the entry that was dropped on reading does not return.
    EXPECT_EQ(inspector->values.value("chapters").toList().size(), 3);

    // The first chapter moves past "Late"; the selection goes with it.
    row->setSelectedRows({0});
    row->setObjectValue("00:00:30:01", "time", 0);   // one-based frames: 30 s exactly
    EXPECT_EQ(row->valueAt(2, "title"), "New Chapter");
    EXPECT_DOUBLE_EQ(row->valueAt(2, "time").toDouble(), 30.0);
    // The selection follows the moved chapter later than the list itself is reordered, so it is
    // waited for while the titles and times are checked at once.
    EXPECT_TRUE(PLWaitFor([&] { return row->selectedRows() == QList<qint64>{2}; }));
    row->setObjectValue("later", "time", 2);   // not timecode: nothing
    EXPECT_DOUBLE_EQ(row->valueAt(2, "time").toDouble(), 30.0);
    // After the move row 0 is the former "New Chapter 2". Renaming it leaves the order alone, as
    // only times decide that.
    row->setObjectValue("Renamed", "title", 0);
    EXPECT_EQ(row->valueAt(0, "title"), "Renamed");

    // Deleting with no selected row does nothing; with one, that chapter goes.
    row->setSelectedRows({});
    row->deleteSelectedChapters();
    // The condition is never true, so this simply lets 20 ms pass. Deletion may happen after the
    // call returns, and checking the count at once could miss one that was still to come.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(row->numberOfRows(), 3);
    row->setSelectedRows({0});
    row->deleteSelectedChapters();
    EXPECT_TRUE(PLWaitFor([&] { return row->numberOfRows() == 2; }));
    EXPECT_EQ(inspector->values.value("chapters").toList().size(), 2);

    inspector->values.remove("start");
    // A chapter takes its time from the player's start value; with that gone there is no place for
    // it in the order, so the list stays at two.
    row->addChapter();   // no start: nothing
    EXPECT_EQ(row->numberOfRows(), 2);
}

// ---- shared-control, element and movie rows

TEST(FIRowKinds, RowsTakeThePlayersOwnItemsAndElements)
{
    PLLogCapture log;
    auto inspector = std::make_shared<FakeFileInspector>();
    auto slider = SliderUIObject::create();
    auto crop = ElementBox::create(QRectF(0, 0, 100, 40));
    // The slider is offered under two names, so the volume row and the movie row's time control
    // can be checked against the same item.
    inspector->objects = {{"VolumeGroup", slider}, {"CropGroup", crop}, {"TimeGroup", slider}};

    auto sliderRow = std::static_pointer_cast<FISharedControlRow>(
        FIChainObject::createRowForDescriptor(descriptor("VolumeGroup", 1, 1), inspector));
    EXPECT_EQ(sliderRow->item(), slider);
    EXPECT_TRUE(sliderRow->tearsControlDown());
    auto wrongKind = std::static_pointer_cast<FISharedControlRow>(
        FIChainObject::createRowForDescriptor(descriptor("VolumeGroup", 1, 2), inspector));
    EXPECT_FALSE(wrongKind->item());   // a button row given a slider shows nothing
    sliderRow->prepareToBeDeleted();
    EXPECT_FALSE(slider->deleted());   // the player's slider keeps working

    auto rect = std::static_pointer_cast<FIElementRow>(FIChainObject::createRowForDescriptor(descriptor("CropGroup", 1, 11), inspector));
    EXPECT_EQ(rect->element(), crop);
    auto src = std::static_pointer_cast<FIElementRow>(FIChainObject::createRowForDescriptor(descriptor("imgSrcElementGroup", 0, 0), inspector));
    // A missing element leaves the row usable but empty, and the log names the key that was asked
    // for.
    EXPECT_FALSE(src->element());
    EXPECT_TRUE(PLWaitFor([&] { return log.has("err: srcElement was nil for imgSrcElementGroup"); }));

    auto movie = std::static_pointer_cast<FISimpleMovieControlsObject>(
        FIChainObject::createRowForDescriptor(descriptor("movControls", 0, 0), inspector));
    // The movie row looks up each of its controls separately: the time slider is found, while the
    // absent pause button is simply null.
    EXPECT_EQ(movie->timeItem(), slider);
    EXPECT_FALSE(movie->pauseItem());
    auto f = inspector->addFile();
    // The row was created for the key movControls, but what it stores in the file is the range
    // under movRange.
    inspector->values = {{"movRange", "{1, 5}"}};
    movie->writeAttributeToFile();
    EXPECT_EQ(f->attributeForKey("movRange"), "{1, 5}");
    movie->prepareToBeDeleted();
    // Teardown also clears the name, so a row still held by someone no longer shows its old title.
    EXPECT_TRUE(movie->name().isEmpty());
    slider->prepareToBeDeleted();
}
