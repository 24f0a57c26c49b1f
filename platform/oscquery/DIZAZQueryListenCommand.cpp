/*
 * Turns a client's text frame into a LISTEN or IGNORE and applies it to that client's address set.
 */
#include "platform/oscquery/DIZAZQueryListenCommand.h"

#include "platform/oscquery/DIZAZQueryAttributes.h"
#include "platform/oscquery/DIZAZQueryJSON.h"

std::optional<DIZAZQueryListenCommand> DIZAZQueryParseListenCommand(const QString& text, QString* error)
{
    const auto json = DIZAZQueryParseJSONObject(text.toUtf8(), error);
    const QString command = json ? json->value(kPLOSCQ_WS_Command).toString() : QString();
    const QJsonValue data = json ? json->value(kPLOSCQ_WS_Data) : QJsonValue();
    // Unreadable JSON leaves the command empty, so it ends in the same null; valid JSON that is no
    // such command leaves `error` untouched.
    if ((command == kPLOSCQ_WS_Listen || command == kPLOSCQ_WS_Ignore) && data.isString() && data.toString().startsWith(u'/'))
        return DIZAZQueryListenCommand{command == kPLOSCQ_WS_Listen, data.toString()};
    return std::nullopt;
}

DIZAZQueryListenChange DIZAZQueryApplyListenCommand(QSet<QString>& listening, const DIZAZQueryListenCommand& command,
                                                    const std::function<bool(const QString&)>& wantsToListenTo)
{
    if (!command.listen)
        return listening.remove(command.address) ? DIZAZQueryListenChange::Removed : DIZAZQueryListenChange::None;
    if (listening.contains(command.address))
        return DIZAZQueryListenChange::None;
    // Tested after the duplicate check, so with 1024 addresses held a repeated LISTEN gives None
    // and a new one Refused, without asking the owner.
    if (listening.size() >= kDIZAZQueryMaxListensPerClient)
        return DIZAZQueryListenChange::Refused;
    if (wantsToListenTo && !wantsToListenTo(command.address))
        return DIZAZQueryListenChange::Declined;
    listening.insert(command.address);
    return DIZAZQueryListenChange::Added;
}
