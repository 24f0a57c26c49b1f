/*
 * Turns a device's live audio into rows of bytes for two taps, and works only while something
 * receives them. updateInputRunning is the one switch: it weighs receivers and deletion against
 * running_, then builds or drops the backend and adds or removes the controller as input delegate
 * and processor. While it runs, audioDeviceDidReceiveAudioBuffer pushes mono samples into the
 * published converters and doAudioThreadProcAtTime pulls fixed blocks out of them. Where both
 * locks are held, inputRunningLock_ is taken before objectLock_.
 */
#include "audio/PLAudioDeviceTapController.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioFFT.h"
#include "control/routing/PLTapSend.h"
#include "control/routing/PLTapType.h"
#include "libs/dsp/DSPAddScalarFilter.h"
#include "libs/dsp/DSPMultiplyByScalarFilter.h"
#include "libs/dsp/DSPSignalBuffer.h"
#include "libs/dsp/DSPSignalDataPlatform.h"
#include "libs/dsp/DSPSignalFilterChain.h"
#include "platform/audio/PLAudioChannelFoldConverter.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLBufferedAVAudioConverter.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void PLAudioDeviceTapController::installDeviceTapsSeam()
{
    // The seam passes no processing manager, so controllers made through it render on the default
    // one.
    PLAudioDeviceTapsSeams::makeDeviceTaps.set(
        [](const std::shared_ptr<PLAudioDevice>& device, const QString& baseName, const QString& subgroupTitle,
           qint64 priority, const QImage& thumbnail, const QString& toolTip) -> std::shared_ptr<PLAudioDeviceTaps> {
            return create(device, baseName, subgroupTitle, priority, thumbnail, toolTip);
        });
}

// The taps are made in a second step because they get shared_from_this() as delegate, which works
// only once a shared_ptr owns the object; called from the constructor it would throw. An empty
// base name still returns a controller, but one without taps.
std::shared_ptr<PLAudioDeviceTapController> PLAudioDeviceTapController::create(
    const std::shared_ptr<PLAudioDevice>& device, const QString& baseName, const QString& subgroupTitle, qint64 priority,
    const QImage& thumbnail, const QString& toolTip, PLAudioProcessingManager* processing)
{
    auto controller = std::make_shared<PLAudioDeviceTapController>(
        Key(), device, processing ? processing : &PLAudioProcessingManager::defaultManager());
    controller->updateTapsToBaseName(baseName, subgroupTitle, priority, thumbnail, toolTip);
    return controller;
}

// The device is held weakly, so the controller does not keep it alive. The processing manager is a
// plain pointer and has to outlive the controller.
PLAudioDeviceTapController::PLAudioDeviceTapController(Key, const std::shared_ptr<PLAudioDevice>& device,
                                                       PLAudioProcessingManager* processing)
    : ownerDevice_(device), processing_(processing)
{
}

// By now weak_from_this() gives nothing, so this path drops the backend and the taps but cannot
// remove the controller from the device or the loop. That needs a prepareToBeDeleted call while a
// shared owner still exists.
PLAudioDeviceTapController::~PLAudioDeviceTapController()
{
    if (!deleted())
        prepareToBeDeleted();
}

QString PLAudioDeviceTapController::waveTapNameForBaseName(const QString& baseName)
{
    return QStringLiteral("%1-Wave").arg(baseName);
}

QString PLAudioDeviceTapController::fftTapNameForBaseName(const QString& baseName)
{
    return QStringLiteral("%1-FFT").arg(baseName);
}

QString PLAudioDeviceTapController::baseName() const
{
    std::lock_guard g(objectLock_);
    return baseName_;
}

// The returned copy keeps the tap alive for the caller, even if an update replaces it right after
// the lock is released.
std::shared_ptr<PLTapSend> PLAudioDeviceTapController::rawTap() const
{
    std::lock_guard g(objectLock_);
    return rawTap_;
}

