#pragma once
// The model of one Cue List plugin: its cues (sorted by start time; a group counts once), its
// target data sources (in the user's order), the settings and snapshots, the order and search
// rebuilt after every change of the cues, and the playback the control tick runs. The plugin
// (plugins/cues) owns one engine, shows it and forwards its widgets' actions; the engine reaches
// the plugin only through CuesEngineHost and tells its panel through notifications
// (CuesEngineNotifications.h) posted with the engine as object.
//
// Publishing: "/<plugin>/<data source>" per target (CueValueDataSource), "/<plugin>/Control/Time"
// and "/<plugin>/Control/Normalized Time" every tick.
//
// Time base: the list's own transport clock (PLPlaybackClock, loop by default, on an injectable
// host clock) or the time a TimeCodeClockReceiver follows (a clock plugin's measures), plus the
// sync offset.
//
// Threads: made and torn down on main; settings and edits on main (also snapshot loading);
// threadProc on the control tick ("DSProc"); publishing also on the thread of a jump (main for
// buttons, the dispatching thread for receivers), one at a time in the list's playback
// (CuesPlayback, which says what runs under its publish lock). The host sits behind hostLock_,
// the settings behind CuesListSettings' lock and the span behind CuesTransport's: leaves, held
// only for copies, never two at once. Lock order: the playback's publish lock before a
// container's lock and before those leaves. The tick reads the per-target lists as one published
// table (swapped whole by a resort) and keeps its current and next cue per target as positions in
// it, so an ordinary tick compares two start times per target and publishes, allocating nothing
// but its messages.
//
// The stored keys are CuesEngineSnapshot's, the search CuesSearchFilter's, the per-target lists
// with the span and marks CuesPlayTableBuilder's, following an outside time CuesClockFollow's,
// the notifications CuesEngineNotifier's, the data sources' names CueDataSourceNames', how cues
// follow their data source CuesTargetFollow's, the time nodes CuesTimeNodes', the settings
// CuesListSettings', the own timer, pause, end and span CuesTransport's and the adding and
// removing of cues and data sources CuesEditing's.
//
// Teardown: prepareToBeDeleted leaves the registry of live lists, removes the published nodes and
// the plugin's subtree, tears every data source and cue down; afterwards every call returns early.
#include "plugins/cues/models/CueValue.h"
#include "plugins/cues/models/CueValueDataSource.h"
#include "plugins/cues/models/CueValueDataSourceDelegateProtocol.h"
#include "plugins/cues/models/CueValueDelegateProtocol.h"
#include "plugins/cues/models/CuesEngineHost.h"
#include "plugins/cues/models/CuesEngineNotifier.h"
#include "plugins/cues/models/CuesTimeNodes.h"
#include "media/playback/PLPlaybackClock.h"
#include "platform/basics/MutLockArray.h"
#include "platform/basics/MutLockDict.h"
#include "platform/basics/PLTime.h"
#include "control/routing/TimeCodeClockReceiver.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class CuesClockFollow;
class CuesEditing;
class CuesListSettings;
class CuesPlayback;
class CuesTransport;
class OSCNode;

// What an engine is made with besides its name. Everything left empty is the application's own.
struct CuesEngineSettings {
    PLPlaybackClock::HostTickSource hostClock;   // the own timer's "now" (host ticks)
    PLSecondsClock wallClock;                    // the data sources' event rule (seconds)
    bool starterContent = true;                  // "Float 1" with cues at 0, 15, 30, 45, 60 s
};

