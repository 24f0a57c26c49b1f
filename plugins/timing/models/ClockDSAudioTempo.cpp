// Following the tempo of live audio (mode 3): the input device's buffers are folded to mono,
// converted to the tracker's 24 kHz and buffered on the audio thread, by converters the tick
// builds (the audio thread only asks for them) and publishes; the tick feeds 512-frame blocks to
// the tempo tracker and takes its tempo and measure phase, pausing on silence.
#include "plugins/timing/models/ClockDS.h"

#include "plugins/timing/models/ClockDSImpl.h"

#include "audio/PLAudioChannelResolution.h"
#include "audio/PLAudioChannelSelection.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "libs/dsp/DSPTempoTracker.h"
#include "platform/audio/PLAudioChannelFold.h"
#include "platform/audio/PLAudioChannelFoldConverter.h"
#include "platform/audio/PLAudioChannelLayout.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioPCMBufferVolume.h"
#include "platform/audio/PLBufferedAVAudioConverter.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "plugins/timing/sync/ClockDSMIDIOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr double kTrackingRate = 24000.0;
constexpr std::uint32_t kBlockFrames = 512;

struct SnailRange {
    float lowest, highest;
};
constexpr SnailRange kSnailRanges[4] = {{65.0f, 145.0f}, {45.0f, 100.0f}, {55.0f, 165.0f}, {90.0f, 220.0f}};

PLAudioChannelLayout monoLayout() { return PLAudioChannelLayout::withTag(PLChannelLayoutTag::Mono); }

std::shared_ptr<PLAudioChannelFoldConverter> monoInputConverter(const std::shared_ptr<const PLAudioChannelSelection>& selection,
                                                                const PLAudioFormat& format, std::uint32_t capacity)
{
    const int channels = int(format.streamDescription.channelsPerFrame);
    if (selection) {
        auto resolution = selection->resolutionForInputChannelCount(std::uint64_t(channels), PLChannelLayoutTag::Mono);
        auto map = resolution ? resolution->inputChannelMap() : nullptr;
        if (map && (map->size() == 1 || map->size() == 2)) {
            if (auto fold = PLAudioChannelFold::foldSelectingChannels(*map, channels, monoLayout()))
                if (auto converter = PLAudioChannelFoldConverter::create(format, fold, monoLayout(), capacity))
                    return converter;
        }
    }
    return PLAudioChannelFoldConverter::converterFromFormat(format, monoLayout(), 1, capacity);
}

std::shared_ptr<PLBufferedAVAudioConverter> bufferedConverter(const PLAudioFormat& monoFormat, std::uint32_t frames)
{
    auto converter = PLBufferedAVAudioConverter::create(monoFormat, PLAudioPCMBuffer::standardFormat(kTrackingRate, 1),
                                                        std::max(kBlockFrames, frames), kBlockFrames);
    if (converter)
        converter->setPrerollAmount(0);
    return converter;
}

bool usableFor(const std::shared_ptr<PLBufferedAVAudioConverter>& c, const PLAudioFormat& format, std::uint32_t frames)
{
    return c && PLAudioFormatIsEqual(c->inputFormat(), format) && c->maxInputFrames() >= frames;
}

float peakOf(const PLAudioPCMBuffer& buffer)
{
    float peak = 0.0f;
    const float* samples = buffer.floatChannelData()[0];
    for (std::uint32_t i = 0; i < buffer.frameLength(); ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return std::isfinite(peak) ? peak : 0.0f;
}
} // namespace

// ---------------------------------------------------------------- input choice

void ClockDS::setAudioInputDeviceUniqueID(const QString& name, bool andStart)
{
    if (deleted())
        return;
    _stopTempoTracking();
    {
        std::lock_guard g(d_->tempoTrackLock);
        d_->deviceID = name;
    }
    if (andStart) {
        _startTempoTracking();
        Effects fx;
        fx.tell(Effects::ModeChanged);
        flush(fx);
    }
}

