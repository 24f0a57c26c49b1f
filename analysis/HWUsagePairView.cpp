/*
 * Draws two different usage metrics into one bitmap and presents it as a widget, a tray icon or a
 * small window. A change of font goes through layOut(), which measures the text, then
 * makeBitmap(), which sizes the bitmap, then the inherited resolveAppearance(), which ends in
 * render(); samples enter at render() directly. render() publishes a copy in image_ and emits
 * imageChanged(), which the status item follows. Metric changes pass through setMetrics(), which
 * signals, saves and redraws, while restore() applies a saved pair without saving it again.
 */
#include "analysis/HWUsagePairView.h"

#include "analysis/HWUsagePixels.h"
#include "platform/foundation/UserDefaults.h"

#include <QActionGroup>
#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTextLayout>
#include <QWindow>

#include <cmath>

HWUsagePairView::HWUsagePairView(QWidget* parent) : HWUsagePairView(QStringLiteral("HWUsagePairVC"), parent) {}

HWUsagePairView::HWUsagePairView(const QString& defaultsKey, QWidget* parent) : HWUsageMeterView(parent)
{
    resize(48, 24);
    // Makes a bitmap with the default pair first, so restore() has something to draw into when the
    // saved pair differs.
    setUp(defaultsKey);
    restore();
}

void HWUsagePairView::setUp(const QString& key)
{
    key_ = key;
    left_ = 0;
    right_ = 1;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    layOut();
}

void HWUsagePairView::setDefaultsKey(const QString& key)
{
    key_ = key;
    restore();
}

void HWUsagePairView::restore()
{
    if (key_.isEmpty())
        return;
    const QVariantMap saved = UserDefaults::standardUserDefaults().dictionaryForKey(key_);
    const auto left = HWUsageMetricNamed(saved.value(QStringLiteral("left")).toString());
    const auto right = HWUsageMetricNamed(saved.value(QStringLiteral("right")).toString());
    // Both names must be known and different, else the current pair stays; a saved GPU and GPU is
    // ignored as a whole.
    if (left && right && *left != *right) {
        const bool changedLeft = *left != left_, changedRight = *right != right_;
        left_ = *left;
        right_ = *right;
        if (changedLeft)
            emit leftMetricChanged();
        if (changedRight)
            emit rightMetricChanged();
        render();
    }
}

void HWUsagePairView::save()
{
    if (key_.isEmpty())
        return;
    UserDefaults::standardUserDefaults().setObject(
        QVariantMap{{QStringLiteral("left"), HWUsageMetricName(left_)}, {QStringLiteral("right"), HWUsageMetricName(right_)}},
        key_);
}

void HWUsagePairView::setMetrics(HWUsageMetric left, HWUsageMetric right)
{
    const bool changedLeft = left != left_, changedRight = right != right_;
    if (!changedLeft && !changedRight)
        return;
    // Both fields change before either signal, so a slot reads the finished pair; the image still
    // shows the old one until render() below.
    left_ = left;
    right_ = right;
    if (changedLeft)
        emit leftMetricChanged();
    if (changedRight)
        emit rightMetricChanged();
    save();
    render();
}

void HWUsagePairView::setLeftMetric(HWUsageMetric metric)
{
    if (metric < 0 || metric > 2)
        return;
    // Swapping keeps the sides different: with CPU left and GPU right, choosing GPU for the left
    // gives GPU and CPU.
    setMetrics(metric, metric == right_ ? left_ : right_);
}

void HWUsagePairView::setRightMetric(HWUsageMetric metric)
{
    if (metric < 0 || metric > 2)
        return;
    setMetrics(metric == left_ ? right_ : left_, metric);
}

void HWUsagePairView::setTextFont(const std::optional<QFont>& font)
{
    font_ = font;
    layOut();
}

void HWUsagePairView::setScaleOverride(int scale)
{
    scaleOverride_ = std::max(0, scale);
    makeBitmap();
}

double HWUsagePairView::widthOf(const QString& text) const
{
    if (!font_)
        return PixelFont::standardFont().widthOfText(text);
    return QFontMetricsF(*font_).horizontalAdvance(text);
}

void HWUsagePairView::layOut()
{
    fieldWidth_ = 0;
    // The value field is as wide as the widest of "00%", "11%" up to "99%": in the pixel font 5 +
    // 5 + 5 and two gaps, 17 points. "100%" takes 23 there, which render() allows for.
    for (char d = '0'; d <= '9'; ++d)
        fieldWidth_ = std::max(fieldWidth_, widthOf(QStringLiteral("%1%1%").arg(QChar(d))));
    nameWidth_ = 0;
    for (HWUsageMetric m = 0; m < 3; ++m)
        nameWidth_ = std::max(nameWidth_, widthOf(HWUsageMetricName(m)));
    wordGap_ = font_ ? widthOf(QStringLiteral(" ")) : PixelFont::wordGap();
    // Three slots and two gaps: value, name, value. The top line uses the first two slots and the
    // bottom line the last two, so both names share the middle one. The 56 below adds a 24-point
    // graph and a 4-point gap at each end.
    textWidth_ = std::ceil(fieldWidth_ + wordGap_ + nameWidth_ + wordGap_ + fieldWidth_);
    setIntrinsicSize(QSize(int(textWidth_) + 56, 24));
    makeBitmap();
}

