/*
 * Checks a slider preset from three sides: how flag keys of each generation turn into a mask,
 * which texts the inspector gets from a stored snapshot, and what a recall then restores on the
 * slider. The recall test follows the mask as it passes from the preset to the slider, where it
 * goes on filtering local loads until a full load sets it back to 63. Presets come from
 * createNewPreset() and are cast to the slider's own preset type.
 */
#include "ui/items/slider/SliderUIObjectPreset.h"

#include "control/routing/SliderFloatNodeReceiver.h"
#include "ui/items/slider/SliderUIObject.h"

#include <gtest/gtest.h>

namespace {
struct FlagCase {
    QVariantMap dict;
    qint32 flags;
};
} // namespace

TEST(SliderUIObjectPreset, UpdateFlagsAreReadFromEveryGeneration)
{
    // Read 0 under prstUpdFl as 0 | 8 | 16 = 24: with the marks bit clear, 32 stays clear as well.
    const FlagCase cases[] = {
        {{}, 63},
        {{{"prstUpdFl4", 1}}, 1},
        {{{"prstUpdFl3", 5}}, 37},                    // nudges follow marks
        {{{"prstUpdFl3", 33}}, 1},                    // ... also when that clears them
        {{{"prstUpdFl2", 1}}, 17},                    // + envelope
        {{{"prstUpdFl", 0}}, 24},                     // + receivers, envelope
        {{{"prstUpdFl", 4}}, 60},
        {{{"prstUpdFl4", 1}, {"prstUpdFl", 0}}, 1},   // the newest key wins
    };
    auto slider = SliderUIObject::create();
    for (const auto& c : cases) {
        EXPECT_EQ(SliderUIObjectPreset::updateFlagsFromSnapshot(c.dict), c.flags) << c.dict.keys().join(',').toStdString();
        auto p = std::dynamic_pointer_cast<SliderUIObjectPreset>(slider->createNewPreset());
        ASSERT_TRUE(p);
        p->loadSnapshot(c.dict);
        EXPECT_EQ(p->presetUpdateFlag(), c.flags);
        // Only the current key is written back, and only when not 63.
        const QVariantMap back = p->createSnapshot();
        EXPECT_FALSE(back.contains("prstUpdFl") || back.contains("prstUpdFl2") || back.contains("prstUpdFl3"));
        EXPECT_EQ(back.contains("prstUpdFl4"), c.flags != 63);
        if (c.flags != 63) {
            EXPECT_EQ(back.value("prstUpdFl4").toInt(), c.flags);
        }
    }
    slider->prepareToBeDeleted();
}

TEST(SliderUIObjectPreset, InspectorTextsComeFromTheStoredSnapshot)
{
    auto slider = SliderUIObject::create();
    auto p = std::dynamic_pointer_cast<SliderUIObjectPreset>(slider->createNewPreset());
    ASSERT_TRUE(p);
    // No snapshot has been stored yet, so the texts are null; once one is stored, a missing list
    // gives an empty text instead.
    EXPECT_FALSE(p->envStringForInspector());
    EXPECT_FALSE(p->marksStringForInspector());

    auto marks = [](QList<double> v) {
        QVariantList out;
        for (double x : v)
            out.append(QVariantMap{{"mval", x}});
        return out;
    };
    p->setSnap(QVariantMap{{"val", 0.5}});
    EXPECT_EQ(*p->envStringForInspector(), "0.0000 / 1.0000");
    EXPECT_EQ(*p->marksStringForInspector(), "");
    EXPECT_EQ(*p->nudgesStringForInspector(), "");
    // maxEnv is left out, so it shows its default of 1, and a single nudge shows as a bare number
    // without count or noun.
    p->setSnap(QVariantMap{{"minEnv", 0.25}, {"markArray", marks({0.25, 0.75})},
                           {"nudgeArray", QVariantList{QVariantMap{{"nval", 1.5}}}}});
    EXPECT_EQ(*p->envStringForInspector(), "0.2500 / 1.0000");
    EXPECT_EQ(*p->marksStringForInspector(), "[2 marks]: 0.25, 0.75");
    EXPECT_EQ(*p->nudgesStringForInspector(), "1.50");
    // Only the first two of five values are written out; 5 - 2 = 3 are counted as others.
    p->setSnap(QVariantMap{{"markArray", marks({0.1, 0.2, 0.3, 0.4, 0.5})}});
    EXPECT_EQ(*p->marksStringForInspector(), "[5 marks]: 0.10, 0.20, & 3 others");
    slider->prepareToBeDeleted();
}

