#include "plugins/audioanalysis/models/AudioAnalysisEngine.h"

#include "plugins/audioanalysis/models/AABlockAnalyser.h"
#include "plugins/audioanalysis/models/AAFFTDS.h"
#include "plugins/audioanalysis/models/AADispatch.h"
#include "plugins/audioanalysis/models/AAInputDelegate.h"
#include "plugins/audioanalysis/models/AAInputFold.h"
#include "plugins/audioanalysis/models/AAPlayThruOutput.h"
#include "plugins/audioanalysis/models/AAPlayThruRoute.h"

#include "audio/PLAudioBiquadFilterArray.h"
#include "audio/PLAudioChannelSelection.h"
#include "audio/PLAudioDeviceTapController.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioFFT.h"
#include "audio/PLAudioManager.h"
#include "control/routing/PLTapSend.h"
#include "control/routing/PLTapType.h"
#include "control/routing/PLTapTypeInfo.h"
#include "platform/audio/PLAudioChannelFold.h"
#include "platform/audio/PLAudioChannelFoldConverter.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioPCMBufferVolume.h"
#include "platform/audio/PLBufferedAVAudioConverter.h"
#include "platform/basics/PLThreadLoop.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <shared_mutex>
#include <vector>

namespace {

const QString kPeakFrequency = QStringLiteral("Peak Frequency");
const QString kPeakFrequencyMagnitude = QStringLiteral("Peak Frequency Magnitude");
const QString kFFTDelta = QStringLiteral("FFT Delta");
const QString kAudioLevel = QStringLiteral("Audio Level");
const QString kSubgroup = QStringLiteral("Audio Analysis");
constexpr qint64 kTapPriority = 2;

// The engines the class loop ticks, in creation order; dead ones drop out at the next tick.
struct ClassLoop {
    std::shared_mutex lock;
    std::vector<std::weak_ptr<AudioAnalysisEngine>> engines;
    std::unique_ptr<PLThreadLoop> loop;
};

ClassLoop& classLoop()
{
    static ClassLoop c;
    return c;
}

void joinClassLoop(const std::shared_ptr<AudioAnalysisEngine>& engine)
{
    ClassLoop& c = classLoop();
    std::unique_lock g(c.lock);
    c.engines.push_back(engine);
    if (!c.loop) {
        c.loop = std::make_unique<PLThreadLoop>(1.0 / 60.0, [] { AudioAnalysisEngine::threadedCallbackAADS(); });
        c.loop->start();
    }
}

void leaveClassLoop(const AudioAnalysisEngine* engine)
{
    ClassLoop& c = classLoop();
    std::unique_lock g(c.lock);
    std::erase_if(c.engines, [engine](const std::weak_ptr<AudioAnalysisEngine>& w) {
        const auto e = w.lock();
        return !e || e.get() == engine;
    });
}

std::shared_ptr<OSCNode> makeNode(const QString& address, int type)
{
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
    if (node)
        node->setNodeType(OSCNodeType(type));
    return node;
}

} // namespace

QString AudioAnalysisEngine::unavailableChannelToolTip()
{
    return QStringLiteral("This device doesn't have this channel. All of its channels are analyzed until it does.");
}

std::shared_ptr<AudioAnalysisEngine> AudioAnalysisEngine::create(const QString& pluginName, bool join)
{
    auto engine = std::make_shared<AudioAnalysisEngine>(Key(), pluginName);
    engine->inputDelegate_ = std::make_shared<AAInputDelegate>(engine.get(), engine);
    engine->setPluginName(pluginName);
    engine->prepareDefaultFilters();
    engine->_observe();
    if (join)
        joinClassLoop(engine);
    return engine;
}

