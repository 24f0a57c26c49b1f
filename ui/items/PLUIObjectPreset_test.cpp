/*
 * Exercises presets through a slider item: naming, index checks, the snapshot round trip, recall
 * by the trigger receiver and the inspector texts. Presets are mostly made by the item, which
 * names them and keeps them in its list, and are then changed directly to set up a case. Recall is
 * checked only after the event queue has been pumped, because it does not have to happen inside
 * the receiver callback.
 */
#include "ui/items/PLUIObjectPreset.h"

#include "control/routing/BoolNodeReceiver.h"
#include "ui/items/slider/SliderUIObject.h"
#include "tests/ItemTestSupport.h"

#include <QCoreApplication>
#include <cmath>
#include <gtest/gtest.h>

// Presets through the base item (a slider stands in for any kind).

TEST(PLUIObjectPreset, UniqueNamesFillTheSmallestGap)
{
    struct Case {
        QStringList names;
        QString expected;
    };
    const Case cases[] = {
        {{}, "1"},
        {{"1", "3"}, "2"},
        {{"01"}, "1"},   // only the exact text counts
        {{"1", "2"}, "3"},
    };
    // A fresh item for each row keeps names from one case out of the next. Each preset is made
    // with an automatic name and then renamed, so the expected value depends on the final names
    // alone.
    for (const auto& c : cases) {
        auto item = SliderUIObject::create();
        for (const auto& n : c.names)
            item->createNewPreset()->setPresetName(n);
        EXPECT_EQ(item->getUniquePresetName(), c.expected) << c.names.join(",").toStdString();
        EXPECT_FALSE(item->isThisPresetNameUnique(QString()));
        for (const auto& n : c.names)
            EXPECT_FALSE(item->isThisPresetNameUnique(n));
    }
    // Without renaming, each automatic name counts as taken for the next preset.
    auto item = SliderUIObject::create();
    EXPECT_EQ(item->createNewPreset()->presetName(), "1");
    EXPECT_EQ(item->createNewPreset()->presetName(), "2");
}

TEST(PLUIObjectPreset, IndicesOutsideTheListAreRefused)
{
    auto item = SliderUIObject::create();
    item->createNewPreset();
    // With one preset, 1 is the first index past the end. The last value has its low 32 bits all
    // zero, so narrowing it to 32 bits would turn it into index 0 and wrongly hit the preset.
    for (qint64 i : {qint64(-1), qint64(1), qint64(1) << 40}) {
        EXPECT_EQ(item->presetAtIndex(i), nullptr) << i;
        item->deletePresetAtIndex(i);
        EXPECT_EQ(item->presetArrayCount(), 1) << i;
    }
    // The pointer is held across the deletion so that the preset's torn-down state can still be
    // read.
    auto p = item->presetAtIndex(0);
    item->deletePresetAtIndex(0);
    EXPECT_TRUE(p->deleted());
    EXPECT_EQ(item->presetArrayCount(), 0);
}

TEST(PLUIObjectPreset, FullSnapshotCarriesPresetsAndSkipsBadEntries)
{
    auto item = SliderUIObject::create();
    EXPECT_TRUE(item->defaultState());
    auto a = item->createNewPreset();
    a->setSnap(QVariantMap{{"NoRcrNoVis", true}});
    item->createNewPreset()->setPresetName("late");
    item->setShowPresetButtons(false);
    EXPECT_FALSE(item->defaultState());

    QVariantMap snap = item->createSnapshot();
    EXPECT_EQ(snap.value("showPrsts"), QVariant(false));
    QVariantList prsts = snap.value("prsts").toList();
    ASSERT_EQ(prsts.size(), 2);
    EXPECT_EQ(prsts.at(0).toMap().value("nam"), QVariant("1"));
    EXPECT_FALSE(prsts.at(0).toMap().contains("rcvr"));   // trigger receiver in its default state
    // After both edits the array holds four entries: preset 1, the number 42, preset late and the
    // badly typed dictionary. Only 42 makes no preset, which gives the count of 3 expected after
    // the load.
    prsts.insert(1, QVariant(42));                          // not a dictionary: skipped
    prsts.append(QVariantMap{{"nam", 7}, {"snap", "x"}});  // wrong types: name and snap left as made
    snap.insert("prsts", prsts);

    auto copy = SliderUIObject::create();
    copy->createNewPreset();   // replaced by the load
    copy->loadSnapshot(snap);
    EXPECT_FALSE(copy->showPresetButtons());
    ASSERT_EQ(copy->presetArrayCount(), 3);
    EXPECT_EQ(copy->presetAtIndex(0)->snap(), a->snap());
    EXPECT_EQ(copy->presetAtIndex(1)->presetName(), "late");
    // The names 1 and late are already borne when this name is chosen, so the smallest free number
    // is 2, and the badly typed name does not replace it.
    EXPECT_EQ(copy->presetAtIndex(2)->presetName(), "2");   // made with the next free name
    EXPECT_FALSE(copy->presetAtIndex(2)->snap().has_value());

    // Keys a preset kind does not read are written back as they came.
    const auto kept = PLUIObjectPreset::createWithObject(copy);
    // A preset made this way does not join the item's list, as the count of 3 further down shows,
    // so the test tears it down itself.
    ASSERT_NE(kept, nullptr);
    kept->loadSnapshot(QVariantMap{{"nam", "k"}, {"val", 0.5}, {"sndrs", QVariantList{1}}});
    const QVariantMap back = kept->createSnapshot();
    EXPECT_EQ(back.value("val"), QVariant(0.5));
    EXPECT_EQ(back.value("sndrs"), QVariant(QVariantList{1}));
    EXPECT_EQ(back.value("nam"), QVariant("k"));
    kept->prepareToBeDeleted();

    copy->setAllowPresets(false);
    copy->loadSnapshot(QVariantMap());   // presets not allowed: none made, none deleted
    EXPECT_EQ(copy->presetArrayCount(), 3);
    EXPECT_EQ(copy->createNewPreset(), nullptr);
}

