#pragma once
// The settings of the Media group's Movie, NDI and Vuo panes. Widget-free; main thread.
#include <QString>
#include <QStringList>

// Movie: pitch mode, timecode follow, scratch sensitivity.
class PrefsMovie {
public:
    static QStringList keys();
    // Stores the tag and posts "MirxMovieAudioPitchModePrefChangedNotification".
    static void setPitchMode(int tag);
    // Stores the tag and posts "MirxMovieTimecodeFollowModePrefChangedNotification".
    static void setTimecodeFollow(int tag);
    static void setScratchSensitivity(int tag);
    static void postTimecodeFollowChanged();
};

// NDI: extra addresses searched for sources.
class PrefsNDI {
public:
    static QStringList keys();   // "ndiExtIPs"
    // Every dotted quad of the text, in order; a quad with a number past 255 is no address and
    // is left out.
    static QStringList addressesInText(const QString& text);
    // The stored list joined with ", " (empty for none or a value that is no list).
    static QString storedText();
    // Stores the addresses of the text; answers them.
    static QStringList setAddressesFromText(const QString& text);
};

// Vuo: whether compositions run in a separate process (kept; Vuo does not run here).
class PrefsVuo {
public:
    static QStringList keys();   // "VuoInNewProcess"
    static bool load(bool force);
    static void setNewProcess(bool on);
    static bool newProcess();   // the shared flag
};
