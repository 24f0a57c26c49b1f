/*
 * Writes and reads the grid part of a snapshot map, and hands each key's value to the item that
 * the caller's lookup returns for it.
 */
#include "ui/builder/models/UIBuilderSnapshotForm.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"

void UIBuilderSnapshotForm::insertGrid(QVariantMap& snapshot, bool mode, const QSizeF& size)
{
    if (mode)
        snapshot.insert(QString::fromLatin1(kGridMode), true);
    // Only exactly (0, 0) is left out: (12, 9) is stored as "{12, 9}" and (-1, -1) as "{-1, -1}".
    if (size != QSizeF(0, 0))
        snapshot.insert(QString::fromLatin1(kGridSize), QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height()));
}

std::pair<bool, QSizeF> UIBuilderSnapshotForm::grid(const QVariantMap& snapshot)
{
    return {PLSnapshotValue::boolean(snapshot.value(QString::fromLatin1(kGridMode))).value_or(false),
            PLSnapshotValue::size(snapshot.value(QString::fromLatin1(kGridSize))).value_or(QSizeF(0, 0))};
}

void UIBuilderSnapshotForm::loadItems(const QVariantMap& snapshot, const ItemForKey& itemForKey)
{
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it) {
        // The lookup comes before the type check, so a grid key that names no item is passed over
        // without a log line.
        auto item = itemForKey(it.key());
        if (!item)
            continue;
        if (it.value().typeId() != QMetaType::QVariantMap) {
            PLLog("UIBuilder: the snapshot of \"%s\" is not a dictionary, skipped", qPrintable(it.key()));
            continue;
        }
        item->loadSnapshot(it.value().toMap());
    }
}

void UIBuilderSnapshotForm::loadGridFrames(const QVariantMap& snapshot, const ItemForKey& itemForKey)
{
    const QString frameKey = QString::fromLatin1(kGridFrame);
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it) {
        auto item = itemForKey(it.key());
        // An invalid value leaves the frame as it was. A valid one that does not convert to a map
        // reads as an empty map and gives the null frame.
        if (!item || !it.value().isValid())
            continue;
        item->setGridFrame(PLSnapshotValue::rect(it.value().toMap().value(frameKey)).value_or(QRectF()));
    }
}
