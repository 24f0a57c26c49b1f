/*
 * Turns one normalised value into the message each enabled sender expects, choosing first by
 * sender kind and then, for OSC, by message type. Inversion is applied to the position before it
 * is scaled to bounds or mapped into the range, so an inverted sender mirrors the slider's travel
 * and not the resulting number.
 */
#include "ui/items/slider/SliderSenderOutput.h"

#include "control/routing/DMXSender.h"
#include "control/routing/DataSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "ui/items/slider/SliderMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

void SliderSenderOutput::send(const QList<std::shared_ptr<DataSender>>& list, double v, qint64 mode, double lo, double hi)
{
    const auto flipped = [v](bool invert) { return invert ? 1.0 - v : v; };
    const auto truncated = [](double x) {
        // The clamp comes before the cast because converting a double outside the 32-bit range to
        // an integer is undefined.
        return std::isfinite(x) ? std::int32_t(std::clamp(std::trunc(x), -2147483648.0, 2147483647.0)) : 0;
    };
    for (const auto& sender : list) {
        if (!sender || !sender->enabled())
            continue;
        switch (sender->dataSenderType()) {
        case DataSender::KindMIDI:
            // MIDI gets the value unflipped, and a value for which no message comes back sends
            // nothing.
            if (const auto midi = sender->midiSender())
                if (const auto msg = midi->messageForValue(v))
                    midi->sendMIDI(msg);
            break;
        case DataSender::KindOSC:
            if (const auto osc = sender->oscSender()) {
                switch (osc->senderType()) {
                case 4: {
                    const double x = flipped(osc->floatInvertFlag());
                    osc->sendFloat(osc->normalizeFlag() ? x : SliderMapping::valueForPosition(mode, x, lo, hi));
                    break;
                }
                case 2: {
                    const double x = flipped(osc->intInvertFlag());
                    osc->sendInt(intInRange(osc->lowIntVal(), osc->highIntVal(), x));
                    break;
                }
                case 1:
                    // The bool inverts its result, not its input: with threshold 0.5, a value of
                    // exactly 0.5 is not past it and sends false, or true when inverted.
                    osc->sendBOOL((v > osc->boolThreshVal()) != osc->boolInvertFlag());
                    break;
                default:
                    break;
                }
            }
            break;
        case DataSender::KindDMX:
            if (const auto dmx = sender->dmxSender()) {
                const double x = flipped(dmx->intInvertFlag());
                dmx->sendInt(dmx->intNormalizeAndScaleFlag()
                                 ? intInRange(dmx->lowIntVal(), dmx->highIntVal(), x)
                                 : truncated(SliderMapping::valueForPosition(mode, x, lo, hi)));
            }
            break;
        default:
            break;
        }
    }
}

std::int32_t SliderSenderOutput::intInRange(std::int32_t low, std::int32_t high, double x)
{
    // In doubles: the ends' difference may not fit 32 bits.
    const double v = (double(high) - double(low)) * x + double(low);
    // Truncation goes toward zero: 0..127 at 0.5 gives 63.5 and sends 63.
    return std::isfinite(v) ? std::int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0)) : 0;
}