AudioAnalysisEngine::AudioAnalysisEngine(Key, const QString& pluginName)
    : playThru_(std::make_shared<AAPlayThruOutput>())
{
    pluginName_ = pluginName;
    makeNode(_address(QString()), OSCNodeDirectory);
    const auto freq = makeNode(_address(kPeakFrequency), OSCNodeTypeFloat);
    const auto mag = makeNode(_address(kPeakFrequencyMagnitude), OSCNodeTypeFloat);
    const auto diff = makeNode(_address(kFFTDelta), OSCNodeTypeFloat);
    if (const auto level = makeNode(_address(kAudioLevel), OSCNodeTypeFloat))
        audioLevelNode_.setZWRObject(level);
    fft_ = std::make_shared<AAFFTDS>(freq, mag, diff);
    AABlockAnalyserHost& host = *this;   // a private base: converted here, where it is reachable
    analyser_ = std::make_unique<AABlockAnalyser>(host, *fft_, filterBank_);
}

AudioAnalysisEngine::~AudioAnalysisEngine()
{
    if (!deleted())
        prepareToBeDeleted();
}

QString AudioAnalysisEngine::_address(const QString& leaf) const
{
    std::lock_guard g(lock_);
    return leaf.isEmpty() ? QStringLiteral("/%1").arg(pluginName_) : QStringLiteral("/%1/%2").arg(pluginName_, leaf);
}

void AudioAnalysisEngine::setDelegate(const std::weak_ptr<AudioAnalysisEngineDelegate>& delegate)
{
    std::lock_guard g(lock_);
    delegate_ = delegate;
}

void AudioAnalysisEngine::_observe()
{
    auto& center = NotificationCenter::defaultCenter();
    std::weak_ptr<AudioAnalysisEngine> weak = weak_from_this();
    observers_.append(center.addObserver(QStringLiteral("PresetStartNotification"), nullptr, [weak](const PLNotification&) {
        if (auto e = weak.lock())
            e->setRestoringPreset(true);
    }));
    observers_.append(center.addObserver(QStringLiteral("PresetDoneNotification"), nullptr, [weak](const PLNotification&) {
        if (auto e = weak.lock())
            e->setRestoringPreset(false);
    }));
    observers_.append(center.addMainThreadObserver(PLAudioDevicesChangedNotification, nullptr, [weak](const PLNotification&) {
        if (auto e = weak.lock())
            e->_devicesChangedNote();
    }));
    observers_.append(center.addMainThreadObserver(PLAudioDeviceRenamedNotification, nullptr, [weak](const PLNotification& n) {
        auto e = weak.lock();
        if (!e || e->deleted())
            return;
        {
            std::lock_guard g(e->lock_);
            const QString oldUID = n.userInfo.value(QStringLiteral("oldUID")).toString();
            if (n.object == e->inputDevice_.get() || (!oldUID.isEmpty() && e->deviceUID_ == oldUID)) {
                e->deviceUID_ = n.userInfo.value(QStringLiteral("newUID")).toString();
                e->deviceName_ = n.userInfo.value(QStringLiteral("newName")).toString();
            }
        }
        e->_tellDevicesChanged();
    }));
    observers_.append(center.addMainThreadObserver(PLAudioDefaultOutputDeviceChangedNotification, nullptr, [weak](const PLNotification&) {
        auto e = weak.lock();
        if (!e || e->deleted() || e->outputDeviceName() != kDefaultOutputName)
            return;
        const auto now = PLAudioManager::defaultManager().defaultOutputDevice();
        if (now && now != e->playThru_->device() && e->playThru_->running())
            e->route_.resolve();
        e->_tellDevicesChanged();
    }));
}

// ---- name and taps

QString AudioAnalysisEngine::pluginName() const
{
    std::lock_guard g(lock_);
    return pluginName_;
}

