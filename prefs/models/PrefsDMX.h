#pragma once
// The DMX pane's settings over the DMX manager: its dedicated input and output ports (saved by
// the manager under "dmxManager"), the Art-Net interface ("preferredArtNetInterface") and the
// default RGBW conversion ("rgbwMode"). The launch loads the ports and starts Art-Net
// (ControlInputLaunch); this edits them afterwards. Widget-free; main thread.
#include "control/input/M5DMXManager.h"

#include <QString>
#include <QStringList>

#include <optional>

class PrefsDMX {
public:
    explicit PrefsDMX(M5DMXManager::Ptr manager = M5DMXManager::mainManager());

    static QStringList keys();
    enum Kind { Inputs = 0, Outputs = 1 };

    struct Shown {
        QString interface;   // "Disabled" or "Automatic"
        int rgbwMode = 1;
    };
    // Forced: every port deleted, "Automatic" stored and applied, RGBW 1 shown (not stored).
    Shown load(bool force);

    // "<subnet>/<universe>", each 0..15, or the combined address 0..255.
    static std::optional<int> parseAddress(const QString& text);
    static QString addressText(int address);

    int portCount(Kind kind) const;
    int addressAt(Kind kind, int row) const;
    // False (nothing changed) for a bad address.
    bool setAddress(Kind kind, int row, const QString& text);
    bool addPort(Kind kind);
    void removePort(Kind kind, int row);
    // Adds or removes ports at the end, 0..256; answers the count reached.
    int setPortCount(Kind kind, int count);

    // "Disabled" stops Art-Net; anything else lets the framework choose the address and starts it.
    void setInterface(const QString& choice);
    static void setRGBWMode(int mode);   // 1..4

private:
    M5DMXManager::Ptr dmx_;
};