std::shared_ptr<PLTapSend> PLAudioDeviceTapController::fftTap() const
{
    std::lock_guard g(objectLock_);
    return fftTap_;
}

// Existing taps are renamed in place, so their receivers stay attached; a tap is created only
// where none exists. An empty base name changes nothing.
void PLAudioDeviceTapController::updateTapsToBaseName(const QString& baseName, const QString& subgroupTitle,
                                                      qint64 priority, const QImage& thumbnail, const QString& toolTip)
{
    if (baseName.isEmpty() || deleted())
        return;
    {
        std::lock_guard running(inputRunningLock_);
        std::shared_ptr<PLTapSend> current[2];
        {
            // The object lock covers just the copying. It is not recursive, so a tap that called
            // back into tapSendReceiversChanged while it was held would deadlock in rawTap().
            std::lock_guard g(objectLock_);
            baseName_ = baseName;
            current[0] = rawTap_;
            current[1] = fftTap_;
        }
        const QString names[2] = {waveTapNameForBaseName(baseName), fftTapNameForBaseName(baseName)};
        const qint64 types[2] = {PLTapType::AudioWave, PLTapType::AudioFFT};
        std::shared_ptr<PLTapSend> kept[2];
        for (int i = 0; i < 2; ++i) {
            if (const auto& tap = current[i]) {
                tap->setName(names[i]);
                // A rename can be refused, so the name is read back. On refusal kept[i] stays null
                // and the tap is dropped below.
                if (tap->name() == names[i]) {
                    tap->setSubgroupTitle(subgroupTitle);
                    tap->setSubgroupPriority(priority);
                    tap->setTapThumbnail(thumbnail);
                    tap->setToolTipString(toolTip);
                    kept[i] = tap;
                } else {
                    PLLog("\t\terr: audio tap \"%s\" not renamed to \"%s\", another tap has that name, %s",
                          qPrintable(tap->name()), qPrintable(names[i]), __func__);
                }
                // No replacement is tried in the same call, as the name is taken. The slot is then
                // empty, and a later update creates a tap there.
                continue;
            }
            kept[i] = PLTapSend::create(names[i], types[i], subgroupTitle, priority, thumbnail, toolTip);
            if (kept[i])
                kept[i]->setDelegate(shared_from_this());
            else
                PLLog("\t\terr: audio tap \"%s\" not made, another tap has that name, %s", qPrintable(names[i]), __func__);
        }
        {
            std::lock_guard g(objectLock_);
            rawTap_ = kept[0];
            fftTap_ = kept[1];
        }
        // Old taps are shut down only after the members have been swapped, so a new render pass
        // can no longer pick them up.
        for (int i = 0; i < 2; ++i)
            if (current[i] && current[i] != kept[i])
                current[i]->prepareToBeDeleted();
    }
    // A dropped tap can change the receiver count, so the running state is worked out again. The
    // weak pointer keeps a queued call from prolonging the controller's life or reaching one that
    // is gone.
    std::weak_ptr<PLAudioDeviceTapController> weak = weak_from_this();
    runOnMain([weak] {
        if (auto self = weak.lock())
            self->updateInputRunning();
    });
}

void PLAudioDeviceTapController::updateTapsToolTip(const QString& toolTip)
{
    if (deleted())
        return;
    for (const auto& tap : {rawTap(), fftTap()})
        if (tap)
            tap->setToolTipString(toolTip);
}

// The tap serves only as a signal: receivers of both taps are counted afresh, so a repeated notice
// changes nothing.
void PLAudioDeviceTapController::tapSendReceiversChanged(PLTapSend* tap)
{
    if (tap)
        updateInputRunning();
}