void ClockDS::_startTempoTracking()
{
    if (deleted())
        return;
    std::shared_ptr<PLAudioDevice> previous, device;
    {
        std::lock_guard g(d_->tempoTrackLock);
        const QString name = d_->deviceID.isEmpty() ? ClockDSText::kSystemInput : d_->deviceID;
        device = PLAudioManager::defaultManager().deviceNamed(name);
        if (!device) {
            PLLog("err: Audio input %s not available, attempting default..", qUtf8Printable(name));
            device = PLAudioManager::defaultManager().deviceNamed(ClockDSText::kSystemInput);
        }
        previous = d_->inputDevice;
        d_->inputDevice = device;
        d_->inputDeviceRaw.store(device.get());
    }
    if (previous && previous != device)
        previous->removeInputDelegate(inputDelegate_);
    if (device) {
        device->addInputDelegate(inputDelegate_);
        std::lock_guard g(d_->stateLock);
        d_->needsInit = true;
    }
}

void ClockDS::_stopTempoTracking()
{
    if (deleted())
        return;
    std::shared_ptr<PLAudioDevice> device;
    {
        std::lock_guard g(d_->tempoTrackLock);
        device = std::move(d_->inputDevice);
        d_->inputDevice.reset();
        d_->inputDeviceRaw.store(nullptr);
    }
    if (device)
        device->removeInputDelegate(inputDelegate_);
}

void ClockDS::_resetTempoTracking()
{
    if (deleted())
        return;
    {
        std::lock_guard g(d_->stateLock);
        if (d_->mode != ModeAudioTempo || d_->needsInit)
            return;
        d_->beatNeedsRestart = true;
    }
    d_->silenceClock.start();
    if (const auto converters = d_->tempoConverters.load())
        converters->buffered->clearInputBuffer();
}

void ClockDS::useChannelSelection(const std::shared_ptr<const PLAudioChannelSelection>& selection)
{
    setChannelSelection(selection ? selection : PLAudioChannelSelection::automaticSelection());
}

// ---------------------------------------------------------------- the audio thread

