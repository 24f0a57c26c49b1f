#pragma once
// The model of one Timecode plugin: one SMPTE clock (a time in seconds) taken from its source
// (TimecodePluginReceiver: MTC, LTC, a data source, its own generator or the time of day), handed
// to its outputs (TimecodePluginSender: MTC, LTC, OSC), related to its named reference times and
// published. The widget plugin (plugins/timecode) owns one engine, shows it and forwards its
// panel's actions; the engine reaches the plugin only through TimecodeEngineHost and tells its
// panels through TimecodeEngineNotifications, posted with the engine as object.
//
// Publishing, in the application-wide address space under "/<plugin name>" (a container):
//   "Timecode"             one double per new time: the source's time plus its offset
//   "Time since last ref"  one double per new time: time - the last reference at or before it (0: none)
//   "Last ref index"       one 32-bit integer, when it changes: that reference's index (0: none)
//   "Last ref name"        one string, when it changes: its name ("" for none)
//   "FPS"                  one 32-bit float when the source's rate changes (hidden in menus)
// The nodes follow the plugin when it is renamed (pluginRenamed).
//
// The tick ("TimecodePlugin" on the control tick's timed callbacks: threadedTimecodeCallback)
// first decodes every queued LTC input (LTCGlobalController), then runs each live engine's
// threadProc: the source delivers (kinds 2, 4, 5, and 1 with jam sync), the value goes to the
// outputs, the nodes and the reference search, and every MTC output schedules ahead.
//
// Threads: made and torn down on main; edits and snapshots on main; threadProc on "DSProc";
// values of kinds 1 and 3 (without jam sync) arrive on the thread that dispatched their node and
// take the same path. propLock_ is a leaf around the holders, the flags and what was published;
// the reference and output lists have their own reader/writer locks (outputs are called under the
// read lock of theirs, references searched under theirs). Nothing is called with propLock_ held.
//
// The widget plugin ("TimecodePlugin", plugins/timecode) wires it so: create() with itself as host,
// joinRegistry(); its class set-up sets ControlTickSeams::timedPluginCallbacks "TimecodePlugin" to
// threadedTimecodeCallback and TimecodePluginSeams to timecodePluginNames / timecodeFPSNamed;
// setPluginName calls pluginRenamed; _pushUIItemDescriptionToItems calls setUIItemDescription;
// loadSnapshot with "RestContent" calls removeDataSourceNodes before the base loads and
// createDataSources after; its local-preset snapshot adds this engine's keys to its buttons'.
//
// Teardown: prepareToBeDeleted leaves the live list, removes "/<plugin name>" from the space,
// tears the source and the outputs down; afterwards every call returns early and the snapshots
// are empty.
#include "app/pacing/PLFPSAdapt.h"
#include "platform/basics/MutLockArray.h"
#include "plugins/timecode/models/TimecodeEngineHost.h"
#include "plugins/timecode/models/TimecodePluginReceiver.h"
#include "plugins/timecode/models/TimecodePluginRefTime.h"
#include "plugins/timecode/models/TimecodePluginSender.h"
#include "plugins/timecode/models/TimecodePluginSettings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

class OSCAddressSpace;
class OSCNode;
class PLMenuRep;

// What an engine is made with besides its name; empty members are the application's own.
struct TimecodeEngineSettings {
    TimecodePluginReceiver::Settings receiver;
    TimecodePluginSender::Settings senders;
    std::shared_ptr<OSCAddressSpace> space;   // where the nodes are published
    PLSecondsClock panelClock;                // the 5 fps pacer of the panel text
};

