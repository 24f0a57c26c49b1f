/*
 * Draws one track's recorded curve as a cached image, with measure lines, recording tint, playhead
 * and status label over or under it, and turns mouse input into jumps, drags and menu commands.
 * Changes only raise a flag; the next draw sees it, copies the samples and sends them to a shared
 * queue, whose result comes back to the main thread and asks for a repaint. The flag, label, track
 * reference and images are shared between threads under trackLock_. Teardown detaches the link and
 * drops life_, so late callbacks and unfinished images no longer touch the view.
 */
#include "plugins/sequencing/DataLooperTrackPreviewView.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/gpu/CMVMTLDrawObject.h"
#include "platform/gpu/CMVMTLDrawObjectPainter.h"
#include "plugins/sequencing/DLColorManager.h"
#include "plugins/sequencing/DataLooper.h"
#include "plugins/sequencing/DataLooperClipboard.h"
#include "plugins/sequencing/DataLooperTrackMenu.h"
#include "plugins/sequencing/DataLooperWaveformImage.h"
#include "plugins/sequencing/models/DataLooperTrack.h"
#include "plugins/sequencing/models/DataLooperTrackModel.h"

#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QPainter>

#include <cmath>

namespace {

// The previews' painter of curve images: one queue for all, so a burst of edits costs one image
// per preview at a time.
SerialQueue& waveformQueue()
{
    // Made on first use and never deleted, so no static destructor can take the queue away from a
    // job during exit.
    static auto* queue = new SerialQueue(QStringLiteral("com.palund.DataLooperWaveforms"));
    return *queue;
}

QColor colorOr(const QVariantMap& dict, const char* key, const QColor& fallback)
{
    // A missing key gives an invalid QVariant, which converts to an invalid colour and so selects
    // the fallback.
    const QVariant v = dict.value(QString::fromLatin1(key));
    const QColor c = v.value<QColor>();
    return c.isValid() ? c : fallback;
}

QImage dimmed(const QImage& image)
{
    // A painter cannot be opened on a null image, so an empty input comes back empty.
    if (image.isNull())
        return {};
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setOpacity(0.25);
    p.drawImage(0, 0, image);
    p.setOpacity(1.0);
    // Colour times 0.3: darken what was drawn, leave the transparent rest.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    // Black at 0.7 leaves 0.3 of the colour, so a channel of 200 becomes about 60, while
    // SourceAtop keeps the alpha set by the first pass.
    p.fillRect(out.rect(), QColor::fromRgbF(0, 0, 0, 0.7));
    return out;
}

} // namespace

// What the strip tells its preview, from any thread: only flags and texts, no widget work.
class DataLooperTrackPreviewView::Link : public DataLooperTrackDelegate {
public:
    explicit Link(DataLooperTrackPreviewView* view) : view_(view) {}
    void trackDataDidChange(DataLooperTrack*) override
    {
        std::lock_guard g(lock_);
        if (view_)
            view_->setTrackNeedsRender(true);
    }
    void trackStatusLabelChanged(DataLooperTrack*, const QString& label) override
    {
        std::lock_guard g(lock_);
        if (view_)
            view_->setTrackLabel(label);
    }
    void addDragSourceSnapshotsFromDict(const QVariantMap& dict) override
    {
        std::lock_guard g(lock_);
        if (view_)
            view_->addDragSourceSnapshotsFromDict(dict);
    }
    // Waits for a callback that is already inside the lock; once it returns, no track callback can
    // reach the view. It has to run before the view is destroyed.
    void detach()
    {
        std::lock_guard g(lock_);
        view_ = nullptr;
    }

private:
    std::mutex lock_;   // a leaf; held while the view's own thread-safe setters run
    DataLooperTrackPreviewView* view_;   // non-owning: cleared by the view's teardown
};

