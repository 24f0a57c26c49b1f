#include "analysis/PreviewPopoverButton.h"

#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QApplication>
#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

// What the render threads share with the button. Held by shared_ptr so that a frame pushed
// through the owner registry never reaches a freed button.
struct PreviewPopoverFeed {
    std::atomic<bool> open{false};
    std::atomic<bool> twoPreviews{false};
    std::mutex lock;   // a leaf: guards pending and dirty only
    std::shared_ptr<PLMTLTextureImage> pending[2];
    bool dirty[2] = {false, false};

    void put(int side, std::shared_ptr<PLMTLTextureImage> image, bool two = true)
    {
        if (two)
            twoPreviews.store(true, std::memory_order_relaxed);
        if (!open.load(std::memory_order_acquire))
            return;
        std::shared_ptr<PLMTLTextureImage> old;   // the replaced one goes after the unlock
        std::lock_guard<std::mutex> guard(lock);
        if (!open.load(std::memory_order_relaxed))
            return;
        old = std::exchange(pending[side], std::move(image));
        dirty[side] = true;
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(lock);
        pending[0].reset();
        pending[1].reset();
        dirty[0] = dirty[1] = false;
    }
};

namespace {

constexpr int kMargin = 8;
constexpr int kLabelHeight = 14;
constexpr int kOpenButtonHeight = 22;

// The open popover's owner key and feed. The key alone is read per frame; the feed is taken
// under the lock only when the key matches.
std::atomic<const void*> gOpenOwner{nullptr};
std::mutex gOpenLock;   // a leaf: guards the two below
const void* gOpenOwnerLocked = nullptr;
std::shared_ptr<PreviewPopoverFeed> gOpenFeed;
QPointer<PreviewPopoverButton> gOpenButton;   // main thread

void publishOpen(const void* owner, const std::shared_ptr<PreviewPopoverFeed>& feed)
{
    std::shared_ptr<PreviewPopoverFeed> old;
    {
        std::lock_guard<std::mutex> guard(gOpenLock);
        gOpenOwnerLocked = owner;
        old = std::exchange(gOpenFeed, feed);
    }
    gOpenOwner.store(owner, std::memory_order_release);
}

void pushForOwner(const void* owner, int side, std::shared_ptr<PLMTLTextureImage> image)
{
    if (!owner || gOpenOwner.load(std::memory_order_acquire) != owner)
        return;
    std::shared_ptr<PreviewPopoverFeed> feed;
    {
        std::lock_guard<std::mutex> guard(gOpenLock);
        if (gOpenOwnerLocked == owner)
            feed = gOpenFeed;
    }
    if (feed)
        feed->put(side, std::move(image));
}

class PreviewPopoverWindow : public QWidget {
public:
    PreviewPopoverWindow(QWidget* parent, std::function<void(QPainter&)> paint, std::function<void()> hidden)
        : QWidget(parent, Qt::Popup), paint_(std::move(paint)), hidden_(std::move(hidden))
    {
        // The press that closes it must not reach the button, or the button would open it again.
        setAttribute(Qt::WA_NoMouseReplay);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paint_(p);
    }
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        hidden_();
    }

private:
    std::function<void(QPainter&)> paint_;
    std::function<void()> hidden_;
};

// The largest size of `source`'s aspect within the preview box, never larger than the source.
QSize readBackSize(const QSizeF& source)
{
    if (!(source.width() >= 1.0) || !(source.height() >= 1.0))
        return {};
    const double scale = std::min({1.0, PreviewPopoverButton::kPreviewWidth / source.width(),
                                   PreviewPopoverButton::kPreviewHeight / source.height()});
    return QSize(std::max(1, int(std::lround(source.width() * scale))),
                 std::max(1, int(std::lround(source.height() * scale))));
}

} // namespace

PreviewPopoverButton* PreviewPopoverButton::create(QWidget* parent)
{
    return new PreviewPopoverButton(parent);
}

PreviewPopoverButton::PreviewPopoverButton(QWidget* parent)
    : QToolButton(parent), feed_(std::make_shared<PreviewPopoverFeed>())
{
    setAutoRaise(true);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(0, 0);
    resize(kWidth, kHeight);
    setIconSize(QSize(kWidth, kHeight));
    setToolTip(QStringLiteral("Preview"));
    connect(this, &QToolButton::clicked, this, [this] { buttonClicked(); });
}

