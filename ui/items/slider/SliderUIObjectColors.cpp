/*
 * Keeps one slider colour dictionary for the whole program, together with the badge images tinted
 * from it. The first reader triggers the build through dict(); set() and refresh() replace the
 * result through take(). Dictionary and badges are computed outside the lock and stored together
 * under it, so both come from the same theme. The live dictionary has no lock of its own, hence
 * the main-thread checks around it.
 */
#include "ui/items/slider/SliderUIObjectColors.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/models/ThemeColorStore.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <mutex>

namespace {

// badge() returns a null image for any letter not listed here.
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
    // DestinationOut clears the tag wherever the text is opaque, so only the alpha of the black
    // pen counts, not its colour.
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 0, 13, 13), Qt::AlignCenter, QString(QLatin1Char(letter)));
    return art;
}

QImage tinted(const QImage& art, const QColor& color)
{
    // The copy shares pixels until the painter opens on it, then detaches; the untinted art stays
    // intact for the next colour.
    QImage out = art;
    QPainter p(&out);
    // SourceIn scales the colour by the alpha already there: the cut-out letter stays clear and
    // smoothed edges stay soft.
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
            // A missing key at any level yields an empty map, and in the end an invalid colour, so
            // partial themes need no separate checks.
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
QVariantMap builtSliderColors()
{
    return ThemeColorStore::buildColorDict(
        QStringLiteral("sliderColorDict"),
        UserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(ThemeColorStore::kColorsDefaultsKey)));
}
} // namespace

SliderUIObjectColors& SliderUIObjectColors::shared()
{
    static SliderUIObjectColors colors;
    return colors;
}

QVariantMap SliderUIObjectColors::dict()
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (taken_)
            return dict_;
    }
    // Fonts in the theme need a GUI application; without one there is nothing to colour.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QVariantMap built = builtSliderColors();
    const auto badges = badgesFor(built);
    std::lock_guard<std::mutex> lock(lock_);
    // Two threads may both have built by now. The first to store wins, and a take() that finished
    // during the build is not overwritten by the older theme.
    if (!taken_) {
        dict_ = built;
        badges_ = badges;
        taken_ = true;
    }
    return dict_;
}

void SliderUIObjectColors::take(const QVariantMap& dict)
{
    // Drawing comes before locking, so readers wait only for the assignments.
    const auto badges = badgesFor(dict);
    std::lock_guard<std::mutex> lock(lock_);
    dict_ = dict;
    badges_ = badges;
    taken_ = true;
}

void SliderUIObjectColors::set(const QVariantMap& dict)
{
    if (isMainThread())
        live() = dict;
    take(dict);
}

QVariantMap& SliderUIObjectColors::live()
{
    // Copied from dict() at the first call only; later changes arrive through set() or through
    // edits on the returned reference.
    static QVariantMap live = dict();
    return live;
}

QImage SliderUIObjectColors::badge(char letter, bool selected, bool sync)
{
    dict();   // built at first use
    QVariantMap forLetter;
    {
        std::lock_guard<std::mutex> lock(lock_);
        forLetter = badges_.value(letter);
    }
    return forLetter.value(QLatin1String(selected ? "selected" : "unselected")).toMap()
        .value(QLatin1String(sync ? "sync" : "unsync")).value<QImage>();
}

void SliderUIObjectColors::refresh()
{
    if (!isMainThread() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // Every slider hears the redraw: only the first one after an edit copies.
    const QVariantMap& l = live();
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (taken_ && dict_ == l)
            return;
    }
    // The lock is released by now, which matters because take() locks the same non-recursive
    // mutex.
    take(l);
}

QVariantMap SliderUIObjectColors::partial(bool selected)
{
    return dict().value(QLatin1String(selected ? "selected" : "unselected")).toMap();
}
