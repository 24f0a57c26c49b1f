/*
 * Holds a text with its font and colour behind one mutex, and measures and paints it. Changes that
 * may alter the size raise a generation number, and textSize() measures again only when its stored
 * size belongs to an older one. The drawing methods copy what they need under the lock and pass it
 * to one static routine that touches no member.
 */
#include "ui/controls/additions/PLSafeString.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <cmath>

namespace {

QFont defaultFont()
{
    QFont f(QStringLiteral("Lucida Grande"));
    f.setPointSizeF(9.0);
    return f;
}

// Fonts can be measured only once the GUI application is up; before that a size is empty.
bool canMeasure()
{
    // The cast gives null both without an application object and with a plain QCoreApplication,
    // which has no fonts.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

std::shared_ptr<PLSafeString> PLSafeString::createWithString(const QString& string)
{
    return std::make_shared<PLSafeString>(string);
}

PLSafeString::PLSafeString(const QString& string)
    : theString_(string.isNull() ? QStringLiteral("") : string), fontAttribs_(defaultAttributes())
{
}

QVariantMap PLSafeString::defaultAttributes()
{
    return {{PLSafeStringFontKey, defaultFont()}, {PLSafeStringColorKey, QColor::fromRgbF(1, 0, 0, 1)}};
}

QFont PLSafeString::fontOf(const QVariantMap& attributes)
{
    const QVariant v = attributes.value(PLSafeStringFontKey);
    // The exact type is tested because QVariant could turn a string into a font; "Helvetica" under
    // this key gives the default font instead.
    return v.metaType().id() == QMetaType::QFont ? v.value<QFont>() : defaultFont();
}

QColor PLSafeString::colorOf(const QVariantMap& attributes)
{
    const QVariant v = attributes.value(PLSafeStringColorKey);
    const QColor c = v.metaType().id() == QMetaType::QColor ? v.value<QColor>() : QColor();
    // A QColor that is itself invalid falls back to red too, not just a value of another type.
    return c.isValid() ? c : QColor::fromRgbF(1, 0, 0, 1);
}

void PLSafeString::setString(const QString& string)
{
    // Locals are destroyed in reverse order, so declaring this before the guard frees the old text
    // after the unlock.
    QString old;   // released after the lock
    std::lock_guard g(lock_);
    old.swap(theString_);
    theString_ = string.isNull() ? QStringLiteral("") : string;
    changedSizeLocked();
}

void PLSafeString::setFont(const QFont& font)
{
    std::lock_guard g(lock_);
    fontAttribs_.insert(PLSafeStringFontKey, font);
    changedSizeLocked();
}

void PLSafeString::setForegroundColor(const QColor& color)
{
    std::lock_guard g(lock_);
    // The generation stays as it is, so a stored size remains valid.
    fontAttribs_.insert(PLSafeStringColorKey, color);
}

void PLSafeString::setFontAttributes(const QVariantMap& attributes)
{
    if (attributes.isEmpty())
        return;
    std::lock_guard g(lock_);
    // Keys that are not named here keep their values.
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        fontAttribs_.insert(it.key(), it.value());
    changedSizeLocked();
}

QString PLSafeString::string() const
{
    std::lock_guard g(lock_);
    return theString_;
}

QVariantMap PLSafeString::fontAttribs() const
{
    std::lock_guard g(lock_);
    return fontAttribs_;
}

PLSafeString::Snapshot PLSafeString::drawingSnapshot() const
{
    std::lock_guard g(lock_);
    return {theString_, fontAttribs_};
}

QSizeF PLSafeString::textSize() const
{
    QString text;
    QFont font;
    std::uint64_t generation = 0;
    {
        std::lock_guard g(lock_);
        // The numbers start at 0 and 1, so the first call always measures.
        if (measured_ == generation_)
            return textSize_;
        text = theString_;
        font = fontOf(fontAttribs_);
        generation = generation_;
    }
    QSizeF size;
    if (canMeasure()) {
        // Without the single-line flag, newlines in the text start new lines and add to the
        // height.
        const QSizeF raw = QFontMetricsF(font).size(0, text);
        size = QSizeF(std::ceil(raw.width()), std::ceil(raw.height()));
    }
    std::lock_guard g(lock_);
    // If generation 5 was measured and a setter has made it 6 meanwhile, the caller still gets the
    // size of the text it read, but the next call measures again.
    if (generation_ == generation) {
        textSize_ = size;
        measured_ = generation;
    }
    return size;
}

void PLSafeString::draw(QPainter* painter, const QRectF& box, int flags, const Snapshot& s)
{
    if (!painter || s.string.isEmpty())
        return;
    painter->save();
    painter->setFont(fontOf(s.attributes));
    painter->setPen(colorOf(s.attributes));
    painter->drawText(box, flags, s.string);
    painter->restore();
}

void PLSafeString::drawAtPoint(QPainter* painter, const QPointF& point) const
{
    // The empty box only fixes the top-left corner; TextDontClip lets the text run beyond it.
    draw(painter, QRectF(point, QSizeF(0, 0)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, drawingSnapshot());
}

void PLSafeString::drawAtPoint(QPainter* painter, const QPointF& point, const QVariantMap& attributes) const
{
    // A font or colour missing from the given attributes comes from the defaults, not from this
    // object's own.
    draw(painter, QRectF(point, QSizeF(0, 0)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
         {string(), attributes});
}

void PLSafeString::drawInRect(QPainter* painter, const QRectF& rect) const
{
    if (!painter)
        return;
    painter->save();
    // Intersecting keeps a clip the caller has already set, and the outer save and restore bring
    // it back afterwards.
    painter->setClipRect(rect, Qt::IntersectClip);
    draw(painter, rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, drawingSnapshot());
    painter->restore();
}

QString PLSafeString::description() const
{
    return QStringLiteral("<PLSafeString \"%1\">").arg(string());
}
