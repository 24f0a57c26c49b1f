#include "audio/LiveInputAudioProvider.h"

#include "audio/LIAPipeline.h"
#include "audio/LiveInputAudioLayerSource.h"
#include "audio/PLAudioChannelResolution.h"
#include "audio/PLAudioDevice.h"
#include "platform/audio/PLAudioChannelFold.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/SerialQueue.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

// ---- The loop guard's process-wide state

namespace {
struct LoopGuard {
    std::mutex lock;   // the registry, every provider's loop source stages and consumer stage, the walk, `pending`
    std::vector<LiveInputAudioProvider*> providers;   // live providers; each leaves before it is destroyed
    bool pending = false;
};
// One build queue serves every provider: builds are rare and short, and a queue of its own would
// keep a thread per layer.
SerialQueue& buildQueue()
{
    static SerialQueue* queue = new SerialQueue(QStringLiteral("com.palund.Mirx.LiveInputAudioProvider.build"));
    return *queue;
}

LoopGuard& loopGuard()
{
    static LoopGuard* guard = new LoopGuard();   // never destroyed: providers may outlive static teardown
    return *guard;
}

bool isFloat32(const PLAudioFormat& f)
{
    const auto& d = f.streamDescription;
    return d.formatID == PLAudioStreamBasicDescription::kFormatLinearPCM && (d.formatFlags & PLAudioStreamBasicDescription::kFlagIsFloat)
        && d.bitsPerChannel == 32;
}

bool stageSetsDiffer(const std::optional<LiveInputAudioProvider::StageSet>& a, const std::optional<LiveInputAudioProvider::StageSet>& b)
{
    if (!a || !b)
        return bool(a) != bool(b);
    if (a->size() != b->size())
        return true;
    for (const auto& old : *a) {
        auto o = old.lock();
        bool found = false;
        for (const auto& n : *b)
            if (n.lock() == o) {
                found = true;
                break;
            }
        if (!found)
            return true;
    }
    return false;
}

QString mapText(const QList<uint32_t>& map)
{
    QStringList s;
    for (auto v : map)
        s << QString::number(v);
    return QStringLiteral("[%1]").arg(s.join(QStringLiteral(", ")));
}
} // namespace

// ---- Life

std::shared_ptr<LiveInputAudioProvider> LiveInputAudioProvider::create()
{
    std::shared_ptr<LiveInputAudioProvider> p(new LiveInputAudioProvider());
    p->startUp();
    return p;
}

LiveInputAudioProvider::LiveInputAudioProvider()
    : receiver_(PLAudioSourceReceiver::create()),
      channelSelection_(PLAudioChannelSelection::automaticSelection())
{
    receiver_->setWantsEveryBuffer(true);
    receiver_->setKeepsMissingDevice(true);
    std::lock_guard g(loopGuard().lock);
    loopGuard().providers.push_back(this);
}

void LiveInputAudioProvider::startUp()
{
    receiver_->setDelegate(shared_from_this());
    PLAudioProcessingManager::defaultManager().addProcessor(shared_from_this());
    std::weak_ptr<LiveInputAudioProvider> weak = weak_from_this();
    loopObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        LiveInputAudioLoopStateChangedNotification, nullptr, [weak](const PLNotification&) {
            if (auto self = weak.lock())
                self->loopStateChangedNotification();
        }));
}

LiveInputAudioProvider::~LiveInputAudioProvider()
{
    if (!deleted_.load()) {
        PLLog("\t\tERR: %s- released without prepareToBeDeleted; detaching from here", __PRETTY_FUNCTION__);
        prepareToBeDeleted();
    }
}

void LiveInputAudioProvider::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    loopObserver_.reset();
    receiver_->setDelegate(nullptr);   // waits out a buffer under way
    receiver_->switchToDeviceMode(PLAudioSourceReceiver::NoDevice);
    receiver_->prepareToBeDeleted();
    if (auto self = weak_from_this().lock())
        PLAudioProcessingManager::defaultManager().removeProcessor(self);
    bool hadStages = false;
    {
        auto& guard = loopGuard();
        std::lock_guard g(guard.lock);
        hadStages = bool(loopSourceStages_);
        loopSourceStages_.reset();
        std::erase(guard.providers, this);
    }
    loopBlocked_.store(false);
    if (hadStages)
        runOnMain([] { NotificationCenter::defaultCenter().post(LiveInputAudioLoopStateChangedNotification); });
    std::shared_ptr<LIAPipeline> old;
    {
        std::lock_guard g(stateLock_);
        old = pipeline_.load();
        pipeline_.publish(nullptr);
    }
    if (old)
        old->retire();
}