DataLooperTrackPreviewView::DataLooperTrackPreviewView(QWidget* parent) : DSDragSourceView(parent)
{
    setObjectName(QStringLiteral("trackPreview"));
    // The track is given this object rather than the view, so it may hold on to its delegate
    // longer than the view lives.
    link_ = std::make_shared<Link>(this);
    // A placeholder rectangle outside the view; updateSprites() stretches the sprite over the
    // whole view.
    const auto sprite = spriteManager()->makeNewSpriteAtBottomForRect(QRectF(-1, -1, 1, 1));
    sprite->setActionCallback([this](PLSprite& s) { bgSpriteAction(s); });
    bgSprite_ = sprite;
    redrawObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(kDataLooperRedrawNotification), nullptr, [this](const PLNotification&) {
            if (!deleted())
                setTrackNeedsRender(true);
        }));
}

DataLooperTrackPreviewView::~DataLooperTrackPreviewView()
{
    // Covers a view destroyed without an explicit teardown. A virtual call in a destructor
    // resolves to this class's own version.
    if (!deleted())
        prepareToBeDeleted();
}

void DataLooperTrackPreviewView::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The sources of new calls are cut first, the notification and then the link, before the base
    // class tears down what those calls would use.
    redrawObserver_ = PLObserverToken();
    if (link_)
        link_->detach();
    // Image jobs hold this weakly: a job that has not started stops on the queue, and a finished
    // one drops its image on the main thread.
    life_.reset();
    DSDragSourceView::prepareToBeDeleted();
}

void DataLooperTrackPreviewView::setTrack(const std::weak_ptr<DataLooperTrack>& track)
{
    {
        std::lock_guard g(trackLock_);
        trackHolder_ = track;
        trackNeedsRender_ = true;
    }
    // Done after trackLock_ is released: the link takes its own lock first and then trackLock_
    // through the view's setters, so calling out with trackLock_ held could lock in the opposite
    // order.
    if (const auto t = track.lock()) {
        t->setPreviewDelegate(link_);
        if (const auto model = t->model())
            addDragSourceSnapshotsFromDict(model->createDragSourceSnapDict());
    }
    update();
}

std::shared_ptr<DataLooperTrack> DataLooperTrackPreviewView::track() const
{
    std::lock_guard g(trackLock_);
    // Null once the track is gone. Callers keep the returned pointer for as long as they use the
    // track, because the view itself holds it only weakly.
    return trackHolder_.lock();
}

void DataLooperTrackPreviewView::setTrackNeedsRender(bool needs)
{
    {
        std::lock_guard g(trackLock_);
        trackNeedsRender_ = needs;
    }
    // Off main (the tick while a take records) only the flag is set, allocation-free: the
    // preview repaints at its own pace while its track plays or records, and sees it then.
    if (needs && isMainThread())
        update();
}

bool DataLooperTrackPreviewView::trackNeedsRender() const
{
    std::lock_guard g(trackLock_);
    return trackNeedsRender_;
}

void DataLooperTrackPreviewView::setTrackLabel(const QString& text)
{
    {
        std::lock_guard g(trackLock_);
        // A repeated text ends here, so it costs no repaint.
        if (trackLabel_ == text)
            return;
        trackLabel_ = text;
    }
    const QPointer<DataLooperTrackPreviewView> self(this);
    runOnMain([self] {
        if (self)
            self->update();
    }, true);
}

QString DataLooperTrackPreviewView::trackLabel() const
{
    std::lock_guard g(trackLock_);
    return trackLabel_;
}

void DataLooperTrackPreviewView::setTrackActions(TrackAction duplicate, TrackAction remove)
{
    duplicate_ = std::move(duplicate);
    remove_ = std::move(remove);
}

QImage DataLooperTrackPreviewView::trackBuffer() const
{
    std::lock_guard g(trackLock_);
    return trackBuffer_;
}

// ---------------------------------------------------------------- the curve image

