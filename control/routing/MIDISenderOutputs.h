#pragma once
// What the MIDI sender needs of the MIDI manager: the destinations in the order of the destination
// menus, lookups by full and by short name, and the application's own virtual output. Any thread.
#include "platform/midi/PLMIDIMessage.h"

#include <QList>
#include <QString>
#include <memory>

class MIDISenderDestination {
public:
    virtual ~MIDISenderDestination() = default;
    // Identifies the destination across restarts and setup changes.
    virtual QString fullName() const = 0;
    // Hands one message on; never blocks on the main thread.
    virtual bool sendMsg(const PLMIDIMessage::Ptr& msg) = 0;
};

class MIDISenderOutputs {
public:
    using Destination = std::shared_ptr<MIDISenderDestination>;
    virtual ~MIDISenderOutputs() = default;
    virtual QList<Destination> destArray() const = 0;
    virtual Destination findDestNodeWithFullName(const QString& fullName) const = 0;
    virtual Destination findDestNodeNamed(const QString& name) const = 0;
    virtual Destination virtualDest() const = 0;
};
