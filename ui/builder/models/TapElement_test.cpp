/*
 * Checks tap elements of three kinds, video, audio wave and audio FFT, against live taps. A table
 * supplies a maker and a tap type for each kind, and most tests run their checks once per row.
 * They follow a choice from the pop-up to the reader, a snapshot back into both, and a teardown
 * from the element to its reader. Taps are found by name across the process, so each test or case
 * creates its own and drops them when it ends.
 */
#include "ui/builder/models/AudioElement.h"
#include "ui/builder/models/AudioFFTElement.h"
#include "ui/builder/models/TapElement.h"

#include "control/routing/PLTapMenus.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "control/routing/PLTapType.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
// Live taps for one test; torn down with it.
struct Taps {
    void add(const QString& name, qint64 type)
    {
        auto tap = PLTapSend::create(name, type);
        // A failed ASSERT leaves only this method; the calling test goes on without the tap.
        ASSERT_TRUE(tap) << qPrintable(name);
        list.append(tap);
    }
    // Runs on any way out of the scope, also after a failed ASSERT in the test, so no tap of one
    // test is listed in the next.
    ~Taps()
    {
        for (const auto& t : list)
            t->prepareToBeDeleted();
    }
    QList<std::shared_ptr<PLTapSend>> list;
};

using Maker = std::function<std::shared_ptr<TapElement>()>;
const struct Kind {
    const char* name;
    Maker make;
    qint64 type;   // the tap type it lists
    // Null for the kind that makes no first choice; the preference test skips that row.
    const char* systemInputTap;
} kKinds[] = {
    {"video", [] { return TapElement::create(QRectF(0, 0, 100, 40)); }, PLTapType::Plugin, nullptr},
    {"audio", [] { return std::shared_ptr<TapElement>(AudioElement::create(QRectF(0, 0, 100, 40))); }, PLTapType::AudioWave,
     "<System Input>-Wave"},
    {"fft", [] { return std::shared_ptr<TapElement>(AudioFFTElement::create(QRectF(0, 0, 100, 40))); }, PLTapType::AudioFFT,
     "<System Input>-FFT"},
};
} // namespace

TEST(TapElement, ThePopUpListsTheTapsOfItsKindAndAChoiceSetsTheReader)
{
    Taps taps;
    taps.add(QStringLiteral("Cam"), PLTapType::Plugin);
    taps.add(QStringLiteral("Mic-Wave"), PLTapType::AudioWave);
    taps.add(QStringLiteral("Mic-FFT"), PLTapType::AudioFFT);
    const QHash<qint64, QString> nameOfType{{PLTapType::Plugin, QStringLiteral("Cam")},
                                            {PLTapType::AudioWave, QStringLiteral("Mic-Wave")},
                                            {PLTapType::AudioFFT, QStringLiteral("Mic-FFT")}};
    for (const Kind& k : kKinds) {
        auto element = k.make();
        const auto popUp = element->popUpButton();
        QStringList listed;
        // Entries without a title are left out, so the count below covers named taps only: one of
        // the three live taps for each kind.
        for (const QString& t : popUp->leafTitles())
            if (!t.isEmpty())
                listed.append(t);
        EXPECT_EQ(listed.size(), 1) << k.name << qPrintable(listed.join(','));
        EXPECT_TRUE(popUp->indexOfItemWithTitle(nameOfType.value(k.type)) >= 0) << k.name;

        // The audio kinds have already chosen their only tap at creation. Without clearing the
        // name, the checks below would pass even if the selection did nothing.
        element->receiver()->setName(QString());
        popUp->selectItemWithTitle(nameOfType.value(k.type), true);
        EXPECT_EQ(element->receiver()->name(), nameOfType.value(k.type)) << k.name;
        // The name alone could match without a connection, so the reader must also have found the
        // live tap itself.
        EXPECT_EQ(element->receiver()->sender(), PLTapSend::findTapNamed(nameOfType.value(k.type))) << k.name;
        element->prepareToBeDeleted();
    }
}

TEST(TapElement, AudioElementsPreferTheSystemInputElseTheFirstTap)
{
    const struct {
        QStringList bases;   // devices publishing taps
        const char* expected;   // base name followed; empty: the first listed; null: none
    } cases[] = {
        {{}, nullptr},
        {{"USB", "<System Input>", "Line"}, "<System Input>"},
        {{"USB", "Line"}, ""},
    };
    for (const Kind& k : kKinds) {
        if (!k.systemInputTap)
            continue;
        // Cutting the base name off "<System Input>-Wave" leaves "-Wave", which turns the base
        // "USB" into the tap name "USB-Wave".
        const QString suffix = QString::fromLatin1(k.systemInputTap).mid(QStringLiteral("<System Input>").size());
        for (const auto& c : cases) {
            // Declared inside the loop so that the taps of one case are gone before the next one;
            // the element must be made after them, as it chooses at creation.
            Taps taps;
            for (const QString& b : c.bases)
                taps.add(b + suffix, k.type);
            auto element = k.make();
            // Stays null when no tap is expected. QString compares null and empty as equal, so the
            // checks below accept either.
            QString want;
            // For an empty expected string the first name is asked from the tap list itself, so
            // the test does not depend on the order in which taps are listed.
            if (c.expected)
                want = *c.expected ? QString::fromLatin1(c.expected) + suffix : PLTapSend::tapNamesMatchingType(k.type).value(0);
            EXPECT_EQ(element->receiver()->desiredName(), want) << k.name << qPrintable(c.bases.join(','));
            EXPECT_EQ(TapNameForMenuItem(element->popUpButton()->selectedItem()), want) << k.name;
            element->prepareToBeDeleted();
        }
    }
    // A plain tap element starts with no tap.
    Taps taps;
    taps.add(QStringLiteral("Cam"), PLTapType::Plugin);
    auto element = TapElement::create();
    // Stricter than a comparison with an empty string: the name must be null.
    EXPECT_TRUE(element->receiver()->desiredName().isNull());
    element->prepareToBeDeleted();
}

