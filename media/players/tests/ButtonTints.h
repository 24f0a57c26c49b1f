#pragma once
// What the button image tests read and change: the glyph colour of a tile, and the theme's off
// colour of unselected, unsynced buttons.
#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/items/button/ButtonUIObject.h"

#include <QColor>
#include <QImage>

namespace ButtonTints {

// The most covered pixel of tile (0 off, 1 transition, 2 on): the glyph's colour.
inline QColor strongest(const QImage& strip, int tile)
{
    const int w = strip.width() / 3;
    QColor best;
    int alpha = -1;
    for (int y = 0; y < strip.height(); ++y)
        for (int x = tile * w; x < (tile + 1) * w; ++x)
            if (const QColor c = strip.pixelColor(x, y); c.alpha() > alpha) {
                alpha = c.alpha();
                best = c;
            }
    return best;
}

inline QColor themeColor(const char* key)
{
    const QVariantMap leaf = ButtonUIObject::buttonColorDict().value("unselected").toMap().value("unsync").toMap();
    return leaf.value(key).toMap().value("NSColor").value<QColor>();
}

inline void postRedraw() { NotificationCenter::defaultCenter().post(QString::fromLatin1(RedrawNotifications::kButtons)); }

// Sets the off colour in the theme and tells the buttons; answers the theme as it was.
inline QVariantMap editOffColor(const QColor& color)
{
    const QVariantMap saved = ThemeColorStore::buttonColorDict();
    QVariantMap& theme = ThemeColorStore::buttonColorDict();
    QVariantMap half = theme.value("unselected").toMap();
    QVariantMap edited = half.value("unsync").toMap();
    QVariantMap attribs = edited.value("offFontAttribs").toMap();
    attribs.insert("NSColor", color);
    edited.insert("offFontAttribs", attribs);
    half.insert("unsync", edited);
    theme.insert("unselected", half);
    postRedraw();
    return saved;
}

inline void restoreTheme(const QVariantMap& saved)
{
    ThemeColorStore::buttonColorDict() = saved;
    postRedraw();
}

} // namespace ButtonTints
