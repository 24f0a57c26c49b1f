/*
 * Loads named button images, turns them into tinted dictionaries and hands these to buttons.
 * Everything passes through dicts_, which is read and replaced under lock_, while image work and
 * calls to buttons happen outside it.
 */
#include "ui/items/button/ButtonImageSlots.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "ui/items/button/ButtonUIObject.h"

#include <QImage>

#include <utility>

// dicts_ is sized from names_, not from the moved-from argument; this relies on names_ being
// declared first.
ButtonImageSlots::ButtonImageSlots(QStringList names) : names_(std::move(names)), dicts_(size_t(names_.size())) {}

QSizeF ButtonImageSlots::tileSizeOf(const QVariantMap& dict)
{
    // A missing entry yields a null image and so a width of 0, which load() rejects. A strip 60
    // wide gives tiles 20 wide.
    const QImage strip = dict.value(QStringLiteral("selected")).toMap().value(QStringLiteral("sync")).value<QImage>();
    return QSizeF(strip.width() / 3.0, strip.height());
}

void ButtonImageSlots::load()
{
    // Built aside without the lock, so dict() can go on serving the old set until the swap.
    std::vector<QVariantMap> loaded(size_t(names_.size()));
    for (qsizetype i = 0; i < names_.size(); ++i) {
        const QString path = PLResourcesFolder() + QLatin1Char('/') + names_[i] + QStringLiteral(".png");
        const QImage image(path);
        if (image.isNull())
            PLLog("\t\terr: couldn't load the button image %s", qPrintable(path));
        else if (QVariantMap d = ButtonUIObject::_allocColorDictForImage(image); tileSizeOf(d).width() >= 1)
            loaded[size_t(i)] = std::move(d);
    }
    std::lock_guard g(lock_);
    dicts_ = std::move(loaded);
}

void ButtonImageSlots::clear()
{
    std::lock_guard g(lock_);
    // Empties the dictionaries but keeps the slots, so slot numbers stay valid.
    for (auto& d : dicts_)
        d.clear();
}

QVariantMap ButtonImageSlots::dict(int slot) const
{
    std::lock_guard g(lock_);
    return slot >= 0 && size_t(slot) < dicts_.size() ? dicts_[size_t(slot)] : QVariantMap();
}

void ButtonImageSlots::dress(const std::vector<std::pair<int, ButtonUIObject*>>& buttons)
{
    if (dict(0).isEmpty())
        load();
    for (const auto& [slot, button] : buttons) {
        // A copy, so the button is called with lock_ released.
        const QVariantMap d = dict(slot);
        if (button && !d.isEmpty())
            button->useThisImageTileDict(d, tileSizeOf(d));
    }
}
