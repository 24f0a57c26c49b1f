/*
 * Shows a live-preview popover for a tool button: any thread may push frames, and the main thread
 * takes, reads back and paints them. A push lands in the PreviewPopoverFeed the button shares,
 * either directly or through the owner key published while a popover is open, and a feed that is
 * not open drops it. While open, a timer runs _refresh, which takes each side's newest picture,
 * reads it back scaled down, rebuilds the labels and asks for a repaint. openPopover prepares the
 * feed and the audio readers before it lets frames in; _popoverHidden undoes this in turn, however
 * the window came to be hidden.
 */
#include "analysis/PreviewPopoverButton.h"

#include "audio/PLAudioLevelsReader.h"
#include "audio/PLAudioManager.h"
#include "control/routing/PLAssociatedAudioSource.h"
#include "platform/basics/PLFPSCalc.h"
#include "platform/basics/PLHandOffRing.h"
#include "platform/basics/PLPublished.h"
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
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
#include <array>
#include <atomic>
#include <cmath>
#include <vector>

namespace {

// Pictures the pushing threads replaced, released here rather than on a render pass (a pooled
// texture going home takes the pool's lock; the last reference frees). Never destroyed: buttons
// released during exit still find it.
using FrameReleaser = PLHandOffWorker<std::shared_ptr<PLMTLTextureImage>, 64>;
FrameReleaser& frameReleaser()
{
    static auto* worker = new FrameReleaser([](std::shared_ptr<PLMTLTextureImage>&) {});
    return *worker;
}

void releaseLater(std::shared_ptr<PLMTLTextureImage> image)
{
    // A full ring (the worker far behind) leaves the picture to be released here.
    if (image)
        frameReleaser().tryPush(std::move(image));
}

} // namespace

// What the pushing threads share with the button: put takes no mutex, allocates nor frees (the
// picture slot, a std::atomic<std::shared_ptr>, is a short spin on the slot's own lock bit in
// libstdc++; no lock of ours). Held by
// shared_ptr so that a frame pushed through the owner registry never reaches a freed button.
struct PreviewPopoverFeed {
    // The gate for pushes. openPopover raises it after the feed has been emptied, and
    // _popoverHidden lowers it before emptying the feed again.
    std::atomic<bool> open{false};
    std::atomic<bool> twoPreviews{false};
    std::atomic<quint64> session{0};   // bumped at each opening
    PreviewPopoverButton* button = nullptr;   // main thread only; cleared by the button's destructor

    struct Side {
        std::atomic<std::shared_ptr<PLMTLTextureImage>> pending;
        std::atomic<bool> lastWasNone{false};   // the latest push cleared the picture
        std::atomic<quint32> serial{0};         // bumped after each push
        // Arrival times of the latest frames (seconds), each slot stamped with its number + 1.
        struct Time {
            std::atomic<double> seconds{0};
            std::atomic<quint64> stamp{0};
        };
        std::array<Time, PLFPSCalc::kMaxTimes> times;
        std::atomic<quint64> timeCount{0};
    };
    // Index 0 is the "before" picture and also the single picture of a one-picture popover; index
    // 1 is the "after" picture.
    Side sides[2];
    // Tests' clocks, kept for the feed's life so a pushing thread never sees one go.
    std::atomic<const PLTimeClock*> clock{nullptr};
    std::vector<std::unique_ptr<PLTimeClock>> clocks;   // main thread

    PreviewPopoverFeed() { frameReleaser(); }   // made here, never first on a pushing thread

