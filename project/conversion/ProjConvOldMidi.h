#pragma once
// The old MIDI channel addressing: files without "pvn" numbered MIDI channels from 0. Pure
// rules of the dictionary, apart from the file converter so that they build on their own.
// Any thread.
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class ProjConvOldMidi {
public:
    // Every entry converted by the value rule, "pvn" 1, "prsts"/"vidins"/"projPages" moved to
    // "_prsts"/"_vidins"/"_projPages".
    static QVariantMap convertOldMidiChDict(const QVariantMap& root);
    // The recursive value rule: arrays, dictionaries (cue-list stored presets, "src" renumbered),
    // keyed archives (unarchived, converted, archived again; other data kept); nullopt drops.
    static std::optional<QVariant> convertOldMidiChValue(const QVariant& value, int depth = 0);
    // "/MIDI/ch. 0/ctrl 7" → "/MIDI/ch. 1/ctrl 7"; nullopt when the address is left alone.
    static std::optional<QString> convertOldMidiChSrc(const QString& src);
};
