/*
 * Exercises UIBuilder through a small subclass, from creating items to undoing their deletion.
 * TestBuilder answers two element protocols and makes sliders from undo records, while ViewLog
 * notes what the builder tells its view. Undo actions find their builder through a static map from
 * plugin name to builder, which the undo fixture fills and empties around each test. Some tests
 * change a builder from worker threads; what the view is told from there arrives only once the
 * main thread processes events.
 */
#include "ui/builder/models/UIBuilder.h"

#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/testing/PLLogCapture.h"
#include "ui/builder/models/tests/BuilderFakeInsp.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMap>

#include <atomic>
#include <thread>

namespace {
// The element passes itself, so the builder can tell which of its items changed.
struct TestElementDelegate : ElementBoxDelegate {
    virtual void testElementUsed(ElementBox* element) = 0;
};

// An element that reports to its delegate, as the element kinds do.
class TestElement : public ElementBox {
public:
    // generalInit runs after construction, when the final type is in place, so virtual calls made
    // from it reach the derived class; from the ElementBox constructor they would not.
    static std::shared_ptr<TestElement> create()
    {
        std::shared_ptr<TestElement> e(new TestElement());
        e->generalInit();
        return e;
    }
    void setDelegate(const std::shared_ptr<ElementBoxDelegate>& d) override
    {
        // Names the protocol this kind needs. OtherElement overrides this with its own, so the
        // same builder is reached through a different base class there.
        storeDelegateIfAnswers<TestElementDelegate>(d);
    }
    void use()
    {
        // Does nothing without a delegate that answers the protocol; the side-list test relies on
        // that.
        if (auto d = delegateAs<TestElementDelegate>())
            d->testElementUsed(this);
    }
    // Read by TestBuilder::isHostOwnedElement. When set, clearInterface takes the element out of
    // the builder without deleting it.
    bool hostOwned = false;

protected:
    TestElement() : ElementBox(QRectF()) {}
};

// A second kind with a protocol of its own: the builder answers both, as it answers every kind's.
struct OtherElementDelegate : ElementBoxDelegate {
    virtual void otherElementUsed(ElementBox* element) = 0;
};

// Inherits use as well, but reports through useOther, since the delegate it stores is one that
// answers OtherElementDelegate.
class OtherElement : public TestElement {
public:
    static std::shared_ptr<OtherElement> create()
    {
        std::shared_ptr<OtherElement> e(new OtherElement());
        e->generalInit();
        return e;
    }
    void setDelegate(const std::shared_ptr<ElementBoxDelegate>& d) override
    {
        storeDelegateIfAnswers<OtherElementDelegate>(d);
    }
    void useOther()
    {
        if (auto d = delegateAs<OtherElementDelegate>())
            d->otherElementUsed(this);
    }
};

// Keeps keys instead of items, so the log holds no item alive after the builder lets go of it.
struct ViewLog : UIBuilderViewProtocol {
    QStringList added, removed;
    int layouts = 0, displays = 0, gridChanges = 0;
    void builderItemAdded(UIBuilder*, const std::shared_ptr<UIBuilderItem>& item) override { added << item->key(); }
    void builderItemRemoved(UIBuilder*, const std::shared_ptr<UIBuilderItem>& item) override { removed << item->key(); }
    void builderNeedsLayout(UIBuilder*) override { ++layouts; }
    void builderNeedsDisplay(UIBuilder*) override { ++displays; }
    void builderGridChanged(UIBuilder*) override { ++gridChanges; }
};

// A builder as the user-edited kinds make one: it answers the test element's protocol, names an
// owning plugin, and makes sliders again from undo records.
class TestBuilder : public UIBuilder, public TestElementDelegate, public OtherElementDelegate {
public:
    static std::shared_ptr<TestBuilder> create()
    {
        std::shared_ptr<TestBuilder> b(new TestBuilder());
        b->generalInit();
        return b;
    }
    // Both protocols lead to the same builder entry point, which records the element as triggered.
    void testElementUsed(ElementBox* element) override { _elementUsed(element); }
    void otherElementUsed(ElementBox* element) override { _elementUsed(element); }

    std::shared_ptr<TestElement> createTestElementForKey(const QString& key, UIBuilderSideList side = UIBuilderSideList::None)
    {
        // The fixed height of 42 is what the creation and grid tests expect back as the stacked
        // height.
        return createElementForKey<TestElement, TestElementDelegate>(key, 42, side);
    }

    // Undo: plugins by name -> their builder; the record's key refuses to be made when listed.
    static inline QMap<QString, std::weak_ptr<TestBuilder>> plugins;
    // Empty means the builder has no owning plugin, and then nothing is registered for undo.
    QString pluginName;
    PLUndoManager* manager = nullptr;
    QStringList unmakeable;

protected:
    bool isHostOwnedElement(const UIBuilderItem& item) const override
    {
        // Items of other kinds, such as sliders, fail the cast and count as not host-owned.
        auto e = dynamic_cast<const TestElement*>(&item);
        return e && e->hostOwned;
    }
    std::optional<UIBuilderUndoOwner> pluginForUndoRegistration() const override
    {
        if (pluginName.isEmpty())
            return std::nullopt;
        // The lookup captures no builder and reads the static map when it runs, so it finds
        // whichever builder bears the name by then. A missing name gives an empty weak pointer,
        // which locks to null just as an expired one does.
        return UIBuilderUndoOwner{pluginName, QStringLiteral("TestPlugin"),
                                  [](const QString& name, const QString& cls) -> std::shared_ptr<UIBuilder> {
                                      if (cls != QStringLiteral("TestPlugin"))
                                          return nullptr;
                                      return plugins.value(name).lock();
                                  }};
    }
    PLUndoManager* undoManagerForRegistration() const override { return manager; }
    std::shared_ptr<UIBuilderItem> _createItemForUndoRecord(const UIItemUndoRecord& record) override
    {
        // Lets a test make the restoring of chosen keys fail. Any other record becomes a slider,
        // whatever kind the deleted item was, so undo tests should delete sliders.
        if (unmakeable.contains(record.itemKey()))
            return nullptr;
        return createSliderForKey(record.itemKey());
    }

private:
    TestBuilder() = default;
};

// The two pads differ so that a mix-up of left and right shows in an item's frame. Without a view
// the builder runs unobserved.
std::shared_ptr<TestBuilder> makeBuilder(const std::shared_ptr<ViewLog>& view = nullptr)
{
    auto b = TestBuilder::create();
    b->setFrameSize(QSizeF(300, 200));
    b->setLPad(5);
    b->setRPad(7);
    b->setUIItemDescription(QStringLiteral("Host"));
    if (view)
        b->setView(view);
    return b;
}

// The cast is unchecked: pass only items made by createSliderForKey.
double sliderValue(const std::shared_ptr<UIBuilderItem>& item)
{
    return std::static_pointer_cast<UIBuilderSliderItem>(item)->slider()->doubleValue();
}

// Called with these flags, the slider reports the change to its builder, which the triggered-table
// tests depend on. The cast is unchecked here too.
void setSlider(const std::shared_ptr<UIBuilderItem>& item, double v)
{
    std::static_pointer_cast<UIBuilderSliderItem>(item)->slider()->setDoubleValue(v, true, true);
}
} // namespace

