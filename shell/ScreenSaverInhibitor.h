#pragma once
// Keeps the display awake while Mirx runs, through the desktop's screensaver service
// (org.freedesktop.ScreenSaver) on the session bus. The request is asynchronous, so a missing or
// slow service never stalls launch; a failure is only logged.
// Main thread only.
#include <QObject>
#include <QString>

class ScreenSaverInhibitor : public QObject {
    Q_OBJECT
public:
    explicit ScreenSaverInhibitor(QObject* parent = nullptr);
    ~ScreenSaverInhibitor() override;

    // Sends the request; false (logged) when there is no session bus.
    bool inhibit(const QString& applicationName, const QString& reason);
    // Ends the inhibition (waits at most half a second for the bus). Later calls do nothing.
    void release();
    bool isInhibiting() const { return cookie_ != 0; }

private:
    void unInhibit(quint32 cookie);

    quint32 cookie_ = 0;
    bool requested_ = false;
    bool released_ = false;
};
