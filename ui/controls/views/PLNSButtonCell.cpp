/*
 * Draws a check box or radio button, either inside a plain widget or as the delegate of an item
 * view, where it also toggles the model on clicks. Both routes meet in draw(), which takes state,
 * enabling and title as a Looks value, so painting a row leaves the cell's own state alone.
 * Colours are kept per control view: themeFor makes the entry and its lazy helper at first use,
 * the helper calls applyTheme, and drawing reads the result. The colour getters answer for the
 * view that was used last.
 */
#include "ui/controls/views/PLNSButtonCell.h"

#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "ui/controls/additions/ImageAdditions.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/theme/FormatSupplier.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

QColor colorValue(const QVariant& v)
{
    // No conversion is tried: a colour stored as a string, say, comes back invalid, which callers
    // read as not set.
    return v.typeId() == QMetaType::QColor ? v.value<QColor>() : QColor();
}

QColor scaledColor(const QColor& c, double f)
{
    // Brightens or darkens the three components and keeps alpha. The clamp matters for bright
    // colours: 0.9 * 1.2 is 1.08 and becomes 1.
    const QColor rgb = c.toRgb();
    return QColor::fromRgbF(std::clamp(float(rgb.redF() * f), 0.f, 1.f), std::clamp(float(rgb.greenF() * f), 0.f, 1.f),
                            std::clamp(float(rgb.blueF() * f), 0.f, 1.f), rgb.alphaF());
}

bool isTableView(const QWidget* view)
{
    return qobject_cast<const QAbstractItemView*>(view) != nullptr;
}

// The widget whose paints draw the cell: an item view's cells are painted on its viewport.
QWidget* paintedWidget(QWidget* controlView)
{
    if (auto* items = qobject_cast<QAbstractItemView*>(controlView))
        return items->viewport();
    return controlView;
}

int stateOfVariant(const QVariant& v)
{
    // The sign decides, as in setState: -1 is mixed, 5 is on, and a value that is not a number
    // converts to 0, which is off.
    const int n = v.toInt();
    return n < 0 ? PLNSButtonCell::MixedState : n > 0 ? PLNSButtonCell::OnState : PLNSButtonCell::OffState;
}

// Width of the box's image area beside the title.
double imageAreaWidth(PLControlSize size)
{
    return PLNSButtonCell::boxSize(size).width() + 4;
}

QRectF imageRectForFrame(const QRectF& frame, double width, PLNSButtonCell::ImagePosition position)
{
    // Keeps the image area inside a narrow frame: a 17 wide area in a 10 wide frame becomes 10,
    // and the title beside it gets no width.
    width = std::min(width, frame.width());
    switch (position) {
    case PLNSButtonCell::ImageRight:
        return QRectF(frame.right() - width, frame.y(), width, frame.height());
    case PLNSButtonCell::ImageOnly:
        return QRectF(frame.center().x() - width / 2, frame.y(), width, frame.height());
    // An empty area at the left edge still gives drawCheck a position to work from.
    case PLNSButtonCell::NoImage:
        return QRectF(frame.x(), frame.y(), 0, frame.height());
    default:
        return QRectF(frame.x(), frame.y(), width, frame.height());
    }
}

QRectF titleRectForFrame(const QRectF& frame, const QRectF& imageRect, PLNSButtonCell::ImagePosition position)
{
    switch (position) {
    case PLNSButtonCell::ImageRight:
        return QRectF(frame.x(), frame.y(), imageRect.x() - frame.x(), frame.height());
    case PLNSButtonCell::ImageOnly:
    case PLNSButtonCell::NoImage:
        return frame;
    default:
        // The title gets what the image area leaves over, so this has to be given the rectangle
        // that imageRectForFrame returned for the same frame and position.
        return QRectF(imageRect.right(), frame.y(), frame.right() - imageRect.right(), frame.height());
    }
}

} // namespace

PLNSButtonCell::PLNSButtonCell(QObject* parent) : QStyledItemDelegate(parent)
{
    generalInit();
}

PLNSButtonCell::PLNSButtonCell(const QString& title, QObject* parent) : QStyledItemDelegate(parent), title_(title)
{
    generalInit();
}

