#pragma once
// What a pop-up's senders send when its choice changes: leaf `index` of `count` (menu order) as a
// MIDI note of the note range or a controller value, an OSC int, float or the display text, or a
// DMX integer, by each sender's kind and type. A one-leaf menu has no position and sends nothing.
// Threads: the caller's (the one that changed the choice); no lock is taken here.
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class DataSender;

class PUBChoiceOutput {
public:
    // What `sender` sends: an int (MIDI data byte, OSC or DMX integer), a double (OSC float) or a
    // string; null for nothing.
    static QVariant valueFor(const DataSender& sender, qint64 index, qint64 count, const QString& display);
    // Every enabled sender sends its value; a MIDI message that cannot be made is not sent.
    static void send(const QList<std::shared_ptr<DataSender>>& senders, qint64 index, qint64 count, const QString& display);
};