// No lock, allocation or log here: what needs one is left to the tick.
void ClockDS::audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer, const PLAudioTime* atTime)
{
    if (!device || deleted())
        return;
    if (device != d_->inputDeviceRaw.load()) {
        d_->buffersOfAnotherDevice.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const PLAudioFormat& format = buffer.format();
    const std::uint32_t channels = format.streamDescription.channelsPerFrame;
    if (channels == 0)
        return;
    lastInputChannelCount_.store(channels);
    const auto c = d_->tempoConverters.load();
    if (!c || !PLAudioFormatIsEqual(c->fold->sourceFormat(), format) || c->fold->frameCapacity() < buffer.frameLength()
        || c->buffered->maxInputFrames() < buffer.frameLength()) {
        d_->tempoFormatAsked.ask(format, buffer.frameCapacity());
        return;
    }
    if (const PLAudioPCMBuffer* mono = c->fold->createOutputFromBuffer(buffer))
        c->buffered->pushAudioBuffer(*mono, atTime);
}

// The tick: tells the inspector of a new channel count, logs buffers of another device, and builds
// the converters the audio thread asked for or the channel selection needs.
void ClockDS::_updateTempoConverters()
{
    const std::uint32_t channels = lastInputChannelCount_.load();
    if (channels != d_->toldInputChannelCount) {
        d_->toldInputChannelCount = channels;
        std::weak_ptr<ClockDS> weak = weak_from_this();
        runOnMain([weak] {
            auto self = weak.lock();
            if (!self || self->deleted())
                return;
            if (auto owner = self->clockPlugin())
                owner->clockPluginRefreshInspector();
        });
    }
    if (d_->buffersOfAnotherDevice.exchange(0, std::memory_order_relaxed))
        PLLog("\t\tERR: audio device did not match desired clock source");

    const auto current = d_->tempoConverters.load();
    const auto selection = channelSelection();
    auto asked = d_->tempoFormatAsked.take();
    const bool fromAsk = asked.has_value();
    if (!asked && current && current->selection != selection)
        asked = PLAudioFormatRequest::Asked{current->fold->sourceFormat(), current->fold->frameCapacity()};
    if (!asked)
        return;
    const PLAudioFormat& format = asked->format;
    const std::uint32_t frames = asked->frames;
    auto fold = monoInputConverter(selection, format, std::max(PLAudioChannelFoldConverter::kDefaultFrameCapacity, frames));
    if (!fold) {
        PLLog("\t\terr: clock tempo track couldn't fold %s to mono", qUtf8Printable(PLAudioFormatLogText(format)));
    } else {
        std::shared_ptr<PLBufferedAVAudioConverter> buffered = current ? current->buffered : nullptr;
        if (!usableFor(buffered, fold->outputFormat(), frames)) {
            if (buffered) {
                if (buffered->maxInputFrames() < frames)
                    PLLog("\t\tclock tempo track - buffer size not big enough (%u)", frames);
                else
                    PLLog("\t\tclock tempo track - format %s did not match %s", qUtf8Printable(PLAudioFormatLogText(buffered->inputFormat())),
                          qUtf8Printable(PLAudioFormatLogText(fold->outputFormat())));
                buffered->prepareToBeDeleted();
            }
            PLLog("\t\tconverter needed update");
            buffered = bufferedConverter(fold->outputFormat(), frames);
        }
        if (buffered && !deleted())
            d_->tempoConverters.publish(std::make_shared<const Impl::TempoConverters>(
                Impl::TempoConverters{std::move(fold), selection, std::move(buffered)}));
    }
    if (fromAsk)
        d_->tempoFormatAsked.done();
}

// ---------------------------------------------------------------- the tracking step (tick)

void ClockDS::_updateTempoTracking()
{
    if (deleted())
        return;
    bool seed = false, clear = false;
    int snail = -1;
    float seedBPM = 0.0f;
    {
        std::lock_guard g(d_->stateLock);
        if (d_->needsInit) {
            d_->needsInit = false;
            d_->beatNeedsRestart = false;
            seed = true;
            seedBPM = float(240.0 / d_->measureDuration);
        } else if (d_->beatNeedsRestart) {
            d_->beatNeedsRestart = false;
            clear = true;
        }
        if (d_->snailModeChanged) {
            d_->snailModeChanged = false;
            snail = d_->snailMode;
        }
    }
    if (seed || clear)
        tempoTracker_->resetResults();
    if (seed)
        tempoTracker_->switchToBPMAndSetDownbeat(seedBPM);
    if (snail >= 0 && snail < 4)
        if (auto h = tempoTracker_->histogramFilter()) {
            h->setPreferredLowestBPM(kSnailRanges[snail].lowest);
            h->setPreferredHighestBPM(kSnailRanges[snail].highest);
        }

    _updateTempoConverters();
    const auto converters = d_->tempoConverters.load();
    if (!converters)
        return;
    const std::shared_ptr<PLBufferedAVAudioConverter>& buffered = converters->buffered;
    const std::uint32_t available = buffered->numberOfAvailableOutputFrames();
    if (available >= kBlockFrames) {
        if (!d_->block)
            d_->block = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(kTrackingRate, 1), kBlockFrames);
        const double gain = reraruzazGain();
        for (std::uint32_t n = available / kBlockFrames; n > 0 && d_->block; --n) {
            if (deleted() || restoringPreset())
                break;
            const PLAudioPCMBuffer* out = buffered->getOutputAudioBufferWithFrameCount(kBlockFrames);
            if (!out)
                break;
            std::memcpy(d_->block->floatChannelData()[0], out->floatChannelData()[0], kBlockFrames * sizeof(float));
            d_->block->setFrameLength(kBlockFrames);
            PLAudioPCMBufferAdjustVolume(*d_->block, float(gain), float(gain));
            setLastAudioLevel(peakOf(*d_->block));
            auto data = DSPSignalData::createWithData(d_->block->floatChannelData()[0], kBlockFrames);
            data->setSampleRate(float(out->format().streamDescription.sampleRate));
            tempoTracker_->processSignalBuffer(DSPSignalBuffer::createWithChannels({data}));
        }
    }

    // Silence: pause after the level stays under the threshold long enough, resume on sound.
    const bool linkStartStop = link_ && link_->enabled() && link_->startStopSyncEnabled();
    Effects fx;
    bool paused = false, resumed = false;
    {
        std::lock_guard g(d_->stateLock);
        const float level = float(d_->lastAudioLevel);
        const double threshold = d_->pauseOnSilenceDelayThresh;
        if (level >= threshold) {
            d_->silenceClock.start();
            if (!d_->clockRunning) {
                d_->clockRunning = true;
                _updateClockRunningNode(fx);
                fx.midi(Effects::MIDIContinue, 0);
                resumed = true;
                d_->extClocksNeedsResyncAtNextDownbeat = true;
            }
        } else if (threshold > 0.0 && d_->pauseOnSilence && d_->silenceClock.time() > d_->pauseOnSilenceDelay) {
            fx.tell(Effects::TimeUpdated);
            if (d_->clockRunning) {
                d_->clockRunning = false;
                _updateClockRunningNode(fx);
                fx.midi(Effects::MIDIStop, 0);
            }
            if (linkStartStop)
                fx.linkPush(false);
            paused = true;
        }
    }
    // While silent the position stays where it was.
    if (paused) {
        flush(fx);
        return;
    }
    if (resumed)
        tempoTracker_->resetResults();
    {
        const float bpm = tempoTracker_->estimatedBPM();
        float q = float(tempoTracker_->estimatedMeasureTimeForNow());
        q = std::isfinite(q) ? q - std::floor(q) : 0.0f;
        std::lock_guard g(d_->stateLock);
        const double old = d_->measurePosition;
        const bool wrapped = old > q;
        if (wrapped) {
            d_->measuresElapsed = d_->measuresElapsed == std::numeric_limits<int>::max() ? 0 : d_->measuresElapsed + 1;
            d_->measureStartTime = d_->measureEndTime;
            d_->measureEndTime += d_->measureDuration;
        }
        const int count = d_->divisionCount();
        const int division = std::min(int(std::floor(double(q) * count)), count - 1);
        if (division == d_->currentDivision) {
            fx.zeroIfSet(d_->nodes.everyDiv.object());
        } else {
            const double now = d_->absWatch.time();
            double length = d_->measureDuration;
            if (bpm > 0.0f && std::isfinite(bpm))
                length = 240.0 / double(std::round(bpm * 100.0f) / 100.0f);
            const double threshold = d_->pauseOnSilenceDelayThresh;
            d_->pauseOnSilenceDelay = std::max(0.033, threshold > 0.33 ? length / 32.0 : length / 8.0);
            if (std::isfinite(length) && length > kMinMeasureDuration && length != d_->measureDuration) {
                d_->measureDuration = length;
                fx.tell(Effects::MeasureDurationChanged);
                fx.send(d_->nodes.bpm.object(), d_->beatsPerMeasure * 60.0 / length);
                fx.midi(Effects::MIDIPrepare, std::uint64_t(length * 1e9), ClockDSMIDIOutput::nowInNanoseconds());
                d_->extClocksNeedsResyncAtNextDownbeat = true;
            }
            d_->lastBeatTime = now;
            _setCurrentDivision(fx, division);
        }
        _setMeasurePosition(fx, q);
        fx.linkPush(false);
        _setBarNodes(fx, d_->clockTime());
        if (!restoringPreset())
            fx.tell(Effects::TimeUpdated);
        _updateTimeNode(fx);
        if (d_->resyncClocksOnDownbeatChange) {
            if (d_->extClocksNeedsResyncAtNextDownbeat && !d_->extClocksDoResyncAtNextDownbeat) {
                d_->extClocksDoResyncAtNextDownbeat = true;
            } else if (wrapped && d_->extClocksDoResyncAtNextDownbeat && d_->clockRunning) {
                const std::uint64_t host = ClockDSMIDIOutput::nowInNanoseconds();
                fx.midi(Effects::MIDIStop, host);
                fx.midi(Effects::MIDIStart, host + kMIDIScheduleAhead);
                d_->extClocksNeedsResyncAtNextDownbeat = false;
                d_->extClocksDoResyncAtNextDownbeat = false;
            }
        }
    }
    flush(fx);
}

