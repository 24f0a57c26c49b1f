/*
 * Runs colour receivers against dispatched messages and against snapshots. The first test is a
 * table of one message per row with the colours the owner should have recorded. The second carries
 * the item index from one receiver to another through a snapshot.
 */
#include "control/routing/ColorNodeReceiver.h"

#include "tests/ReceiverTestSupport.h"

namespace {

class ColorNodeReceiverTest : public ReceiverTest {};

OSCValue::Ptr colour(int r, int g, int b)
{
    return OSCValue::createWithColor(QColor(r, g, b));
}

} // namespace

TEST_F(ColorNodeReceiverTest, DeliversOnlyColourValuesWhole)
{
    struct Case {
        const char* name;
        QString src;
        std::int32_t listItem;
        QList<OSCValue::Ptr> values;
        QList<QColor> delivered;
    };
    // The index matters only when the message has several values: index 5 still delivers a lone
    // colour, while index 2 of two colours delivers nothing.
    const QList<Case> cases = {
        {"one colour whatever the index", "/OSC/c", 5, {colour(255, 0, 0)}, {QColor(255, 0, 0)}},
        {"second of two colours", "/OSC/c", 1, {colour(255, 0, 0), colour(0, 0, 255)}, {QColor(0, 0, 255)}},
        {"past the last colour", "/OSC/c", 2, {colour(255, 0, 0), colour(0, 0, 255)}, {}},
        {"three floats are no colour", "/OSC/c", 0,
         {OSCValue::createWithFloat(1), OSCValue::createWithFloat(0), OSCValue::createWithFloat(0)}, {}},
        {"a string is no colour", "/OSC/c", 0, {OSCValue::createWithString("red")}, {}},
        {"a MIDI control change delivers nothing", "/MIDI/ch. 1/ctrl [1]", 0, {OSCValue::createWithFloat(0.5f)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new owner for each row, so its recorded colours start empty.
        owner = std::make_shared<RecordingOwner>();
        const auto r = ColorNodeReceiver::createWithSrc(c.src, true, space);
        r->setDelegate(asDelegate(owner));
        r->setListItemIndex(c.listItem);
        dispatch(msgWith(c.src, c.values));
        EXPECT_EQ(owner->colors, c.delivered);
        // Retired before the next row, because most rows use the same address.
        r->prepareToBeDeleted();
    }
}

TEST_F(ColorNodeReceiverTest, ListItemIndexSurvivesTheSnapshot)
{
    const auto r = ColorNodeReceiver::createWithSrc("/OSC/c", false, space);
    r->setListItemIndex(5);
    const QVariantMap snap = r->createSnapshot();
    EXPECT_EQ(snap.value("LII"), QVariant(qint64(5)));
    const auto copy = ColorNodeReceiver::createWithSrc("/OSC/d", false, space);
    copy->loadSnapshot(snap);
    EXPECT_EQ(copy->listItemIndex(), 5);
    // This snapshot has a source but no index: the source changes and the index stays 5.
    copy->loadSnapshot({{"src", "/OSC/e"}});
    EXPECT_EQ(copy->listItemIndex(), 5);
    EXPECT_EQ(copy->description(), "<ColorNodeReceiver:0:0:/OSC/e>");
}
