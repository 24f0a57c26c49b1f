#include "render/layers/CompositeeQuadColorManager.h"

CompositeeQuadColorManager::CompositeeQuadColorManager(const QVariantMap& colorDict) : colors_(colorDict) {}

QColor CompositeeQuadColorManager::colorForKey(const QString& key) const
{
    const QVariant v = colors_.value(key);
    if (v.typeId() == QMetaType::QColor) {
        const QColor c = v.value<QColor>();
        if (c.isValid())
            return c;
    }
    return QColor(Qt::white);
}
