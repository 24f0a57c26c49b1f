#pragma once
// A value dragged from an OSCQuery server's browser onto a senders table
// ("com.palund.OSCSendDrag_Value"): the archive of a plain dictionary {"serverName" text, "snap"
// value reference}, read back value by value, and the check that decides whether the drop can
// become a sender of the item.
// Any thread.
#include <QByteArray>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace SenderDropPayload {

inline constexpr const char* kOSCSendDragType = "com.palund.OSCSendDrag_Value";

// The dictionary, or none unless the data is an archive of plain values whose root is a
// dictionary with a "serverName" text and a "snap" dictionary.
std::optional<QVariantMap> decode(const QByteArray& data);
QByteArray encode(const QVariantMap& dict);

// Whether the dropped value can become a sender of an item that sends `senderTypesMask`: the first
// value of its node, a node of one value, of a type a sender carries and the item can send.
// The remote node is found through the OSCQuery seam of the UI items; the first two refusals are
// logged.
bool valueDropFits(const QVariantMap& dict, std::int32_t senderTypesMask);

} // namespace SenderDropPayload
