/*
 * Checks the base behaviour of an audio device: when its input and output run, how buffers reach
 * its delegates, how its tap controller follows it, and what deletion does. The fixture's
 * delegates write short strings such as "pcm:pcm3" into one shared list, so a single comparison
 * covers who was called, in what order and with how many frames. A fake seam records the tap
 * controllers that a device asks for. The last two tests work on the delegate list alone, where
 * the rule is that a reader never frees a delegate.
 */
#include "audio/PLAudioDevice.h"

#include "audio/PLAudioManager.h"
#include "audio/tests/FakeAudioDevices.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

namespace {

PLAudioFormat formatOf(double rate, uint32_t channels)
{
    return PLAudioPCMBuffer::standardFormat(rate, channels);
}

struct DeviceFixture : ::testing::Test {
    QStringList events;   // outlives the device, which tells its delegates when it goes
    std::shared_ptr<FakeAudioDevice> device = std::make_shared<FakeAudioDevice>(QStringLiteral("Mic"), QStringLiteral("mic"));
    // Each call makes a new delegate. When a test passes the result straight to the device,
    // nothing else holds a reference, so the device's list must own its entries.
    std::shared_ptr<RecordingDelegate> delegate(const char* name)
    {
        return std::make_shared<RecordingDelegate>(QLatin1String(name), &events);
    }
    std::shared_ptr<PLAudioPCMBuffer> buffer(uint32_t frames = 4)
    {
        auto b = PLAudioPCMBuffer::create(formatOf(48000, 2), 16);
        b->setFrameLength(frames);
        return b;
    }
};

} // namespace

TEST(PLAudioDeviceBase, StartsUnnamedAndIdle)
{
    // The plain base class is used here, not the fake, so these are the defaults a subclass starts
    // from. The UID and the MirxName start as null strings, not just empty ones.
    PLAudioDevice d;
    EXPECT_EQ(d.deviceName(), QStringLiteral("Unnamed Audio Device"));
    EXPECT_TRUE(d.deviceUID().isNull());
    EXPECT_TRUE(d.MirxName().isNull());
    EXPECT_FALSE(d.inputFormat());
    EXPECT_FALSE(d.outputFormat());
    EXPECT_FALSE(d.isRunning());
    EXPECT_EQ(d.totalInputs(), 0u);
    EXPECT_EQ(d.expectedMaxInputFrameCount(), 0u);
    EXPECT_EQ(d.deviceTypeName(), QStringLiteral("Generic"));
    EXPECT_EQ(d.deviceListingPriority(), 1);
    EXPECT_FALSE(d.listedWithDefaults());
    EXPECT_FALSE(d.hiddenAsInput());
}

// Each step: which list, add or remove, and whether input / output run afterwards.
TEST_F(DeviceFixture, RunsExactlyWhileItHasDelegates)
{
    auto a = delegate("a"), b = delegate("b");
    enum Op { AddIn, RemoveIn, AddCM, RemoveCM, AddOut, RemoveOut };
    struct Step {
        Op op;
        std::shared_ptr<RecordingDelegate> d;
        bool input, output;
        int inputStarts;
    };
    const Step steps[] = {
        {AddIn, a, true, false, 1},      // the first starts the input
        {AddIn, b, true, false, 1},      // a second does not start it again
        {RemoveIn, a, true, false, 1},   // one of two leaves it running
        {RemoveIn, b, false, false, 1},  // the last stops it
        {AddCM, a, true, false, 2},
        {AddIn, b, true, false, 2},
        {RemoveCM, a, true, false, 2},   // a PCM delegate still listens
        {AddIn, b, true, false, 2},      // already listed: one entry
        {RemoveIn, b, false, false, 2},  // so one removal stops it
        {AddOut, a, false, true, 2},
        {AddOut, a, false, true, 2},
        {RemoveOut, a, false, false, 2},
        {RemoveOut, a, false, false, 2}, // not listed: nothing to stop
    };
    int i = 0;
    for (const Step& s : steps) {
        switch (s.op) {
        case AddIn: device->addInputDelegate(s.d); break;
        case RemoveIn: device->removeInputDelegate(s.d); break;
        case AddCM: device->addCMInputDelegate(s.d); break;
        case RemoveCM: device->removeCMInputDelegate(s.d); break;
        case AddOut: device->addOutputDelegate(s.d); break;
        case RemoveOut: device->removeOutputDelegate(s.d); break;
        }
        // The input side is one state fed by two lists: it runs while either the PCM or the CM
        // list has an entry.
        EXPECT_EQ(device->inputRunning(), s.input) << "step " << i;
        EXPECT_EQ(device->outputRunning(), s.output) << "step " << i;
        EXPECT_EQ(device->inputStarts, s.inputStarts) << "step " << i;
        ++i;
    }
    EXPECT_EQ(device->outputStarts, 1);
    EXPECT_EQ(device->outputStops, 1);
    EXPECT_EQ(device->totalInputs(), 0u);
}

