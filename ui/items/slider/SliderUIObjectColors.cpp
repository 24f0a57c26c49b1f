// The slider's colours: the slider theme shared by every slider ("sliderColorDict" of the theme
// colour store), the badge images tinted from it, and the half of it that applies to one slider.
// The live dictionary (main thread) is what the colour editor edits; the shared copy, which views
// read on their render thread, follows it at every redraw of the sliders.
#include "ui/items/slider/SliderUIObject.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/models/ThemeColorStore.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <mutex>

namespace {
struct SharedSliderColors {
    std::mutex lock;   // a leaf
    QVariantMap dict;
    bool taken = false;
    // Letter -> "selected"/"unselected" -> "sync"/"unsync" -> tinted image.
    QHash<char, QVariantMap> badges;
};

constexpr char kBadgeLetters[] = {'T', 'S', 'N'};

// A 13-point rounded tag with its letter cut out, white on clear; tinting keeps its alpha.
QImage badgeArt(char letter)
{
    QImage art(13, 13, QImage::Format_ARGB32_Premultiplied);
    art.fill(Qt::transparent);
    QPainter p(&art);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(0.5, 0.5, 12, 12), 3, 3);
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 0, 13, 13), Qt::AlignCenter, QString(QLatin1Char(letter)));
    return art;
}

QImage tinted(const QImage& art, const QColor& color)
{
    QImage out = art;
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), color);
    return out;
}

// The four tinted forms of one badge; a position without a tint colour is left out.
QVariantMap badgeDict(const QImage& art, const QVariantMap& colors)
{
    QVariantMap out;
    for (const char* sel : {"selected", "unselected"}) {
        QVariantMap inner;
        for (const char* sync : {"sync", "unsync"}) {
            const QColor c = colors.value(QLatin1String(sel)).toMap().value(QLatin1String(sync)).toMap()
                                 .value(QStringLiteral("SliderColorEnvTextAttribs")).toMap().value(QStringLiteral("NSColor")).value<QColor>();
            if (c.isValid())
                inner.insert(QLatin1String(sync), tinted(art, c));
        }
        if (!inner.isEmpty())
            out.insert(QLatin1String(sel), inner);
    }
    return out;
}

QHash<char, QVariantMap> badgesFor(const QVariantMap& colors)
{
    QHash<char, QVariantMap> out;
    // Letters need fonts, which need a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return out;
    for (const char letter : kBadgeLetters)
        out.insert(letter, badgeDict(badgeArt(letter), colors));
    return out;
}
SharedSliderColors& sharedSliderColors()
{
    static SharedSliderColors colors;
    return colors;
}
QVariantMap builtSliderColors()
{
    return ThemeColorStore::buildColorDict(
        QStringLiteral("sliderColorDict"),
        UserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(ThemeColorStore::kColorsDefaultsKey)));
}
} // namespace

QVariantMap SliderUIObject::sliderColorDict()
{
    auto& c = sharedSliderColors();
    {
        std::lock_guard<std::mutex> lock(c.lock);
        if (c.taken)
            return c.dict;
    }
    // Fonts in the theme need a GUI application; without one there is nothing to colour.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QVariantMap built = builtSliderColors();
    const auto badges = badgesFor(built);
    std::lock_guard<std::mutex> lock(c.lock);
    if (!c.taken) {
        c.dict = built;
        c.badges = badges;
        c.taken = true;
    }
    return c.dict;
}

namespace {
void takeSliderColors(const QVariantMap& dict)
{
    const auto badges = badgesFor(dict);
    auto& c = sharedSliderColors();
    std::lock_guard<std::mutex> lock(c.lock);
    c.dict = dict;
    c.badges = badges;
    c.taken = true;
}
} // namespace

void SliderUIObject::setSliderColorDict(const QVariantMap& dict)
{
    if (isMainThread())
        liveSliderColorDict() = dict;
    takeSliderColors(dict);
}

QVariantMap& SliderUIObject::liveSliderColorDict()
{
    static QVariantMap live = sliderColorDict();
    return live;
}

QImage SliderUIObject::badgeImage(char letter) const
{
    if (deleted())
        return {};
    sliderColorDict();   // built at first use
    QVariantMap dict;
    {
        auto& c = sharedSliderColors();
        std::lock_guard<std::mutex> lock(c.lock);
        dict = c.badges.value(letter);
    }
    return dict.value(QLatin1String(inspected() ? "selected" : "unselected")).toMap()
        .value(QLatin1String(usingAReceiver() ? "sync" : "unsync")).value<QImage>();
}

void SliderUIObject::refreshSliderColorDict()
{
    if (!isMainThread() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // Every slider hears the redraw: only the first one after an edit copies.
    const QVariantMap& live = liveSliderColorDict();
    {
        auto& c = sharedSliderColors();
        std::lock_guard<std::mutex> lock(c.lock);
        if (c.taken && c.dict == live)
            return;
    }
    takeSliderColors(live);
}

QVariantMap SliderUIObject::partialRelevantColorDict() const
{
    return sliderColorDict().value(QLatin1String(inspected() ? "selected" : "unselected")).toMap();
}

void SliderUIObject::redrawNotification()
{
    if (deleted())
        return;
    // The theme changed: the shared colours follow the live dictionary.
    refreshSliderColorDict();
    PLUIObject::redrawNotification();
}