void AudioAnalysisEngine::setPluginName(const QString& name)
{
    if (deleted() || name.isEmpty())
        return;
    std::shared_ptr<PLTapSend> taps[2];
    {
        std::lock_guard g(lock_);
        if (pluginName_ != name)
            OSCAddressSpace::mainAddressSpace()->renameAddress(QStringLiteral("/%1").arg(pluginName_), QStringLiteral("/%1").arg(name));
        pluginName_ = name;
        taps[0] = rawTap_;
        taps[1] = fftTap_;
    }
    const QString names[2] = {QStringLiteral("%1-Wave").arg(name), QStringLiteral("%1-FFT").arg(name)};
    const qint64 types[2] = {PLTapType::AudioWave, PLTapType::AudioFFT};
    for (int i = 0; i < 2; ++i) {
        if (taps[i]) {
            taps[i]->setName(names[i]);
            continue;
        }
        taps[i] = PLTapSend::create(names[i], types[i], kSubgroup, kTapPriority,
                                    ImageForSymbolOrImageName(QStringLiteral("chart.bar.xaxis")), QString());
        if (!taps[i])
            PLLog("\t\terr: %s, tap \"%s\" not made, another tap has that name", __func__, qPrintable(names[i]));
    }
    std::lock_guard g(lock_);
    rawTap_ = taps[0];
    fftTap_ = taps[1];
}

std::shared_ptr<PLTapSend> AudioAnalysisEngine::rawTap() const
{
    std::lock_guard g(lock_);
    return rawTap_;
}

std::shared_ptr<PLTapSend> AudioAnalysisEngine::fftTap() const
{
    std::lock_guard g(lock_);
    return fftTap_;
}

// ---- filters

std::shared_ptr<AABiquadDS> AudioAnalysisEngine::makeFilterNamed(const QString& name)
{
    return AABiquadDS::createWithNode(makeNode(_address(name), OSCNodeTypeFloat));
}

void AudioAnalysisEngine::resetDisplayValues()
{
    for (const auto& f : filterBank_.filters())
        f->resetDisplayPeak();
    analyser_->resetDisplayValues();
}

void AudioAnalysisEngine::setUIItemDescription(const QString& description)
{
    for (const auto& f : filterBank_.filters())
        f->setUIItemDescription(description);
}

void AudioAnalysisEngine::_filtersChanged()
{
    if (const auto d = _delegate())
        d->analysisFiltersChanged();
}

std::shared_ptr<AudioAnalysisEngineDelegate> AudioAnalysisEngine::_delegate() const
{
    std::lock_guard g(lock_);
    return delegate_.lock();
}

void AudioAnalysisEngine::_tellDevicesChanged()
{
    if (const auto d = _delegate())
        d->analysisDevicesChanged();
}

// ---- gain, on and off

void AudioAnalysisEngine::setGain(double gain)
{
    if (std::isnan(gain)) {
        PLLog("\t\terr: %s, gain is not a number, kept %g", __func__, gain_.load());
        return;
    }
    gain_.store(std::clamp(gain, 0.0, kMaxGain));
    playThru_->setVolume(float(gain_.load()));
}

void AudioAnalysisEngine::setOn(bool on)
{
    if (deleted())
        return;
    on_.store(on);
    if (on)
        _start();
    else
        _stop();
    _requestSilenceIfStopped();
}

void AudioAnalysisEngine::_requestSilenceIfStopped()
{
    std::lock_guard g(lock_);
    if (!inputDevice_)
        silenceRequested_.store(true);
}

void AudioAnalysisEngine::_start()
{
    if (deleted())
        return;
    std::shared_ptr<PLAudioDevice> device;
    QString uid, name;
    {
        std::lock_guard g(lock_);
        uid = deviceUID_;
        name = deviceName_;
    }
    if (!uid.isEmpty() || !name.isEmpty())
        device = PLAudioManager::defaultManager().deviceWithUID(uid, name);
    {
        std::lock_guard g(lock_);
        inputDevice_ = device;
        inputRaw_.store(device.get());
        if (device) {
            deviceName_ = device->MirxName();
            if (const auto f = device->inputFormat())
                inputChannelCount_ = f->streamDescription.channelsPerFrame;
        }
    }
    if (!device)
        return;
    fold_.clearInput();
    silenceRequested_.store(false);
    device->addInputDelegate(inputDelegate_);
    route_.resolve();
}

void AudioAnalysisEngine::_stop()
{
    playThru_->stop();
    std::shared_ptr<PLAudioDevice> old;
    {
        std::lock_guard g(lock_);
        old = std::move(inputDevice_);
        inputDevice_.reset();
        inputRaw_.store(nullptr);
    }
    fold_.clearInput();
    if (old)
        old->removeInputDelegate(inputDelegate_);
}

