/*
 * Checks how the two colour items keep, store, receive and report their colour, and how the wheel
 * answers the mouse. ColorUI is compared through its raw RGB numbers and ColorWheel mainly through
 * HSV, with the archive functions serving as the reference for stored data. Recording delegates
 * count the callbacks. Received colours travel through the main OSC address space, which all tests
 * share, so the tests that listen there use their own addresses and remove the nodes at the end.
 * Inspection is shared state too, and the tests that check it hold an InspectionFixture.
 */
#include "ui/items/colour/ColorUI.h"
#include "ui/items/colour/ColorWheel.h"

#include "control/routing/ColorNodeReceiver.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "ui/items/colour/ColorItemArchive.h"
#include "ui/items/colour/tests/ColourTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cmath>
#include <thread>

namespace {

// Counts colour updates and inspection changes separately. The counters are atomic, so a callback
// may arrive on any thread.
struct UIRecorder : PLColorUIDelegateProtocol {
    std::atomic<int> updates{0};
    std::atomic<int> inspections{0};
    void colorUIUpdated(ColorUI*) override { ++updates; }
    void inspectDidChange(ColorUI*) override { ++inspections; }
};

// Also answers the wheel's question whether a receiver may use an address. The list starts empty,
// so every path is accepted until a test adds one.
struct WheelRecorder : PLColorWheelDelegateProtocol {
    std::atomic<int> updates{0};
    QStringList refused;
    void colorWheelUpdated(ColorWheel*) override { ++updates; }
    bool isReceiverPathSafeForColorWheel(PLNodeReceiver*, const QString& path, ColorWheel*) override
    {
        return !refused.contains(path);
    }
};

// Sends one colour through the address space that the items' receivers listen on. The callers
// check the result straight after this returns.
void sendColour(const QString& address, const QColor& c)
{
    auto m = OSCMessage::createWithAddress(address);
    m->addColor(c);
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(m);
}

// Sets the address before enabling the receiver. The item keeps the receiver in its own list, so
// callers that drop the result still get its colours.
std::shared_ptr<PLNodeReceiver> listenOn(PLStandAloneItem& item, const QString& address)
{
    auto r = item.createNewReceiver();
    r->setSrcString(address);
    r->setEnabled(true);
    return r;
}

} // namespace