QString LiveInputAudioProvider::description() const
{
    return QStringLiteral("<LiveInputAudioProvider %1>").arg(receiver_->deviceName());
}

// ---- Device choice

void LiveInputAudioProvider::useDeviceWithUID(const QString& uid, const QString& name)
{
    if (deleted_.load())
        return;
    if (uid.isEmpty() && name.isEmpty()) {
        useNoDevice();
        return;
    }
    receiver_->switchToDeviceWithUID(uid, name);
}

void LiveInputAudioProvider::useNoDevice() { receiver_->switchToDeviceMode(PLAudioSourceReceiver::NoDevice); }

QString LiveInputAudioProvider::deviceUID() const { return receiver_->deviceUID(); }
QString LiveInputAudioProvider::deviceName() const { return receiver_->deviceName(); }
bool LiveInputAudioProvider::deviceIsMissing() const { return receiver_->deviceIsMissing(); }
bool LiveInputAudioProvider::deviceAttached() const { return receiver_->audioDevice() != nullptr; }

uint32_t LiveInputAudioProvider::sourceChannelCount() const
{
    if (uint32_t seen = seenChannelCount_.load())
        return seen;
    if (auto d = receiver_->audioDevice())
        if (auto f = d->inputFormat())
            return f->streamDescription.channelsPerFrame;
    return 0;
}

bool LiveInputAudioProvider::hasAudio() const
{
    return !deleted_.load() && deviceAttached() && !deviceIsMissing() && !loopBlocked_.load() && receivedAudioSinceAttach_.load();
}

PLAudioChannelSelection::Ptr LiveInputAudioProvider::inputChannelSelection() const
{
    std::lock_guard g(stateLock_);
    return channelSelection_;
}

void LiveInputAudioProvider::setInputChannelSelection(const PLAudioChannelSelection::Ptr& selection)
{
    auto next = selection ? selection : PLAudioChannelSelection::automaticSelection();
    std::lock_guard g(stateLock_);
    if (PLAudioChannelSelectionsEqual(next, channelSelection_))
        return;
    channelSelection_ = next;
    needsRebuild_.store(true);
}

std::shared_ptr<LayerAudioStage> LiveInputAudioProvider::consumerStage() const
{
    std::lock_guard g(loopGuard().lock);
    return consumerStage_.lock();
}

void LiveInputAudioProvider::setConsumerStage(const std::shared_ptr<LayerAudioStage>& stage)
{
    bool changed = false;
    {
        std::lock_guard g(loopGuard().lock);
        changed = consumerStage_.lock() != stage;
        consumerStage_ = stage;
    }
    // A stage given after the device must be judged too.
    if (changed && !deleted_.load())
        _evaluateLoop();
}

// ---- Output side settings

std::optional<PLAudioFormat> LiveInputAudioProvider::audioOutputFormat() const
{
    std::lock_guard g(stateLock_);
    return outputFormat_;
}

void LiveInputAudioProvider::setAudioOutputFormat(const PLAudioFormat& format)
{
    if (deleted_.load())
        return;
    if (!isFloat32(format)) {
        const QString text = PLAudioFormatLogText(format);
        bool log = false;
        {
            std::lock_guard g(stateLock_);
            if (text != outputFormatComplaint_) {
                outputFormatComplaint_ = text;
                log = true;
            }
        }
        if (log)
            PLLog("\t\terr: %s refused %s (Float32 only)", __func__, qPrintable(text));
        return;
    }
    std::lock_guard g(stateLock_);
    if (!outputFormat_ || outputFormat_->streamDescription.sampleRate != format.streamDescription.sampleRate)
        needsRebuild_.store(true);
    outputFormat_ = format;
    outputRate_.store(format.streamDescription.sampleRate);
    hasOutputFormat_.store(true);
}