// ---- input

void AudioAnalysisEngine::setInputWithDeviceUID(const QString& uid, const QString& name)
{
    if (deleted())
        return;
    _stop();
    std::shared_ptr<PLAudioDevice> found;
    if (!uid.isEmpty() || !name.isEmpty()) {
        found = PLAudioManager::defaultManager().deviceWithUID(uid, name);
        if (!found)
            PLLog("\t\terr: %s, could not look up %s", __func__, qPrintable(uid.isEmpty() ? name : uid));
    }
    {
        std::lock_guard g(lock_);
        // A device not there yet keeps its UID: the devices-changed notification takes it up.
        deviceUID_ = found ? found->deviceUID() : uid;
        deviceName_ = found ? found->MirxName() : name;
        inputChannelCount_ = 0;
        if (found)
            if (const auto f = found->inputFormat())
                inputChannelCount_ = f->streamDescription.channelsPerFrame;
    }
    seenInputChannelCount_.store(0);
    setOn(isOn());
    _devicesChangedNote();
}

QString AudioAnalysisEngine::deviceUID() const
{
    std::lock_guard g(lock_);
    return deviceUID_;
}

QString AudioAnalysisEngine::deviceName() const
{
    std::lock_guard g(lock_);
    return deviceName_;
}

std::shared_ptr<PLAudioDevice> AudioAnalysisEngine::inputDevice() const
{
    std::lock_guard g(lock_);
    return inputDevice_;
}

std::uint32_t AudioAnalysisEngine::inputChannelCount() const
{
    std::lock_guard g(lock_);
    return inputChannelCount_;
}

void AudioAnalysisEngine::setActiveChannel(std::int32_t channel)
{
    activeChannel_.store(channel < 0 ? -1 : std::min<std::int32_t>(channel, PLAudioChannelFold::kMaxSourceChannels - 1));
    fold_.rebuild();
}

bool AudioAnalysisEngine::activeChannelUnavailable() const
{
    const std::int32_t c = activeChannel();
    return c >= 0 && std::uint32_t(c) >= inputChannelCount();
}

void AudioAnalysisEngine::_devicesChangedNote()
{
    if (deleted())
        return;
    bool noDevice = false;
    {
        std::lock_guard g(lock_);
        noDevice = !inputDevice_;
    }
    if (noDevice && isOn()) {
        _start();
    } else if (!noDevice && !playThru_->running()) {
        // A chosen output that was missing (or went away) is taken up when it is there.
        if (!outputDeviceUID().isEmpty() || !outputDeviceName().isEmpty())
            route_.resolve();
    }
    _tellDevicesChanged();
}

void AudioAnalysisEngine::audioDeviceWasRemoved(PLAudioDevice* device)
{
    std::shared_ptr<PLAudioDevice> old;
    {
        std::lock_guard g(lock_);
        if (!device || device != inputDevice_.get())
            return;
        PLLog("err: audio analysis input device was removed while in use");
        old = std::move(inputDevice_);
        inputDevice_.reset();
        inputRaw_.store(nullptr);
        silenceRequested_.store(true);
    }
    playThru_->stop();
    old->removeInputDelegate(inputDelegate_);
}

// ---- play-through

void AudioAnalysisEngine::setOutputWithDeviceUID(const QString& uid, const QString& name)
{
    if (deleted())
        return;
    route_.setOutput(uid, name);
    _tellDevicesChanged();
}

QString AudioAnalysisEngine::outputDeviceUID() const { return route_.outputDeviceUID(); }

QString AudioAnalysisEngine::outputDeviceName() const { return route_.outputDeviceName(); }

QString AudioAnalysisEngine::playThruOutputKind() const { return route_.kind(); }

void AudioAnalysisEngine::setPlayThruChannelSelection(const std::shared_ptr<const PLAudioChannelSelection>& selection)
{
    route_.setSelection(selection);
}