// ---- create family

struct CreateCase {
    const char* name;
    std::function<std::shared_ptr<UIBuilderItem>(TestBuilder&, const QString&)> create;
    // Expected both as the frame's height and as the stacked height.
    double height;
    // Runs while the item is still in the builder, before the interface is cleared.
    std::function<void(const std::shared_ptr<UIBuilderItem>&, TestBuilder&)> check;
};

// Takes every kind through the same life: create, refuse the duplicate and the null key, clear,
// create again, tear down. A new kind needs only a row in the table.
TEST(UIBuilderCreate, EveryKindTakesItsKeyFrameDescriptionAndReportsToTheBuilder)
{
    const QList<CreateCase> cases = {
        {"slider", [](TestBuilder& b, const QString& k) { return b.createSliderForKey(k); }, 17,
         [](const std::shared_ptr<UIBuilderItem>& item, TestBuilder&) {
             auto s = std::dynamic_pointer_cast<UIBuilderSliderItem>(item);
             ASSERT_TRUE(s);
             EXPECT_EQ(s->slider()->sliderName(), item->key());
         }},
        {"toggle", [](TestBuilder& b, const QString& k) { return b.createButtonForKey(k); }, 17,
         [](const std::shared_ptr<UIBuilderItem>& item, TestBuilder&) {
             auto btn = std::dynamic_pointer_cast<UIBuilderButtonItem>(item);
             ASSERT_TRUE(btn);
             EXPECT_EQ(btn->button()->buttonType(), 1);
             EXPECT_EQ(btn->button()->title(), item->key());
             EXPECT_EQ(btn->button()->title2(), item->key());
         }},
        {"momentary", [](TestBuilder& b, const QString& k) { return b.createMomentaryButtonForKey(k); }, 17,
         [](const std::shared_ptr<UIBuilderItem>& item, TestBuilder&) {
             auto btn = std::dynamic_pointer_cast<UIBuilderButtonItem>(item);
             ASSERT_TRUE(btn);
             EXPECT_EQ(btn->button()->buttonType(), 0);
             EXPECT_EQ(btn->button()->title(), item->key());
         }},
        {"pop-up", [](TestBuilder& b, const QString& k) { return b.createPopUpButtonForKey(k); }, 17,
         [](const std::shared_ptr<UIBuilderItem>& item, TestBuilder&) {
             EXPECT_TRUE(std::dynamic_pointer_cast<UIBuilderPopUpItem>(item));
         }},
        {"element", [](TestBuilder& b, const QString& k) { return b.createTestElementForKey(k); }, 42,
         [](const std::shared_ptr<UIBuilderItem>& item, TestBuilder& b) {
             auto e = std::dynamic_pointer_cast<TestElement>(item);
             ASSERT_TRUE(e);
             EXPECT_EQ(e->title(), item->key());
             // The builder inherits ElementBoxDelegate through both test protocols, so the cast
             // has to name the path; a direct cast to ElementBoxDelegate would be ambiguous.
             EXPECT_EQ(e->delegate().get(), static_cast<ElementBoxDelegate*>(static_cast<TestElementDelegate*>(&b)));
             e->use();
             // Taking the items also empties the table, so this both checks the report and removes
             // it.
             EXPECT_EQ(b.takeTriggeredItems().value(item->key()), item);
         }},
        {"other element",
         [](TestBuilder& b, const QString& k) { return b.createElementForKey<OtherElement, OtherElementDelegate>(k, 50); }, 50,
         [](const std::shared_ptr<UIBuilderItem>& item, TestBuilder& b) {
             auto e = std::dynamic_pointer_cast<OtherElement>(item);
             ASSERT_TRUE(e);
             EXPECT_EQ(e->delegate().get(), static_cast<ElementBoxDelegate*>(static_cast<OtherElementDelegate*>(&b)));
             e->useOther();
             EXPECT_EQ(b.takeTriggeredItems().value(item->key()), item);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own view and builder, so the logs start empty and no key is left over
        // from the kind before.
        auto view = std::make_shared<ViewLog>();
        auto b = makeBuilder(view);
        const QString key = QStringLiteral("in");
        auto item = c.create(*b, key);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->key(), key);
        // The left pad gives x = 5, and the width is 300 - 5 - 7 = 288.
        EXPECT_EQ(item->frame(), QRectF(5, 0, 300 - 5 - 7, c.height));
        EXPECT_EQ(item->stackedHeight(), c.height);
        EXPECT_FALSE(item->uiItemDescription().isEmpty());
        EXPECT_EQ(b->itemArray(), UIBuilderItemList{item});
        EXPECT_EQ(b->itemKeyArray(), QStringList{key});
        EXPECT_EQ(view->added, QStringList{key});
        c.check(item, *b);

        // The key is taken until the interface is cleared.
        EXPECT_FALSE(c.create(*b, key));
        EXPECT_EQ(b->itemCount(), 1);
        EXPECT_FALSE(c.create(*b, QString()));
        b->clearInterface();
        EXPECT_TRUE(item->deleted());
        EXPECT_EQ(view->removed, QStringList{key});
        EXPECT_TRUE(c.create(*b, key));

        // A torn-down builder makes nothing.
        b->prepareToBeDeleted();
        EXPECT_FALSE(c.create(*b, QStringLiteral("other")));
    }
}

TEST(UIBuilderCreate, AnOffMainCreateTellsTheViewOnMainOnlyWhileTheBuilderLives)
{
    auto view = std::make_shared<ViewLog>();
    auto b = makeBuilder(view);
    std::thread([&] { b->createSliderForKey(QStringLiteral("worker")); }).join();
    // The worker has already been joined, so an empty log means the call to the view was queued
    // for the main thread, not that the worker was slow.
    EXPECT_TRUE(view->added.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(view->added, QStringList{QStringLiteral("worker")});

    // Gone before main runs the step: the view hears nothing.
    std::thread([&] {
        b->createSliderForKey(QStringLiteral("late"));
        b->autoPositionInterface();
    }).join();
    // Lets go of the builder while its queued steps are still waiting. Running them afterwards
    // must neither reach the view nor count a layout.
    b.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->added, QStringList{QStringLiteral("worker")});
    EXPECT_EQ(view->layouts, 0);
}

TEST(UIBuilderCreate, SideListElementsAreListedAndNeverReported)
{
    auto b = makeBuilder();
    // No protocol is given as a second template argument, so these elements get no delegate and
    // their use calls below have nobody to report to.
    auto tap = b->createElementForKey<TestElement>(QStringLiteral("tap"), 27, UIBuilderSideList::Tap);
    auto audio = b->createElementForKey<TestElement>(QStringLiteral("audio"), 27, UIBuilderSideList::AudioTap);
    auto osc = b->createElementForKey<TestElement>(QStringLiteral("osc"), 27, UIBuilderSideList::OSCNode);
    ASSERT_TRUE(tap && audio && osc);
    EXPECT_EQ(b->dedTapInputs(), UIBuilderItemList{tap});
    EXPECT_EQ(b->dedAudioTapInputs(), UIBuilderItemList{audio});
    EXPECT_EQ(b->keltStructInputs(), UIBuilderItemList{osc});
    EXPECT_FALSE(tap->delegate());
    tap->use();
    osc->use();
    EXPECT_FALSE(b->hasTriggeredItems());
    b->clearInterface();
    EXPECT_TRUE(b->dedTapInputs().isEmpty() && b->dedAudioTapInputs().isEmpty() && b->keltStructInputs().isEmpty());
}

// What a render pass reads of the side lists: looked at in place with no lock and no allocation,
// each look seeing the last edit; looks on another thread during edits stay sound.
TEST(UIBuilderCreate, ARenderPassLooksAtTheTapListsWithoutALock)
{
    auto b = makeBuilder();
    auto tap = b->createElementForKey<TestElement>(QStringLiteral("tap"), 27, UIBuilderSideList::Tap);
    auto audio = b->createElementForKey<TestElement>(QStringLiteral("audio"), 27, UIBuilderSideList::AudioTap);
    auto tap2 = b->createElementForKey<TestElement>(QStringLiteral("tap 2"), 27, UIBuilderSideList::Tap);
    ASSERT_TRUE(tap && audio && tap2);
    const auto looked = [&b] {
        std::vector<UIBuilderItem*> taps, audios;
        // Reserved before counting starts: push_back would otherwise allocate inside the measured
        // section and be charged to the look. Four places are enough for the two taps and one
        // audio tap made here.
        taps.reserve(4);
        audios.reserve(4);
        const auto counts = dsptest::realTimeCountsDuring([&] {
            if (const auto l = b->lookAtDedTapInputs())
                for (const auto& item : *l)
                    taps.push_back(item.get());
            if (const auto l = b->lookAtDedAudioTapInputs())
                for (const auto& item : *l)
                    audios.push_back(item.get());
        });
        EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.locks << " locks";
        return std::pair{taps, audios};
    };
    using Seen = std::pair<std::vector<UIBuilderItem*>, std::vector<UIBuilderItem*>>;
    // Taps come in creation order, and the audio tap made between them is found only in its own
    // list.
    EXPECT_EQ(looked(), (Seen{{tap.get(), tap2.get()}, {audio.get()}}));
    b->clearInterface();
    EXPECT_EQ(looked(), Seen());

    // Each edit leaves no tap or the one it added: a look sees one of those, whole, never a list
    // between. (The item's key is set after it is listed, so a look may meet it unkeyed.)
    std::atomic<bool> done{false};
    // The reading thread only counts what it finds wrong; the check waits until that thread has
    // been joined.
    std::atomic<int> wrong{0};
    std::thread pass([&] {
        while (!done.load()) {
            if (const auto l = b->lookAtDedTapInputs()) {
                if (l->size() > 1)
                    wrong.fetch_add(1);
                for (const auto& item : *l)
                    if (!item)
                        wrong.fetch_add(1);
            }
        }
    });
    // The same key can be used in every round because clearInterface frees it.
    for (int i = 0; i < 50; ++i) {
        b->createElementForKey<TestElement>(QStringLiteral("t"), 27, UIBuilderSideList::Tap);
        b->clearInterface();
    }
    done = true;
    pass.join();
    EXPECT_EQ(wrong.load(), 0);
    // The last edit was a clear, so a look now has to find nothing.
    EXPECT_EQ(looked().first.size(), 0u);
}

// ---- keys

TEST(UIBuilderKeys, UniqueKeysFillGapsAndAddedElementsBlockNothingUntilReloaded)
{
    auto b = makeBuilder();
    const QString base = QStringLiteral("Slider");
    EXPECT_EQ(b->uniqueKeyForBaseString(base), base);
    ASSERT_TRUE(b->createSliderForKey(base));
    EXPECT_EQ(b->uniqueKeyForBaseString(base), QStringLiteral("Slider 2"));
    ASSERT_TRUE(b->createSliderForKey(QStringLiteral("Slider 3")));
    // The lowest free number from 2 up is taken: with "Slider" and "Slider 3" in use the answer is
    // "Slider 2", and once that exists too it is "Slider 4".
    EXPECT_EQ(b->uniqueKeyForBaseString(base), QStringLiteral("Slider 2"));
    ASSERT_TRUE(b->createSliderForKey(QStringLiteral("Slider 2")));
    EXPECT_EQ(b->uniqueKeyForBaseString(base), QStringLiteral("Slider 4"));
    EXPECT_TRUE(b->uniqueKeyForBaseString(QString()).isNull());

    auto owned = TestElement::create();
    owned->setKey(QStringLiteral("txt"));
    b->addElement(owned);
    // Adding an element a second time must not list it twice: three sliders and this one make 4.
    b->addElement(owned);
    EXPECT_EQ(b->itemCount(), 4);
    EXPECT_EQ(b->elementForKey(QStringLiteral("txt")), owned);
    EXPECT_EQ(owned->uiItemDescription().isEmpty(), false);
    // addElement lists the element without entering its key among the item keys. Until
    // _reloadItemKeyArray runs, the key still counts as unique and the snapshot leaves the element
    // out.
    EXPECT_TRUE(b->isKeyUnique(QStringLiteral("txt")));
    EXPECT_FALSE(b->createSnapshot().contains(QStringLiteral("txt")));
    b->_reloadItemKeyArray();
    // The order is that of the items and is not sorted: "Slider 3" was made before "Slider 2".
    EXPECT_EQ(b->itemKeyArray(), (QStringList{base, QStringLiteral("Slider 3"), QStringLiteral("Slider 2"), QStringLiteral("txt")}));
    EXPECT_FALSE(b->createSliderForKey(QStringLiteral("txt")));

    // After this the builder answers lookups as if it were empty, yet gives out no new key. The
    // added element is deleted along with the rest, as its hostOwned flag is off.
    b->prepareToBeDeleted();
    EXPECT_TRUE(b->isKeyUnique(base));
    EXPECT_FALSE(b->elementForKey(base));
    EXPECT_TRUE(b->uniqueKeyForBaseString(base).isNull());
    EXPECT_TRUE(owned->deleted());
}

TEST(UIBuilderKeys, ClearSparesHostOwnedElementsButRemovesThem)
{
    auto view = std::make_shared<ViewLog>();
    auto b = makeBuilder(view);
    auto slider = b->createSliderForKey(QStringLiteral("s"));
    auto owned = TestElement::create();
    owned->setKey(QStringLiteral("img"));
    owned->hostOwned = true;
    b->addElement(owned);
    // Selected first, so that the clear is also seen to empty the selection.
    b->setSelectedGridItem(slider);
    b->clearInterface();
    EXPECT_TRUE(slider->deleted());
    EXPECT_FALSE(owned->deleted());
    EXPECT_EQ(b->itemCount(), 0);
    EXPECT_TRUE(b->itemKeyArray().isEmpty());
    EXPECT_TRUE(b->selectedItems().isEmpty());
    // The view hears of both removals: being host-owned spares an element from deletion, not from
    // leaving the builder.
    EXPECT_EQ(view->removed, (QStringList{QStringLiteral("s"), QStringLiteral("img")}));
    // The element is still alive, so it can be put back into the same builder.
    b->addElement(owned);
    EXPECT_EQ(b->itemArray(), UIBuilderItemList{owned});
}

TEST(UIBuilderKeys, DeletingByIndexAndKey)
{
    auto view = std::make_shared<ViewLog>();
    auto b = makeBuilder(view);
    auto a = b->createSliderForKey(QStringLiteral("a"));
    auto c = b->createButtonForKey(QStringLiteral("c"));
    auto d = b->createPopUpButtonForKey(QStringLiteral("d"));
    b->deleteItemWithKey(QStringLiteral("nobody"));
    // With three items, 3 is the first index past the end and -1 lies before the start; both are
    // ignored, like the unknown key above.
    b->deleteItemAtIndex(3);
    b->deleteItemAtIndex(-1);
    EXPECT_EQ(b->itemCount(), 3);

    b->selectThisGridItemToo(c);
    // Puts c in the mouse-down list as well as the selection, so the deletion has to drop it from
    // both.
    b->setSelectedItemsOnMD({c});
    b->deleteItemWithKey(QStringLiteral("c"));
    EXPECT_TRUE(c->deleted());
    EXPECT_EQ(b->itemArray(), (UIBuilderItemList{a, d}));
    EXPECT_EQ(b->itemKeyArray(), (QStringList{QStringLiteral("a"), QStringLiteral("d")}));
    EXPECT_TRUE(b->selectedItems().isEmpty() && b->selectedItemsOnMD().isEmpty());
    EXPECT_EQ(view->removed, QStringList{QStringLiteral("c")});

    // A host-owned element with a created item's key: deleting it leaves the key taken.
    auto owned = TestElement::create();
    owned->setKey(QStringLiteral("a"));
    b->addElement(owned);
    // The items are now the slider "a", then "d", then the added element, so index 2 is the added
    // one. The slider still holds the key, which is why it stays taken.
    b->deleteItemAtIndex(2);
    EXPECT_TRUE(owned->deleted());
    EXPECT_FALSE(b->isKeyUnique(QStringLiteral("a")));

    b->deleteItemsWithKeys({QStringLiteral("a"), QStringLiteral("d")});
    EXPECT_EQ(b->itemCount(), 0);
    EXPECT_TRUE(b->itemKeyArray().isEmpty());
}

// ---- triggered tables

TEST(UIBuilderTriggered, ChangesRecordTheItemAndWithStoreAllValsEveryValue)
{
    auto b = makeBuilder();
    auto slider = b->createSliderForKey(QStringLiteral("s"));
    auto momentary = b->createMomentaryButtonForKey(QStringLiteral("m"));
    auto popUp = b->createPopUpButtonForKey(QStringLiteral("p"));
    auto element = b->createTestElementForKey(QStringLiteral("e"));
    setSlider(slider, 0.25);
    setSlider(slider, 0.5);
    auto table = b->takeTriggeredItems();
    // Two changes under one key leave a single entry, and with storeAllVals off neither value is
    // kept.
    EXPECT_EQ(table.size(), 1);
    EXPECT_EQ(table.value(QStringLiteral("s")), slider);
    EXPECT_TRUE(b->takeTriggeredItemVals().isEmpty());
    EXPECT_FALSE(b->hasTriggeredItems());

    b->setStoreAllVals(true);
    setSlider(slider, 0.75);
    setSlider(slider, 1.0);
    auto mb = std::static_pointer_cast<UIBuilderButtonItem>(momentary)->button();
    mb->setBoolValue(true);   // a press; the release does not fire
    mb->setBoolValue(false);
    b->popUpButtonUsed(popUp.get());
    element->use();
    const auto vals = b->takeTriggeredItemVals();
    EXPECT_EQ(vals.value(QStringLiteral("s")), (QVariantList{0.75, 1.0}));
    EXPECT_EQ(vals.value(QStringLiteral("m")), (QVariantList{1, 0}));
    // The pop-up reports that it changed but brings no value, so it appears in the item table
    // below and has no entry here.
    EXPECT_FALSE(vals.contains(QStringLiteral("p")));
    const auto items = b->takeTriggeredItems();
    EXPECT_EQ(items.size(), 4);
    EXPECT_EQ(items.value(QStringLiteral("e")), element);
    EXPECT_EQ(items.value(QStringLiteral("p")), popUp);

    // Turning it off and on drops what was recorded; the same value again keeps it.
    setSlider(slider, 0.1);
    b->setStoreAllVals(true);
    // triggeredItemVals returns a copy and leaves the table filled, unlike takeTriggeredItemVals,
    // so the next steps still have something to drop.
    EXPECT_EQ(b->triggeredItemVals().value(QStringLiteral("s")), QVariantList{0.1});
    b->setStoreAllVals(false);
    b->setStoreAllVals(true);
    EXPECT_TRUE(b->triggeredItemVals().isEmpty());

    // Items no longer in the builder are dropped.
    b->clearInterface();
    EXPECT_FALSE(b->hasTriggeredItems());
    b->sliderUsed(slider.get());
    b->sliderUsed(nullptr);
    element->use();
    EXPECT_TRUE(b->takeTriggeredItems().isEmpty());
}

// Four writers change sliders while this thread keeps draining, and the drained pieces joined
// together must equal exactly what was written.
TEST(UIBuilderTriggered, DrainsUnderLoadLoseNothingAndSeeNothingTwice)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 25000;   // 100,000 changes
    // Each writer has four keys to itself. With one writer per key, the order of that key's values
    // is fixed and can be compared exactly.
    constexpr int kKeysPerThread = 4;
    auto b = makeBuilder();
    b->setStoreAllVals(true);
    std::vector<std::shared_ptr<UIBuilderSliderItem>> sliders;
    for (int i = 0; i < kThreads * kKeysPerThread; ++i)
        sliders.push_back(b->createSliderForKey(QStringLiteral("k%1").arg(i)));

    std::atomic<int> running{kThreads};
    QHash<QString, QVariantList> seen;
    QHash<QString, std::shared_ptr<UIBuilderItem>> lastItems;
    auto drain = [&] {
        // A change landing between the two takes gives its value to this drain and its item to the
        // next. Appending to seen joins the pieces of a key's list in the order they were taken.
        const auto items = b->takeTriggeredItems();
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            lastItems.insert(it.key(), it.value());
        const auto vals = b->takeTriggeredItemVals();
        for (auto it = vals.cbegin(); it != vals.cend(); ++it)
            seen[it.key()] += it.value();
    };
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 1; i <= kPerThread; ++i) {
                // Writer t uses the sliders from t * 4 to t * 4 + 3: for t = 1 and i = 5 the index
                // is 4 + 1 = 5.
                auto& s = sliders[std::size_t(t * kKeysPerThread + i % kKeysPerThread)];
                // Dividing by 25001 keeps the values strictly between 0 and 1, and successive
                // values for one slider differ.
                s->slider()->setDoubleValue(double(i) / (kPerThread + 1), true, true);
            }
            running.fetch_sub(1);
        });
    while (running.load() > 0)
        drain();
    for (auto& w : writers)
        w.join();
    // Changes recorded after the loop's last drain are still in the tables. The writers are joined
    // by now, so this one takes all that is left.
    drain();

    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeysPerThread; ++k) {
            const QString key = QStringLiteral("k%1").arg(t * kKeysPerThread + k);
            // Rebuilds what the writer sent for this key: k = 1 gives i = 1, 5, 9 and so on, while
            // k = 0 starts at 4. Both sides compute the same expression, so the doubles can be
            // compared exactly.
            QVariantList expected;
            for (int i = 1; i <= kPerThread; ++i)
                if (i % kKeysPerThread == k)
                    expected.append(double(i) / (kPerThread + 1));
            ASSERT_EQ(seen.value(key), expected) << key.toStdString();
            ASSERT_EQ(lastItems.value(key), sliders[std::size_t(t * kKeysPerThread + k)]);
            // The item taken for the key must be the live slider, which therefore shows the last
            // value written.
            EXPECT_EQ(sliderValue(lastItems.value(key)), expected.last().toDouble());
        }
}