    void put(int side, std::shared_ptr<PLMTLTextureImage> image, bool two = true)
    {
        // Set ahead of the open check, so a direct push to a closed button still makes the next
        // opening start with two pictures. Nothing sets the flag back, so a button that has had
        // two previews stays with two.
        if (two)
            twoPreviews.store(true, std::memory_order_relaxed);
        if (!open.load(std::memory_order_acquire))
            return;
        Side& s = sides[side];
        const PLTimeClock* c = clock.load(std::memory_order_acquire);
        const double now = c ? (*c)().seconds() : PLHostTimeNow().seconds();
        // Each push draws its own number, so two threads pushing to the same side at once write
        // different slots unless one falls a whole ring behind.
        const quint64 n = s.timeCount.fetch_add(1, std::memory_order_relaxed);
        auto& slot = s.times[n % s.times.size()];
        // Unstamped while written: a reader lapped by the ring sees the slot change.
        slot.stamp.store(0, std::memory_order_relaxed);
        // Pairs with the acquire fence in fps(): a reader that picks up the new seconds also finds
        // the stamp changed on its second look, and drops the sample instead of using a time under
        // the wrong number.
        std::atomic_thread_fence(std::memory_order_release);
        slot.seconds.store(now, std::memory_order_relaxed);
        slot.stamp.store(n + 1, std::memory_order_release);
        // Must come before the exchange below, because std::move empties `image` and each push
        // would then look like a pushed "nothing".
        s.lastWasNone.store(!image, std::memory_order_relaxed);
        // The slot holds one picture, so a frame that take() has not fetched by now is replaced
        // and goes to the releaser. At 60 pushes a second and 10 refreshes, about five of every
        // six frames end this way without being read back.
        releaseLater(s.pending.exchange(std::move(image)));
        // Bumped once the picture is in its slot, so a take() that sees the new serial finds this
        // picture or a newer one.
        s.serial.fetch_add(1, std::memory_order_release);
        if (!open.load(std::memory_order_acquire))
            releaseLater(s.pending.exchange(nullptr));   // closed meanwhile: keep none
    }

    // Main thread. Whether the side changed since `seen`; then `image` is its new picture and
    // `cleared` tells a pushed "nothing" from a picture already taken.
    bool take(int side, quint32& seen, std::shared_ptr<PLMTLTextureImage>& image, bool& cleared)
    {
        Side& s = sides[side];
        const quint32 serial = s.serial.load(std::memory_order_acquire);
        if (serial == seen)
            return false;
        seen = serial;
        // A push may land between the serial load and this exchange. Its picture is then taken
        // now, while its serial still counts as unseen, so the next take() finds the slot empty.
        // lastWasNone is false in that case, so take() answers false and the picture on show
        // stays.
        image = s.pending.exchange(nullptr);
        cleared = !image && s.lastWasNone.load(std::memory_order_relaxed);
        return image || cleared;
    }

    // Main thread: the mean rate of the side's frames, -1 until there are two.
    double fps(int side) const
    {
        const Side& s = sides[side];
        const quint64 count = s.timeCount.load(std::memory_order_acquire);
        const quint64 have = std::min<quint64>(count, s.times.size());
        PLFPSCalc calc;
        // Walks from the oldest kept frame to the newest. With a ring of N slots and a count of N
        // + 3, i runs from 3 to N + 2, and the slots visited are 3 … N-1, then 0, 1, 2.
        for (quint64 i = count - have; i < count; ++i) {
            const auto& slot = s.times[i % s.times.size()];
            // Frame i carries stamp i + 1, so 0 can mean "being written". Any other value means
            // the slot is in use by a writer or already holds a later frame, and the sample is
            // left out of the mean.
            if (slot.stamp.load(std::memory_order_acquire) != i + 1)
                continue;
            const double seconds = slot.seconds.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (slot.stamp.load(std::memory_order_relaxed) == i + 1)   // not rewritten meanwhile
                calc.addFrameTime(PLTime::fromSeconds(seconds));
        }
        return calc.fps();
    }

    // Main thread, while closed.
    void resetMeters(const PLTimeClock* newClock)
    {
        if (newClock) {
            clocks.push_back(std::make_unique<PLTimeClock>(*newClock));
            // The pointer is released after the clock is stored in `clocks`, and put() loads it
            // with acquire, so a pushing thread sees a fully built clock. Earlier clocks stay in
            // the vector because a push may still be calling one.
            clock.store(clocks.back().get(), std::memory_order_release);
        }
        for (Side& s : sides)
            s.timeCount.store(0, std::memory_order_release);
    }
    // Main thread. The pictures let go here (main may free).
    void clear()
    {
        // The serials are left alone: they only count upwards, and openPopover copies their values
        // into seen_ after clearing.
        for (Side& s : sides) {
            s.pending.exchange(nullptr);
            s.lastWasNone.store(false, std::memory_order_relaxed);
        }
    }
};

