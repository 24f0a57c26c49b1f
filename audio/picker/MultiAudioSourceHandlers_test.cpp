/*
 * Runs the app, input and NDI handlers through a real controller, with a scripted backend in place
 * of audio hardware. A test edits the backend's app or device list, announces the change, and
 * plays samples into a named stream. These travel through the handler and controller to a
 * recording delegate, whose fields the test then reads. A handler has to be added to the
 * controller before a switch can reach it.
 */
#include "audio/picker/MultiAudioSourceAppHandler.h"
#include "audio/picker/MultiAudioSourceCAInputsHandler.h"
#include "audio/picker/MultiAudioSourceController.h"
#include "audio/picker/MultiAudioSourceNDIClientHandler.h"

#include "audio/PLAppAudioCapture.h"
#include "audio/PLAudioManager.h"
#include "audio/tests/PLAudioScriptedBackend.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

namespace {

// A description without a name, as separators have, shows up as "-", so one string list checks
// order, numbering and separators together.
QStringList names(const QList<MultiAudioSourceDescriptionPtr>& list)
{
    QStringList out;
    for (const auto& d : list)
        out << d->srcName().value_or(QStringLiteral("-"));
    return out;
}

// Builds a choice as a menu or a stored setting would hand it over: fields left out stay nullopt,
// and the handler has to find the full description from the rest.
MultiAudioSourceDescriptionPtr partial(const QString& typeName, std::optional<QString> name, std::optional<QString> uid = {},
                                       std::optional<qint64> id = {})
{
    auto d = MultiAudioSourceDescription::create();
    d->setSrcTypeName(typeName);
    d->setSrcName(name);
    d->setSrcUID(uid);
    d->setSrcID(id);
    return d;
}

// Delegate that keeps what the controller reports, so tests can check the order of status changes
// and the samples that got through.
struct Statuses : MultiAudioSourceControllerDelegate {
    void audioSourceListChangedForController(MultiAudioSourceController*) override { ++lists; }
    std::shared_ptr<PLAudioPCMBuffer> audioSourceControllerReceivedBuffer(MultiAudioSourceController*, const std::shared_ptr<PLAudioPCMBuffer>& b,
                                                                          const PLAudioTime* t) override
    {
        // Keeps the last sample of the first channel, so the value belongs to the end of the
        // newest buffer; a null or empty buffer records 0.
        last = b && b->frameLength() ? b->floatChannelData()[0][b->frameLength() - 1] : 0;
        // The time may be null or invalid; only valid ones add to hostTimes, which can therefore
        // hold fewer entries than there were buffers.
        timed = t && t->isValid();
        if (timed)
            hostTimes.push_back(t->hostTime());
        // Handed back unchanged, as the returned buffer is the one that goes on from the delegate.
        return b;
    }
    void audioSourceControllerStatusChanged(MultiAudioSourceController*, MultiAudioSourceStatus s) override { seen.push_back(s); }
    int lists = 0;
    float last = 0;
    bool timed = false;
    std::vector<double> hostTimes;
    std::vector<MultiAudioSourceStatus> seen;
};

struct MultiAudioSourceHandlersTest : ::testing::Test {
    void SetUp() override
    {
        // Each entry is a stream name, an app name and a number that comes back as the
        // description's srcID. The order is deliberately unsorted, and one app is called "All" to
        // sit close to the fixed "All Apps" entry.
        backend->apps = {{"fake-input:1", "Synth", 100}, {"fake-input:2", "All", 300}, {"fake-input:3", "ardour", 200}};
        controller->setDelegate(statuses);
    }
    std::shared_ptr<PLAudioScriptedBackend> backend = std::make_shared<PLAudioScriptedBackend>();
    // Built from backend, so it must be declared after it: members are initialized in the order of
    // their declaration.
    std::shared_ptr<PLAppAudioCaptureService> service = PLAppAudioCaptureService::create(backend);
    std::shared_ptr<MultiAudioSourceController> controller = MultiAudioSourceController::create();
    std::shared_ptr<Statuses> statuses = std::make_shared<Statuses>();
};

TEST_F(MultiAudioSourceHandlersTest, AppsAreListedSortedUniqueAndFilteredByUID)
{
    auto apps = MultiAudioSourceAppHandler::create(service);
    // The two fixed entries come first, then the apps sorted without regard to case: a plain byte
    // comparison would put "Synth" before "ardour". The app "All" is listed as "All 2".
    EXPECT_EQ(names(apps->sourceDescriptions()), (QStringList{"All Apps", "-", "All 2", "ardour", "Synth"}));
    apps->setIgnoreUIDs({"Synth"});
    EXPECT_EQ(names(apps->sourceDescriptions()), (QStringList{"All Apps", "-", "All 2", "ardour"}));
    const auto list = apps->sourceDescriptions();
    // Only the shown name gets the number; the UID remains "All", so a stored choice does not
    // depend on the numbering.
    EXPECT_EQ(list[2]->srcUID(), "All");
    EXPECT_EQ(list[2]->srcID(), 300);
    EXPECT_TRUE(list[1]->isSeparator());
}

TEST_F(MultiAudioSourceHandlersTest, AnAppIsStreamedLostAndFoundAgainUnderANewProcess)
{
    auto apps = MultiAudioSourceAppHandler::create(service);
    controller->addHandlers({apps});
    // A stored choice whose process is gone finds the program by its UID.
    const auto chosen = controller->switchToAudioSourceWithDescription(partial("Apps", "Synth", "Synth", 99));
    // The stored id 99 matches no running app, yet name and UID lead to the one with id 100, and
    // the returned description carries the live id.
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->srcID(), 100);
    EXPECT_EQ(apps->status(), MultiAudioSourceStatusStreaming);
    EXPECT_EQ(controller->currentSource(), chosen);
    backend->play("fake-input:1", 0.5f, 2 * PLAppAudioCaptureService::kFrames);
    EXPECT_FLOAT_EQ(statuses->last, 0.5f);
    // App buffers arrive without a valid time, unlike those of the inputs tested further down.
    EXPECT_FALSE(statuses->timed);

