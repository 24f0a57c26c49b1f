#pragma once
// The LISTEN stream's half of the OSCQuery benchmark: OSC messages published to the program's own
// OSCQuery server (M5OSCManager::publishToOSCQuery, the server already running with the 1,000-node
// tree) reach a WebSocket client listening to every node, against a bare QWebSocketServer sending
// the same packets to the same client. A burst of `count` messages, the time until the client has
// them all (the median of several rounds, the sides alternating); then the same messages paced at
// 10,000 a second on each side, and how long after the last send the last arrives (the backlog).
// The bare server does what ours does a packet: it keeps each client's LISTENs, is asked on the
// publishing thread whether anyone listens (a lock and a look-up), keeps the address's last
// packet (ours dispatches the value to its node) and sends to the listening clients alone.
// It lives on our server's own thread (DIZAZQueryThread), the two clients on one thread of
// their own: a run's bursts come at one of two levels, whichever way its threads fall on the
// cores (on the 15-core machine ours 6-7 or 14-15 ms, the bare 4-5 or 10-12 ms), and with the
// servers on threads of their own the levels fell on each side apart, so the ratio was 0.5 or 3
// by the draw. On one thread both take the same level: 1.27-1.77 in sixteen runs. Ours was
// 20-22 ms at its high level while its thread took the queue's lock for each packet (it takes
// all that waits now), and 60 ms in half the bursts while its sockets held a burst's last
// packets for the client's delayed acknowledgement (they send at once now).
#include "bench/oscquery/MirrorHalf.h"

#include <QStringList>

struct StreamHalf {
    BenchHalf burst;                        // seconds for the burst
    double oursLagMs = -1, bareLagMs = -1;   // at 10,000 a second; negative when messages were lost
};
StreamHalf oscqueryStreamHalf(const QStringList& addresses, int count);
