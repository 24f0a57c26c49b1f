// Feeds arbitrary bytes as the text frames WebSocket clients send the OSCQuery server, one frame
// a line, through the server's own command reading and listen bookkeeping. The first byte picks
// which of two clients sends each frame and whether the first client starts near its cap. A
// command is only ever LISTEN or IGNORE of an address starting with "/" and reads the same when
// written again; no client's set passes the cap; an IGNORE of an address the client does not
// listen to changes nothing; a LISTEN adds exactly its address or nothing; the owner's refusal
// and a full set leave the set alone.
#include "bench/fuzz/FuzzSupport.h"
#include "platform/oscquery/DIZAZQueryAttributes.h"
#include "platform/oscquery/DIZAZQueryListenCommand.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A client that already listens to all but a few of the addresses it may.
const QSet<QString>& nearlyFull()
{
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (int i = 0; i < kDIZAZQueryMaxListensPerClient - 3; ++i)
            s.insert(QStringLiteral("/fill/%1").arg(i));
        return s;
    }();
    return set;
}

// The owner serves every address but those under "/private".
bool wants(const QString& address) { return !address.startsWith(QLatin1String("/private")); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    QSet<QString> clients[2];
    if (flags & 1)
        clients[0] = nearlyFull();
    const std::function<bool(const QString&)> owner = (flags & 2) ? std::function<bool(const QString&)>(wants) : nullptr;

    int frame = 0;
    for (const QByteArray& line : fuzz::bytes(data + 1, size - 1).split('\n')) {
        QSet<QString>& listening = clients[(flags >> (2 + frame++ % 6)) & 1];
        const QString text = QString::fromUtf8(line);
        const auto command = DIZAZQueryParseListenCommand(text);
        if (!command)
            continue;
        fuzz::check(command->address.startsWith(u'/'));
        const QJsonObject again{{kPLOSCQ_WS_Command, command->listen ? kPLOSCQ_WS_Listen : kPLOSCQ_WS_Ignore},
                                {kPLOSCQ_WS_Data, command->address}};
        const auto reread = DIZAZQueryParseListenCommand(QString::fromUtf8(QJsonDocument(again).toJson()));
        fuzz::check(reread && reread->listen == command->listen && reread->address == command->address);

        const QSet<QString> before = listening;
        const bool had = before.contains(command->address);
        switch (DIZAZQueryApplyListenCommand(listening, *command, owner)) {
        case DIZAZQueryListenChange::None:
            fuzz::check(had == command->listen && listening == before);
            break;
        case DIZAZQueryListenChange::Removed:
            fuzz::check(!command->listen && had && listening.size() == before.size() - 1 &&
                        !listening.contains(command->address));
            break;
        case DIZAZQueryListenChange::Added:
            fuzz::check(command->listen && !had && listening.size() == before.size() + 1 &&
                        listening.contains(command->address));
            break;
        case DIZAZQueryListenChange::Declined:
            fuzz::check(command->listen && !had && owner && !owner(command->address) && listening == before);
            break;
        case DIZAZQueryListenChange::Refused:
            fuzz::check(command->listen && !had && before.size() >= kDIZAZQueryMaxListensPerClient && listening == before);
            break;
        }
        fuzz::check(listening.size() <= kDIZAZQueryMaxListensPerClient);
    }
    return 0;
}