TEST_F(DeviceFixture, SampleBuffersAreMadeOnlyForCMDelegates)
{
    auto pcm = delegate("pcm"), cm = delegate("cm");
    auto b = buffer(3);
    // Frame 1 gets a different value in each channel, so a wrong interleaving order would show.
    // With two channels, frame 1 starts at index 1 × 2 = 2.
    b->floatChannelData()[0][1] = 0.5f;
    b->floatChannelData()[1][1] = -0.5f;

    device->addInputDelegate(pcm);
    device->pushAudioBufferToInputDelegates(b.get(), nullptr);
    // No CM delegate is listed, so this call has nobody to convert for and adds no event.
    device->convertAndPushCMSampleRefToInputDelegatesFromAudioBuffer(b.get(), nullptr);
    EXPECT_EQ(events, (QStringList{"pcm:pcm3"}));

    events.clear();
    device->removeInputDelegate(pcm);
    device->addCMInputDelegate(cm);
    const PLAudioTime t = PLAudioTime::timeWithHostTime(5);
    device->pushAudioBufferToInputDelegates(b.get(), &t);
    device->convertAndPushCMSampleRefToInputDelegatesFromAudioBuffer(b.get(), &t);
    EXPECT_EQ(events, (QStringList{"cm:cm3"}));
    ASSERT_TRUE(cm->lastSampleBuffer);
    const auto& s = *cm->lastSampleBuffer;
    EXPECT_EQ(s.channelCount(), 2u);
    EXPECT_EQ(s.sampleRate(), 48000);
    EXPECT_EQ(s.interleavedSamples()[2], 0.5f);   // frame 1, left
    EXPECT_EQ(s.interleavedSamples()[3], -0.5f);  // frame 1, right
    EXPECT_TRUE(s.presentationTime().isHostTimeValid());
}

TEST_F(DeviceFixture, AMissingBufferIsLoggedAndReachesNobody)
{
    auto d = delegate("d");
    device->addInputDelegate(d);
    device->addCMInputDelegate(d);
    device->addOutputDelegate(d);
    PLLogCapture log;
    device->pushAudioBufferToInputDelegates(nullptr, nullptr);
    device->convertAndPushCMSampleRefToInputDelegatesFromAudioBuffer(nullptr, nullptr);
    device->pushCMSampleBufferRefToInputDelegates(nullptr);
    device->pullAudioBufferFromOutputDelegates(nullptr, nullptr);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(log.count("err: buffer was nil"), 4);
}

TEST_F(DeviceFixture, OutputDelegatesWriteIntoOneBufferInOrder)
{
    device->addOutputDelegate(delegate("a"));
    device->addOutputDelegate(delegate("b"));
    auto b = buffer();
    device->pullAudioBufferFromOutputDelegates(b.get(), nullptr);
    EXPECT_EQ(events, (QStringList{"a:out", "b:out"}));
    EXPECT_EQ(b->floatChannelData()[0][0], 2.0f);   // not cleared between them
}