void HWUsagePairView::makeBitmap()
{
    int scale = scaleOverride_;
    // Until the window has a native handle, the primary screen decides. The ratio is rounded up,
    // so 1.25 draws at 2 and is scaled down, not up.
    if (!scale) {
        const QScreen* screen = window() && window()->windowHandle() ? window()->windowHandle()->screen()
                                                                     : QGuiApplication::primaryScreen();
        scale = std::max(1, int(std::ceil(screen ? screen->devicePixelRatio() : 1.0)));
    }
    const int width = sizeHint().width();
    // The height is fixed at 24 points, so scale and width alone decide whether the bitmap is
    // replaced. Its device pixel ratio lets QPainter work in points, while the direct pixel
    // writers take the scale as an argument.
    if (bitmap_.isNull() || scale != scale_ || bitmap_.width() != width * scale) {
        scale_ = scale;
        bitmap_ = QImage(width * scale, 24 * scale, QImage::Format_ARGB32_Premultiplied);
        bitmap_.setDevicePixelRatio(scale);
    }
    resolveAppearance();
}

void HWUsagePairView::showEvent(QShowEvent* e)
{
    HWUsageMeterView::showEvent(e);
    // The window has its native handle by now and may be on a screen with another ratio than the
    // one assumed before.
    makeBitmap();
}

void HWUsagePairView::drawText(const QString& text, double x, bool topLine)
{
    if (!font_) {
        PixelFont::standardFont().drawText(text, reinterpret_cast<uint32_t*>(bitmap_.bits()),
                                           int(bitmap_.bytesPerLine() / 4), bitmap_.height(), scale_,
                                           int(std::lround(x)), topLine ? 3 : 14, textPixel());
        return;
    }
    QPainter p(&bitmap_);
    p.setFont(*font_);
    p.setPen(resolvedTextColor());
    // The baseline measured up from the bottom edge, on whole pixels.
    const double fromBottom = (topLine ? 21.0 : 10.0) - 3.5 - QFontMetricsF(*font_).capHeight() / 2;
    const double baseline = 24.0 - std::round(fromBottom * scale_) / scale_;
    p.drawText(QPointF(x, baseline), text);
}

void HWUsagePairView::render()
{
    if (bitmap_.isNull())
        return;
    bitmap_.fill(0);
    auto* pixels = reinterpret_cast<uint32_t*>(bitmap_.bits());
    const int stride = int(bitmap_.bytesPerLine() / 4), rows = bitmap_.height();
    const int w = bitmap_.width() / scale_;
    for (const auto& [x, metric] : {std::pair{0, left_}, std::pair{w - 24, right_}}) {
        HWUsagePixels::fillPixels(pixels, stride, rows, scale_, x, 0, 24, 24, strokePixel());
        fillGraphOfMetric(metric, pixels, stride, rows, scale_, x + 1, 1);
    }
    const QString leftValue = valueText(left_), rightValue = valueText(right_);
    const double leftWidth = widthOf(leftValue), rightWidth = widthOf(rightValue);
    // Values are right-aligned in their field, so a change from "9%" to "10%" doesn't move the
    // name. At "100%" in the pixel font the end goes from 28 + 17 to 28 + 23 and the name shifts
    // with it.
    const double topEnd = 28 + std::max(leftWidth, fieldWidth_);
    drawText(leftValue, topEnd - leftWidth, true);
    drawText(HWUsageMetricName(left_), topEnd + wordGap_, true);
    const double bottomEnd = 28 + textWidth_;
    drawText(rightValue, bottomEnd - rightWidth, false);
    const QString rightName = HWUsageMetricName(right_);
    drawText(rightName, bottomEnd - std::max(rightWidth, fieldWidth_) - wordGap_ - widthOf(rightName), false);
    image_ = bitmap_.copy();
    update();
    emit imageChanged();
}

void HWUsagePairView::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter p(this);
    // Nearest-pixel scaling keeps the edges hard when the bitmap's scale differs from the
    // screen's.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(0, 0, width(), 24), image_);
}