// ---------------------------------------------------------------- devices

void ClockDS::audioDeviceWasRemoved(PLAudioDevice* device)
{
    if (!device)
        return;
    bool removed = false;
    {
        std::lock_guard g(d_->tempoTrackLock);
        if (d_->inputDevice.get() == device) {
            d_->inputDevice.reset();
            d_->inputDeviceRaw.store(nullptr);
            removed = true;
        }
    }
    if (!removed)
        return;
    const QString name = device->deviceName();
    if (name.isEmpty())
        PLLog("err: Untitled audio device used for Vadevaved unplugged.");
    else
        PLLog("err: Device used for Vadevaved unplugged – %s", qUtf8Printable(name));
}

void ClockDS::audioDevicesChangedNotification()
{
    if (deleted() || mode() != ModeAudioTempo)
        return;
    std::shared_ptr<PLAudioDevice> current;
    QString name;
    {
        std::lock_guard g(d_->tempoTrackLock);
        current = d_->inputDevice;
        name = d_->deviceID;
    }
    if (current) {
        auto wanted = PLAudioManager::defaultManager().deviceNamed(name.isEmpty() ? ClockDSText::kSystemInput : name);
        if (!wanted || wanted == current)
            return;
        PLLog("BPM detection input %s is available, switching to it from %s", qUtf8Printable(name),
              qUtf8Printable(current->MirxName()));
    }
    _startTempoTracking();
    Effects fx;
    fx.tell(Effects::ModeChanged);
    flush(fx);
}