// A delegate that removes itself during a delivery still gets that buffer, and not the next.
TEST_F(DeviceFixture, DelegatesMayLeaveDuringADelivery)
{
    // Records the buffer first and then removes itself from inside the callback, so the list
    // changes while the device is still walking it.
    struct Leaver : RecordingDelegate {
        using RecordingDelegate::RecordingDelegate;
        std::shared_ptr<PLAudioDevice> device;
        std::weak_ptr<Leaver> self;
        void audioDeviceDidReceiveAudioBuffer(PLAudioDevice* d, const PLAudioPCMBuffer& b, const PLAudioTime* t) override
        {
            RecordingDelegate::audioDeviceDidReceiveAudioBuffer(d, b, t);
            device->removeInputDelegate(self.lock());
        }
    };
    auto leaver = std::make_shared<Leaver>(QStringLiteral("l"), &events);
    leaver->device = device;
    leaver->self = leaver;
    device->addInputDelegate(leaver);
    device->addInputDelegate(delegate("after"));
    auto b = buffer(1);
    device->pushAudioBufferToInputDelegates(b.get(), nullptr);
    device->pushAudioBufferToInputDelegates(b.get(), nullptr);
    // The first push still reaches both, since the walk uses the list as it stood at the start;
    // the second finds only the other delegate.
    EXPECT_EQ(events, (QStringList{"l:pcm1", "after:pcm1", "after:pcm1"}));
    // The list may hold on to a removed delegate until its next change. With leaver also holding
    // the device, the two would keep each other alive, so the reference is dropped by hand.
    leaver->device.reset();
}

TEST_F(DeviceFixture, DeletionStopsFirstThenTellsEachDelegateOnceInListOrder)
{
    FakeTapsSeam seam;
    // Lets the fake device write its own stops into the list the delegates use, which makes the
    // order between the two visible.
    device->events = &events;
    device->setMirxName(QStringLiteral("Mic"));
    device->addInputDelegate(delegate("in"));
    device->addCMInputDelegate(delegate("cm"));
    device->addOutputDelegate(delegate("out"));
    device->refreshTaps();
    ASSERT_EQ(seam.made.size(), 1);

    device->prepareToBeDeleted();
    device->prepareToBeDeleted();   // once
    // Both directions stop before the first delegate is told, so no delegate hears of its removal
    // while audio still runs. The second call adds nothing.
    EXPECT_EQ(events, (QStringList{"stopInput", "stopOutput", "in:removed", "cm:removed", "out:removed"}));
    EXPECT_TRUE(device->deleted());
    EXPECT_EQ(device->totalInputs(), 0u);
    EXPECT_EQ(device->totalOutputs(), 0u);
    EXPECT_TRUE(seam.made[0]->deleted);
    EXPECT_EQ(device->tapController(), nullptr);

    device->refreshTaps();   // nothing once deleted
    EXPECT_EQ(seam.made.size(), 1);
}

