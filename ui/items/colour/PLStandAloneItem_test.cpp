/*
 * Checks how a stand-alone item manages its routing: the receiver and sender lists, their
 * snapshots, what the inspectors show, which drops are taken and what the context menu does to the
 * first receiver. Items come from their create functions, are driven through public calls and are
 * then judged by list order, object identity and flags. Tests that need inspector panes or remote
 * OSC values first build an InspectionFixture, which sets shared seams and unsets them when it
 * goes out of scope. Items are ended with prepareToBeDeleted, and several tests go on to check
 * what a torn-down item still does.
 */
#include "ui/items/colour/PLStandAloneItem.h"

#include "control/routing/ColorNodeReceiver.h"
#include "control/routing/DataSender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/StringNodeReceiver.h"
#include "ui/items/colour/ColorUI.h"
#include "ui/items/colour/ColorWheel.h"
#include "ui/items/colour/tests/ColourTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// A string holder: what the text field and the file element's inputs and outputs build on.
class TestHolder : public PLStandAloneItem {
public:
    // The fixture registers a pane under this exact name and chops "Inspector" off it to get the
    // class key, so it has to stay className() plus "Inspector".
    static constexpr const char* kInspectorName = "TestHolderInspector";
    TestHolder() : PLStandAloneItem(ValueKind::String) {}
    // generalInit runs once the shared pointer exists, so virtual calls made from it reach the
    // overrides below; from the base constructor they would not.
    static std::shared_ptr<TestHolder> create()
    {
        auto h = std::make_shared<TestHolder>();
        h->generalInit();
        return h;
    }
    QString className() const override { return QStringLiteral("TestHolder"); }
    QString inspectorName() const override { return QString::fromLatin1(kInspectorName); }
};

// Lists the sources in receiver order, so one comparison checks both content and position.
QStringList sources(const PLStandAloneItem& item)
{
    QStringList out;
    for (const auto& r : item.receivers())
        out << r->srcString();
    return out;
}

QVariantMap rx(const QString& src, bool echo = false)
{
    return {{"src", src}, {"echo", echo}};
}

// Goes through the item's own encoder, so the drop tests don't depend on the byte format.
QByteArray payload(const QVariantMap& dict)
{
    return PLStandAloneItem::encodeDragPayload(dict);
}

// The address travels under "a" and the value index under "i". The fixture's resolver looks up
// only the server and the address, so refusing a non-zero index is left to the item.
QVariantMap oscDrag(const QString& address, int index = 0)
{
    return {{"serverName", "Remote"}, {"snap", QVariantMap{{"a", address}, {"i", index}}}};
}

} // namespace

