#pragma once
// The recorder's desktop notices (the low-disk warnings), sent to the session's notification
// server (org.freedesktop.Notifications). A notice of the same identifier replaces the one shown
// before. Where there is no session bus or no server the notice is dropped: one log line a run.
//
// Threads: any; the call is made on main and never waits for the server.
#include <QString>

class VideoCaptureNotices {
public:
    static void post(const QString& identifier, const QString& title, const QString& body);
    // Tests: the bus to use instead of the session bus (empty: the session bus again).
    static void useBusForTests(const QString& address);
    static bool unavailableLoggedForTests();
    static uint shownIDForTests(const QString& identifier);   // main thread
};