std::optional<int> HWUsagePairView::sideAt(const QPointF& point) const
{
    const double w = sizeHint().width();
    if (point.y() < 0 || point.y() >= 24 || point.x() < 0 || point.x() >= w)
        return std::nullopt;
    if (point.x() < 24)
        return 0;
    if (point.x() >= w - 24)
        return 1;
    return std::nullopt;
}

QMenu* HWUsagePairView::makeSideMenu(int side)
{
    auto* menu = new QMenu;
    menu->setObjectName(QStringLiteral("usageSideMenu"));
    for (HWUsageMetric m = 0; m < 3; ++m) {
        QAction* a = menu->addAction(HWUsageMetricName(m));
        a->setCheckable(true);
        a->setChecked(m == left_ || m == right_);
        a->setData(m);
        // A checkable action toggles itself before triggered is emitted, so a checked item has to
        // be checked again by hand. With this view as context, the connection ends if the view
        // goes before the menu.
        connect(a, &QAction::triggered, this, [this, a, side, m] {
            // A checked item was shown already: choosing it does nothing.
            if (m == left_ || m == right_) {
                a->setChecked(true);
                return;
            }
            side == 0 ? setLeftMetric(m) : setRightMetric(m);
        });
    }
    return menu;
}

void HWUsagePairView::mousePressEvent(QMouseEvent* e)
{
    const auto side = sideAt(e->position());
    if (!side || (e->button() != Qt::LeftButton && e->button() != Qt::RightButton)) {
        e->ignore();
        return;
    }
    e->accept();
    // The QPointer is null once a closed menu has deleted itself, so this removes a menu that
    // still exists and is harmless otherwise.
    delete openMenu_;
    QMenu* menu = makeSideMenu(*side);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    openMenu_ = menu;
    const int x = *side == 0 ? 0 : sizeHint().width() - 24;
    // The actions are in metric order, so a metric serves as its own index, and popup() places
    // that item at the graph. It returns at once, which is why the menu deletes itself on closing.
    menu->popup(mapToGlobal(QPoint(x, 0)), menu->actions().value(*side == 0 ? left_ : right_));
}

// ---------------------------------------------------------------- status item

namespace {

// The window of the view where there is no tray: never activated, never moved by a click.
class UsageWindow final : public QWidget {
public:
    UsageWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    {
        setObjectName(QStringLiteral("HWUsagePairStatusItem"));
        setWindowTitle(QStringLiteral("Hardware Usage"));
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
};

}   // namespace

HWUsagePairStatusItem::HWUsagePairStatusItem() : HWUsagePairStatusItem(new HWUsagePairView(QStringLiteral("HWUsagePairStatusItem"), nullptr)) {}

HWUsagePairStatusItem::HWUsagePairStatusItem(HWUsagePairView* view) : view_(view)
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(this);
        tray_->setToolTip(QStringLiteral("Hardware Usage"));
        // The view isn't shown in this branch, so without the flag it would not sample and the
        // icon would stand still.
        view_->setObservedOffscreen(true);
        auto refresh = [this] {
            if (view_ && tray_)
                tray_->setIcon(QIcon(QPixmap::fromImage(view_->currentImage())));
        };
        connect(view_, &HWUsagePairView::imageChanged, this, refresh);
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason) { openTrayMenu(); });
        refresh();
        tray_->show();
        return;
    }
    window_ = new UsageWindow;
    // setParent() hides a widget, so show() has to follow it. The 4-point offset is the left half
    // of the 8 that fitWindow() adds.
    view_->setParent(window_);
    view_->move(4, 0);
    view_->show();
    fitWindow();
    connect(view_, &HWUsagePairView::imageChanged, this, [this] { fitWindow(); });
    window_->show();
}

HWUsagePairStatusItem::~HWUsagePairStatusItem()
{
    if (view_)
        view_->setObservedOffscreen(false);
    delete tray_;
    if (window_)
        delete window_;   // with the view
    else
        delete view_;
}

void HWUsagePairStatusItem::fitWindow()
{
    if (!window_ || !view_)
        return;
    const QSize size(view_->sizeHint().width() + 8, 24);
    if (window_->size() == size)
        return;
    window_->setFixedSize(size);
    // QRect::right() is one less than the true edge: with right() = 1919 and a width of 160, x is
    // 1760.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window_->move(screen->availableGeometry().right() + 1 - size.width(), screen->availableGeometry().top());
}

void HWUsagePairStatusItem::openTrayMenu()
{
    if (!view_ || !tray_)
        return;
    // The side under the pointer in the icon, the left one when the tray tells no place.
    const QRect icon = tray_->geometry();
    int side = 0;
    // An icon over columns 100 to 123 has its centre at 111, so a pointer at 111 already opens the
    // right menu.
    if (icon.isValid() && QCursor::pos().x() >= icon.center().x())
        side = 1;
    QMenu* menu = view_->makeSideMenu(side);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(QCursor::pos());
}
