#pragma once
// Moving through a cue list by jumps: to the previous, next or a random enabled cue, to a
// position, a number ("Cue 3") or a name, and the three remote receivers that ask for them: set by
// a float (normalised: the share of the list), by an index, by a name. A jump moves the list's
// time line to the cue's start and publishes there at once (CuesEngine::jumpToTime), one publish
// at a time with the control tick. Receivers never follow the list's own addresses
// ("/<plugin>/…"), which it publishes itself.
//
// Threads: made and torn down on main; jumps from main (buttons) or the receivers' dispatching
// thread. It keeps no state of its own but the receivers; the engine holds the time line.
#include "control/routing/FloatReceiverDelegateProtocol.h"
#include "control/routing/StringReceiverDelegateProtocol.h"
#include "plugins/cues/models/CuesEngine.h"

#include <QString>

#include <memory>

class FloatNodeReceiver;
class StringNodeReceiver;

class CueListNavigation : public FloatReceiverDelegateProtocol,
                          public StringReceiverDelegateProtocol,
                          public std::enable_shared_from_this<CueListNavigation> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Ptr = std::shared_ptr<CueListNavigation>;
    enum NavReceiver { SetByFloat = 0, SetByIndex = 1, SetByName = 2 };

    // Makes the three receivers on "/<No Src Chosen>", disabled.
    static Ptr create(const std::weak_ptr<CuesEngine>& engine);
    CueListNavigation(Key, const std::weak_ptr<CuesEngine>& engine);
    ~CueListNavigation() override;
    void prepareToBeDeleted();

    // ---- jumps (nothing for positions out of range, absent names, a deleted list)
    void jumpToCueAtIndex(qint64 position);
    void jumpToCueWithName(const QString& name);
    void jumpToPreviousCue();
    void jumpToNextCue();
    void jumpToRandomCue();

    // ---- the remote receivers (the plugin inspects them and keeps their snapshots)
    std::shared_ptr<FloatNodeReceiver> setByFloatReceiver() const { return byFloat_; }
    std::shared_ptr<FloatNodeReceiver> setByIndexReceiver() const { return byIndex_; }
    std::shared_ptr<StringNodeReceiver> setByNameReceiver() const { return byName_; }

    // Whether a receiver of the list named `pluginName` may follow the address: not one under
    // "/<pluginName>".
    static bool isPathSafe(const QString& pluginName, const QString& address);

    // ---- as the receivers' delegate (any thread)
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override;
    void stringReceiverValueReceived(StringNodeReceiver* receiver, const QString& value) override;
    bool floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const QString& path) override;
    bool stringReceiverIsPathSafe(StringNodeReceiver* receiver, const QString& path) override;
    void floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver) override;
    void stringReceiverEnableFlagChanged(StringNodeReceiver* receiver) override;
    void nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;
    void nodeReceiverNodeDeleted(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;

private:
    void generalInit();
    void refreshInspector() const;
    void step(bool forward);
    qint64 currentPosition(const CuesEngine& engine, const QList<CuesEngine::CuePtr>& cues) const;

    std::weak_ptr<CuesEngine> engine_;
    std::shared_ptr<FloatNodeReceiver> byFloat_, byIndex_;   // owned
    std::shared_ptr<StringNodeReceiver> byName_;             // owned
    std::atomic<bool> deleted_{false};
};