PreviewPopoverButton::~PreviewPopoverButton()
{
    closePopover();
}

void PreviewPopoverButton::setPopoverTargetView(QWidget* view)
{
    targetView_ = view;
}

QWidget* PreviewPopoverButton::popoverTargetView() const
{
    return targetView_ ? targetView_.data() : const_cast<PreviewPopoverButton*>(this);
}

void PreviewPopoverButton::setPopoverTargetViewEdge(int edge)
{
    if (edge >= MinXEdge && edge <= MaxYEdge)
        edge_ = edge;
}

void PreviewPopoverButton::setFormatSupplierChangedBlock(std::function<void()> block)
{
    formatBlock_ = std::move(block);
}

void PreviewPopoverButton::formatSupplierMayHaveChanged()
{
    if (formatBlock_)
        formatBlock_();
}

void PreviewPopoverButton::setImage(const QImage& image)
{
    image_ = image;
    _updateIcon();
}

void PreviewPopoverButton::setAlternateImage(const QImage& image)
{
    alternateImage_ = image;
    _updateIcon();
}

void PreviewPopoverButton::_updateIcon()
{
    QIcon icon;
    if (!image_.isNull())
        icon.addPixmap(QPixmap::fromImage(image_), QIcon::Normal, QIcon::Off);
    if (!alternateImage_.isNull())
        icon.addPixmap(QPixmap::fromImage(alternateImage_), QIcon::Normal, QIcon::On);
    setIcon(icon);
}

void PreviewPopoverButton::setAudioSourceBlock(std::function<std::shared_ptr<MirxObject>()> block)
{
    audioSourceBlock_ = std::move(block);
}

std::shared_ptr<MirxObject> PreviewPopoverButton::audioSource() const
{
    return audioSourceBlock_ ? audioSourceBlock_() : nullptr;
}

void PreviewPopoverButton::drawPreview(std::shared_ptr<PLMTLTextureImage> image)
{
    feed_->put(0, std::move(image), false);
}

void PreviewPopoverButton::drawFirstPreview(std::shared_ptr<PLMTLTextureImage> image)
{
    feed_->put(0, std::move(image));
}

void PreviewPopoverButton::drawSecondPreview(std::shared_ptr<PLMTLTextureImage> image)
{
    feed_->put(1, std::move(image));
}

bool PreviewPopoverButton::twoPreviews() const
{
    return feed_->twoPreviews.load(std::memory_order_relaxed);
}

bool PreviewPopoverButton::wantsPreviewsFor(const void* owner)
{
    return owner && gOpenOwner.load(std::memory_order_acquire) == owner;
}

void PreviewPopoverButton::drawFirstPreviewForOwner(const void* owner, std::shared_ptr<PLMTLTextureImage> image)
{
    pushForOwner(owner, 0, std::move(image));
}

void PreviewPopoverButton::drawSecondPreviewForOwner(const void* owner, std::shared_ptr<PLMTLTextureImage> image)
{
    pushForOwner(owner, 1, std::move(image));
}

void PreviewPopoverButton::setPreviewOwner(const void* owner)
{
    if (owner_ == owner)
        return;
    owner_ = owner;
    if (popoverOpen())
        publishOpen(owner_, feed_);
}

void PreviewPopoverButton::buttonClicked()
{
    if (popoverOpen())
        closePopover();
    else
        openPopover();
    setChecked(popoverOpen());
}

bool PreviewPopoverButton::popoverOpen() const
{
    return feed_->open.load(std::memory_order_relaxed);
}

QSize PreviewPopoverButton::_popoverSize() const
{
    const int panes = shownTwo_ ? 2 : 1;
    const bool buttons = openBlocks_[0] || (shownTwo_ && openBlocks_[1]);
    return QSize(kMargin + panes * (kPreviewWidth + kMargin),
                 kMargin + kPreviewHeight + 4 + kLabelHeight + (buttons ? 4 + kOpenButtonHeight : 0) + kMargin);
}