PLNSButtonCell::PLNSButtonCell(const QImage& image, bool imageIsTemplate, QObject* parent)
    : QStyledItemDelegate(parent), image_(image), imageIsTemplate_(imageIsTemplate)
{
    generalInit();
}

PLNSButtonCell::~PLNSButtonCell()
{
    // The theme helpers live in the views; they must not outlive the cell they call.
    for (Theme& t : themes_) {
        if (t.lazy) {
            // Deleting the helper emits destroyed, whose handler removes the entry from themes_;
            // disconnecting first keeps the map unchanged while this loop walks it.
            QObject::disconnect(t.lazy, nullptr, this, nullptr);
            delete t.lazy.data();
        }
    }
}

void PLNSButtonCell::generalInit()
{
    // Theme state is per control view and made at its first drawing: nothing is read yet.
    themes_.clear();
    controlView_.clear();
}

PLNSButtonCell* PLNSButtonCell::copy(QObject* parent) const
{
    // Theme entries and a press in progress are left out: the helpers call back into the cell that
    // made them, so the copy makes its own at its first drawing.
    auto* c = new PLNSButtonCell(parent);
    c->state_ = state_;
    c->enabled_ = enabled_;
    c->buttonType_ = buttonType_;
    c->controlSize_ = controlSize_;
    c->imagePosition_ = imagePosition_;
    c->image_ = image_;
    c->imageIsTemplate_ = imageIsTemplate_;
    c->font_ = font_;
    c->setTitle(title_);
    return c;
}

QString PLNSButtonCell::description() const
{
    return QStringLiteral("<PLNSButtonCell %1>").arg(title_);
}

void PLNSButtonCell::setState(int state)
{
    state_ = state < 0 ? MixedState : state > 0 ? OnState : OffState;
}

void PLNSButtonCell::setImage(const QImage& image, bool isTemplate)
{
    image_ = image;
    imageIsTemplate_ = isTemplate;
}

bool PLNSButtonCell::needsColors() const
{
    // Looks the entry up without creating it, unlike themeFor. A view with no entry, or one whose
    // helper is gone, counts as needing colours.
    const auto it = themes_.constFind(controlView_.data());
    return it == themes_.constEnd() || !it->lazy || it->lazy->needsColors();
}

QColor PLNSButtonCell::bgColor() const
{
    // A view without an entry yields a default one, so the colour is invalid and no entry is
    // added.
    return themes_.value(controlView_.data()).bgColor;
}

QColor PLNSButtonCell::frameColor() const
{
    return themes_.value(controlView_.data()).frameColor;
}

QGradientStops PLNSButtonCell::fillGradient() const
{
    return themes_.value(controlView_.data()).fillGradient;
}

QSizeF PLNSButtonCell::boxSize(PLControlSize size)
{
    switch (size) {
    case PLControlSize::Small:
        return {11, 10};
    case PLControlSize::Mini:
        return {10, 9};
    default:
        return {13, 12};
    }
}

QSizeF PLNSButtonCell::cellSize(const QFont& font) const
{
    const QSizeF box = boxSize(controlSize_);
    // For a regular box with a title 30 wide: 13 + 4 for the image area, then 2.5 + 30 + 2, makes
    // 51.5, rounded up to 52. The height is 12 + 4 = 16 whatever the font.
    double width = imagePosition_ == NoImage ? 0 : imageAreaWidth(controlSize_);
    if (!title_.isEmpty() && imagePosition_ != ImageOnly)
        width += 2.5 + QFontMetricsF(font).horizontalAdvance(title_) + 2;
    return {std::ceil(width), box.height() + 4};
}