TEST(ColorUI, HoldsItsColourUnclampedAndRestoresItFromEitherStoredForm)
{
    auto item = ColorUI::create();
    // A new item is white with alpha 0, so it is fully transparent until a colour is set.
    EXPECT_EQ(item->rawRGBColor(), (ColorUI::RGBA{1, 1, 1, 0}));
    EXPECT_EQ(item->color(), QColor::fromRgbF(1, 1, 1, 0));
    const quint64 gen = item->renderGeneration();
    item->setRawRGBColor(1.5, 0.25, 0.125, 1);
    EXPECT_EQ(item->rawRGBColor(), (ColorUI::RGBA{1.5, 0.25, 0.125, 1}));
    // The generation is compared for being different, not for a particular step, as it serves to
    // show that a redraw is due.
    EXPECT_NE(item->renderGeneration(), gen);
    item->setG(0.75);
    item->setA(0.5);
    double out[4];
    item->getRawRGBColors(out);
    EXPECT_EQ((ColorUI::RGBA{out[0], out[1], out[2], out[3]}), (ColorUI::RGBA{1.5, 0.75, 0.125, 0.5}));
    // A null target is allowed and does nothing.
    item->getRawRGBColors(nullptr);

    struct Case {
        const char* name;
        QVariantMap snapshot;
        ColorUI::RGBA expected;
    };
    // Taken after the single-component setters, so it stores 1.5, 0.75, 0.125, 0.5, with the red
    // above 1 intact.
    const QVariantMap saved = item->createSnapshot();
    ASSERT_EQ(saved.value("colorData").typeId(), QMetaType::QByteArray);
    const QByteArray red = ColorItemArchive::archiveDeviceRGB({1, 0, 0, 1});
    // Three components without an alpha, which read as an opaque blue.
    const QVariant oldBlue = QVariant::fromValue(PLKeyedObject{"NSColor", {}, {{"NSColorSpace", 2}, {"NSRGB", QByteArray("0 0 1")}}});
    const QList<Case> cases = {
        {"its own snapshot", saved, {1.5, 0.75, 0.125, 0.5}},
        {"the older colour object alone", {{"color", oldBlue}}, {0, 0, 1, 1}},
        {"a grey older colour", {{"color", QVariant::fromValue(PLKeyedObject{"NSColor", {}, {{"NSWhite", QByteArray("0.5 0.25")}}})}},
         {0.5, 0.5, 0.5, 0.25}},
        {"colour data wins over the older form", {{"colorData", red}, {"color", oldBlue}}, {1, 0, 0, 1}},
        {"unreadable data falls back to the older form", {{"colorData", QByteArray("junk")}, {"color", oldBlue}}, {0, 0, 1, 1}},
        {"components that are not numbers keep the colour",
         {{"colorData", PLKeyedArchive::archivedDataWithRootObject(QVariant::fromValue(
              PLKeyedObject{"NSColor", {}, {{"NSRGB", QByteArray("1 nan 0")}}}))}},
         {0.2, 0.2, 0.2, 0.2}},
        {"no colour keeps the colour", {{"NoRcrNoVis", true}}, {0.2, 0.2, 0.2, 0.2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto copy = ColorUI::create();
        // 0.2 differs from a new item's white and from every colour stored below, so a row
        // expecting 0.2 proves that the load left the colour alone.
        copy->setRawRGBColor(0.2, 0.2, 0.2, 0.2);
        copy->loadSnapshot(c.snapshot);
        EXPECT_EQ(copy->rawRGBColor(), c.expected);
        copy->prepareToBeDeleted();
    }
    item->prepareToBeDeleted();
    // After teardown the item gives an empty snapshot, though its colour can still be set and
    // read.
    EXPECT_TRUE(item->createSnapshot().isEmpty());
    item->setR(0.0);   // still stored after teardown, sent nowhere
    EXPECT_EQ(item->rawRGBColor()[0], 0.0);
}

TEST(ColorUI, LoadingTellsTheDelegateOnlyWithOutput)
{
    auto item = ColorUI::create();
    auto rec = std::make_shared<UIRecorder>();
    item->setDelegate(rec);
    const QVariantMap s{{"colorData", ColorItemArchive::archiveDeviceRGB({0, 1, 0, 1})}};
    // Without output the colour changes but the delegate hears nothing. The second load leaves
    // output on and is reported although the colour is the same.
    item->loadLocalSnapshot(s, false);
    EXPECT_EQ(rec->updates, 0);
    EXPECT_EQ(item->rawRGBColor(), (ColorUI::RGBA{0, 1, 0, 1}));
    item->loadSnapshot(s);
    EXPECT_EQ(rec->updates, 1);
    item->setRawRGBColor(1, 1, 1, 1);   // a setter is not an update from outside
    EXPECT_EQ(rec->updates, 1);
    item->prepareToBeDeleted();
}

TEST(ColorUI, ReceivedColoursAreTakenOnlyWhileVisibleWhenAskedTo)
{
    auto item = ColorUI::create();
    auto rec = std::make_shared<UIRecorder>();
    item->setDelegate(rec);
    listenOn(*item, "/OSC/cui/in");
    struct Case {
        const char* name;
        bool ignoreHidden, visible;
        bool taken;
    };
    int n = 0;
    // A colour is refused in just one combination, an item that ignores receivers while hidden and
    // is hidden. Visibility makes no difference when the option is off.
    for (const Case& c : {Case{"hidden, ignoring", true, false, false}, Case{"visible, ignoring", true, true, true},
                          Case{"hidden, not ignoring", false, false, true}}) {
        SCOPED_TRACE(c.name);
        // Cleared in each row, so a red of 1.0 can come only from that row's message and not from
        // the row before.
        item->setRawRGBColor(0, 0, 0, 0);
        item->setIgnoreReceiversIfNotVisible(c.ignoreHidden);
        item->setHasVisibleView(c.visible);
        const int before = rec->updates;
        // The alpha drops by one per row, 254, 253, 252, so no message repeats the colour sent
        // before it.
        sendColour("/OSC/cui/in", QColor(255, 0, 0, 255 - ++n));
        EXPECT_EQ(rec->updates - before, c.taken ? 1 : 0);
        const auto got = item->rawRGBColor();
        EXPECT_EQ(got[0], c.taken ? 1.0 : 0.0);
    }
    item->prepareToBeDeleted();
    // Takes the test's branch out of the shared address space so that nothing of it is left for
    // later tests.
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/OSC/cui");
}

TEST(ColorUI, AColourReadOnAnotherThreadNeverTears)
{
    auto item = ColorUI::create();
    // The starting colour has unequal parts, 1, 1, 1, 0, and would itself count as torn if it were
    // read before the first write.
    item->setRawRGBColor(0, 0, 0, 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= 20000; ++i) {
            const double v = i;
            item->setRawRGBColor(v, v, v, v);
        }
        done = true;
    });
    int torn = 0;
    while (!done) {
        const auto c = item->rawRGBColor();
        // The writer stores one number in all four parts, so a read with unequal parts has mixed
        // two writes, for example 7, 7, 8, 8.
        torn += !(c[0] == c[1] && c[1] == c[2] && c[2] == c[3]);
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    item->prepareToBeDeleted();
}

TEST(ColorUI, InspectionRedrawsAndTellsTheDelegate)
{
    InspectionFixture insp;
    auto item = ColorUI::create();
    auto rec = std::make_shared<UIRecorder>();
    item->setDelegate(rec);
    const quint64 gen = item->renderGeneration();
    // Starting and ending an inspection each tell the delegate once, hence 1 and then 2. Once it
    // has ended the item has no frame colour to show.
    PLStandAloneKindInsp<ColorUI>::inspectThisObject(item);
    EXPECT_EQ(rec->inspections, 1);
    EXPECT_NE(item->renderGeneration(), gen);
    PLStandAloneKindInsp<ColorUI>::uninspectAll();
    EXPECT_EQ(rec->inspections, 2);
    EXPECT_FALSE(item->inspectedFrameColor());
    item->prepareToBeDeleted();
}

TEST(ColorWheel, PointsMapToHueAndSaturationAndBack)
{
    const QSizeF size(100, 100);
    struct Case {
        const char* name;
        QPointF point;
        double hue, sat;
    };
    // Hue is the angle around the centre in whole turns, starting at the right and growing towards
    // the top, so the corner at 45 degrees is 0.125. Saturation is the distance over the radius:
    // 25 of 50 gives 0.5. The corner lies about 70.7 away and is held at 1.
    const QList<Case> cases = {
        {"centre", {50, 50}, 0, 0},
        {"right edge", {100, 50}, 0, 1},
        {"top edge (y up)", {50, 100}, 0.25, 1},
        {"left edge", {0, 50}, 0.5, 1},
        {"bottom edge", {50, 0}, 0.75, 1},
        {"a corner, outside the circle", {100, 100}, 0.125, 1},
        {"half way right", {75, 50}, 0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [hue, sat] = ColorWheel::hueSatForPoint(c.point, size);
        EXPECT_NEAR(hue, c.hue, 1e-6);
        EXPECT_NEAR(sat, c.sat, 1e-9);
        // The reticle sits where the point is (inside the circle), as a 14-point square.
        const QRectF ret = ColorWheel::reticleRectFor(hue, sat, size);
        EXPECT_EQ(ret.size(), QSizeF(14, 14));
        // The corner is left out because its saturation was cut to 1: the reticle then sits on the
        // rim and not at the point. The other full-saturation points are on the rim already.
        if (c.sat < 1 || c.point.x() == 50 || c.point.y() == 50) {
            EXPECT_NEAR(ret.center().x(), c.point.x(), 1e-4);
            EXPECT_NEAR(ret.center().y(), c.point.y(), 1e-4);
        }
    }
    // Non-square bounds scale each axis.
    EXPECT_NEAR(ColorWheel::hueSatForPoint({200, 50}, {200, 100}).second, 1.0, 1e-9);
}

TEST(ColorWheel, PickingKeepsValueAndAlphaAndShiftOnlyInspects)
{
    InspectionFixture insp;
    auto wheel = ColorWheel::create();
    auto rec = std::make_shared<WheelRecorder>();
    wheel->setDelegate(rec);
    const QRectF bounds(0, 0, 100, 100);
    EXPECT_EQ(wheel->rawHSVColor(), (ColorWheel::HSVA{0, 0, 1, 0}));
    // Set to something other than the starting 1, so the press below can show that picking keeps
    // the value.
    wheel->setV(0.5);
    // The left edge is hue 0.5 at saturation 1. The value stays 0.5 and the alpha 0, and a plain
    // press also makes the wheel the inspected item.
    EXPECT_EQ(wheel->mouseDown({0, 50}, bounds, 0), ColorWheel::MouseOutcome::None);
    EXPECT_TRUE(wheel->inspected());
    EXPECT_EQ(wheel->rawHSVColor(), (ColorWheel::HSVA{0.5, 1, 0.5, 0}));
    wheel->mouseDragged({50, 100}, bounds);
    EXPECT_NEAR(wheel->rawHSVColor()[0], 0.25, 1e-6);
    // One update for the press and one for the drag; setV() is not reported.
    EXPECT_EQ(rec->updates, 2);
    wheel->mouseUp({50, 100}, bounds);
    EXPECT_FALSE(wheel->mouseDownFlag());

    // Shift toggles inspection; neither the press nor a drag changes the colour.
    const auto before = wheel->rawHSVColor();
    // The first press left the wheel inspected, so this one turns inspection off and the next
    // Shift press turns it on again.
    wheel->mouseDown({100, 50}, bounds, ColorWheel::kShiftModifier);
    EXPECT_FALSE(wheel->inspected());
    // Dragging carries no modifiers, so the wheel has to remember from the press that this gesture
    // does not pick colours.
    wheel->mouseDragged({0, 0}, bounds);
    wheel->mouseUp({0, 0}, bounds);
    wheel->mouseDown({100, 50}, bounds, ColorWheel::kShiftModifier);
    EXPECT_TRUE(wheel->inspected());
    wheel->mouseUp({0, 0}, bounds);
    EXPECT_EQ(wheel->rawHSVColor(), before);
    wheel->prepareToBeDeleted();
}

TEST(ColorWheel, RightPressOpensTheMenuOrStartsTheDataSourceDrag)
{
    InspectionFixture insp;
    const QRectF bounds(0, 0, 80, 80);
    using O = ColorWheel::MouseOutcome;
    struct Case {
        const char* name;
        bool offersSource;
        int modifiers;   // a left press with Control is a right press
        O press, drag, release;
        QPointF releaseAt;
    };
    // With a source on offer, a press may be the start of a drag, so the menu waits for the
    // release and opens only if that is inside the bounds. The point 200, 40 lies outside the 80
    // by 80 wheel.
    const QList<Case> cases = {
        {"no source: the menu opens on the press", false, 0, O::OpenContextualMenu, O::None, O::OpenContextualMenu, {40, 40}},
        {"a source: a drag starts on the move", true, 0, O::None, O::BeginDataSourceDrag, O::OpenContextualMenu, {40, 40}},
        {"a source: release outside opens nothing", true, 0, O::None, O::BeginDataSourceDrag, O::None, {200, 40}},
        {"control-click behaves as the right button", false, ColorWheel::kControlModifier, O::OpenContextualMenu, O::None,
         O::OpenContextualMenu, {40, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto wheel = ColorWheel::create();
        // Setting this snapshot is what makes the wheel offer a source; without it a move starts
        // no drag.
        if (c.offersSource)
            wheel->setDSDragSourceSnapshot(ColorNodeReceiver::createGenericSnapshot(), "ColorNodeReceiver");
        const auto colour = wheel->rawHSVColor();
        // Control is given with the press alone, yet the left-button drag and release must go on
        // acting as the right button's.
        if (c.modifiers) {
            EXPECT_EQ(wheel->mouseDown({40, 40}, bounds, c.modifiers), c.press);
            EXPECT_EQ(wheel->mouseDragged({45, 40}, bounds), c.drag);
            EXPECT_EQ(wheel->mouseUp(c.releaseAt, bounds), c.release);
        } else {
            EXPECT_EQ(wheel->rightMouseDown({40, 40}, bounds, 0), c.press);
            EXPECT_EQ(wheel->rightMouseDragged({45, 40}, bounds), c.drag);
            EXPECT_EQ(wheel->rightMouseUp(c.releaseAt, bounds), c.release);
        }
        // A right press inspects the wheel but does not count as holding the mouse button down,
        // and it leaves the colour alone.
        EXPECT_TRUE(wheel->inspected());
        EXPECT_FALSE(wheel->mouseDownFlag());
        EXPECT_EQ(wheel->rawHSVColor(), colour);
        wheel->prepareToBeDeleted();
    }
}

TEST(ColorWheel, AWheelRefusesItsOwnDrag)
{
    auto wheel = ColorWheel::create();
    wheel->setDSDragSourceSnapshot(ColorNodeReceiver::createGenericSnapshot(), "ColorNodeReceiver");
    // The same bytes are used for all three checks. The wheel refuses them only while it is marked
    // as the source of the drag, so the refusal depends on that flag and not on what the payload
    // holds.
    const QByteArray data = PLStandAloneItem::encodeDragPayload(wheel->dsDragSourceSnapshotsDict());
    wheel->setActingAsDSDragSource(true);
    EXPECT_EQ(wheel->dropEntered(data, {}), PLStandAloneItem::DropKind::None);
    auto other = ColorWheel::create();
    EXPECT_EQ(other->dropEntered(data, {}), PLStandAloneItem::DropKind::DataSource);
    wheel->setActingAsDSDragSource(false);
    EXPECT_EQ(wheel->dropEntered(data, {}), PLStandAloneItem::DropKind::DataSource);
    wheel->prepareToBeDeleted();
    other->prepareToBeDeleted();
}

TEST(ColorWheel, ColoursFromReceiversWaitForTheButtonToBeReleased)
{
    InspectionFixture insp;
    auto wheel = ColorWheel::create();
    auto rec = std::make_shared<WheelRecorder>();
    wheel->setDelegate(rec);
    listenOn(*wheel, "/OSC/cwh/in");
    wheel->mouseDown({50, 50}, {0, 0, 100, 100}, 0);
    // Read after the press because the press itself picks a colour and may already have been
    // reported.
    const int picked = rec->updates;
    sendColour("/OSC/cwh/in", QColor(0, 0, 255));
    EXPECT_EQ(rec->updates, picked);
    wheel->mouseUp({50, 50}, {0, 0, 100, 100});
    sendColour("/OSC/cwh/in", QColor(0, 0, 255));
    // Exactly one more than at the press: the colour sent while the button was held is dropped,
    // not kept and delivered on release.
    EXPECT_EQ(rec->updates, picked + 1);
    const auto c = wheel->rawHSVColor();
    // Pure blue is at 240 of 360 degrees, which is 2/3 of a turn.
    EXPECT_NEAR(c[0], 2.0 / 3.0, 1e-6);
    EXPECT_EQ(c[1], 1.0);
    EXPECT_EQ(c[2], 1.0);

    // The owner refuses an address: the receiver cannot follow it.
    rec->refused << "/OSC/cwh/own";
    // The receiver added by listenOn() is the wheel's first. Setting the refused address must not
    // take effect, so its source string stays something else.
    const auto r = wheel->receivers().at(0);
    r->setSrcString("/OSC/cwh/own");
    EXPECT_NE(r->srcString(), "/OSC/cwh/own");
    wheel->prepareToBeDeleted();
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/OSC/cwh");
}

TEST(ColorWheel, RGBSettersAndSnapshotsGoThroughTheRGBForm)
{
    auto wheel = ColorWheel::create();
    // White at value 0.5 is the grey 0.5, 0.5, 0.5. Raising red to 1 gives 1, 0.5, 0.5, whose
    // saturation is (1 - 0.5) / 1 = 0.5.
    wheel->setV(0.5);
    wheel->setR(1.0);
    const auto rgb = wheel->rawRGBColor();
    EXPECT_NEAR(rgb[0], 1.0, 1e-9);
    EXPECT_NEAR(rgb[1], 0.5, 1e-9);
    EXPECT_NEAR(rgb[2], 0.5, 1e-9);
    EXPECT_NEAR(wheel->rawHSVColor()[1], 0.5, 1e-9);

    // Stored as RGB 0.5625, 0.75, 0.375, and turned back into the same HSV on loading. The two
    // conversions may round, so the comparison allows 1e-9.
    const double hsva[4] = {0.25, 0.5, 0.75, 0.5};
    wheel->setRawHSVColors(hsva);
    auto copy = ColorWheel::create();
    auto rec = std::make_shared<WheelRecorder>();
    copy->setDelegate(rec);
    copy->loadSnapshot(wheel->createSnapshot(), false);
    EXPECT_EQ(rec->updates, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(copy->rawHSVColor()[i], hsva[i], 1e-9) << i;
    copy->loadSnapshot(wheel->createSnapshot());
    EXPECT_EQ(rec->updates, 1);
    wheel->prepareToBeDeleted();
    copy->prepareToBeDeleted();
}

// Snapshots reuse the colour's archive until the colour changes: after each kind of change the
// snapshot's data is what a fresh archive of the colour now held reads.
TEST(ColorItems, SnapshotArchiveFollowsEveryKindOfChange)
{
    // The same two items pass through all rows, so an archive kept from one row is still there
    // when the next changes the colour. The order of the rows is therefore part of the test.
    auto ui = ColorUI::create();
    auto wheel = ColorWheel::create();
    const QVariantMap loaded{{"colorData", ColorItemArchive::archiveDeviceRGB({0.1, 0.2, 0.3, 0.4})}};
    struct Case {
        const char* name;
        std::function<void(ColorUI&)> ui;
        std::function<void(ColorWheel&)> wheel;
    };
    // 0.0 and -0.0 compare equal, so a plain == would miss that change. The snapshot taken between
    // the two makes sure an archive of 0.0 exists first. The last row returns to an earlier colour
    // after others have been stored.
    const QList<Case> cases = {
        {"first snapshot", [](ColorUI&) {}, [](ColorWheel&) {}},
        {"nothing changed", [](ColorUI&) {}, [](ColorWheel&) {}},
        {"all components", [](ColorUI& c) { c.setRawRGBColor(1.5, 0.25, 0.125, 1); },
         [](ColorWheel& w) { const double v[4] = {0.25, 0.5, 0.75, 0.5}; w.setRawHSVColors(v); }},
        {"one component", [](ColorUI& c) { c.setG(0.75); }, [](ColorWheel& w) { w.setR(1.0); }},
        {"alpha alone", [](ColorUI& c) { c.setA(0.5); }, [](ColorWheel& w) { w.setV(0.5); }},
        {"the same value again", [](ColorUI& c) { c.setA(0.5); }, [](ColorWheel& w) { w.setV(0.5); }},
        {"zero, then minus zero", [](ColorUI& c) { c.setR(0.0); c.createSnapshot(); c.setR(-0.0); },
         [](ColorWheel& w) { w.setR(0.0); w.createSnapshot(); w.setR(-0.0); }},
        {"a loaded snapshot", [&](ColorUI& c) { c.loadSnapshot(loaded, false); },
         [&](ColorWheel& w) { w.loadSnapshot(loaded, false); }},
        {"a loaded snapshot of the older form",
         [](ColorUI& c) { c.loadSnapshot({{"color", QColor::fromRgbF(0, 0, 1, 1)}}, false); },
         [](ColorWheel& w) { w.loadSnapshot({{"color", QColor::fromRgbF(0, 0, 1, 1)}}, false); }},
        {"back to an earlier colour", [](ColorUI& c) { c.setRawRGBColor(1.5, 0.25, 0.125, 1); },
         [](ColorWheel& w) { const double v[4] = {0.25, 0.5, 0.75, 0.5}; w.setRawHSVColors(v); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.ui(*ui);
        c.wheel(*wheel);
        // The bytes must match a new archive of the colour held now, so an archive left over from
        // an earlier colour fails here.
        EXPECT_EQ(ui->createSnapshot().value("colorData").toByteArray(), ColorItemArchive::archiveDeviceRGB(ui->rawRGBColor()));
        EXPECT_EQ(wheel->createSnapshot().value("colorData").toByteArray(),
                  ColorItemArchive::archiveDeviceRGB(wheel->rawRGBColor()));
    }
    ui->prepareToBeDeleted();
    wheel->prepareToBeDeleted();
    EXPECT_TRUE(ui->createSnapshot().isEmpty());
}
