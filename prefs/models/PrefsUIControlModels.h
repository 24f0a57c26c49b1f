#pragma once
// The settings of the UI Controls group's Buttons, Sliders and Section Presets panes: the
// class-wide soft-takeover modes, echo velocities, slider smoothing and tolerances, and the
// section-preset write flag. Each action writes the item class's live value at once, so a change
// takes effect without a restart. Widget-free; main thread (the item classes keep the live values
// in atomic words for their other threads).
#include <QString>
#include <QStringList>

class PrefsButtons {
public:
    static QStringList keys();
    struct Shown {
        int mode = 0;
        int dsMode = 0;
        QString noteOnText;
        QString noteOffText;
    };
    // Loads the modes and velocities into the class; with force stores the four defaults.
    static Shown load(bool force);
    static void setMode(int row);
    static void setDSMode(int row);
    // An echo field's action: evaluates the text ("100+27" → 127), held to the MIDI velocity
    // range; text that is no number keeps the current velocity. Answers the text to show.
    static QString echoNoteOnFieldUsed(const QString& text);
    static QString echoNoteOffFieldUsed(const QString& text);
};

class PrefsSliders {
public:
    static QStringList keys();
    struct Shown {
        double smoothing = 0;
        int mode = 0;
        double tolerance = 0;
        double speed = 0;
        int dsMode = 0;
        double dsTolerance = 0;
        double dsSpeed = 0;
    };
    // Stores nothing: shows the stored values (0 when absent or forced) and sets the class.
    static Shown load(bool force);
    static void setSmoothing(double seconds);
    static void setMode(int row);
    static void setTolerance(double value);
    static void setSpeed(double value);
    static void setDSMode(int row);
    static void setDSTolerance(double value);
    static void setDSSpeed(double value);
};

class PrefsSectionPresets {
public:
    static QStringList keys();   // "SPDisableAfterWrite2"
    // The box state; with force also stores YES and sets the class.
    static bool load(bool force);
    static void setDisableAfterWrite(bool on);
};
