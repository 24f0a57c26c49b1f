/*
 * Runs the receiver panes end to end against real receivers, with no mouse or keyboard. A test
 * makes receivers, shows them in their kind's pane, puts text or a selection into a control, calls
 * the action behind it, and reads the result back from the receivers. The panes are single
 * instances shared by the whole process, so the fixture empties them after every test. Undo goes
 * through a manager owned by the fixture, which lets a test step back through the edits the pane
 * recorded.
 */
#include "control/routing/panels/BoolNodeReceiverInsp.h"
#include "control/routing/panels/FloatNodeReceiverInsp.h"
#include "control/routing/panels/RoutingPanelsSeams.h"
#include "control/routing/panels/RoutingPanelsSetUp.h"
#include "control/routing/panels/StringColorReceiverInsps.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/NumFXChainProtocol.h"
#include "control/routing/StringNodeReceiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it has to stand in QString's own
// namespace, the global one, and not in the unnamed namespace below. With it a failed comparison
// prints the quoted text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Stands in for an incoming message while a receiver is learning: the node goes out under the key
// the receivers read. The caller picks the notification, so a test can send a MIDI press to a
// receiver that listens for OSC.
void press(const QString& address, const QString& notification)
{
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
    NotificationCenter::defaultCenter().post(notification, nullptr, {{PLNodeReceiver::kDetectNodeKey, QVariant::fromValue(node)}});
}

class ReceiverInspsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIItemsSetUp::classSetUp();
        RoutingPanelsSetUp::setUp();
        // Pane edits register with this manager, so undo.undo() in a test reverts exactly what the
        // pane did.
        CellInsp::setUndoManager(&undo);
    }
    void TearDown() override
    {
        // The panes outlive the test. A receiver left in one would still be the first inspected
        // object when the next test shows its own.
        for (const char* name : {BoolNodeReceiverInspector::kClassName, FloatNodeReceiverInspector::kClassName,
                                 StringNodeReceiverInspector::kClassName, ColorNodeReceiverInspector::kClassName})
            RoutingPanelsSetUp::receiverInspector(QString::fromLatin1(name))->uninspectAll();
        // Comes after the panes have let go, so no pane still shows a receiver that is being taken
        // down.
        for (const auto& r : receivers)
            r->prepareToBeDeleted();
        // The manager is a member of the fixture and dies with it, so the global pointer must not
        // keep it.
        CellInsp::setUndoManager(nullptr);
    }
    // Every receiver a test uses should come from here: the list is what TearDown walks to prepare
    // them for deletion.
    template <class Kind>
    std::shared_ptr<Kind> make(const QString& src, bool enabled = true)
    {
        auto r = Kind::createWithSrc(src, enabled);
        receivers.push_back(r);
        return r;
    }
    template <class Pane>
    std::shared_ptr<Pane> pane()
    {
        // The unchecked cast holds because each pane is registered under the class name its own
        // type declares.
        return std::static_pointer_cast<Pane>(RoutingPanelsSetUp::receiverInspector(QString::fromLatin1(Pane::kClassName)));
    }
    // Shows the receivers in their kind's pane, as the receivers tab does.
    template <class Pane, class Kind>
    std::shared_ptr<Pane> show(const std::vector<std::shared_ptr<Kind>>& shown)
    {
        // The first receiver goes in by inspectThisObject and the rest by inspectThisObjectToo, so
        // that they end up in the pane together.
        bool first = true;
        for (const auto& r : shown) {
            first ? Kind::inspectThisObject(r) : Kind::inspectThisObjectToo(r);
            first = false;
        }
        auto p = pane<Pane>();
        // Refreshing by hand fills the controls at once, so the checks need no event loop.
        p->refresh();
        return p;
    }
    static void click(QCheckBox* box)
    {
        // QAbstractButton::click sends the same signals as a mouse click, so the pane's own
        // connections run. It does nothing on a disabled box.
        box->click();
    }

    PLUndoManager undo;
    // Held by the base type, so receivers of different kinds fit in one list.
    std::vector<std::shared_ptr<PLNodeReceiver>> receivers;
};

} // namespace