// Finds or makes the entry for a view, and makes that view the one the colour getters answer for.
// It is const because drawing is, though it changes the map. A null view gets an entry without a
// helper, so it is drawn without theme colours.
PLNSButtonCell::Theme& PLNSButtonCell::themeFor(QWidget* controlView) const
{
    controlView_ = controlView;
    Theme& t = themes_[controlView];
    if (!t.lazy && controlView) {
        auto* self = const_cast<PLNSButtonCell*>(this);
        QPointer<QWidget> view(controlView);
        // The callback holds the view weakly, as it may run after the view is gone. When the
        // helper is destroyed its entry is removed; the raw view pointer serves there as a map key
        // and is not followed, so a new widget at the same address starts with a fresh entry.
        t.lazy = new LazyTheming(paintedWidget(controlView),
                                 {QLatin1String(RedrawNotifications::kTables), QLatin1String(RedrawNotifications::kLabels)},
                                 [self, view](FormatSupplier& supplier) {
                                     if (view)
                                         self->applyTheme(view, supplier);
                                 });
        // The view went away: forget what was read for it.
        QObject::connect(t.lazy, &QObject::destroyed, self, [self, controlView] { self->themes_.remove(controlView); });
    }
    return t;
}

void PLNSButtonCell::redrawNotification(QWidget* controlView)
{
    if (!controlView)
        return;
    // Applies the theme at once, where draw() asks the helper to do so if needed. A view not seen
    // before gets its entry here.
    Theme& t = themeFor(controlView);
    if (t.lazy)
        t.lazy->applyTheme();
}

void PLNSButtonCell::applyTheme(QWidget* controlView, FormatSupplier& supplier)
{
    Theme& t = themes_[controlView];
    QVariantMap attribs;
    if (isTableView(controlView)) {
        // Item views take their colours from the table attributes and other widgets from the
        // supplier's background and label attributes.
        const QVariantMap table = supplier.tableAttribs();
        t.bgColor = colorValue(table.value(QLatin1String(ThemeKeys::kFill)));
        attribs = table.value(QLatin1String(ThemeKeys::kTextAttribs)).toMap();
    } else {
        t.bgColor = supplier.bgColor();
        attribs = supplier.textLabelAttribs();
    }
    // The text colour doubles as the frame colour, so outline, mark and title match.
    t.frameColor = colorValue(attribs.value(QLatin1String(ThemeKeys::kColor)));
    t.titleAttribs = attribs;
    // Lighter at the top, darker at the bottom: a component of 0.5 runs from 0.6 through 0.5 to
    // 0.4.
    if (t.bgColor.isValid())
        t.fillGradient = {{0.0, scaledColor(t.bgColor, 1.2)}, {0.5, scaledColor(t.bgColor, 1.0)}, {1.0, scaledColor(t.bgColor, 0.8)}};
    // For an item view this has to be the viewport, since the cells are painted there.
    paintedWidget(controlView)->update();
}

void PLNSButtonCell::drawWithFrame(QPainter& painter, const QRectF& frame, QWidget* controlView) const
{
    draw(painter, frame, controlView, Looks{state_, enabled_, title_});
}

void PLNSButtonCell::drawCheckInFrame(QPainter& painter, const QRectF& frame, QWidget* controlView, bool isRadio) const
{
    drawCheck(painter, frame, controlView, isRadio, Looks{state_, enabled_, title_});
}

void PLNSButtonCell::draw(QPainter& painter, const QRectF& frame, QWidget* controlView, const Looks& looks) const
{
    Theme& theme = themeFor(controlView);
    // Must come before any colour is read. applyTheme writes into the same entry, so the reference
    // taken above shows the new values.
    if (theme.lazy)
        theme.lazy->applyThemeIfNeeded();
    // Uses the cell's own height from the top of the frame, so in a taller row the button sits at
    // the top and the veil below covers just this strip.
    const QRectF r(frame.x(), frame.y(), frame.width(), cellSize().height());

    // A radio button ignores a custom image and draws its circle.
    if (buttonType_ == RadioButton) {
        drawCheck(painter, r, controlView, true, looks);
    } else if (imagePosition_ != NoImage) {
        if (!image_.isNull() && imageIsTemplate_) {
            // Drawn as the image, in the theme's text colour when there is one.
            const QRectF area = imageRectForFrame(r, image_.width(), imagePosition_);
            const QRectF src(0, 0, image_.width(), image_.height());
            const bool fits = src.width() <= area.width() && src.height() <= area.height();
            const QRectF dst = COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(src, area, fits ? 3 : 0);
            const QImage shown = theme.frameColor.isValid() ? tintedImageWithColor(image_, theme.frameColor) : image_;
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(dst, shown, src);
            painter.restore();
        } else {
            drawCheck(painter, r, controlView, false, looks);
        }
    }
    if (!looks.enabled && theme.bgColor.isValid()) {
        QColor veil = theme.bgColor.toRgb();
        veil.setAlphaF(0.65f);
        painter.save();
        // Fades what was drawn by covering it with the background at 65 percent. This mode keeps
        // the alpha already there, so transparent pixels stay transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(r, veil);
        painter.restore();
    }
}

