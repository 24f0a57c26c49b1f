/*
 * Keeps the three name lists in the button and builds a popover controller only on a click, so
 * each controller can be thrown away once its popover closes. A click first tries to close the
 * button's own popover, then those of the other registered buttons, and then opens a new one on
 * the target view. When a popover closes, vc_ is detached under lock_ and used after the lock is
 * released. Theme changes go through a stored block that reapplies font, colour and icon.
 */
#include "control/routing/panels/CSEIVarButton.h"

#include "control/routing/panels/CSEIVarViewController.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/theme/FormatSupplier.h"

#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace {

// A function-local static is built on first use, so even a button created during static
// initialisation finds the lock and the list ready.
std::mutex& registryLock()
{
    static std::mutex m;
    return m;
}

QList<QPointer<CSEIVarButton>>& registry()
{
    static QList<QPointer<CSEIVarButton>> r;
    return r;
}

// The "questionmark.circle" symbol, drawn: a ring with a question mark, in `color` (the text
// colour when invalid).
QIcon questionMarkCircle(const QColor& color, const QColor& fallback)
{
    const QColor c = color.isValid() ? color : fallback;
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(c, 2));
    // The 2-wide pen reaches 1 pixel beyond the rectangle, so the ring covers 1 to 23 and is not
    // clipped by the 24-pixel pixmap.
    p.drawEllipse(QRectF(2, 2, 20, 20));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(15);
    p.setFont(f);
    p.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, QStringLiteral("?"));
    return QIcon(pm);
}

} // namespace

CSEIVarButton* CSEIVarButton::create(QWidget* parent)
{
    auto* b = new CSEIVarButton(parent);
    b->setGeometry(0, 0, 24, 15);
    return b;
}

CSEIVarButton::CSEIVarButton(QWidget* parent) : QPushButton(parent)
{
    _generalInit();
}

CSEIVarButton::~CSEIVarButton()
{
    {
        // Also drops entries already null, so the list does not grow with dead buttons.
        std::lock_guard g(registryLock());
        registry().removeIf([this](const QPointer<CSEIVarButton>& b) { return b.isNull() || b.data() == this; });
    }
    CSEIVarViewController* vc = nullptr;
    {
        std::lock_guard g(lock_);
        vc = vc_.data();
        vc_.clear();
    }
    // The controller is created without a parent widget, so Qt would not delete it along with the
    // button.
    delete vc;
}

void CSEIVarButton::_generalInit()
{
    connect(this, &QPushButton::clicked, this, [this] { buttonClicked(); });
    setFlat(true);   // not bordered
    setCheckable(false);
    setLayoutDirection(Qt::RightToLeft);   // the image to the right of the title
    QFont f = font();
    // A 13-point font becomes 10 and a 9-point one stops at 7. A font sized in pixels reports -1
    // and also ends at 7.
    f.setPointSizeF(std::max(7.0, f.pointSizeF() - 3));   // mini
    setFont(f);
    setText(QStringLiteral("Show Variables"));
    setIcon(questionMarkCircle(QColor(), palette().buttonText().color()));
    setIconSize(QSize(11, 11));
    popoverTargetView_.clear();
    popoverTargetViewEdge_ = kEdgeMaxX;
    // The block can be copied out through its getter and outlive the button, so it holds a guarded
    // pointer and does nothing once the button is gone.
    QPointer<CSEIVarButton> self(this);
    formatSupplierChangedBlock_ = [self] {
        if (!self)
            return;
        FormatSupplier* s = nearestFormatSupplier(self);
        if (s)
            self->_applyLabelAttribs(s->textLabelAttribs());
    };
    theming_ = new LazyTheming(this, {QString::fromLatin1(RedrawNotifications::kButtons), QString::fromLatin1(RedrawNotifications::kLabels)},
                               [this](FormatSupplier&) {
                                   if (formatSupplierChangedBlock_)
                                       formatSupplierChangedBlock_();
                               });
    std::lock_guard g(registryLock());
    registry().append(QPointer<CSEIVarButton>(this));
}