std::shared_ptr<const PLAudioOutputRouting> LiveInputAudioProvider::audioOutputRouting() const
{
    std::lock_guard g(stateLock_);
    return routing_;
}

void LiveInputAudioProvider::setAudioOutputRouting(const std::shared_ptr<const PLAudioOutputRouting>& routing)
{
    if (deleted_.load())
        return;
    std::lock_guard g(stateLock_);
    routing_ = routing;
    routingMap_.publish(std::make_shared<const PLAudioRoutingMap>(PLAudioRoutingMapFromRouting(routing.get())));
    awaitingRoute_.store(false);
    const uint32_t mix = routing ? routing->mixChannelCount() : 2;
    const auto pipeline = pipeline_.load();
    if (pipeline && pipeline->mixChannelCount() != std::max<uint32_t>(mix, 1))
        needsRebuild_.store(true);
}

// ---- Device side

void LiveInputAudioProvider::tellDelegateAvailability()
{
    std::weak_ptr<LiveInputAudioProvider> weak = weak_from_this();
    runOnMain([weak] {
        auto self = weak.lock();
        if (!self || self->deleted_.load())
            return;
        if (auto d = self->delegate())
            d->liveInputAudioProviderAvailabilityChanged(self.get());
        if (self->receivedAudioSinceAttach_.load())
            self->awaitingRoute_.store(false);
    });
}

void LiveInputAudioProvider::audioReceiverDeviceChanged(PLAudioSourceReceiver* receiver)
{
    (void)receiver;
    if (deleted_.load())
        return;
    _evaluateLoop();
    auto device = receiver_->audioDevice();
    bool same = false;
    {
        std::lock_guard g(stateLock_);
        auto last = lastDevice_.lock();
        same = device && last == device;
        lastDevice_ = device;
        if (!same) {
            seenFormat_.reset();
            publishedSeenFormat_.publish(nullptr);
        }
    }
    if (same) {
        resyncPending_.store(true);
        return;
    }
    resyncPending_.store(true);
    awaitingRoute_.store(true);
    needsRebuild_.store(true);
    receivedAudioSinceAttach_.store(false);
    seenChannelCount_.store(0);
    tellDelegateAvailability();
}

void LiveInputAudioProvider::audioReceiver(PLAudioSourceReceiver* receiver, const PLAudioPCMBuffer& buffer, const PLAudioTime* time)
{
    // The device's input thread: no lock, no allocation, no log.
    (void)receiver, (void)time;
    if (deleted_.load(std::memory_order_relaxed) || buffer.frameLength() == 0 || buffer.channelCount() == 0)
        return;
    // A device the loop guard has not judged yet (the receiver had not reported it) plays nothing
    // until the processing loop judges it.
    if (receiver_->boundDeviceIdentity() != loopEvaluatedDevice_.load())
        return;
    const uint32_t channels = buffer.channelCount();
    const uint32_t oldChannels = seenChannelCount_.exchange(channels);
    const auto seen = publishedSeenFormat_.load();
    if (!seen || !PLAudioFormatIsEqual(*seen, buffer.format()))
        seenFormatAsked_.ask(buffer.format(), buffer.frameLength());
    if (!receivedAudioSinceAttach_.exchange(true) || oldChannels != channels)
        availabilityAsked_.store(true);

    if (loopBlocked_.load() || !hasOutputFormat_.load() || awaitingRoute_.load())
        return;

    const auto pipeline = pipeline_.load();
    if (!needsRebuild_.load() && pipeline && PLAudioFormatIsEqual(pipeline->sourceFormat(), buffer.format())
        && pipeline->maxInputFrames() >= buffer.frameLength()) {
        if (resyncPending_.exchange(false)) {
            renderedSinceResync_.store(false);
            pipeline->clearInputBuffer();
            clearGeneration_.fetch_add(1);
        }
        if (pipeline->numberOfAvailableOutputFrames() > pipeline->overrunGateFrames()) {
            renderedSinceResync_.store(false);
            pipeline->clearInputBuffer();
            clearGeneration_.fetch_add(1);
        }
        pipeline->pushAudioBuffer(buffer);
        return;
    }
    rebuildAsked_.ask(buffer.format(), buffer.frameLength());
}