// ---- description and inspection

TEST(UIBuilderDescription, IsHandedToEveryItemAndDroppedOnceDeleted)
{
    auto b = makeBuilder();
    auto slider = b->createSliderForKey(QStringLiteral("s"));
    auto element = b->createTestElementForKey(QStringLiteral("e"));
    b->setUIItemDescription(QStringLiteral("FX"));
    EXPECT_EQ(b->uiItemDescription(), QStringLiteral("FX"));
    EXPECT_TRUE(std::static_pointer_cast<UIBuilderSliderItem>(slider)->slider()->uiItemDescription().startsWith(QStringLiteral("FX")));
    EXPECT_TRUE(element->uiItemDescription().contains(QStringLiteral("FX")));
    b->prepareToBeDeleted();
    // Set after the teardown, this must not be kept; the description reads as null.
    b->setUIItemDescription(QStringLiteral("later"));
    EXPECT_TRUE(b->uiItemDescription().isNull());
}

TEST(UIBuilderDescription, LeavingTheInspectorUninspectsEveryItem)
{
    // An element inspectable on its own, beside a slider whose model is inspected.
    struct InspectableElement : TestElement, InspectableObjectProtocol {
        std::shared_ptr<InspectorPaneProtocol> pane;
        bool isInspected = true;
        std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override { return pane; }
        void setInspected(bool on) override { isInspected = on; }
        bool inspected() const override { return isInspected; }
        QString inspClassName() const override { return QStringLiteral("InspectableElement"); }
    };
    auto sliderPane = std::make_shared<BuilderFakeInspector>();
    auto builderPane = std::make_shared<BuilderFakeInspector>();
    // This lookup is shared by everything in the process. The reset at the end of the test is
    // needed, or later tests would be handed these panes.
    InspectionSeams::inspectorNamed.set([=](const QString& name) -> std::shared_ptr<InspectorPaneProtocol> {
        if (name == QLatin1String(SliderUIObject::kInspectorName))
            return sliderPane;
        return name == QLatin1String(UIBuilder::kInspectorName) ? builderPane : nullptr;
    });
    auto b = makeBuilder();
    auto slider = std::static_pointer_cast<UIBuilderSliderItem>(b->createSliderForKey(QStringLiteral("s")));
    // Never inspected, so it has to be missing from the slider pane's list below.
    auto quiet = b->createSliderForKey(QStringLiteral("q"));
    slider->slider()->setInspected(true);
    // Made directly, since TestElement::create would give a plain TestElement without the
    // inspection methods.
    auto element = std::shared_ptr<InspectableElement>(new InspectableElement());
    auto elementPane = std::make_shared<BuilderFakeInspector>();
    element->pane = elementPane;
    element->setKey(QStringLiteral("e"));
    b->addElement(element);

    b->setInspected(true);
    // Loading while inspected, even from an empty snapshot, must refresh the builder's pane and
    // leave the slider's inspection alone.
    b->loadSnapshot({});
    EXPECT_GE(builderPane->refreshes, 1);
    EXPECT_TRUE(sliderPane->uninspected.isEmpty());
    b->setInspected(false);
    EXPECT_EQ(sliderPane->uninspected, QList<const MirxObject*>{slider->slider().get()});
    EXPECT_EQ(elementPane->uninspected, QList<const MirxObject*>{static_cast<MirxObject*>(element.get())});

    // A torn-down builder that was inspected leaves its inspector.
    b->setInspected(true);
    b->prepareToBeDeleted();
    // The list holds the builder only once, so the earlier setInspected(false) did not put it
    // there; the teardown did.
    EXPECT_EQ(builderPane->uninspected, QList<const MirxObject*>{static_cast<MirxObject*>(b.get())});
    InspectionSeams::inspectorNamed.reset();
}

