/*
 * Drives an analysis engine by hand and checks what it publishes, stores and exposes. Audio goes
 * in through a registered device's delegates or straight into the engine's callback, and an
 * explicit tick then converts, analyses and dispatches the results to OSC nodes, where recorders
 * collect them. The order matters: a buffer in a new format only requests converters, a tick
 * builds them, and only later buffers are analysed. The other tests cover filter naming and
 * spacing, byte conversion, renaming, snapshots, device loss and the allocation-free audio paths.
 */
#include "plugins/audioanalysis/models/AudioAnalysisEngine.h"

#include "plugins/audioanalysis/models/AAFFTDS.h"
#include "plugins/audioanalysis/models/tests/AATestSupport.h"

#include "audio/PLAudioChannelSelection.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "control/routing/PLTapSend.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

using namespace aatest;

namespace {

// An engine nobody but the test ticks, listening to a registered input device the test feeds.
class AudioAnalysisEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        name = uniqueName("Audio Analysis");
        engine = AudioAnalysisEngine::create(name, false);
    }
    // The engine goes first, so that it no longer uses the devices when they are removed. Some
    // tests have already made these calls themselves, so both the engine and a device must accept
    // them a second time.
    void TearDown() override
    {
        engine->prepareToBeDeleted();
        for (const auto& d : devices) {
            PLAudioManager::defaultManager().removeDevice(d);
            d->prepareToBeDeleted();
        }
    }
    std::shared_ptr<PLAudioDevice> addInput(std::uint32_t channels, double rate = 48000)
    {
        const QString dn = uniqueName("Line In");
        auto d = std::make_shared<PLAudioDevice>(dn, dn + "-uid");
        d->setMirxName(dn);
        d->setInputFormat(PLAudioPCMBuffer::standardFormat(rate, channels));
        PLAudioManager::defaultManager().addInputDevice(d);
        // Kept for TearDown, which unregisters whatever is in this list; tests that build their
        // own devices add them here too.
        devices.push_back(d);
        return d;
    }
    // Listens to the device; the first buffer asks for converters, which the next tick builds.
    void listen(const std::shared_ptr<PLAudioDevice>& d, std::uint32_t channels, double rate = 48000)
    {
        engine->setInputWithDeviceUID(d->deviceUID(), QString());
        engine->setOn(true);
        // The primer must have the rate and channel count of the buffers that follow, since the
        // converters are built for the format delivered. Its 512 frames are not analysed and do
        // not count towards the first block.
        auto primer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(rate, channels), 512);
        primer->setFrameLength(512);
        d->pushAudioBufferToInputDelegates(primer.get(), nullptr);
        engine->dsThreadProc();
    }
    std::shared_ptr<ValueRecorder> record(const char* leaf) const
    {
        // The address uses the name at the time of the call, so a recorder made after a rename
        // needs the name field updated first.
        return ValueRecorder::at(QStringLiteral("/%1/%2").arg(name, QLatin1String(leaf)));
    }
    QString name;
    std::shared_ptr<AudioAnalysisEngine> engine;
    std::vector<std::shared_ptr<PLAudioDevice>> devices;
};

} // namespace