std::shared_ptr<const PLAudioChannelSelection> AudioAnalysisEngine::playThruChannelSelection() const
{
    return route_.selection();
}

std::uint32_t AudioAnalysisEngine::playThruOutputChannelCount() const
{
    return playThru_->deviceChannelCount();
}

bool AudioAnalysisEngine::playThruRunning() const
{
    return playThru_->running();
}

bool AudioAnalysisEngine::playThruHasInput() const
{
    std::lock_guard g(lock_);
    return inputDevice_ != nullptr;
}

// ---- snapshots

QVariantMap AudioAnalysisEngine::createLocalPresetSnapshot() const
{
    return {{QStringLiteral("filtersArray"), filterBank_.createSnapshots()}};
}

void AudioAnalysisEngine::loadLocalPresetSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    const auto it = snapshot.constFind(QStringLiteral("filtersArray"));
    if (it == snapshot.cend() || it->typeId() != QMetaType::QVariantList)
        return;
    filterBank_.loadSnapshots(it->toList());
    _filtersChanged();
}

QVariantMap AudioAnalysisEngine::createSnapshot() const
{
    QVariantMap s = createLocalPresetSnapshot();
    std::lock_guard g(lock_);
    if (!deviceUID_.isEmpty())
        s.insert(QStringLiteral("deviceUID"), deviceUID_);
    if (const QString output = route_.outputDeviceUID(); !output.isEmpty())
        s.insert(QStringLiteral("outputDeviceUID"), output);
    s.insert(QStringLiteral("playThruOutput"), playThruOutputKind());
    if (const auto& selection = route_.selectionHeld())
        s.insert(QStringLiteral("playThruChannels"), selection->persistedValue());
    s.insert(QStringLiteral("activeChannel"), qint64(activeChannel()));
    s.insert(QStringLiteral("gain"), gain());
    s.insert(QStringLiteral("on"), isOn());
    return s;
}

void AudioAnalysisEngine::loadSnapshot(const QVariantMap& s, bool removeFiltersFirst)
{
    if (deleted())
        return;
    if (removeFiltersFirst)
        filterBank_.removeAllFilters();
    loadLocalPresetSnapshot(s);
    bool ok = false;
    const qint64 channel = s.value(QStringLiteral("activeChannel")).toLongLong(&ok);
    if (ok)
        setActiveChannel(std::int32_t(std::clamp<qint64>(channel, -1, PLAudioChannelFold::kMaxSourceChannels - 1)));
    const double gain = s.value(QStringLiteral("gain")).toDouble(&ok);
    if (ok)
        setGain(gain);
    const auto onIt = s.constFind(QStringLiteral("on"));
    if (onIt != s.cend() && onIt->typeId() == QMetaType::Bool)
        on_.store(onIt->toBool());
    const QString uid = s.value(QStringLiteral("deviceUID")).toString();
    const QString oldName = s.value(QStringLiteral("deviceID")).toString();
    if (!uid.isEmpty())
        setInputWithDeviceUID(uid, QString());
    else if (!oldName.isEmpty())
        setInputWithDeviceUID(QString(), oldName);
    else
        setOn(isOn());
    const auto channels = s.constFind(QStringLiteral("playThruChannels"));
    setPlayThruChannelSelection(channels != s.cend() ? PLAudioChannelSelection::selectionWithPersistedValue(*channels) : nullptr);
    const QString kind = s.value(QStringLiteral("playThruOutput")).toString();
    if (kind == QLatin1String("off"))
        setOutputWithDeviceUID(QString(), QString());
    else if (kind == QLatin1String("default"))
        setOutputWithDeviceUID(QString(), kDefaultOutputName);
    else if (!s.value(QStringLiteral("outputDeviceUID")).toString().isEmpty())
        setOutputWithDeviceUID(s.value(QStringLiteral("outputDeviceUID")).toString(), QString());
    else if (!s.value(QStringLiteral("outputDeviceID")).toString().isEmpty())
        setOutputWithDeviceUID(QString(), s.value(QStringLiteral("outputDeviceID")).toString());
}