// ---- grid fields and selection

TEST(UIBuilderGrid, SizeModeEditFlagAndSelection)
{
    auto view = std::make_shared<ViewLog>();
    auto b = makeBuilder(view);
    // The size a builder has until one is set, which the snapshot test also expects to be written
    // out.
    EXPECT_EQ(b->gridSize(), QSizeF(-1, -1));
    auto a = b->createSliderForKey(QStringLiteral("a"));
    auto e = b->createTestElementForKey(QStringLiteral("e"));
    a->setGridFrame(QRectF(0, 0, 8, 2));
    e->setGridFrame(QRectF(2, 3, 8, 4));
    // The right edges are 0 + 8 and 2 + 8, the bottom edges 0 + 2 and 3 + 4; the largest of each
    // give 10 by 7.
    EXPECT_EQ(b->calculateMinGridSize(), QSizeF(10, 7));

    // Refused sizes, then growth to what the placed items need.
    EXPECT_FALSE(b->setGridSize(QSizeF(0, 5)));
    EXPECT_FALSE(b->setGridSize(QSizeF(5, -1)));
    // The width of 4 is raised to the 10 that the placed items need, and the height of 20 is kept
    // as it exceeds 7.
    EXPECT_TRUE(b->setGridSize(QSizeF(4, 20)));
    EXPECT_EQ(b->gridSize(), QSizeF(10, 20));
    // Asking for the size already in force changes nothing and returns false.
    EXPECT_FALSE(b->setGridSize(QSizeF(10, 20)));
    EXPECT_EQ(view->gridChanges, 0);   // not pushed while grid mode is off

    b->setGridMode(true);
    EXPECT_TRUE(b->gridMode());
    b->setGridModeEditFlag(true);
    // The selection follows the order of the keys given, not that of the items, and the second "e"
    // adds nothing.
    b->selectGridItemsWithKeys({QStringLiteral("e"), QStringLiteral("a"), QStringLiteral("e")});
    EXPECT_EQ(b->selectedItems(), (UIBuilderItemList{e, a}));
    b->deselectThisGridItem(e);
    EXPECT_EQ(b->selectedItems(), UIBuilderItemList{a});
    b->selectThisGridItemToo(a);
    EXPECT_EQ(b->selectedItems(), UIBuilderItemList{a});
    b->setGridModeEditFlag(false);
    EXPECT_TRUE(b->selectedItems().isEmpty());

    // Leaving grid mode gives every item its stacked height back.
    a->setFrame(QRectF(1, 2, 50, 80));
    e->setFrame(QRectF(1, 90, 50, 80));
    b->selectThisGridItemToo(e);
    b->setGridMode(false);
    EXPECT_EQ(a->frame(), QRectF(1, 2, 50, 17));
    EXPECT_EQ(e->frame(), QRectF(1, 90, 50, 42));
    EXPECT_TRUE(b->selectedItems().isEmpty());
    EXPECT_GE(view->layouts, 2);

    // The rotation has four steps: after 1, the loop goes through 2 and 3 and back to 0.
    EXPECT_EQ(b->advanceGridRotate(), 1);
    for (int i = 0; i < 3; ++i)
        b->advanceGridRotate();
    EXPECT_EQ(b->gridRotate(), 0);
}

