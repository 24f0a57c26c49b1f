#pragma once
// The time base a cue list or a transport can follow instead of its own timer: a picker (a
// widget-free menu model) and two receivers in the application-wide address space. The menu holds
// "-" (tag 0), the clock plugins by name (tag 1: "/<clock>/BPM" and "/<clock>/Time", its time in
// measures), the Timecode plugins by name (tag 2: "/<timecode>/FPS" and "/<timecode>/Timecode",
// seconds) and, as "Ref: <timecode>", their time since the last reference ("/<timecode>/Time
// since last ref"), each group under a disabled header. The plugins are listed through
// TimeSourceSeams; the menu is rebuilt when either list changes. Every value that arrives goes
// to the delegate on the thread that dispatched it.
//
// Threads: choices, menu rebuilds and teardown on main (or a loading snapshot); values on the
// dispatching thread. The choice sits behind lock_ (leaf), never held while calling out.
//
// Teardown: prepareToBeDeleted tears both receivers down and stops observing; afterwards no value
// reaches the delegate.
#include "control/routing/PLNodeReceiverDelegateProtocol.h"
#include "platform/foundation/PLObserverToken.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class PLMenuRep;
class TimeCodeClockReceiver;

class TimeCodeClockReceiverDelegate {
public:
    virtual ~TimeCodeClockReceiverDelegate() = default;
    // After a choice, and after a plugin list changed (timeMode tells which kind).
    virtual void timeCodeClockReceiverChanged(TimeCodeClockReceiver* receiver) { (void)receiver; }
    // Clock mode: beats per measure × 60 ÷ measure duration.
    virtual void timeCodeClockReceiverBpmUpdated(TimeCodeClockReceiver* receiver, double bpm)
    {
        (void)receiver;
        (void)bpm;
    }
    // Timecode mode: the frame rate, once at the choice and then as its "FPS" node sends it.
    virtual void timeCodeClockReceiverFpsUpdated(TimeCodeClockReceiver* receiver, double fps)
    {
        (void)receiver;
        (void)fps;
    }
    // Measures for a clock, seconds for a timecode plugin.
    virtual void timeCodeClockReceiverTimeUpdated(TimeCodeClockReceiver* receiver, double time)
    {
        (void)receiver;
        (void)time;
    }
};

class TimeCodeClockReceiver : public PLNodeReceiverDelegateProtocol,
                              public std::enable_shared_from_this<TimeCodeClockReceiver> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Ptr = std::shared_ptr<TimeCodeClockReceiver>;
    enum TimeMode : std::int64_t { TimeModeNone = 0, TimeModeClock = 1, TimeModeTimecode = 2 };
    static constexpr const char* kNoSourceTitle = "-";
    static constexpr const char* kRefPrefix = "Ref: ";
    enum TimecodeSource : std::int64_t { TimecodeSourceTimecode = 0, TimecodeSourceSinceLastRef = 1 };

    // Observes the clock and Timecode plugin lists; the menu starts with "-" selected.
    static Ptr create();
    explicit TimeCodeClockReceiver(Key);
    ~TimeCodeClockReceiver() override;
    TimeCodeClockReceiver(const TimeCodeClockReceiver&) = delete;
    TimeCodeClockReceiver& operator=(const TimeCodeClockReceiver&) = delete;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }
    void setDelegate(const std::weak_ptr<TimeCodeClockReceiverDelegate>& delegate);
    void setUIItemDescription(const QString& description);

    // ---- the picker
    std::shared_ptr<PLMenuRep> menuRep() const { return menu_; }
    // The titles of the items (headers included, separators left out).
    QStringList menuTitles() const;
    // Rebuilds the menu from the live plugins, keeping the choice by title (or the desired name
    // once it is listed).
    void reloadMenu();
    // A choice by title or index of an enabled item; with output the receivers follow it and the
    // delegate is told. False for a title or index the menu does not have (or a header).
    bool selectItemWithTitle(const QString& title, bool output = true);
    bool selectItemAtIndex(qint64 index, bool output = true);
    // Picks the first clock, when there is one, else "-".
    void selectFirstClock();
    QString selectedTitle() const;
    std::int64_t timeMode() const;   // the selected item's tag
    std::int64_t timecodeSource() const;   // with a Timecode plugin: which of its times
    // The chosen plugin's name ("Ref: " left out); null with "-".
    QString selectedPluginName() const;
    // "Ref: <name>" for the time since the last reference, the name itself otherwise.
    static QString titleForTimecodePluginName(const QString& name, std::int64_t source);
    // The plugin name of a timecode title, and which time it names.
    static QString pluginNameForTitle(const QString& title, std::int64_t* outSource = nullptr);
    QString desiredPluginReceiverName() const;
    void setDesiredPluginReceiverName(const QString& name);
    // The addresses followed now; empty with "-".
    QString bpmAddress() const;
    QString timeAddress() const;

    // ---- as its receivers' delegate
    void receivedOSCMessage(const std::shared_ptr<OSCMessage>& msg, PLNodeReceiver* fromNodeReceiver) override;

private:
    void generalInit();
    void popUpButtonUsed();
    void pluginsChanged();
    // Hands the value a node already holds to the receiver following it.
    void feedLastValue(const std::shared_ptr<PLNodeReceiver>& receiver);

    std::atomic<bool> deleted_{false};
    std::shared_ptr<PLMenuRep> menu_;
    std::shared_ptr<PLNodeReceiver> bpmReceiver_;
    std::shared_ptr<PLNodeReceiver> timeReceiver_;
    PLObserverToken clocksChangedToken_;
    PLObserverToken timecodesChangedToken_;

    mutable std::mutex lock_;   // leaf lock: the fields below
    std::weak_ptr<TimeCodeClockReceiverDelegate> delegate_;
    QString selectedTitle_{QString::fromLatin1(kNoSourceTitle)};
    std::int64_t timeMode_ = TimeModeNone;
    std::int64_t timecodeSource_ = TimecodeSourceTimecode;
    QString desiredName_;
};
