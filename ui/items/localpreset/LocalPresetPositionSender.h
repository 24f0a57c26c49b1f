#pragma once
// What a local-preset item's senders send when a preset is triggered: its position p in the list
// (0..1; 1 for a single preset). MIDI: a controller value, a note of the range or the single note
// (on at or above its threshold); OSC: the name (string), p or the index (float, by the normalise
// flag) or a value of the integer range. Other types send nothing.
// Threads: any (the caller's; the senders send on their own terms).
#include <QList>
#include <QString>

#include <memory>

class DataSender;
class MIDISender;
class PLMIDIMessage;

class LocalPresetPositionSender {
public:
    // Null for a type that sends nothing.
    static std::shared_ptr<const PLMIDIMessage> midiMessageForPosition(const MIDISender& sender, double p);
    // Every enabled sender sends the preset at `index` of `count` (nothing for an index < 0).
    static void send(const QList<std::shared_ptr<DataSender>>& senders, const QString& presetName, qint64 index, qint64 count);
};
