// The Step Sequencer kind on the live address space: made by its factory, ticked through the
// control tick's "StepSequencer" callback, its panel bound to its engine's items, a rename that
// moves its tracks' addresses, and snapshots that give the same sequence back.
#include "plugins/sequencing/StepSequencer.h"
#include "plugins/sequencing/StepSequencerViewAdapter.h"

#include "control/routing/NumFXChainManager.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/sequencing/tests/SequencingPluginFixture.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/sequencing/models/StepSequencerController.h"
#include "plugins/sequencing/models/StepSequencerEngine.h"
#include "plugins/sequencing/models/StepSequencerTrack.h"
#include "plugins/sequencing/models/StepSequencerTypes.h"
#include "plugins/timing/ControlTickSeams.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/button/ButtonUIObject.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>

namespace {

// The base fixture builds the plugin; make() supplies the kind's key, which has no space, unlike
// the base plugin name "Step Sequencer" checked below.
class StepSequencerPluginTest : public SequencingPluginFixture<StepSequencer> {
protected:
    StepSequencer::Ptr make(const QString& name) { return makeKind(QStringLiteral("StepSequencer"), name); }
};

// What a snapshot says, whatever number types carry it.
std::string json(const QVariantMap& m) { return QJsonDocument(QJsonObject::fromVariantMap(m)).toJson().toStdString(); }

// The lookup must not create the node it asks for, or the check that the old address is gone after
// the rename could not hold.
bool hasNode(const QString& address) { return OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address) != nullptr; }

} // namespace

TEST_F(StepSequencerPluginTest, TheKindTicksRenamesAndShowsItsEnginesItems)
{
    const auto p = make(QStringLiteral("Seq T"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->basePluginName(), QStringLiteral("Step Sequencer"));
    EXPECT_TRUE(hasNode(QStringLiteral("/Seq T/Track 1")));
    const auto c = p->sequencerController();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->numberOfSteps(), 8);
    // The panel's controls show the controller's items; the view draws its tracks.
    QWidget* panel = p->contentView();
    ASSERT_TRUE(panel);
    const auto* mutate = panel->findChild<PLButton*>(QStringLiteral("mutateButton"));
    ASSERT_TRUE(mutate);
    // Identity is compared, not looks: the panel's button must hold the very item the controller
    // owns. The cast brings that item to the interface type the button stores.
    EXPECT_EQ(mutate->myObject().get(), static_cast<ButtonUIObjectProtocol*>(c->mutateButton().get()));
    ASSERT_TRUE(panel->findChild<PLPopUpButton*>(QStringLiteral("tracksMenu")));
    ASSERT_TRUE(p->sequencerView());
    // The Tracks menu adds a track of its type.
    QAction* addColour = p->trackContextualMenu()->findChild<QAction*>(QStringLiteral("addColorTrack"));
    ASSERT_TRUE(addColour);
    // trigger() runs the action as a click in the menu would. The new track joins the one the
    // sequencer starts with, at index 1.
    addColour->trigger();
    ASSERT_EQ(c->trackCount(), 2);
    EXPECT_EQ(c->trackAtIndex(1)->trackType(), StepSequencerTypes::Color);

    // The control tick reaches the engine.
    const double before = p->engine()->transportControls()->currentTime();
    // The predicate runs the callbacks itself before it reads the time, so every poll brings its
    // own tick. Any change from the earlier time counts.
    EXPECT_TRUE(PLWaitFor([&] {
        ControlTickSeams::timedPluginCallbacks.runEach({QStringLiteral("StepSequencer")});
        return p->engine()->transportControls()->currentTime() != before;
    }));

    // Both addresses are checked after the rename: a track merely added under the new name would
    // leave the old node behind.
    p->setPluginName(QStringLiteral("Seq U"));
    EXPECT_TRUE(hasNode(QStringLiteral("/Seq U/Track 1")));
    EXPECT_FALSE(hasNode(QStringLiteral("/Seq T/Track 1")));
}

TEST_F(StepSequencerPluginTest, ASnapshotGivesTheSameSequenceBackAndAWindowOnlyOneKeepsTheTracks)
{
    const auto a = make(QStringLiteral("Seq V"));
    ASSERT_TRUE(a);
    // Five steps and a second track differ from a new sequencer's eight steps and one track, so
    // the comparison below cannot pass on defaults.
    a->sequencerController()->setNumberOfSteps(5);
    a->sequencerController()->addTrackOfType(StepSequencerTypes::Number);
    const QVariantMap snapshot = a->createSnapshot();
    EXPECT_TRUE(snapshot.contains(QStringLiteral("lclPrsts")));

    const auto b = make(QStringLiteral("Seq W"));
    ASSERT_TRUE(b);
    QVariantMap content = snapshot;
    content.insert(QStringLiteral("RestContent"), true);
    // The snapshot carries the first plugin's name, which is still in use, so it is replaced by
    // this plugin's own before loading.
    content.insert(QStringLiteral("name"), QStringLiteral("Seq W"));
    b->loadSnapshot(content);
    EXPECT_EQ(json(b->sequencerController()->createLocalPresetSnapshot()), json(a->sequencerController()->createLocalPresetSnapshot()));

    const auto c = make(QStringLiteral("Seq X"));
    // Taken before the load, as the state that must survive it.
    const QVariantMap kept = c->sequencerController()->createLocalPresetSnapshot();
    QVariantMap windowOnly = snapshot;
    // The snapshot still holds the other sequencer's five steps and two tracks; with this flag
    // false they must be left unread.
    windowOnly.insert(QStringLiteral("RestContent"), false);
    windowOnly.insert(QStringLiteral("name"), QStringLiteral("Seq X"));   // its own window's snapshot
    c->loadSnapshot(windowOnly);
    EXPECT_EQ(json(c->sequencerController()->createLocalPresetSnapshot()), json(kept));
}

// Needs no plugin or engine: a controller on its own address space is enough for the adapter.
TEST(StepSequencerViewAdapter, TheViewsEditsMarkTheTrackForRedrawing)
{
    StepSequencerControllerSettings s;
    s.addressSpace = OSCAddressSpace::createWithName();
    const auto controller = StepSequencerController::create(s);
    controller->setBaseNodeName(QStringLiteral("Seq"));
    controller->setNumberOfSteps(4);
    const auto track = controller->addTrackOfType(StepSequencerTypes::Number);
    ASSERT_TRUE(track);
    // The adapter addresses tracks by index, so the index is looked up and not assumed to be 0.
    const int index = int(controller->tracksCopy().indexOf(track));
    StepSequencerViewAdapter adapter(controller);
    // Each edit goes to a different step, so the values checked at the end do not overwrite one
    // another.
    const std::function<void()> edits[] = {
        [&] { adapter.setStepValue(index, 1, 3); },
        [&] { adapter.setStepActive(index, 2, false); },
        [&] { adapter.setStepLocked(index, 3, true); },
    };
    for (const auto& edit : edits) {
        // Cleared before each edit; otherwise the mark left by the first one would hide an edit
        // that sets none.
        track->setVertexArrayNeedsUpdate(false);
        edit();
        EXPECT_TRUE(track->vertexArrayNeedsUpdate());
    }
    const auto steps = track->stepsCopy();
    EXPECT_EQ(steps[1]->value(), 3.0);
    EXPECT_FALSE(steps[2]->active());
    EXPECT_TRUE(steps[3]->locked());
    controller->prepareToBeDeleted();
}
