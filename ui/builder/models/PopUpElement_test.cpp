/*
 * Builds small pop-up elements and checks the path from a selection to the delegate, what remains
 * after deletion, and the way a choice travels through current and old snapshots. A listener that
 * counts its calls stands at the end of that path, so a missing notice and a doubled one both
 * show.
 */
#include "ui/builder/models/PopUpElement.h"

#include "ui/items/popup/PopUpButtonUIObject.h"

#include <gtest/gtest.h>

namespace {
struct Listener : PopUpElementDelegate {
    int used = 0;
    void popUpElementUsed(PopUpElement*) override { ++used; }
};
// Answers some other element's protocol only.
struct Stranger : ElementBoxDelegate {};

// The same titles in each element let a choice saved from one be found again in another, by index
// or by title.
std::shared_ptr<PopUpElement> makeElement(const QStringList& titles = {"a", "b", "c"})
{
    auto element = PopUpElement::create(QRectF(0, 0, 100, 40));
    element->setKey(QStringLiteral("mode"));
    for (const QString& t : titles)
        element->popUpButton()->addItemWithTitle(t);
    return element;
}
} // namespace

TEST(PopUpElement, KeepsOnlyADelegateThatAnswersAndTellsItOfChoicesWithOutput)
{
    // The third row outputs a choice while the refused delegate is another object, so the listener
    // was not attached and must stay at 0.
    const struct {
        bool answers;
        bool output;
        int expected;
    } cases[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}};
    for (const auto& c : cases) {
        auto element = makeElement();
        auto listener = std::make_shared<Listener>();
        std::shared_ptr<ElementBoxDelegate> delegate = listener;
        if (!c.answers)
            delegate = std::make_shared<Stranger>();
        element->setDelegate(delegate);
        EXPECT_EQ(element->delegate() != nullptr, c.answers);
        element->popUpButton()->selectItemAtIndex(1, c.output);
        EXPECT_EQ(listener->used, c.expected) << c.answers << c.output;
        // The selection changes in all rows; the output flag affects the notice alone.
        EXPECT_EQ(element->indexNumber(), 1);
        EXPECT_EQ(element->indexString(), QStringLiteral("b"));
        element->prepareToBeDeleted();
    }
}

TEST(PopUpElement, ADeletedElementAnswersNothingAndKeepsNoDelegate)
{
    auto element = makeElement();
    auto listener = std::make_shared<Listener>();
    // Makes a real choice first, so the empty answers below come from the deletion and not from an
    // unused menu.
    element->popUpButton()->selectItemAtIndex(0, false);
    element->prepareToBeDeleted();
    // Follows the deletion on purpose: the delegate must be refused at that point, and the direct
    // bang must then reach nobody.
    element->setDelegate(listener);
    EXPECT_EQ(element->delegate(), nullptr);
    element->bang();
    EXPECT_EQ(listener->used, 0);
    EXPECT_FALSE(element->indexNumber().has_value());
    EXPECT_TRUE(element->indexString().isNull());
    EXPECT_TRUE(element->createSnapshot().isEmpty());
}

TEST(PopUpElement, SnapshotsCarryTheChoiceAndTheBoxKeys)
{
    auto source = makeElement();
    source->setGridFrame(QRectF(1, 2, 8, 2));
    source->popUpButton()->selectItemAtIndex(2, false);
    const QVariantMap snap = source->createSnapshot();
    ASSERT_TRUE(snap.value(QStringLiteral("PUB")).canConvert<QVariantMap>());
    EXPECT_TRUE(snap.contains(QStringLiteral("grdFrm")));

    auto target = makeElement();
    auto listener = std::make_shared<Listener>();
    // Attached before loading, so that the notice caused by the load is counted.
    target->setDelegate(listener);
    target->loadSnapshot(snap);
    EXPECT_EQ(target->indexNumber(), 2);
    EXPECT_EQ(target->gridFrame(), QRectF(1, 2, 8, 2));
    EXPECT_EQ(listener->used, 1);   // the pop-up outputs what it loaded

    // Without "PUB" the choice stays; a "PUB" that is no dictionary is dropped.
    for (const QVariantMap& other : {QVariantMap(), QVariantMap{{QStringLiteral("PUB"), QStringLiteral("b")}}}) {
        target->loadSnapshot(other);
        EXPECT_EQ(target->indexNumber(), 2);
    }
    source->prepareToBeDeleted();
    target->prepareToBeDeleted();
}

TEST(PopUpElement, OldSnapshotsConvertToTheChoiceByTitle)
{
    EXPECT_FALSE(PopUpElement::_isB7SnapDict({{QStringLiteral("PUB"), QVariantMap()}}));
    // The current form gives no value at all, while an old dictionary with an unusable title gives
    // an empty one, so callers can tell "not old" from "old, but nothing to keep".
    EXPECT_FALSE(PopUpElement::_convertB7SnapDict({{QStringLiteral("PUB"), QVariantMap()}}).has_value());

    const QVariantMap old{{QStringLiteral("titleOfSelectedItem"), QStringLiteral("c")}};
    ASSERT_TRUE(PopUpElement::_isB7SnapDict(old));
    const auto converted = PopUpElement::_convertB7SnapDict(old);
    ASSERT_TRUE(converted.has_value());
    // Conversion leaves just the pop-up's part, without any of the box's keys.
    EXPECT_EQ(converted->keys(), QStringList{QStringLiteral("PUB")});

    auto element = makeElement();
    element->loadSnapshot(*converted);
    // The old form held a title and no index, so "c" has to be found among the items already in
    // the menu.
    EXPECT_EQ(element->indexString(), QStringLiteral("c"));
    element->prepareToBeDeleted();

    // A title that is not text gives an empty dictionary.
    const auto empty = PopUpElement::_convertB7SnapDict({{QStringLiteral("titleOfSelectedItem"), 3}});
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
}

TEST(PopUpElement, TheDescriptionNamesTheKeyOnTheBoxAndThePopUp)
{
    auto element = makeElement();
    // Set once on the element, the text must reach the pop-up as well, with the key "mode" added
    // to both.
    element->setUIItemDescription(QStringLiteral("ISF 'Blur'"));
    EXPECT_EQ(element->uiItemDescription(), QStringLiteral("ISF 'Blur' -> 'mode'"));
    EXPECT_EQ(element->popUpButton()->uiItemDescription(), QStringLiteral("ISF 'Blur' -> 'mode'"));
    element->prepareToBeDeleted();
}