QRect PreviewPopoverButton::previewRect(int side) const
{
    const int pane = shownTwo_ ? std::clamp(side, 0, 1) : 0;
    const QRect box(kMargin + pane * (kPreviewWidth + kMargin), kMargin, kPreviewWidth, kPreviewHeight);
    const QImage& img = previews_[pane];
    if (img.isNull())
        return box;
    const QSize fitted = img.size().scaled(box.size(), Qt::KeepAspectRatio);
    return QRect(box.x() + (box.width() - fitted.width()) / 2, box.y() + (box.height() - fitted.height()) / 2,
                 fitted.width(), fitted.height());
}

QImage PreviewPopoverButton::previewImage(int side) const
{
    return side == 0 || side == 1 ? previews_[side] : QImage();
}

void PreviewPopoverButton::_placePopover()
{
    if (!popover_)
        return;
    QWidget* target = popoverTargetView();
    const QRect global(target->mapToGlobal(QPoint(0, 0)), target->size());
    const QScreen* screen = target->screen();
    const QSize size = _popoverSize();
    popover_->setFixedSize(size);
    popover_->move(popoverOrigin(global, size, edge_, screen ? screen->availableGeometry() : QRect()));
    _layOutOpenButtons();
}

void PreviewPopoverButton::_layOutOpenButtons()
{
    for (int i = 0; i < 2; ++i) {
        QPushButton* b = openButtons_[i];
        if (!b)
            continue;
        // A side without a block, or a second side the popover does not show, has no button.
        const bool shown = openBlocks_[i] && (i == 0 || shownTwo_);
        const int x = kMargin + (shownTwo_ ? i : 0) * (kPreviewWidth + kMargin);
        b->setGeometry(x, kMargin + kPreviewHeight + 4 + kLabelHeight + 4, kPreviewWidth, kOpenButtonHeight);
        b->setVisible(shown);
    }
}

QPushButton* PreviewPopoverButton::openInPreviewButton(int side) const
{
    return side == 0 || side == 1 ? openButtons_[side] : nullptr;
}

void PreviewPopoverButton::openInPreviewClicked(int side)
{
    // Copied first: the block may make windows that close this popover.
    const std::function<void()> block = side == 0 || side == 1 ? openBlocks_[side] : nullptr;
    closePopover();
    if (block)
        block();
}

void PreviewPopoverButton::openPopover()
{
    if (popoverOpen())
        return;
    if (gOpenButton && gOpenButton != this)
        gOpenButton->closePopover();
    if (!popover_) {
        popover_ = new PreviewPopoverWindow(
            this,
            [this](QPainter& p) {
                p.fillRect(popover_->rect(), palette().window());
                const int panes = shownTwo_ ? 2 : 1;
                for (int i = 0; i < panes; ++i) {
                    const QRect box(kMargin + i * (kPreviewWidth + kMargin), kMargin, kPreviewWidth, kPreviewHeight);
                    p.fillRect(box, Qt::black);
                    if (!previews_[i].isNull())
                        p.drawImage(previewRect(i), previews_[i]);
                    const QRect label(box.x(), box.bottom() + 5, box.width(), kLabelHeight);
                    p.setPen(palette().color(QPalette::WindowText));
                    p.drawText(label, Qt::AlignCenter,
                               !shownTwo_ ? QStringLiteral("Preview") : i == 0 ? QStringLiteral("Before") : QStringLiteral("After"));
                }
            },
            [this] { _popoverHidden(); });
        for (int i = 0; i < 2; ++i) {
            openButtons_[i] = new QPushButton(QStringLiteral("Open in Preview"), popover_);
            openButtons_[i]->setObjectName(i == 0 ? QStringLiteral("openInPreviewA") : QStringLiteral("openInPreviewB"));
            openButtons_[i]->setFocusPolicy(Qt::NoFocus);
            connect(openButtons_[i], &QPushButton::clicked, this, [this, i] { openInPreviewClicked(i); });
        }
        timer_ = new QTimer(this);
        timer_->setInterval(kRefreshIntervalMs);
        connect(timer_, &QTimer::timeout, this, [this] { _refresh(); });
    }
    shownTwo_ = twoPreviews();
    feed_->open.store(true, std::memory_order_release);
    publishOpen(owner_, feed_);
    gOpenButton = this;
    _placePopover();
    popover_->show();
    timer_->start();
    setChecked(true);
}

void PreviewPopoverButton::closePopover()
{
    if (popover_ && popover_->isVisible())
        popover_->hide();   // hideEvent ends the session
    else if (popoverOpen())
        _popoverHidden();
}