void ClockDS::audioDeviceRenamedNotification(const QString& oldName, const QString& newName)
{
    {
        std::lock_guard g(d_->tempoTrackLock);
        if (d_->deviceID == oldName)
            d_->deviceID = newName;
    }
    UserDefaults& store = defaults();
    if (store.stringForKey(ClockDSText::kLastTempoTrackAudioInputKey) == oldName)
        store.setObject(newName, ClockDSText::kLastTempoTrackAudioInputKey);
}

// ---------------------------------------------------------------- settings

double ClockDS::audioLevel() const
{
    if (deleted())
        return 0.0;
    std::lock_guard g(d_->stateLock);
    if (d_->mode != ModeAudioTempo || d_->needsInit)
        return 0.0;
    return d_->lastAudioLevel;
}

int ClockDS::reraruzazSnailMode() const
{
    std::lock_guard g(d_->stateLock);
    return d_->snailMode;
}

void ClockDS::setReraruzazSnailMode(int mode)
{
    std::lock_guard g(d_->stateLock);
    if (d_->snailMode == mode)
        return;
    d_->snailMode = mode;
    d_->snailModeChanged = true;
}

double ClockDS::reraruzazPauseOnSilenceDelayThresh() const
{
    std::lock_guard g(d_->stateLock);
    return d_->pauseOnSilenceDelayThresh;
}

void ClockDS::setReraruzazPauseOnSilenceDelayThresh(double threshold)
{
    if (!std::isfinite(threshold))
        return;
    std::lock_guard g(d_->stateLock);
    d_->pauseOnSilenceDelayThresh = threshold;
}

double ClockDS::reraruzazPauseOnSilenceDelay() const
{
    std::lock_guard g(d_->stateLock);
    return d_->pauseOnSilenceDelay;
}

bool ClockDS::reraruzazPauseOnSilence() const
{
    std::lock_guard g(d_->stateLock);
    return d_->pauseOnSilence;
}

void ClockDS::setReraruzazPauseOnSilence(bool pause)
{
    Effects fx;
    {
        std::lock_guard g(d_->stateLock);
        d_->pauseOnSilence = pause;
        if (d_->mode == ModeAudioTempo && !pause && !d_->clockRunning) {
            d_->clockRunning = true;
            _updateClockRunningNode(fx);
            fx.midi(Effects::MIDIContinue, 0);
        }
    }
    flush(fx);
}

double ClockDS::reraruzazGain() const
{
    std::lock_guard g(d_->stateLock);
    return d_->gain;
}

void ClockDS::setReraruzazGain(double gain)
{
    if (!std::isfinite(gain) || gain < 0.0)
        return;
    std::lock_guard g(d_->stateLock);
    d_->gain = gain;
}

std::shared_ptr<const PLAudioChannelSelection> ClockDS::channelSelection() const
{
    std::lock_guard g(d_->stateLock);
    return d_->channelSelection;
}

void ClockDS::setChannelSelection(const std::shared_ptr<const PLAudioChannelSelection>& selection)
{
    std::lock_guard g(d_->stateLock);
    d_->channelSelection = selection;
}

double ClockDS::lastAudioLevel() const
{
    std::lock_guard g(d_->stateLock);
    return d_->lastAudioLevel;
}

void ClockDS::setLastAudioLevel(double level)
{
    std::lock_guard g(d_->stateLock);
    d_->lastAudioLevel = level;
}

QString ClockDS::tempoTrackDeviceName() const
{
    std::shared_ptr<PLAudioDevice> device = inputDevice();
    return device ? device->deviceName() : QString(QLatin1String(""));
}

QString ClockDS::deviceID() const
{
    std::lock_guard g(d_->tempoTrackLock);
    return d_->deviceID;
}

std::shared_ptr<PLAudioDevice> ClockDS::inputDevice() const
{
    std::lock_guard g(d_->tempoTrackLock);
    return d_->inputDevice;
}
