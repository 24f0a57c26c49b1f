/*
 * Exercises the holder with the real MIDI, OSC and DMX senders, while a counting owner and
 * in-memory inspectors record what reaches them. The fixture puts its inspectors behind the global
 * SenderSeams::inspectorInstance before each of its tests and resets that hook afterwards, so
 * tests don't see each other's panes. Many checks compare the owner's report count or the holder's
 * snapshot around a single call.
 */
#include "control/routing/DataSender.h"

#include "control/input/M5OSCManager.h"
#include "control/routing/DMXSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/SenderSeams.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <QHash>

namespace {

// Keeps the last reporter as a raw pointer, which the tests compare but never dereference.
class Owner : public MIDIOSCDMXSenderDelegateProtocol {
public:
    void senderDetailsChanged(MirxObject* sender) override
    {
        ++reports;
        last = sender;
    }
    int reports = 0;
    MirxObject* last = nullptr;
};

// One kind's shared inspector, as the inspector framework will provide it.
class Inspector : public SenderPaneProtocol {
public:
    void inspectThisObject(const std::shared_ptr<MIDIOSCDMXSender>& s) override
    {
        // Showing one sender replaces what was shown, while inspectThisObjectToo adds to it. The
        // inspected flag set there is what useKind reads to decide whether the successor is shown.
        uninspectAll();
        inspectThisObjectToo(s);
    }
    void inspectThisObjectToo(const std::shared_ptr<MIDIOSCDMXSender>& s) override
    {
        shown.append(s);
        s->setInspected(true);
    }
    void uninspectThisObject(const MIDIOSCDMXSender* s) override
    {
        for (qsizetype i = 0; i < shown.size(); ++i)
            if (shown.at(i).get() == s) {
                // takeAt returns the shared_ptr, which keeps the sender alive for the call. The
                // return follows at once because the removal has shifted the later indexes.
                shown.takeAt(i)->setInspected(false);
                return;
            }
    }
    void uninspectAll() override
    {
        // The list is emptied before the first flag changes, so code run by setInspected already
        // sees nothing shown.
        for (const auto& s : std::exchange(shown, {}))
            s->setInspected(false);
    }
    std::shared_ptr<MIDIOSCDMXSender> firstInspectedObject() const override { return shown.value(0); }
    void setNeedsRefresh(bool) override { ++refreshes; }
    QList<std::shared_ptr<MIDIOSCDMXSender>> shown;
    int refreshes = 0;
};

class DataSenderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"MIDISenderInspector", "OSCSenderInspector", "DMXSenderInspector"})
            inspectors.insert(name, std::make_shared<Inspector>());
        // The hook captures this, so TearDown has to reset it before the fixture is destroyed. A
        // name that isn't in the table yields a null inspector.
        SenderSeams::inspectorInstance.set([this](const QString& name) -> std::shared_ptr<SenderPaneProtocol> {
            return inspectors.value(name);
        });
        holder = DataSender::createWithDelegate(owner);
        ASSERT_TRUE(holder);
    }
    void TearDown() override { SenderSeams::inspectorInstance.reset(); }

    QHash<QString, std::shared_ptr<Inspector>> inspectors;
    // The holder keeps its owner weakly, so this member is what keeps the owner alive during a
    // test.
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    DataSender::Ptr holder;
};

TEST_F(DataSenderFixture, ANewHolderIsEnabledOfKindNone)
{
    EXPECT_TRUE(holder->enabled());
    EXPECT_EQ(holder->dataSenderType(), DataSender::KindNone);
    EXPECT_FALSE(holder->oscSender() || holder->midiSender() || holder->dmxSender());
    EXPECT_EQ(holder->createSnapshot(), (QVariantMap{{"dataSenderType", qint64(0)}, {"enabled", true}}));
    QVariantList list;
    holder->addSnapshotToArray(list);
    EXPECT_EQ(list, QVariantList{holder->createSnapshot()});
}

TEST(DataSender, AHolderWithoutOwnerIsRefused)
{
    PLLogCapture log;
    EXPECT_FALSE(DataSender::createWithDelegate(nullptr));
    // The log line is built from __func__, which is the bare method name without its class.
    EXPECT_TRUE(log.hasLine("err: createWithDelegate - BAIL"));
}

