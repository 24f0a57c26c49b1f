#include "ui/controls/views/PLNSSearchField.h"

#include "platform/foundation/PLLogRepeats.h"
#include "ui/controls/theme/FormatSupplier.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

PLNSSearchField::PLNSSearchField(QWidget* parent) : PLNSTextField(parent), cell_(this)
{
    setFrame(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);   // the cell draws the capsule
    setPalette(pal);
    setMouseTracking(true);
    updateTextMargins();
}

PLNSSearchField::~PLNSSearchField() = default;

void PLNSSearchField::setSearchMenuTemplate(QMenu* menu)
{
    searchMenu_ = menu;
    updateTextMargins();
    update();
}

void PLNSSearchField::updateTextMargins()
{
    const QRectF frame(rect());
    const QRectF glass = PLNSSearchFieldCell::glassFillRect(frame, searchMenu_ != nullptr);
    const QRectF cancel = PLNSSearchFieldCell::cancelButtonBounds(frame);
    setTextMargins(int(std::ceil(glass.right())) + 2, 0, int(std::ceil(frame.right() - cancel.left())), 0);
}

QSize PLNSSearchField::minimumSizeHint() const
{
    QSize s = PLNSTextField::minimumSizeHint();
    const QMargins m = textMargins();
    // The line edit's own inset on each side of the text, and a little air.
    const int text = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(placeholderText()))) + 10;
    s.setWidth(std::max(s.width(), m.left() + m.right() + text));
    return s;
}

double PLNSSearchField::focusRingCornerRadius() const
{
    return height() / 2.0;
}

QRectF PLNSSearchField::focusRingRect(const QWidget* host) const
{
    return QRectF(host == this ? QPointF(0, 0) : QPointF(mapTo(host, QPoint(0, 0))), QSizeF(size()));
}

void PLNSSearchField::applyTheme(FormatSupplier& supplier)
{
    applyLabelAttributes(supplier, false);
    applyRingColor(supplier);
    const QColor bg = supplier.bgColor();
    if (bg.isValid()) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, bg);
        setPalette(pal);
    }
    // The cell's table colours come last: its text colour wins over the label one.
    cell_.redrawNotification();
    update();
}

void PLNSSearchField::paintEvent(QPaintEvent* event)
{
    // The theming filter has run: a flag still set means no supplier was found.
    if (theming()->needsColors())
        // Keyed by the format: every paint retries, and the text changes as the user types.
        PLLogRepeats::shared().logLine(QByteArrayLiteral("PLNSSearchField no format supplier"),
                                       QStringLiteral("ERR: -[PLNSSearchField redrawNotification:] (%1/%2), no format supplier!")
                                           .arg(QString::asprintf("%p", static_cast<void*>(this)), description())
                                           .toUtf8());
    const QRectF frame(rect());
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        cell_.drawInteriorBackground(p, frame);
    }
    PLNSTextField::paintEvent(event);   // text, placeholder and caret
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    cell_.drawInteriorForeground(p, frame, searchMenu_ != nullptr, !text().isEmpty());
}

void PLNSSearchField::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    if (event->button() == Qt::LeftButton && !text().isEmpty() && cancelButtonBounds().contains(at)) {
        clear();
        sendAction();   // an emptied search is news even when nothing was sent before
        event->accept();
        return;
    }
    const QRectF frame(rect());
    if (event->button() == Qt::LeftButton && searchMenu_ && PLNSSearchFieldCell::glassFillRect(frame, true).contains(at)) {
        searchMenu_->popup(mapToGlobal(QPoint(0, height())));
        event->accept();
        return;
    }
    PLNSTextField::mousePressEvent(event);
}

void PLNSSearchField::mouseMoveEvent(QMouseEvent* event)
{
    const bool overButton = (!text().isEmpty() && cancelButtonBounds().contains(event->position()))
                         || (searchMenu_ && PLNSSearchFieldCell::glassFillRect(QRectF(rect()), true).contains(event->position()));
    setCursor(overButton ? Qt::ArrowCursor : Qt::IBeamCursor);
    PLNSTextField::mouseMoveEvent(event);
}

void PLNSSearchField::resizeEvent(QResizeEvent* event)
{
    updateTextMargins();
    PLNSTextField::resizeEvent(event);
}
