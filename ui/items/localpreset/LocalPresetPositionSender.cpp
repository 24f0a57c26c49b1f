/*
 * Turns a preset's place in its list into a position p from 0 to 1 and sends it through each
 * enabled MIDI or OSC sender in the form its type asks for. send() works out p once for the whole
 * list; midiMessageForPosition() only builds the MIDI message and leaves the sending to its
 * caller.
 */
#include "ui/items/localpreset/LocalPresetPositionSender.h"

#include "control/routing/DataSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "ui/items/slider/SliderSenderOutput.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<const PLMIDIMessage> LocalPresetPositionSender::midiMessageForPosition(const MIDISender& s, double p)
{
    // Truncated, not rounded: p = 0.5 gives 63.5 and so 63; only p = 1 reaches 127.
    const int v = int(std::trunc(127.0 * p));
    const int w = s.staticVelFlag() ? s.staticVel() : v;
    switch (s.senderType()) {
    case MIDISender::TypeController:
        return PLMIDIMessage::createFromVals(0xB0, s.channel(), s.ctrl(), v);
    case MIDISender::TypeNoteRange: {
        // With a range of 36 to 48, p = 0.5 gives 12 * 0.5 + 36 = note 42.
        const int note = int(std::trunc(double(s.noteRangeHigh() - s.noteRangeLow()) * p + s.noteRangeLow()));
        // At least 1, because MIDI reads a note-on with velocity 0 as a note-off.
        return PLMIDIMessage::createFromVals(0x90, s.channel(), note, std::max(w, 1));
    }
    case MIDISender::TypeSingleNote: {
        if (p >= double(s.singleNoteThresh()) / 127.0)
            return PLMIDIMessage::createFromVals(0x90, s.channel(), s.singleNote(), std::max(w, 1));
        // Below the threshold a non-zero off velocity goes out under the note-on status, zero as a
        // plain note-off.
        const int off = s.noteOffVel();
        return PLMIDIMessage::createFromVals(off != 0 ? 0x90 : 0x80, s.channel(), s.singleNote(), off);
    }
    default:
        return nullptr;
    }
}

void LocalPresetPositionSender::send(const QList<std::shared_ptr<DataSender>>& list, const QString& presetName, qint64 index, qint64 count)
{
    if (list.isEmpty() || index < 0 || count < 1)
        return;
    // A single preset would divide by zero, so it counts as 1. Of three presets, index 1 gives 1 /
    // 2 = 0.5.
    const double p = count == 1 ? 1.0 : double(index) / double(count - 1);
    for (const auto& sd : list) {
        if (!sd || !sd->enabled())
            continue;
        if (sd->dataSenderType() == DataSender::KindMIDI) {
            if (auto m = sd->midiSender())
                if (auto msg = midiMessageForPosition(*m, p))
                    m->sendMIDI(msg);
        } else if (sd->dataSenderType() == DataSender::KindOSC) {
            auto o = sd->oscSender();
            if (!o)
                continue;
            switch (o->senderType()) {
            case 8:
                o->sendString(presetName);
                break;
            case 4:
                o->sendFloat(o->normalizeFlag() ? p : double(index));
                break;
            case 2:
                o->sendInt(SliderSenderOutput::intInRange(o->lowIntVal(), o->highIntVal(), p));
                break;
            default:
                break;
            }
        }
    }
}