class CuesEngine : public CueValueDelegateProtocol,
                   public CueValueDataSourceDelegateProtocol,
                   public TimeCodeClockReceiverDelegate,
                   public std::enable_shared_from_this<CuesEngine> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Ptr = std::shared_ptr<CuesEngine>;
    using CuePtr = CueValue::Ptr;
    using DataSourcePtr = CueValueDataSource::Ptr;

    enum TimeMode : std::int64_t { TimeModeIndex = 0, TimeModeBeats = 1, TimeModeMeasures = 2, TimeModeSeconds = 3, TimeModeSMPTE = 4 };

    // Makes the nodes "/<name>/Control/Time" and "/<name>/Control/Normalized Time" and, unless the
    // settings say otherwise, the starter content. The host may be set later; until then the name
    // given here is the plugin's name.
    static Ptr create(const QString& pluginName, const std::weak_ptr<CuesEngineHost>& host = {},
                      CuesEngineSettings settings = {});
    CuesEngine(Key, const QString& pluginName, const std::weak_ptr<CuesEngineHost>& host, CuesEngineSettings settings);
    ~CuesEngine() override;
    CuesEngine(const CuesEngine&) = delete;
    CuesEngine& operator=(const CuesEngine&) = delete;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }
    std::shared_ptr<CuesEngineHost> host() const;
    void setHost(const std::weak_ptr<CuesEngineHost>& host);
    QString pluginName() const;

    // ---- live lists and the control tick
    // Joins the registry of live lists (the plugin calls it once its interface is loaded); from
    // then on the tick runs it. prepareToBeDeleted leaves it.
    void joinRegistry();
    bool inRegistry() const { return inRegistry_.load(); }
    static QList<Ptr> liveInstances();
    // The control tick of every live list ("CuesPlugin" on the control tick's timed callbacks):
    // copies the registry under its read lock and runs each list's threadProc outside it, each
    // inside its own error guard (logged "\t\terr in %s, caught exception %s"), so one failing
    // list never skips the others. On "DSProc".
    static void threadedCuesCallback();
    static void runAllInstances() { threadedCuesCallback(); }
    // One list's tick: reads the time, publishes it on the time nodes, publishes the cues,
    // notes the end of a play-once list and paces the label notifications.
    void threadProc();
    // Publishes every target for time t (the tick; waits for a publish under way). Nothing while
    // a snapshot is applied. A call that reaches this list again from inside its own publish (a
    // list following its own or another list's nodes) leaves the time to the publish under way.
    void publishCuesForTime(double t);

    // ---- cues
    // The locked list of top-level cues, sorted by start time after every resort.
    MutLockArray<CuePtr>& cuesArray() { return cuesArray_; }
    QList<CuePtr> cues() const { return cuesArray_.lockCreateArrayCopy(); }
    // The top-level cues that pass the search filter (what the outline shows).
    MutLockArray<CuePtr>& sortedFilteredCuesArray() { return sortedFilteredCuesArray_; }
    // Target name → enabled cues (groups expanded) of that target, as the last resort made it.
    QHash<QString, QList<CuePtr>> cuesByDatasourceDict() const;
    // A new cue at `time`, appended, with the plugin's description and this engine as delegate.
    // Call resortAndFilterCuesArray after a batch of additions.
    CuePtr createCueAtTime(double time);
    // Adds a cue made elsewhere (a paste, a CSV row) as createCueAtTime does.
    void addCue(const CuePtr& cue);
    // Tears the cues down and takes them out (top-level ones, or sub-cues out of their groups).
    void removeCues(const QList<CuePtr>& cues);
    void removeAllCues();

    // ---- order, search, marks
    void resortAndFilterCuesArray() { _resortAndFilterCuesArrayPublishing(true); }
    // With publish false the next tick keeps its current cues (search, a data-source rename).
    void _resortAndFilterCuesArrayPublishing(bool publish);
    QString searchString() const;
    void setSearchString(const QString& text);   // refilters (without a recompute)
    static QList<CuePtr> filterCues(const QList<CuePtr>& cues, const QString& text);
    QList<CuePtr> createFlattenedEnabledCuesArray() const;
    // Moves cues of one target that share a time step (by the time mode) one step later.
    void validateCueValues();
    // The time slider's span (start time … end of the list) and marks at the cue times.
    double sliderMinRange() const;
    double sliderMaxRange() const;
    QList<double> sliderMarkValues() const;
    // The part of the span that plays (the slider's envelope); the whole span by default.
    void setEnvelope(double minEnv, double maxEnv);
    double envelopeMin() const;
    double envelopeMax() const;
    std::pair<double, double> envelopeRange() const;   // both under one lock

    // ---- data sources
    MutLockArray<DataSourcePtr>& cuesDataSourcesArray() { return cuesDataSourcesArray_; }
    QList<DataSourcePtr> dataSources() const { return cuesDataSourcesArray_.lockCreateArrayCopy(); }
    // The first data source whose node name equals the name (exactly); null for none.
    DataSourcePtr findDataSourceWithName(const QString& name) const;
    // The same compared literally, ignoring case and diacritics (names from files and remote
    // servers: "Clip (A)", "Float.*" and "[" are plain text).
    DataSourcePtr findDataSourceMatchingName(const QString& name) const;
    bool isThisDataSourceNameUnique(const QString& name) const;
    QString nextUniqueDataSourceNameForBaseString(const QString& base, std::int64_t type) override;
    DataSourcePtr createDataSourceOfType(std::int64_t type, const QString& baseName = QString());
    void removeDataSource(const DataSourcePtr& ds);
    // Whether two target names match (literal, case and diacritics ignored).
    static bool targetNamesMatch(const QString& a, const QString& b);
    static QString targetKey(const QString& name);

    // ---- playback state
    MutLockDict<CuePtr>& currentCuesDict() { return currentCuesDict_; }
    MutLockDict<CuePtr>& nextCuesDict() { return nextCuesDict_; }
    double currentTime() const;   // of the last tick or jump
    double currentCueStartTime() const;
    double nextCueStartTime() const;
    std::uint64_t currentUniqueTimeIndex() const;
    CuePtr latestCurrentCue() const;
    CuePtr earliestNextCue() const;
    bool reachedEnd() const;
    void setReachedEnd(bool v);
    bool loadingPreset() const { return loadingPreset_.load(); }
    void setPublishedCuesNeedsUpdate();
    void setPublishedClipsNeedRetrigger();
    // Number of recomputes of current and next cues so far (for tests and the bench).
    std::uint64_t recomputeCount() const;
    QHash<QString, QString> recentTriggers() const;

    // ---- time base
    std::shared_ptr<PLPlaybackClock> timeCalc() const;
    std::shared_ptr<TimeCodeClockReceiver> clockReceiver() const { return clockReceiver_; }
    std::int64_t timeCodeClockReceiverMode() const;
    // The pause state (the pause button): stops the own timer; with a sync source the tick
    // stands still. The panel shows it (PauseChanged notification).
    bool paused() const;
    void setPaused(bool paused);
    // The time slider moved by the user, the sync button.
    void timeSliderUsed(double value);
    void syncButtonUsed();
    void updateTimeCalcRate();
    double syncTime() const;
    double sourceSyncTime() const;
    // The end of a play-once list left behind (a seek, the sync button, a source gone back): it
    // plays again; with retime the timer takes its rate. Nothing when the end was not reached.
    void leaveEnd(bool retime);
    // The time went back before the list's start: the next publish loads the media again and
    // recomputes, and the outline shows no current cue.
    void rewoundBeforeStart();
    // A timecode source's frame rate (at least 1): kept up to 100, told when it changed.
    void setSourceDisplayFPS(double fps);
    // How the engine tells its panel and plugin (any thread that may post).
    const CuesEngineNotifier& notifier() const { return notifier_; }

    // ---- settings (each clamps; see the notes)
    double startTime() const;
    void setStartTime(double t);                 // negative and non-finite ignored
    std::int64_t timeSignatureMode() const;
    void setTimeSignatureMode(std::int64_t mode);
    std::int64_t timeDisplayMode() const;
    void setTimeDisplayMode(std::int64_t mode);
    bool useClockTime() const;
    void setUseClockTime(bool v);
    double syncOffset() const;
    void setSyncOffset(double v);
    bool slaveToSync() const;
    void setSlaveToSync(bool v);
    bool autoFollowTime() const;
    void setAutoFollowTime(bool v);
    bool preloadMedia() const override;
    void setPreloadMedia(bool v);
    std::int32_t clipDisplayMode() const;
    void setClipDisplayMode(std::int32_t v);
    bool autoPauseAtCues() const;
    void setAutoPauseAtCues(bool v);
    std::int64_t colorMode() const;
    void setColorMode(std::int64_t v);           // handed to every data source
    QString descriptionTextString() const;
    void setDescriptionTextString(const QString& text);
    bool takeDescriptionTextChanged();           // answers and clears the flag
    std::int64_t loopMode() const;               // the timer's: 2 loop, 1 play once
    void setLoopMode(std::int64_t mode);
    double displayFPS() const;
    void setDisplayFPS(double fps);              // 1 … 100
    double clockBPM() const;
    void setClockBPM(double bpm);                // at least 1
    std::int32_t clockBeatsPerMeasure() const;
    void setClockBeatsPerMeasure(std::int32_t beats);   // 1 … 9
    std::int32_t clockDivisions() const;
    void setClockDivisions(std::int32_t divisions);     // 1 … 9
    bool autoSliderMarks() const;
    void setAutoSliderMarks(bool v);

    // ---- snapshots: the model's keys; the plugin adds its items' and its base's
    QVariantMap createLocalPresetSnapshot() const;
    void loadLocalPresetSnapshot(const QVariantMap& snapshot);
    // The starter content: "Float 1" (linear) with cues at 0, 15, 30, 45, 60 s set to
    // 0, 0.25, 0.5, 0.75, 1.
    void resetToDefault();
    // Marks a snapshot being applied by the plugin around its own steps, or a batch of edits (a
    // CSV import): publishing stops and cue changes do not resort; resort once at the end.
    void setLoadingPreset(bool loading) { loadingPreset_.store(loading); }

    // ---- as the cues' delegate
    void cueValueChanged(CueValue* cue) override;
    void cueValueDisplayChanged(CueValue* cue) override;
    void cueValueMediaUpdated(CueValue* cue) override;
    void jumpToCue(CueValue* cue) override;
    bool cueValueIsPathSafe(CueValue* cue, const QString& address) override;
    // ---- as the data sources' delegate
    void cueValueDataSourceNameChanged(CueValueDataSource* ds, const QString& oldName) override;
    void cueValueDataSourcePossibleValsChanged(CueValueDataSource* ds, const QVariantList& oldVals) override;
    void cueValueDataSourceTypeChanged(CueValueDataSource* ds) override;
    void cueValueDataSourceChanged(CueValueDataSource* ds, bool displayNeedsUpdate) override;
    // ---- as the time-base receiver's delegate
    void timeCodeClockReceiverChanged(TimeCodeClockReceiver* receiver) override;
    void timeCodeClockReceiverBpmUpdated(TimeCodeClockReceiver* receiver, double bpm) override;
    void timeCodeClockReceiverFpsUpdated(TimeCodeClockReceiver* receiver, double fps) override;
    void timeCodeClockReceiverTimeUpdated(TimeCodeClockReceiver* receiver, double time) override;

    // A jump: the time line moves to t and the list publishes there at once on the caller's
    // thread, or, when a publish is under way (the tick, another jump), that publish takes the
    // new time before it lets go: one publish at a time, and a jump never waits (so two lists
    // that follow each other's nodes from two threads cannot lock each other). Navigation builds
    // on it.
    void jumpToTime(double t);