// ---- the audio thread: no lock, allocation or log

void AudioAnalysisEngine::audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer,
                                                           const PLAudioTime* atTime)
{
    if (deleted() || !device)
        return;
    if (device != inputRaw_.load()) {
        if (inputRaw_.load())
            buffersOfAnotherDevice_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const PLAudioFormat& format = buffer.format();
    const std::uint32_t channels = format.streamDescription.channelsPerFrame;
    if (channels == 0)
        return;
    seenInputChannelCount_.store(channels);
    fold_.push(buffer, atTime, activeChannel_.load());
}

// ---- the loop

void AudioAnalysisEngine::threadedCallbackAADS()
{
    std::vector<std::weak_ptr<AudioAnalysisEngine>> engines;
    {
        ClassLoop& c = classLoop();
        std::shared_lock g(c.lock);
        engines = c.engines;
    }
    for (const auto& w : engines)
        if (const auto e = w.lock())
            e->dsThreadProc();
}

void AudioAnalysisEngine::_adoptSeenInputChannelCount()
{
    const std::uint32_t seen = seenInputChannelCount_.load();
    if (seen == 0 || seen == toldChannelCount_)
        return;
    toldChannelCount_ = seen;
    std::weak_ptr<AudioAnalysisEngine> weak = weak_from_this();
    runOnMain([weak, seen] {
        auto e = weak.lock();
        if (!e || e->deleted())
            return;
        std::shared_ptr<AudioAnalysisEngineDelegate> d;
        {
            std::lock_guard g(e->lock_);
            if (e->inputChannelCount_ == seen)
                return;
            e->inputChannelCount_ = seen;
            d = e->delegate_.lock();
        }
        if (d)
            d->analysisDevicesChanged();
    });
}

void AudioAnalysisEngine::dsThreadProc()
{
    if (deleted() || restoringPreset())
        return;
    bool silence = false;
    {
        std::unique_lock g(lock_, std::try_to_lock);
        if (!g.owns_lock())
            return;   // busy on main: this tick is skipped, never waited for
        if (!inputDevice_)
            silence = silenceRequested_.exchange(false);
        tick_.outputs.raw = rawTap_;
        tick_.outputs.fft = fftTap_;
        tick_.outputs.levelNode = audioLevelNode_.object();
        tick_.playThruSelection = route_.selectionHeld();
    }
    if (const std::uint64_t others = buffersOfAnotherDevice_.exchange(0))
        PLLog("error:still receiving from another device than the input (%llu buffers)", (unsigned long long)others);
    if (silence) {
        analyser_->publishSilence(tick_.outputs);
        return;
    }
    fold_.buildAsked(activeChannel_.load(), tick_.playThruSelection);
    _adoptSeenInputChannelCount();
    if (const auto buffered = fold_.buffered())
        analyser_->analyse(*buffered, tick_.outputs);
}

void AudioAnalysisEngine::waveformRow(const float* samples, std::uint32_t count, std::uint8_t* into)
{
    AABlockAnalyser::waveformRow(samples, count, into);
}

std::uint8_t AudioAnalysisEngine::spectrumByte(double value)
{
    return AABlockAnalyser::spectrumByte(value);
}

// ---- teardown

void AudioAnalysisEngine::prepareToBeDeleted()
{
    if (deleted())
        return;
    _stop();
    deleted_.store(true);
    playThru_->prepareToBeDeleted();
    leaveClassLoop(this);
    inputDelegate_->detach();
    fold_.tearDown();
    for (const auto token : observers_)
        NotificationCenter::defaultCenter().removeObserver(token);
    observers_.clear();
    filterBank_.removeAllFilters();
    fft_->prepareToBeDeleted();
    std::shared_ptr<PLTapSend> taps[2];
    QString root;
    {
        std::lock_guard g(lock_);
        taps[0] = std::move(rawTap_);
        taps[1] = std::move(fftTap_);
        root = QStringLiteral("/%1").arg(pluginName_);
    }
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, root);
    for (const auto& t : taps)
        if (t)
            t->prepareToBeDeleted();
}
