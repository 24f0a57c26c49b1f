/*
 * Draws a themed text field inside a stroked frame whose path is cached. A theme change or a
 * resize drops the path, and the next framePath() call builds it again from the button theme's
 * radius and stroke width. Painting goes background, text, frame, and gaining focus starts a short
 * timer that selects the text.
 */
#include "ui/controls/views/FirstResponderTextField.h"

#include "ui/controls/additions/ImageAdditions.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/controls/theme/FormatSupplier.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {
// Long enough for the click that gave the focus to place its caret first.
constexpr int kSelectDelayMs = 12;

double unselectedButtonValue(const char* key, double fallback)
{
    const QVariant v = ThemeColorStore::buttonColorDict()
                           .value(QStringLiteral("unselected")).toMap()
                           .value(QStringLiteral("unsync")).toMap()
                           .value(QLatin1String(key));
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : fallback;
}
} // namespace

FirstResponderTextField::FirstResponderTextField(QWidget* parent) : PLNSTextField(parent)
{
    setFrame(false);
    // The text sits one point lower than a plain frameless field's.
    setTextMargins(0, 2, 0, 0);
}

void FirstResponderTextField::setStringValue(const QString& value)
{
    lastString_ = value.isNull() ? QStringLiteral("") : value;
    PLNSTextField::setStringValue(lastString_);
}

QString FirstResponderTextField::description() const
{
    return QStringLiteral("<FirstResponderTextField \"%1\">").arg(stringValue());
}

void FirstResponderTextField::applyTheme(FormatSupplier& supplier)
{
    applyLabelAttributes(supplier, false);
    applyRingColor(supplier);
    const QColor bg = supplier.bgColor();
    // An invalid colour leaves the previous background in place, both in bgColor_ and in the
    // palette.
    if (bg.isValid()) {
        bgColor_ = bg;
        QPalette pal = palette();
        pal.setColor(QPalette::Base, bg);
        setPalette(pal);
    }
    // The new theme may bring another radius or stroke width, which the size test in framePath()
    // would not notice.
    strokePath_ = QPainterPath();
    update();
}

void FirstResponderTextField::changeEvent(QEvent* event)
{
    PLNSTextField::changeEvent(event);
    // Works both ways: making the field editable again restores focus by click and Tab.
    if (event->type() == QEvent::ReadOnlyChange)
        setFocusPolicy(isReadOnly() ? Qt::NoFocus : Qt::StrongFocus);
}

void FirstResponderTextField::focusInEvent(QFocusEvent* event)
{
    PLNSTextField::focusInEvent(event);
    if (!isEditable())
        return;
    QPointer<FirstResponderTextField> self(this);
    // With the field as its context, the timer's call is dropped if the field is destroyed within
    // the delay.
    QTimer::singleShot(kSelectDelayMs, this, [self] {
        if (self)
            self->selectAll();
    });
}

double FirstResponderTextField::frameLineWidth() const
{
    return unselectedButtonValue("strokeWidth", 1);
}

QPainterPath FirstResponderTextField::framePath()
{
    // Hidden widgets get their resize events late: the size the path was built for decides too.
    if (strokePath_.isEmpty() || strokePathSize_ != size()) {
        strokePathSize_ = size();
        const double width = frameLineWidth();
        const double radius = unselectedButtonValue("radius", 2);
        // A pen is centred on its path, so the inset of half its width keeps the stroke inside the
        // widget: at 100 by 20 with width 1, the path runs from 0.5 to 99.5 across and from 0.5 to
        // 19.5 down.
        strokePath_ = roundRectPathInRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), radius);
    }
    return strokePath_;
}

void FirstResponderTextField::paintEvent(QPaintEvent* event)
{
    // The block ends this painter before the base class paints on the same widget.
    if (bgColor_.isValid()) {
        QPainter p(this);
        p.fillRect(rect(), bgColor_);
    }
    PLNSTextField::paintEvent(event);
    // Stroked last, so that neither the background nor the text covers the frame.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::Text), frameLineWidth()));
    p.setBrush(Qt::NoBrush);
    p.drawPath(framePath());
}

void FirstResponderTextField::resizeEvent(QResizeEvent* event)
{
    strokePath_ = QPainterPath();
    PLNSTextField::resizeEvent(event);
}