namespace {

constexpr int kMargin = 8;
constexpr int kLabelHeight = 14;
constexpr int kOpenButtonHeight = 22;

// The open popover's owner key and feed. The key alone is read per frame; the feed is borrowed,
// without a lock or a count, only when the key matches.
struct OpenFeed {
    const void* owner;
    std::shared_ptr<PreviewPopoverFeed> feed;
};
std::atomic<const void*> gOpenOwner{nullptr};
PLPublished<const OpenFeed>& openFeed()
{
    static auto* published = new PLPublished<const OpenFeed>();   // never destroyed, as above
    return *published;
}
QPointer<PreviewPopoverButton> gOpenButton;   // main thread

// Main thread.
void publishOpen(const void* owner, const std::shared_ptr<PreviewPopoverFeed>& feed)
{
    // The key is taken away before the feed is swapped and set again afterwards, so a pusher that
    // sees the new key can already borrow the matching feed. Frames pushed in between are dropped.
    gOpenOwner.store(nullptr, std::memory_order_release);
    openFeed().publish(feed ? std::make_shared<const OpenFeed>(OpenFeed{owner, feed}) : nullptr);
    gOpenOwner.store(feed ? owner : nullptr, std::memory_order_release);
}

void pushForOwner(const void* owner, int side, std::shared_ptr<PLMTLTextureImage> image, bool two = true)
{
    // This is the whole cost for an owner whose popover is closed: one load and a compare. A null
    // owner is refused first, as it would otherwise equal the "none open" value.
    if (!owner || gOpenOwner.load(std::memory_order_acquire) != owner)
        return;
    // The key and the feed are two separate reads, and another popover may have opened between
    // them. The owner stored beside the feed is therefore compared again, or the frame could go to
    // the wrong button.
    const auto open = openFeed().borrow();
    if (open && open->owner == owner)
        open->feed->put(side, std::move(image), two);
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
    // Runs for each way the popup goes away, such as a press outside it, and not just for
    // closePopover, so the end of the session hangs on this event.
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
    // Written as a negated >= so that NaN is refused as well as zero, negative and sub-pixel
    // sizes. The empty QSize returned tells _refresh to skip the read-back.
    if (!(source.width() >= 1.0) || !(source.height() >= 1.0))
        return {};
    // 1920 x 1080 gives min(1, 0.1, 0.1) = 0.1 and so 192 x 108; 96 x 54 keeps factor 1. A 4000 x
    // 10 strip has factor 0.048, its height rounds to 0, and the max below lifts it to 1 so the
    // picture does not vanish.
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
    feed_->button = this;
    openFeed();   // made on main, never first on a pushing thread
}

PreviewPopoverButton::~PreviewPopoverButton()
{
    // closeClicked's queued call looks at this pointer on main, where the destructor also runs, so
    // it sees either a whole button or null. closePopover must then run here, while the members
    // still exist, because hiding the window calls back into _popoverHidden.
    feed_->button = nullptr;   // a close sent from another thread finds nothing to close
    closePopover();
}

void PreviewPopoverButton::closeClicked()
{
    if (isMainThread()) {
        closePopover();
        return;
    }
    // The feed outlives the button; the opening it was sent for is the one to close.
    std::weak_ptr<PreviewPopoverFeed> weak = feed_;
    // Remembers which opening the close was meant for. If it is sent during session 3 and the
    // popover has been closed and reopened as session 4 before main gets to it, the numbers differ
    // and the new popover stays open.
    const quint64 session = feed_->session.load(std::memory_order_acquire);
    runOnMain([weak, session] {
        const auto feed = weak.lock();
        if (feed && feed->button && feed->session.load(std::memory_order_relaxed) == session)
            feed->button->closePopover();
    });
}

void PreviewPopoverButton::setPopoverTargetView(QWidget* view)
{
    targetView_ = view;
}

QWidget* PreviewPopoverButton::popoverTargetView() const
{
    return targetView_.data();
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
    // The On pixmap belongs to the checked state, which follows the popover, so the alternate
    // image shows while it is open. A null image is left out, and QIcon then uses the other one
    // for both states.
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
    // Passing false leaves the two-previews flag as it is and does not clear it: on a button that
    // already shows two pictures this just updates the first.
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
    // The answer can be out of date by the time a frame is pushed. That does no harm, since
    // pushForOwner and put check again; it lets an owner skip making a picture nobody will see.
    return owner && gOpenOwner.load(std::memory_order_acquire) == owner;
}

void PreviewPopoverButton::drawPreviewForOwner(const void* owner, std::shared_ptr<PLMTLTextureImage> image)
{
    pushForOwner(owner, 0, std::move(image), false);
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
    // While open, the key must be republished, or frames pushed under the new owner would be
    // dropped and those of the old one still shown. With a null owner the feed stays open to
    // direct pushes only.
    if (popoverOpen())
        publishOpen(owner_, feed_);
}

void PreviewPopoverButton::buttonClicked()
{
    if (popoverOpen())
        closePopover();
    else
        openPopover();
    // A checkable button flips its own state on a click, before this runs. Setting it from the
    // real state puts it right when openPopover declined, for example for want of a target view.
    setChecked(popoverOpen());
}

bool PreviewPopoverButton::popoverOpen() const
{
    return feed_->open.load(std::memory_order_relaxed);
}

PreviewPopoverButton::Layout PreviewPopoverButton::layout() const
{
    // Uses the layout on show, not the flag the pushing threads set, so sizes and positions agree
    // with each other until _refresh makes the switch on main.
    return layoutFor(shownTwo_, edge_);
}

bool PreviewPopoverButton::_hasOpenButtons() const
{
    // One answer serves both panes: if either shown side has a block, each pane reserves the
    // button row, which keeps two panes equally high.
    return openBlocks_[0] || (shownTwo_ && openBlocks_[1]);
}

namespace {

int paneHeight(bool buttons)
{
    // Picture, gap and label take 108 + 4 + 14 = 126; a button row adds 4 + 22, for 152. _paint
    // and _layOutOpenButtons repeat these gaps when they place the label and button, so a change
    // here has to be made there too.
    return PreviewPopoverButton::kPreviewHeight + 4 + kLabelHeight + (buttons ? 4 + kOpenButtonHeight : 0);
}

} // namespace

// With 16-point strips on both sides and a button row, SideBySide is 24 + 384 + 32 = 440 wide and
// 16 + 152 = 168 high, while Stacked is 16 + 192 + 16 = 224 wide and 24 + 304 = 328 high. Stacked
// pictures share one column, so the wider strip decides.
QSize PreviewPopoverButton::contentSize(Layout layout, int a, int b, bool buttons)
{
    a = std::max(0, a);
    b = layout == OnePicture ? 0 : std::max(0, b);
    const int h = paneHeight(buttons);
    switch (layout) {
    case SideBySide: return QSize(3 * kMargin + 2 * kPreviewWidth + a + b, 2 * kMargin + h);
    case Stacked: return QSize(2 * kMargin + kPreviewWidth + std::max(a, b), 3 * kMargin + 2 * h);
    default: return QSize(2 * kMargin + kPreviewWidth + a, 2 * kMargin + h);
    }
}

QSize PreviewPopoverButton::_popoverSize() const
{
    return contentSize(layout(), stripWidths_[0], stripWidths_[1], _hasOpenButtons());
}

// A side's picture box and its strip: the picture at the left, the strip right of it.
QRect PreviewPopoverButton::_paneRect(int side) const
{
    // The height covers the picture alone, without label or button. With 16-point strips and
    // buttons, the second pane starts at x = 16 + 192 + 16 = 224 side by side, or at y = 16 + 152
    // = 168 stacked. One picture maps any side to pane 0.
    const Layout l = layout();
    const int i = l == OnePicture ? 0 : std::clamp(side, 0, 1);
    const int h = paneHeight(_hasOpenButtons());
    QPoint at(kMargin, kMargin);
    if (l == SideBySide && i == 1)
        at.setX(2 * kMargin + kPreviewWidth + stripWidths_[0]);
    else if (l == Stacked && i == 1)
        at.setY(2 * kMargin + h);
    return QRect(at, QSize(kPreviewWidth + stripWidths_[i], kPreviewHeight));
}

int PreviewPopoverButton::levelStripWidth(int side) const
{
    return side == 0 || side == 1 ? stripWidths_[side] : 0;
}

QRect PreviewPopoverButton::levelStripRect(int side) const
{
    const QRect pane = _paneRect(side);
    return QRect(pane.x() + kPreviewWidth, pane.y(), levelStripWidth(side), pane.height());
}

QString PreviewPopoverButton::labelText(int side) const
{
    return side == 0 || side == 1 ? labels_[side] : QString();
}

void PreviewPopoverButton::setFrameClock(PLTimeClock clock)
{
    feed_->resetMeters(&clock);
}

QRect PreviewPopoverButton::previewRect(int side) const
{
    const int pane = shownTwo_ ? std::clamp(side, 0, 1) : 0;
    const QRect box(_paneRect(pane).topLeft(), QSize(kPreviewWidth, kPreviewHeight));
    const QImage& img = previews_[pane];
    if (img.isNull())
        return box;
    // Fits the read-back image into the box and centres what is left over: 192 x 96 gets 6 points
    // above and below. Unlike readBackSize this also enlarges, so a 96 x 54 source is painted at
    // the full 192 x 108.
    const QSize fitted = img.size().scaled(box.size(), Qt::KeepAspectRatio);
    return QRect(box.x() + (box.width() - fitted.width()) / 2, box.y() + (box.height() - fitted.height()) / 2,
                 fitted.width(), fitted.height());
}

std::shared_ptr<PLAudioDevice> PreviewPopoverButton::audioDeviceOfSource(const std::shared_ptr<MirxObject>& source, bool second)
{
    // A null source and one of another type both end as "no device", which _resolveAudioLevels
    // turns into a strip of width 0.
    const auto audio = std::dynamic_pointer_cast<PLAssociatedAudioSource>(source);
    if (!audio)
        return nullptr;
    if (!second)
        if (auto pre = audio->associatedPreFaderAudioDevice())
            return pre;
    return audio->associatedAudioDevice();
}

void PreviewPopoverButton::_setUpAudioLevels()
{
    // Existing readers mean the set-up is already done. To change the number of sides,
    // _tearDownAudioLevels has to run first, and shownTwo_ must hold the new value by then.
    if (levelReaders_[0] || levelReaders_[1])
        return;
    levelSource_ = audioSource();
    const int sides = shownTwo_ ? 2 : 1;
    for (int i = 0; i < sides; ++i)
        levelReaders_[i] = std::make_unique<PLAudioLevelsReader>();
    QPointer<PreviewPopoverButton> self(this);
    // Devices can come and go while the popover is open. A new answer may change the strip widths,
    // and with them the popover's size and position, so placing follows resolving.
    devicesObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        PLAudioDevicesChangedNotification, nullptr, [self](const PLNotification&) {
            if (self && self->popoverOpen()) {
                self->_resolveAudioLevels();
                self->_placePopover();
            }
        }));
    _resolveAudioLevels();
}

