/*
 * Sorts every byte into real time, data or other status and drives a small state machine with it.
 * Between bytes at most one of status_ and inSysEx_ is set: the first gathers data_ until have_
 * reaches need_ and finish() builds the message, the second fills sysEx_ until F7. running_
 * outlives a finished message and lets a later data byte open the next one. All of this stays in
 * the object, so a stream may be split between calls at any byte.
 */
#include "platform/midi/PLMIDIParser.h"

namespace {

// F4 and F5 are system common values, F9 and FD real-time ones, so parse() asks this from both
// branches.
bool undefinedStatus(std::uint8_t b)
{
    return b == 0xF4 || b == 0xF5 || b == 0xF9 || b == 0xFD;
}

} // namespace

void PLMIDIParser::reset()
{
    running_ = status_ = 0;
    have_ = need_ = 0;
    inSysEx_ = sysExTooLong_ = false;
    sysEx_.clear();
}

void PLMIDIParser::finish(QList<PLMIDIMessage::Ptr>& out, int& dropped)
{
    // status_ is cleared before the message is built, so the parser is idle again even when none
    // comes out. running_ is left alone for the next data byte.
    const std::uint8_t s = status_;
    status_ = 0;
    have_ = 0;
    if (auto m = PLMIDIMessage::createFromVals(s, s & 0x0F, data_[0], data_[1]))
        out.append(std::move(m));
    else
        ++dropped;   // cannot happen for bytes below 0x80; kept as a guard
}

int PLMIDIParser::parse(const unsigned char* bytes, std::size_t count, QList<PLMIDIMessage::Ptr>& out)
{
    int dropped = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        if (b >= 0xF8) {   // real time: a message of its own, wherever it falls
            if (undefinedStatus(b))
                ++dropped;
            else
                out.append(PLMIDIMessage::createFromVals(b, 0, 0, 0));
            continue;
        }
        if (b < 0x80) {   // data
            if (inSysEx_) {
                // The one byte held back is for the closing F7, so a finished exclusive has at
                // most kMaxSysExBytes.
                if (sysEx_.size() < PLMIDIMessage::kMaxSysExBytes - 1)
                    sysEx_.append(char(b));
                else
                    sysExTooLong_ = true;
                continue;
            }
            if (!status_) {
                if (!running_) {
                    ++dropped;
                    continue;
                }
                // After 90 3c 64, the byte 3e finds status_ 0 and running_ 90 and becomes the
                // first data byte of a second note on.
                status_ = running_;
                need_ = PLMIDIMessage::dataByteCount(status_);
                have_ = 0;
            }
            data_[have_++] = b;
            if (have_ == need_)
                finish(out, dropped);
            continue;
        }
        // A status byte other than real time ends whatever was being assembled.
        if (b == 0xF7) {
            if (inSysEx_) {
                inSysEx_ = false;
                if (sysExTooLong_) {
                    ++dropped;
                } else {
                    sysEx_.append(char(0xF7));
                    if (auto m = PLMIDIMessage::createSysEx(sysEx_))
                        out.append(std::move(m));
                    else
                        ++dropped;
                }
                sysEx_.clear();
            } else {
                ++dropped;
            }
            if (status_) {
                ++dropped;
                status_ = 0;
            }
            running_ = 0;
            continue;
        }
        if (inSysEx_) {   // interrupted: the exclusive never ended
            ++dropped;
            inSysEx_ = false;
            sysEx_.clear();
        }
        if (status_) {   // cut short
            ++dropped;
            status_ = 0;
        }
        if (b == 0xF0) {
            running_ = 0;
            inSysEx_ = true;
            sysExTooLong_ = false;
            sysEx_.clear();
            sysEx_.append(char(0xF0));
            continue;
        }
        // Set before the test for undefined values, so that F4 and F5 cancel running status too.
        running_ = b < 0xF0 ? b : 0;   // system common cancels running status
        if (undefinedStatus(b)) {
            ++dropped;
            continue;
        }
        status_ = b;
        have_ = 0;
        need_ = PLMIDIMessage::dataByteCount(b);
        // Without data bytes the message must end here: the data branch compares only after
        // storing a byte, when have_ is at least 1.
        if (need_ == 0)
            finish(out, dropped);
    }
    return dropped;
}

int PLMIDIParser::endOfPacket()
{
    if (!status_)
        return 0;
    status_ = 0;
    have_ = 0;
    return 1;
}

// A message still open at the end is lost without being counted, as parse() counts a cut one only
// when a later status byte arrives.
QList<PLMIDIMessage::Ptr> PLMIDIParser::parseAll(const QByteArray& bytes, int* dropped)
{
    PLMIDIParser p;
    QList<PLMIDIMessage::Ptr> out;
    const int d = p.parse(reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()), out);
    if (dropped)
        *dropped = d;
    return out;
}