void PLAudioDeviceTapController::updateInputRunning()
{
    std::lock_guard running(inputRunningLock_);
    const auto owner = ownerDevice_.lock();
    qsizetype receivers = 0;
    for (const auto& tap : {rawTap(), fftTap()})
        if (tap)
            receivers += tap->receiverCount();
    // One receiver on either tap is enough: 0 on the wave and 2 on the FFT tap start the input,
    // and it stops when both are at 0. If the wish matches running_, neither branch is taken.
    const bool wanted = owner && !owner->deleted() && !deleted() && receivers > 0;
    const auto self = weak_from_this().lock();   // none while being destroyed
    if (wanted && !running_.load()) {
        // The backend comes first and the registration last, so converters for the input format
        // can be ready when the first buffer arrives.
        prepareAudioBackend();
        running_.store(true);
        if (self) {
            owner->addInputDelegate(self);
            processing_->addProcessor(self);
        }
    } else if (!wanted && running_.load()) {
        // Cleared before the teardown so that callbacks arriving from now on return at once.
        running_.store(false);
        teardownAudioBackend();
        if (self) {
            if (owner)
                owner->removeInputDelegate(self);
            // Done even when the device is already gone, as the loop is independent of it.
            processing_->removeProcessor(self);
        }
    }
}

void PLAudioDeviceTapController::prepareAudioBackend()
{
    auto chain = std::make_shared<DSPSignalFilterChain>();
    auto add = std::make_shared<DSPAddScalarFilter>();
    // Adding 1 and then multiplying by 127.5 maps -1 to 0, 0 to 127.5 (rounded to 128 in
    // waveformRow) and +1 to 255. The order of the two filters matters.
    add->setX(1.0f);
    add->setAlwaysCopy(true);
    auto multiply = std::make_shared<DSPMultiplyByScalarFilter>();
    multiply->setFactor(127.5f);
    chain->addFilter(add);
    chain->addFilter(multiply);
    {
        std::lock_guard g(objectLock_);
        // Has to be set before the converters are prepared below, since
        // prepareAudioConverterForSrcFormat publishes nothing while it is false. That method also
        // takes objectLock_ itself, so the lock must be released by then.
        backendReady_ = true;
        rawFilterChain_ = std::move(chain);
        fft_ = std::make_shared<PLAudioFFT>();
    }
    converters_.publish(nullptr);
    // The device's buffers come in its input format: converters for it are ready before the first.
    if (const auto owner = ownerDevice_.lock())
        if (const auto format = owner->inputFormat())
            prepareAudioConverterForSrcFormat(*format, std::max(owner->expectedMaxInputFrameCount(), PLAudioChannelFoldConverter::kDefaultFrameCapacity));
}

void PLAudioDeviceTapController::teardownAudioBackend()
{
    {
        std::lock_guard g(objectLock_);
        fft_.reset();
        // Cleared under the lock before null is published. A converter build on another thread has
        // then either published already, and is wiped below, or sees false and gives up, so
        // nothing stays published after a stop.
        backendReady_ = false;
        rawFilterChain_.reset();
    }
    converters_.publish(nullptr);
}

bool PLAudioDeviceTapController::prepareAudioConverterForSrcFormat(const PLAudioFormat& format, uint32_t inputFrameCapacity)
{
    const auto& sd = format.streamDescription;
    // Written as a negated comparison so that a NaN sample rate is rejected along with zero and
    // negative ones.
    if (sd.channelsPerFrame == 0 || !(sd.sampleRate > 0))
        return false;
    auto fold = PLAudioChannelFoldConverter::converterFromFormat(
        format, PLAudioChannelLayout::withTag(PLChannelLayoutTag::Mono), 1, inputFrameCapacity);
    if (!fold)
        return false;
    // The second stage takes the mono output of the first to the processing rate. Its input size
    // is at least 512 frames: 256 becomes 512, while 4096 stays.
    auto bac = PLBufferedAVAudioConverter::create(fold->outputFormat(),
                                                  PLAudioPCMBuffer::standardFormat(processing_->threadSampleRate(), 1),
                                                  std::max<uint32_t>(512, inputFrameCapacity), kBlockFrames);
    if (!bac)
        return false;
    bac->setPrerollAmount(0);
    std::lock_guard g(objectLock_);   // a stop in between publishes after this
    if (!backendReady_)
        return false;
    // Both converters go out as one constant object, so a reader never pairs the fold of one
    // format with the rate converter of another.
    converters_.publish(std::make_shared<const Converters>(Converters{std::move(fold), std::move(bac)}));
    return true;
}