TEST_F(AudioAnalysisEngineTest, StartsWithThreeDefaultFiltersAndNamesNewOnes)
{
    const auto filters = engine->filters();
    ASSERT_EQ(filters.size(), 3);
    const struct {
        const char* name;
        float frequency, width;
    } expected[] = {{"Filter 1", 200, 1.5f}, {"Filter 2", 1200, 1.5f}, {"Filter 3", 8000, 2.0f}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(filters[i]->nodeName(), expected[i].name);
        EXPECT_EQ(filters[i]->frequency(), expected[i].frequency);
        EXPECT_EQ(filters[i]->width(), expected[i].width);
        EXPECT_EQ(filters[i]->biquadNode()->fullName(), QStringLiteral("/%1/%2").arg(name, expected[i].name));
    }
    EXPECT_EQ(engine->addBiquadDS()->nodeName(), "Filter 4");
    EXPECT_EQ(engine->addFilterWithName("Kick")->nodeName(), "Kick");
    // A taken name gets a number appended, starting at 1, so both filters keep an address of their
    // own.
    EXPECT_EQ(engine->addFilterWithName("Kick")->nodeName(), "Kick 1");
    engine->removeFilterAtIndex(0);
    // Numbering takes the lowest free number: with \"Filter 1\" removed and 2 to 4 in use, the
    // next filter is 1 again, not 5.
    EXPECT_EQ(engine->addBiquadDS()->nodeName(), "Filter 1");
    EXPECT_EQ(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/%1/Kick").arg(name))->nodeName(), "Kick");
    // The list is now Filter 2, Filter 3, Filter 4, Kick, Kick 1, Filter 1, so index 3 is
    // \"Kick\". Removing it must take its node along and leave nothing at the address.
    engine->removeFilter(engine->filters().at(3));   // "Kick"
    EXPECT_EQ(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/%1/Kick").arg(name)), nullptr);
}

TEST_F(AudioAnalysisEngineTest, AutospaceSpreadsTheFilters)
{
    struct Case {
        int n;
        float width;
        std::vector<float> frequencies;
    };
    // The frequencies form a geometric series that would reach 20 kHz one step after the last
    // filter. For three filters from 250 Hz the ratio is the cube root of 20000 / 250, about
    // 4.309, which gives 250, 1077.2 and 4641.6. For five from 200 Hz it is the fifth root of 100,
    // about 2.512.
    const Case cases[] = {
        {1, 1.5f, {5000}},
        {3, 2.0f, {250, 1077.2f, 4641.6f}},
        {5, 2.0f, {200, 502.4f, 1261.9f, 3169.8f, 7962.1f}},
        {8, 1.4286f, {120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const auto places = AudioAnalysisEngine::autospacePlacements(c.n);
        ASSERT_EQ(places.size(), c.n);
        // Runs over the listed frequencies, not over n: for eight filters just the first is
        // compared, and the rest are covered by the size and the upper bound.
        for (size_t k = 0; k < c.frequencies.size(); ++k)
            EXPECT_NEAR(places[qsizetype(k)].frequency, c.frequencies[k], 0.5f);
        EXPECT_NEAR(places[0].width, c.width, 1e-3f);
        EXPECT_LT(places.last().frequency, 20000.0f);
    }
    EXPECT_TRUE(AudioAnalysisEngine::autospacePlacements(0).isEmpty());
    // The engine still has its three default filters, so it must end up with the placements of the
    // n = 3 case.
    engine->autospaceAllFilters();
    const auto filters = engine->filters();
    EXPECT_NEAR(filters[1]->frequency(), 1077.2f, 0.5f);
    EXPECT_EQ(filters[2]->width(), 2.0f);
}

TEST_F(AudioAnalysisEngineTest, WaveAndSpectrumBytes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float samples[] = {0.0f, 1.0f, -1.0f, 0.5f, 1.5f, -7.0f, nan, -inf, 0.999f};
    // A sample x becomes (x + 1) * 127.5, cut to a whole number: 0.5 gives 191.25, so 191, and
    // 0.999 gives 254.87, so 254. Finite values beyond the range are clamped, but NaN and
    // infinities count as silence: -inf gives 127, not 0.
    const std::uint8_t bytes[] = {127, 255, 0, 191, 255, 0, 127, 127, 254};
    std::uint8_t row[9];
    AudioAnalysisEngine::waveformRow(samples, 9, row);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(row[i], bytes[i]) << "sample " << samples[i];
    const struct {
        double v;
        // The scale puts 3.0 at 255 and cuts the fraction off: 1.5 gives 127.5, so 127, and 0.01
        // gives 0.85, so 0. Larger values stay at 255, while negative ones and NaN give 0.
        std::uint8_t byte;
    } spectrum[] = {{0, 0}, {-1, 0}, {double(nan), 0}, {1.5, 127}, {3, 255}, {30, 255}, {0.01, 0}};
    for (const auto& s : spectrum)
        EXPECT_EQ(AudioAnalysisEngine::spectrumByte(s.v), s.byte) << s.v;
}

// A tick that finds 3000 frames analyses the second block and keeps 952 for later.
TEST_F(AudioAnalysisEngineTest, NewestBlockIsAnalysedAndTheRestKept)
{
    const auto device = addInput(1);
    listen(device, 1);
    const auto peak = record("Peak Frequency");
    const auto level = record("Audio Level");
    auto buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 1), 3000);
    fillSine(buffer->floatChannelData()[0], 1024, 1000, 48000, 0.5);
    // The 6 kHz tone starts exactly at the second block. Frames 1024 to 2047 therefore hold
    // nothing else, and a peak at 1 kHz would mean that the older block was analysed.
    fillSine(buffer->floatChannelData()[0] + 1024, 1976, 6000, 48000, 0.5);
    buffer->setFrameLength(3000);
    device->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
    engine->dsThreadProc();
    // Two whole blocks were waiting, yet one value is published: a tick analyses the newest block
    // and skips the older one.
    ASSERT_EQ(peak->count(), 1u);
    EXPECT_NEAR(peak->last(), 6000.0 / 24000.0, 0.005);
    engine->dsThreadProc();   // 952 frames: nothing analysed
    EXPECT_EQ(peak->count(), 1u);
    // 952 kept frames and 72 new ones make exactly 1024, so this tick analyses again. Had the
    // remainder been dropped, the count would stay at 1.
    buffer->setFrameLength(72);
    device->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
    engine->dsThreadProc();
    EXPECT_EQ(peak->count(), 2u);
    EXPECT_GT(level->last(), 0.5f);   // a -9 dB tone; the meter's first read was its baseline
    const auto view = engine->viewData();
    ASSERT_TRUE(view && view->results);
    // The raw spectrum has 256 points, 93.75 Hz apart up to 24 kHz; the display reduces it to 128
    // bands.
    EXPECT_EQ(view->results->resultsArray.size(), 256);
    EXPECT_EQ(view->displayResults.size(), 128);
}

// Off publishes 0.0 once on every data source, then nothing; a plugin that never analysed sends
// no level it never had.
TEST_F(AudioAnalysisEngineTest, SilenceIsPublishedOnce)
{
    const auto device = addInput(2);
    listen(device, 2);
    const char* leaves[] = {"Audio Level", "Peak Frequency", "Peak Frequency Magnitude", "FFT Delta", "Filter 1", "Filter 2", "Filter 3"};
    std::vector<std::shared_ptr<ValueRecorder>> recorders;
    for (const char* leaf : leaves)
        recorders.push_back(record(leaf));
    auto buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 2), 1024);
    fillSine(buffer->floatChannelData()[0], 1024, 1200, 48000, 0.7);
    fillSine(buffer->floatChannelData()[1], 1024, 1200, 48000, 0.7);
    buffer->setFrameLength(1024);
    // More than one block is needed, because the meter's first read only sets its baseline and the
    // level must be above zero before the engine is turned off.
    for (int i = 0; i < 3; ++i) {
        device->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
        engine->dsThreadProc();
    }
    ASSERT_GT(recorders[0]->last(), 0.0f);
    // Drops the values of the tone, so that the comparison below sees only what is published after
    // the engine is off.
    for (auto& r : recorders)
        r->clear();
    engine->setOn(false);
    engine->dsThreadProc();
    // The second tick is the one that would reveal a repeated zero.
    engine->dsThreadProc();
    for (size_t i = 0; i < recorders.size(); ++i) {
        SCOPED_TRACE(leaves[i]);
        // The whole list is compared, not just the last value: a second zero or any value before
        // it fails.
        EXPECT_EQ(recorders[i]->values(), std::vector<float>{0.0f});
    }
}

