/*
 * Keeps six colours as packed atomic words and converts them to and from QColor and the dictionary
 * form. A key's position in colorKeys() is both its slot in colors_ and its bit in present_. The
 * constructor, lookup, setter and export all rely on that index, and only the setter announces a
 * change.
 */
#include "render/layers/CompositeeQuadColorManager.h"

#include "platform/foundation/NotificationCenter.h"

#include <QRgba64>

namespace {
std::uint64_t pack(const QColor& c)
{
    return quint64(c.toRgb().rgba64());
}
QColor unpack(std::uint64_t w)
{
    return QColor(QRgba64::fromRgba64(w));
}
} // namespace

const QStringList& CompositeeQuadColorManager::colorKeys()
{
    static const QStringList keys{QStringLiteral("vertexColor"),       QStringLiteral("inspVertexColor"),
                                  QStringLiteral("overQuadColor"),     QStringLiteral("outputVertexColor"),
                                  QStringLiteral("outputInspVertexColor"), QStringLiteral("outputOverQuadColor")};
    return keys;
}

int CompositeeQuadColorManager::indexOfKey(const QString& key)
{
    return int(colorKeys().indexOf(key));
}

CompositeeQuadColorManager::CompositeeQuadColorManager(const QVariantMap& colorDict)
{
    for (int i = 0; i < int(colors_.size()); ++i) {
        const QVariant v = colorDict.value(colorKeys().at(i));
        // An entry that is absent or not a QColor leaves its bit clear, so colorForKey gives the
        // fallback and colorDict omits the key.
        const QColor c = v.typeId() == QMetaType::QColor ? v.value<QColor>() : QColor();
        if (c.isValid()) {
            colors_[i].store(pack(c));
            present_.fetch_or(1u << i);
        }
    }
}

QColor CompositeeQuadColorManager::colorForKey(const QString& key, const QColor& fallback) const
{
    const int i = indexOfKey(key);
    // The sign test comes first because an unknown key gives -1, which is no valid shift count.
    if (i < 0 || !(present_.load() & (1u << i)))
        return fallback;
    return unpack(colors_[i].load(std::memory_order_relaxed));
}

bool CompositeeQuadColorManager::setColorForKey(const QString& key, const QColor& color)
{
    const int i = indexOfKey(key);
    if (i < 0 || !color.isValid())
        return false;
    // The word is stored before its bit, so a reader that sees the bit set never unpacks the
    // initial zero.
    colors_[i].store(pack(color));
    present_.fetch_or(1u << i);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kRedrawNotification));
    return true;
}

QVariantMap CompositeeQuadColorManager::colorDict() const
{
    QVariantMap out;
    for (int i = 0; i < int(colors_.size()); ++i)
        if (present_.load() & (1u << i))
            out.insert(colorKeys().at(i), unpack(colors_[i].load()));
    return out;
}