// Covers the whole route from a receiver to its pane: the kind's static call asks the seam for the
// pane by class name. Three kinds are inspected at once to show that none displaces another.
TEST_F(ReceiverInspsTest, EveryReceiverKindFindsItsOwnPane)
{
    const auto b = make<BoolNodeReceiver>(QStringLiteral("/OSC/b"));
    const auto f = make<FloatNodeReceiver>(QStringLiteral("/OSC/f"));
    const auto s = make<StringNodeReceiver>(QStringLiteral("/OSC/s"));
    BoolNodeReceiver::inspectThisObject(b);
    FloatNodeReceiver::inspectThisObject(f);
    StringNodeReceiver::inspectThisObject(s);
    EXPECT_EQ(pane<BoolNodeReceiverInspector>()->firstInspectedObject(), b);
    EXPECT_EQ(pane<FloatNodeReceiverInspector>()->firstInspectedObject(), f);
    EXPECT_EQ(pane<StringNodeReceiverInspector>()->firstInspectedObject(), s);
    EXPECT_TRUE(b->inspected());
    EXPECT_EQ(pane<BoolNodeReceiverInspector>()->name(), "Boolean Data Receiver");
    EXPECT_EQ(pane<FloatNodeReceiverInspector>()->name(), "Decimal Data Receiver");
    // Both sides have to agree afterwards: the receiver's own flag and the pane's count.
    BoolNodeReceiver::uninspectThisObject(b.get());
    EXPECT_FALSE(b->inspected());
    EXPECT_EQ(pane<BoolNodeReceiverInspector>()->countOfObjectsInInspector(), 0);
}

TEST_F(ReceiverInspsTest, BoolPaneMergesThresholdsAndEditsAllWithOneUndo)
{
    const auto a = make<BoolNodeReceiver>(QStringLiteral("/OSC/a"));
    const auto b = make<BoolNodeReceiver>(QStringLiteral("/OSC/b"));
    a->setThresh(0.2);
    b->setThresh(0.5);
    auto p = show<BoolNodeReceiverInspector, BoolNodeReceiver>({a, b});
    // 0.2 and 0.5 have no common value, so the field shows a placeholder and the slider rests at
    // 0.
    EXPECT_EQ(p->threshField()->stringValue(), "???");
    EXPECT_EQ(p->threshSlider()->value(), 0);
    EXPECT_EQ(p->selectedItemName()->stringValue(), "<Multiple>");

    // A fraction is accepted as typed text: 1/4 becomes 0.25 for both receivers.
    p->threshField()->setStringValue(QStringLiteral("1/4"));
    p->threshControlUsed(p->threshField());
    EXPECT_DOUBLE_EQ(a->thresh(), 0.25);
    EXPECT_DOUBLE_EQ(b->thresh(), 0.25);
    // A number above the range is clamped, so 2 is stored as 1.0.
    p->threshField()->setStringValue(QStringLiteral("2"));
    p->threshControlUsed(p->threshField());
    EXPECT_DOUBLE_EQ(a->thresh(), 1.0);
    // Each edit is one step for both receivers. The first undo goes from 1.0 to 0.25, the second
    // from 0.25 to the separate values 0.2 and 0.5, so a step has to remember a value per
    // receiver.
    EXPECT_TRUE(undo.undo());
    EXPECT_DOUBLE_EQ(a->thresh(), 0.25);
    EXPECT_TRUE(undo.undo());
    EXPECT_DOUBLE_EQ(a->thresh(), 0.2);
    EXPECT_DOUBLE_EQ(b->thresh(), 0.5);
    // NaN typed: the slider's value stands.
    p->refresh();
    p->threshField()->setStringValue(QStringLiteral("nan"));
    p->threshControlUsed(p->threshField());
    // The undo left 0.2 and 0.5, so the refresh put the slider at 0. That 0 is what gets written,
    // and the receiver does not keep its 0.2.
    EXPECT_DOUBLE_EQ(a->thresh(), 0.0);
}