void CSEIVarButton::_applyLabelAttribs(const QVariantMap& attribs)
{
    // A missing font or colour leaves the current one in place; the icon then falls back to the
    // palette's button text colour.
    const QVariant font = attribs.value(QString::fromLatin1(ThemeKeys::kFont));
    if (font.canConvert<QFont>())
        setFont(font.value<QFont>());
    const QColor color = attribs.value(QString::fromLatin1(ThemeKeys::kColor)).value<QColor>();
    QPalette pal = palette();
    if (color.isValid())
        pal.setColor(QPalette::ButtonText, color);
    setPalette(pal);
    setText(QStringLiteral("Show Variables"));
    setIcon(questionMarkCircle(color, palette().buttonText().color()));
}

QString CSEIVarButton::description() const
{
    return QStringLiteral("<CSEIVarButton 0x%1>").arg(quintptr(this), 0, 16);
}

void CSEIVarButton::formatSupplierMayHaveChanged()
{
    if (theming_)
        theming_->formatSupplierMayHaveChanged();
    if (formatSupplierChangedBlock_)
        formatSupplierChangedBlock_();
}

QList<QPointer<CSEIVarButton>> CSEIVarButton::liveButtons()
{
    std::lock_guard g(registryLock());
    return registry();
}

CSEIVarViewController* CSEIVarButton::vc() const
{
    std::lock_guard g(lock_);
    return vc_.data();
}

void CSEIVarButton::buttonClicked()
{
    // True means this click closed an open popover, so it must not go on to open another.
    if (closePopover())
        return;
    for (const QPointer<CSEIVarButton>& b : liveButtons())
        if (b)
            b->closePopover();
    // Checked only after the loop, so a button without a target still closes the other popovers.
    QWidget* target = popoverTargetView_;
    if (!target)
        return;
    CSEIVarViewController* c = nullptr;
    {
        std::lock_guard g(lock_);
        if (!vc_) {
            vc_ = CSEIVarViewController::createWithButton(this);
            vc_->setItemVariableNames(itemVariableNames_, expressionVariableNames_, selectedExpressionVariableNames_);
        }
        c = vc_.data();
    }
    QPointer<CSEIVarButton> self(this);
    QPointer<CSEIVarViewController> opened(c);
    // Called with lock_ released, since the completion locks it again and std::mutex is not
    // recursive.
    c->openPickerRelativeToRect(target->rect(), target, popoverTargetViewEdge_, [self, opened] {
        if (!self)
            return;
        CSEIVarViewController* gone = nullptr;
        {
            std::lock_guard g(self->lock_);
            // Matches only when the popover closed by itself. After closePopover() vc_ is already
            // empty, and a newer controller would differ from the opened one, so neither is
            // deleted here.
            if (self->vc_ == opened) {
                gone = self->vc_.data();
                self->vc_.clear();
            }
        }
        // The completion runs inside the controller's own hideEvent, so deletion has to wait for
        // the event loop.
        if (gone)
            gone->deleteLater();
    });
}

bool CSEIVarButton::closePopover()
{
    CSEIVarViewController* c = nullptr;
    {
        std::lock_guard g(lock_);
        c = vc_.data();
        // Cleared before closeClicked(), whose completion then finds nothing to release; the
        // controller is handed to deleteLater() once, below.
        vc_.clear();
    }
    if (!c)
        return false;
    // A controller that exists but is hidden is still discarded, yet the result is false, so
    // buttonClicked() carries on and opens a fresh one.
    const bool wasOpen = c->isPopoverOpen();
    if (wasOpen)
        c->closeClicked();
    c->deleteLater();
    return wasOpen;
}

void CSEIVarButton::setItemVariableNames(const QStringList& names)
{
    // Stored even with no popover open, because buttonClicked() fills the next controller from
    // these fields.
    itemVariableNames_ = names;
    if (auto* c = vc())
        c->setItemVariableNames(names);
}

void CSEIVarButton::setExpressionVariableNames(const QStringList& names)
{
    expressionVariableNames_ = names;
    if (auto* c = vc())
        c->setExpressionVariableNames(names);
}

void CSEIVarButton::setSelectedExpressionVariableNames(const QStringList& names)
{
    selectedExpressionVariableNames_ = names;
    if (auto* c = vc())
        c->setSelectedExpressionVariableNames(names);
}

void CSEIVarButton::setItemVariableNames(const QStringList& items, const QStringList& expressions, const QStringList& selected)
{
    itemVariableNames_ = items;
    expressionVariableNames_ = expressions;
    selectedExpressionVariableNames_ = selected;
    // One call with all three lists makes the popover rebuild its text once instead of three
    // times.
    if (auto* c = vc())
        c->setItemVariableNames(items, expressions, selected);
}
