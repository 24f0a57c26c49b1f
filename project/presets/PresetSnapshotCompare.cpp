#include "project/presets/PresetSnapshotCompare.h"

#include "platform/foundation/PLKeyedArchive.h"

#include <QVariantList>

namespace {

QVariant withoutWhatRunsByItself(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant& v : list)
            v = withoutWhatRunsByItself(v);
        return list;
    }
    if (value.typeId() != QMetaType::QVariantMap)
        return value;
    QVariantMap map = value.toMap();
    // While a window holds the tab its frame is under "wind"; the remembered one only follows it.
    if (map.contains(QStringLiteral("wind")))
        map.remove(QStringLiteral("lastWinFrameSnap"));
    // A layer's revert record is written by the clip it plays as the clip loads.
    if (map.contains(QStringLiteral("grp")))
        map.remove(QStringLiteral("rvt"));
    // A bin keeps its pages and the one it shows by the pages' IDs; the names beside them are the
    // project's, which a page renamed (outside Mirx too) changes under a stored preset.
    if (map.value(QStringLiteral("pagesArray")).typeId() == QMetaType::QVariantList) {
        QVariantList pages = map.value(QStringLiteral("pagesArray")).toList();
        for (QVariant& page : pages)
            if (page.typeId() == QMetaType::QVariantMap && page.toMap().contains(QStringLiteral("uniqueID"))) {
                QVariantMap p = page.toMap();
                p.remove(QStringLiteral("itemName"));
                page = p;
            }
        map.insert(QStringLiteral("pagesArray"), pages);
    }
    if (map.value(QStringLiteral("triggerView")).toMap().contains(QStringLiteral("currentDirectoryFileID"))
        && map.value(QStringLiteral("pagesButton")).typeId() == QMetaType::QVariantMap) {
        QVariantMap button = map.value(QStringLiteral("pagesButton")).toMap();
        button.remove(QStringLiteral("selectedItemName"));
        map.insert(QStringLiteral("pagesButton"), button);
    }
    // An auto-sized trigger view counts its columns from its width.
    if (map.value(QStringLiteral("autoSize")).toBool())
        map.remove(QStringLiteral("columns"));
    // A movie player that was never paused runs on: its playhead is not what anyone set.
    const QString time = QStringLiteral("timeSlider");
    if (map.contains(QStringLiteral("loopMode")) && !map.contains(QStringLiteral("playPauseButton"))
        && map.value(time).typeId() == QMetaType::QVariantMap) {
        QVariantMap slider = map.value(time).toMap();
        slider.remove(QStringLiteral("val"));
        if (slider.isEmpty())
            map.remove(time);
        else
            map.insert(time, slider);
    }
    for (auto it = map.begin(); it != map.end(); ++it)
        *it = withoutWhatRunsByItself(*it);
    return map;
}

} // namespace

namespace PresetSnapshotCompare {

QVariantMap asStored(const QVariantMap& snapshot, const QString& flag)
{
    QVariantMap s = snapshot;
    if (!s.isEmpty()) {
        const QByteArray data = PLKeyedArchive::archivedDataWithRootObject(s);
        s = PLKeyedArchive::unarchiveObjectWithData(data).toMap();
    }
    s.remove(flag);
    return s;
}

QVariantMap asPerformerSet(const QVariantMap& snapshot)
{
    return withoutWhatRunsByItself(snapshot).toMap();
}

} // namespace PresetSnapshotCompare