TEST(PLUIObjectPreset, TriggerRecallsTheStoredSnapshotOnMain)
{
    auto item = SliderUIObject::create();
    item->setUIItemDescription("Layer 1");
    auto p = item->createNewPreset();
    p->setPresetName("2");
    EXPECT_EQ(p->nodeReceiver()->receiverDescription(), "Layer 1 -> 'Slider Name' Slider -> Preset '2'");
    p->setSnap(QVariantMap{{"NoRcrNoVis", true}});

    // The queue is pumped after the false value too; otherwise a recall queued by mistake would go
    // unnoticed here.
    p->boolReceiverValueReceived(nullptr, false);   // false does nothing
    QCoreApplication::processEvents();
    EXPECT_FALSE(item->ignoreReceiversIfNotVisible());
    p->boolReceiverToggleReceived(nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(item->ignoreReceiversIfNotVisible());

    // Tearing down the item takes its presets with it, and the count then reads -1, which tells a
    // torn-down item from one with an empty list.
    item->prepareToBeDeleted();
    EXPECT_TRUE(p->deleted());
    EXPECT_EQ(item->presetArrayCount(), -1);
    EXPECT_EQ(PLUIObjectPreset::createWithObject(nullptr), nullptr);
}

TEST(PLUIObjectPreset, InspectorTexts)
{
    struct Case {
        QVariantMap snap;
        std::optional<QString> val, sending, receiving;
    };
    const QVariantMap labelled{{"outputLabel", "Out A"}, {"dataSenderType", 2}};
    const QVariantMap midi{{"dataSenderType", 1}};
    const QVariantMap on{{"wantsEnbl", true}, {"src", "/a"}};
    // An absent optional means no text, while QString() is a text that is present but empty. With
    // several entries the first is named and the rest counted: three senders give Out A and 3 - 1
    // = 2 others. A NaN value gives no value text, and 0.5 is written with four decimals.
    const Case cases[] = {
        {{{"val", 0.5}}, "Val:0.5000", QString(), std::nullopt},
        {{{"val", std::nan("")}, {"sndrs", QVariantList{labelled}}}, std::nullopt, "Out A", std::nullopt},
        {{{"sndrs", QVariantList{labelled, midi, midi}}, {"rcvrs", QVariantList{on, on, on}}},
         std::nullopt, "Out A & 2 others", "/a & 2 others"},
        {{{"sndrs", QVariantList{midi}}, {"rcvrs", QVariantList{QVariantMap{{"wantsEnbl", true}}}}},
         std::nullopt, "Unknown MIDI Dest.", "recv. from 1"},
        {{{"sndrs", QVariantList{midi, labelled}}}, std::nullopt, "Unknown MIDI & 1 others", std::nullopt},
        {{{"sndrs", QVariantList{QVariantMap{{"dataSenderType", 3}}}}}, std::nullopt, std::nullopt, std::nullopt},
    };
    auto item = SliderUIObject::create();
    auto p = item->createNewPreset();
    // With nothing stored the sending text is absent, unlike the first row, where a stored
    // snapshot without senders gives an empty one.
    EXPECT_EQ(p->valStringForInspector(), std::nullopt);   // nothing stored
    EXPECT_EQ(p->sendingStringForInspector(), std::nullopt);
    for (const auto& c : cases) {
        p->setSnap(c.snap);
        EXPECT_EQ(p->valStringForInspector(), c.val);
        EXPECT_EQ(p->sendingStringForInspector(), c.sending);
        EXPECT_EQ(p->receivingStringForInspector(), c.receiving);
    }
}
