/*
 * Turns one device's incoming audio into band levels on request, with three parties meeting at two
 * hand-over points. The device's buffers pass through the published Capture into its ring, and
 * audioSpectrum later drains that ring from the reader's side. A buffer the Capture can't take
 * leaves a request instead, which the processing loop's next tick answers with a new Capture. The
 * same tick reports arrivals through audioCame_. stopped_ ends both the buffer path and the ticks,
 * though a reader may still drain what the ring holds.
 */
#include "audio/PLAudioBandLevelsInput.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioDeviceMenus.h"
#include "audio/PLAudioInputRecents.h"
#include "audio/PLAudioManager.h"
#include "platform/audio/PLAudioChannelFoldConverter.h"
#include "platform/audio/PLAudioChannelLayout.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioRingBuffer.h"
#include "platform/foundation/PLLog.h"
#include "ui/builder/models/ElementServiceSeams.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<PLAudioBandLevelsInput> PLAudioBandLevelsInput::startWithDevice(const std::shared_ptr<PLAudioDevice>& device,
                                                                            std::function<void()> audioArrived,
                                                                            PLAudioProcessingManager& processing)
{
    if (!device)
        return nullptr;
    // A plain new is used because the constructor is private and out of reach of make_shared. The
    // shared_ptr must exist before stop can call shared_from_this.
    std::shared_ptr<PLAudioBandLevelsInput> input(new PLAudioBandLevelsInput(device, std::move(audioArrived), processing));
    const uint32_t largest = std::max(kBlockFrames, device->expectedMaxInputFrameCount());
    // Without an input format nothing is published yet: the first buffer then asks for a Capture,
    // and audioSpectrum answers nullopt until one is built.
    if (const auto format = device->inputFormat()) {
        // The bank is touched without readLock_ because nobody else can reach the input yet. The
        // count set here lasts, since the bank keeps its count when a later block brings another
        // rate.
        input->bank_.setPointCount(kBands, format->streamDescription.sampleRate);
        input->prepareForFormat(*format, largest);
    }
    // Registration comes last, so the first buffer or tick finds the Capture already published.
    processing.addProcessor(input);
    device->addInputDelegate(input);
    return input;
}

// The manager is kept by reference and used again in stop, so it must live at least until then.
// The device is held weakly and may go away earlier; deviceName_ then still gives a name.
PLAudioBandLevelsInput::PLAudioBandLevelsInput(const std::shared_ptr<PLAudioDevice>& device, std::function<void()> audioArrived,
                                           PLAudioProcessingManager& processing)
    : device_(device)
    , deviceName_(device->MirxName().isNull() ? device->deviceName() : device->MirxName())
    , audioArrived_(std::move(audioArrived))
    , processing_(processing)
{
}

PLAudioBandLevelsInput::~PLAudioBandLevelsInput() = default;

QString PLAudioBandLevelsInput::deviceName() const
{
    const auto device = device_.lock();
    const QString name = device ? device->MirxName() : QString();
    return name.isNull() ? deviceName_ : name;
}

void PLAudioBandLevelsInput::installSeams()
{
    ElementServiceSeams::menuRepForAudioInputs.set(
        [] { return PLAudioDeviceMenus::menuRepForInputs(PLAudioManager::defaultManager(), true); });
    ElementServiceSeams::handleAudioInputMenuNonChoice.set([](const std::shared_ptr<PLMenuItemRep>& item) {
        return PLAudioDeviceMenus::handleInputMenuNonChoice(item, [](const std::shared_ptr<PLMenuItemRep>&) { return true; });
    });
    ElementServiceSeams::startAudioBandLevelsSource.set(
        [](const QString& name, std::function<void()> audioArrived) -> std::shared_ptr<PLAudioBandLevelsSource> {
            // If no device is found, startWithDevice answers null and so does the seam.
            return startWithDevice(PLAudioManager::defaultManager().deviceNamed(name), std::move(audioArrived));
        });
    ElementServiceSeams::noteAudioInputChosen.set([](const QString& name) {
        if (const auto device = PLAudioManager::defaultManager().deviceNamed(name))
            PLAudioInputRecents::noteInputDeviceChosen(device);
    });
}

void PLAudioBandLevelsInput::stop()
{
    // The exchange lets exactly one caller unregister; a later or concurrent stop, such as one
    // after audioDeviceWasRemoved, returns here.
    if (stopped_.exchange(true))
        return;
    // Holds the object alive while both registrations are dropped, as either could be the last
    // other owner. It also means stop must not be called from the destructor, where
    // shared_from_this throws.
    const auto self = shared_from_this();
    if (const auto device = device_.lock())
        device->removeInputDelegate(self);
    processing_.removeProcessor(self);
}

