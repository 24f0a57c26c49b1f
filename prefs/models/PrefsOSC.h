#pragma once
// The OSC pane's settings over the OSC manager: its input and output ports (saved by the manager
// under "OSCInPortSnapshotArray2" and "OSCOutPortArray"), wildcard matching, the trigger mode of
// learned boolean receivers and the OSCQuery server. The launch loads the ports and starts the
// server (ControlInputLaunch); this edits them afterwards. Widget-free; main thread.
#include "control/input/M5OSCManager.h"

#include <QString>
#include <QStringList>

#include <optional>

class PrefsOSC {
public:
    explicit PrefsOSC(M5OSCManager::Ptr manager = M5OSCManager::mainManager());

    static QStringList keys();

    struct Shown {
        bool regex = false;
        int triggerMode = 0;   // 0 toggle on input, 1 follow the value
        bool oscqEnabled = true;
    };
    // Forced: every port is deleted, the manager loads one new input, no dedicated sources stay
    // and the OSCQuery server runs. Nothing of the three switches is stored by loading.
    Shown load(bool force);

    // A port number as typed: 1 ... 65535 (nothing else, not wrapped).
    static std::optional<std::uint16_t> parsePort(const QString& text);

    int inPortCount() const;
    std::uint16_t inPortAt(int row) const;
    // False (nothing changed) for a bad number or a port that can not be opened.
    bool setInPort(int row, const QString& text);
    bool addInPort();
    void removeInPort(int row);

    int outPortCount() const;
    QString outAddressAt(int row) const;
    std::uint16_t outPortAt(int row) const;
    QString outLabelAt(int row) const;
    bool setOutAddress(int row, const QString& text);   // a dotted IPv4 address
    bool setOutPort(int row, const QString& text);
    bool setOutLabel(int row, const QString& text);     // not empty, not another port's label
    bool addOutPort();
    void removeOutPort(int row);

    // Wildcard matching is live at once and kept for the next launch.
    static void setRegex(bool on);
    static void setTriggerMode(int row);
    static void setOSCQueryEnabled(bool on);

    // "Not Running." or the server's addresses, as HTML with each address a link to itself.
    static QString oscqStatusHTML();

private:
    M5OSCManager::Ptr osc_;
};