void PreviewPopoverButton::_resolveAudioLevels()
{
    for (int i = 0; i < 2; ++i) {
        const auto device = levelReaders_[i] ? audioDeviceOfSource(levelSource_, i == 1) : nullptr;
        // The reader is told about a null device too, so it is not left on one that has gone. The
        // strip width doubles as the "has bars" flag that levelsForDrawing and _refresh test.
        if (levelReaders_[i])
            levelReaders_[i]->useAudioDevice(device, levelSource_);
        stripWidths_[i] = device ? kLevelBarsStripWidth : 0;
    }
}

void PreviewPopoverButton::_tearDownAudioLevels()
{
    // The observer goes first, so no device change can call for readers that are being taken down.
    // Zeroing the widths at the end makes the layout reserve no room for bars.
    devicesObserver_.reset();
    for (auto& r : levelReaders_)
        if (r) {
            r->prepareToBeDeleted();
            r.reset();
        }
    levelSource_.reset();
    stripWidths_[0] = stripWidths_[1] = 0;
}

bool PreviewPopoverButton::levelsForDrawing(int side, float* levels) const
{
    if ((side != 0 && side != 1) || !levels || !levelReaders_[side] || !stripWidths_[side])
        return false;
    levels[0] = levels[1] = 0;
    if (levelReaders_[side]->readLevelsForDrawing(levels) == 1)
        levels[1] = levels[0];   // a mono source fills both bars
    return true;
}