// A click on a mixed setting must settle all receivers on the same value, and that value is on.
TEST_F(ReceiverInspsTest, BoolPaneMixedStatesTurnOnWhenClicked)
{
    const auto a = make<BoolNodeReceiver>(QStringLiteral("/OSC/a"));
    const auto b = make<BoolNodeReceiver>(QStringLiteral("/OSC/b"));
    a->setToggleOnInputFlag(true);
    b->setToggleOnInputFlag(true);
    a->setLatchFlag(true);
    b->setLatchFlag(false);
    auto p = show<BoolNodeReceiverInspector, BoolNodeReceiver>({a, b});
    EXPECT_EQ(p->modeTabView()->indexOfSelectedTabViewItem(), 0);
    ASSERT_EQ(p->toggleLatchButton()->checkState(), Qt::PartiallyChecked);
    click(p->toggleLatchButton());
    EXPECT_TRUE(a->latchFlag());
    EXPECT_TRUE(b->latchFlag());

    // Now one receiver toggles on input and the other does not. With no common mode the pane moves
    // to page 2, and neither row of the trigger matrix is checked.
    b->setToggleOnInputFlag(false);
    p->refresh();
    EXPECT_EQ(p->modeTabView()->indexOfSelectedTabViewItem(), 2);
    EXPECT_FALSE(p->triggerMatrixRow(0)->isChecked());
    EXPECT_FALSE(p->triggerMatrixRow(1)->isChecked());
    // Row 1 writes a cleared toggle flag to both receivers, including the one that had it set.
    p->triggerMatrixUsed(1);
    EXPECT_FALSE(a->toggleOnInputFlag());
    EXPECT_FALSE(b->toggleOnInputFlag());
}

// Follows the echo controls through three states: shown for a MIDI source, reloaded after a set-up
// change, and hidden once a receiver that cannot echo joins.
TEST_F(ReceiverInspsTest, EchoControlsHideForReceiversThatCannotEcho)
{
    const auto midi = make<BoolNodeReceiver>(QStringLiteral("/MIDI/ch. 1/note [36]"));
    const auto key = make<BoolNodeReceiver>(QStringLiteral("/Keys/a"));
    auto p = show<BoolNodeReceiverInspector, BoolNodeReceiver>({midi});
    p->inspectorView()->show();
    EXPECT_TRUE(p->echoToggle()->isVisibleTo(p->inspectorView()));
    EXPECT_EQ(p->echoDestPUBContents(), PLNodeReceiver::SrcMIDI);
    EXPECT_EQ(p->echoDestPUB()->titleOfSelectedItem(), PLNodeReceiverInspector::kNotSelected);
    // A MIDI device coming or going: the menu is built again and loaded at the next refresh.
    p->setNeedsRefresh(false);
    // The refresh mark was cleared just before, so finding it set below proves that the
    // notification did it.
    NotificationCenter::defaultCenter().post(QStringLiteral("MirxMIDISetupChangedNotification"), nullptr, {});
    // Zero means that the pop-up's loaded menu no longer counts. The next refresh finds that MIDI
    // is wanted, sees a different value here and loads the rebuilt list.
    EXPECT_EQ(p->echoDestPUBContents(), 0);
    EXPECT_TRUE(p->needsRefresh());
    EXPECT_EQ(p->echoMIDIDestMenu().value(0), PLNodeReceiverInspector::kNotSelected);
    p->refresh();
    EXPECT_EQ(p->echoDestPUBContents(), PLNodeReceiver::SrcMIDI);

    // One receiver with a key source is enough to hide the controls for both.
    BoolNodeReceiver::inspectThisObjectToo(key);
    p->refresh();
    EXPECT_FALSE(p->echoToggle()->isVisibleTo(p->inspectorView()));
    EXPECT_FALSE(p->echoDestPUB()->isVisibleTo(p->inspectorView()));
    p->inspectorView()->hide();
}

