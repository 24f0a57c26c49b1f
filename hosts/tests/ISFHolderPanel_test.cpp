// The ISF holder's panel without a GPU: using items, the triggered table, snapshots, and the
// shape every holder shares.
#include "hosts/CIFilterHolder.h"
#include "hosts/GeneratorHolder.h"
#include "hosts/ISFHolder.h"
#include "hosts/ISFHolderPanel.h"
#include "hosts/QCCompHolder.h"

#include <gtest/gtest.h>

#include <cmath>

// Checks the holder concepts at compile time, then drives an ISFHolderPanel by key as a user or a
// stored snapshot would. An accepted use changes the item and enters it in a triggered table,
// which takeTriggeredItems() hands over and empties. The tests read that table to see what would
// be passed on, in which order and how often. Each test builds its own panel, so nothing carries
// over between them.
static_assert(GeneratorHolderShape<ISFHolder> && FileHolderShape<ISFHolder>);
static_assert(EffectHolderShape<ISFHolder> && GeneratorEntryShape<ISFHolder>);
static_assert(GeneratorHolderShape<CIFilterHolder>);
static_assert(FileHolderShape<QCCompHolder>);

namespace {

using Kind = ISFPanelItem::Kind;

// Gives an item just what its kind needs to be used; the other fields keep their defaults.
ISFPanelItem make(Kind kind, const char* key)
{
    ISFPanelItem i;
    i.kind = kind;
    i.key = QString::fromLatin1(key);
    // The tags 1 and 7 differ from the menu positions 0 and 1, so a mix-up of tag and index would
    // show.
    if (kind == Kind::PopUp)
        i.menu = {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 7}};
    if (kind == Kind::Slider) {
        i.minRange = -1.0;
        i.maxRange = 2.0;
    }
    return i;
}

// The order of adding matters: bangAll() is later expected to follow it.
std::unique_ptr<ISFHolderPanel> fullPanel()
{
    auto p = std::make_unique<ISFHolderPanel>();
    // Only the first element spells out std::pair; the list's type is deduced from it and the
    // braced ones convert to it.
    for (auto [k, key] : {std::pair{Kind::MomentaryButton, "go"}, {Kind::ToggleButton, "on"}, {Kind::PopUp, "mode"},
                          {Kind::Slider, "level"}, {Kind::Position, "centre"}, {Kind::ColorRGB, "tint"},
                          {Kind::Tap, "overlay"}})
        EXPECT_TRUE(p->addItem(make(k, key)));
    return p;
}

QStringList keys(const QList<ISFPanelItem>& items)
{
    QStringList out;
    for (const auto& i : items)
        out << i.key;
    return out;
}

} // namespace

TEST(ISFHolderPanel, OneItemPerKeyAndTheErrorElementAlone)
{
    auto p = fullPanel();
    // The key "on" already belongs to the toggle, so the slider is refused although its kind
    // differs, and the count stays at seven.
    EXPECT_FALSE(p->addItem(make(Kind::Slider, "on")));
    EXPECT_EQ(p->count(), 7);
    auto e = p->createISFCompilerErrorElement();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key(), QStringLiteral("kUIBuilderISFCompilerErrorElementKey"));
    // The error element takes the place of all seven items. It counts as one but is not listed by
    // items().
    EXPECT_EQ(p->count(), 1);
    EXPECT_TRUE(p->items().isEmpty());
    p->clearInterface();
    EXPECT_EQ(p->count(), 0);
    EXPECT_TRUE(e->deleted());
}

