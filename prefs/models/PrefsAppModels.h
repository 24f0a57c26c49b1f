#pragma once
// The settings of the Application group's General, User Paths and Project Loading panes: their
// keys, what loading stores and applies, and what each control's action writes. Widget-free;
// the panes in prefs/ show what these return. Main thread.
#include <QString>
#include <QStringList>

#include <functional>

// General: dock, starting point, quad snap, installation mode, lock screen, item rate, thumbnails.
class PrefsAppSys {
public:
    static QStringList keys();
    static constexpr int kDefaultItemRenderingFPS = 20;
    static const QString& defaultImageText();   // "<Default image>"

    // What the controls show after a load.
    struct Shown {
        bool hideDock = false;
        bool showStartingPointWindow = true;
        bool quadSnap = true;
        bool installationMode = false;
        bool lockMode = false;
        QString lockImageText;
        QString itemRenderingFPSText;
        bool showLayerThumbRGB = true;
        bool showLayerThumbAlpha = false;
    };
    static Shown load(bool force);

    static void setHideDock(bool on);
    static void setShowStartingPointWindow(bool on);
    static void setQuadSnap(bool on);
    static void setInstallationMode(bool on);
    static void setLockMode(bool on);
    // Stores the lock image path (empty: none); answers the text the field shows then.
    static QString setLockImageFile(const QString& path);
    static QString lockImageText();
    // The item-rate field's action: evaluates the text, holds it to 1...30, stores and applies
    // it; answers the text the field shows (the current rate for text that is no number).
    static QString itemRenderingFPSFieldUsed(const QString& text);
    static void setShowLayerThumbRGB(bool on);
    static void setShowLayerThumbAlpha(bool on);
    // Forgets that the user silenced the Quartz Composer content warning.
    static void resetWarningAlerts();

    // Told the whole frames per second of each new item rate (the UI-item render loop and the
    // threaded sprite views live above this folder; whoever owns them sets these).
    using RateApplier = std::function<void(int fps)>;
    static void addItemRateApplier(RateApplier applier);
};

// User Paths: the user folder.
class PrefsUserPath {
public:
    static QStringList keys();   // "UserPath"
    // The factory folder, with "~" for the home.
    static QString defaultUserPath();
    // Forced: stores the factory folder and posts "PLUserPathChangedNotification" (the folder is
    // not made). Answers the folder the field shows.
    static QString load(bool force);
    // The candidate the field shows (the folder ending in "Mirx"); stores it, makes the folder
    // and its subfolders and posts the notification when it differs from the current one.
    // Empty path: nothing, answers an empty string.
    static QString changeUserPathTo(const QString& path);
    static QString candidateForPath(const QString& path);
    static void refreshResources();
    static void clearRecentPlaces();
};

// Project Loading: whether opening a project triggers its last preset.
class PrefsProjFiles {
public:
    static QStringList keys();   // "triggerPresetOnOpen"
    static bool load(bool force);
    static void setTriggerPresetOnOpen(bool on);
};
