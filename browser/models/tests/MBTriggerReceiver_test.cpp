/*
 * Drives a trigger receiver directly, without a grid, through two things: keeping a layer name in
 * a snapshot and learning a MIDI source. Each case builds fresh receivers with make(), feeds them,
 * compares the outcome and ends with prepareToBeDeleted().
 */
#include "browser/models/MBTriggerReceiver.h"

#include "control/routing/tests/ReceiverTestSupport.h"

namespace {

class MBTriggerReceiverTest : public ReceiverTest {
protected:
    MBTriggerReceiver::Ptr make()
    {
        auto r = MBTriggerReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false, space);
        r->setDelegate(asDelegate(owner));
        // Turned off so that the learn test can tell that learning leaves it off.
        r->setToggleOnInputFlag(false);
        return r;
    }
    OSCNode::Ptr node(const char* address) { return space->findNodeForAddress(QLatin1String(address), true); }
};

TEST_F(MBTriggerReceiverTest, TheLayerNameTravelsInTheSnapshotOnlyWhenSet)
{
    struct Case {
        const char* name;
        QString layer;         // set before the snapshot
        QVariant loaded;       // "layerName" of the loaded snapshot; invalid: absent
        QString expectedName;  // after loading into a receiver named "Old"
    };
    const QList<Case> cases = {
        {"a name", "Layer 2", "Layer 2", "Layer 2"},
        {"no name: no key, the old name stays", QString(), QVariant(), "Old"},
        {"a key of the wrong type is ignored", QString(), 7, "Old"},
        {"an empty name is a name", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = make();
        r->setLayerName(c.layer);
        QVariantMap snap = r->createSnapshot();
        // A null name means unset and writes no key, while "" is empty but not null, so it is
        // written and replaces "Old" on loading.
        EXPECT_EQ(snap.contains("layerName"), !c.layer.isNull());
        // An invalid variant leaves the snapshot as createSnapshot() made it. The number 7 is put
        // in to show that a value that is no string must not overwrite the name.
        if (c.loaded.isValid())
            snap.insert("layerName", c.loaded);
        const auto copy = make();
        copy->setLayerName("Old");
        copy->loadSnapshot(snap);
        EXPECT_EQ(copy->layerName(), c.expectedName);
        r->prepareToBeDeleted();
        copy->prepareToBeDeleted();
    }
}

TEST_F(MBTriggerReceiverTest, ANotesOnlyLearnSkipsControllersAndEveryLearnKeepsValueMode)
{
    struct Case {
        const char* name;
        bool notesOnly;
        QList<const char*> detected;
        QString src;
    };
    const QList<Case> cases = {
        {"notes only: the controller is passed over", true, {"/MIDI/ch. 1/ctrl [7]", "/MIDI/ch. 1/note [60]"}, "/MIDI/ch. 1/note [60]"},
        {"notes only: only controllers", true, {"/MIDI/ch. 1/ctrl [7]"}, PLNodeReceiver::kNoSrcChosen},
        {"any MIDI: the first input", false, {"/MIDI/ch. 1/ctrl [7]", "/MIDI/ch. 1/note [60]"}, "/MIDI/ch. 1/ctrl [7]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = make();
        if (c.notesOnly)
            r->startMIDIDetectNotesOnly();
        else
            r->startMIDIDetect();
        EXPECT_EQ(r->detectNotesOnly(), c.notesOnly);
        // The notifications arrive in list order and the first acceptable one ends the search:
        // with any MIDI allowed, ctrl 7 is adopted and the later note 60 does not replace it.
        for (const char* address : c.detected)
            r->midiDetectNotification(node(address));
        EXPECT_EQ(r->srcString(), c.src);
        EXPECT_FALSE(r->toggleOnInputFlag()) << "a learned row still acts on its values";
        r->prepareToBeDeleted();
    }
    // Not learning: nothing is adopted.
    const auto idle = make();
    idle->midiDetectNotification(node("/MIDI/ch. 1/note [61]"));
    // A null node has to be tolerated too.
    idle->midiDetectNotification(nullptr);
    EXPECT_EQ(idle->srcString(), PLNodeReceiver::kNoSrcChosen);
    idle->prepareToBeDeleted();
}

} // namespace
