// Feeds arbitrary bytes as a collection (.fcol) or clip (.plfc) file: read as a property list,
// then as a node snapshot, every entry of "contents" and the clip's media snapshot too, as the
// library loads them. What the reader takes is in range, and survives the file written again
// and the attributes archived again, as a node writes them.
#include "bench/fuzz/FuzzSupport.h"
#include "media/library/PLFileSnapshotRead.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLPropertyList.h"

namespace {

template <class T>
bool same(const std::optional<T>& a, const std::optional<T>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if constexpr (std::is_same_v<T, QVariant>)
        return !a || fuzz::sameValue(*a, *b);
    else if constexpr (std::is_same_v<T, QVariantMap> || std::is_same_v<T, QVariantList>)
        return !a || fuzz::sameValue(*a, *b);
    else
        return a == b;
}

bool sameRead(const PLFileSnapshotRead& a, const PLFileSnapshotRead& b)
{
    return same(a.name, b.name) && same(a.uniqueID, b.uniqueID) && same(a.locked, b.locked) &&
           a.revertOnEject == b.revertOnEject && same(a.sizingMode, b.sizingMode) && a.size == b.size &&
           same(a.description, b.description) && same(a.attributes, b.attributes) && same(a.relinkHint, b.relinkHint) &&
           same(a.icon, b.icon) && same(a.contents, b.contents);
}

bool sameClip(const PLFileClipSnapshotRead& a, const PLFileClipSnapshotRead& b)
{
    return same(a.mediaSnapshot, b.mediaSnapshot) && a.mediaPath == b.mediaPath && a.mediaPath.isNull() == b.mediaPath.isNull() &&
           a.clipDescription == b.clipDescription;
}

void readNode(const QVariantMap& snapshot)
{
    const PLFileSnapshotRead r = PLFileSnapshotRead::fromSnapshot(snapshot);
    const PLFileClipSnapshotRead clip = PLFileClipSnapshotRead::fromSnapshot(snapshot);
    fuzz::check(!r.uniqueID || *r.uniqueID >= 1);
    fuzz::check(!r.sizingMode || (*r.sizingMode >= -1 && *r.sizingMode <= (1 << 16)));
    for (double side : {r.size.width(), r.size.height()})
        fuzz::check(side >= 0 && side <= 1e6);
    if (r.attributes) {
        // A node writes its attributes as a keyed archive; they come back as they went.
        QVariantMap again = snapshot;
        again.insert(QStringLiteral("attribs"), PLKeyedArchive::archivedDataWithRootObject(*r.attributes));
        fuzz::check(same(PLFileSnapshotRead::fromSnapshot(again).attributes, r.attributes));
    }
    if (r.contents)
        for (const QVariant& child : *r.contents)
            if (child.typeId() == QMetaType::QVariantMap)
                readNode(child.toMap());
    if (clip.mediaSnapshot)
        readNode(*clip.mediaSnapshot);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    const QVariant root = PLPropertyList::read(fuzz::bytes(data, size));
    if (root.typeId() != QMetaType::QVariantMap)
        return 0;
    const QVariantMap file = root.toMap();
    readNode(file);
    const PLFileSnapshotRead r = PLFileSnapshotRead::fromSnapshot(file);
    const PLFileClipSnapshotRead clip = PLFileClipSnapshotRead::fromSnapshot(file);
    // The binary form carries everything read (XML holds no control characters and dates to the
    // second only, a limit of the form).
    const QByteArray written = PLPropertyList::write(file, PLPropertyListFormat::Binary);
    fuzz::check(!written.isEmpty());
    const QVariantMap back = PLPropertyList::read(written).toMap();
    fuzz::check(sameRead(PLFileSnapshotRead::fromSnapshot(back), r));
    fuzz::check(sameClip(PLFileClipSnapshotRead::fromSnapshot(back), clip));
    return 0;
}
