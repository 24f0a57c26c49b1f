#pragma once
// The GPUs GL may render on ("virtual screens"): one per DRI render node (/dev/dri/renderD*),
// named by its kernel driver and PCI slot; with no render node (software GL, as on a virtual X
// server) the one screen the GL renderer string names. The choice is kept in the user defaults
// ("virtualScreenRendererIndex" and "virtualScreenRendererName", so a screen that moved or went
// is not taken for another) and takes effect at the next launch through Mesa's DRI_PRIME.
// Any thread; the roots are parameters so tests can stand up a machine of their own.
#include <QList>
#include <QString>
#include <QStringList>

class UserDefaults;

// Where the render nodes and their kernel devices are.
struct GLVirtualScreenRoots {
    QString dev = QStringLiteral("/dev/dri");
    QString sys = QStringLiteral("/sys/class/drm");
};

class GLVirtualScreen {
public:
    struct Screen {
        QString name;
        QString primeTag;   // DRI_PRIME's "pci-0000_01_00_0"; empty when the slot is unknown
    };
    using Roots = GLVirtualScreenRoots;

    // rendererName names the screen of a machine without render nodes ("Software renderer" when
    // empty).
    static QList<Screen> virtualScreens(const QString& rendererName, const Roots& roots = Roots());
    static QStringList names(const QList<Screen>& screens);

    // The stored choice when it still names the screen at its index, else 0.
    static int currentVirtualScreenIndex(const QList<Screen>& screens, UserDefaults& defaults);
    // False (nothing stored) for an index outside the list.
    static bool setCurrentVirtualScreenIndex(int index, const QList<Screen>& screens, UserDefaults& defaults);
    // Before the first GL connection: points DRI_PRIME at the chosen GPU unless it is the first
    // one or the variable is already set (a choice made outside wins). Answers the value set.
    static QString applyChoiceBeforeGL(UserDefaults& defaults, const Roots& roots = Roots());

    GLVirtualScreen() = delete;
};
