#pragma once
// The text frames a WebSocket client of the OSCQuery server sends to choose what it hears:
// {"COMMAND": "LISTEN" or "IGNORE", "DATA": an address that starts with "/"}, and their effect on
// the client's set of listened addresses, which holds at most kDIZAZQueryMaxListensPerClient.
// Pure functions; the server calls them on its layer thread.
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

inline constexpr int kDIZAZQueryMaxListensPerClient = 1024;

struct DIZAZQueryListenCommand {
    bool listen = false;   // LISTEN; else IGNORE
    QString address;
};

// Null for any other frame; `error` (when given) then holds the JSON reader's complaint, if any.
std::optional<DIZAZQueryListenCommand> DIZAZQueryParseListenCommand(const QString& text, QString* error = nullptr);

enum class DIZAZQueryListenChange {
    None,       // already listened to, or an IGNORE of an address not listened to
    Added,
    Removed,
    Declined,   // the owner does not serve the address
    Refused,    // the set is full
};

// `wantsToListenTo` decides a new LISTEN (none: every address).
DIZAZQueryListenChange DIZAZQueryApplyListenCommand(QSet<QString>& listening, const DIZAZQueryListenCommand& command,
                                                    const std::function<bool(const QString&)>& wantsToListenTo);
