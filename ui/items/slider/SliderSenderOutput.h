#pragma once
// What a slider's senders send for its normalised value: MIDI by the message's own mapping; OSC
// as a float (normalised or in range units), an int between the sender's bounds, or a bool past
// its threshold; DMX as an int between its bounds or in range units. Inverting flags flip the
// value first; ints are truncated and held to 32 bits.
//
// Threads: the slider's output caller (any); nothing is kept.
#include <QList>

#include <cstdint>

#include <memory>

class DataSender;

namespace SliderSenderOutput {

// `mode`, `minimum` and `maximum` map the value into range units. Disabled senders are skipped.
void send(const QList<std::shared_ptr<DataSender>>& senders, double value, qint64 mode, double minimum, double maximum);

// The integer at x (0..1) between low and high (either order), truncated and held to 32 bits;
// 0 for a non-finite x.
std::int32_t intInRange(std::int32_t low, std::int32_t high, double x);

}   // namespace SliderSenderOutput