TEST(PLAudioDeviceText, FormatSummaryAndToolTips)
{
    struct Case {
        std::optional<PLAudioFormat> format;
        const char* summary;   // null: none
        const char* withLead;
    };
    // This format and the next each have one field zeroed; a format lacking a channel count or a
    // rate is described as if there were none.
    PLAudioFormat noChannels = formatOf(48000, 2);
    noChannels.streamDescription.channelsPerFrame = 0;
    PLAudioFormat noRate = formatOf(48000, 2);
    noRate.streamDescription.sampleRate = 0;
    const Case cases[] = {
        {std::nullopt, nullptr, "Built-in microphone"},
        {formatOf(48000, 2), "2 channels, 48 kHz", "Built-in microphone 2 channels, 48 kHz."},
        {formatOf(44100, 1), "1 channel, 44.1 kHz", "Built-in microphone 1 channel, 44.1 kHz."},
        {formatOf(96000, 8), "8 channels, 96 kHz", "Built-in microphone 8 channels, 96 kHz."},
        {formatOf(22050, 2), "2 channels, 22.05 kHz", "Built-in microphone 2 channels, 22.05 kHz."},
        {noChannels, nullptr, "Built-in microphone"},
        {noRate, nullptr, "Built-in microphone"},
    };
    for (const Case& c : cases) {
        PLAudioDevice d;
        d.setInputFormat(c.format);
        // A missing summary must be a null string, not just an empty one; isNull tells them apart.
        if (c.summary)
            EXPECT_EQ(d.inputFormatSummary(), QLatin1String(c.summary));
        else
            EXPECT_TRUE(d.inputFormatSummary().isNull()) << qPrintable(d.inputFormatSummary());
        EXPECT_EQ(d.deviceToolTip(), d.inputFormatSummary());
        // The lead is joined to the summary with a space and a closing full stop. With no summary
        // the lead stands alone, with no stop added.
        EXPECT_EQ(d.toolTipWithLead(QStringLiteral("Built-in microphone")), QLatin1String(c.withLead));
    }
}

TEST_F(DeviceFixture, TapsFollowTheDeviceAndItsFormat)
{
    FakeTapsSeam seam;
    device->refreshTaps();   // no MirxName: no taps
    EXPECT_TRUE(seam.made.isEmpty());

    device->setMirxName(QStringLiteral("Mic"));
    device->setInputFormat(formatOf(48000, 2));
    device->refreshTaps();
    ASSERT_EQ(seam.made.size(), 1);
    auto taps = seam.made[0];
    EXPECT_EQ(taps->baseName, QStringLiteral("Mic"));
    EXPECT_EQ(taps->subgroupTitle, QStringLiteral("Generic"));
    EXPECT_EQ(taps->priority, 1);
    EXPECT_EQ(taps->toolTip, QStringLiteral("2 channels, 48 kHz"));
    EXPECT_EQ(taps->device.lock(), device);
    // Taken as a base because the refresh may already have pushed tool tips; the checks below
    // count only what the format changes add.
    const int pushes = taps->toolTipPushes;

    device->setInputFormat(formatOf(48000, 2));   // the same: no push
    EXPECT_EQ(taps->toolTipPushes, pushes);
    device->setInputFormat(formatOf(44100, 1));
    EXPECT_EQ(taps->toolTipPushes, pushes + 1);
    EXPECT_EQ(taps->toolTip, QStringLiteral("1 channel, 44.1 kHz"));
    device->setInputFormat(std::nullopt);
    EXPECT_EQ(taps->toolTipPushes, pushes + 2);

    device->setMirxName(QStringLiteral("Mic 2"));
    // A device listed with the defaults gets no subgroup, so the title turns from "Generic" to
    // null at the refresh.
    device->typeName = QStringLiteral("Defaults");
    device->refreshTaps();   // the existing controller is updated
    EXPECT_EQ(seam.made.size(), 1);
    EXPECT_EQ(taps->baseName, QStringLiteral("Mic 2"));
    EXPECT_TRUE(device->listedWithDefaults());
    EXPECT_TRUE(taps->subgroupTitle.isNull());

    device->hidden = true;   // hidden as input: the taps go
    device->refreshTaps();
    EXPECT_TRUE(taps->deleted);
    EXPECT_EQ(device->tapController(), nullptr);
}

TEST_F(DeviceFixture, AnIgnoredDeviceLosesItsTapsAndGetsNone)
{
    FakeTapsSeam seam;
    device->setMirxName(QStringLiteral("Mic"));
    device->refreshTaps();
    ASSERT_EQ(seam.made.size(), 1);
    auto& m = PLAudioManager::defaultManager();
    // Ignoring goes by UID and is kept by the shared manager, so it has to be undone at the end,
    // or a later device with the same UID would get no taps.
    m.ignoreDeviceWithUID(device->deviceUID());
    device->refreshTaps();
    EXPECT_TRUE(seam.made[0]->deleted);
    EXPECT_EQ(device->tapController(), nullptr);
    device->refreshTaps();
    EXPECT_EQ(seam.made.size(), 1);
    m.stopIgnoringDeviceWithUID(device->deviceUID());
}