void PLNSButtonCell::drawCheck(QPainter& painter, const QRectF& frame, QWidget* controlView, bool isRadio,
                               const Looks& looks) const
{
    const Theme& theme = themeFor(controlView);
    const bool inTable = isTableView(controlView);
    const QSizeF box = boxSize(controlSize_);
    const QRectF image = imageRectForFrame(frame, imageAreaWidth(controlSize_), imagePosition_);
    // Regular size in a frame at 0,0 of 100 by 16, image on the left: the area spans 0 to 17 with
    // its centre at 8.5, 8, so the box covers x 2 to 15 and y 2 to 14, then moves to x 3 to 16.
    // The title starts at 17 + 2.5 = 19.5.
    QRectF b(image.center().x() - box.width() / 2, image.center().y() - box.height() / 2, box.width(), box.height());
    b.translate(1, 0);
    // The older systems' lower box in tables does not apply here.
    QRectF t = titleRectForFrame(frame, image, imagePosition_).translated(2.5, -0.5);
    if (inTable)
        t.translate(0, -3);
    // Together with the shift above this is a net move of 1 to the left, the mirror of the
    // left-hand layout.
    if (imagePosition_ == ImageRight)
        b.translate(-2, 0);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    if (isRadio)
        path.addEllipse(b);
    else
        path.addRoundedRect(b, 2, 2);
    // Empty until a theme with a valid background was applied; the box is then left unfilled.
    if (!theme.fillGradient.isEmpty()) {
        QLinearGradient g(b.topLeft(), b.bottomLeft());
        g.setStops(theme.fillGradient);
        painter.fillPath(path, g);
    }
    const QColor frameColor = theme.frameColor;
    if (frameColor.isValid())
        painter.strokePath(path, QPen(frameColor, 1));

    const double markWidth = controlSize_ == PLControlSize::Mini ? 1.5 : 2;
    if (looks.state == OnState && isRadio) {
        // The insets shrink with the box so a dot remains: 13 by 12 less 4 on each side gives 5 by
        // 4, and 10 by 9 less 3 gives 4 by 3.
        const double inset = controlSize_ == PLControlSize::Mini ? 3 : controlSize_ == PLControlSize::Small ? 3.5 : 4;
        QPainterPath dot;
        dot.addEllipse(b.adjusted(inset, inset, -inset, -inset));
        painter.fillPath(dot, frameColor);
    } else if (looks.state == OnState) {
        // In the box worked out above, the mark runs from 6, 6 down to 9.5, 10 and up to 17, 0, so
        // its tip reaches past the top right corner.
        QPainterPath mark;
        mark.moveTo(b.left() + 3, b.center().y() - 2);
        mark.lineTo(b.center().x(), b.center().y() + 2);
        mark.lineTo(b.center().x(), b.center().y() + 2);
        mark.lineTo(b.right() + 1, b.top() - 2);
        painter.strokePath(mark, QPen(frameColor, markWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    } else if (looks.state == MixedState) {
        QPainterPath dash;
        dash.moveTo(b.left() + 3, b.center().y());
        dash.lineTo(b.right() - 3, b.center().y());
        painter.strokePath(dash, QPen(frameColor, 2, Qt::SolidLine, Qt::FlatCap));
    }

    if (imagePosition_ != ImageOnly && !looks.title.isEmpty()) {
        const QVariant themeFont = theme.titleAttribs.value(QLatin1String(ThemeKeys::kFont));
        // The first font found wins: the theme's, the cell's own, the view's, then the
        // application's.
        const QFont font = themeFont.typeId() == QMetaType::QFont ? themeFont.value<QFont>()
                         : font_                                  ? *font_
                         : controlView                            ? controlView->font()
                                                                  : QApplication::font();
        QColor color = colorValue(theme.titleAttribs.value(QLatin1String(ThemeKeys::kColor)));
        if (!color.isValid())
            color = controlView ? controlView->palette().color(QPalette::WindowText) : QColor(Qt::black);
        // Measured at its full length on one line, so a title wider than its area is not
        // shortened. The text is then centred on the frame's height.
        const QSizeF measured =
            QFontMetricsF(font).boundingRect(QRectF(QPointF(), t.size()), Qt::AlignLeft | Qt::TextSingleLine, looks.title).size();
        const QRectF titleRect(t.x(), frame.center().y() - measured.height() / 2, measured.width() + 2, measured.height());
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, looks.title);
    }
    painter.restore();
}

PLNSButtonCell::Looks PLNSButtonCell::looksForIndex(const QModelIndex& index, const QStyleOptionViewItem& option) const
{
    // A row looks enabled when both the cell and the view's item are. The title is the cell's own,
    // not the model's text.
    Looks looks{state_, enabled_ && option.state.testFlag(QStyle::State_Enabled), title_};
    // The check role has priority; the edit value is read when the model gives no check state, and
    // with neither the cell's own state shows.
    const QVariant check = index.data(Qt::CheckStateRole);
    if (check.isValid()) {
        const auto s = static_cast<Qt::CheckState>(check.toInt());
        looks.state = s == Qt::Checked ? OnState : s == Qt::PartiallyChecked ? MixedState : OffState;
    } else if (const QVariant value = index.data(Qt::EditRole); value.isValid()) {
        looks.state = stateOfVariant(value);
    }
    return looks;
}

void PLNSButtonCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The row's background and selection as the view draws them, then the button.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Drops the text, icon and check indicator that initStyleOption took from the model, as the
    // cell draws its own.
    opt.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration |
                      QStyleOptionViewItem::HasCheckIndicator);
    const QWidget* view = option.widget;
    (view ? view->style() : QApplication::style())->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, view);
    draw(*painter, option.rect, const_cast<QWidget*>(view), looksForIndex(index, option));
}