// ---- snapshots

TEST(UIBuilderSnapshot, RoundTripsItemsAndGridSettings)
{
    auto b = makeBuilder();
    auto s = b->createSliderForKey(QStringLiteral("s"));
    auto t = b->createButtonForKey(QStringLiteral("t"));
    auto e = b->createTestElementForKey(QStringLiteral("e"));
    // Values are set away from their defaults so that a field lost on the way would show in the
    // second builder.
    setSlider(s, 0.625);
    std::static_pointer_cast<UIBuilderButtonItem>(t)->button()->setBoolValue(true);
    s->setGridFrame(QRectF(0, 0, 8, 2));
    e->setGridFrame(QRectF(0, 2, 8, 3));
    std::static_pointer_cast<TestElement>(e)->setUseLabel(true);
    std::static_pointer_cast<TestElement>(e)->setLabel(QStringLiteral("Nice"));

    // Never set: (-1, -1) and no grid mode.
    QVariantMap snap = b->createSnapshot();
    EXPECT_EQ(snap.value(UIBuilder::kGridSizeKey).toString(), QStringLiteral("{-1, -1}"));
    EXPECT_FALSE(snap.contains(UIBuilder::kGridModeKey));

    b->setGridMode(true);
    // The placed items need 8 by 5, so 12 by 9 is taken as given and not raised.
    b->setGridSize(QSizeF(12, 9));
    snap = b->createSnapshot();
    EXPECT_EQ(snap.value(UIBuilder::kGridModeKey), QVariant(true));
    EXPECT_EQ(snap.value(UIBuilder::kGridSizeKey).toString(), QStringLiteral("{12, 9}"));

    auto c = makeBuilder();
    auto s2 = c->createSliderForKey(QStringLiteral("s"));
    auto t2 = c->createButtonForKey(QStringLiteral("t"));
    auto e2 = std::static_pointer_cast<TestElement>(c->createTestElementForKey(QStringLiteral("e")));
    // A key for which the second builder has no item; loading must pass over it and create
    // nothing, so the count stays at 3.
    snap.insert(QStringLiteral("nobody"), QVariantMap{{QStringLiteral("val"), 0.1}});
    c->loadSnapshot(snap);
    EXPECT_DOUBLE_EQ(sliderValue(s2), 0.625);
    EXPECT_TRUE(std::static_pointer_cast<UIBuilderButtonItem>(t2)->button()->boolValue());
    EXPECT_EQ(s2->gridFrame(), QRectF(0, 0, 8, 2));
    EXPECT_EQ(e2->gridFrame(), QRectF(0, 2, 8, 3));
    // The title is the label and no longer the key, so both the label and the flag to use it were
    // loaded.
    EXPECT_EQ(e2->title(), QStringLiteral("Nice"));
    EXPECT_TRUE(c->gridMode());
    EXPECT_EQ(c->gridSize(), QSizeF(12, 9));
    EXPECT_EQ(c->itemCount(), 3);
    // Compares everything at once, and also shows that the unknown key was not carried over into
    // the new snapshot.
    EXPECT_EQ(c->createSnapshot(), b->createSnapshot());

    // Without grid keys: grid mode and editing go off, the grid size stays.
    c->setGridModeEditFlag(true);
    c->loadSnapshot({});
    EXPECT_FALSE(c->gridMode());
    EXPECT_FALSE(c->gridModeEditFlag());
    EXPECT_EQ(c->gridSize(), QSizeF(12, 9));
    // Items without an entry in the loaded snapshot keep their values.
    EXPECT_DOUBLE_EQ(sliderValue(s2), 0.625);
}