void LiveInputAudioProvider::doAudioThreadProcAtTime(const PLAudioTime&)
{
    takeAudioThreadAsks();
}

// The processing loop (or a test): what the input thread asked for.
void LiveInputAudioProvider::takeAudioThreadAsks()
{
    if (deleted_.load())
        return;
    std::lock_guard asks(askLock_);
    if (receiver_->boundDeviceIdentity() != loopEvaluatedDevice_.load())
        _evaluateLoop();
    if (const auto seen = seenFormatAsked_.take()) {
        bool layoutChanged = false;
        {
            std::lock_guard g(stateLock_);
            layoutChanged = seenFormat_ && seenFormat_->channelLayout != seen->format.channelLayout;
            seenFormat_ = seen->format;
            publishedSeenFormat_.publish(std::make_shared<const PLAudioFormat>(seen->format));
        }
        seenFormatAsked_.done();
        if (layoutChanged)
            availabilityAsked_.store(true);
    }
    if (availabilityAsked_.exchange(false))
        tellDelegateAvailability();
    if (const auto asked = rebuildAsked_.take()) {
        uint32_t maxFrames = asked->frames;
        if (auto d = receiver_->audioDevice())
            maxFrames = std::max(maxFrames, d->expectedMaxInputFrameCount());
        requestRebuild(asked->format, maxFrames, needsRebuild_.load());
        rebuildAsked_.done();
    }
}

// ---- Pipelines

void LiveInputAudioProvider::requestRebuild(const PLAudioFormat& inputFormat, uint32_t maxInputFrames, bool outputSideChanged)
{
    uint64_t generation = 0;
    bool schedule = true;
    {
        std::lock_guard g(stateLock_);
        if (buildQueued_ && PLAudioFormatIsEqual(queuedInputFormat_, inputFormat) && queuedMaxInputFrames_ >= maxInputFrames)
            schedule = false;
        else if (!outputSideChanged && buildInFlight_ && PLAudioFormatIsEqual(inFlightInputFormat_, inputFormat)
                 && inFlightMaxInputFrames_ >= maxInputFrames)
            schedule = false;
        if (schedule) {
            generation = buildGeneration_.fetch_add(1) + 1;
            buildQueued_ = true;
            queuedInputFormat_ = inputFormat;
            queuedMaxInputFrames_ = maxInputFrames;
        }
        if (outputSideChanged)
            needsRebuild_.store(false);
    }
    if (!schedule)
        return;
    std::weak_ptr<LiveInputAudioProvider> weak = weak_from_this();
    buildQueue().async([weak, generation, inputFormat, maxInputFrames] {
        if (auto self = weak.lock())
            self->build(generation, inputFormat, maxInputFrames);
    });
}

void LiveInputAudioProvider::build(uint64_t generation, PLAudioFormat inputFormat, uint32_t maxInputFrames)
{
    if (deleted_.load())
        return;
    std::optional<PLAudioFormat> outputFormat;
    std::shared_ptr<const PLAudioOutputRouting> routing;
    PLAudioChannelSelection::Ptr selection;
    uint32_t maxOutputFrames = 0;
    {
        std::lock_guard g(stateLock_);
        if (buildGeneration_.load() != generation)
            return;
        buildQueued_ = false;
        buildInFlight_ = true;
        inFlightInputFormat_ = inputFormat;
        inFlightMaxInputFrames_ = maxInputFrames;
        outputFormat = outputFormat_;
        routing = routing_;
        selection = channelSelection_;
        maxOutputFrames = ioFrameCapacity_.load();
        if (maxOutputFrames == 0)
            maxOutputFrames = 512;
        inFlightOutputRate_ = outputFormat ? outputFormat->streamDescription.sampleRate : 0;
        inFlightMaxOutputFrames_ = maxOutputFrames;
    }
    auto made = makePipeline(inputFormat, maxInputFrames, outputFormat, routing, selection, maxOutputFrames);
    std::shared_ptr<LIAPipeline> old;
    {
        std::lock_guard g(stateLock_);
        buildInFlight_ = false;
        if (made) {
            if (deleted_.load()) {
                made->retire();
            } else {
                old = pipeline_.load();
                pipeline_.publish(made);
                renderedSinceResync_.store(false);
            }
        }
    }
    if (old)
        old->retire();
}