TEST_F(ReceiverInspsTest, AChosenNodeBindsAndNoNodeClearsEveryReceiver)
{
    const auto a = make<BoolNodeReceiver>(QStringLiteral("/OSC/a"));
    // Starts disabled, so the check after the choice shows that picking an address also enables.
    const auto b = make<BoolNodeReceiver>(QStringLiteral("/OSC/b"), false);
    auto p = show<BoolNodeReceiverInspector, BoolNodeReceiver>({a, b});
    p->oscNodeChosen(QStringLiteral("/OSC/picked"));
    EXPECT_EQ(a->srcString(), "/OSC/picked");
    EXPECT_TRUE(b->enabled());
    // An empty address is how the picker reports that no node was chosen.
    p->oscNodeChosen(QString());
    for (const auto& r : {a, b}) {
        EXPECT_EQ(r->srcString(), PLNodeReceiver::kNoSrcChosen);
        EXPECT_FALSE(r->enabled());
    }
    // A single undo brings back both the address and the enabled flag, so the two settings belong
    // to one step.
    EXPECT_TRUE(undo.undo());
    EXPECT_EQ(b->srcString(), "/OSC/picked");
    EXPECT_TRUE(b->enabled());
}

TEST_F(ReceiverInspsTest, FloatPaneStepFieldsReadAbsoluteNumbersAndKeepEditsInProgress)
{
    const auto a = make<FloatNodeReceiver>(QStringLiteral("/OSC/a"));
    const auto b = make<FloatNodeReceiver>(QStringLiteral("/OSC/b"));
    a->setEndlessDelta(0.01);
    b->setEndlessDelta(0.02);
    auto p = show<FloatNodeReceiverInspector, FloatNodeReceiver>({a, b});
    // The OSC and the MIDI field both show the same endless delta, so both turn mixed when 0.01
    // meets 0.02.
    EXPECT_EQ(p->endlessOSCDeltaField()->stringValue(), FloatNodeReceiverInspector::kMixed);
    EXPECT_EQ(p->endlessMIDIDeltaField()->stringValue(), FloatNodeReceiverInspector::kMixed);
    EXPECT_EQ(p->nodeTypeTabView()->indexOfSelectedTabViewItem(), 0);

    // The sign is dropped: -0.5 is stored as 0.5.
    p->endlessOSCDeltaField()->setStringValue(QStringLiteral("-0.5"));
    p->endlessFieldUsed(p->endlessOSCDeltaField());
    EXPECT_DOUBLE_EQ(a->endlessDelta(), 0.5);
    EXPECT_DOUBLE_EQ(b->endlessDelta(), 0.5);
    // Each of these has to be refused: a word, the two special values a number parser may accept,
    // and a division by zero. The ignore delta must stay finite and equal in both receivers.
    for (const char* bad : {"fast", "inf", "nan", "1/0"}) {
        p->ignoreDeltaField()->setStringValue(QString::fromLatin1(bad));
        p->ignoreDeltaFieldUsed();
    }
    EXPECT_DOUBLE_EQ(a->ignoreDelta(), b->ignoreDelta());
    EXPECT_TRUE(std::isfinite(a->ignoreDelta()));
}

TEST_F(ReceiverInspsTest, FloatPaneEndlessItemsAndExpressions)
{
    const auto a = make<FloatNodeReceiver>(QStringLiteral("/OSC/a"));
    const auto b = make<FloatNodeReceiver>(QStringLiteral("/OSC/b"));
    auto p = show<FloatNodeReceiverInspector, FloatNodeReceiver>({a, b});
    // Item 0 switches endless off and the modes follow it, so item 3 stands for mode 2. Selecting
    // alone is not relied on to run the action; the test calls it.
    p->endlessOSCPopUpButton()->selectItemAtIndex(3, false);
    p->endlessPopUpButtonUsed(p->endlessOSCPopUpButton());
    for (const auto& r : {a, b}) {
        EXPECT_TRUE(r->endlessFlag());
        EXPECT_EQ(r->endlessMode(), 2);
    }
    p->endlessOSCPopUpButton()->selectItemAtIndex(0, false);
    p->endlessPopUpButtonUsed(p->endlessOSCPopUpButton());
    EXPECT_FALSE(a->endlessFlag());

    a->setExprFlag(true);
    b->setExprFlag(true);
    a->setExprString(QStringLiteral("$VAL * 2"));
    b->setExprString(QStringLiteral("$VAL * 2"));
    p->refresh();
    EXPECT_EQ(p->exprField()->stringValue(), "$VAL * 2");
    p->exprField()->setStringValue(QStringLiteral("$VAL * ("));   // does not parse
    p->exprItemUsed(p->exprField());
    EXPECT_EQ(a->exprString(), "$VAL * 2");
    // The refused text is still in the field at this point. The refresh replaces it with the
    // expression the receivers kept.
    p->refresh();
    EXPECT_EQ(p->exprField()->stringValue(), "$VAL * 2");
    p->exprField()->setStringValue(QStringLiteral("$VAL / 2 + $MIN"));
    p->exprItemUsed(p->exprField());
    EXPECT_EQ(b->exprString(), "$VAL / 2 + $MIN");
}