void DataLooperTrackPreviewView::updateTrackBuffer()
{
    // One image at a time per preview. A call made while one is under way returns without clearing
    // trackNeedsRender_, so the repaint that follows the finished image finds the flag and starts
    // the next. deleted() is tested first so that a dying view does not claim the slot.
    if (deleted() || renderQueued_.exchange(true))
        return;
    const auto t = track();
    const auto model = t ? t->model() : nullptr;
    // The samples are copied here, under their read lock; the queue paints from the copy.
    DataLooperTrackValues samples = model ? model->trackVals().lockCopy() : DataLooperTrackValues{};
    const double m = devicePixelRatioF();
    // Twice the device pixels in each direction; drawRect() scales the image down into the view. A
    // 300 by 34 point view at a ratio of 2 gets 1200 by 136 pixels.
    const QSize size(int(std::lround(width() * m * 2)), int(std::lround(height() * m * 2)));
    const QColor wave = colorOr(DataLooper::_dlColorDict(), "waveColor", QColor(90, 140, 220));
    {
        std::lock_guard g(trackLock_);
        trackNeedsRender_ = false;
    }
    const QPointer<DataLooperTrackPreviewView> self(this);
    // The queue tests only this weak pointer; the widget pointer is looked at back on the main
    // thread, where widgets live.
    const std::weak_ptr<int> life = life_;
    waveformQueue().async([self, life, samples = std::move(samples), size, wave] {
        if (life.expired())
            return;
        QImage image = DataLooperWaveformImage::render(samples, size, wave);
        // Made along with the normal image, so a change to or from solo only picks the other
        // buffer and needs no new render.
        QImage dim = dimmed(image);
        runOnMain([self, life, image = std::move(image), dim = std::move(dim)]() mutable {
            if (!self || life.expired())
                return;
            {
                std::lock_guard g(self->trackLock_);
                self->trackBuffer_ = std::move(image);
                self->dimmedBuffer_ = std::move(dim);
            }
            self->bufferCount_.fetch_add(1);
            // Released after the new buffers are in place and before the repaint, whose draw may
            // need to queue another image.
            self->renderQueued_.store(false);
            // Data that changed while the image was made asks for another.
            self->update();
        });
    });
}

// ---------------------------------------------------------------- drawing

void DataLooperTrackPreviewView::updateSprites()
{
    if (const auto s = bgSprite_.lock())
        s->setRect(QRectF(QPointF(0, 0), QSizeF(size())));
}

void DataLooperTrackPreviewView::resizeEvent(QResizeEvent* event)
{
    DSDragSourceView::resizeEvent(event);
    setSpritesNeedUpdate(true);
    // The image is rendered for one view size, so a new size needs a new one; the old one is drawn
    // stretched until it arrives.
    setTrackNeedsRender(true);
}