std::shared_ptr<LIAPipeline> LiveInputAudioProvider::makePipeline(const PLAudioFormat& inputFormat, uint32_t maxInputFrames,
                                                                  const std::optional<PLAudioFormat>& outputFormat,
                                                                  const std::shared_ptr<const PLAudioOutputRouting>& routing,
                                                                  const PLAudioChannelSelection::Ptr& selection,
                                                                  uint32_t maxOutputFrames)
{
    if (!outputFormat)
        return nullptr;
    const uint32_t m = routing ? routing->mixChannelCount() : 2;
    const uint32_t mixChannels = std::max<uint32_t>(m, 1);
    std::optional<PLAudioChannelLayout> mixLayout;
    if (m < 2)
        mixLayout = PLAudioChannelLayout::withTag(PLChannelLayoutTag::Mono);
    else if (m == 2)
        mixLayout = PLAudioChannelLayout::withTag(PLChannelLayoutTag::Stereo);
    else if (m <= PLAudioPCMBuffer::kMaxChannels)
        mixLayout = PLAudioChannelLayout::withTag(PLChannelLayoutTag::DiscreteInOrder | m);
    std::optional<PLAudioFormat> mixFormat;
    if (mixLayout) {
        PLAudioFormat standard = PLAudioPCMBuffer::standardFormat(outputFormat->streamDescription.sampleRate, mixChannels);
        mixFormat = PLAudioFormat::create(standard.streamDescription, mixLayout);
    }

    std::shared_ptr<const PLAudioChannelFold> fold;
    const int c = int(inputFormat.streamDescription.channelsPerFrame);
    if (mixLayout) {
        const auto selected = (selection ? selection : PLAudioChannelSelection::automaticSelection())
                                  ->resolutionForInputChannelCount(uint64_t(c), PLChannelLayoutTag::Stereo);
        const auto map = selected ? selected->inputChannelMap() : nullptr;
        if (map && !map->isEmpty()) {
            const int n = int(map->size());
            if (n <= 2) {
                fold = PLAudioChannelFold::foldSelectingChannels(*map, c, *mixLayout);
                if (!fold && n == 2)
                    fold = PLAudioChannelFold::foldSelectingChannels({map->first()}, c, *mixLayout);
            } else if (c > 0) {
                std::optional<PLAudioChannelLayout> layout = PLAudioChannelLayout::withTag(selected->inputLayoutTag());
                if (PLAudioChannelLayoutNumberOfChannels(*layout) != n)
                    layout.reset();
                if (auto part = PLAudioChannelFold::foldFromChannelLayout(layout, n, *mixLayout, 0))
                    fold = PLAudioChannelFold::foldOfSelectedChannels(*part, *map, c);
            }
            if (!fold)
                PLLog("\t\terr: %s couldn't fold channels %s of %s", __func__, qPrintable(mapText(*map)),
                      qPrintable(PLAudioFormatLogText(inputFormat)));
        }
        if (!fold)
            fold = PLAudioChannelFold::foldFromChannelLayout(inputFormat.channelLayout, c, *mixLayout, 0);
    }
    if (!mixFormat) {
        PLLog("\t\terr: %s couldn't make a %u-channel mix format", __func__, mixChannels);
        return nullptr;
    }
    if (!fold) {
        PLLog("\t\terr: %s couldn't fold %s to %u channels", __func__, qPrintable(PLAudioFormatLogText(inputFormat)), mixChannels);
        return nullptr;
    }
    return LIAPipeline::create(inputFormat, fold, *mixFormat, maxInputFrames, maxOutputFrames);
}

void LiveInputAudioProvider::waitForBuilds()
{
    takeAudioThreadAsks();
    buildQueue().sync([] {});
}

// ---- Rendering (the stage's output thread)