// MIDI and OSC receivers together have no common source kind, so there is no single menu the echo
// destination could offer.
TEST_F(ReceiverInspsTest, FloatPaneMixedKindsShowTheBlankPageAndDisableTheEchoDestination)
{
    const auto midi = make<FloatNodeReceiver>(QStringLiteral("/MIDI/ch. 1/ctrl [1]"));
    const auto osc = make<FloatNodeReceiver>(QStringLiteral("/OSC/a"));
    auto p = show<FloatNodeReceiverInspector, FloatNodeReceiver>({midi, osc});
    EXPECT_EQ(p->nodeTypeTabView()->indexOfSelectedTabViewItem(), 3);
    EXPECT_FALSE(p->echoDestPUB()->isItemEnabled());
    EXPECT_FALSE(p->editNumFX()->isEnabled());
}

TEST_F(ReceiverInspsTest, EditingTheChainOfOneReceiverMakesItAndOpensIt)
{
    std::shared_ptr<NumFXChainProtocol> opened;
    // Takes the place of the chain inspector and records the chain it is asked to open.
    RoutingPanelsSeams::editNumFXChain.set([&](const std::shared_ptr<NumFXChainProtocol>& chain) { opened = chain; });
    const auto r = make<FloatNodeReceiver>(QStringLiteral("/OSC/a"));
    auto p = show<FloatNodeReceiverInspector, FloatNodeReceiver>({r});
    EXPECT_TRUE(p->editNumFX()->isEnabled());
    p->editNumFXUsed();
    ASSERT_TRUE(r->numFXChain());
    // The chain passed on must be the receiver's own object, since edits to a copy would not reach
    // the receiver.
    EXPECT_EQ(opened, r->numFXChain());
    // The lambda refers to a local variable of this test, so it is taken out before that variable
    // goes.
    RoutingPanelsSeams::editNumFXChain.reset();
}

// Unlike the bool pane, this one shows and edits the first receiver alone, so the field holds its
// address and not a placeholder.
TEST_F(ReceiverInspsTest, StringPaneEditsOnlyTheFirstAndLearnsOnlyOSC)
{
    const auto a = make<StringNodeReceiver>(QStringLiteral("/OSC/a"));
    const auto b = make<StringNodeReceiver>(QStringLiteral("/OSC/b"));
    auto p = show<StringNodeReceiverInspector, StringNodeReceiver>({a, b});
    EXPECT_EQ(p->selectedItemName()->stringValue(), "/OSC/a");
    p->selectedItemName()->setStringValue(QStringLiteral("/OSC/typed"));
    p->selectedItemNameUsed();
    EXPECT_EQ(a->srcString(), "/OSC/typed");
    EXPECT_EQ(b->srcString(), "/OSC/b");

    // The pane has no pop-up for the kind to learn, so it listens for OSC. The MIDI press changes
    // nothing and does not end the learning; the OSC press after it still binds the receiver.
    p->detectButtonUsed();
    press(QStringLiteral("/MIDI/ch. 1/note [60]"), PLNodeReceiver::kMIDIDetectNotification);
    EXPECT_EQ(a->srcString(), "/OSC/typed");
    press(QStringLiteral("/OSC/learned"), PLNodeReceiver::kOSCDetectNotification);
    EXPECT_EQ(a->srcString(), "/OSC/learned");
}