void PreviewPopoverButton::_paint(QPainter& p)
{
    p.fillRect(popover_->rect(), palette().window());
    double bar[4] = {0, 1, 0, 1}, back[4] = {0, 0, 0, 1};
    PLAudioLevelsReader::getLevelColorVals(bar, back);
    const auto colour = [](const double* c) { return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3])); };
    const int panes = shownTwo_ ? 2 : 1;
    for (int i = 0; i < panes; ++i) {
        const QRect box(_paneRect(i).topLeft(), QSize(kPreviewWidth, kPreviewHeight));
        p.fillRect(box, Qt::black);
        if (!previews_[i].isNull())
            p.drawImage(previewRect(i), previews_[i]);
        float levels[2];
        if (levelsForDrawing(i, levels)) {
            const QRect strip = levelStripRect(i);
            p.fillRect(strip, Qt::black);
            for (int c = 0; c < 2; ++c) {
                // In a 16-point strip the tracks cover x 1 to 6 and 9 to 14, leaving 1 point at
                // each edge and 2 between the bars. Their height is 108 - 2 = 106.
                const QRect track(strip.x() + 1 + c * (kLevelBarWidth + 2), strip.y() + 1, kLevelBarWidth, strip.height() - 2);
                p.fillRect(track, colour(back));
                // NaN and infinity count as silence, since converting them to an integer height
                // would be meaningless. A level of 0.5 gives h = 53, drawn upwards from the foot
                // of the track.
                const double level = std::isfinite(levels[c]) ? std::clamp(double(levels[c]), 0.0, 1.0) : 0.0;
                const int h = int(std::lround(track.height() * level));
                p.fillRect(QRect(track.x(), track.y() + track.height() - h, track.width(), h), colour(bar));
            }
        }
        // QRect::bottom() is y + height - 1, so + 5 leaves a gap of 4: a box at y = 8 ends at 115
        // and its label starts at 120.
        const QRect label(box.x(), box.bottom() + 5, box.width(), kLabelHeight);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(label, Qt::AlignCenter, labels_[i].isEmpty() ? QStringLiteral("---") : labels_[i]);
    }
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
    if (!target)
        return;
    const QRect global(target->mapToGlobal(QPoint(0, 0)), target->size());
    const QScreen* screen = target->screen();
    const QSize size = _popoverSize();
    // The size comes first because popoverOrigin centres and clamps with it. The buttons are laid
    // out on each placing, as strip widths and the number of pictures move the second pane.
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
        const QRect pane = _paneRect(i);
        b->setGeometry(pane.x(), pane.y() + kPreviewHeight + 4 + kLabelHeight + 4, kPreviewWidth, kOpenButtonHeight);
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
    // Closes for any side, even one without a block, and before the block runs, so whatever the
    // block opens does not compete with a popup that is still up.
    closePopover();
    if (block)
        block();
}