TEST(ISFHolderPanel, UsingItemsFillsTheTriggeredTableOnce)
{
    auto p = fullPanel();
    struct Row {
        const char* what;
        std::function<bool(ISFHolderPanel&)> use;
        bool accepted;
    };
    const Row rows[] = {
        {"slider", [](ISFHolderPanel& q) { return q.setSliderValue("level", 5.0); }, true},
        {"slider again", [](ISFHolderPanel& q) { return q.setSliderValue("level", 0.5); }, true},
        {"slider NaN", [](ISFHolderPanel& q) { return q.setSliderValue("level", std::nan("")); }, false},
        {"toggle", [](ISFHolderPanel& q) { return q.clickButton("on"); }, true},
        {"momentary", [](ISFHolderPanel& q) { return q.clickButton("go"); }, true},
        {"momentary again", [](ISFHolderPanel& q) { return q.clickButton("go"); }, true},
        {"tag in menu", [](ISFHolderPanel& q) { return q.selectPopUpTag("mode", 7); }, true},
        {"tag not in menu", [](ISFHolderPanel& q) { return q.selectPopUpTag("mode", 3); }, false},
        {"wrong kind", [](ISFHolderPanel& q) { return q.setColor("level", {1, 0, 0, 1}); }, false},
        {"unknown key", [](ISFHolderPanel& q) { return q.setSliderValue("nothing", 1.0); }, false},
        {"tap is not a value", [](ISFHolderPanel& q) { return q.clickButton("overlay"); }, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.use(*p), r.accepted) << r.what;
    const auto used = p->takeTriggeredItems();
    // The slider's second use updates its entry in place, so it stays first and holds 0.5. The
    // momentary button is entered once per click, since two presses are two events. Refused uses
    // leave no entry.
    EXPECT_EQ(keys(used), (QStringList{"level", "on", "go", "go", "mode"}));
    EXPECT_DOUBLE_EQ(used.at(0).rangedValue, 0.5);
    EXPECT_TRUE(used.at(1).boolValue);
    // The first take emptied the table.
    EXPECT_TRUE(p->takeTriggeredItems().isEmpty());
    p->bangAll();
    // Sending everything again leaves out "go", which would fire an event nobody asked for, and
    // the tap, which holds no value.
    EXPECT_EQ(keys(p->takeTriggeredItems()), (QStringList{"on", "mode", "level", "centre", "tint"}));
}

TEST(ISFHolderPanel, SliderKeepsInsideItsRange)
{
    auto p = fullPanel();
    ISFPanelItem item;
    // With the range -1 to 2, 5.0 is cut to 2.0 and -3.0 is raised to -1.0. Both are accepted, not
    // refused.
    for (auto [in, out] : {std::pair{5.0, 2.0}, {-3.0, -1.0}, {0.25, 0.25}}) {
        ASSERT_TRUE(p->setSliderValue("level", in));
        ASSERT_TRUE(p->itemForKey("level", &item));
        EXPECT_DOUBLE_EQ(item.rangedValue, out) << in;
    }
}

TEST(ISFHolderPanel, SnapshotSurvivesSaveLoadSave)
{
    auto a = fullPanel();
    a->setButtonState("on", true);
    a->selectPopUpTag("mode", 7);
    a->setSliderValue("level", 1.5);
    a->setPoint("centre", {0.25, 0.75});
    a->setPointInPixels("centre", {10, 20});
    a->setColor("tint", {0.1, 0.2, 0.3, 0.4});
    const QVariantMap snap = a->createSnapshot();
    // QVariantMap sorts its keys. The momentary button and the tap have no lasting value, so they
    // are not saved.
    EXPECT_EQ(snap.keys(), (QStringList{"centre", "level", "mode", "on", "tint"}));

    auto b = fullPanel();
    b->loadSnapshot(snap);
    EXPECT_EQ(b->createSnapshot(), snap);
    // Loading counts as use: the five restored items wait in the table to be passed on.
    EXPECT_EQ(keys(b->takeTriggeredItems()).size(), 5);

    // Outside input: wrong types, wrong lengths, non-finite numbers and unknown keys change nothing.
    auto c = fullPanel();
    const QVariantMap before = c->createSnapshot();
    c->loadSnapshot({{"on", QStringLiteral("yes")},
                     {"mode", 3.5},
                     {"level", std::nan("")},
                     {"centre", QVariantList{1, 2}},
                     {"tint", QVariantList{1, QStringLiteral("x"), 0, 1}},
                     {"ghost", 1.0}});
    EXPECT_EQ(c->createSnapshot(), before);
    // A refused value must not enter the table either, or the old value would be sent again as if
    // it had changed.
    EXPECT_TRUE(c->takeTriggeredItems().isEmpty());
}

TEST(ISFHolderPanel, RetiredPanelTakesNoUse)
{
    auto p = fullPanel();
    // From here the panel refuses new values and new items alike, and gives null for an error
    // element.
    p->prepareToBeDeleted();
    EXPECT_FALSE(p->setSliderValue("level", 1.0));
    EXPECT_FALSE(p->addItem(make(Kind::Slider, "other")));
    EXPECT_EQ(p->createISFCompilerErrorElement(), nullptr);
}

TEST(ISFCompilerErrorElement, ButtonSitsCentredInTheBox)
{
    // The button is 27 on a side: (300 - 27) / 2 = 136.5 across and (50 - 27) / 2 = 11.5 down.
    EXPECT_EQ(ISFCompilerErrorElement::buttonFrameInBounds(QRectF(0, 0, 300, 50)), QRectF(136.5, 11.5, 27, 27));
    // An element without a failed shader has no log to show, so a click reports false.
    ISFCompilerErrorElement e;
    EXPECT_TRUE(e.logFileToReveal().isEmpty());
    EXPECT_FALSE(e.buttonClicked());
}

TEST(GeneratorHolder, SizesBelowOneAreRefused)
{
    struct Row {
        QSizeF size;
        bool usable;
    };
    // The bound is inclusive, so 1 by 1 passes, while 320 by 0.5 fails on its height alone.
    const Row rows[] = {{{320, 240}, true}, {{1, 1}, true}, {{0, 240}, false}, {{320, 0.5}, false},
                        {{std::nan(""), 10}, false}, {{INFINITY, 10}, false}};
    for (const auto& r : rows)
        EXPECT_EQ(GeneratorHolder::usableSize(r.size), r.usable) << r.size.width() << "x" << r.size.height();
}
