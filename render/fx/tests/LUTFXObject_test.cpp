// The cube-LUT effects without a GPU: what the pop-ups list, which entry a choice takes, reloads,
// snapshots (also of a table that is gone), copies, and what the set-up lets the manager make.
#include "render/fx/LUTFXSetUp.h"
#include "render/fx/PLLUTMaskMixer.h"
#include "render/fx/PLLUTMixer.h"
#include "render/fx/PLLUTVidFXObject.h"
#include "render/fx/VidFXChainManager.h"
#include "render/fx/lut/M5CubeLUTLibrary.h"
#include "render/fx/lut/tests/CubeText.h"

#include "control/routing/PLTapReceive.h"
#include "platform/testing/PLLogCapture.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

void writeCube(const QString& path, const cubetext::Map& map = cubetext::identity, int n = 2)
{
    // Truncate matters when a test rewrites a cube that exists already, as no tail of the old
    // table may stay behind. Two points per axis are enough for the identity and inverting maps,
    // which are linear.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(cubetext::table(n, map));
}

// Two folders: "one" holds Warm, Cold and "Film.Old"; "two" holds another Warm.
class LUTFXObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        one = dir.filePath(QStringLiteral("one"));
        two = dir.filePath(QStringLiteral("two"));
        QDir().mkpath(one);
        QDir().mkpath(two);
        for (const char* name : {"Warm.cube", "Cold.cube", "Film.Old.cube"})
            writeCube(one + QLatin1Char('/') + QLatin1String(name));
        // Same title as the Warm in the first folder but the opposite table, so the two can be
        // told apart only by their path.
        writeCube(two + QStringLiteral("/Warm.cube"), cubetext::invert);
        library = M5CubeLUTLibrary::create({one, two});
        // The entries are there when this returns, so a test can make effects and read their
        // pop-ups straight away.
        library->_loadLUTsFromDisk();
    }

    QString path(const QString& folder, const char* name) const { return folder + QLatin1Char('/') + QLatin1String(name); }

    QTemporaryDir dir;
    QString one, two;
    std::shared_ptr<M5CubeLUTLibrary> library;
};

QVariant represented(const PopUpButtonUIObject& popUp, qint64 i)
{
    // The represented object is the path of the item's file, and it is what ties an item to a
    // library entry when titles repeat.
    return popUp.itemAtIndex(i)->representedObject();
}

QString chosenPath(const LUTFXObject& fx, int table)
{
    const auto entry = fx.lut(table);
    return entry ? entry->url().toLocalFile() : QStringLiteral("<none>");
}

} // namespace

TEST_F(LUTFXObjectTest, APopUpListsEveryEntryAndANewEffectHasIdentity)
{
    const auto lut = PLLUTVidFXObject::createWithSharedContext(nullptr, QSizeF(640, 480), library);
    const auto mixer = PLLUTMixer::createWithSharedContext(nullptr, QSizeF(640, 480), library);
    const auto masked = PLLUTMaskMixer::createWithSharedContext(nullptr, QSizeF(640, 480), library);
    // Identity comes first and the files follow by title, not in the order they were written. The
    // two Warms keep the order of their folders, which makes item 3 the one from "one" and item 4
    // the one from "two". "Film.Old" shows that only the last suffix is cut from the file name.
    const QStringList titles = {"Identity", "Cold", "Film.Old", "Warm", "Warm"};
    const QStringList paths = {QString(), path(one, "Cold.cube"), path(one, "Film.Old.cube"), path(one, "Warm.cube"),
                               path(two, "Warm.cube")};
    // The casts give the list one element type. The pointers own nothing; the three shared
    // pointers above keep the effects alive through the loop.
    for (const LUTFXObject* fx : {static_cast<LUTFXObject*>(lut.get()), static_cast<LUTFXObject*>(mixer.get()),
                                  static_cast<LUTFXObject*>(masked.get())}) {
        SCOPED_TRACE(fx->name().toStdString());
        // The 640 x 480 passed at creation is not taken over.
        EXPECT_EQ(fx->size(), QSizeF(4, 3)) << "the first frame gives the size";
        for (int t = 0; t < fx->tableCount(); ++t) {
            const auto popUp = fx->lutPopUp(t);
            ASSERT_TRUE(popUp);
            EXPECT_EQ(popUp->leafTitles(), titles);
            for (int i = 0; i < paths.size(); ++i)
                EXPECT_EQ(represented(*popUp, i).toString(), paths[i]);
            // The path comparison above cannot see this, because an invalid variant also turns
            // into an empty string.
            EXPECT_FALSE(represented(*popUp, 0).isValid()) << "Identity has no file";
            EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
            // Compares the entry itself, not just its title: a new effect already holds the
            // library's first element without any choice having been made.
            EXPECT_EQ(fx->lut(t), library->luts().first());
            EXPECT_TRUE(fx->missingLUTName(t).isNull());
        }
    }
    EXPECT_EQ(lut->name(), QStringLiteral("LUT"));
    EXPECT_EQ(mixer->name(), QStringLiteral("LUTMixer"));
    EXPECT_EQ(masked->name(), QStringLiteral("LUTMaskMixer"));
    EXPECT_EQ(lut->tableCount(), 1);
    EXPECT_EQ(mixer->tableCount(), 2);
}

