#include "plugins/timing/models/ClockDSAudioTempo.h"

#include "plugins/timing/models/ClockDSHost.h"
#include "plugins/timing/models/ClockDSOwner.h"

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
#include <limits>

namespace {
const QString kSystemInput = QStringLiteral("<System Input>");
const QString kLastTempoTrackAudioInputKey = QStringLiteral("LastTempoTrackAudioInput");
const QString kLastVadevavedAudioInputKey = QStringLiteral("LastVadevavedAudioInput");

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

ClockDSAudioTempo::ClockDSAudioTempo(ClockDSHost& host, PLSecondsClock clock, std::shared_ptr<PLAudioInputDeviceDelegate> input)
    : host_(host), silenceWatch_(std::move(clock)), input_(std::move(input)), tracker_(std::make_shared<DSPTempoTracker>()),
      channelSelection_(PLAudioChannelSelection::automaticSelection())
{
    if (auto h = tracker_->histogramFilter()) {
        h->setPreferredLowestBPM(55.0f);
        h->setPreferredHighestBPM(165.0f);
    }
}

ClockDSAudioTempo::~ClockDSAudioTempo() = default;

// ---------------------------------------------------------------- input choice

void ClockDSAudioTempo::chooseStoredInput()
{
    UserDefaults& store = host_.defaults();
    QString input = store.stringForKey(kLastTempoTrackAudioInputKey);
    if (input.isNull())
        input = store.stringForKey(kLastVadevavedAudioInputKey);
    if (input.isNull()) {
        input = kSystemInput;
    } else if (!PLAudioManager::defaultManager().deviceNamed(input)) {
        PLLog("err: Last selected Vadevaved audio input device was not available – using system default instead – %s",
              qUtf8Printable(input));
        input = kSystemInput;
    }
    setInput(input, false);
}

void ClockDSAudioTempo::setInput(const QString& name, bool andStart)
{
    if (host_.deleted())
        return;
    stop();
    {
        std::lock_guard g(deviceLock_);
        deviceID_ = name;
    }
    if (andStart) {
        start();
        ClockDSEffects fx;
        fx.tell(ClockDSEffects::ModeChanged);
        host_.flush(fx);
    }
}

void ClockDSAudioTempo::enterMode()
{
    host_.withState([this](ClockDSState& s) {
        s.mode = ClockDSState::ModeAudioTempo;
        s.clockRunning = pauseOnSilenceThreshold_ <= 0.0;
    });
    start();
}

void ClockDSAudioTempo::start()
{
    if (host_.deleted())
        return;
    std::shared_ptr<PLAudioDevice> previous, device;
    {
        std::lock_guard g(deviceLock_);
        const QString name = deviceID_.isEmpty() ? kSystemInput : deviceID_;
        device = PLAudioManager::defaultManager().deviceNamed(name);
        if (!device) {
            PLLog("err: Audio input %s not available, attempting default..", qUtf8Printable(name));
            device = PLAudioManager::defaultManager().deviceNamed(kSystemInput);
        }
        previous = device_;
        device_ = device;
        deviceRaw_.store(device.get());
    }
    if (previous && previous != device)
        previous->removeInputDelegate(input_);
    if (device) {
        device->addInputDelegate(input_);
        host_.withState([this](ClockDSState&) { needsInit_ = true; });
    }
}

void ClockDSAudioTempo::stop()
{
    if (host_.deleted())
        return;
    std::shared_ptr<PLAudioDevice> device;
    {
        std::lock_guard g(deviceLock_);
        device = std::move(device_);
        device_.reset();
        deviceRaw_.store(nullptr);
    }
    if (device)
        device->removeInputDelegate(input_);
}

void ClockDSAudioTempo::reset()
{
    if (host_.deleted())
        return;
    bool restart = false;
    host_.withState([&](ClockDSState& s) {
        if (s.mode != ClockDSState::ModeAudioTempo || needsInit_)
            return;
        beatNeedsRestart_ = true;
        restart = true;
    });
    if (!restart)
        return;
    silenceWatch_.start();
    if (const auto converters = converters_.load())
        converters->buffered->clearInputBuffer();
}

void ClockDSAudioTempo::useChannelSelection(const std::shared_ptr<const PLAudioChannelSelection>& selection)
{
    setChannelSelection(selection ? selection : PLAudioChannelSelection::automaticSelection());
}

// ---------------------------------------------------------------- the audio thread

// No lock, allocation or log here: what needs one is left to the tick.
void ClockDSAudioTempo::receive(PLAudioDevice* device, const PLAudioPCMBuffer& buffer, const PLAudioTime* atTime)
{
    if (!device || host_.deleted())
        return;
    if (device != deviceRaw_.load()) {
        buffersOfAnotherDevice_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const PLAudioFormat& format = buffer.format();
    const std::uint32_t channels = format.streamDescription.channelsPerFrame;
    if (channels == 0)
        return;
    lastInputChannelCount_.store(channels);
    const auto c = converters_.load();
    if (!c || !PLAudioFormatIsEqual(c->fold->sourceFormat(), format) || c->fold->frameCapacity() < buffer.frameLength()
        || c->buffered->maxInputFrames() < buffer.frameLength()) {
        formatAsked_.ask(format, buffer.frameCapacity());
        return;
    }
    if (const PLAudioPCMBuffer* mono = c->fold->createOutputFromBuffer(buffer))
        c->buffered->pushAudioBuffer(*mono, atTime);
}

// The tick: tells the inspector of a new channel count, logs buffers of another device, and builds
// the converters the audio thread asked for or the channel selection needs.
void ClockDSAudioTempo::updateConverters()
{
    const std::uint32_t channels = lastInputChannelCount_.load();
    if (channels != toldInputChannelCount_) {
        toldInputChannelCount_ = channels;
        std::weak_ptr<ClockDSHost> weak = host_.weakHost();
        runOnMain([weak] {
            auto host = weak.lock();
            if (!host || host->deleted())
                return;
            if (auto owner = host->clockPlugin())
                owner->clockPluginRefreshInspector();
        });
    }
    if (buffersOfAnotherDevice_.exchange(0, std::memory_order_relaxed))
        PLLog("\t\tERR: audio device did not match desired clock source");

    const auto current = converters_.load();
    const auto selection = channelSelection();
    auto asked = formatAsked_.take();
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
        if (buffered && !host_.deleted())
            converters_.publish(std::make_shared<const Converters>(Converters{std::move(fold), selection, std::move(buffered)}));
    }
    if (fromAsk)
        formatAsked_.done();
}

// ---------------------------------------------------------------- the tracking step (tick)

void ClockDSAudioTempo::step()
{
    if (host_.deleted())
        return;
    bool seed = false, clear = false;
    int snail = -1;
    float seedBPM = 0.0f;
    host_.withState([&](ClockDSState& s) {
        if (needsInit_) {
            needsInit_ = false;
            beatNeedsRestart_ = false;
            seed = true;
            seedBPM = float(240.0 / s.measureDuration);
        } else if (beatNeedsRestart_) {
            beatNeedsRestart_ = false;
            clear = true;
        }
        if (snailModeChanged_) {
            snailModeChanged_ = false;
            snail = snailMode_;
        }
    });
    if (seed || clear)
        tracker_->resetResults();
    if (seed)
        tracker_->switchToBPMAndSetDownbeat(seedBPM);
    if (snail >= 0 && snail < 4)
        if (auto h = tracker_->histogramFilter()) {
            h->setPreferredLowestBPM(kSnailRanges[snail].lowest);
            h->setPreferredHighestBPM(kSnailRanges[snail].highest);
        }

    updateConverters();
    const auto converters = converters_.load();
    if (!converters)
        return;
    const std::shared_ptr<PLBufferedAVAudioConverter>& buffered = converters->buffered;
    const std::uint32_t available = buffered->numberOfAvailableOutputFrames();
    if (available >= kBlockFrames) {
        if (!block_)
            block_ = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(kTrackingRate, 1), kBlockFrames);
        const double level = gain();
        for (std::uint32_t n = available / kBlockFrames; n > 0 && block_; --n) {
            if (host_.deleted() || host_.restoringPreset())
                break;
            const PLAudioPCMBuffer* out = buffered->getOutputAudioBufferWithFrameCount(kBlockFrames);
            if (!out)
                break;
            std::memcpy(block_->floatChannelData()[0], out->floatChannelData()[0], kBlockFrames * sizeof(float));
            block_->setFrameLength(kBlockFrames);
            PLAudioPCMBufferAdjustVolume(*block_, float(level), float(level));
            setLastAudioLevel(peakOf(*block_));
            auto data = DSPSignalData::createWithData(block_->floatChannelData()[0], kBlockFrames);
            data->setSampleRate(float(out->format().streamDescription.sampleRate));
            tracker_->processSignalBuffer(DSPSignalBuffer::createWithChannels({data}));
        }
    }