// A 4-channel device: channel 2 alone, all folded, and a channel it lacks (then all).
TEST_F(AudioAnalysisEngineTest, FoldsTheChosenChannel)
{
    const auto device = addInput(4);
    const auto peak = record("Peak Frequency");
    auto buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 4), 1024);
    // The channel at index 1 carries a quiet 1 kHz tone and the other three a louder 6 kHz one.
    // The peak thus tells which were analysed: 1 kHz if that channel is alone, 6 kHz if all are
    // folded.
    for (std::uint32_t c = 0; c < 4; ++c)
        fillSine(buffer->floatChannelData()[c], 1024, c == 1 ? 1000 : 6000, 48000, c == 1 ? 0.3 : 0.6);
    buffer->setFrameLength(1024);
    struct Case {
        std::int32_t channel;
        double hz;
        bool unavailable;
    };
    // Channels count from 0 and -1 means all. Index 5 does not exist on four channels, so all are
    // folded and the flag is set; going back to 1 at the end checks that the flag is cleared
    // again.
    const Case cases[] = {{1, 1000, false}, {-1, 6000, false}, {5, 6000, true}, {1, 1000, false}};
    // Chosen before listening, so the first converters are already built for this channel.
    engine->setActiveChannel(cases[0].channel);
    listen(device, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        engine->setActiveChannel(c.channel);
        engine->dsThreadProc();   // a new channel: the converters are rebuilt here
        // One push of 1024 frames is one whole block, which makes the next tick publish a peak for
        // this case.
        device->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
        engine->dsThreadProc();
        EXPECT_NEAR(peak->last(), c.hz / 24000.0, 0.005);
        EXPECT_EQ(engine->activeChannelUnavailable(), c.unavailable);
    }
    EXPECT_EQ(engine->inputChannelCount(), 4u);
    EXPECT_EQ(AudioAnalysisEngine::unavailableChannelToolTip(),
              "This device doesn't have this channel. All of its channels are analyzed until it does.");
}