TEST(PLAudioDeviceLifetime, ReleasingAnUndeletedDeviceDropsItsDelegatesAndTaps)
{
    FakeTapsSeam seam;
    QStringList events;
    auto d = std::make_shared<RecordingDelegate>(QStringLiteral("d"), &events);
    {
        // Never told to prepare for deletion: leaving this block releases the last reference, and
        // destruction itself has to do the clean-up.
        auto device = std::make_shared<FakeAudioDevice>(QStringLiteral("X"), QStringLiteral("x"));
        device->setMirxName(QStringLiteral("X"));
        device->addInputDelegate(d);
        device->refreshTaps();
    }
    // The 1 is this test's own reference, so the device's lists and any old copies of them have
    // let go.
    EXPECT_EQ(d.use_count(), 1);
    EXPECT_EQ(events, (QStringList{"d:removed"}));
    ASSERT_EQ(seam.made.size(), 1);
    EXPECT_TRUE(seam.made[0]->deleted);
}

// A list changed while a snapshot of it is out keeps the old list until a later change, so the
// reader holding the snapshot is never the one to free a delegate.
TEST(PLAudioDelegateList, ALaterChangeReleasesWhatASnapshotHeld)
{
    struct D {};
    PLAudioDelegateList<D> list;
    auto kept = std::make_shared<D>();
    // Watches the delegate without keeping it alive, so expired() tells whether it has been freed.
    std::weak_ptr<D> gone;
    {
        auto d = std::make_shared<D>();
        gone = d;
        EXPECT_TRUE(list.add(d));
        EXPECT_FALSE(list.add(d));
        EXPECT_FALSE(list.add(nullptr));
    }
    // From here the reader shares the current list. A removal has to leave that list as it is and
    // set it aside.
    auto snapshot = list.snapshot();
    EXPECT_TRUE(list.remove(gone.lock()));
    EXPECT_FALSE(list.remove(kept));   // not listed
    EXPECT_EQ(list.count(), 0);
    snapshot.reset();   // the reader lets go: nothing is freed here
    EXPECT_FALSE(gone.expired());
    list.add(kept);     // the next change frees it
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(list.takeAll().size(), 1);
    EXPECT_TRUE(list.isEmpty());
}

// Delivery borrows the list (no reference taken): changes meanwhile free nothing it may still
// read, and the first change after it gives the list back frees what was removed.
TEST(PLAudioDelegateList, ChangesWhileTheListIsBorrowedFreeNothingItReads)
{
    struct D {};
    PLAudioDelegateList<D> list;
    auto kept = std::make_shared<D>();
    std::weak_ptr<D> gone;
    {
        auto d = std::make_shared<D>();
        gone = d;
        list.add(d);
    }
    {
        const auto borrowed = list.borrow();
        ASSERT_EQ(borrowed->size(), 1);
        // lock() makes only a temporary reference, gone by the end of the statement, so what keeps
        // the delegate alive afterwards is the list's old copy.
        EXPECT_TRUE(list.remove(gone.lock()));
        // More changes during the same borrow: neither may free the old list, though a change
        // would do so once the borrow is over.
        EXPECT_TRUE(list.add(kept));
        EXPECT_TRUE(list.remove(kept));
        EXPECT_FALSE(gone.expired());
        EXPECT_EQ(borrowed->size(), 1);
        EXPECT_EQ(borrowed->front(), gone.lock());
    }
    // Giving the list back frees nothing by itself, so the borrower never runs a delegate's
    // destructor.
    EXPECT_FALSE(gone.expired());
    list.add(kept);
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(list.borrow()->size(), 1);
}