class TimecodeEngine : public TimecodePluginReceiverDelegate, public std::enable_shared_from_this<TimecodeEngine> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Ptr = std::shared_ptr<TimecodeEngine>;
    using RefTimePtr = TimecodePluginRefTime::Ptr;
    static constexpr double kPanelFPS = 5;
    // What a snapshot (outside input) may make at most.
    static constexpr qsizetype kMaxSenders = 256;
    static constexpr qsizetype kMaxRefTimes = 200000;

    // Makes the source (kind 4, running from 0) and the nodes under "/<pluginName>".
    static Ptr create(const QString& pluginName, const std::weak_ptr<TimecodeEngineHost>& host = {},
                      TimecodeEngineSettings settings = {});
    TimecodeEngine(Key, const QString& pluginName, const std::weak_ptr<TimecodeEngineHost>& host,
                   TimecodeEngineSettings settings);
    ~TimecodeEngine() override;
    TimecodeEngine(const TimecodeEngine&) = delete;
    TimecodeEngine& operator=(const TimecodeEngine&) = delete;

    void prepareToBeDeleted();
    bool isDeleted() const { return deleted_.load(); }
    void setHost(const std::weak_ptr<TimecodeEngineHost>& host);
    QString pluginName() const;   // the host's, else the name it was made with

    // ---- live engines and the tick
    // Joins the live list (the plugin calls it once made); from then on the tick runs it.
    void joinRegistry();
    static QList<Ptr> liveInstances();
    static Ptr findTimecodeNamed(const QString& name);   // exact; null for a null name or none
    static Ptr firstTimecodePluginInstance();
    // What the time-source pickers ask through TimecodePluginSeams (the plugin's class set-up sets
    // them to these): the live engines' names in list order, and one's frame rate by name.
    static QStringList timecodePluginNames();
    static std::optional<double> timecodeFPSNamed(const QString& name);
    // "QWER", automatic enabling off: "-" then one item per live plugin by name, or the single
    // item kNoTimecodeTitle when there is none (the clock and timecode pickers).
    static std::shared_ptr<PLMenuRep> menuRepOfTimecodePlugins();
    static constexpr const char* kNoTimecodeTitle = "No timecode- Add one in Workspace Inspector / Plugins.";
    // The control tick of every live engine (see above); each engine inside its own error guard
    // ("\t\terr in %s, caught exception %s"). On "DSProc".
    static void threadedTimecodeCallback();
    void threadProc();

    // ---- source, outputs, settings record
    TimecodePluginReceiver::Ptr rxr() const;
    QList<TimecodePluginSender::Ptr> senders() const;
    MutLockArray<TimecodePluginSender::Ptr>& sendersArray() { return senders_; }
    // A new output, of kind 1 (MTC), appended.
    TimecodePluginSender::Ptr createSender();
    void deleteSenderAtIndex(std::int64_t index);   // out of range: ignored
    std::shared_ptr<TimecodePluginSettings> pluginSettings() const;
    double fps() const;                      // the source's rate; 0 without a source
    QString dataSourceAddressPath() const;   // "/<name>/Timecode"; null once deleted

    // ---- nodes
    // Finds or makes the nodes; republishes index and name with the next value.
    void createDataSources();
    // Moves "/<old>" to "/<new>" (children along) and makes what is missing.
    void pluginRenamed(const QString& oldName, const QString& newName);
    // Takes the five nodes out of the space (a snapshot that restores content makes them again).
    void removeDataSourceNodes();

    // The plugin's item description: the source's float receiver shows "<description> (internal)".
    void setUIItemDescription(const QString& description);

    // ---- panel actions (main)
    void playPauseButtonUsed(bool paused);      // kind 4
    void resetButtonUsed(std::int64_t selectedRefIndex);   // the reference's time, else the start
    void smpteFieldUsed(const QString& text);   // kind 4: typed timecode at the source's rate
    void refTimesPUBUsed(std::int64_t selectedRefIndex);   // kind 4: to that reference
    // What the panel shows now: the text (null: nothing new), paused, kind.
    QString smpteString() const;

    // ---- reference times (each does nothing once deleted)
    MutLockArray<RefTimePtr>& refTimesArray() { return refTimes_; }
    QList<RefTimePtr> refTimes() const { return refTimes_.lockCreateArrayCopy(); }
    RefTimePtr createRefTime();   // "Ref Time N", 0 s, appended (then sorted)
    void deleteRefTimeAtIndex(std::int64_t index);
    void deleteRefTimes(const QList<RefTimePtr>& refs);   // by identity
    void deleteAllRefTimes();
    QString createUniqueRefTimeName() const;
    bool isRefTimeNameUnique(const QString& name) const;
    QString _uniqueRefTimeNameForName(const QString& name) const;
    bool sortRefTimesByTime() const;
    void setSortRefTimesByTime(bool sort);   // NO → YES sorts
    void sortRefTimes();
    // Unsorted lists only: the entries at `indexes` go, in order, to `toIndex` as counted before
    // the move.
    void moveRefTimesAtIndexes(const std::set<std::int64_t>& indexes, std::int64_t toIndex);
    std::int64_t indexOfLastRefTimeAtOrBefore(double t) const;
    // A reference was renamed or retimed by the panel: sorts and tells the panels.
    void refTimeEdited();
    // The pop-up: "<name>- <HH:MM:SS:FF>" per reference at the source's rate, and the index to
    // select (the last at or before the source's time without offset; -1 none).
    QStringList refTimesPUBTitles() const;
    std::int64_t refTimesPUBSelectedIndex() const;
    // Adds one unless the same name lies within `tolerance` of t; a used name gets " 2", " 3"…
    bool _addRefTimeNamed(const QString& name, double t, double tolerance);
    // [{"time": seconds, "name"?: text, "fps"?: rate}] (the LTC analysis, a paste): the number added.
    std::int64_t addRefTimes(const QVariantList& refs);
    bool writeRefTimesToCSVFileAtPath(const QString& path) const;
    // The number added, -1 when the file cannot be read.
    std::int64_t importRefTimesFromCSVFileAtPath(const QString& path);

    // ---- what was published (the panel, tests)
    std::int64_t lastPublishedRefIndex() const;
    QString lastPublishedRefName() const;

    // ---- snapshots: the model's keys ("rxr", "refTimes1", "rtSortByTime", "senders"); the
    // plugin adds its base's and its buttons' and pop-up's
    QVariantMap createLocalPresetSnapshot() const;
    void loadLocalPresetSnapshot(const QVariantMap& snapshot);

    // ---- as the source's delegate
    void receiverGotNewValue(TimecodePluginReceiver* receiver, double seconds) override;
    void receiverFpsChanged(TimecodePluginReceiver* receiver, double fps) override;
    void receiverTypeChanged(TimecodePluginReceiver* receiver) override;
    void receiverSettingsChanged(TimecodePluginReceiver* receiver) override;
    QString receiverForbiddenAddress(TimecodePluginReceiver* receiver) override;