// The processing loop: converters for what a device buffer asked for.
void PLAudioDeviceTapController::buildAskedConverters()
{
    const auto asked = askedFormat_.take();
    if (!asked)
        return;
    // The larger of the two sizes is used: a request for 480 frames on a device that expects up to
    // 4096 builds for 4096, which spares a rebuild when longer buffers follow.
    uint32_t capacity = asked->frames;
    if (auto owner = ownerDevice_.lock())
        capacity = std::max(capacity, owner->expectedMaxInputFrameCount());
    if (!prepareAudioConverterForSrcFormat(asked->format, capacity))
        PLLog("\t\terr: audio tap cannot convert %s, %s", qUtf8Printable(PLAudioFormatLogText(asked->format)), __func__);
    // Reached after a failed build too, so the request is closed either way.
    askedFormat_.done();
}

// The device's input thread: no lock, no allocation, no log.
void PLAudioDeviceTapController::audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer,
                                                                  const PLAudioTime* atTime)
{
    (void)device;
    if (deleted() || !running())
        return;
    // Loaded once, so the checks and the push below use the same pair even if new converters are
    // published meanwhile.
    const auto c = converters_.load();
    if (!c || !PLAudioFormatsMatch(c->fold->sourceFormat(), buffer.format()) || buffer.frameLength() > c->bac->maxInputFrames()
        || buffer.frameLength() > c->fold->frameCapacity()) {
        // Asks for the buffer's capacity, not its present length: 300 frames in a buffer for 512
        // ask for 512, so a fuller one fits next time.
        askedFormat_.ask(buffer.format(), buffer.frameCapacity());
        return;
    }
    if (const PLAudioPCMBuffer* mono = c->fold->createOutputFromBuffer(buffer))
        c->bac->pushAudioBuffer(*mono, atTime);
}

void PLAudioDeviceTapController::waveformRow(const float* shiftedSamples, uint32_t count, uint8_t* into)
{
    for (uint32_t i = 0; i < count; ++i) {
        const float v = shiftedSamples[i];
        // Non-finite values are sorted out before rounding, as lround has no defined result for
        // them. A sample of 0.5 arrives as 191.25 and gives 191; an overdriven 1.5 arrives as
        // 318.75 and is clamped to 255.
        into[i] = std::isfinite(v) ? uint8_t(std::clamp<long>(std::lround(v), 0, 255)) : 0;
    }
}

void PLAudioDeviceTapController::spectrumRow(const PLFFTResults& results, uint8_t* into)
{
    qsizetype i = 0;
    for (const QPointF& p : results.resultsArray) {
        // Full scale is 3: a value of 1.5 gives 0.5 and, cut off rather than rounded, 127. Values
        // of 3 and above give 255, negative ones 0.
        const double v = p.y() / 3.0;
        into[i++] = v > 0 ? uint8_t(std::min(v, 1.0) * 255.0) : 0;   // NaN reads 0
    }
}

void PLAudioDeviceTapController::publishRow(const std::shared_ptr<PLTapSend>& tap, const uint8_t* bytes, uint32_t width)
{
    const auto pool = PLMTLPool::global();
    if (!tap || !pool || width == 0)
        return;
    const auto image = pool->bufferBackedLum8TexSized(QSizeF(width, 1));
    const auto texture = image ? image->texture() : nullptr;
    const auto backing = texture ? texture->backingBuffer() : nullptr;
    // Guards the copy below, which writes exactly `width` bytes. With a single row no row stride
    // comes into it.
    if (!backing || backing->length() < width)
        return;
    std::memcpy(backing->contents(), bytes, width);
    backing->didModifyRange(0, width);
    // Stamped and handed over last, so the tap gets a texture whose row is complete.
    pool->timestampThis(image);
    tap->setBuffer(image);
}