TEST(TapElement, SnapshotsRestoreThroughTheReaderAndOldFormsThroughThePopUp)
{
    Taps taps;
    taps.add(QStringLiteral("One"), PLTapType::Plugin);
    taps.add(QStringLiteral("Two"), PLTapType::Plugin);
    auto source = TapElement::create();
    // The choice is made on the reader, not the pop-up, and the snapshot must still hold the
    // pop-up's part.
    source->receiver()->setName(QStringLiteral("Two"));
    const QVariantMap snap = source->createSnapshot();
    ASSERT_TRUE(snap.value(QStringLiteral("rTap")).toMap().contains(QStringLiteral("pop")));

    const struct {
        const char* what;
        QVariantMap snapshot;
        const char* expected;
    } cases[] = {
        {"reader", snap, "Two"},
        // "rTap" wins over "PUB"
        {"both", QVariantMap{{QStringLiteral("rTap"), snap.value(QStringLiteral("rTap"))},
                             {QStringLiteral("PUB"), TapElement::convertOldMenuTitle(QStringLiteral("One")).value(QStringLiteral("PUB"))}},
         "Two"},
        {"old form",
         *TapElement::_convertB7SnapDict({{QStringLiteral("menuController"), QVariantMap{{QStringLiteral("lastSelectedName"), QStringLiteral("One")}}}}),
         "One"},
    };
    for (const auto& c : cases) {
        auto target = TapElement::create();
        target->loadSnapshot(c.snapshot);
        EXPECT_EQ(target->receiver()->name(), QString::fromLatin1(c.expected)) << c.what;
        // The pop-up and the reader must agree whichever of the two the snapshot was loaded into.
        EXPECT_EQ(TapNameForMenuItem(target->popUpButton()->selectedItem()), QString::fromLatin1(c.expected)) << c.what;
        target->prepareToBeDeleted();
    }
    source->prepareToBeDeleted();
    // A torn-down element saves nothing at all, not even the box's own keys.
    EXPECT_TRUE(source->createSnapshot().isEmpty());
}

TEST(TapElement, OldSnapshotsConvertToAtMostThePopUpsChoice)
{
    // The key alone marks the old form: an empty menu dictionary and a plain string both count as
    // old, but convert to a dictionary without keys.
    const struct {
        QVariantMap old;
        bool converts;
        QStringList keys;
    } cases[] = {
        {{{QStringLiteral("rTap"), QVariantMap()}}, false, {}},
        {{{QStringLiteral("menuController"), QVariantMap{{QStringLiteral("lastSelectedName"), QStringLiteral("Cam")}}}}, true, {"PUB"}},
        {{{QStringLiteral("menuController"), QVariantMap()}}, true, {}},
        {{{QStringLiteral("menuController"), QStringLiteral("junk")}}, true, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TapElement::_isB7SnapDict(c.old), c.converts);
        const auto converted = AudioElement::_convertB7SnapDict(c.old);
        ASSERT_EQ(converted.has_value(), c.converts);
        if (converted) {
            EXPECT_EQ(converted->keys(), c.keys);
        }
    }
}

TEST(TapElement, EveryKindDescribesItselfAsAVideoInput)
{
    for (const Kind& k : kKinds) {
        auto element = k.make();
        element->setKey(QStringLiteral("inputImage"));
        element->setUIItemDescription(QStringLiteral("ISF"));
        // The element's format puts the host's description first and the key second, and the audio
        // kinds share the wording.
        EXPECT_EQ(element->uiItemDescription(), QStringLiteral("ISF -> Video Input 'inputImage'")) << k.name;
        EXPECT_EQ(element->popUpButton()->uiItemDescription(), element->uiItemDescription()) << k.name;
        element->prepareToBeDeleted();
        EXPECT_TRUE(element->receiver()->deleted());
    }
}

TEST(TapElement, DroppingAnElementTearsItsReaderDown)
{
    for (const Kind& k : kKinds) {
        // Held outside the inner scope so that the reader outlives the element. No teardown is
        // called there, so the deleted flag can only come from the element's destructor.
        std::shared_ptr<PLTapReceive> reader;
        {
            auto element = k.make();
            reader = element->receiver();
        }
        EXPECT_TRUE(reader->deleted()) << k.name;
    }
}
