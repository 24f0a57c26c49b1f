// libFuzzer entry: a remote OSCQuery server's replies and path events through the mirror's
// parsing. The first line is a path event's path (the reply is applied there, as the mirror does
// with a fetched path), the rest the reply's bytes; then a root reply of the same bytes, a rename
// and a removal. The mirror must never grow deeper than it allows.
#include "bench/fuzz/FuzzSupport.h"
#include "control/input/M5OSCNode.h"
#include "control/input/M5OSCQueryMirrorUpdate.h"

namespace {

int depthOf(const OSCNode::Ptr& node, int depth)
{
    int deepest = depth;
    for (const OSCNode::Ptr& c : node->nodeContents().lockCreateArrayCopy())
        deepest = std::max(deepest, depthOf(c, depth + 1));
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietLogs();
    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype nl = input.indexOf('\n');
    const QString path = nl < 0 ? QStringLiteral("/") : QString::fromUtf8(input.left(nl));
    const QByteArray body = nl < 0 ? input : input.mid(nl + 1);

    const M5OSCAddressSpace::Ptr as = M5OSCAddressSpace::createWithName();
    const std::optional<QJsonObject> reply = M5OSCQueryMirrorUpdate::parseReply(body);
    if (!reply)
        return 0;
    if (M5OSCQueryMirrorUpdate::isUsableOSCQueryReply(*reply)) {
        QJsonObject atPath = *reply;
        atPath[QStringLiteral("FULL_PATH")] = path;
        M5OSCQueryMirrorUpdate::populateOSCNodeWithOSCQueryJSONObj(*as, atPath);
        QJsonObject root = *reply;
        root[QStringLiteral("FULL_PATH")] = QStringLiteral("/");
        M5OSCQueryMirrorUpdate::populateOSCNodeWithOSCQueryJSONObj(*as, root);
    }
    M5OSCQueryMirrorUpdate::populateOSCNodeWithOSCQueryJSONObj(*as, *reply);
    fuzz::check(depthOf(as, 0) <= 2 * M5OSCQueryMirrorUpdate::kMaxDepth);
    as->renameAddress(path, path + QStringLiteral("/moved"));
    as->setNode(nullptr, path);
    return 0;
}
