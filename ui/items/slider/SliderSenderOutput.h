#pragma once
// What a slider's senders send for its normalised value: MIDI by the message's own mapping; OSC
// as a float (normalised or in range units), an int between the sender's bounds, or a bool past
// its threshold; DMX as an int between its bounds or in range units. Inverting flags flip the
// value first; ints are truncated and held to 32 bits.
//
// Threads: the slider's output caller (any); nothing is kept.
#include <QList>

#include <memory>

class DataSender;

namespace SliderSenderOutput {

// `mode`, `minimum` and `maximum` map the value into range units. Disabled senders are skipped.
void send(const QList<std::shared_ptr<DataSender>>& senders, double value, qint64 mode, double minimum, double maximum);

}   // namespace SliderSenderOutput