// Once the converters fit, a delivered buffer neither allocates nor locks; one of another format
// is dropped the same way and the next tick builds for it.
TEST_F(AudioAnalysisEngineTest, AudioThreadPathIsAllocationFree)
{
    if (!DSP_COUNTS_REAL_TIME)
        GTEST_SKIP() << "not counted under a sanitizer";
    const auto device = addInput(2);
    listen(device, 2);
    auto stereo = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 2), 512);
    stereo->setFrameLength(512);
    auto six = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(44100, 6), 512);
    six->setFrameLength(512);
    device->pushAudioBufferToInputDelegates(stereo.get(), nullptr);   // warm
    // The engine's callback is called directly, so the counts cover its own work and not the
    // device's dispatch to its delegates.
    const auto fitting = dsptest::realTimeCountsDuring([&] { engine->audioDeviceDidReceiveAudioBuffer(device.get(), *stereo, nullptr); });
    EXPECT_TRUE(fitting.clean()) << fitting.allocations << " allocations, " << fitting.locks << " locks";
    // Both the rate and the channel count differ from the converters in place, so this buffer
    // takes the path that drops it and leaves a request for the next tick.
    const auto changed = dsptest::realTimeCountsDuring([&] { engine->audioDeviceDidReceiveAudioBuffer(device.get(), *six, nullptr); });
    EXPECT_TRUE(changed.clean()) << changed.allocations << " allocations, " << changed.locks << " locks";
    engine->dsThreadProc();
    const auto peak = record("Peak Frequency");
    fillSine(six->floatChannelData()[0], 512, 3000, 44100, 0.5);
    // Six buffers of 512 frames at 44.1 kHz are 3072 frames, about 3343 at 48 kHz. That is more
    // than one block even if the converter holds some frames back.
    for (int i = 0; i < 6; ++i)
        engine->audioDeviceDidReceiveAudioBuffer(device.get(), *six, nullptr);
    engine->dsThreadProc();
    EXPECT_GE(peak->count(), 1u);
}

