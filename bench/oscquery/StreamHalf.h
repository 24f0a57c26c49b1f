#pragma once
// The LISTEN stream's half of the OSCQuery benchmark: OSC messages published to the program's own
// OSCQuery server (M5OSCManager::publishToOSCQuery, the server already running with the 1,000-node
// tree) reach a WebSocket client listening to every node, against a bare QWebSocketServer on its
// own thread sending the same packets to the same client. A burst of `count` messages, the time
// until the client has them all (the median of several rounds, the sides alternating); then the
// same messages paced at 10,000 a second on each side, and how long after the last send the last
// arrives (the backlog).
#include "bench/oscquery/MirrorHalf.h"

#include <QStringList>

struct StreamHalf {
    BenchHalf burst;                        // seconds for the burst
    double oursLagMs = -1, bareLagMs = -1;   // at 10,000 a second; negative when messages were lost
};
StreamHalf oscqueryStreamHalf(const QStringList& addresses, int count);