TEST_F(LUTFXObjectTest, AChoiceTakesTheEntryOfItsPath)
{
    const auto mixer = PLLUTMixer::createWithSharedContext(nullptr, QSizeF(), library);
    // This becomes item 5, after the five library entries, and its path belongs to no entry. It
    // stands for a pop-up that still lists a file the library does not have.
    mixer->lutPopUp(1)->addItemWithTitle(QStringLiteral("Stale"), path(one, "Removed.cube"));
    const struct Row {
        const char* name;
        int table;
        qint64 item;
        QString want;
    } rows[] = {
        {"A takes Cold", 0, 1, path(one, "Cold.cube")},
        {"B takes the second Warm, by path not title", 1, 4, path(two, "Warm.cube")},
        {"an item no entry has keeps the choice", 1, 5, path(two, "Warm.cube")},
        {"Identity takes element 0", 0, 0, QString()},
    };
    // The rows run in order on one mixer and build on each other. The stale item is expected to
    // leave table B at the second Warm only because the row before it chose that one.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        mixer->lutPopUp(r.table)->selectItemAtIndex(r.item, true);
        EXPECT_EQ(chosenPath(*mixer, r.table), r.want);
    }
    EXPECT_EQ(mixer->lut(0), library->luts().first());
    // Table A has changed since B was last chosen, and B still has its entry.
    EXPECT_EQ(chosenPath(*mixer, 1), path(two, "Warm.cube")) << "the tables are chosen apart";

    // Without output nothing is chosen.
    mixer->lutPopUp(0)->selectItemAtIndex(2, false);
    // Item 2 is Film.Old, yet the effect keeps Identity. Selecting with false moves the pop-up
    // alone, so code that wants the table to change has to pass true.
    EXPECT_EQ(mixer->lut(0), library->luts().first());
}

TEST_F(LUTFXObjectTest, AReloadChoosesTheSameFileAgainWithItsNewContent)
{
    const auto lut = PLLUTVidFXObject::createWithSharedContext(nullptr, QSizeF(), library);
    lut->lutPopUp(0)->selectItemWithTitle(QStringLiteral("Cold"), true);
    // Kept for comparison after the reload, which makes a new entry for a file even when its path
    // is the same as before.
    const auto before = lut->lut(0);
    writeCube(path(one, "Cold.cube"), cubetext::invert);
    // Amber sorts in front of Cold and moves it from item 1 to item 2. An effect that held on to
    // its index instead of the path would end up with Amber.
    writeCube(path(one, "Amber.cube"));
    library->_loadLUTsFromDisk();   // posts the reload on this (main) thread
    // Identity, the four files from the start and Amber make six.
    ASSERT_EQ(lut->lutPopUp(0)->leafTitles().size(), 6) << "the pop-up was refilled";
    EXPECT_EQ(lut->lutPopUp(0)->titleOfSelectedItem(), QStringLiteral("Cold"));
    ASSERT_NE(lut->lut(0), before);
    EXPECT_EQ(chosenPath(*lut, 0), path(one, "Cold.cube"));
    // The first grid point is 0 in the identity table written by the fixture and 1 in the
    // inverting one, so this value can come only from the new content.
    EXPECT_NEAR(lut->lut(0)->lut()->entry(0, 0, 0)[0], 1.0f, 1e-6) << "the rewritten table";
}

