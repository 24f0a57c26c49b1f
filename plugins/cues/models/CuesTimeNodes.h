#pragma once
// A cue list's time on the address tree: "/<list>/Control/Time" (seconds, a float) and
// "/<list>/Control/Normalized Time" (0 … 1 over the time slider's span, a double), made with the
// list and taken off the tree at its teardown. The control tick publishes on them; their UTF-8
// addresses are kept as of the tree's generation and read again only after a rename, so a tick
// builds no address.
//
// Threads: make and remove on main; publish on the control tick ("DSProc") only.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class OSCNode;

class CuesTimeNodes {
public:
    // Finds or makes both nodes under "/<listName>".
    void make(const QString& listName);
    // Takes both nodes off the tree (where they are now).
    void remove();
    // The time t, and its place in lo … hi (0 when the span is empty).
    void publish(double t, double lo, double hi);

private:
    std::weak_ptr<OSCNode> timeNode_, normTimeNode_;
    QByteArray timeAddress_, normTimeAddress_;   // publish's own
    std::uint64_t addressGeneration_ = ~std::uint64_t(0);
};