TEST(UIBuilderSnapshot, BadEntriesAreSkippedAndGridFramesLoadAlone)
{
    auto b = makeBuilder();
    auto s = b->createSliderForKey(QStringLiteral("s"));
    auto t = b->createSliderForKey(QStringLiteral("t"));
    s->setGridFrame(QRectF(1, 1, 4, 1));
    {
        // The capture lives only in this block, so it counts the log lines of this one load.
        PLLogCapture log;
        b->loadSnapshot({{QStringLiteral("s"), QStringLiteral("not a dictionary")},
                         {QStringLiteral("t"), QVariantMap{{QStringLiteral("val"), 0.5}}}});
        EXPECT_EQ(log.count("\"s\""), 1);
    }
    // The entry was skipped before reaching the item, so its earlier frame is still there.
    EXPECT_EQ(s->gridFrame(), QRectF(1, 1, 4, 1));
    EXPECT_DOUBLE_EQ(sliderValue(t), 0.5);

    // An empty dictionary for "s" has no frame in it and resets the frame to null. The 0.9 for "t"
    // must be ignored, as only frames are read here.
    b->loadGridFramesFromSnapshot({{QStringLiteral("s"), QVariantMap{}},
                                   {QStringLiteral("t"), QVariantMap{{QStringLiteral("grdFrm"), QStringLiteral("{{2, 3}, {4, 5}}")},
                                                                     {QStringLiteral("val"), 0.9}}}});
    EXPECT_EQ(s->gridFrame(), QRectF());
    EXPECT_EQ(t->gridFrame(), QRectF(2, 3, 4, 5));
    EXPECT_DOUBLE_EQ(sliderValue(t), 0.5);

    b->prepareToBeDeleted();
    EXPECT_TRUE(b->createSnapshot().isEmpty());
}