void DataLooperTrackPreviewView::drawRect(QPainter& painter, const QRectF& dirty)
{
    DSDragSourceView::drawRect(painter, dirty);
    if (deleted())
        return;
    // Rendering starts from the draw, so many changes between two frames lead to one image. This
    // frame still shows the previous one.
    if (trackNeedsRender())
        updateTrackBuffer();
    const auto t = track();
    const auto model = t ? t->model() : nullptr;
    QImage image, dim;
    QString label;
    {
        // QImage and QString share their data, so these copies are cheap and the painting below
        // runs without the lock.
        std::lock_guard g(trackLock_);
        image = trackBuffer_;
        dim = dimmedBuffer_;
        label = trackLabel_;
    }
    const QRectF bb(QPointF(0, 0), QSizeF(size()));
    if (model && !image.isNull()) {
        const std::int64_t status = model->status();
        const std::int64_t mode = model->mode();
        // The view's width stands for whole measures: a duration of 3.2 gives T = 4. Measure
        // lines, playhead and clicks must use the same scale to line up.
        const double T = std::ceil(model->trackValsMaxDuration());
        const QVariantMap colors = DataLooper::_dlColorDict();
        const QColor clear = clearColor().isValid() ? clearColor() : QColor(32, 32, 34);
        // A shade darker than the background; each channel stops at 0 because fromRgbF() accepts
        // only 0 to 1.
        const QColor lineColor = QColor::fromRgbF(std::max(0.0, clear.redF() - 0.1), std::max(0.0, clear.greenF() - 0.1),
                                                  std::max(0.0, clear.blueF() - 0.1), 1.0);
        const auto obj = CMVMTLDrawObject::createWithGeometryBufferCount(2048, 3072);
        // Below 2 there is no line between the edges, and the upper limit bounds the number of
        // lines encoded. With T = 4 on a width of 400 they fall at 100, 200 and 300.
        if (obj && T >= 2 && T < 1000) {
            for (int k = 1; k < int(T); ++k) {
                const double x = k / T * bb.width();
                const QPointF line[2] = {QPointF(x, bb.top()), QPointF(x, bb.bottom())};
                obj->encodePointsAsLine(line, 2, 1.0, lineColor);
            }
        }
        // Painting order matters: measure lines lie under the curve, the recording tint and the
        // playhead over it.
        if (obj)
            CMVMTLDrawObjectPainter::paint(painter, *obj);
        painter.drawImage(bb, status == DataLooperTrackModel::StatusSolo ? dim : image);
        if (const auto over = CMVMTLDrawObject::createWithGeometryBufferCount(64, 64)) {
            if (DataLooperTrackModel::isRecordingMode(mode))
                over->encodeQuad(bb, QColor::fromRgbF(0.5, 0, 0, 0.5));
            // T is 0 for a track without duration, and the division below must not run then. A
            // last time of 1.5 with T = 4 on a width of 400 puts the playhead at 150.
            if ((status == DataLooperTrackModel::StatusPlaying || status == DataLooperTrackModel::StatusRecording) && T > 0) {
                const double x = model->lastTime() / T * bb.width();
                const QPointF line[2] = {QPointF(x, bb.top()), QPointF(x, bb.bottom())};
                over->encodePointsAsLine(line, 2, 2.0, colorOr(colors, "timeColor", QColor(90, 210, 120)));
            }
            CMVMTLDrawObjectPainter::paint(painter, *over);
        }
    }
    // Outside the image block, so the label shows even while there is no curve yet.
    if (!label.isEmpty()) {
        painter.save();
        QFont font = painter.font();
        font.setPointSizeF(9);
        painter.setFont(font);
        painter.setPen(QColor(220, 220, 222));
        painter.drawText(bb.adjusted(5, 0, -5, -2), Qt::AlignLeft | Qt::AlignBottom, label);
        painter.restore();
    }
    // While a recording runs the playhead moves every tick: the next frame is asked for at the
    // sprite views' pace.
    if (model && model->status() != DataLooperTrackModel::StatusSolo) {
        // Each draw asks for the next one 50 ms later, for every status but solo. This is also how
        // a render flag set off the main thread gets noticed. With the view as its context, the
        // timer does not fire once the view is destroyed.
        const QPointer<DataLooperTrackPreviewView> self(this);
        QTimer::singleShot(50, this, [self] {
            if (self)
                self->update();
        });
    }
}

// ---------------------------------------------------------------- mouse

std::int64_t DataLooperTrackPreviewView::measureForClick(double fraction, double T, double lastTime)
{
    // -1 means that no measure fits; the caller ignores negative results. The test for T also
    // covers a track without duration.
    if (!std::isfinite(fraction) || !std::isfinite(T) || !std::isfinite(lastTime) || T <= 0)
        return -1;
    const double x = T * fraction;
    const double phase = lastTime - std::floor(lastTime);
    // The jump keeps the playhead's phase within its measure, so the nearest position with that
    // phase is sought. With T = 4, a click at 0.6 and a last time of 1.75, x is 2.4 and the phase
    // 0.75; the positions 1.75, 2.75 and 3.75 lie 0.65, 0.35 and 1.35 away, so measure 2 wins.
    const double candidates[3] = {std::floor(x) - 1, std::floor(x), std::ceil(x)};
    double best = 9999;
    std::int64_t winner = -1;
    for (const double measure : candidates) {
        const double position = measure + phase;
        // A position outside the loop gets a distance above the starting value of best, so it can
        // never win. If all three are outside, the result stays -1.
        const double distance = (position < 0 || position > T) ? 9999999.0 : std::fabs(x - position);
        if (distance < best) {
            best = distance;
            winner = std::int64_t(measure);
        }
    }
    return winner;
}