TEST_F(LUTFXObjectTest, SnapshotsRestoreTheChoicesAndControls)
{
    const auto mixer = PLLUTMixer::createWithSharedContext(nullptr, QSizeF(), library);
    mixer->lutPopUp(0)->selectItemWithTitle(QStringLiteral("Film.Old"), true);
    mixer->lutPopUp(1)->selectItemWithTitle(QStringLiteral("Cold"), true);
    mixer->mixSlider()->setDoubleValue(0.25, true);
    mixer->wetDrySlider()->setDoubleValue(0.5, true);
    // Every control set above differs from its starting state, so a value that is not saved or not
    // loaded shows up in the comparisons below.
    const QVariantMap snap = mixer->createSnapshot();
    for (const char* key : {"className", "lutAPUB", "lutBPUB", "mixSlider", "wetDrySlider"})
        EXPECT_TRUE(snap.contains(QLatin1String(key))) << key;
    EXPECT_EQ(snap.value(QStringLiteral("className")).toString(), QStringLiteral("PLLUTMixer"));

    const auto loaded = PLLUTMixer::createWithSharedContext(nullptr, QSizeF(), library);
    // The new mixer still has Identity in both tables and matches all the same: the match does not
    // depend on the settings.
    EXPECT_TRUE(loaded->matchesSnap(snap)) << "any mixer item matches: a chain load reuses it";
    loaded->loadSnapshot(snap);
    EXPECT_EQ(chosenPath(*loaded, 0), path(one, "Film.Old.cube"));
    EXPECT_EQ(chosenPath(*loaded, 1), path(one, "Cold.cube"));
    EXPECT_DOUBLE_EQ(loaded->mixSlider()->doubleValue(), 0.25);
    // The opacity is read back through the effect, which shows that loading the wet/dry slider
    // reaches the value the effect works with.
    EXPECT_DOUBLE_EQ(loaded->opacity(), 0.5);
    // Compares the whole map, so a key that is written but not read back, or read into the wrong
    // control, fails here even without a check of its own.
    EXPECT_EQ(loaded->createSnapshot(), snap) << "save, load, save";

    const auto copy = std::dynamic_pointer_cast<PLLUTMixer>(mixer->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->createSnapshot(), snap);
    EXPECT_EQ(copy->name(), mixer->name());
    // Comes last because the mixer is finished after it: a copy is null and a snapshot is empty.
    // Callers have to take either before this call.
    mixer->prepareToBeDeleted();
    EXPECT_EQ(mixer->copy(), nullptr);
    EXPECT_TRUE(mixer->createSnapshot().isEmpty());
}

TEST_F(LUTFXObjectTest, ATableThatIsGoneKeepsItsNameUntilItComesBack)
{
    const auto saved = PLLUTVidFXObject::createWithSharedContext(nullptr, QSizeF(), library);
    saved->lutPopUp(0)->selectItemWithTitle(QStringLiteral("Cold"), true);
    const QVariantMap snap = saved->createSnapshot();
    QFile::remove(path(one, "Cold.cube"));
    library->_loadLUTsFromDisk();
    // The effect had Cold chosen when the file went. The reload finds no entry for it and turns
    // the choice into a missing name instead of dropping it.
    EXPECT_EQ(saved->missingLUTName(0), QStringLiteral("Cold")) << "an effect open while the file goes";

    // Starts after the reload above, so what that one logged is not counted. The effect made there
    // stays alive, and the count of 1 below also shows that it does not report its missing table a
    // second time.
    PLLogCapture log;
    const auto lut = PLLUTVidFXObject::createWithSharedContext(nullptr, QSizeF(), library);
    lut->loadSnapshot(snap);
    // An effect that loads the name after the file has gone ends in the same state as one that was
    // open at the time.
    EXPECT_EQ(lut->missingLUTName(0), QStringLiteral("Cold"));
    EXPECT_EQ(lut->lutPopUp(0)->indexOfSelectedItem(), -1) << "the pop-up shows no table it does not use";
    // Saving while the table is missing writes the wanted name and not an empty choice, so a
    // project saved in this state can still find its table later.
    EXPECT_EQ(lut->createSnapshot().value(QStringLiteral("lutAPUB")).toMap().value(QStringLiteral("selectedItemName")),
              QStringLiteral("Cold"));
    // A reload and a load of the effect's own snapshot both look for Cold again and fail again.
    // Neither may repeat the message.
    library->_loadLUTsFromDisk();
    lut->loadSnapshot(lut->createSnapshot());
    EXPECT_EQ(log.count("no cube LUT named 'Cold' for LUT"), 1) << "logged once, not per reload";

    writeCube(path(one, "Cold.cube"));
    library->_loadLUTsFromDisk();
    // Both effects find the file again from the reload alone, with no selection or snapshot load
    // in between.
    for (const auto& fx : {saved, lut}) {
        EXPECT_TRUE(fx->missingLUTName(0).isNull());
        EXPECT_EQ(chosenPath(*fx, 0), path(one, "Cold.cube"));
    }

    // Choosing another table ends the wait for the missing one.
    QFile::remove(path(one, "Cold.cube"));
    library->_loadLUTsFromDisk();
    // Makes sure the effect is waiting again before the choice is tested; otherwise the check
    // after it would pass without proving anything.
    ASSERT_FALSE(lut->missingLUTName(0).isNull());
    lut->lutPopUp(0)->selectItemWithTitle(QStringLiteral("Warm"), true);
    EXPECT_TRUE(lut->missingLUTName(0).isNull());
    // Two items are titled Warm, and selecting by title takes the first, the one from folder
    // "one".
    EXPECT_EQ(chosenPath(*lut, 0), path(one, "Warm.cube"));
}

