#pragma once
// The model half of an Audio Analysis plugin: it listens to one audio input, folds the chosen
// channel (or all) to mono at 48 kHz, and on one class-wide loop every 1/60 s analyses the newest
// 1024-frame block into data sources ("/<name>/Audio Level", "Peak Frequency", "Peak Frequency
// Magnitude", "FFT Delta", one per band filter) and two tap rows ("<name>-Wave", "<name>-FFT",
// one byte per sample / spectrum point, 8-bit luminance). It can play its input through to an
// output device on one or two chosen channels. The plugin (plugins/audioanalysis) owns one,
// forwards its controls to it and draws what viewData() hands over; nothing here reaches a widget.
//
// Threads:
// - main: construction, every setter, snapshots, filter-list edits, device choices, teardown.
// - the class loop ("audio analysis loop", PLThreadLoop 1/60 s): dsThreadProc of every live engine
//   in creation order; it only try-locks each engine's lock_ and skips that engine's tick when it
//   is busy. AAInputFold builds converters the audio thread asked for, then AABlockAnalyser
//   analyses and publishes the tick. Data sources are dispatched from here, so their receivers
//   run here.
// - the input device's audio thread (AAInputDelegate): AAInputFold folds and pushes into the
//   published converters; no lock, allocation or log. A buffer the converters do not fit asks the
//   loop for new ones and is dropped.
// - the play-through device's audio thread (AAPlayThruOutput): reads its ring only.
// Locks: lock_ (recursive; device choice, names, channel counts, taps, AAPlayThruRoute's choice),
// then the filter list's reader/writer lock. lock_ is never held while a filter, node, device or the delegate is called;
// the loop runs the filters under the list's read lock, edits take its write lock and tear the
// removed filters down after it.
//
// How the plugin drives it (main): create(name), setDelegate, then setInputWithDeviceUID(
// "kDefaultCAInputUID", "<System Input>") and setOn(true) for a new plugin; its gain slider calls
// setGain, its on/off button setOn, its menus setInputWithDeviceUID, setActiveChannel,
// setOutputWithDeviceUID and setPlayThruChannelSelection; preset notifications are observed here.
// The spectrum view reads viewData() when it draws (a new serial means a new tick), filters() for
// the curves, and is each filter's AABiquadDS delegate; a handle drag calls the filter's
// setFrequency.
//
// Teardown: prepareToBeDeleted (main) stops the input and output, leaves the loop, removes the
// "/<name>" node subtree and the taps; every later call does nothing.
#include "plugins/audioanalysis/models/AABiquadDS.h"
#include "plugins/audioanalysis/models/AABlockAnalyser.h"
#include "plugins/audioanalysis/models/AAFilterBank.h"
#include "plugins/audioanalysis/models/AAInputFold.h"
#include "plugins/audioanalysis/models/AAPlayThruRoute.h"

#include "audio/PLAudioPublished.h"
#include "platform/basics/MutLockArray.h"
#include "platform/basics/ObjectHolder.h"
#include "platform/foundation/NotificationCenter.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class AAFFTDS;
class AAInputDelegate;
class AAPlayThruOutput;
class OSCNode;
class PLAudioBiquadFilterArray;
class PLAudioChannelFoldConverter;
class PLAudioChannelSelection;
class PLAudioDevice;
class PLAudioPCMBuffer;
class PLAudioTime;
class PLBufferedAVAudioConverter;
class PLFFTResults;
class PLTapSend;

// What the engine tells its plugin. Called on main unless noted, never under an engine lock.
class AudioAnalysisEngineDelegate {
public:
    virtual ~AudioAnalysisEngineDelegate() = default;
    // Filters were added, removed or reloaded (the view rebuilds its sprites).
    virtual void analysisFiltersChanged() {}
    // The input or output device, the channel or the seen channel count changed (menus, inspector).
    virtual void analysisDevicesChanged() {}
};