void PLAudioDeviceTapController::doAudioThreadProcAtTime(const PLAudioTime& time)
{
    (void)time;
    if (deleted() || !running())
        return;
    // Runs before the load below, so converters built here already serve this pass.
    buildAskedConverters();
    const auto converters = converters_.load();
    const auto bac = converters ? converters->bac : nullptr;
    std::shared_ptr<DSPSignalFilterChain> chain;
    std::shared_ptr<PLAudioFFT> fft;
    std::shared_ptr<PLTapSend> raw, spectrum;
    {
        // These copies keep the backend and the taps alive for the whole pass, even if a stop or
        // an update resets the members meanwhile.
        std::lock_guard g(objectLock_);
        chain = rawFilterChain_;
        fft = fft_;
        raw = rawTap_;
        spectrum = fftTap_;
    }
    // Only whole blocks are rendered, at most one per call; a shorter remainder waits in the
    // converter for a later pass.
    if (!chain || !fft || !bac || bac->numberOfAvailableOutputFrames() < kBlockFrames)
        return;
    const PLAudioPCMBuffer* block = bac->getOutputAudioBufferWithFrameCount(kBlockFrames);
    if (!block)
        return;
    DSPPCMBufferView view;
    view.frameCapacity = block->frameCapacity();
    view.frameLength = block->frameLength();
    view.firstBufferData = block->floatChannelData()[0];
    view.firstBufferByteSize = uint64_t(block->frameLength()) * sizeof(float);
    auto signal = DSPSignalData::createWithAVAudioPCMBuffer(&view);
    if (!signal)
        return;
    signal->setSampleRate(float(processing_->threadSampleRate()));
    auto signalBuffer = DSPSignalBuffer::createWithChannels({signal});

    // One buffer serves both rows. publishRow copies the bytes out, so the waveform may overwrite
    // the spectrum afterwards.
    uint8_t row[kBlockFrames];
    if (auto results = fft->processSignalDataWithFFT(signal)) {
        const auto points = uint32_t(std::min<qsizetype>(results->resultsArray.size(), kBlockFrames));
        // spectrumRow writes every point it is given, so a result longer than the buffer is
        // skipped whole: 2048 points are capped to 1024, the sizes differ, and nothing is written.
        if (points == uint32_t(results->resultsArray.size())) {
            spectrumRow(*results, row);
            publishRow(spectrum, row, points);
        }
    }
    if (auto processed = chain->processSignalBuffer(signalBuffer)) {
        const auto first = processed->channelAtIndex(0);
        if (first && first->data()) {
            const auto count = uint32_t(std::min<uint64_t>(first->frameLength(), kBlockFrames));
            waveformRow(first->data(), count, row);
            publishRow(raw, row, count);
        }
    }
}

void PLAudioDeviceTapController::prepareToBeDeleted()
{
    // The exchange lets only the first call through. The flag also makes updateInputRunning below
    // choose to stop, whatever the receiver count.
    if (deleted_.exchange(true))
        return;
    std::lock_guard running(inputRunningLock_);
    // Has to come before updateInputRunning, whose teardown publishes null and would leave no
    // converter to reach here.
    if (const auto converters = converters_.load())
        converters->bac->prepareToBeDeleted();
    updateInputRunning();
    std::shared_ptr<PLTapSend> taps[2];
    {
        // The taps are moved out under the lock and shut down outside it, so that a callback from
        // them can still take it.
        std::lock_guard g(objectLock_);
        taps[0] = std::move(rawTap_);
        taps[1] = std::move(fftTap_);
    }
    for (const auto& tap : taps)
        if (tap)
            tap->prepareToBeDeleted();
}