TEST_F(DataSenderFixture, OneSenderAtATimeMadeWithTheKindsMaskAndType)
{
    // Set while no sender exists, so the values can reach the sender only through the stored
    // masks_ and types_ that useKind reads.
    holder->setOscSenderTypesMask(39);
    holder->setOscSenderType(OSCSender::TypeFloat);
    holder->setMidiSenderTypesMask(7);
    holder->setMidiSenderType(MIDISender::TypeController);

    holder->useOSC();
    // This reference keeps the old sender alive after the switch, so that deleted() can still be
    // read.
    const auto osc = holder->oscSender();
    ASSERT_TRUE(osc);
    EXPECT_EQ(holder->dataSenderType(), DataSender::KindOSC);
    EXPECT_EQ(osc->supportedTypesMask(), 39);
    EXPECT_EQ(osc->senderType(), OSCSender::TypeFloat);
    EXPECT_EQ(owner->last, holder.get()) << "the owner hears of its holder";
    holder->useOSC();
    EXPECT_EQ(holder->oscSender(), osc) << "the same kind again keeps its sender";

    holder->setOscSenderType(OSCSender::TypeBool);
    EXPECT_EQ(osc->senderType(), OSCSender::TypeBool) << "passed on to the sender of that kind";

    holder->useMIDI();
    EXPECT_TRUE(osc->deleted());
    EXPECT_FALSE(holder->oscSender());
    ASSERT_TRUE(holder->midiSender());
    EXPECT_EQ(holder->midiSender()->senderType(), MIDISender::TypeController);
    EXPECT_EQ(holder->midiSender()->supportedTypesMask(), 7);

    const auto midi = holder->midiSender();
    holder->useNone();
    EXPECT_TRUE(midi->deleted());
    EXPECT_EQ(holder->dataSenderType(), DataSender::KindNone);
    EXPECT_EQ(owner->last, holder.get());
    EXPECT_EQ(holder->createSnapshot(), (QVariantMap{{"dataSenderType", qint64(0)}, {"enabled", true}}));
}

TEST_F(DataSenderFixture, AKindComesBackWithItsSettingsUntilSaved)
{
    holder->useOSC();
    holder->oscSender()->setMsgAddress("/earlier");
    holder->oscSender()->setSenderType(OSCSender::TypeInt);
    holder->oscSender()->setHighIntVal(9);
    EXPECT_EQ(holder->createSnapshot().value("msgAddress"), "/earlier") << "the cache follows every change";

    holder->useMIDI();
    holder->midiSender()->setCtrl(12);
    // Passing through MIDI and DMX before returning shows that each kind has its own cache slot
    // and that a switch leaves the others untouched.
    holder->useDMX();
    holder->dmxSender()->setChannel(300);
    holder->useOSC();
    ASSERT_TRUE(holder->oscSender());
    EXPECT_EQ(holder->oscSender()->msgAddress(), "/earlier");
    EXPECT_EQ(holder->oscSender()->senderType(), OSCSender::TypeInt);
    EXPECT_EQ(holder->oscSender()->highIntVal(), 9);
    holder->useMIDI();
    EXPECT_EQ(holder->midiSender()->ctrl(), 12);

    // Only the active kind is saved.
    const QVariantMap saved = holder->createSnapshot();
    EXPECT_EQ(saved.value("dataSenderType").toLongLong(), DataSender::KindMIDI);
    EXPECT_EQ(saved.value("ctrl").toLongLong(), 12);
    EXPECT_FALSE(saved.contains("msgAddress"));
    // A new holder starts with an empty cache. MIDI gets ctrl 12 from the saved map, while OSC and
    // DMX were not in it and come up with their defaults, "/FromMirx/x" and channel 1.
    const auto reloaded = DataSender::createWithDelegate(owner);
    reloaded->loadSnapshot(saved);
    ASSERT_TRUE(reloaded->midiSender());
    EXPECT_EQ(reloaded->midiSender()->ctrl(), 12);
    EXPECT_EQ(reloaded->createSnapshot(), saved);
    reloaded->useOSC();
    EXPECT_EQ(reloaded->oscSender()->msgAddress(), "/FromMirx/x");
    reloaded->useDMX();
    EXPECT_EQ(reloaded->dmxSender()->channel(), 1);
}

TEST_F(DataSenderFixture, LoadingChoosesTheKindAndAStoredTypeBeatsTheOwnersDefault)
{
    holder->setOscSenderType(OSCSender::TypeFloat);
    // The map has no senderType, so the float type set on the holder before survives the load.
    holder->loadSnapshot({{"dataSenderType", qint64(2)}, {"enabled", false}});
    ASSERT_TRUE(holder->oscSender());
    EXPECT_FALSE(holder->enabled());
    EXPECT_EQ(holder->oscSender()->senderType(), OSCSender::TypeFloat);

    holder->loadSnapshot({{"senderType", qint64(OSCSender::TypeString)}, {"msgAddress", "/s"}});
    EXPECT_EQ(holder->oscSender()->senderType(), OSCSender::TypeString) << "no kind: the current one loads it";
    EXPECT_EQ(holder->oscSender()->msgAddress(), "/s");

    // Outside input: a kind out of range or of the wrong type keeps the current kind.
    for (const QVariant& bad : {QVariant(qint64(7)), QVariant(qint64(-1)), QVariant("1"), QVariant(2.5)}) {
        SCOPED_TRACE(bad.toString().toStdString());
        // The text "yes" is not taken as a boolean, so the flag keeps the false it got from the
        // first load.
        holder->loadSnapshot({{"dataSenderType", bad}, {"enabled", "yes"}});
        EXPECT_EQ(holder->dataSenderType(), DataSender::KindOSC);
        EXPECT_FALSE(holder->enabled());
    }
    // Zero is a valid kind and not a missing one: it drops the sender, while the absent flag
    // leaves enabled at false.
    holder->loadSnapshot({{"dataSenderType", qint64(0)}});
    EXPECT_FALSE(holder->oscSender());
    EXPECT_EQ(holder->createSnapshot(), (QVariantMap{{"dataSenderType", qint64(0)}, {"enabled", false}}));
}