class AudioAnalysisEngine : public std::enable_shared_from_this<AudioAnalysisEngine>,
                            private AAFilterBankHost,
                            private AABlockAnalyserHost,
                            private AAPlayThruRouteHost {
    struct Key {
        explicit Key() = default;
    };

public:
    static constexpr std::uint32_t kBlockFrames = 1024;
    static constexpr double kAnalysisRate = 48000.0;
    static constexpr int kMaxFilters = AAFilterBank::kMaxFilters;
    static constexpr std::uint32_t kDisplayBands = 128;
    static inline const QString kDefaultOutputName = AAPlayThruRoute::kDefaultOutputName;
    static QString unavailableChannelToolTip();

    // `pluginName` is the plugin's unique name. joinClassLoop false: nobody ticks it but the
    // caller (tests, benchmarks). Starts with the three default filters, off, no input chosen.
    static std::shared_ptr<AudioAnalysisEngine> create(const QString& pluginName, bool joinClassLoop = true);
    AudioAnalysisEngine(Key, const QString& pluginName);
    ~AudioAnalysisEngine();
    AudioAnalysisEngine(const AudioAnalysisEngine&) = delete;
    AudioAnalysisEngine& operator=(const AudioAnalysisEngine&) = delete;

    void setDelegate(const std::weak_ptr<AudioAnalysisEngineDelegate>& delegate);

    // ---- name: moves the "/<name>" subtree and renames the taps
    QString pluginName() const;
    void setPluginName(const QString& name);
    std::shared_ptr<PLTapSend> rawTap() const;   // "<name>-Wave", null when its name was taken
    std::shared_ptr<PLTapSend> fftTap() const;   // "<name>-FFT"

    // ---- filters (main; AAFilterBank). The list is read-locked by the loop; callers of
    // filtersArray() lock it.
    MutLockArray<std::shared_ptr<AABiquadDS>>& filtersArray() { return filterBank_.array(); }
    QList<std::shared_ptr<AABiquadDS>> filters() const { return filterBank_.filters(); }
    // Null once deleted or at kMaxFilters.
    std::shared_ptr<AABiquadDS> addFilterWithName(const QString& base = QString()) { return filterBank_.addFilterWithName(base); }
    std::shared_ptr<AABiquadDS> addBiquadDS() { return addFilterWithName(); }
    void removeFilter(const std::shared_ptr<AABiquadDS>& filter) { filterBank_.removeFilter(filter); }
    void removeFilterAtIndex(qsizetype index) { filterBank_.removeFilterAtIndex(index); }
    void removeInspectedBiquadDS() { filterBank_.removeInspectedBiquadDS(); }
    void autospaceAllFilters() { filterBank_.autospaceAllFilters(); }
    void prepareDefaultFilters() { filterBank_.prepareDefaultFilters(); }
    QString nextUnqiueFilterNameForBasePath(const QString& base) const { return filterBank_.nextUnqiueFilterNameForBasePath(base); }
    bool isThisNameUnique(const QString& name) const { return filterBank_.isThisNameUnique(name); }
    void resetDisplayValues();   // every filter's display peak back to its peak
    void setUIItemDescription(const QString& description);

    std::shared_ptr<AAFFTDS> fft() const { return fft_; }

    // ---- analysis
    // Gain applied to the analysed block and the play-through volume; NaN or negative refused
    // (kept / 0), at most kMaxGain.
    static constexpr double kMaxGain = 16.0;
    double gain() const { return gain_.load(); }
    void setGain(double gain);
    bool isOn() const { return on_.load(); }
    // On starts listening to the chosen input; off stops and publishes silence once.
    void setOn(bool on);
    // The loop does nothing meanwhile ("PresetStartNotification" … "PresetDoneNotification").
    void setRestoringPreset(bool restoring) { restoringPreset_.store(restoring); }
    bool restoringPreset() const { return restoringPreset_.load(); }
    // The latest tick's results for the spectrum view; lock-free, any thread.
    std::shared_ptr<const AAViewData> viewData() const { return analyser_->viewData(); }

    // ---- input (main)
    // Stops, looks the device up (PLAudioManager deviceWithUID:andName:) and starts again when on.
    // A device not there yet keeps the UID and is taken up when it appears.
    void setInputWithDeviceUID(const QString& uid, const QString& name);
    QString deviceUID() const;
    QString deviceName() const;
    std::shared_ptr<PLAudioDevice> inputDevice() const;
    std::uint32_t inputChannelCount() const;
    // 0-based; -1 all channels folded. A channel the device lacks analyses all until it has it.
    std::int32_t activeChannel() const { return activeChannel_.load(); }
    void setActiveChannel(std::int32_t channel);
    void prepareToExtractChannel(std::int32_t channel) { setActiveChannel(channel); }
    // The chosen channel is beyond the channels the device delivers.
    bool activeChannelUnavailable() const;

    // ---- play-through (main). uid/name null: off; name kDefaultOutputName: the system default,
    // following it when it changes.
    void setOutputWithDeviceUID(const QString& uid, const QString& name);
    QString outputDeviceUID() const;
    QString outputDeviceName() const;
    // "default", "device" or "off".
    QString playThruOutputKind() const;
    // Null: automatic (the output maps it); one or two explicit channels the device has.
    void setPlayThruChannelSelection(const std::shared_ptr<const PLAudioChannelSelection>& selection);
    std::shared_ptr<const PLAudioChannelSelection> playThruChannelSelection() const;
    std::uint32_t playThruOutputChannelCount() const;
    bool playThruRunning() const;

    // ---- snapshots (main). Keys: "filtersArray", "deviceUID", "outputDeviceUID",
    // "playThruOutput", "playThruChannels", "activeChannel", "gain", "on"; older "deviceID" and
    // "outputDeviceID" are read. The plugin merges its controls' own snapshots beside them.
    QVariantMap createLocalPresetSnapshot() const;
    void loadLocalPresetSnapshot(const QVariantMap& snapshot);
    QVariantMap createSnapshot() const;
    // removeFiltersFirst: "RestContent" (the filters come back from "filtersArray").
    void loadSnapshot(const QVariantMap& snapshot, bool removeFiltersFirst = false);

    // ---- the class loop
    static void threadedCallbackAADS();
    // One tick of this engine (the loop thread, or the caller when not joined).
    void dsThreadProc();

    // ---- the audio thread (through AAInputDelegate)
    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer, const PLAudioTime* atTime);
    void audioDeviceWasRemoved(PLAudioDevice* device);

    // ---- the rows the taps carry (AABlockAnalyser's)
    // byte = trunc((s + 1) × 127.5) clamped to 0 ... 255; NaN and infinities as silence (127).
    static void waveformRow(const float* samples, std::uint32_t count, std::uint8_t* into);
    // byte = 0 for v <= 0 (or NaN), else trunc(min(v / 3, 1) × 255).
    static std::uint8_t spectrumByte(double value);

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // Frequency and width of every filter laid out by autospaceAllFilters for n filters.
    using Placement = AAFilterBank::Placement;
    static QList<Placement> autospacePlacements(qsizetype n) { return AAFilterBank::autospacePlacements(n); }

