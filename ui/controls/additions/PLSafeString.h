#pragma once
// A string with its drawing attributes ("NSFont" a QFont, "NSColor" a QColor, and whatever
// else is merged in) that one thread may change while another draws it: labels of sprite-drawn
// controls, window titles, inspector captions. The size of the text is measured lazily, once per
// change, by the first caller that asks.
//
// Any thread, any operation. Drawing takes a snapshot under the lock and paints outside it, so a
// painter never holds the lock and a setter never waits for a paint. Measuring also runs outside
// the lock; a result that a change overtook is not stored.
#include "platform/foundation/MirxObject.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <mutex>

class QPainter;

inline const QString PLSafeStringFontKey = QStringLiteral("NSFont");
inline const QString PLSafeStringColorKey = QStringLiteral("NSColor");

class PLSafeString : public MirxObject {
public:
    // What a painter needs, taken at one moment.
    struct Snapshot {
        QString string;
        QVariantMap attributes;
    };

    static std::shared_ptr<PLSafeString> createWithString(const QString& string);
    // A copy of the text (empty for a null string), the default attributes; measured at once.
    explicit PLSafeString(const QString& string = QString());

    // "Lucida Grande" at 9 points (the font database's fallback where it is missing), red.
    static QVariantMap defaultAttributes();

    // Draws the text with its top-left corner at `point` (painter coordinates).
    void drawAtPoint(QPainter* painter, const QPointF& point) const;
    // With `attributes` instead of the own ones.
    void drawAtPoint(QPainter* painter, const QPointF& point, const QVariantMap& attributes) const;
    // Wrapped at word boundaries inside `rect` and clipped to it.
    void drawInRect(QPainter* painter, const QRectF& rect) const;

    void setString(const QString& string);                  // null becomes empty
    void setFont(const QFont& font);
    void setForegroundColor(const QColor& color);           // never changes the size
    void setFontAttributes(const QVariantMap& attributes);  // merged into the own ones

    QString string() const;
    QVariantMap fontAttribs() const;   // a copy
    Snapshot drawingSnapshot() const;
    // Width and height of the text with its attributes, each rounded up.
    QSizeF textSize() const;

    // The font and colour an attribute dictionary draws with (defaults where missing or of the
    // wrong type).
    static QFont fontOf(const QVariantMap& attributes);
    static QColor colorOf(const QVariantMap& attributes);

    QString description() const override;

private:
    static void draw(QPainter* painter, const QRectF& box, int flags, const Snapshot& s);
    void changedSizeLocked() { ++generation_; }

    mutable std::mutex lock_;    // every field below
    QString theString_;
    QVariantMap fontAttribs_;
    std::uint64_t generation_ = 1;          // bumped by every change that can change the size
    mutable std::uint64_t measured_ = 0;    // the generation textSize_ belongs to
    mutable QSizeF textSize_;
};