QSize PLNSButtonCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The cell's font, if set, is preferred to the row's.
    return cellSize(font_.value_or(option.font)).toSize();
}

QWidget* PLNSButtonCell::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return nullptr;   // toggled by clicks, never edited as text
}

// Toggles on a press and release over the same index. Returning true tells the view the event was
// used; false leaves it to the view's own handling.
bool PLNSButtonCell::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* me = static_cast<QMouseEvent*>(event);
    const Qt::ItemFlags flags = index.flags();
    // The item must be enabled and either editable or checkable, and the left button must act
    // inside the cell's rectangle. Otherwise a remembered press is dropped, so releasing outside
    // the cell cancels the click.
    const bool toggles = model && enabled_ && flags.testFlag(Qt::ItemIsEnabled) &&
                         (flags & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)) &&
                         me->button() == Qt::LeftButton && option.rect.contains(me->position().toPoint());
    if (!toggles) {
        pressed_ = QPersistentModelIndex();
        return false;
    }
    // A double click counts as a press: in a fast press, release, double click, release, both
    // releases toggle.
    if (type != QEvent::MouseButtonRelease) {
        // Stored as a persistent index, so it follows its row if rows move before the release and
        // turns invalid if the row is removed.
        pressed_ = index;
        return true;   // the button tracks the click; the row's selection stays
    }
    const bool click = pressed_ == QPersistentModelIndex(index);
    pressed_ = QPersistentModelIndex();
    if (!click)
        return false;
    const Looks looks = looksForIndex(index, option);
    // On goes to off, while off and mixed go to on; a click does not produce the mixed state.
    const int next = looks.state == OnState ? OffState : OnState;
    // Writes to the role the state was read from, so the next paint shows the change. The result
    // is the model's own, false if it refuses the value.
    if (index.data(Qt::CheckStateRole).isValid())
        return model->setData(index, next == OnState ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    return model->setData(index, next, Qt::EditRole);
}