private:
    // ---- AAFilterBankHost
    bool filterBankClosed() const override { return deleted(); }
    std::shared_ptr<AABiquadDS> makeFilterNamed(const QString& name) override;
    void filterBankChanged() override { _filtersChanged(); }
    // ---- AABlockAnalyserHost (the loop thread)
    bool analysisHalted() const override { return deleted() || restoringPreset(); }
    double analysisGain() const override { return gain(); }
    // ---- AAPlayThruRouteHost (main)
    bool playThruClosed() const override { return deleted(); }
    bool playThruHasInput() const override;
    bool playThruWanted() const override { return isOn(); }
    double playThruVolume() const override { return gain(); }
    void playThruRerouted() override { fold_.rebuild(); }

    void _start();
    void _stop();
    void _requestSilenceIfStopped();
    void _adoptSeenInputChannelCount();
    void _filtersChanged();
    std::shared_ptr<AudioAnalysisEngineDelegate> _delegate() const;
    void _tellDevicesChanged();
    void _devicesChangedNote();
    void _observe();
    QString _address(const QString& leaf) const;

    std::atomic<bool> deleted_{false};
    std::atomic<bool> restoringPreset_{false};
    std::atomic<bool> on_{false};
    std::atomic<double> gain_{1.0};
    std::atomic<std::int32_t> activeChannel_{-1};
    std::atomic<std::uint32_t> seenInputChannelCount_{0};
    std::atomic<bool> silenceRequested_{false};
    std::atomic<PLAudioDevice*> inputRaw_{nullptr};   // compared on the audio thread
    std::weak_ptr<AudioAnalysisEngineDelegate> delegate_;

    mutable std::recursive_mutex lock_;   // the fields below up to the loop's own
    QString pluginName_;
    std::shared_ptr<PLAudioDevice> inputDevice_;
    QString deviceUID_, deviceName_;
    std::uint32_t inputChannelCount_ = 0;
    std::shared_ptr<PLTapSend> rawTap_, fftTap_;
    ObjectHolder<OSCNode> audioLevelNode_;
    std::shared_ptr<AAInputDelegate> inputDelegate_;
    std::shared_ptr<AAPlayThruOutput> playThru_;
    // The output and channels played through to, under lock_.
    AAPlayThruRoute route_{*this, lock_, *playThru_};

    AAFilterBank filterBank_{*this};
    std::shared_ptr<AAFFTDS> fft_;

    // ---- the audio thread's converters, built on the loop
    AAInputFold fold_{*playThru_};

    // ---- the loop thread only
    // What a tick uses of the fields under lock_, taken under its one try-lock.
    struct TickFields {
        AABlockAnalyser::Outputs outputs;
        std::shared_ptr<const PLAudioChannelSelection> playThruSelection;
    };
    TickFields tick_;
    std::atomic<std::uint64_t> buffersOfAnotherDevice_{0};   // counted on the audio thread
    std::uint32_t toldChannelCount_ = 0;
    // The analysis and what it publishes (level, taps, data sources, the view's data).
    std::unique_ptr<AABlockAnalyser> analyser_;

    QList<NotificationCenter::Token> observers_;
};