TEST(SliderUIObjectPreset, RecallRestoresOnlyTheFlaggedPartsUntilTheNextFullLoad)
{
    auto slider = SliderUIObject::create();
    slider->setMinRange(0);
    slider->setMaxRange(10);
    const QVariantMap stored{{"val", 0.75}, {"sliderMode", 1}, {"minEnv", 0.2},
                             {"markArray", QVariantList{QVariantMap{{"mval", 3.0}}}},
                             {"nudgeArray", QVariantList{QVariantMap{{"nval", 1.0}}}}, {"glSmth", true}};
    auto p = std::dynamic_pointer_cast<SliderUIObjectPreset>(slider->createNewPreset());
    p->setSnap(stored);
    // Bit 1 alone covers value and mode, so the stored envelope, marks and nudges must not reach
    // the slider.
    p->setPresetUpdateFlag(1);
    slider->triggerPresetAtIndex(0);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.75);
    EXPECT_EQ(slider->sliderMode(), 1);
    EXPECT_TRUE(slider->smoothUseGlobalDuration());   // smoothing whatever the bits
    EXPECT_DOUBLE_EQ(slider->minEnv(), 0.0);
    EXPECT_TRUE(slider->markArray().isEmpty());
    EXPECT_TRUE(slider->nudgeArray().isEmpty());
    // The recall leaves its mask on the slider, which the next local load depends on.
    EXPECT_EQ(slider->localPresetUpdateFlag(), 1);

    // A later local load keeps the flags...
    slider->loadLocalSnapshot(QVariantMap{{"val", 0.5}, {"minEnv", 0.4}});
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.5);
    // The load asked for 0.4, but bit 16 is still clear in the slider's mask, so the envelope
    // stays at 0.
    EXPECT_DOUBLE_EQ(slider->minEnv(), 0.0);
    // ... until a full load takes everything again.
    slider->loadSnapshot(stored);
    EXPECT_EQ(slider->localPresetUpdateFlag(), 63);
    EXPECT_DOUBLE_EQ(slider->minEnv(), 0.2);
    ASSERT_EQ(slider->markArray().size(), 1);
    EXPECT_DOUBLE_EQ(slider->markArray().at(0)->markValue(), 3.0);
    ASSERT_EQ(slider->nudgeArray().size(), 1);
    EXPECT_DOUBLE_EQ(slider->nudgeArray().at(0)->nudgeAmount(), 1.0);

    // A preset without a snapshot recalls nothing and keeps the flags.
    auto empty = std::dynamic_pointer_cast<SliderUIObjectPreset>(slider->createNewPreset());
    empty->setPresetUpdateFlag(2);
    slider->presetTriggered(empty.get());
    // 63 comes from the full load above; 2 would show here if the mask were taken over without a
    // stored snapshot.
    EXPECT_EQ(slider->localPresetUpdateFlag(), 63);
    slider->prepareToBeDeleted();
}

TEST(SliderUIObjectPreset, SendersAndReceiversFollowTheirBits)
{
    auto slider = SliderUIObject::create();
    slider->createNewReceiver();
    const QVariantMap stored{{"val", 0.5}, {"sndrs", QVariantList{QVariantMap{{"dataSenderType", 2}}}}};
    // 63 & ~10 is 53, which clears bits 2 and 8 together. That pass must come first: the pass with
    // 63 removes the receiver that it expects to find.
    for (const qint32 flags : {63 & ~10, 63}) {
        slider->setLocalPresetUpdateFlag(flags);
        slider->loadLocalSnapshot(stored);
        const bool taken = flags & 2;
        EXPECT_EQ(slider->senders().size(), taken ? 1 : 0);
        EXPECT_EQ(slider->receivers().size(), taken ? 0 : 1);   // no "rcvrs" removes them with bit 8
    }
    slider->prepareToBeDeleted();
}
