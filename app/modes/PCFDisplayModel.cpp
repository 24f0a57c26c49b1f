/*
 * Converts one screen's settings to and from a map with four keys, writing and reading with the
 * same key constants. Loading replaces all four fields instead of merging. Each field is its own
 * atomic, so a reader on another thread can see a mix of old and new values during a load.
 */
#include "app/modes/PCFDisplayModel.h"

#include "platform/foundation/PLSnapshotValue.h"

namespace {
const QString kIndexKey = QStringLiteral("idx");
const QString kEnabledKey = QStringLiteral("enbl");
const QString kFlipHKey = QStringLiteral("flipH");
const QString kFlipVKey = QStringLiteral("flipV");
} // namespace

std::shared_ptr<PCFDisplayModel> PCFDisplayModel::create() { return std::make_shared<PCFDisplayModel>(); }

std::shared_ptr<PCFDisplayModel> PCFDisplayModel::createWithSnapshot(const QVariant& snapshot)
{
    // toMap() on another type would give an empty map and so a model full of defaults; the type
    // test makes it null instead.
    if (snapshot.typeId() != QMetaType::QVariantMap)
        return nullptr;
    auto model = create();
    model->loadSnapshot(snapshot.toMap());
    return model;
}

QVariantMap PCFDisplayModel::createSnapshot() const
{
    return {{kIndexKey, displayIndex()}, {kEnabledKey, enabled()}, {kFlipHKey, flipH()}, {kFlipVKey, flipV()}};
}

void PCFDisplayModel::loadSnapshot(const QVariantMap& snapshot)
{
    setDisplayIndex(PLSnapshotValue::integer(snapshot.value(kIndexKey)).value_or(0));
    setEnabled(PLSnapshotValue::boolean(snapshot.value(kEnabledKey)).value_or(false));
    setFlipH(PLSnapshotValue::boolean(snapshot.value(kFlipHKey)).value_or(false));
    setFlipV(PLSnapshotValue::boolean(snapshot.value(kFlipVKey)).value_or(false));
}

QString PCFDisplayModel::description() const
{
    return QStringLiteral("<PCFDisplayModel %1 (%2, %3-%4)>")
        .arg(displayIndex())
        .arg(int(enabled()))
        .arg(int(flipH()))
        .arg(int(flipV()));
}