TEST_F(LUTFXObjectTest, TheMaskMixerKeepsItsControlsAndTapInItsSnapshot)
{
    const auto masked = PLLUTMaskMixer::createWithSharedContext(nullptr, QSizeF(), library);
    EXPECT_EQ(masked->maskTitle(), QStringLiteral("Mask"));
    EXPECT_EQ(masked->contrastSlider()->sliderName(), QStringLiteral("Contrast"));
    EXPECT_DOUBLE_EQ(masked->contrastSlider()->rangedValue(), 1.0);
    // The ranged value is on the slider's own scale from -4 to 4, so contrast can go negative; the
    // test uses -2 further down.
    EXPECT_DOUBLE_EQ(masked->contrastSlider()->minRange(), -4.0);
    EXPECT_DOUBLE_EQ(masked->contrastSlider()->maxRange(), 4.0);
    EXPECT_EQ(masked->brightSlider()->sliderName(), QStringLiteral("Bright"));
    EXPECT_DOUBLE_EQ(masked->brightSlider()->rangedValue(), 0.0);
    EXPECT_FALSE(masked->showAlpha()->boolValue());
    EXPECT_EQ(masked->maskSizingMode()->leafTitles(), (QStringList{"Fit", "Fit Width", "Fill", "Stretch", "Copy"}));
    EXPECT_EQ(masked->maskSizingMode()->titleOfSelectedItem(), QStringLiteral("Fit"));
    // The tag follows the position in the list: Stretch is item 3 and has tag 3, as Fit is item 0.
    // Reordering the titles without their tags would break this.
    EXPECT_EQ(masked->maskSizingMode()->itemAtIndex(3)->tag(), 3);

    // The test makes no tap called Camera. The receiver has to remember the name it wants even
    // while nothing answers to it, and that name is what gets saved.
    masked->maskTapReceiver()->setName(QStringLiteral("Camera"));
    masked->lutPopUp(1)->selectItemWithTitle(QStringLiteral("Cold"), true);
    masked->contrastSlider()->setValueWithRangedValue(-2.0, true);
    masked->brightSlider()->setValueWithRangedValue(0.5, true);
    masked->showAlpha()->setBoolValue(true, true);
    masked->maskSizingMode()->selectItemWithTitle(QStringLiteral("Stretch"), true);
    // Table A is left at Identity and B is set to Cold, so a load that swaps the two is caught.
    const QVariantMap snap = masked->createSnapshot();
    EXPECT_EQ(snap.value(QStringLiteral("mask")).toMap().value(QStringLiteral("rTap")).toMap().value(QStringLiteral("name")),
              QStringLiteral("Camera"));

    const auto loaded = PLLUTMaskMixer::createWithSharedContext(nullptr, QSizeF(), library);
    loaded->loadSnapshot(snap);
    EXPECT_EQ(loaded->maskTapReceiver()->desiredName(), QStringLiteral("Camera"));
    EXPECT_EQ(chosenPath(*loaded, 1), path(one, "Cold.cube"));
    // The small tolerance leaves room for rounding when a value goes through the slider's range
    // and the snapshot.
    EXPECT_NEAR(loaded->contrastSlider()->rangedValue(), -2.0, 1e-9);
    EXPECT_NEAR(loaded->brightSlider()->rangedValue(), 0.5, 1e-9);
    EXPECT_TRUE(loaded->showAlpha()->boolValue());
    EXPECT_EQ(loaded->maskSizingMode()->titleOfSelectedItem(), QStringLiteral("Stretch"));
    EXPECT_EQ(loaded->createSnapshot(), snap);

    // The older form of the mask keeps only the pop-up's choice.
    loaded->loadSnapshot({{QStringLiteral("mask"),
                           QVariantMap{{QStringLiteral("PUB"), QVariantMap{{QStringLiteral("selectedItemName"), QStringLiteral("Deck")}}}}}});
    // The name is taken from PUB / selectedItemName when there is no rTap map, and it replaces the
    // Camera loaded before. The older form therefore still sets up the receiver, not just a
    // pop-up.
    EXPECT_EQ(loaded->maskTapReceiver()->desiredName(), QStringLiteral("Deck"));
}

