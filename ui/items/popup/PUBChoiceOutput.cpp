/*
 * Turns the choice at an index of a list into output for a set of senders. For each enabled
 * sender, send asks valueFor for a value in the form that sender's kind and type call for, and an
 * invalid QVariant means that nothing goes out. The QVariant's type also matters: it decides which
 * OSC call is made.
 */
#include "ui/items/popup/PUBChoiceOutput.h"

#include "control/routing/DMXSender.h"
#include "control/routing/DataSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "platform/midi/PLMIDIMessage.h"

#include <algorithm>
#include <cmath>
#include <limits>

QVariant PUBChoiceOutput::valueFor(const DataSender& sender, qint64 index, qint64 count, const QString& display)
{
    // A list of one has no position, and n - 1 below would divide by zero.
    if (index < 0 || count < 2 || index >= count)
        return QVariant();
    const qint32 i = qint32(index);
    const qint32 n = qint32(count);
    const double pos = double(i) / double(n - 1);
    switch (sender.dataSenderType()) {
    case DataSender::KindMIDI: {
        const auto midi = sender.midiSender();
        if (!midi)
            return QVariant();
        // Cut, not rounded: the middle of three choices gives 63.5 and so 63.
        if (sender.midiSenderType() == 4)
            return qint32(std::trunc(pos * 127.0));
        // With the range 60 to 64 the index 6 would be 66 and is held at 64, so choices beyond the
        // range share the top note.
        if (sender.midiSenderType() == 2)
            return std::min(midi->noteRangeLow() + i, midi->noteRangeHigh());
        return QVariant();
    }
    case DataSender::KindOSC: {
        const auto osc = sender.oscSender();
        if (!osc)
            return QVariant();
        switch (sender.oscSenderType()) {
        case 8:
            return display.isNull() ? QVariant() : QVariant(display);
        case 4:
            if (osc->normalizeFlag())
                return osc->floatInvertFlag() ? 1.0 - pos : pos;
            // The cast keeps the QVariant a double; as an integer it would leave through sendInt.
            // Inverted, index 1 of 5 becomes 3.
            return double(osc->floatInvertFlag() ? n - 1 - i : i);
        case 2: {   // counted from the low value in 64 bits, held to 32
            const qint64 v = qint64(osc->lowIntVal()) + (osc->intInvertFlag() ? n - 1 - i : i);
            return qint32(std::clamp<qint64>(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
        }
        default:
            return QVariant();
        }
    }
    case DataSender::KindDMX: {
        const auto dmx = sender.dmxSender();
        if (!dmx)
            return QVariant();
        if (dmx->intNormalizeAndScaleFlag()) {
            const double q = dmx->intInvertFlag() ? 1.0 - pos : pos;
            // From 10 to 20, index 1 of 4 gives 13.33 and so 13; inverted it gives 16.67 and so
            // 16.
            return qint32(std::trunc(double(dmx->highIntVal() - dmx->lowIntVal()) * q + double(dmx->lowIntVal())));
        }
        return qint32(dmx->intInvertFlag() ? n - 1 - i : i);
    }
    default:
        return QVariant();
    }
}

void PUBChoiceOutput::send(const QList<std::shared_ptr<DataSender>>& senders, qint64 index, qint64 count, const QString& display)
{
    for (const auto& sd : senders) {
        if (!sd || !sd->enabled())
            continue;
        const QVariant v = valueFor(*sd, index, count, display);
        if (!v.isValid())
            continue;
        switch (sd->dataSenderType()) {
        case DataSender::KindMIDI:
            if (const auto midi = sd->midiSender()) {
                const bool controller = sd->midiSenderType() == 4;
                // Used for notes only, as a controller message carries the value itself in its
                // second data byte.
                const qint32 vel = midi->staticVelFlag() ? midi->staticVel() : 127;
                // A message that cannot be made (a value out of range) is not sent.
                if (const auto msg = PLMIDIMessage::createFromVals(controller ? 0xB0 : 0x90, midi->channel(),
                                                                  controller ? midi->ctrl() : v.toInt(), controller ? v.toInt() : vel))
                    midi->sendMIDI(msg);
            }
            break;
        case DataSender::KindOSC:
            if (const auto osc = sd->oscSender()) {
                // The type was set by valueFor: text for type 8, double for type 4, integer for
                // type 2.
                if (v.typeId() == QMetaType::QString)
                    osc->sendString(v.toString());
                else if (v.typeId() == QMetaType::Double)
                    osc->sendFloat(v.toDouble());
                else
                    osc->sendInt(v.toInt());
            }
            break;
        case DataSender::KindDMX:
            if (const auto dmx = sd->dmxSender())
                dmx->sendInt(v.toInt());
            break;
        default:
            break;
        }
    }
}