bool LiveInputAudioProvider::renderAudioToBuffer(PLAudioPCMBuffer& b, const PLAudioTime* atTime)
{
    // The stage's output thread: no lock, no allocation, no log.
    (void)atTime;
    if (deleted_.load(std::memory_order_relaxed))
        return false;
    const auto pipeline = pipeline_.load();
    const PLAudioRoutingMap map = *routingMap_.load();
    if (!pipeline || needsRebuild_.load())
        return false;
    const uint32_t n = b.frameLength();
    if (n == 0 || !isFloat32(b.format()))
        return false;
    if (b.frameCapacity() != ioFrameCapacity_.load())
        ioFrameCapacity_.store(b.frameCapacity());
    const double rate = b.format().streamDescription.sampleRate;
    if (rate != pipeline->mixFormat().streamDescription.sampleRate || n > pipeline->maxOutputFrames()) {
        const bool coming = (buildInFlight_.load() && inFlightOutputRate_.load() == rate && inFlightMaxOutputFrames_.load() >= n)
                            || (buildQueued_.load() && outputRate_.load() == rate);
        if (!coming)
            needsRebuild_.store(true);
        return false;
    }
    const uint64_t clears = clearGeneration_.load();
    if (pipeline.get() != ioCarryPipeline_ || clears != ioCarryClearGeneration_) {
        ioCarryPipeline_ = pipeline.get();
        ioCarryClearGeneration_ = clears;
        ioCarryOffset_ = 0;
        ioCarryFill_ = 0;
    }
    PLAudioPCMBuffer& scratch = pipeline->scratch();
    PLAudioPCMBuffer& assembly = pipeline->assembly();
    const uint32_t mix = pipeline->mixChannelCount();
    uint32_t assembled = 0;
    while (assembled < n) {
        if (ioCarryOffset_ >= ioCarryFill_) {
            const uint32_t written = pipeline->writeOutputToScratch(n - assembled);
            if (written == 0) {
                ioCarryOffset_ = 0;
                ioCarryFill_ = 0;
                if (renderedSinceResync_.exchange(false))
                    resyncPending_.store(true);
                return false;
            }
            ioCarryOffset_ = 0;
            ioCarryFill_ = written;
        }
        const uint32_t take = std::min(n - assembled, ioCarryFill_ - ioCarryOffset_);
        for (uint32_t c = 0; c < mix; ++c)
            std::memcpy(assembly.floatChannelData()[c] + assembled, scratch.floatChannelData()[c] + ioCarryOffset_,
                        sizeof(float) * take);
        assembled += take;
        ioCarryOffset_ += take;
    }
    assembly.setFrameLength(n);
    renderedSinceResync_.store(true);

    const uint32_t outChannels = b.channelCount();
    float* const* out = b.floatChannelData();
    for (uint32_t c = 0; c < outChannels; ++c) {
        if (!out[c])
            return false;
        std::memset(out[c], 0, sizeof(float) * n);
    }
    const uint32_t count = std::min<uint32_t>(map.mixChannelCount, PLAudioRoutingMap::kMaxChannels);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t d = map.destChannels[i];
        if (d < 0 || uint32_t(d) >= outChannels || i >= mix)
            continue;
        std::memcpy(out[d], assembly.floatChannelData()[i], sizeof(float) * n);
    }
    return true;
}

uint32_t LiveInputAudioProvider::nativeAudioLayoutTag() const
{
    const uint32_t seen = seenChannelCount_.load();
    if (seen == 1)
        return PLChannelLayoutTag::Mono;
    std::optional<PLAudioFormat> seenFormat;
    PLAudioChannelSelection::Ptr selection;
    {
        std::lock_guard g(stateLock_);
        seenFormat = seenFormat_;
        selection = channelSelection_;
    }
    if (seen && selection && !selection->isAutomatic() && selection->isSatisfiedByChannelCount(seen))
        return selection->channelCount() == 1 ? PLChannelLayoutTag::Mono : PLChannelLayoutTag::Stereo;
    if (seen < 3)
        return PLChannelLayoutTag::Stereo;
    if (seenFormat && seenFormat->streamDescription.channelsPerFrame == seen && seenFormat->channelLayout) {
        std::optional<uint32_t> tag;
        if (seenFormat->channelLayout->tag != PLChannelLayoutTag::UseChannelDescriptions
            && seenFormat->channelLayout->tag != PLChannelLayoutTag::UseChannelBitmap)
            tag = seenFormat->channelLayout->tag;
        else
            tag = PLAudioChannelLayoutTagForLayout(*seenFormat->channelLayout);
        if (tag && *tag && (*tag & 0xffff) == seen)
            return *tag;
    }
    return PLChannelLayoutTag::DiscreteInOrder | seen;
}

