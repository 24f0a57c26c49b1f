#pragma once
// The DMX pane's settings over the DMX manager: its dedicated input and output ports (saved by
// the manager under "dmxManager"), the Art-Net interface ("preferredArtNetInterface") and the
// default RGBW conversion ("rgbwMode"). The launch loads the ports and starts Art-Net
// (ControlInputLaunch); this edits them afterwards, names and widens input channels, polls for
// Art-Net nodes and gives the ports the addresses those nodes use. Widget-free; main thread.
#include "control/input/M5DMXManager.h"

#include <QString>
#include <QStringList>

#include <QVariantMap>

#include <optional>

class PrefsDMX {
public:
    explicit PrefsDMX(M5DMXManager::Ptr manager = M5DMXManager::mainManager());

    static QStringList keys();
    enum Kind { Inputs = 0, Outputs = 1 };

    struct Shown {
        QString interface;   // the stored choice: "Disabled", "Automatic" or an interface's name
        int rgbwMode = 1;
    };
    // Forced: every port deleted, "Automatic" stored, RGBW 1 shown (not stored). The pane applies
    // the interface.
    Shown load(bool force);

    // "<subnet>/<universe>", each 0..15, or the combined address 0..255.
    static std::optional<int> parseAddress(const QString& text);
    static QString addressText(int address);

    int portCount(Kind kind) const;
    int addressAt(Kind kind, int row) const;
    // False (nothing changed) for a bad address; a new one is announced to Art-Net discovery.
    bool setAddress(Kind kind, int row, const QString& text);
    bool addPort(Kind kind);
    void removePort(Kind kind, int row);
    // A port dragged from its row onto dropRow (0..count: above that row) lands there, one less
    // when it moves down the list; saved. False when nothing moved.
    bool movePort(Kind kind, int from, int dropRow);
    // Adds or removes ports at the end, 0..256; answers the count reached.
    int setPortCount(Kind kind, int count);

    // One entry of the interface pop-up: an Ethernet interface (only loopback under
    // MIRX_NETWORK=loopback), titled "<name> (<device>) - <address>", "... - NO IP ADDRESS" or
    // "... - DISCONNECTED".
    struct Interface {
        QString name;      // what "preferredArtNetInterface" stores
        QString title;
        QString address;   // the first IPv4 address; empty when down or without one
        bool linkUp = false;
    };
    static QList<Interface> interfaces();
    static QString stored();   // the stored choice, "Automatic" when none

    enum class Applied { Stopped, Started, Failed };
    // "Disabled" stops Art-Net; "Automatic" starts it on every interface (when there is an
    // address); an interface's name binds it to that interface's first address, or stops it when
    // the interface is down or has none. A name that is no longer there is used as "Automatic",
    // with a log line, and stays stored for when it comes back. store: the choice is stored.
    Applied setInterface(const QString& choice, bool store = true);
    bool running() const;
    bool failed() const;   // the last start failed
    void stop();
    // A fullscreen output would hide an alert put up now.
    static bool alertWouldBeHidden();
    // The address Art-Net is bound to, empty for every interface.
    QString boundAddress() const;
    static void setRGBWMode(int mode);   // 1..4
    bool disabled() const;

    // The channel editor of one input port: 512 rows, channel 1 first.
    struct Channel {
        QString name;    // empty for an unnamed channel
        QString value;   // "DISABLED" while Art-Net is off, "-" without a value
        int bitDepth = 0;   // -1 for a channel that continues a wider one
        bool editable = true;
    };
    int channelCount(int inputRow) const;
    Channel channel(int inputRow, int channel) const;
    // A name moves the channel to /Dedicated DMX/<name> and shows it in menus; an empty one moves
    // it back to /DMX/<port>/<channel>. Refused: a "/" in the name, a name another node has, a
    // continued channel.
    bool setChannelName(int inputRow, int channel, const QString& name);
    // 0 (8 bits), 1 (16) or 2 (24), the wide channel ending at 512 at the latest; the channels it
    // takes in lose their own widths.
    bool setChannelBitDepth(int inputRow, int channel, const QString& text);

    // Sends an Art-Net poll; false (nothing sent) while Art-Net is disabled.
    bool discover();
    // The ports found on the network, ordered by node and port; none while disabled.
    QList<QVariantMap> discoveredNodes() const;
    // Inputs take the addresses found sending, outputs those only received on, ascending.
    static QList<int> autoSetupAddresses(const QList<QVariantMap>& nodes, Kind kind);
    // Gives the n-th port the n-th address (later ports keep theirs), announces and saves.
    // False while disabled.
    bool autoSetup(Kind kind);

private:
    M5DMXManager::Ptr dmx_;
};
