#pragma once
// Templates written before "tvn" numbered MIDI channels from 0 in their receivers' OSC paths
// ("/MIDI/Channel 0/…"): the conversion walks the whole snapshot (lists, dictionaries and archived
// data inside them) and numbers each such path's channel one higher, leaving every other value as
// it was.
//
// Threads: any; pure functions.
#include <QVariant>
#include <QVariantMap>

class TemplateOldMidiConversion {
public:
    // The snapshot converted, marked "tvn" 1.
    static QVariantMap convertTemplate(const QVariantMap& snapshot);
    static QVariant convert(const QVariant& value);
    static QVariantMap convertMap(const QVariantMap& map);
};