private:
    void generalInit();
    void post(const QString& name, const QVariantMap& info = {}) const { notifier_.post(name, info); }
    void reloadOutline() const { notifier_.reloadOutline(); }
    void refreshInspector() const { notifier_.refreshInspector(); }

    std::atomic<bool> deleted_{false};
    std::atomic<bool> inRegistry_{false};
    const QString initialName_;
    mutable std::mutex hostLock_;   // leaf lock: host_
    std::weak_ptr<CuesEngineHost> host_;
    CuesEngineSettings settings_;

    MutLockArray<CuePtr> cuesArray_;               // owned
    MutLockArray<CuePtr> sortedFilteredCuesArray_;
    MutLockArray<DataSourcePtr> cuesDataSourcesArray_;   // owned
    MutLockDict<CuePtr> currentCuesDict_;
    MutLockDict<CuePtr> nextCuesDict_;

    std::shared_ptr<TimeCodeClockReceiver> clockReceiver_;
    CuesTimeNodes timeNodes_;   // "/<plugin>/Control/Time" and "Normalized Time"

    CuesEngineNotifier notifier_;
    std::unique_ptr<CuesPlayback> playback_;   // the per-target lists and what they play
    std::unique_ptr<CuesClockFollow> clockFollow_;   // the outside time, when one is picked
    std::unique_ptr<CuesTransport> transport_;      // the own timer, pause, end and span
    std::unique_ptr<CuesListSettings> listSettings_;
    std::unique_ptr<CuesEditing> editing_;           // adding and removing cues and data sources

    std::atomic<bool> loadingPreset_{false};
    std::atomic<double> lastLabelWall_{-1e9};
};