TEST_F(LUTFXObjectTest, DescriptionsNameTheTables)
{
    const auto mixer = PLLUTMixer::createWithSharedContext(nullptr, QSizeF(), library);
    // Only the effect is told its parent's description. The controls checked below have to get
    // theirs from the effect, each adding its own part after the effect's.
    mixer->setUIItemDescription(QStringLiteral("Layer 1"));
    const QString mine = QStringLiteral("Layer 1 -> Vid. FX 'LUTMixer'");
    EXPECT_EQ(mixer->uiItemDescription(), mine);
    EXPECT_EQ(mixer->lutPopUp(0)->uiItemDescription(), mine + QStringLiteral(" -> LUT A"));
    EXPECT_EQ(mixer->lutPopUp(1)->uiItemDescription(), mine + QStringLiteral(" -> LUT B"));
    // The slider's own name is put into the expected text, so this checks the form of the
    // description and not what the slider is called.
    EXPECT_EQ(mixer->mixSlider()->uiItemDescription(), mine + QStringLiteral(" -> '%1' Slider").arg(mixer->mixSlider()->sliderName()));
}

TEST(LUTFXSetUp, TheManagerMakesTheThreeClassesAndNoOther)
{
    // The manager makes classes it knows by name, so the registration has to come before the first
    // request below.
    LUTFXSetUp::registerEffectKinds();
    const auto& manager = VidFXChainManager::mainManager();
    const struct Row {
        const char* className;
        bool made;
    } rows[] = {{"PLLUTVidFXObject", true}, {"PLLUTMixer", true}, {"PLLUTMaskMixer", true}, {"PLLUTFooMixer", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.className);
        PLLogCapture log;
        // The same class is asked for in two ways: by className, as a saved item names it, and by
        // resourceName, as a library entry does. Both have to agree on what is known.
        const auto fromItem = manager->allocObjectFromSnap({{QStringLiteral("className"), QString::fromLatin1(r.className)}});
        const auto fromEntry = manager->createObjectArrayFromAssetRef(
            QVariantMap{{QStringLiteral("type"), qint64(10)}, {QStringLiteral("resourceName"), QString::fromLatin1(r.className)}});
        EXPECT_EQ(fromItem != nullptr, r.made);
        // An ASSERT, because first() below must not be called on an empty list.
        ASSERT_EQ(fromEntry.size(), r.made ? 1 : 0);
        if (r.made) {
            EXPECT_EQ(fromItem->className(), QLatin1String(r.className));
            EXPECT_EQ(fromEntry.first()->className(), QLatin1String(r.className));
            // No library is passed in on this path, so the effect has to take the shared one,
            // unlike the fixture's effects, which are given their own.
            EXPECT_EQ(std::dynamic_pointer_cast<LUTFXObject>(fromItem)->library(), M5CubeLUTLibrary::shared());
        } else {
            // One message for each of the two requests.
            EXPECT_EQ(log.count("SafeCustomVidFXClassFromString UNRECOGNZED PLLUTFooMixer"), 2);
        }
    }

    // The library's entries are what the effect pop-up offers; each makes its class.
    const QVariantList entries = LUTFXSetUp::libraryEntries();
    const QStringList names = {"LUT", "LUT Mixer", "LUT Mask Mixer"};
    ASSERT_EQ(entries.size(), names.size());
    // Each entry is handed to the manager exactly as it is listed, so a resourceName that no
    // registered class answers to fails here and not when a user picks the effect.
    for (int i = 0; i < entries.size(); ++i) {
        const QVariantMap entry = entries[i].toMap();
        EXPECT_EQ(entry.value(QStringLiteral("name")).toString(), names[i]);
        const auto made = manager->createObjectArrayFromAssetRef(entry);
        ASSERT_EQ(made.size(), 1);
        EXPECT_EQ(made.first()->className(), entry.value(QStringLiteral("resourceName")).toString());
    }
    EXPECT_EQ(entries[0].toMap().value(QStringLiteral("description")).toString(), QStringLiteral(".cube LUT loader"));
}