TEST_F(AudioAnalysisEngineTest, RenamingMovesTheAddressesAndTaps)
{
    const QString to = uniqueName("Renamed");
    // The node is held across the rename: its full name must change in place, so that whoever
    // already holds it keeps receiving values.
    const auto level = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/%1/Audio Level").arg(name));
    ASSERT_TRUE(level);
    engine->setPluginName(to);
    EXPECT_EQ(level->fullName(), QStringLiteral("/%1/Audio Level").arg(to));
    EXPECT_EQ(engine->filters().at(0)->biquadNode()->fullName(), QStringLiteral("/%1/Filter 1").arg(to));
    // The old root has to disappear as well, not just lose its children.
    EXPECT_EQ(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/%1").arg(name)), nullptr);
    ASSERT_TRUE(engine->rawTap() && engine->fftTap());
    EXPECT_EQ(engine->rawTap()->name(), to + "-Wave");
    EXPECT_EQ(engine->fftTap()->name(), to + "-FFT");
    name = to;
    // Deleted here rather than in TearDown, to check that the engine takes its whole address tree
    // with it.
    engine->prepareToBeDeleted();
    EXPECT_EQ(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/%1").arg(to)), nullptr);
}

// Snapshots from outside: out-of-range values clamped, thousands of filters capped with a log, a
// missing device waited for.
TEST_F(AudioAnalysisEngineTest, SnapshotsAreClampedCappedAndWaitForTheirDevice)
{
    QVariantList many;
    // Even entries ask for 1e9 Hz and odd ones for 0 Hz, so the first two filters show the upper
    // and the lower clamp. A NaN gain cannot be clamped and becomes 1.
    for (int i = 0; i < 3000; ++i)
        many.append(QVariantMap{{"frequency", i % 2 ? 0.0 : 1e9}, {"width", 0.0}, {"gain", std::nan("")}});
    PLLogCapture log;
    // No device has this UID yet. The engine must remember it while it has no input device, or it
    // could not recognise the device later.
    const QString laterUID = uniqueName("later") + "-uid";
    engine->loadSnapshot({{"filtersArray", many}, {"deviceUID", laterUID}, {"gain", std::nan("")}, {"on", true}});
    EXPECT_EQ(engine->filters().size(), AudioAnalysisEngine::kMaxFilters);
    EXPECT_GE(log.count("filters, the first 128 are kept"), 1);
    const auto filters = engine->filters();
    EXPECT_EQ(filters[0]->frequency(), AABiquadDS::kMaxFrequency);
    EXPECT_EQ(filters[1]->frequency(), AABiquadDS::kMinFrequency);
    EXPECT_EQ(filters[1]->width(), AABiquadDS::kMinWidth);
    EXPECT_EQ(filters[1]->gain(), 1.0f);
    EXPECT_EQ(engine->gain(), 1.0);
    EXPECT_EQ(engine->deviceUID(), laterUID);
    EXPECT_EQ(engine->inputDevice(), nullptr);

    // The device appears: it is taken up.
    auto d = std::make_shared<PLAudioDevice>(QStringLiteral("Later"), laterUID);
    d->setMirxName(uniqueName("Later"));
    d->setInputFormat(PLAudioPCMBuffer::standardFormat(48000, 2));
    devices.push_back(d);
    PLAudioManager::defaultManager().addInputDevice(d);
    // The engine looks for its awaited device when this notification arrives, so the test posts it
    // instead of ticking.
    NotificationCenter::defaultCenter().post(PLAudioDevicesChangedNotification);
    EXPECT_EQ(engine->inputDevice(), d);

    // Fewer entries remove the extra filters; a snapshot without "filtersArray" keeps them.
    engine->loadLocalPresetSnapshot({{"filtersArray", QVariantList{QVariantMap{{"frequency", 300.0}}}}});
    // The list sets the number of filters: the single entry cuts 128 down to one.
    EXPECT_EQ(engine->filters().size(), 1);
    engine->loadLocalPresetSnapshot({});
    EXPECT_EQ(engine->filters().size(), 1);
    EXPECT_EQ(engine->filters().at(0)->frequency(), 300.0f);
}

TEST_F(AudioAnalysisEngineTest, SnapshotRoundTripsFiltersInputAndPlayThrough)
{
    const auto input = addInput(2);
    const QString on = uniqueName("Speakers");
    auto speakers = std::make_shared<PLAudioDevice>(on, on + "-uid");
    speakers->setMirxName(on);
    // Four output channels, so that the pair 2 and 3 selected below exists on the device.
    speakers->setOutputFormat(PLAudioPCMBuffer::standardFormat(48000, 4));
    PLAudioManager::defaultManager().addOutputDevice(speakers);
    devices.push_back(speakers);
    engine->setInputWithDeviceUID(input->deviceUID(), QString());
    engine->setActiveChannel(1);
    engine->setGain(0.5);
    // A value that differs from the default 1200 Hz, so a reopened engine that merely kept its
    // defaults would fail.
    engine->filters().at(1)->setFrequency(900.0f);

    struct Case {
        QString uid, name, kind;
    };
    // The UID and the name together choose the kind: the default output's name without a UID is
    // \"default\", a UID is \"device\", and both empty is \"off\".
    const Case cases[] = {{QString(), AudioAnalysisEngine::kDefaultOutputName, "default"},
                          {speakers->deviceUID(), QString(), "device"},
                          {QString(), QString(), "off"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        engine->setOutputWithDeviceUID(c.uid, c.name);
        // Set for each kind, \"off\" included: the channel pair is saved even when nothing is
        // played through.
        engine->setPlayThruChannelSelection(PLAudioChannelSelection::stereoSelectionWithLeftChannel(2, 3));
        const QVariantMap saved = engine->createSnapshot();
        EXPECT_EQ(saved.value("playThruOutput").toString(), c.kind);
        // Both engines are alive at once, so the second gets a name of its own to keep their OSC
        // addresses apart.
        auto other = AudioAnalysisEngine::create(uniqueName("Reopened"), false);
        other->loadSnapshot(saved, true);
        EXPECT_EQ(other->playThruOutputKind(), c.kind);
        EXPECT_EQ(other->outputDeviceUID(), engine->outputDeviceUID());
        EXPECT_EQ(other->deviceUID(), input->deviceUID());
        EXPECT_EQ(other->activeChannel(), 1);
        EXPECT_EQ(other->gain(), 0.5);
        ASSERT_TRUE(other->playThruChannelSelection());
        EXPECT_EQ(other->playThruChannelSelection()->channels(), (QList<std::uint32_t>{2, 3}));
        const QVariantMap again = other->createSnapshot();
        EXPECT_EQ(again.value("filtersArray").toList().size(), 3);
        EXPECT_EQ(again.value("filtersArray").toList().at(1).toMap().value("frequency"),
                  saved.value("filtersArray").toList().at(1).toMap().value("frequency"));
        // TearDown knows only the fixture's engine, so this one is ended here.
        other->prepareToBeDeleted();
    }
}

// A 44.1 or 96 kHz device is converted to 48 kHz: the same peak, 256 points and 128 bands.
TEST_F(AudioAnalysisEngineTest, OtherDeviceRatesAreAnalysedAt48k)
{
    for (double rate : {44100.0, 96000.0}) {
        SCOPED_TRACE(rate);
        const auto device = addInput(1, rate);
        // In the second pass the engine is already on and moves from the 44.1 kHz device to the 96
        // kHz one, so converters have to be built anew.
        listen(device, 1, rate);
        const auto peak = record("Peak Frequency");
        // The length is in device frames: 4096 become about 4458 at 44.1 kHz and 2048 at 96 kHz,
        // so at least one block of 1024 is left after some converter delay.
        const auto tone = sineBlock(1000, 0.5, 4096, rate);
        device->pushAudioBufferToInputDelegates(tone.get(), nullptr);
        engine->dsThreadProc();
        // The fraction refers to 24 kHz whatever the device's rate. Unconverted 44.1 kHz samples
        // would give 1000 / 22050, or 0.0454 instead of 0.0417, which is outside the tolerance.
        EXPECT_NEAR(peak->last(), 1000.0 / 24000.0, 0.003);
        const auto view = engine->viewData();
        ASSERT_TRUE(view->results);
        EXPECT_EQ(view->results->resultsArray.size(), 256);
        EXPECT_EQ(view->displayResults.size(), 128);
    }
}

TEST_F(AudioAnalysisEngineTest, DeviceRemovedInUseGivesSilence)
{
    const auto device = addInput(1);
    listen(device, 1);
    const auto peak = record("Peak Frequency");
    const auto tone = sineBlock(1000, 0.5);
    device->pushAudioBufferToInputDelegates(tone.get(), nullptr);
    engine->dsThreadProc();
    // The peak must be above zero first, or the zero at the end would prove nothing.
    ASSERT_GT(peak->last(), 0.0f);
    PLLogCapture log;
    PLAudioManager::defaultManager().removeDevice(device);
    device->prepareToBeDeleted();
    // Removing the device and preparing it for deletion both concern the engine, but the loss is
    // logged once.
    EXPECT_EQ(log.count("err: audio analysis input device was removed while in use"), 1);
    EXPECT_EQ(engine->inputDevice(), nullptr);
    // The engine is still on but has no input; its next tick publishes the silence.
    engine->dsThreadProc();
    EXPECT_EQ(peak->last(), 0.0f);
}

// Play-through's two audio threads: the input pushing its pair and the output pulling it.
TEST_F(AudioAnalysisEngineTest, PlayThroughPathsAreAllocationFree)
{
    if (!DSP_COUNTS_REAL_TIME)
        GTEST_SKIP() << "not counted under a sanitizer";
    const auto device = addInput(2);
    const QString on = uniqueName("Speakers");
    auto speakers = std::make_shared<PLAudioDevice>(on, on + "-uid");
    speakers->setMirxName(on);
    // The output runs at 44.1 kHz and the input at 48 kHz, so the measured paths include the rate
    // change.
    speakers->setOutputFormat(PLAudioPCMBuffer::standardFormat(44100, 2));
    PLAudioManager::defaultManager().addOutputDevice(speakers);
    devices.push_back(speakers);
    engine->setOutputWithDeviceUID(speakers->deviceUID(), QString());
    listen(device, 2);
    ASSERT_TRUE(engine->playThruRunning());
    auto in = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 2), 512);
    fillSine(in->floatChannelData()[0], 512, 1000, 48000, 0.5);
    fillSine(in->floatChannelData()[1], 512, 1000, 48000, 0.5);
    in->setFrameLength(512);
    auto out = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(44100, 2), 256);
    out->setFrameLength(256);
    // Four pushes supply 2048 frames, while a pull of 256 at 44.1 kHz needs about 279 at 48 kHz,
    // so neither pull runs dry.
    for (int i = 0; i < 4; ++i)   // warm: the ring fills, the output's first pulls
        engine->audioDeviceDidReceiveAudioBuffer(device.get(), *in, nullptr);
    speakers->pullAudioBufferFromOutputDelegates(out.get(), nullptr);
    const auto pushing = dsptest::realTimeCountsDuring([&] { engine->audioDeviceDidReceiveAudioBuffer(device.get(), *in, nullptr); });
    EXPECT_TRUE(pushing.clean()) << pushing.allocations << " allocations, " << pushing.locks << " locks";
    const auto pulling = dsptest::realTimeCountsDuring([&] { speakers->pullAudioBufferFromOutputDelegates(out.get(), nullptr); });
    EXPECT_TRUE(pulling.clean()) << pulling.allocations << " allocations, " << pulling.locks << " locks";
    // The counts alone would also pass if nothing were played. The 256 frames hold almost six
    // periods of the 1 kHz tone, so a working path shows a crest near 0.5.
    float peak = 0;
    for (std::uint32_t i = 0; i < 256; ++i)
        peak = std::max(peak, std::fabs(out->floatChannelData()[0][i]));
    EXPECT_GT(peak, 0.3f);
}

