#pragma once
// The application's MIDI manager. Every message a source delivers becomes an OSC message (one
// double, msgInfo = the source's full name) dispatched to a node under /MIDI of the address space:
//   - channel messages, with no device level: /MIDI/ch. <1-16>/note [n] (note off sends 0),
//     /ctrl [n], /pgm.chg., /channel pressure, /pitch wheel;
//   - per source: /MIDI/<full name>/MTC (its timecode position in seconds), /songpos, /clock,
//     /start, /continue, /stop;
//   - a channel control or timecode whose source key is dedicated goes to the existing
//     /Dedicated MIDI/<published name> instead (none is made).
// The channel node of every message is made (system messages too: "ch. 1"). Each message then
// posts "PLMIDIDedicatedNotification" (dedicated) or "PLMIDIDetectNotification" (channel
// messages, timecode and messages that reach no node), not for song position, clock and
// transport: object the PLMIDIMessage, user info the node under kDetectNodeKey (when there is one)
// and the message under kDetectMessageKey (for observers that run later).
// Source keys name a control without its device: "/ch. %d/note [%d]" and kin, "/<full name>/MTC".
// It also keeps the sources' enable states in the defaults ("midiSourcesEnabledDict2"), finds
// echo destinations, names notes, and runs a 15 ms poll loop for objects that ask for one.
//
// Threads: receivedMIDI on the MIDI input thread, synchronously through nodes and notification
// observers; setup changes on the rescan thread or the caller's (see PLMIDIManager); dedicated
// edits and defaults on main; look-ups and sends from any thread. bang on the poll thread.
#include "control/input/M5DedicatedSourcesOwner.h"
#include "platform/basics/MutLockArray.h"
#include "platform/basics/PLThreadLoop.h"
#include "platform/foundation/PLObserverToken.h"
#include "platform/midi/PLMIDIManager.h"
#include "platform/midi/PLMIDIPollTarget.h"
#include "platform/osc/OSCAddressSpace.h"

#include <QVariantMap>
#include <memory>
#include <optional>

struct PLNotification;
class UserDefaults;

inline const QString PLMIDIDetectNotification = QStringLiteral("PLMIDIDetectNotification");
inline const QString PLMIDIDedicatedNotification = QStringLiteral("PLMIDIDedicatedNotification");
inline const QString PLMIDISetupAboutToChangeNotification = QStringLiteral("PLMIDISetupAboutToChangeNotification");
inline const QString MirxMIDISetupChangedNotification = QStringLiteral("MirxMIDISetupChangedNotification");
inline const QString PLMIDIRegisterForPollNotification = QStringLiteral("PLMIDIRegisterForPollNotification");
inline const QString PLMIDIUnregisterForPollNotification = QStringLiteral("PLMIDIUnregisterForPollNotification");

struct M5MIDIManagerSettings {
    PLMIDIManagerSettings midi;                 // no backends: no system MIDI
    std::shared_ptr<OSCAddressSpace> space;     // the application-wide space when null
    UserDefaults* defaults = nullptr;           // the standard store when null; non-owning, outlives the manager
};

class M5MIDIManager : public PLMIDIManager, public M5DedicatedSourcesOwner {
public:
    using Ptr = std::shared_ptr<M5MIDIManager>;

    static const QString kSourcesEnabledDefaultsKey;         // "midiSourcesEnabledDict2"
    static const QString kLegacySourcesEnabledDefaultsKey;   // "midiSourcesEnabledDict", read only
    static const QString kDetectNodeKey;                     // "node": the OSCNode::Ptr
    static const QString kDetectMessageKey;                  // "message": the PLMIDIMessage::Ptr
    static const QString kPollTargetKey;                     // "target": std::shared_ptr<PLMIDIPollTarget>
    static constexpr double kPollInterval = 0.015;

    // --- class-level (any thread)
    // ALSA and JACK as "Mirx6", hot-plug rescans every second; made on the first call.
    static const Ptr& mainManager();
    // What the application's manager is made with instead of the system's ports (a program of
    // its own ports, such as a benchmark's virtual ones): false once it was made.
    static bool setMainManagerSettings(M5MIDIManagerSettings settings);
    // Another one, started (tests).
    static Ptr create(M5MIDIManagerSettings settings);
    // "C3" for 60: the pitch class of (note + 3) mod 12 from A, octave ceil((note - 35) / 12).
    static QString naturalNameForMIDINoteValue(int note);
    // {"type": 0-6} and, by type, "channel" (1-16), "number" (0-127), "device"; {"type": 0} for
    // anything that is no MIDI source key.
    static QVariantMap componentsForSourceKey(const QString& key);
    // The key of that type (1 note, 2 controller, 3 pitch wheel, 4 channel pressure, 5 program
    // change, 6 timecode of `device`); null for type 0, other types and values out of range.
    static QString sourceKeyForType(int type, int channel, int number, const QString& device);
    static bool sourceKeyLooksLikeMIDISource(const QString& key);
    static OSCNode::Ptr nodeFromDetectNotification(const PLNotification& n);
    static PLMIDIMessage::Ptr messageFromDetectNotification(const PLNotification& n);

    explicit M5MIDIManager(M5MIDIManagerSettings settings);   // use create()
    ~M5MIDIManager() override;

    const OSCAddressSpace::Ptr& addressSpace() const { return space_; }

    // --- PLMIDIManager
    void generalInit() override;
    void prepareToBeDeleted() override;
    void receivedMIDI(const QList<PLMIDIMessage::Ptr>& messages, const PLMIDINode::Ptr& fromNode) override;
    QString receivingNodeName() const override { return QStringLiteral("To Mirx"); }
    QString sendingNodeName() const override { return QStringLiteral("From Mirx"); }

    // --- enable states in the defaults
    // When there is a source: merges the current states into the stored ones (sources absent now
    // keep theirs).
    void saveSourceEnableStatesToDefaults();
    void clearEnableStatesFromDefaults();   // when there is a source: stores an empty dictionary
    void loadSourceEnableStatesFromDefaults();

    // The destination echoes to a source (by full name, else name) go to: the destination of
    // the same full name, else the first of its device; null when none.
    QString defaultEchoDestNameForSrcNamed(const QString& name) const;
    // The components of the dedicated key published under that name (ignoring case); empty when
    // none.
    QVariantMap componentsForPublishedName(const QString& name) const;

    // --- poll loop
    MutLockArray<std::shared_ptr<PLMIDIPollTarget>>& pollArray() { return pollArray_; }
    void bang();
    bool pollLoopRunning() const;

protected:
    // Saves the enable states, posts "PLMIDISetupAboutToChangeNotification", rebuilds the lists,
    // restores the enable states, posts "MirxMIDISetupChangedNotification" (object: the manager).
    void setupChanged() override;

private:
    void _registerForPoll(const PLNotification& n);
    void _unregisterForPoll(const PLNotification& n);

    const std::shared_ptr<OSCAddressSpace> space_;
    UserDefaults* const defaults_;   // non-owning, see the settings

    MutLockArray<std::shared_ptr<PLMIDIPollTarget>> pollArray_;
    // Made at once; started when the first object registers, so an idle program has no 15 ms
    // wake-ups.
    std::unique_ptr<PLThreadLoop> pollThreadLoop_;
    PLObserverToken registerObserver_, unregisterObserver_, aboutToChangeObserver_, changedObserver_;
};
