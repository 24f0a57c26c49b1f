/*
 * Cuts a trimmed port text at its first colon, so later colons stay in the name: "a:b:c" gives "a"
 * and "b:c".
 */
#include "platform/midi/PLMIDIBackend.h"

std::optional<PLMIDIPortInfo> PLMIDIPortInfo::fromClientPortName(const QString& id, const QString& clientPort)
{
    const QString s = clientPort.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    PLMIDIPortInfo info;
    info.id = id;
    const qsizetype colon = s.indexOf(QLatin1Char(':'));
    // A colon at either end, as in ":x" or "x:", would leave one part empty, so the whole text
    // serves as both.
    if (colon <= 0 || colon == s.size() - 1) {
        info.device = s;
        info.name = s;
    } else {
        info.device = s.left(colon);
        info.name = s.mid(colon + 1);
    }
    return info;
}
