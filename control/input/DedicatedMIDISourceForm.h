#pragma once
// What the dedicated MIDI source editor holds and decides, without its controls: the source type
// (0 a typed path, 1 note, 2 control change, 3 pitch wheel, 4 channel pressure, 5 program change,
// 6 a device's timecode) with its channel, number, device or path, the data source name and the
// note; the source key they make, the status line and whether Apply may be pressed. Creating
// starts from nothing; editing starts from one dedicated source, and only a change enables Apply.
// Main thread.
#include <QString>
#include <QVariantMap>

class DedicatedMIDISourceForm {
public:
    int type = 1;
    int channel = 1;    // 1-16
    int number = 60;    // 0-127 where a note or controller is shown
    QString device;     // type 6
    QString customPath; // type 0
    QString name;
    QString note;

    bool editing() const { return !originalKey_.isNull(); }
    const QString& originalKey() const { return originalKey_; }

    void configureForCreate();
    // `note` is the one the manager keeps for the key (may be empty).
    void configureForSourceKey(const QString& key, const QString& publishedName, const QString& note);
    // The type and its values from a key; an unknown key becomes a typed path.
    void fillFromSourceKey(const QString& key);

    // Null when the controls make none.
    QString currentSourceKey() const;
    QString trimmedName() const { return name.trimmed(); }
    QString trimmedNote() const { return note.trimmed(); }

    struct Verdict {
        QString preview;   // the key, or "—"
        QString status;
        bool applyEnabled = false;
    };
    // Against the manager's dedicated sources (key → name).
    Verdict verdict(const QVariantMap& dedicated) const;

    // What a detected MIDI node (its full address) names: a channel message under /MIDI gives
    // its key (/MIDI/ch. 5/ctrl [7] → /ch. 5/ctrl [7]); anything else null.
    static QString sourceKeyFromDetectedAddress(const QString& fullAddress);

private:
    QString originalKey_, originalName_, originalNote_;
};