    // Cleared so that the checks below count only the reports caused by the loss.
    statuses->seen.clear();
    backend->apps.removeFirst();
    backend->changed();
    EXPECT_EQ(apps->status(), MultiAudioSourceStatusSourceLost);
    EXPECT_EQ(statuses->seen, std::vector<MultiAudioSourceStatus>{MultiAudioSourceStatusSourceLost});
    // A further change while the source is already lost must not report the loss again, so the
    // count stays at 1.
    backend->changed();
    EXPECT_EQ(statuses->seen.size(), 1u);

    // The same process playing again streams again.
    backend->apps.prepend({"fake-input:5", "Synth", 100});
    // The stream name is new but the id is still 100. The samples played into "fake-input:5" prove
    // that the capture moved to the new stream.
    backend->changed();
    EXPECT_EQ(apps->status(), MultiAudioSourceStatusStreaming);
    backend->play("fake-input:5", 0.125f, 2 * PLAppAudioCaptureService::kFrames);
    EXPECT_FLOAT_EQ(statuses->last, 0.125f);
    backend->apps.removeFirst();
    backend->changed();
    EXPECT_EQ(apps->status(), MultiAudioSourceStatusSourceLost);

    // Now the id differs as well, 101 instead of 100, so only the UID can connect the app to the
    // lost source. The current source must then be a description with the new id.
    backend->apps.append({"fake-input:9", "Synth", 101});
    backend->changed();
    EXPECT_EQ(apps->status(), MultiAudioSourceStatusStreaming);
    // Stops the test here on null, since the next line dereferences the source.
    ASSERT_TRUE(apps->currentSource());
    EXPECT_EQ(apps->currentSource()->srcID(), 101);
    EXPECT_EQ(statuses->seen.back(), MultiAudioSourceStatusStreaming);
    backend->play("fake-input:9", 0.25f, 2 * PLAppAudioCaptureService::kFrames);
    EXPECT_FLOAT_EQ(statuses->last, 0.25f);

    controller->stopAllStreaming();
    EXPECT_EQ(apps->currentSource(), nullptr);
    // Stopping must also close the backend stream, not just clear the current source.
    EXPECT_EQ(backend->openCount("fake-input:9"), 0);
}

TEST_F(MultiAudioSourceHandlersTest, AllAppsCapturesTheDefaultOutput)
{
    auto apps = MultiAudioSourceAppHandler::create(service);
    controller->addHandlers({apps});
    // Chosen by kind and name alone; the handler fills in the UID checked below.
    const auto all = controller->switchToAudioSourceWithDescription(partial("Apps", "All Apps"));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->srcUID(), "SCAllAppsUID");
    EXPECT_EQ(controller->currentSource(), all);
    // One stream on the output's monitor carries the whole mix, so no stream per app is needed.
    EXPECT_EQ(backend->openCount("fake:sink.monitor"), 1);
    EXPECT_TRUE(apps->isCapturing());
}