private:
    void generalInit();
    void post(const QString& name, const QVariantMap& info = {}) const;
    void refTimesChanged(bool sort);
    std::shared_ptr<OSCAddressSpace> space() const;
    void publishFPS(double fps);

    std::atomic<bool> deleted_{false};
    std::atomic<bool> inRegistry_{false};
    const QString initialName_;
    TimecodeEngineSettings settings_;
    TimecodePluginReceiver::Ptr rxr_;
    MutLockArray<RefTimePtr> refTimes_;                  // owned
    MutLockArray<TimecodePluginSender::Ptr> senders_;    // owned, in creation order
    std::shared_ptr<TimecodePluginSettings> pluginSettings_;
    PLFPSAdapt redrawThrottler_;

    mutable std::mutex propLock_;   // leaf: the fields below
    std::weak_ptr<TimecodeEngineHost> host_;
    bool sortRefTimesByTime_ = true;
    std::weak_ptr<OSCNode> containerNode_, timecodeDS_, timeSinceLastRefDS_, lastRefIndexDS_, lastRefNameDS_, fpsNode_;
    bool lastRefPublished_ = false;
    std::int64_t lastPublishedRefIndex_ = 0;
    QString lastPublishedRefName_;
    std::int64_t lastShownRefIndex_ = -2;   // what RefIndexChanged last said
    double lastPublishedFPS_ = -1;
};