void DataLooperTrackPreviewView::bgSpriteAction(PLSprite& sprite)
{
    if (deleted())
        return;
    const auto t = track();
    const auto model = t ? t->model() : nullptr;
    switch (sprite.lastActionType()) {
    case PLSprite::ActionMouseDown: {
        // A press moves the playhead only while the track plays; the width is checked because the
        // click is divided by it.
        if (!model || model->status() != DataLooperTrackModel::StatusPlaying || width() <= 0)
            return;
        const double T = std::ceil(model->trackValsMaxDuration());
        const std::int64_t measure = measureForClick(sprite.lastActionCoords().x() / width(), T, model->lastTime());
        if (measure >= 0)
            model->setIntegralNumberOfMeasures(measure);
        return;
    }
    case PLSprite::ActionDrag: {
        const QPointF d = sprite.mouseDownDelta();
        // More than 8 points on either axis starts the data-source drag, so a slight movement
        // during a right-click does not.
        if (mouseDownEventType() == MouseRightDown && canActAsDSDragSource() && (std::fabs(d.x()) > 8 || std::fabs(d.y()) > 8))
            beginDataSourceDrag();
        return;
    }
    case PLSprite::ActionRightMouseUp:
        openContextualMenu();
        return;
    default:
        return;
    }
}

void DataLooperTrackPreviewView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !deleted())
        if (const auto t = track())
            t->makeVisibleInRecorder();
}

// ---------------------------------------------------------------- the track menu

void DataLooperTrackPreviewView::openContextualMenu()
{
    if (deleted() || !track())
        return;
    // The menu does not block, so a command may be chosen after the view is gone; each handler
    // then does nothing.
    const QPointer<DataLooperTrackPreviewView> self(this);
    auto act = [self](void (DataLooperTrackPreviewView::*fn)()) {
        return [self, fn] {
            if (self)
                ((*self).*fn)();
        };
    };
    // Handlers left empty here become disabled items: this view has no section and no insertion
    // point.
    DataLooperTrackMenu::Handlers h;
    h.copyEntireTrack = act(&DataLooperTrackPreviewView::copyEntireTrackItemUsed);
    h.pasteByReplacingTrack = act(&DataLooperTrackPreviewView::pasteByReplacingTrackItemUsed);
    h.duplicateTrack = act(&DataLooperTrackPreviewView::duplicateTrackItemUsed);
    h.deleteTrack = act(&DataLooperTrackPreviewView::deleteTrackItemUsed);
    DataLooperTrackMenu::popUp(this, mapToGlobal(lastMouseEvent().position.toPoint()), h);
}

void DataLooperTrackPreviewView::copyEntireTrackItemUsed()
{
    const auto t = deleted() ? nullptr : track();
    if (const auto model = t ? t->model() : nullptr)
        DataLooperClipboard::store(model->trackVals().lockCopy());
}

void DataLooperTrackPreviewView::pasteByReplacingTrackItemUsed()
{
    const auto t = deleted() ? nullptr : track();
    const auto model = t ? t->model() : nullptr;
    if (!model)
        return;
    DataLooperTrackValues pasted;
    // Without readable track data on the clipboard the track stays as it is.
    if (!DataLooperClipboard::read(&pasted))
        return;
    // Copied samples may come from the middle of a track, so their times are rebased first;
    // extending the end to a measure before that shift would let the shift move it off again.
    DataLooperTrackValue::normalizeTimesToZero(pasted);
    DataLooperTrackValue::extendLastValueToMeasure(pasted);
    model->editCompleteLoadTrackVals(std::move(pasted));
}

void DataLooperTrackPreviewView::duplicateTrackItemUsed()
{
    // The view only passes the request on: whoever set the callback changes the track list.
    // Without a track or a callback nothing happens.
    if (const auto t = deleted() ? nullptr : track(); t && duplicate_)
        duplicate_(t);
}

void DataLooperTrackPreviewView::deleteTrackItemUsed()
{
    // The local shared pointer keeps the track alive through the call, even when the callback
    // drops the list's own reference.
    if (const auto t = deleted() ? nullptr : track(); t && remove_)
        remove_(t);
}