TEST_F(MultiAudioSourceHandlersTest, InputsFollowTheDefaultOrADeviceThatComesBack)
{
    // Three devices share the name "Mic" and get numbers in the order of this list: "fake:b" is
    // "Mic", "fake:a" is "Mic 2" and "fake:c" is "Mic 3". "Speakers", with 0 in its third field,
    // is not offered as an input.
    backend->deviceList = {{"fake:b", "Mic", 2, 0, {48000}, false}, {"fake:a", "Mic", 1, 0, {48000}, false},
                           {"fake:c", "Mic", 2, 0, {48000}, false}, {"fake:out", "Speakers", 0, 2, {48000}, false}};
    auto inputs = MultiAudioSourceCAInputsHandler::create(backend);
    controller->addHandlers({inputs});
    const auto list = inputs->sourceDescriptions();
    EXPECT_EQ(names(list), (QStringList{"System Default", "-", "Mic", "Mic 2", "Mic 3"}));

    ASSERT_TRUE(controller->switchToAudioSourceWithDescription(partial("Audio Inputs", "System Default")));
    EXPECT_EQ(inputs->inputDeviceUID(), "");
    EXPECT_EQ(backend->openCount("default"), 1);
    backend->play("default", 0.5f, 64);
    EXPECT_FLOAT_EQ(statuses->last, 0.5f);
    EXPECT_TRUE(statuses->timed);

    // Index 3 is "Mic 2", after the default, the separator and "Mic". The id goes along because
    // the numbered name depends on which other devices are present.
    const auto mic2 = controller->switchToAudioSourceWithDescription(partial("Audio Inputs", "Mic 2", {}, list[3]->srcID()));
    ASSERT_TRUE(mic2);
    EXPECT_EQ(inputs->inputDeviceUID(), list[3]->srcUID());
    // Switching must close the stream of the previous input, or two would run at once.
    EXPECT_EQ(backend->openCount("default"), 0);

    // Unplugged: lost, announced, input kept. Back under the same UID: a new id, started again.
    statuses->seen.clear();
    // Index 1 is "fake:a", the device now streaming.
    const auto unplugged = backend->deviceList.takeAt(1);
    // Editing the scripted list tells nobody, so the test posts the notification itself.
    NotificationCenter::defaultCenter().post(PLAudioDevicesChangedNotification);
    EXPECT_EQ(inputs->status(), MultiAudioSourceStatusSourceLost);
    EXPECT_EQ(statuses->seen, std::vector<MultiAudioSourceStatus>{MultiAudioSourceStatusSourceLost});
    backend->deviceList.append(unplugged);
    NotificationCenter::defaultCenter().post(PLAudioDevicesChangedNotification);
    EXPECT_EQ(inputs->status(), MultiAudioSourceStatusStreaming);
    ASSERT_TRUE(inputs->currentSource());
    EXPECT_EQ(inputs->currentSource()->srcUID(), mic2->srcUID());
    // Ids are not kept across a reconnect, so only the UID identifies a device for good.
    EXPECT_NE(inputs->currentSource()->srcID(), mic2->srcID());
    EXPECT_EQ(statuses->seen.back(), MultiAudioSourceStatusStreaming);
    // Exactly one open stream shows that the one from before the loss was not left behind.
    EXPECT_EQ(backend->openCount("fake:a"), 1);
}

// An input's buffers are timed by their samples: a burst of callbacks, as one late wake-up gives,
// still steps the buffers' host times by their length.
TEST_F(MultiAudioSourceHandlersTest, AnInputsBuffersAreTimedByTheirSamples)
{
    backend->deviceList = {{"fake:a", "Mic", 2, 0, {48000}, false}};
    auto inputs = MultiAudioSourceCAInputsHandler::create(backend);
    controller->addHandlers({inputs});
    ASSERT_TRUE(controller->switchToAudioSourceWithDescription(partial("Audio Inputs", "System Default")));
    constexpr std::uint32_t kFrames = 256;
    // The last argument is the buffer's sample position: 0, 256, 512 and so on up to 1792. The
    // calls follow each other at once, so times taken from the clock on arrival would lie almost
    // on top of each other.
    for (std::uint64_t i = 0; i < 8; ++i)
        backend->play("default", 0.5f, kFrames, i * kFrames);
    // Checked first, as the loop below would pass without comparing anything if no valid times had
    // arrived.
    ASSERT_EQ(statuses->hostTimes.size(), 8u);
    // Eight buffers give seven gaps, each expected at 256 / 48000 s, about 5.33 ms, within 0.1 ms.
    for (std::size_t i = 1; i < statuses->hostTimes.size(); ++i)
        EXPECT_NEAR(statuses->hostTimes[i] - statuses->hostTimes[i - 1], kFrames / 48000.0, 1e-4) << "buffer " << i;
}

TEST_F(MultiAudioSourceHandlersTest, NDIKeepsItsKindButListsAndStartsNothing)
{
    auto ndi = MultiAudioSourceNDIClientHandler::create();
    controller->addHandlers({ndi});
    const auto stored = MultiAudioSourceNDIClientHandler::descriptionForNDIServerName("STUDIO (Cam 1)");
    // Compares the stored forms, because the round trip creates a separate description object.
    EXPECT_EQ(MultiAudioSourceDescription::createFromSnapshot(stored->createSnapshot())->createSnapshot(), stored->createSnapshot());
    EXPECT_TRUE(ndi->sourceDescriptions().isEmpty());
    // The handler is found by its kind even with an empty list; the switch that follows still
    // yields null, as there is nothing to match.
    EXPECT_EQ(controller->bestHandlerForDescription(stored), ndi);
    EXPECT_EQ(controller->switchToAudioSourceWithDescription(stored), nullptr);
    EXPECT_FALSE(ndi->isRunning());
}

} // namespace