    // Silence: pause after the level stays under the threshold long enough, resume on sound.
    const bool linkStartStop = host_.abletonLinkEnabled() && host_.startStopSyncEnabled();
    ClockDSEffects fx;
    bool paused = false, resumed = false;
    host_.withState([&](ClockDSState& s) {
        const float level = float(lastAudioLevel_);
        const double threshold = pauseOnSilenceThreshold_;
        if (level >= threshold) {
            silenceWatch_.start();
            if (!s.clockRunning) {
                s.clockRunning = true;
                s.noteRunning(fx);
                fx.midi(ClockDSEffects::MIDIContinue, 0);
                resumed = true;
                s.extClocksNeedsResyncAtNextDownbeat = true;
            }
        } else if (threshold > 0.0 && pauseOnSilence_ && silenceWatch_.time() > pauseOnSilenceDelay_) {
            fx.tell(ClockDSEffects::TimeUpdated);
            if (s.clockRunning) {
                s.clockRunning = false;
                s.noteRunning(fx);
                fx.midi(ClockDSEffects::MIDIStop, 0);
            }
            if (linkStartStop)
                fx.linkPush(false);
            paused = true;
        }
    });
    // While silent the position stays where it was.
    if (paused) {
        host_.flush(fx);
        return;
    }
    if (resumed)
        tracker_->resetResults();
    const float bpm = tracker_->estimatedBPM();
    float q = float(tracker_->estimatedMeasureTimeForNow());
    q = std::isfinite(q) ? q - std::floor(q) : 0.0f;
    const double now = host_.timeSinceStart();
    const bool quiet = host_.restoringPreset();
    host_.withState([&](ClockDSState& s) {
        const double old = s.measurePosition;
        const bool wrapped = old > q;
        if (wrapped) {
            s.measuresElapsed = s.measuresElapsed == std::numeric_limits<int>::max() ? 0 : s.measuresElapsed + 1;
            s.measureStartTime = s.measureEndTime;
            s.measureEndTime += s.measureDuration;
        }
        const int count = s.divisionCount();
        const int division = std::min(int(std::floor(double(q) * count)), count - 1);
        if (division == s.currentDivision) {
            fx.zeroIfSet(s.nodes.everyDiv.object());
        } else {
            double length = s.measureDuration;
            if (bpm > 0.0f && std::isfinite(bpm))
                length = 240.0 / double(std::round(bpm * 100.0f) / 100.0f);
            const double threshold = pauseOnSilenceThreshold_;
            pauseOnSilenceDelay_ = std::max(0.033, threshold > 0.33 ? length / 32.0 : length / 8.0);
            if (std::isfinite(length) && length > ClockDSTempo::kMinMeasureDuration && length != s.measureDuration) {
                s.measureDuration = length;
                fx.tell(ClockDSEffects::MeasureDurationChanged);
                fx.send(s.nodes.bpm.object(), s.beatsPerMeasure * 60.0 / length);
                fx.midi(ClockDSEffects::MIDIPrepare, std::uint64_t(length * 1e9), ClockDSMIDIOutput::nowInNanoseconds());
                s.extClocksNeedsResyncAtNextDownbeat = true;
            }
            s.lastBeatTime = now;
            s.noteDivision(fx, division);
        }
        s.notePosition(fx, q);
        fx.linkPush(false);
        s.noteBars(fx, s.clockTime());
        if (!quiet)
            fx.tell(ClockDSEffects::TimeUpdated);
        s.noteTime(fx);
        if (s.resyncClocksOnDownbeatChange) {
            if (s.extClocksNeedsResyncAtNextDownbeat && !s.extClocksDoResyncAtNextDownbeat) {
                s.extClocksDoResyncAtNextDownbeat = true;
            } else if (wrapped && s.extClocksDoResyncAtNextDownbeat && s.clockRunning) {
                const std::uint64_t at = ClockDSMIDIOutput::nowInNanoseconds();
                fx.midi(ClockDSEffects::MIDIStop, at);
                fx.midi(ClockDSEffects::MIDIStart, at + ClockDSState::kMIDIScheduleAhead);
                s.extClocksNeedsResyncAtNextDownbeat = false;
                s.extClocksDoResyncAtNextDownbeat = false;
            }
        }
    });
    host_.flush(fx);
}