TEST(UIBuilderSnapshot, OlderSnapshotsKeepWhatSomeKindConverts)
{
    // The second pair recognises its entry but converts it to null, which covers an entry that is
    // claimed and then lost.
    const std::vector<UIBuilder::OldFormConverter> converters = {
        {[](const QVariantMap& d) { return d.contains(QStringLiteral("tapSrc")); },
         [](const QVariantMap& d) -> std::optional<QVariantMap> { return QVariantMap{{QStringLiteral("src"), d.value(QStringLiteral("tapSrc"))}}; }},
        {[](const QVariantMap& d) { return d.contains(QStringLiteral("gone")); },
         [](const QVariantMap&) -> std::optional<QVariantMap> { return std::nullopt; }},
    };
    // The test's own pairs come first and so are asked before the built-in ones.
    auto all = converters;
    for (const auto& c : UIBuilder::oldFormConverters())
        all.push_back(c);
    const QVariantMap old = {
        {QStringLiteral("tap"), QVariantMap{{QStringLiteral("tapSrc"), QStringLiteral("cam")}}},
        {QStringLiteral("slider"), QVariantMap{{QStringLiteral("behaviorFlag"), 0}, {QStringLiteral("value"), 0.3}}},
        {QStringLiteral("other"), QVariantMap{{QStringLiteral("what"), 1}}},
        {QStringLiteral("lost"), QVariantMap{{QStringLiteral("gone"), 1}}},
        {QStringLiteral("PLGridMode"), true},
    };
    const auto converted = UIBuilder::_convertB7SnapDict(old, all);
    ASSERT_TRUE(converted);
    // A QVariantMap keeps its keys sorted, so "slider" comes before "tap". Nobody recognises
    // "other", "lost" converts to null, and the grid flag is no dictionary.
    EXPECT_EQ(converted->keys(), (QStringList{QStringLiteral("slider"), QStringLiteral("tap")}));
    EXPECT_EQ(converted->value(QStringLiteral("tap")).toMap().value(QStringLiteral("src")), QStringLiteral("cam"));
    EXPECT_EQ(converted->value(QStringLiteral("slider")).toMap().value(QStringLiteral("val")), 0.3);
    EXPECT_FALSE(UIBuilder::_convertB7SnapDict({}));
    // With the built-in converters alone the tap entry goes too, since only the test's pair knows
    // "tapSrc".
    EXPECT_EQ(UIBuilder::_convertB7SnapDict(old)->keys(), QStringList{QStringLiteral("slider")});
}

// ---- undo

class UIBuilderUndo : public testing::Test {
protected:
    void SetUp() override
    {
        builder = makeBuilder();
        builder->pluginName = QStringLiteral("A");
        builder->manager = &manager;
        TestBuilder::plugins.insert(QStringLiteral("A"), builder);
        // Slider a gets 0.1, b gets 0.2 and so on up to 0.5 for e, so a restored item can be told
        // by its value.
        for (const char* k : {"a", "b", "c", "d", "e"})
            setSlider(builder->createSliderForKey(QString::fromLatin1(k)), 0.1 * (k[0] - 'a' + 1));
    }
    // The map is static and outlives the fixture, so its entries would otherwise still be there in
    // the next test.
    void TearDown() override { TestBuilder::plugins.clear(); }

    QStringList keys() const { return builder->itemKeyArray(); }
    QString itemOrder() const
    {
        QString order;
        for (const auto& item : builder->itemArray())
            order += item->key();
        return order;
    }
    void deleteWithUndo(const QStringList& which)
    {
        // Registered before the deletion, because the items' snapshots and positions can no longer
        // be read afterwards.
        builder->registerUndoForDeletingItemKeys(which);
        builder->deleteItemsWithKeys(which);
    }