bool PLAudioBandLevelsInput::prepareForFormat(const PLAudioFormat& format, uint32_t frames)
{
    const double rate = format.streamDescription.sampleRate;
    // Written as a negated comparison so that a NaN rate is refused along with zero and negative
    // ones.
    if (format.streamDescription.channelsPerFrame == 0 || !(rate > 0))
        return false;
    auto fold = PLAudioChannelFoldConverter::converterFromFormat(format, PLAudioChannelLayout::withTag(PLChannelLayoutTag::Mono), 1,
                                                                 std::max(frames, PLAudioChannelFoldConverter::kDefaultFrameCapacity));
    if (!fold)
        return false;
    // Room for eight of the largest blocks: 1024-frame buffers give 8192 frames, while 256-frame
    // ones still give 4096 because of the 512 minimum.
    auto ring = std::make_shared<PLAudioRingBuffer>(8 * std::max<size_t>(kBlockFrames, frames), 1);
    // Converter, ring and rate are published as one object, so a thread that loads it never pairs
    // a ring with another format's rate. Frames unread in the previous ring are not carried over.
    capture_.publish(std::make_shared<const Capture>(Capture{std::move(fold), std::move(ring), rate}));
    return true;
}

void PLAudioBandLevelsInput::buildAskedCapture()
{
    const auto asked = asked_.take();
    if (!asked)
        return;
    uint32_t frames = asked->frames;
    // The request carries only the capacity of the buffer that failed; taking the device's maximum
    // as well avoids another rebuild when a larger buffer follows.
    if (const auto device = device_.lock())
        frames = std::max(frames, device->expectedMaxInputFrameCount());
    if (!prepareForFormat(asked->format, frames))
        PLLog("\t\terr: %s couldn't fold %s to mono", __func__, qUtf8Printable(PLAudioFormatLogText(asked->format)));
    // Reached after a failed build too, so each request taken is also finished. The Capture
    // published before stays in place on failure.
    asked_.done();
}

// The device's input thread: no lock, no allocation, no log.
void PLAudioBandLevelsInput::audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer,
                                                            const PLAudioTime* atTime)
{
    (void)device;
    (void)atTime;
    if (stopped_.load(std::memory_order_relaxed) || buffer.frameLength() == 0)
        return;
    // The local shared pointer keeps this converter and ring alive for the whole call, even if the
    // loop publishes a new Capture meanwhile.
    const auto c = capture_.load();
    if (!c || !PLAudioFormatsMatch(c->fold->sourceFormat(), buffer.format()) || buffer.frameLength() > c->fold->frameCapacity()) {
        asked_.ask(buffer.format(), buffer.frameCapacity());
        return;
    }
    if (const PLAudioPCMBuffer* mono = c->fold->createOutputFromBuffer(buffer)) {
        c->ring->write(mono->floatChannelData()[0], mono->frameLength());
        audioCame_.store(true, std::memory_order_relaxed);
    }
}

void PLAudioBandLevelsInput::audioDeviceWasRemoved(PLAudioDevice* device)
{
    (void)device;
    stop();
}

void PLAudioBandLevelsInput::doAudioThreadProcAtTime(const PLAudioTime& time)
{
    (void)time;
    if (stopped_.load())
        return;
    buildAskedCapture();
    // Clearing the flag while reading it merges all buffers since the last tick into one call.
    if (audioCame_.exchange(false) && audioArrived_)
        audioArrived_();
}

std::optional<QList<float>> PLAudioBandLevelsInput::audioSpectrum()
{
    const auto c = capture_.load();
    if (!c)
        return std::nullopt;
    std::lock_guard g(readLock_);
    // The block carries the rate that the bank reads its filters from, so a Capture of another
    // rate needs a new block.
    if (!block_ || block_->format().streamDescription.sampleRate != c->sampleRate)
        block_ = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(c->sampleRate, 1), kBlockFrames);
    if (!block_)
        return std::nullopt;
    // Only the newest complete block counts: older ones are read past.
    bool got = false;
    // With 1300 frames waiting, two blocks are read, the second overwrites the first, and 276
    // frames stay for the next call.
    while (c->ring->readableFrames() >= kBlockFrames) {
        c->ring->read(block_->floatChannelData()[0], kBlockFrames);
        got = true;
    }
    if (!got)
        return std::nullopt;
    block_->setFrameLength(kBlockFrames);
    const QList<float> levels = bank_.justValueResultsForAudioBuffer(block_.get());
    // Lowers each display peak to the level last analysed. The next answer can therefore still
    // show that level if its own is lower, but no maximum from further back.
    bank_.resetDisplayValues();
    // The peak is taken from the unfiltered samples, skipping NaN and infinite ones, and is scaled
    // like the bands before squaring: 0.05 gives 0.5.
    float largest = 0;
    for (uint32_t i = 0; i < kBlockFrames; ++i)
        if (std::isfinite(block_->floatChannelData()[0][i]))
            largest = std::max(largest, std::fabs(block_->floatChannelData()[0][i]));
    peakValue_.store(10.f * largest, std::memory_order_relaxed);
    return levels;
}