// Loads one receiver list over another and compares pointers, not just sources: an old receiver
// whose source turns up again has to be kept as the same object, in the position the new list
// gives it.
TEST(PLStandAloneItem, ReceiversAreReconciledBySourceInSnapshotOrder)
{
    struct Case {
        const char* name;
        QStringList before;
        QVariantList load;
        QStringList after;
        QList<int> reused;   // per final position: index of the old receiver kept there, -1 new
    };
    // In the first case the old list is a, b and the load asks for b, a, so position 0 holds old
    // receiver 1 and position 1 holds old receiver 0. In the second case the single old receiver
    // is claimed by the first entry, and the duplicate gets a new one.
    const QList<Case> cases = {
        {"swapped order reuses both", {"/OSC/sa/a", "/OSC/sa/b"}, {rx("/OSC/sa/b"), rx("/OSC/sa/a")}, {"/OSC/sa/b", "/OSC/sa/a"}, {1, 0}},
        {"a source twice claims one old receiver", {"/OSC/sa/a"}, {rx("/OSC/sa/a"), rx("/OSC/sa/a")}, {"/OSC/sa/a", "/OSC/sa/a"}, {0, -1}},
        {"entries without a source are skipped", {"/OSC/sa/a"}, {QVariantMap{{"echo", true}}, rx("/OSC/sa/c"), 7}, {"/OSC/sa/c"}, {-1}},
        {"an empty list deletes all", {"/OSC/sa/a", "/OSC/sa/b"}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = ColorUI::create();
        QVariantList first;
        for (const QString& s : c.before)
            first << rx(s);
        item->loadReceiverSnapArray(first);
        // This copy keeps dropped receivers alive, so deleted() can still be asked, and a new
        // receiver cannot reappear at an old address and pass for a reused one.
        const auto old = item->receivers();
        item->loadReceiverSnapArray(c.load);
        EXPECT_EQ(sources(*item), c.after);
        const auto now = item->receivers();
        // Bounded by the shorter list, because a failed EXPECT above does not stop the test and
        // the lengths may differ.
        for (qsizetype i = 0; i < now.size() && i < c.reused.size(); ++i) {
            if (c.reused.at(i) >= 0) {
                EXPECT_EQ(now.at(i), old.at(c.reused.at(i))) << i;
            } else {
                EXPECT_FALSE(old.contains(now.at(i))) << i;
            }
        }
        // Works in both directions: a receiver that was left out must be torn down, and one that
        // was kept must not be.
        for (const auto& r : old)
            EXPECT_EQ(r->deleted(), !now.contains(r));
        item->prepareToBeDeleted();
        for (const auto& r : now)
            EXPECT_TRUE(r->deleted());
    }
}

TEST(PLStandAloneItem, AnEntryWhoseSourceIsStoredInAnotherFormStillGetsItsReceiver)
{
    // The receiver keeps its source in its own form; the entry is placed all the same, and the
    // receiver made for it is not left behind.
    auto item = ColorUI::create();
    item->loadReceiverSnapArray({rx("/OSC/sa/x/"), rx("/OSC/sa/y")});
    // Only the count and the second source are checked; the form in which "/OSC/sa/x/" is stored
    // is left open. The ASSERT protects the at(1) that follows.
    ASSERT_EQ(item->receivers().size(), 2);
    EXPECT_EQ(item->receivers().at(1)->srcString(), "/OSC/sa/y");
    item->prepareToBeDeleted();
}

TEST(PLStandAloneItem, NewReceiversGoFirstAndNewSendersLast)
{
    auto colour = ColorUI::create();
    auto text = TestHolder::create();
    colour->setUIItemDescription("Layer -> Color UI 'tint'");
    const auto r1 = colour->createNewReceiver();
    const auto r2 = colour->createNewReceiver();
    // The receiver made last comes first, so index 0 is r2 here. Senders, further down, keep their
    // order of creation.
    EXPECT_EQ(colour->receivers(), (QList<std::shared_ptr<PLNodeReceiver>>{r2, r1}));
    // A fresh receiver holds the placeholder source and is disabled, which is why usingAReceiver()
    // is false below although the item has two receivers.
    EXPECT_EQ(r2->srcString(), PLNodeReceiver::kNoSrcChosen);
    EXPECT_FALSE(r2->enabled());
    EXPECT_EQ(r2->receiverDescription(), "Layer -> Color UI 'tint'");
    EXPECT_TRUE(std::dynamic_pointer_cast<ColorNodeReceiver>(r1));
    EXPECT_TRUE(std::dynamic_pointer_cast<StringNodeReceiver>(text->createNewReceiver()));
    EXPECT_FALSE(colour->usingAReceiver());

    colour->setUIItemDescription("Renamed");
    // The description is handed on twice: to a receiver when it is made, as r2 showed, and to
    // existing receivers when the item is renamed.
    EXPECT_EQ(r1->receiverDescription(), "Renamed");

    // The mask is compared with the item's allowed types, the sender's allowed types and the
    // sender's chosen type. One number serves for all three because each holder here permits a
    // single type bit.
    struct Case {
        const char* name;
        std::shared_ptr<PLStandAloneItem> item;
        std::int32_t mask;
        std::int32_t dmxType;
        std::int32_t kind;
    };
    for (const Case& c : {Case{"colour", colour, 16, 2, DataSender::KindNone}, Case{"string", text, 8, 0, DataSender::KindOSC}}) {
        SCOPED_TRACE(c.name);
        const auto s1 = c.item->createNewSender();
        const auto s2 = c.item->createNewSender();
        EXPECT_EQ(c.item->senders(), (QList<std::shared_ptr<DataSender>>{s1, s2}));
        EXPECT_EQ(c.item->senderTypesMask(), c.mask);
        EXPECT_EQ(s1->oscSenderTypesMask(), c.mask);
        EXPECT_EQ(s1->oscSenderType(), c.mask);
        EXPECT_EQ(s1->midiSenderTypesMask(), 0);
        EXPECT_EQ(s1->dmxSenderType(), c.dmxType);
        EXPECT_EQ(s1->dataSenderType(), c.kind);

        // Loading never reuses a sender and skips entries that are no dictionaries.
        c.item->loadSenderSnapArray({s1->createSnapshot(), QVariantMap{}, 3, QVariantMap{{"enabled", false}}});
        // Of the four entries only the number 3 is dropped. An empty dictionary still makes a
        // sender, hence three.
        const auto loaded = c.item->senders();
        EXPECT_EQ(loaded.size(), 3);
        EXPECT_FALSE(loaded.contains(s1) || loaded.contains(s2));
        EXPECT_TRUE(s1->deleted() && s2->deleted());
        // An index past the end changes nothing, while index 0 removes one sender.
        c.item->deleteSenderAtIndex(7);
        EXPECT_EQ(c.item->senders().size(), 3);
        c.item->deleteSenderAtIndex(0);
        EXPECT_EQ(c.item->senders().size(), 2);
    }
    // With two receivers, -1 and 2 lie just outside either end and must be ignored. Index 0 then
    // removes r2, the newest, and tears it down although the test still holds it.
    colour->deleteReceiverAtIndex(-1);
    colour->deleteReceiverAtIndex(2);
    EXPECT_EQ(colour->receivers().size(), 2);
    colour->deleteReceiverAtIndex(0);
    EXPECT_EQ(colour->receivers(), QList<std::shared_ptr<PLNodeReceiver>>{r1});
    EXPECT_TRUE(r2->deleted());
    colour->prepareToBeDeleted();
    text->prepareToBeDeleted();
}

TEST(PLStandAloneItem, SnapshotKeysAreWrittenOnlyWhenUsed)
{
    auto item = ColorUI::create();
    QVariantMap s;
    item->addRoutingToSnapshot(s);
    // An item without receivers, senders or the visibility flag adds no keys at all.
    EXPECT_TRUE(s.isEmpty());

    item->createNewReceiver()->setSrcString("/OSC/sa/snap");
    item->createNewSender();
    item->setIgnoreReceiversIfNotVisible(true);
    item->addRoutingToSnapshot(s);
    EXPECT_EQ(s.value("rcvrs").toList().size(), 1);
    EXPECT_EQ(s.value("sndrs").toList().size(), 1);
    EXPECT_EQ(s.value("NoRcrNoVis"), QVariant(true));

    auto copy = ColorUI::create();
    copy->loadRoutingFromSnapshot(s, false);
    // This flag has to be on after the load even though false was passed as the second argument.
    EXPECT_TRUE(copy->outputOnReceiverUpdate());
    EXPECT_TRUE(copy->ignoreReceiversIfNotVisible());
    EXPECT_EQ(sources(*copy), QStringList{"/OSC/sa/snap"});
    EXPECT_EQ(copy->senders().size(), 1);

    // Keys of the wrong kind load as absent.
    copy->loadRoutingFromSnapshot({{"rcvrs", "none"}, {"sndrs", 4}, {"NoRcrNoVis", "yes"}}, true);
    // The copy still holds the receiver, sender and flag from the load before, so wrongly typed
    // keys have to clear them and not merely be skipped. The text "yes" does not count as true.
    EXPECT_TRUE(copy->receivers().isEmpty());
    EXPECT_TRUE(copy->senders().isEmpty());
    EXPECT_FALSE(copy->ignoreReceiversIfNotVisible());
    item->prepareToBeDeleted();
    copy->prepareToBeDeleted();
}

TEST(PLStandAloneItem, AHolderClassShowsOneItemAndItsReceiversOneAtATime)
{
    // Declared before the items, so it is destroyed after them and its panes and seams are there
    // for as long as the items are.
    InspectionFixture insp;
    auto a = ColorUI::create();
    auto b = ColorUI::create();
    PLStandAloneKindInsp<ColorUI>::inspectThisObject(a);
    EXPECT_TRUE(a->inspected());
    // FakePane itself would put b beside a. That a is no longer shown has to come from the holder
    // class, which keeps to one item even for the "too" call.
    PLStandAloneKindInsp<ColorUI>::inspectThisObjectToo(b);
    EXPECT_FALSE(a->inspected());
    EXPECT_TRUE(b->inspected());
    EXPECT_EQ(PLStandAloneKindInsp<ColorUI>::firstInspectedObject(), b);

    // Made in reverse, since new receivers go to the front: r0 ends up at index 0 and r1 at index
    // 1.
    const auto r1 = b->createNewReceiver();
    const auto r0 = b->createNewReceiver();
    struct Case {
        const char* name;
        qint64 index;
        bool first, second;
    };
    for (const Case& c : {Case{"first", 0, true, false}, Case{"second", 1, false, true}, Case{"negative", -1, false, false},
                          Case{"not found", std::numeric_limits<qint64>::max(), false, false},
                          Case{"beyond the list", 2, false, false}}) {
        SCOPED_TRACE(c.name);
        // Shows the first receiver before each case, so an index outside the list has to clear the
        // pane to pass; doing nothing would leave r0 shown.
        b->inspectReceiverAtIndex(0);
        b->inspectReceiverAtIndex(c.index);
        EXPECT_EQ(r0->inspected(), c.first);
        EXPECT_EQ(r1->inspected(), c.second);
    }

    // Several at once: exactly those end up shown, whatever was shown before (also another
    // item's receiver).
    const auto other = a->createNewReceiver();
    // Put into the pane directly, without going through its item, so the next call meets a
    // receiver that b does not own.
    insp.receiverPane->inspectThisObject(other);
    // The 9 is beyond the list and is skipped without spoiling the valid indices.
    b->inspectReceiversAtIndices({1, 0, 9});
    EXPECT_TRUE(r0->inspected() && r1->inspected());
    EXPECT_FALSE(other->inspected());
    b->inspectReceiversAtIndices({1});
    EXPECT_FALSE(r0->inspected());
    EXPECT_TRUE(r1->inspected());
    b->inspectReceiversAtIndices({});
    EXPECT_TRUE(insp.receiverPane->shown.isEmpty());

    // Leaving the inspector hides the item's receivers.
    b->inspectReceiverAtIndex(0);
    PLStandAloneKindInsp<ColorUI>::uninspectThisObject(b);
    EXPECT_FALSE(b->inspected());
    EXPECT_FALSE(r0->inspected());

    // A torn-down item leaves its inspector.
    PLStandAloneKindInsp<ColorUI>::inspectThisObject(a);
    // Shown again first, so the checks below prove that teardown itself takes the item out of the
    // pane.
    a->prepareToBeDeleted();
    EXPECT_FALSE(a->inspected());
    EXPECT_TRUE(insp.pane("ColorUIInspector")->shown.isEmpty());
    b->prepareToBeDeleted();
}

TEST(PLStandAloneItem, DragPayloadsArePlainDictionaries)
{
    // Hides the helper function rx for the rest of this test.
    const QVariantMap rx{{"src", "/OSC/a"}, {"n", qint64(1)}};
    EXPECT_EQ(PLStandAloneItem::decodeDragPayload(payload({{"k", rx}})), (QVariantMap{{"k", rx}}));
    // Entries that are no receiver snapshot are left out; none left is no payload.
    EXPECT_EQ(PLStandAloneItem::decodeDragPayload(payload({{"k", rx}, {"j", 1}})), (QVariantMap{{"k", rx}}));
    // The only entry is no dictionary, so the result is no value at all, not an empty dictionary.
    EXPECT_FALSE(PLStandAloneItem::decodeDragPayload(payload({{"k", 1}})));
    for (const QByteArray& bad : {QByteArray(), QByteArray("not an archive"), PLStandAloneItem::encodeDragPayload({})}) {
        const auto d = PLStandAloneItem::decodeDragPayload(bad);
        // For these inputs either answer will do: no value or an empty dictionary.
        EXPECT_TRUE(!d || d->isEmpty());
    }
}

// The key of a data source drag is a receiver class name and its value that receiver's snapshot.
// Both must fit the item for the drag to be taken.
TEST(PLStandAloneItem, DataSourceDragsAreTakenByReceiverClass)
{
    struct Case {
        const char* name;
        QVariantMap dict;
        PLStandAloneItem::DropKind entered;
        QStringList afterDrop;
    };
    const QVariantMap colourRx{{"src", "/OSC/sa/drop"}, {"enabled", false}};
    const QList<Case> cases = {
        {"its own receiver class", {{"ColorNodeReceiver", colourRx}}, PLStandAloneItem::DropKind::DataSource, {"/OSC/sa/drop"}},
        // Refused at the door rather than taken and then ignored.
        {"an unknown class builds no receiver", {{"SomethingElse", colourRx}}, PLStandAloneItem::DropKind::None, {}},
        {"another known class", {{"FloatNodeReceiver", colourRx}}, PLStandAloneItem::DropKind::None, {}},
        {"the entry must be a dictionary", {{"ColorNodeReceiver", "/OSC/sa/drop"}}, PLStandAloneItem::DropKind::None, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = ColorUI::create();
        // An accepted drag must move the render generation on, since the drop highlight has
        // changed.
        const quint64 before = item->renderGeneration();
        EXPECT_EQ(item->dropEntered(payload(c.dict), {}), c.entered);
        EXPECT_EQ(item->dropHighlight(), c.entered);
        if (c.entered != PLStandAloneItem::DropKind::None) {
            EXPECT_NE(item->renderGeneration(), before);
        }
        // Concluded even when entry was refused, so the refused cases also prove that no receiver
        // gets built.
        item->dropConcluded(payload(c.dict), {});
        item->dropExited();
        EXPECT_EQ(item->dropHighlight(), PLStandAloneItem::DropKind::None);
        EXPECT_EQ(sources(*item), c.afterDrop);
        item->prepareToBeDeleted();
        // After teardown even the payload accepted above is refused.
        EXPECT_EQ(item->dropEntered(payload(c.dict), {}), PLStandAloneItem::DropKind::None);
    }
    // String holders take no data sources.
    auto text = TestHolder::create();
    // Refused although createNewReceiver gives this very holder a StringNodeReceiver, so a
    // matching class name is not enough.
    EXPECT_EQ(text->dropEntered(payload({{"StringNodeReceiver", colourRx}}), {}), PLStandAloneItem::DropKind::None);
    text->prepareToBeDeleted();
}

TEST(PLStandAloneItem, OSCQueryDropsPointTheFirstSenderAtTheRemoteValue)
{
    InspectionFixture insp;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Leaving out lo or hi gives a value without that bound, which is not the same as a bound of
    // zero.
    auto remote = [](const char* address, qint32 type, std::optional<double> lo = {}, std::optional<double> hi = {},
                     qint32 count = 1) {
        PLUIObjectOSCSendTarget t;
        t.address = QString::fromLatin1(address);
        t.valType = type;
        t.minimum = lo;
        t.maximum = hi;
        t.valueCount = count;
        t.port = 9000;
        t.ipAddress = "127.0.0.1";
        t.label = "Remote out";
        return t;
    };
    // Keys have the form the fixture's resolver builds, server, "|" and address, so a drag naming
    // the server "Gone" finds nothing.
    insp.remote.insert("Remote|/c", remote("/c", 8));
    insp.remote.insert("Remote|/i", remote("/i", 1, 0, 10));
    insp.remote.insert("Remote|/f", remote("/f", 2, 2, 4));
    insp.remote.insert("Remote|/nan", remote("/nan", 2, nan, 4));
    insp.remote.insert("Remote|/list", remote("/list", 8, {}, {}, 3));
    insp.remote.insert("Remote|/s", remote("/s", 3));

    struct Case {
        const char* name;
        bool colour;
        QVariantMap drag;
        bool accepted;
        std::int32_t senderType;   // of the first sender's OSC part after the drop; 0: no sender
        QString expr;
        bool dropAnyway = false;   // dropped though refused at entry (the drop rules alone)
    };
    // The float range 2 to 4 has width 2 and starts at 2, giving ($VAL * 2) + 2: a value of 0 is
    // sent as 2 and 1 as 4. With a NaN bound no such expression can be formed, and the integer's
    // range of 0 to 10 yields none either.
    const QList<Case> cases = {
        {"a colour onto a colour item", true, oscDrag("/c"), true, 16, {}},
        {"an integer onto a colour item keeps the colour type", true, oscDrag("/i"), false, 16, {}, true},
        {"the second value of a node", true, oscDrag("/c", 1), false, 0, {}},
        {"a list value", true, oscDrag("/list"), false, 0, {}},
        {"an unknown server", true, {{"serverName", "Gone"}, {"snap", QVariantMap{{"a", "/c"}, {"i", 0}}}}, false, 0, {}},
        {"a server name that is no text", true, {{"serverName", 5}, {"snap", QVariantMap{{"a", "/c"}, {"i", 0}}}}, false, 0, {}},
        {"a float onto a string holder", false, oscDrag("/f"), true, 4, "($VAL * 2.000000) + 2.000000"},
        {"a range that is not finite writes no expression", false, oscDrag("/nan"), true, 4, {}},
        {"an integer onto a string holder", false, oscDrag("/i"), true, 2, {}},
        {"a string onto a string holder", false, oscDrag("/s"), true, 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<PLStandAloneItem> item = c.colour ? std::shared_ptr<PLStandAloneItem>(ColorUI::create()) : TestHolder::create();
        // OSC drags travel in the second argument; the first, used for data sources, stays empty.
        EXPECT_EQ(item->dropEntered({}, payload(c.drag)), c.accepted ? PLStandAloneItem::DropKind::OSCSend : PLStandAloneItem::DropKind::None);
        if (c.accepted || c.dropAnyway)
            item->dropConcluded({}, payload(c.drag));
        // value(0) gives a null pointer for an empty list, which is what the refused cases expect.
        const auto first = item->senders().value(0);
        if (c.senderType == 0) {
            EXPECT_FALSE(first);
        } else {
            ASSERT_TRUE(first);
            EXPECT_EQ(item->senders().size(), 1);
            EXPECT_EQ(first->dataSenderType(), DataSender::KindOSC);
            ASSERT_TRUE(first->oscSender());
            EXPECT_EQ(first->oscSender()->senderType(), c.senderType);
            EXPECT_EQ(first->createSnapshot().value("msgAddress").toString(), c.drag.value("snap").toMap().value("a").toString());
            EXPECT_EQ(first->createSnapshot().value("expr").toString(), c.expr);
            // A second drop replaces the first sender's settings rather than adding one.
            item->oscSendDropHappened(c.drag);
            // Called directly, past payload decoding, to show that the first sender is used again.
            EXPECT_EQ(item->senders().size(), 1);
        }
        item->prepareToBeDeleted();
    }
}

TEST(PLStandAloneItem, TheContextMenuPointsTheFirstReceiver)
{
    auto item = ColorWheel::create();
    item->disableItemChosen();   // no receiver: nothing
    EXPECT_TRUE(item->receivers().isEmpty());
    item->oscNodeChosen("/OSC/sa/menu");
    ASSERT_EQ(item->receivers().size(), 1);
    const auto r = item->receivers().at(0);
    EXPECT_EQ(r->srcString(), "/OSC/sa/menu");
    EXPECT_TRUE(r->enabled());
    EXPECT_TRUE(item->usingAReceiver());
    item->disableItemChosen();
    EXPECT_FALSE(r->enabled());
    // Enables the receiver again, so the disabled state checked next is the work of the empty
    // choice and not of disableItemChosen above.
    item->oscNodeChosen("/OSC/sa/menu");
    item->oscNodeChosen(QString());
    EXPECT_FALSE(r->enabled());
    EXPECT_EQ(r->srcString(), PLNodeReceiver::kNoSrcChosen);
    // An empty choice puts the placeholder source back but keeps the receiver.
    EXPECT_EQ(item->receivers().size(), 1);
    item->prepareToBeDeleted();
    item->oscNodeChosen("/OSC/sa/menu");
    // A torn-down item has dropped its receivers, and a late menu choice must not make a new one.
    EXPECT_TRUE(item->receivers().isEmpty());
}