    // Declared before the builder and therefore destroyed after it, as the builder keeps a plain
    // pointer to it.
    PLUndoManager manager;
    std::shared_ptr<TestBuilder> builder;
    const QStringList bce{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("e")};
};

TEST_F(UIBuilderUndo, DeleteThreeUndoRedoUndo)
{
    deleteWithUndo(bce);
    EXPECT_EQ(itemOrder(), QStringLiteral("ad"));
    EXPECT_EQ(manager.undoActionName(), UIBuilder::kDeleteUIItemActionName);

    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(itemOrder(), QStringLiteral("abcde"));
    EXPECT_EQ(keys().join(QString()), QStringLiteral("abcde"));
    EXPECT_DOUBLE_EQ(sliderValue(builder->elementForKey(QStringLiteral("c"))), 0.3);
    EXPECT_DOUBLE_EQ(sliderValue(builder->elementForKey(QStringLiteral("e"))), 0.5);
    EXPECT_EQ(manager.redoActionName(), UIBuilder::kDeleteUIItemActionName);

    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(itemOrder(), QStringLiteral("ad"));
    // A second undo works only if the redo registered a new restore of its own; the value checked
    // below comes from that one.
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(itemOrder(), QStringLiteral("abcde"));
    EXPECT_DOUBLE_EQ(sliderValue(builder->elementForKey(QStringLiteral("b"))), 0.2);
}

TEST_F(UIBuilderUndo, ItemsMadeMeanwhileOrNotMadeAreLeftAlone)
{
    deleteWithUndo(bce);
    // "c" is made again by hand before the undo: the undo leaves it as it is.
    auto handMade = builder->createSliderForKey(QStringLiteral("c"));
    setSlider(handMade, 0.9);
    // "e" cannot be made again.
    builder->unmakeable = {QStringLiteral("e")};
    // The undo succeeds even though only "b" is restored: the key "c" is taken again, and no item
    // can be made for "e".
    ASSERT_TRUE(manager.undo());
    // Compares the pointers, so an item made anew with the same key and value would not pass.
    EXPECT_EQ(builder->elementForKey(QStringLiteral("c")), handMade);
    EXPECT_DOUBLE_EQ(sliderValue(handMade), 0.9);
    EXPECT_FALSE(builder->elementForKey(QStringLiteral("e")));

    // The redo deletes only what the undo made: neither the hand-made "c" nor an "e" made later.
    auto laterE = builder->createSliderForKey(QStringLiteral("e"));
    ASSERT_TRUE(manager.redo());
    EXPECT_FALSE(builder->elementForKey(QStringLiteral("b")));
    EXPECT_EQ(builder->elementForKey(QStringLiteral("c")), handMade);
    EXPECT_EQ(builder->elementForKey(QStringLiteral("e")), laterE);
    EXPECT_FALSE(handMade->deleted() || laterE->deleted());
}

TEST_F(UIBuilderUndo, ActionsFollowThePluginByNameAndAddsUndoAsDeletes)
{
    // An undo of an add deletes; its redo makes the items again.
    builder->createSliderForKey(QStringLiteral("f"));
    builder->registerUndoForAddedItemKeys({QStringLiteral("f")});
    EXPECT_EQ(manager.undoActionName(), UIBuilder::kAddUIItemActionName);
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(itemOrder(), QStringLiteral("abcde"));
    // "f" was last when the undo deleted it, so the redo must bring it back at the end.
    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(itemOrder(), QStringLiteral("abcdef"));

    // A rebuilt builder for the same plugin is the one acted on.
    deleteWithUndo({QStringLiteral("a")});
    auto rebuilt = makeBuilder();
    rebuilt->pluginName = QStringLiteral("A");
    rebuilt->manager = &manager;
    // Replaces the entry for "A". The old builder is still held by the fixture, so only the lookup
    // by name decides which of the two the undo changes.
    TestBuilder::plugins.insert(QStringLiteral("A"), rebuilt);
    ASSERT_TRUE(manager.undo());
    ASSERT_TRUE(rebuilt->elementForKey(QStringLiteral("a")));
    EXPECT_FALSE(builder->elementForKey(QStringLiteral("a")));

    // Once the plugin is called B, an undo registered under A does nothing.
    rebuilt->registerUndoForDeletingItemKeys({QStringLiteral("a")});
    rebuilt->deleteItemsWithKeys({QStringLiteral("a")});
    TestBuilder::plugins.remove(QStringLiteral("A"));
    TestBuilder::plugins.insert(QStringLiteral("B"), rebuilt);
    // Looks up "A", finds no builder and leaves the renamed plugin's items alone. The result is
    // not checked, only that "a" stays away.
    manager.undo();
    EXPECT_FALSE(rebuilt->elementForKey(QStringLiteral("a")));

    // No owner, no registration.
    QString before = manager.undoActionName();
    // With no name, pluginForUndoRegistration returns nullopt, so the add below must leave the
    // manager's action name as it was.
    rebuilt->pluginName.clear();
    rebuilt->createSliderForKey(QStringLiteral("z"));
    rebuilt->registerUndoForAddedItemKeys({QStringLiteral("z")});
    EXPECT_EQ(manager.undoActionName(), before);
}

TEST_F(UIBuilderUndo, ARestoreBeyondTheEndPutsTheItemLast)
{
    // Built by hand with an index of 99 to reach a position that a recorded deletion in this small
    // list would not give.
    UIItemUndoRecord record(QString(), QString(), QStringLiteral("x"), 99, {{QStringLiteral("val"), 0.75}});
    builder->deleteItemAtIndex(0);
    EXPECT_TRUE(builder->_restoreItemFromUndoRecord(record));
    // Four items are left after the deletion, so index 99 is past the end and the item is
    // appended.
    EXPECT_EQ(itemOrder(), QStringLiteral("bcdex"));
    EXPECT_DOUBLE_EQ(sliderValue(builder->elementForKey(QStringLiteral("x"))), 0.75);
    // A negative index is taken as the front of the list.
    record.setItemIndex(-4);
    record.setItemKey(QStringLiteral("y"));
    EXPECT_TRUE(builder->_restoreItemFromUndoRecord(record));
    EXPECT_EQ(itemOrder(), QStringLiteral("ybcdex"));
    // The key list has to follow the same order as the items, including for one inserted at the
    // front.
    EXPECT_EQ(keys().join(QString()), QStringLiteral("ybcdex"));
    // "y" exists by now, so restoring the same record again is refused.
    EXPECT_FALSE(builder->_restoreItemFromUndoRecord(record));
}
