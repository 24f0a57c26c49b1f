#pragma once
// The time base a cue list can follow instead of its own timer: a picker (a widget-free menu model
// with "-" and the clock plugins by name) and two receivers that follow the chosen clock's
// "/<clock>/BPM" and "/<clock>/Time" (its time in measures) in the application-wide address space.
// Every value that arrives goes to the delegate on the thread that dispatched it. A timecode
// plugin's entries (tag 2) join the menu when timecode plugins exist.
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
    // After a choice (timeMode tells which kind).
    virtual void timeCodeClockReceiverChanged(TimeCodeClockReceiver* receiver) { (void)receiver; }
    // Clock mode: beats per measure × 60 ÷ measure duration.
    virtual void timeCodeClockReceiverBpmUpdated(TimeCodeClockReceiver* receiver, double bpm)
    {
        (void)receiver;
        (void)bpm;
    }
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

    // Observes the clock-plugin list; the menu starts with "-" selected.
    static Ptr create();
    explicit TimeCodeClockReceiver(Key);
    ~TimeCodeClockReceiver() override;
    TimeCodeClockReceiver(const TimeCodeClockReceiver&) = delete;
    TimeCodeClockReceiver& operator=(const TimeCodeClockReceiver&) = delete;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }
    void setDelegate(const std::weak_ptr<TimeCodeClockReceiverDelegate>& delegate);
    void setUIItemDescription(const QString& description);

    // ---- the picker: "-" (tag 0), then one item per clock plugin (tag 1)
    std::shared_ptr<PLMenuRep> menuRep() const { return menu_; }
    QStringList menuTitles() const;
    // Rebuilds the menu from the live clock plugins, keeping the choice by title (or the desired
    // name once it is listed).
    void reloadMenu();
    // A choice by title or index; with output the receivers follow it and the delegate is told.
    // False for a title or index the menu does not have.
    bool selectItemWithTitle(const QString& title, bool output = true);
    bool selectItemAtIndex(qint64 index, bool output = true);
    QString selectedTitle() const;
    std::int64_t timeMode() const;   // the selected item's tag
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

    std::atomic<bool> deleted_{false};
    std::shared_ptr<PLMenuRep> menu_;
    std::shared_ptr<PLNodeReceiver> bpmReceiver_;
    std::shared_ptr<PLNodeReceiver> timeReceiver_;
    PLObserverToken clocksChangedToken_;

    mutable std::mutex lock_;   // leaf lock: the fields below
    std::weak_ptr<TimeCodeClockReceiverDelegate> delegate_;
    QString selectedTitle_{QString::fromLatin1(kNoSourceTitle)};
    std::int64_t timeMode_ = TimeModeNone;
    QString desiredName_;
};
