#pragma once
// The type codes cues and cue data sources share. Groups (1) and media cues (64) exist only as
// cues; every other cue takes its type from the data source it targets.
#include <QString>

#include <cstdint>

namespace CueTypes {
enum : std::int64_t {
    None = 0,
    Group = 1,
    Float = 2,
    Index = 4,
    Bool = 8,
    Color = 16,
    String = 32,
    Media = 64,
    Event = 128,
};

// The base of a new data source's name: "Float", "Index", "Bool", "Color", "String", "Event", and
// "Value" for any other code.
inline QString baseNameForType(std::int64_t type)
{
    switch (type) {
    case Float: return QStringLiteral("Float");
    case Index: return QStringLiteral("Index");
    case Bool: return QStringLiteral("Bool");
    case Color: return QStringLiteral("Color");
    case String: return QStringLiteral("String");
    case Event: return QStringLiteral("Event");
    default: return QStringLiteral("Value");
    }
}
} // namespace CueTypes
