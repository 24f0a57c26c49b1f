#pragma once
// An item that is not one of the echoing item kinds but keeps note velocities for its echo (a
// button grid), so the echo tab can show and edit them. Any thread.
#include <QtGlobal>

class PLEchoVelocityOwner {
public:
    virtual ~PLEchoVelocityOwner() = default;
    virtual qint32 echoNoteOnVel() const = 0;
    virtual qint32 echoNoteOffVel() const = 0;
    // Clamped to 0..127.
    virtual void setEchoNoteOnVel(qint32 velocity) = 0;
    virtual void setEchoNoteOffVel(qint32 velocity) = 0;
};