void PreviewPopoverButton::openPopover()
{
    if (popoverOpen())
        return;
    // Keeps at most one popover open in the program. It comes before the target checks, so a click
    // that cannot open anything still closes the other button's popover.
    if (gOpenButton && gOpenButton != this)
        gOpenButton->closePopover();
    // Nothing to point at: the click only closed the others.
    QWidget* target = popoverTargetView();
    if (!target)
        return;
    // Checked before any state changes, so a refusal leaves the feed closed and the button free to
    // try again.
    if (!target->window() || !target->window()->isVisible()) {
        PLLog("ERR: no window to show the popover from in %s", "PreviewPopoverButton::openPopover");
        return;
    }
    if (!popover_) {
        popover_ = new PreviewPopoverWindow(
            this,
            [this](QPainter& p) { _paint(p); },
            [this] { _popoverHidden(); });
        popover_->setObjectName(QStringLiteral("previewPopover"));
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
    // Fixed before the audio set-up and the placing, which both depend on it. Frames pushed by
    // owner key do not reach a closed feed, so such a button may first open with one picture and
    // be switched by _refresh.
    shownTwo_ = twoPreviews();
    feed_->resetMeters(nullptr);   // each opening measures afresh
    feed_->clear();                // nothing a push racing the last close left
    // Takes the present serials as seen, so pushes from before this opening do not count as new
    // and the popover starts empty.
    for (int i = 0; i < 2; ++i)
        seen_[i] = feed_->sides[i].serial.load(std::memory_order_acquire);
    feed_->session.fetch_add(1, std::memory_order_acq_rel);
    labels_[0] = labels_[1] = QString();
    sizes_[0] = sizes_[1] = QSize();
    _setUpAudioLevels();
    // Opened before the key is published: the other way round, an owner could match the key and
    // have its frame dropped by a feed that is still closed.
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
    // Hiding a visible window reaches _popoverHidden through hideEvent. The second branch ends a
    // session whose window is not on screen, where hide() would send no event.
    if (popover_ && popover_->isVisible())
        popover_->hide();   // hideEvent ends the session
    else if (popoverOpen())
        _popoverHidden();
}

void PreviewPopoverButton::_popoverHidden()
{
    // Makes a second call harmless, since one close can arrive here through more than one path.
    if (!popoverOpen())
        return;
    // Lowered before the slots are emptied: a push already past its first check looks at the gate
    // again after storing its picture, and takes it back out.
    feed_->open.store(false, std::memory_order_release);
    if (gOpenButton == this) {
        publishOpen(nullptr, nullptr);
        gOpenButton.clear();
    }
    feed_->clear();
    if (timer_)
        timer_->stop();
    _tearDownAudioLevels();
    previews_[0] = previews_[1] = QImage();
    setChecked(false);
}

void PreviewPopoverButton::_refresh()
{
    if (!popoverOpen())
        return;
    std::shared_ptr<PLMTLTextureImage> images[2];
    bool dirty[2] = {false, false};
    // Both sides are taken before the first read-back, so the time one read-back needs does not
    // push the "before" and "after" pictures apart.
    for (int i = 0; i < 2; ++i) {
        bool cleared = false;
        dirty[i] = feed_->take(i, seen_[i], images[i], cleared);
    }
    bool changed = false;
    for (int i = 0; i < 2; ++i) {
        if (!dirty[i])
            continue;
        changed = true;
        // A pushed "nothing" blanks the picture but leaves sizes_ as it was, so the label goes on
        // showing the last known size and the rate.
        if (!images[i]) {
            previews_[i] = QImage();
            continue;
        }
        // Read here, not by the pusher: the picture's fields are under its lock.
        sizes_[i] = images[i]->srcRect().size().toSize();
        const QSize size = readBackSize(images[i]->srcRect().size());
        ++readBacks_;
        previews_[i] = size.isEmpty() ? QImage() : CreateCGImageRefFromResizedPLMTLTextureImage(images[i], size);
    }
    for (int i = 0; i < 2; ++i) {
        const QSize size = sizes_[i];
        const QString label = size.isEmpty() ? QString()
                                             : QString::asprintf("%d x %d, %0.2f fps", size.width(), size.height(), feed_->fps(i));
        // The labels are rebuilt at each tick but ask for a repaint only when the text differs, so
        // a popover without new frames or level bars is not painted again.
        changed = changed || label != labels_[i];
        labels_[i] = label;
    }
    if (twoPreviews() != shownTwo_) {
        shownTwo_ = twoPreviews();
        // The teardown is needed because _setUpAudioLevels returns at once while a reader exists,
        // which would leave the second side without one. Placing comes last, once the new strip
        // widths are known.
        _tearDownAudioLevels();
        _setUpAudioLevels();
        _placePopover();
        changed = true;
    }
    // The bars move with the sound.
    if ((changed || stripWidths_[0] || stripWidths_[1]) && popover_)
        popover_->update();
}

QPoint PreviewPopoverButton::popoverOrigin(const QRect& target, const QSize& size, int edge, const QRect& screen)
{
    // Centres the popover on the target along the other axis; the result goes negative when the
    // popover is larger. A target at y = 100, 20 high, with a popover 142 high gives midY = 100 -
    // 61 = 39.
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
        // On a screen from 0 to 1920 a popover 440 wide may start at 1480 at most. If it is wider
        // than the screen, the inner max keeps the upper bound from falling below the lower one,
        // which std::clamp does not allow, and the left edge wins.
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
    // Takes the largest 1.7:1 eye that fits. For 24 x 15 the inset is 20 x 11, a ratio of 1.82, so
    // height decides and the eye is 18.7 x 11; a narrower inset lets width decide.
    QSizeF eye = inset.width() / inset.height() > kAspect ? QSizeF(inset.height() * kAspect, inset.height())
                                                          : QSizeF(inset.width(), inset.width() / kAspect);
    constexpr double kPen = 1.2;
    const QRectF r(inset.center() - QPointF(eye.width(), eye.height()) / 2.0, eye);
    // The outline is stroked along the middle of its path, so the path moves in by half the pen,
    // 0.6, to keep the stroke's top and bottom within the same height as the filled eye.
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
        // Clear mode erases what the pen covers whatever its colour. At 24 x 15 the pupil radius
        // is 3.08 and the ring's 3.88, so it clears from 3.38 to 4.38. SourceOver has to be
        // restored before the pupil is drawn, or that would be erased as well.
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