void PreviewPopoverButton::_popoverHidden()
{
    if (!popoverOpen())
        return;
    feed_->open.store(false, std::memory_order_release);
    if (gOpenButton == this) {
        publishOpen(nullptr, nullptr);
        gOpenButton.clear();
    }
    feed_->clear();
    if (timer_)
        timer_->stop();
    previews_[0] = previews_[1] = QImage();
    setChecked(false);
}

void PreviewPopoverButton::_refresh()
{
    if (!popoverOpen())
        return;
    std::shared_ptr<PLMTLTextureImage> images[2];
    bool dirty[2];
    {
        std::lock_guard<std::mutex> guard(feed_->lock);
        for (int i = 0; i < 2; ++i) {
            images[i] = std::move(feed_->pending[i]);
            feed_->pending[i].reset();
            dirty[i] = std::exchange(feed_->dirty[i], false);
        }
    }
    bool changed = false;
    for (int i = 0; i < 2; ++i) {
        if (!dirty[i])
            continue;
        changed = true;
        if (!images[i]) {
            previews_[i] = QImage();
            continue;
        }
        const QSize size = readBackSize(images[i]->srcRect().size());
        ++readBacks_;
        previews_[i] = size.isEmpty() ? QImage() : CreateCGImageRefFromResizedPLMTLTextureImage(images[i], size);
    }
    if (twoPreviews() != shownTwo_) {
        shownTwo_ = twoPreviews();
        _placePopover();
        changed = true;
    }
    if (changed && popover_)
        popover_->update();
}

QPoint PreviewPopoverButton::popoverOrigin(const QRect& target, const QSize& size, int edge, const QRect& screen)
{
    const int midX = target.x() + (target.width() - size.width()) / 2;
    const int midY = target.y() + (target.height() - size.height()) / 2;
    QPoint at;
    switch (edge) {
    case MinXEdge: at = QPoint(target.x() - size.width(), midY); break;
    case MinYEdge: at = QPoint(midX, target.y() + target.height()); break;   // the bottom, y up
    case MaxYEdge: at = QPoint(midX, target.y() - size.height()); break;
    default: at = QPoint(target.x() + target.width(), midY); break;
    }
    if (!screen.isEmpty()) {
        at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.x() + screen.width() - size.width())));
        at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.y() + screen.height() - size.height())));
    }
    return at;
}

QImage PreviewPopoverButton::eyeImage(const QSize& size, const QColor& colour, bool filled)
{
    if (size.width() < 1 || size.height() < 1)
        return QImage();
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    const QRectF inset = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(2, 2, -2, -2);
    if (inset.width() <= 0 || inset.height() <= 0)
        return img;
    constexpr double kAspect = 1.7;   // width over height of the eye
    QSizeF eye = inset.width() / inset.height() > kAspect ? QSizeF(inset.height() * kAspect, inset.height())
                                                          : QSizeF(inset.width(), inset.width() / kAspect);
    constexpr double kPen = 1.2;
    const QRectF r(inset.center() - QPointF(eye.width(), eye.height()) / 2.0, eye);
    const QRectF lid = filled ? r : r.adjusted(kPen / 2, kPen / 2, -kPen / 2, -kPen / 2);
    // Two lids meeting at the corners; a cubic reaches 3/4 of its control points' offset.
    const double reach = lid.height() / 2.0 / 0.75;
    const QPointF left(lid.left(), lid.center().y()), right(lid.right(), lid.center().y());
    QPainterPath path(left);
    path.cubicTo(QPointF(lid.left() + lid.width() * 0.25, lid.center().y() - reach),
                 QPointF(lid.right() - lid.width() * 0.25, lid.center().y() - reach), right);
    path.cubicTo(QPointF(lid.right() - lid.width() * 0.25, lid.center().y() + reach),
                 QPointF(lid.left() + lid.width() * 0.25, lid.center().y() + reach), left);
    const double pupil = r.height() * 0.28;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (filled) {
        p.fillPath(path, colour);
        // A clear ring around the pupil keeps the iris visible on the filled eye.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(QPen(Qt::transparent, 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.center(), pupil + 0.8, pupil + 0.8);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        p.setPen(QPen(colour, kPen));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(r.center(), pupil, pupil);
    return img;
}