// ---- Feedback-loop guard

std::optional<LiveInputAudioProvider::StageSet> LiveInputAudioProvider::_sourceStagesOfDevice(PLAudioDevice* device)
{
    auto* source = dynamic_cast<LiveInputAudioLayerSource*>(device);
    if (!source)
        return std::nullopt;
    StageSet set;
    for (const auto& s : source->layerAudioStages())
        if (s)
            set.append(s);
    return set;
}

bool LiveInputAudioProvider::stageWouldLoopWithDevice(const std::shared_ptr<LayerAudioStage>& stage,
                                                      const std::shared_ptr<PLAudioDevice>& device,
                                                      const LiveInputAudioProvider* ignoringProvider)
{
    if (!stage)
        return false;
    auto stages = _sourceStagesOfDevice(device.get());
    if (!stages || stages->isEmpty())
        return false;
    std::lock_guard g(loopGuard().lock);
    return _walkFromStages(*stages, stage.get(), ignoringProvider);
}

bool LiveInputAudioProvider::_walkFromStages(const StageSet& start, const LayerAudioStage* target,
                                             const LiveInputAudioProvider* ignoringProvider)
{
    if (!target || start.isEmpty())
        return false;
    std::vector<std::shared_ptr<LayerAudioStage>> stack;
    for (const auto& s : start)
        if (auto strong = s.lock())
            stack.push_back(strong);
    std::unordered_set<const LayerAudioStage*> visited;
    while (!stack.empty()) {
        auto b = stack.back();
        stack.pop_back();
        if (b.get() == target)
            return true;
        if (!visited.insert(b.get()).second)
            continue;
        for (LiveInputAudioProvider* m : loopGuard().providers) {
            if (m == ignoringProvider || m->deleted_.load() || m->loopBlocked_.load() || !m->loopSourceStages_
                || m->loopSourceStages_->isEmpty())
                continue;
            if (m->consumerStage_.lock() != b)
                continue;
            for (const auto& s : *m->loopSourceStages_)
                if (auto strong = s.lock())
                    stack.push_back(strong);
        }
    }
    return false;
}

void LiveInputAudioProvider::_evaluateLoop()
{
    auto device = deleted_.load() ? nullptr : receiver_->audioDevice();
    auto stages = _sourceStagesOfDevice(device.get());
    bool blocked = false, oldBlocked = false, schedule = false;
    {
        auto& guard = loopGuard();
        std::lock_guard g(guard.lock);
        auto target = consumerStage_.lock();
        if (!stages)
            blocked = false;
        else if (!target)
            blocked = true;
        else
            blocked = _walkFromStages(*stages, target.get(), this);
        const bool changedStages = stageSetsDiffer(loopSourceStages_, stages);
        loopSourceStages_ = stages;
        oldBlocked = loopBlocked_.exchange(blocked);
        loopEvaluatedDevice_.store(device.get());
        if ((blocked != oldBlocked || changedStages) && !guard.pending) {
            guard.pending = true;
            schedule = true;
        }
    }
    if (schedule)
        runOnMain([] {
            {
                std::lock_guard g(loopGuard().lock);
                loopGuard().pending = false;
            }
            NotificationCenter::defaultCenter().post(LiveInputAudioLoopStateChangedNotification);
        });
    if (blocked != oldBlocked)
        tellDelegateAvailability();
}

void LiveInputAudioProvider::loopStateChangedNotification()
{
    if (deleted_.load())
        return;
    bool hasStages = false;
    {
        std::lock_guard g(loopGuard().lock);
        hasStages = bool(loopSourceStages_);
    }
    if (hasStages)
        _evaluateLoop();
}