// ---------------------------------------------------------------- devices

void ClockDSAudioTempo::deviceRemoved(PLAudioDevice* device)
{
    if (!device)
        return;
    bool removed = false;
    {
        std::lock_guard g(deviceLock_);
        if (device_.get() == device) {
            device_.reset();
            deviceRaw_.store(nullptr);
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

void ClockDSAudioTempo::devicesChanged()
{
    if (host_.deleted() || host_.mode() != ClockDSState::ModeAudioTempo)
        return;
    std::shared_ptr<PLAudioDevice> current;
    QString name;
    {
        std::lock_guard g(deviceLock_);
        current = device_;
        name = deviceID_;
    }
    if (current) {
        auto wanted = PLAudioManager::defaultManager().deviceNamed(name.isEmpty() ? kSystemInput : name);
        if (!wanted || wanted == current)
            return;
        PLLog("BPM detection input %s is available, switching to it from %s", qUtf8Printable(name),
              qUtf8Printable(current->MirxName()));
    }
    start();
    ClockDSEffects fx;
    fx.tell(ClockDSEffects::ModeChanged);
    host_.flush(fx);
}

void ClockDSAudioTempo::deviceRenamed(const QString& oldName, const QString& newName)
{
    {
        std::lock_guard g(deviceLock_);
        if (deviceID_ == oldName)
            deviceID_ = newName;
    }
    UserDefaults& store = host_.defaults();
    if (store.stringForKey(kLastTempoTrackAudioInputKey) == oldName)
        store.setObject(newName, kLastTempoTrackAudioInputKey);
}

void ClockDSAudioTempo::tearDown()
{
    if (const auto converters = converters_.load())
        converters->buffered->prepareToBeDeleted();
    converters_.publish(nullptr);
}

// ---------------------------------------------------------------- settings

double ClockDSAudioTempo::audioLevel() const
{
    if (host_.deleted())
        return 0.0;
    double level = 0.0;
    host_.withState([&](ClockDSState& s) {
        if (s.mode == ClockDSState::ModeAudioTempo && !needsInit_)
            level = lastAudioLevel_;
    });
    return level;
}

int ClockDSAudioTempo::snailMode() const
{
    int mode = 0;
    host_.withState([&](ClockDSState&) { mode = snailMode_; });
    return mode;
}

void ClockDSAudioTempo::setSnailMode(int mode)
{
    host_.withState([&](ClockDSState&) {
        if (snailMode_ == mode)
            return;
        snailMode_ = mode;
        snailModeChanged_ = true;
    });
}

double ClockDSAudioTempo::pauseOnSilenceThreshold() const
{
    double v = 0.0;
    host_.withState([&](ClockDSState&) { v = pauseOnSilenceThreshold_; });
    return v;
}

void ClockDSAudioTempo::setPauseOnSilenceThreshold(double threshold)
{
    if (!std::isfinite(threshold))
        return;
    host_.withState([&](ClockDSState&) { pauseOnSilenceThreshold_ = threshold; });
}

double ClockDSAudioTempo::pauseOnSilenceDelay() const
{
    double v = 0.0;
    host_.withState([&](ClockDSState&) { v = pauseOnSilenceDelay_; });
    return v;
}

bool ClockDSAudioTempo::pauseOnSilence() const
{
    bool v = false;
    host_.withState([&](ClockDSState&) { v = pauseOnSilence_; });
    return v;
}

void ClockDSAudioTempo::setPauseOnSilence(bool pause)
{
    ClockDSEffects fx;
    host_.withState([&](ClockDSState& s) {
        pauseOnSilence_ = pause;
        if (s.mode == ClockDSState::ModeAudioTempo && !pause && !s.clockRunning) {
            s.clockRunning = true;
            s.noteRunning(fx);
            fx.midi(ClockDSEffects::MIDIContinue, 0);
        }
    });
    host_.flush(fx);
}

double ClockDSAudioTempo::gain() const
{
    double v = 1.0;
    host_.withState([&](ClockDSState&) { v = gain_; });
    return v;
}

void ClockDSAudioTempo::setGain(double gain)
{
    if (!std::isfinite(gain) || gain < 0.0)
        return;
    host_.withState([&](ClockDSState&) { gain_ = gain; });
}

std::shared_ptr<const PLAudioChannelSelection> ClockDSAudioTempo::channelSelection() const
{
    std::shared_ptr<const PLAudioChannelSelection> v;
    host_.withState([&](ClockDSState&) { v = channelSelection_; });
    return v;
}

void ClockDSAudioTempo::setChannelSelection(const std::shared_ptr<const PLAudioChannelSelection>& selection)
{
    host_.withState([&](ClockDSState&) { channelSelection_ = selection; });
}

double ClockDSAudioTempo::lastAudioLevel() const
{
    double v = 0.0;
    host_.withState([&](ClockDSState&) { v = lastAudioLevel_; });
    return v;
}

void ClockDSAudioTempo::setLastAudioLevel(double level)
{
    host_.withState([&](ClockDSState&) { lastAudioLevel_ = level; });
}

QString ClockDSAudioTempo::deviceName() const
{
    std::shared_ptr<PLAudioDevice> device = inputDevice();
    return device ? device->deviceName() : QString(QLatin1String(""));
}

QString ClockDSAudioTempo::deviceID() const
{
    std::lock_guard g(deviceLock_);
    return deviceID_;
}

std::shared_ptr<PLAudioDevice> ClockDSAudioTempo::inputDevice() const
{
    std::lock_guard g(deviceLock_);
    return device_;
}