TEST_F(DataSenderFixture, TheEnabledFlagReportsOnlyWhenItChanges)
{
    holder->useDMX();
    const int before = owner->reports;
    holder->setEnabled(true);
    EXPECT_EQ(owner->reports, before);
    holder->setEnabled(false);
    EXPECT_EQ(owner->reports, before + 1);
    EXPECT_EQ(holder->createSnapshot().value("enabled"), false);
}

TEST_F(DataSenderFixture, ASwitchShowsTheNewSenderWhereTheOldOneWasShown)
{
    holder->useOSC();
    OSCSender::inspectThisObject(holder->oscSender());
    EXPECT_TRUE(holder->oscSender()->inspected());

    holder->useDMX();
    EXPECT_TRUE(inspectors["OSCSenderInspector"]->shown.isEmpty()) << "the old sender left its inspector";
    ASSERT_EQ(inspectors["DMXSenderInspector"]->shown.size(), 1);
    EXPECT_EQ(inspectors["DMXSenderInspector"]->shown.first(), holder->dmxSender());
    EXPECT_EQ(DMXSender::firstInspectedObject(), holder->dmxSender());

    // An inspected sender asks its inspector to refresh when a setting changes.
    const int before = inspectors["DMXSenderInspector"]->refreshes;
    holder->dmxSender()->setColorMode(2);
    EXPECT_EQ(inspectors["DMXSenderInspector"]->refreshes, before + 1);

    DMXSender::uninspectAll();
    // uninspectAll cleared the old sender's flag, so useKind finds nothing inspected and leaves
    // showNew false.
    holder->useMIDI();
    EXPECT_TRUE(inspectors["MIDISenderInspector"]->shown.isEmpty()) << "an unshown sender's successor is not shown";
}

TEST_F(DataSenderFixture, TheCurrentSenderSwitchesItsOutput)
{
    const auto main = M5OSCManager::mainManager();
    const auto port = main->createNewOutputToAddress("127.0.0.1", 9, "DataSender test");
    ASSERT_TRUE(port);
    // The main manager is shared, so the port's index is looked up instead of assumed to be 0.
    const qsizetype index = main->outPortArray().lockIndexOfIdenticalPtr(port);

    holder->switchToOutPortAtIndex(index);
    EXPECT_EQ(holder->dataSenderType(), DataSender::KindNone) << "kind none does nothing";
    holder->useOSC();
    holder->switchToOutPortAtIndex(index);
    EXPECT_EQ(holder->oscSender()->outPort(), port);
    EXPECT_EQ(holder->createSnapshot().value("outputLabel"), "DataSender test");
    // Taken out again so later tests don't find this output in the shared manager.
    main->removeOutput(port);
}

TEST_F(DataSenderFixture, TeardownStopsEverything)
{
    holder->useOSC();
    const auto osc = holder->oscSender();
    holder->prepareToBeDeleted();
    EXPECT_TRUE(holder->deleted());
    EXPECT_TRUE(osc->deleted());
    EXPECT_FALSE(holder->enabled());
    EXPECT_FALSE(holder->oscSender());
    // Counted after the teardown, so the check at the end covers the refused calls alone.
    const int before = owner->reports;
    holder->useMIDI();
    holder->setEnabled(true);
    // Kind 3 is in range and would make a DMX sender on a live holder.
    holder->loadSnapshot({{"dataSenderType", qint64(3)}});
    EXPECT_FALSE(holder->midiSender() || holder->dmxSender());
    EXPECT_EQ(owner->reports, before);
}

TEST_F(DataSenderFixture, AnOwnerThatWentAwayIsNotCalled)
{
    auto other = std::make_shared<Owner>();
    const auto h = DataSender::createWithDelegate(other);
    // Drops the last strong reference; the holder's weak pointer then locks to null.
    other.reset();
    h->useOSC();
    // The cache is written before the owner is looked up, so it works without one.
    h->oscSender()->setMsgAddress("/still/cached");
    EXPECT_EQ(h->createSnapshot().value("msgAddress"), "/still/cached");
}

} // namespace
