/*
 * Paints a fill or a sign chosen by a static type, and for the disabled type takes over the
 * painting of a child label through an event filter. The type is read again at each paint, but the
 * label is decided once, in the constructor: a later change of type alters the background and
 * neither adds nor removes the label.
 */
#include "ui/controls/views/CIQCWarningView.h"

#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "ui/controls/models/CIQCWarning.h"
#include "ui/controls/views/PLNSTextLabel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

CIQCWarningView::CIQCWarningView(QWidget* parent) : QWidget(parent)
{
    generalInit();
}

int CIQCWarningView::warningType()
{
    return CIQCWarning::warningType();
}

void CIQCWarningView::setWarningType(int type)
{
    CIQCWarning::setWarningType(type);
}

PLNSTextLabel* CIQCWarningView::tf() const
{
    std::lock_guard g(tfLock_);
    return tf_;
}

void CIQCWarningView::generalInit()
{
    if (warningType() != 2)
        return;
    auto* label = new PLNSTextLabel(QString::fromUtf8(kDisabledText), this);
    label->setGeometry(rect());
    label->setAlignment(Qt::AlignCenter);
    // A line edit shows one line: the view paints the label's text with its line break.
    label->installEventFilter(this);
    // Locked only for the assignment, after the label is set up, so tf() cannot answer a
    // half-prepared one.
    std::lock_guard g(tfLock_);
    tf_ = label;
}

void CIQCWarningView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Null when the view was made with another type, and also once the label is destroyed, since a
    // QPointer clears itself.
    if (PLNSTextLabel* label = tf())
        label->setGeometry(rect());
}

bool CIQCWarningView::eventFilter(QObject* watched, QEvent* event)
{
    PLNSTextLabel* label = tf();
    if (watched == label && event->type() == QEvent::Paint) {
        if (label->needsColors())   // the label's own paint, which would theme it, is skipped
            label->redrawNotification();
        // Opening a painter on the label is allowed here because the filter runs while the label's
        // paint event is being delivered.
        QPainter p(label);
        p.setFont(label->font());
        p.setPen(label->palette().color(QPalette::Text));
        QString text = label->text();
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        p.drawText(label->rect(), Qt::AlignCenter | Qt::TextWordWrap, text);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CIQCWarningView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    switch (warningType()) {
    case 2:
        p.fillRect(event->rect(), QColor(Qt::red));
        break;
    case 1: {
        const QIcon caution = style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this);
        const QList<QSize> sizes = caution.availableSizes();
        // The last size listed counts as the sign's own; an icon that lists none is taken as 64 by
        // 64.
        const QSize own = sizes.isEmpty() ? QSize(64, 64) : sizes.last();
        const QRectF r = COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(QRectF(QPointF(0, 0), QSizeF(own)), QRectF(rect()), COM_PALUND_PLOPENSOURCE_PLSizingTool::Fit);
        // Aligning rounds outwards to whole pixels: a width of 10.4 starting at 0 becomes 11.
        caution.paint(&p, r.toAlignedRect());
        break;
    }
    default:
        break;
    }
}