// Zeros, NaN and infinite samples are analysed as silence: every value published is finite, the
// peak 0 Hz.
TEST_F(AudioAnalysisEngineTest, ZeroAndNonFiniteBlocksPublishFiniteValues)
{
    const auto device = addInput(1);
    listen(device, 1);
    const char* leaves[] = {"Audio Level", "Peak Frequency", "Peak Frequency Magnitude", "FFT Delta", "Filter 1", "Filter 2", "Filter 3"};
    std::vector<std::shared_ptr<ValueRecorder>> recorders;
    for (const char* leaf : leaves)
        recorders.push_back(record(leaf));
    auto block = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 1), 1024);
    block->setFrameLength(1024);
    // The fills share one engine, so a NaN left behind in a filter or meter would show up in the
    // later passes. -1e30 is finite, but its square is beyond the range of a float.
    const float fills[] = {0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f};
    for (float v : fills) {
        SCOPED_TRACE(v);
        std::fill_n(block->floatChannelData()[0], 1024, v);
        for (int i = 0; i < 4; ++i) {
            device->pushAudioBufferToInputDelegates(block.get(), nullptr);
            engine->dsThreadProc();
        }
        // The recorders are not cleared between fills, so each pass checks the earlier values
        // again along with the new ones.
        for (size_t i = 0; i < recorders.size(); ++i)
            for (float x : recorders[i]->values())
                EXPECT_TRUE(std::isfinite(x)) << leaves[i];
        // The huge constant is left out: it is a real signal, and only finite results are required
        // of it.
        if (v == 0.0f || !std::isfinite(v)) {
            EXPECT_EQ(recorders[1]->last(), 0.0f);
        }
    }
}
