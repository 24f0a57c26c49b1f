/*
 * Draws one looper track as a curve over time and turns mouse gestures, menu commands and pastes
 * into whole replacements of its samples and warp points. The model holds the working copy; a drag
 * builds its preview in the gesture record, which the drawing shows in place of the model's values
 * until the release commits it. A model change comes back through modelChanged, which matches the
 * warp sprites to the warp points and marks the cached geometry stale. The next updateSprites sets
 * the region rectangles first and then rebuilds that geometry from them. Sprite and drawing
 * coordinates have y pointing up, while the child controls are placed in Qt's y-down widget
 * coordinates.
 */
#include "plugins/sequencing/DataLooperTrackEditor.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/CMVMTLDrawObject.h"
#include "platform/gpu/CMVMTLDrawObjectPainter.h"
#include "plugins/sequencing/DataLooper.h"
#include "plugins/sequencing/DataLooperClipboard.h"
#include "plugins/sequencing/DataLooperTrackMenu.h"
#include "plugins/sequencing/models/DataLooperEditorGeometry.h"
#include "plugins/sequencing/models/DataLooperEngine.h"
#include "plugins/sequencing/models/DataLooperTrack.h"
#include "plugins/sequencing/models/DataLooperTrackEditorModel.h"
#include "plugins/sequencing/models/DataLooperTrackEdits.h"
#include "plugins/sequencing/models/DataLooperTrackModel.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/InspWorkspace.h"

#include <QLabel>
#include <QTimer>
#include <QPainter>

#include <cmath>

namespace Geo = DataLooperEditorGeometry;
namespace Edits = DataLooperTrackEdits;

namespace {
constexpr int kRow = 17;   // the control row's height

// A missing key or a value that is not a colour reads as an invalid QColor, so both end in the
// fallback.
QColor colorOr(const QVariantMap& dict, const char* key, const QColor& fallback)
{
    const QColor c = dict.value(QString::fromLatin1(key)).value<QColor>();
    return c.isValid() ? c : fallback;
}

// Adds the same step to red, green and blue, holds each within 0..1 and makes the result opaque.
// With -0.1 the recording red (0.5, 0, 0) becomes (0.4, 0, 0), as the zero channels cannot go
// lower.
QColor shifted(const QColor& c, double by)
{
    auto f = [by](double v) { return std::clamp(v + by, 0.0, 1.0); };
    return QColor::fromRgbF(f(c.redF()), f(c.greenF()), f(c.blueF()), 1.0);
}

bool isPressDragOrRelease(int type)
{
    return type == PLSprite::ActionMouseDown || type == PLSprite::ActionDrag || type == PLSprite::ActionMouseUp;
}

// Maps a horizontal position linearly onto 0..D: in a rectangle from x 50 with width 200 and D =
// 8, x = 150 gives 4. The result is not clamped, so a pointer dragged past an edge gives a
// negative time or one beyond D, and callers limit it themselves. A rectangle without width gives
// 0 instead of a division by zero.
double timeAt(double x, const QRectF& r, double D)
{
    return r.width() > 0 ? (x - r.x()) / r.width() * D : 0.0;
}
} // namespace

// What one gesture keeps from its press to its release.
struct DataLooperTrackEditor::Gesture {
    // Section is a drag in the edit area, Loop one in the bottom band. A warp line gives WarpMove
    // when pressed inside the top band and TimeWarp when pressed below it.
    enum Kind { None, Section, Loop, WarpMove, TimeWarp } kind = None;
    // Drags of a section and time warps recompute from this copy at every event, so successive
    // drag steps replace one another and do not add up.
    DataLooperTrackValues src;     // the working copy with the press's edge samples
    DataLooperTrackValues vals;    // the preview (dragTrackVals)
    DataLooperTrackValues warps;   // the preview warps (dragWarpLineVals)
    // Stays false during a WarpMove, which changes the warp points alone: displayedVals then still
    // returns the model's curve while displayedWarps returns the preview.
    bool drawsPreview = false;     // draggingSomething
    // Set while the loop's start is dragged. Measure lines and beat shading are then laid out from
    // the right edge, the end that stays put.
    bool anchorOnRight = false;
    bool copy = false;
    // S and E are the start and end times of the pressed section, p the time under the pointer at
    // the press.
    double S = 0, E = 0, p = 0;    // section drags
    // t0 is the grabbed warp point's time at the press. P and Q are the times of its neighbours,
    // or 0 and the rounded duration at the ends, and they bound how far a time warp may go.
    double t0 = 0, P = 0, Q = 0;   // warp drags
    double L = 0;                  // the take's length at the press
};

DataLooperTrackEditor::DataLooperTrackEditor(QWidget* parent, PLUndoManager* undo)
    : PLWaveformFlippedView<DSDragSourceView>(parent), gesture_(std::make_unique<Gesture>())
{
    setObjectName(QStringLiteral("trackEditor"));
    setMinimumSize(250, 120);
    // Without an undo manager from the caller the main workspace's is used; if there is no
    // workspace either, the model is created with null.
    if (!undo)
        if (const auto workspace = WorkspaceInspector::mainInstance())
            undo = workspace->undoManager();
    model_ = DataLooperTrackEditorModel::create(undo);
    // life_ stands for the editor's working life: prepareToBeDeleted resets it, and callbacks that
    // hold the weak copy then do nothing, even though the object itself may still exist.
    const std::weak_ptr<int> life = life_;
    model_->setChangedCallback([this, life] {
        if (!life.expired())
            modelChanged();
    });

    editorModePUBLabel_ = new QLabel(QStringLiteral("Editor Mode:"), this);
    editorModePUBLabel_->setObjectName(QStringLiteral("editorModePUBLabel"));
    editorModePUB_ = new PLPopUpButton(this);
    editorModePUB_->setObjectName(QStringLiteral("editorModePUB"));
    editorModePUB_->removeAllItems();
    editorModePUB_->addItemsWithTitles(DataLooperTrack::modeTitles());
    if (const auto item = editorModePUB_->myObject())
        item->loadSnapshot(DataLooperTrack::dataLooperTrackModePUBSnap(), false);
    // The life is tested twice because the inner block may run later than the action, and the
    // editor may have been shut down in between.
    editorModePUB_->setAction([this, life](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (!life.expired())
            runOnMain([this, life] {
                if (!life.expired())
                    pubUsed();
            }, true);
    });
    trackLockButton_ = new PLButton(this);
    trackLockButton_->setObjectName(QStringLiteral("editorLockButton"));
    // The button gives up its own item because setTrack makes it a view of the track's lock
    // button; both then show and switch the same lock.
    trackLockButton_->deleteLocalButtonUIObject();
    editorValueSlider_ = new PLSliderControl(this);
    editorValueSlider_->setObjectName(QStringLiteral("editorValueSlider"));
    if (const auto item = editorValueSlider_->myObject())
        item->setSliderName(QStringLiteral("Editor Value"));
    editorValueSlider_->setAction([this, life](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (!life.expired())
            runOnMain([this, life] {
                if (!life.expired())
                    editorValueSliderUsed();
            }, true);
    });

    // Each made below the ones before: the edit area lies lowest, the top band highest.
    const auto sm = spriteManager();
    // Binds a sprite to a pair of member functions. The unit rectangle at (-1, -1) is a
    // placeholder until updateSprites gives the sprite its region.
    auto make = [&](auto draw, auto act) {
        const auto s = sm->makeNewSpriteAtBottomForRect(QRectF(-1, -1, 1, 1));
        s->setDrawCallback([this, draw](PLSprite&, QPainter& p) { (this->*draw)(p); });
        s->setActionCallback([this, act](PLSprite& sprite) { (this->*act)(sprite); });
        return s;
    };
    topTrackSprite_ = make(&DataLooperTrackEditor::drawTopTrack, &DataLooperTrackEditor::topTrackSpriteAction);
    bottomTrackSprite_ = make(&DataLooperTrackEditor::drawBottomTrack, &DataLooperTrackEditor::bottomTrackSpriteAction);
    editAreaSprite_ = make(&DataLooperTrackEditor::drawEditArea, &DataLooperTrackEditor::editAreaSpriteAction);
    layOutControls();
}

DataLooperTrackEditor::~DataLooperTrackEditor()
{
    // Shutting down may have happened earlier through a direct call, so the destructor does it
    // only if it is still due.
    if (!deleted())
        prepareToBeDeleted();
}

void DataLooperTrackEditor::prepareToBeDeleted()
{
    if (deleted())
        return;
    // Must come before the model is detached: a change callback set off by setTrack(nullptr) then
    // finds the life expired and does not touch an editor that is half taken down.
    life_.reset();
    if (model_) {
        model_->setTrack(nullptr);
        model_->removeUndoActions();
        model_->setChangedCallback({});
    }
    // The controls are held by guarded pointers that turn null when Qt has already destroyed a
    // widget, hence the test in the loop.
    for (const auto& c : {static_cast<PLUIObjectControl*>(editorModePUB_.data()), static_cast<PLUIObjectControl*>(trackLockButton_.data()),
                          static_cast<PLUIObjectControl*>(editorValueSlider_.data())})
        if (c)
            c->prepareToBeDeleted();
    DSDragSourceView::prepareToBeDeleted();
}

// ---------------------------------------------------------------- track, recorder, options

void DataLooperTrackEditor::setTrack(const std::shared_ptr<DataLooperTrack>& track)
{
    if (deleted())
        return;
    const auto old = model_->track();
    // Setting the same track again changes nothing, so a gesture under way is kept.
    if (old == track)
        return;
    // The shared lock button leaves the old track before it joins the new one; otherwise it would
    // stay a view of both tracks' locks. The gesture is dropped before the model switches, so a
    // preview made from the old track can't be shown over or committed to the new one.
    if (old && old->lockButton() && trackLockButton_)
        old->lockButton()->removeView(trackLockButton_);
    *gesture_ = Gesture{};
    model_->setTrack(track);
    if (track && track->lockButton() && trackLockButton_)
        track->lockButton()->addView(trackLockButton_);
    // The drag-out snapshots belong to the track, so the old ones go even when the new track is
    // null or has no model.
    clearDSDragSourceSnapshotsDict();
    if (track && track->model())
        addDragSourceSnapshotsFromDict(track->model()->createDragSourceSnapDict());
    updateButtonStates();
    modelChanged();
}

std::shared_ptr<DataLooperTrack> DataLooperTrackEditor::track() const
{
    return model_ ? model_->track() : nullptr;
}

void DataLooperTrackEditor::setRecorder(const std::weak_ptr<DataLooperEngine>& recorder)
{
    recorder_ = recorder;
}

bool DataLooperTrackEditor::snapToWarpPoints() const
{
    // While a recorder lives its setting wins; the editor's own flag counts only without one.
    if (const auto r = recorder_.lock())
        return r->snapToWarpPoints();
    return snapToWarpPoints_;
}

void DataLooperTrackEditor::setSnapToWarpPoints(bool snap)
{
    // The local flag is written as well, so the last choice made here still holds once the
    // recorder is gone.
    snapToWarpPoints_ = snap;
    if (const auto r = recorder_.lock())
        r->setSnapToWarpPoints(snap);
}

void DataLooperTrackEditor::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    if (editorModePUB_ && editorModePUB_->myObject())
        editorModePUB_->myObject()->setUIItemDescription(QStringLiteral("%1 -> Editor Mode").arg(description));
    if (editorValueSlider_ && editorValueSlider_->myObject())
        editorValueSlider_->myObject()->setUIItemDescription(description);
}

double DataLooperTrackEditor::beatsPerMeasure() const
{
    const auto t = track();
    const auto r = t ? t->recorder() : nullptr;
    // Without a track or a recorder the beat shading assumes four beats to the measure.
    return r ? double(r->clockBeatsPerMeasure()) : 4.0;
}

bool DataLooperTrackEditor::blocked() const
{
    // Having no model counts as blocked, so the gesture handlers need no null test of their own
    // after asking this.
    return !model_ || model_->editsBlocked();
}

// ---------------------------------------------------------------- snapshot

QVariantMap DataLooperTrackEditor::createSnapshot() const
{
    QVariantMap s{{QStringLiteral("snapWarp"), snapToWarpPoints()}};
    if (editorModePUB_ && editorModePUB_->myObject())
        s.insert(QStringLiteral("edPUB"), editorModePUB_->myObject()->createSnapshot());
    if (editorValueSlider_ && editorValueSlider_->myObject())
        s.insert(QStringLiteral("edSli"), editorValueSlider_->myObject()->createSnapshot());
    return s;
}

void DataLooperTrackEditor::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // Undo steps recorded before the load are dropped, so undo can't step back across it.
    model_->removeUndoActions();
    // A snapshot without this key turns snapping off, since a missing value converts to false. The
    // two controls below differ: without a map of their own they keep their state.
    setSnapToWarpPoints(snapshot.value(QStringLiteral("snapWarp")).toBool());
    const QVariant pub = snapshot.value(QStringLiteral("edPUB"));
    if (pub.typeId() == QMetaType::QVariantMap && editorModePUB_ && editorModePUB_->myObject())
        editorModePUB_->myObject()->loadSnapshot(pub.toMap(), false);
    const QVariant sli = snapshot.value(QStringLiteral("edSli"));
    if (sli.typeId() == QMetaType::QVariantMap && editorValueSlider_ && editorValueSlider_->myObject())
        editorValueSlider_->myObject()->loadSnapshot(sli.toMap(), false);
    // With a track set, the pop-up goes back to the track's actual mode, whatever selection the
    // snapshot held.
    updateButtonStates();
}

// ---------------------------------------------------------------- controls

void DataLooperTrackEditor::layOutControls()
{
    // Two rows of 17 points: label, pop-up and lock button above, the slider across the full width
    // below. updateSprites derives the top of the drawn regions from the same row height, so the
    // two must change together.
    const int W = width();
    editorModePUBLabel_->setGeometry(0, 0, 65, kRow);
    editorModePUB_->setGeometry(QRect(65, 0, 150, kRow).adjusted(1, 1, -1, -1));
    trackLockButton_->setGeometry(QRect(215, 0, kRow, kRow).adjusted(1, 1, -1, -1));
    editorValueSlider_->setGeometry(QRect(0, kRow, W, kRow).adjusted(1, 1, -1, -1));
}

void DataLooperTrackEditor::resizeEvent(QResizeEvent* event)
{
    DSDragSourceView::resizeEvent(event);
    layOutControls();
    // The cached curve, lines and shading are built for the edit area's size, so a resize makes
    // them stale.
    trackValsVBONeedsUpdate_ = true;
    setSpritesNeedUpdate(true);
}

void DataLooperTrackEditor::updateButtonStates()
{
    const auto t = track();
    if (deleted() || !t || !t->model() || !editorModePUB_)
        return;
    // Modes count from 1 and menu items from 0: mode 1 selects item 0. pubUsed adds the 1 back.
    editorModePUB_->selectItemAtIndex(t->model()->mode() - 1, false);
}

void DataLooperTrackEditor::pubUsed()
{
    const auto t = track();
    if (deleted() || !t || !t->model() || !editorModePUB_)
        return;
    const qint64 i = editorModePUB_->indexOfSelectedItem();
    // A locked track refuses the recording modes. The pop-up already shows the user's choice by
    // now, so it is set back to the mode the track still has.
    if (DataLooperTrackModel::isRecordingMode(i + 1) && t->locked()) {
        updateButtonStates();
        return;
    }
    t->model()->setMode(i + 1);
}

void DataLooperTrackEditor::editorValueSliderUsed()
{
    const auto t = track();
    const auto m = t ? t->model() : nullptr;
    if (deleted() || !m || !editorValueSlider_)
        return;
    // The slider acts only on a soloed or recording track; in other states its movement is ignored
    // and the track's value stays as it is.
    const std::int64_t status = m->status();
    if (status != DataLooperTrackModel::StatusSolo && status != DataLooperTrackModel::StatusRecording)
        return;
    // With output: the track hands it to its model as the value to record and send.
    if (t->valueSlider())
        t->valueSlider()->setDoubleValue(editorValueSlider_->doubleValue(), true);
}

// ---------------------------------------------------------------- model changes and sprites

void DataLooperTrackEditor::modelChanged()
{
    if (deleted())
        return;
    // Clears a gesture that shows no curve preview, a WarpMove included, while a preview under way
    // outlives the change. Recording ends even that one, because the samples it was made from are
    // being replaced.
    if (!gesture_->drawsPreview || (track() && track()->model() && track()->model()->status() == DataLooperTrackModel::StatusRecording))
        *gesture_ = Gesture{};
    syncWarpSprites();
    updateButtonStates();
    trackValsVBONeedsUpdate_ = true;
    setSpritesNeedUpdate(true);
    update();
}

void DataLooperTrackEditor::syncWarpSprites()
{
    // Keeps one sprite per warp point, paired by index. Existing sprites are reused, and just the
    // difference in number is removed or added.
    const DataLooperTrackValues warps = model_->warpLineVals();
    const auto sm = spriteManager();
    while (warpLineSprites_.size() > qsizetype(warps.size())) {
        sm->removeSprite(warpLineSprites_.first());
        warpLineSprites_.removeFirst();
    }
    const std::weak_ptr<int> life = life_;
    while (warpLineSprites_.size() < qsizetype(warps.size())) {
        // New sprites go on top, above the bands, so that a press on a warp line reaches the line
        // and not the region beneath it.
        const auto s = sm->makeNewSpriteAtTopForRect(QRectF(-1, -1, 1, 1));
        s->setDrawCallback([this, life](PLSprite& sprite, QPainter& p) {
            if (!life.expired())
                drawWarpLine(sprite, p);
        });
        s->setActionCallback([this, life](PLSprite& sprite) {
            if (!life.expired())
                warpLineSpriteAction(sprite);
        });
        s->setUserInfo(0.0);
        warpLineSprites_.append(s);
    }
    for (qsizetype i = 0; i < warpLineSprites_.size(); ++i) {
        // A point dragged far off its band hides its sprite. As sprites are reused for other
        // points, each one is shown again here.
        warpLineSprites_[i]->setHidden(false);
        // The exact time is the link back to the warp point: warpLineSpriteAction looks its point
        // up by equality with this number, so it must be copied unrounded.
        warpLineSprites_[i]->setUserInfo(warps[size_t(i)].time);
    }
}

QRectF DataLooperTrackEditor::topTrackRect() const
{
    const auto s = topTrackSprite_.lock();
    // The sprite is held weakly; once it is gone the region reads as an empty rectangle.
    return s ? s->rect() : QRectF();
}

QRectF DataLooperTrackEditor::editAreaRect() const
{
    const auto s = editAreaSprite_.lock();
    return s ? s->rect() : QRectF();
}

QRectF DataLooperTrackEditor::bottomTrackRect() const
{
    const auto s = bottomTrackSprite_.lock();
    return s ? s->rect() : QRectF();
}

DataLooperTrackValues DataLooperTrackEditor::displayedVals() const
{
    return gesture_->drawsPreview ? gesture_->vals : model_->trackVals();
}

DataLooperTrackValues DataLooperTrackEditor::displayedWarps() const
{
    // The extra test for WarpMove is needed because that gesture previews its warp points without
    // setting drawsPreview.
    return gesture_->drawsPreview || gesture_->kind == Gesture::WarpMove ? gesture_->warps : model_->warpLineVals();
}

QColor DataLooperTrackEditor::editAreaBackground() const
{
    const auto t = track();
    const auto m = t ? t->model() : nullptr;
    // Dark red marks the recording modes. Otherwise the view's clear colour is used, unless it is
    // invalid or fully transparent, which gives a dark grey.
    if (m && DataLooperTrackModel::isRecordingMode(m->mode()))
        return QColor::fromRgbF(0.5, 0, 0, 1);
    const QColor clear = clearColor();
    return clear.isValid() && clear.alpha() > 0 ? clear : QColor(32, 32, 34);
}

void DataLooperTrackEditor::updateSprites()
{
    // Points, y up: the control row sits at the top, the regions follow the slider's bottom edge.
    const QRectF bounds(0, 0, width(), height());
    // The slider occupies the second row, inset by 1, so its lower edge lies 33 points below the
    // top. Measured upwards in a view 120 high that is 120 - 34 + 1 = 87.
    const double sliderMinY = height() - 2 * kRow + 1;
    const Geo::Regions r = Geo::regions(bounds, sliderMinY, 1.0);
    if (const auto s = bottomTrackSprite_.lock())
        s->setRect(r.bottomTrack);
    if (const auto s = editAreaSprite_.lock())
        s->setRect(r.editArea);
    if (const auto s = topTrackSprite_.lock())
        s->setRect(r.topTrack);
    const QColor bg = editAreaBackground();
    // The darker and lighter line colours are derived from the background and baked into the
    // geometry, so switching to or from a recording mode needs a rebuild even if no sample
    // changed.
    if (bg != bakedEditAreaClearColor_)
        trackValsVBONeedsUpdate_ = true;
    // Has to follow the setRect calls above, because the rebuild reads the edit area back from its
    // sprite.
    if (trackValsVBONeedsUpdate_)
        rebuildGeometry();
    // Warp-line sprites by the exact duration of what is shown.
    const DataLooperTrackValues vals = displayedVals();
    const DataLooperTrackValues warps = displayedWarps();
    // The last sample's time is the length of the track. With no samples, or a length of 0, the
    // warp sprites keep their previous rectangles.
    const double T = vals.empty() ? 0.0 : vals.back().time;
    for (qsizetype i = 0; i < warpLineSprites_.size() && i < qsizetype(warps.size()); ++i)
        if (T > 0)
            warpLineSprites_[i]->setRect(Geo::warpLineRect(warps[size_t(i)].time, T, r));
}

void DataLooperTrackEditor::rebuildGeometry()
{
    // Cleared at the start: every cached object below is rebuilt or emptied in this one pass.
    trackValsVBONeedsUpdate_ = false;
    const QColor c = editAreaBackground();
    bakedEditAreaClearColor_ = c;
    const QColor darker = shifted(c, -0.1);
    const QColor lighter = shifted(c, 0.03);
    const QRectF area = editAreaRect();
    const DataLooperTrackValues vals = displayedVals();
    const double T = vals.empty() ? 0.0 : vals.back().time;
    const QVariantMap colors = DataLooper::_dlColorDict();

    // Each cache is reset before its new shape is known, so a track that no longer yields a curve
    // or lines doesn't go on showing the old ones.
    trackValsVBO_.reset();
    const Geo::Strip strip = Geo::samplesCurve(vals, T, area);
    // Fewer than three points can't form a triangle, so no curve is built.
    if (strip.points.size() >= 3)
        if ((trackValsVBO_ = CMVMTLDrawObject::createWithGeometryBufferCount(strip.vertexCapacity, strip.indexCapacity)))
            trackValsVBO_->encodeRawPoints(strip.points.data(), int(strip.points.size()), strip.indices.data(),
                                           int(strip.indices.size()), colorOr(colors, "waveColor", QColor(90, 140, 220)));

    trackMeasureLinesVBO_.reset();
    // The anchor comes from the gesture: while the loop's start is dragged the lines hold to the
    // right edge, so they stay still over the part of the loop that doesn't move.
    const Geo::Lines lines = Geo::measureLines(T, area, gesture_->anchorOnRight);
    if (!lines.lines.empty())
        if ((trackMeasureLinesVBO_ = CMVMTLDrawObject::createWithGeometryBufferCount(lines.vertexCapacity, lines.indexCapacity)))
            for (const QLineF& l : lines.lines) {
                const QPointF pts[2] = {l.p1(), l.p2()};
                trackMeasureLinesVBO_->encodePointsAsLine(pts, 2, lines.width, darker);
            }

    trackBeatShadingVBO_.reset();
    const Geo::Quads shading = Geo::beatShading(T, int(beatsPerMeasure()), area, gesture_->anchorOnRight);
    if (!shading.quads.empty())
        if ((trackBeatShadingVBO_ = CMVMTLDrawObject::createWithGeometryBufferCount(shading.vertexCapacity, shading.indexCapacity)))
            for (const QRectF& q : shading.quads)
                trackBeatShadingVBO_->encodeQuad(q, lighter);

    trackHLinesVBO_.reset();
    const Geo::Quads dashes = Geo::guideLines(area, 1.0);
    if (!dashes.quads.empty())
        if ((trackHLinesVBO_ = CMVMTLDrawObject::createWithGeometryBufferCount(dashes.vertexCapacity, dashes.indexCapacity)))
            for (const QRectF& q : dashes.quads)
                trackHLinesVBO_->encodeQuad(q, darker);
}

// ---------------------------------------------------------------- drawing

void DataLooperTrackEditor::drawRect(QPainter& painter, const QRectF& dirty)
{
    const auto t = track();
    const auto m = t ? t->model() : nullptr;
    // While the track records the working copy follows it, frame by frame.
    if (m && m->status() == DataLooperTrackModel::StatusRecording && model_->refreshWhileRecording()) {
        *gesture_ = Gesture{};
        // Marked before the base class draws. The refresh has replaced the samples, so both the
        // geometry and any preview made from older ones are out of date.
        trackValsVBONeedsUpdate_ = true;
        setSpritesNeedUpdate(true);
    }
    DSDragSourceView::drawRect(painter, dirty);
    // A playing or recording track moves its play head: the next frame at the views' pace.
    if (m && m->status() != DataLooperTrackModel::StatusSolo && isVisible()) {
        // Each paint of a playing or recording track books the next one 50 ms later, about 20 a
        // second. The chain stops by itself when the track is soloed or the view is hidden, and
        // any later paint starts it again.
        const QPointer<DataLooperTrackEditor> self(this);
        QTimer::singleShot(50, this, [self] {
            if (self)
                self->update();
        });
    }
}

void DataLooperTrackEditor::drawTopTrack(QPainter& painter)
{
    FlippedPainter flip(painter, height());
    const QColor border = [this] {
        const FormatSupplier* s = nearestFormatSupplier(this);
        const QColor c = s ? s->tableAttribs().value(QString::fromLatin1(ThemeKeys::kFrame)).value<QColor>() : QColor();
        return c.isValid() ? c : QColor(90, 90, 96);
    }();
    const QColor fill = [this] {
        const FormatSupplier* s = nearestFormatSupplier(this);
        const QColor c = s ? s->tableAttribs().value(QString::fromLatin1(ThemeKeys::kFill)).value<QColor>() : QColor();
        return c.isValid() ? c : QColor(48, 48, 52);
    }();
    if (const auto obj = CMVMTLDrawObject::createWithGeometryBufferCount(32, 48)) {
        // The frame runs around the three regions taken as one, 1 point inside their outer edge;
        // the top band's fill lies 1 point further in, so it does not cover the border.
        const QRectF all = topTrackRect().united(editAreaRect()).united(bottomTrackRect()).adjusted(1, 1, -1, -1);
        obj->encodeStrokedQuad(all, 1.0, border);
        obj->encodeQuad(topTrackRect().adjusted(2, 2, -2, -2), fill);
        CMVMTLDrawObjectPainter::paint(painter, *obj);
    }
}

void DataLooperTrackEditor::drawEditArea(QPainter& painter)
{
    FlippedPainter flip(painter, height());
    const auto t = track();
    const auto m = t ? t->model() : nullptr;
    if (m && DataLooperTrackModel::isRecordingMode(m->mode()))
        if (const auto bg = CMVMTLDrawObject::createWithGeometryBufferCount(8, 12)) {
            bg->encodeQuad(editAreaRect(), QColor::fromRgbF(0.5, 0, 0, 1));
            CMVMTLDrawObjectPainter::paint(painter, *bg);
        }
    // The order is back to front: shading, guide lines, measure lines, and the curve over them
    // all. Entries are null when there was nothing to build.
    for (const auto& obj : {trackBeatShadingVBO_, trackHLinesVBO_, trackMeasureLinesVBO_, trackValsVBO_})
        if (obj)
            CMVMTLDrawObjectPainter::paint(painter, *obj);
    if (!m)
        return;
    const std::int64_t mode = m->mode();
    // The play head shows in the modes that run through the track. While adding it shows only as
    // long as the time differs from the full length: at 3 of 8 it is drawn, at 8 of 8 it would
    // merely sit on the right edge.
    const bool shows = mode == DataLooperTrackModel::ModePlay || mode == DataLooperTrackModel::ModeRecOver
                       || mode == DataLooperTrackModel::ModePlayOnceThenSolo
                       || (mode == DataLooperTrackModel::ModeRecAdd && m->lastTime() != m->trackValsMaxDuration());
    const double x = Geo::playheadX(m->lastTime(), m->trackValsMaxDuration(), editAreaRect());
    // A position that is infinite or not a number draws no head.
    if (shows && std::isfinite(x))
        if (const auto head = CMVMTLDrawObject::createWithGeometryBufferCount(8, 8)) {
            const QRectF a = editAreaRect();
            const QPointF pts[2] = {QPointF(x, a.bottom()), QPointF(x, a.top())};
            head->encodePointsAsLine(pts, 2, 2.0, colorOr(DataLooper::_dlColorDict(), "timeColor", QColor(90, 210, 120)));
            CMVMTLDrawObjectPainter::paint(painter, *head);
        }
}

void DataLooperTrackEditor::drawBottomTrack(QPainter& painter)
{
    FlippedPainter flip(painter, height());
    const QRectF band = bottomTrackRect();
    const FormatSupplier* s = nearestFormatSupplier(this);
    QColor fill = s ? s->tableAttribs().value(QString::fromLatin1(ThemeKeys::kFill)).value<QColor>() : QColor();
    if (!fill.isValid())
        fill = QColor(70, 70, 76);
    // The chevrons, drawn as arrow heads that point out from the band's centre.
    const std::vector<Geo::Tile> tiles = Geo::chevronTiles(band, 2.0, 1.0);
    // The pen and antialiasing set for the chevrons are undone by the restore below, so they don't
    // leak into what is painted next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(fill.lighter(160), 2));
    for (const Geo::Tile& tile : tiles) {
        // Takes 30% off each side and 25% off top and bottom: a tile 20 wide and 16 high leaves an
        // arrow 8 by 8.
        const QRectF r = tile.rect.adjusted(tile.rect.width() * 0.3, tile.rect.height() * 0.25, -tile.rect.width() * 0.3,
                                            -tile.rect.height() * 0.25);
        if (r.width() <= 0)
            continue;
        // A flipped tile has its tip on the left, the others on the right; the tip lies at half
        // height between the two back corners.
        const double tipX = tile.flipped ? r.left() : r.right();
        const double backX = tile.flipped ? r.right() : r.left();
        const QPointF pts[3] = {QPointF(backX, r.top()), QPointF(tipX, r.center().y()), QPointF(backX, r.bottom())};
        painter.drawPolyline(pts, 3);
    }
    painter.restore();
}

void DataLooperTrackEditor::drawWarpLine(PLSprite& sprite, QPainter& painter)
{
    if (sprite.hidden())
        return;
    FlippedPainter flip(painter, height());
    // The sprite also covers ground below the top band, where a time warp can be grabbed; the
    // diamond is centred on just the part inside the band.
    const QRectF r = sprite.rect().intersected(topTrackRect());
    if (r.isEmpty())
        return;
    const QPointF c = r.center();
    // Half the diamond's width, half a point short of the sprite's edge: a sprite 11 wide gives 5,
    // so a diamond 10 wide.
    const double g = r.width() / 2 - 0.5;
    const QColor warp = colorOr(DataLooper::_dlColorDict(), "warpColor", QColor(250, 200, 60));
    if (const auto obj = CMVMTLDrawObject::createWithGeometryBufferCount(64, 96)) {
        obj->encodeStrokedDiamond(QRectF(c.x() - g, c.y() - g, 2 * g, 2 * g), 4.0, warp);
        // With y pointing up, the edit area's y() is its lower edge, so the line runs from the
        // diamond down through the whole area.
        const QPointF pts[2] = {c, QPointF(c.x(), editAreaRect().y())};
        obj->encodePointsAsLine(pts, 2, 2.0, warp);
        CMVMTLDrawObjectPainter::paint(painter, *obj);
    }
}

// ---------------------------------------------------------------- gestures

void DataLooperTrackEditor::cancelPress()
{
    *gesture_ = Gesture{};
    // The sprite manager's mouse session ends along with the gesture, so the rest of a refused
    // press isn't followed as a drag.
    spriteManager()->terminatePresentMouseSession();
    spriteManager()->setSpriteInUse(nullptr);
    setSpritesNeedUpdate(true);
}

void DataLooperTrackEditor::topTrackSpriteAction(PLSprite& sprite)
{
    if (deleted() || sprite.lastActionType() != PLSprite::ActionMouseDown)
        return;
    // A press with Control held is left alone and adds no point; takesGesture applies the same
    // rule to the bottom band and the warp lines.
    if ((sprite.mouseDownModifierFlags() & Qt::ControlModifier) || blocked())
        return;
    const DataLooperTrackValues vals = model_->trackVals();
    // Without samples there is no time scale to place a point on.
    if (vals.empty())
        return;
    // Uses the exact length, as updateSprites does when it places the warp lines, so the new
    // diamond appears under the pointer. The drags of sections and warp points work with the
    // rounded duration instead.
    const double t = timeAt(sprite.lastActionCoords().x(), sprite.rect(), vals.back().time);
    DataLooperTrackValues warps = model_->warpLineVals();
    warps.push_back(DataLooperTrackValue::createWithTime(t, 0));
    // The insertion is committed at once as an edit of its own, before any dragging. The sprite
    // for the new point comes from modelChanged, which must have run before the search below.
    model_->editCompleteLoadTrackVals(vals, warps);
    // The same press goes on as a drag of the new warp point, whose sprite lies above the band.
    updateSprites();
    // Looks for the sprite that carries the new time, with a tiny tolerance. If none does, the
    // point stays inserted and no drag follows.
    for (const auto& s : warpLineSprites_) {
        if (std::fabs(s->userInfo().toDouble() - t) > 1e-12)
            continue;
        // Position and modifiers are copied before the session is ended, then replayed to the new
        // sprite as a press. As the position lies in the top band, that press starts a WarpMove.
        const QPointF at = sprite.lastActionCoords();
        const Qt::KeyboardModifiers mods = sprite.mouseDownModifierFlags();
        spriteManager()->terminatePresentMouseSession();
        spriteManager()->setSpriteInUse(s);
        s->receivedEvent(PLSprite::ActionMouseDown, at, mods);
        break;
    }
}

void DataLooperTrackEditor::editAreaSpriteAction(PLSprite& sprite)
{
    if (deleted())
        return;
    const int type = sprite.lastActionType();
    if (type == PLSprite::ActionRightMouseUp) {
        // The place where the right button went down is kept, not where it came up; the menu looks
        // for its section there.
        lastRightClick_ = sprite.mouseDownCoords();
        openContextualMenu();
        return;
    }
    if (mouseDownEventType() == MouseRightDown) {
        // A right drag becomes a drag of the track's data once it is more than 8 points from the
        // press on either axis: (5, 9) starts it, (8, 8) doesn't. Other right-button events end
        // here and never edit.
        const QPointF d = sprite.mouseDownDelta();
        if (type == PLSprite::ActionDrag && canActAsDSDragSource() && (std::fabs(d.x()) > 8 || std::fabs(d.y()) > 8))
            beginDataSourceDrag();
        return;
    }
    if (!isPressDragOrRelease(type))
        return;
    Gesture& g = *gesture_;
    // A release matters only to a section drag. Testing this before the block below keeps the
    // release of an already refused press from cancelling a second time.
    if (type == PLSprite::ActionMouseUp && g.kind != Gesture::Section)
        return;
    // Asked at every event, so edits that become blocked in mid-drag drop the preview without a
    // commit.
    if (blocked()) {
        cancelPress();
        return;
    }
    const DataLooperTrackValues warps = model_->warpLineVals();
    if (type == PLSprite::ActionMouseDown) {
        DataLooperTrackValues vals = model_->trackVals();
        const double L = vals.empty() ? 0.0 : vals.back().time;
        const double D = Edits::roundedDuration(vals);
        const double p = timeAt(sprite.mouseDownCoords().x(), sprite.rect(), D);
        const auto section = Edits::sectionBetweenWarps(warps, p);
        // A section lies between two neighbouring warp points, so a press outside such a pair, or
        // with fewer than two points, has nothing to drag.
        if (warps.size() < 2 || !section) {
            cancelPress();
            return;
        }
        g = Gesture{};
        g.kind = Gesture::Section;
        g.drawsPreview = true;
        g.S = section->first;
        g.E = section->second;
        g.p = p;
        g.L = L;
        // Alt is read at the press and holds for the whole drag: pressing or letting go of it
        // later doesn't switch between moving and copying.
        g.copy = sprite.mouseDownModifierFlags() & Qt::AltModifier;
        // The section's edges get samples (the curve is unchanged); the drags work from that.
        Edits::insertSectionEdges(vals, g.S, g.E, L);
        g.src = vals;
        g.vals = std::move(vals);
        g.warps = warps;
        return;
    }
    if (g.kind != Gesture::Section)
        return;
    const DataLooperTrackValues& vals = g.src;
    const double D = Edits::roundedDuration(vals);
    // The shift is the time under the pointer minus the time pressed, then limited for the
    // section's place in the track. For a section 2..4 pressed at 3, a pointer at 5 asks for a
    // shift of 2.
    const double delta = Edits::limitSectionDelta(g.S, g.E, timeAt(sprite.lastActionCoords().x(), sprite.rect(), D) - g.p, D);
    // The result is always worked out from the press's samples and the total shift. L is the
    // length before the edge samples were added.
    DataLooperEdit edit = Edits::MoveTrackSection(vals, warps, g.copy, g.S, g.E, delta, g.L);
    g.vals = std::move(edit.vals);
    g.warps = std::move(edit.warps);
    previewOrCommit(type == PLSprite::ActionMouseUp);
}

void DataLooperTrackEditor::bottomTrackSpriteAction(PLSprite& sprite)
{
    if (!takesGesture(sprite))
        return;
    const int type = sprite.lastActionType();
    Gesture& g = *gesture_;
    const QRectF band = sprite.rect();
    const double x0 = sprite.mouseDownCoords().x() - band.x();
    // The half of the band that was pressed decides which end moves: in a band 200 wide, a press
    // at 60 drags the start and one at 140 the end. It is taken from the press position, so
    // crossing the middle later doesn't change ends.
    const bool startSide = x0 < band.width() / 2;
    if (blocked()) {
        g = Gesture{};
        if (!startSide && type != PLSprite::ActionMouseUp)
            cancelPress();
        return;
    }
    const DataLooperTrackValues vals = model_->trackVals();
    const DataLooperTrackValues warps = model_->warpLineVals();
    if (vals.empty())
        return;
    const double L = vals.back().time;
    const double x1 = sprite.lastActionCoords().x() - band.x();
    // Turns the drag into a new length N from the press and the present position. The model still
    // holds the old curve during the drag, so L is the length before it at each event.
    const double N = Edits::loopLengthForDrag(L, x0, x1, band.width(), 1.0, type == PLSprite::ActionMouseUp);
    g.kind = Gesture::Loop;
    g.drawsPreview = true;
    g.anchorOnRight = startSide;
    // Resizing at the start moves the existing material, so the warp points shift by the same N -
    // L: going from 8 to 10 sends a point at 3 to 5. Resizing at the end shifts them by 0. Both
    // pass 0..N as the new range.
    g.vals = startSide ? Edits::ResizeTrackAtStart(vals, L, N) : Edits::ResizeTrackAtEnd(vals, L, N);
    g.warps = startSide ? Edits::ShiftWarpPointsWithin(warps, N - L, 0, N) : Edits::ShiftWarpPointsWithin(warps, 0, 0, N);
    previewOrCommit(type == PLSprite::ActionMouseUp);
}

void DataLooperTrackEditor::warpLineSpriteAction(PLSprite& sprite)
{
    if (!takesGesture(sprite))
        return;
    const int type = sprite.lastActionType();
    Gesture& g = *gesture_;
    const DataLooperTrackValues vals = model_->trackVals();
    const DataLooperTrackValues warps = model_->warpLineVals();
    const double L = vals.empty() ? 0.0 : vals.back().time;
    const double D = Edits::roundedDuration(vals);
    if (type == PLSprite::ActionMouseDown) {
        g = Gesture{};
        g.t0 = sprite.userInfo().toDouble();
        // The band's own centre is used as x, so just the height of the press decides: in the top
        // band the point itself is moved, below it the curve is stretched around the point.
        g.kind = topTrackRect().contains(QPointF(topTrackRect().center().x(), sprite.mouseDownCoords().y())) ? Gesture::WarpMove
                                                                                                             : Gesture::TimeWarp;
        g.warps = warps;
        g.L = L;
        if (g.kind == Gesture::TimeWarp) {
            std::size_t k = warps.size();
            for (std::size_t i = 0; i < warps.size(); ++i)
                if (warps[i].time == g.t0) {
                    k = i;
                    break;
                }
            // The point has gone from the model since the sprite got its time, so no gesture
            // starts and later drags are ignored.
            if (k == warps.size()) {
                g = Gesture{};
                return;
            }
            // With warps at 2, 5 and 7 and D = 8, grabbing 5 gives P = 2 and Q = 7, grabbing 2
            // gives P = 0, and grabbing 7 gives Q = 8.
            g.P = k == 0 ? 0.0 : warps[k - 1].time;
            g.Q = k + 1 == warps.size() ? D : warps[k + 1].time;
            // The three warp times get samples (the curve is unchanged).
            DataLooperTrackValues withEdges = vals;
            // Edges at the last sample's time or at 0 are left out, as they need no extra sample.
            if (g.Q != L)
                InsertTimedValueAtTime(withEdges, g.Q);
            InsertTimedValueAtTime(withEdges, g.t0);
            if (g.P != 0)
                InsertTimedValueAtTime(withEdges, g.P);
            g.src = withEdges;
            g.vals = std::move(withEdges);
            g.drawsPreview = true;
        }
        return;
    }
    if (g.kind == Gesture::None)
        return;
    const QRectF ref = g.kind == Gesture::WarpMove ? bottomTrackRect() : topTrackRect();
    double t = timeAt(sprite.lastActionCoords().x(), ref, D);
    if (g.kind == Gesture::WarpMove) {
        const double dy = std::fabs(sprite.mouseDownDelta().y());
        t = std::clamp(t, 0.0, std::max(D, 0.0));
        sprite.setHidden(dy > 100);
        if (snapToWarpPoints()) {
            // Snapping looks 3 points to each side of the pointer, converted to time: in a band
            // 300 wide with D = 8 that is 0.08. The window is cut to 0..D.
            const double w = topTrackRect().width() > 0 ? 3.0 / topTrackRect().width() * D : 0.0;
            t = Edits::SnapTimeToCurveFeature(vals, t, std::max(0.0, t - w), std::min(D, t + w));
        }
        // Starts from the model's points at each event and moves the one at t0, so the list never
        // holds traces of earlier drag steps.
        DataLooperTrackValues moved = warps;
        for (auto& w : moved)
            if (w.time == g.t0) {
                w.time = t;
                break;
            }
        // A point may pass its neighbours here. The list is sorted again so that index still
        // follows time, as the pairing with sprites and the search for neighbours expect.
        SortTimedValuesByTime(moved);
        g.warps = moved;
        if (type == PLSprite::ActionMouseUp) {
            // A point released more than 100 points above or below the press is removed. It is
            // found by its new time, since sorting may have changed its index.
            if (dy > 100)
                for (auto it = moved.begin(); it != moved.end(); ++it)
                    if (it->time == t) {
                        moved.erase(it);
                        break;
                    }
            sprite.setHidden(false);
            // This gesture kept no curve of its own; without the model's samples filled in here,
            // the commit would hand over an empty track.
            g.vals = vals;
            g.warps = std::move(moved);
            previewOrCommit(true);
            return;
        }
    } else {
        // Unlike a WarpMove, the point can't pass its neighbours: between 2 and 7 a pointer at 7.5
        // gives 7. Written this way, the limit also has a defined result, P, if Q were below P,
        // which std::clamp does not allow.
        t = std::max(std::min(t, g.Q), g.P);
        g.vals = Edits::WarpTimedValues(g.src, g.P, g.t0, t, g.Q);
        if (type == PLSprite::ActionMouseUp) {
            // The warp point takes its new time only at the release; until then the preview
            // changes the curve alone.
            g.warps = warps;
            for (auto& p : g.warps)
                if (p.time == g.t0) {
                    p.time = t;
                    break;
                }
            previewOrCommit(true);
            return;
        }
    }
    previewOrCommit(false);
}

bool DataLooperTrackEditor::takesGesture(const PLSprite& sprite) const
{
    return !deleted() && !(sprite.mouseDownModifierFlags() & Qt::ControlModifier) && isPressDragOrRelease(sprite.lastActionType());
}

void DataLooperTrackEditor::previewOrCommit(bool release)
{
    if (release) {
        // The result is moved out and the gesture cleared before the model is told. The change
        // callback then finds no preview and shows the committed values.
        DataLooperTrackValues v = std::move(gesture_->vals), w = std::move(gesture_->warps);
        *gesture_ = Gesture{};
        model_->editCompleteLoadTrackVals(std::move(v), std::move(w));
        return;
    }
    // The preview lives in the gesture alone; marking the geometry stale makes the next frame draw
    // from it, and the model stays untouched.
    trackValsVBONeedsUpdate_ = true;
    setSpritesNeedUpdate(true);
    update();
}

// ---------------------------------------------------------------- the menu, copy and paste

void DataLooperTrackEditor::openContextualMenu()
{
    if (deleted() || !track())
        return;
    const DataLooperTrackValues vals = model_->trackVals();
    const double D = Edits::roundedDuration(vals);
    const double t = timeAt(lastRightClick_.x(), editAreaRect(), D);
    // Looked up once, when the menu opens, and copied into the handlers, so the command applies to
    // the section that was right-clicked even if the view changes before the choice.
    const auto section = Edits::sectionUnderTime(vals, model_->warpLineVals(), t);
    if (section)
        PLLog("\t\terr: %s, storing times (%f, %f) with menu item...", __func__, section->first, section->second);
    else
        PLLog("\t\terr: %s, not storing any section times with the menu items...", __func__);
    // The handlers may run after the editor is gone; the guarded pointer is then null and they do
    // nothing.
    const QPointer<DataLooperTrackEditor> self(this);
    DataLooperTrackMenu::Handlers h;
    h.copyThisSection = [self, section] {
        if (self)
            self->copyThisSection(section);
    };
    h.copyEntireTrack = [self] {
        if (self)
            self->copyEntireTrack();
    };
    h.pasteByInserting = [self] {
        if (self)
            self->pasteByInserting();
    };
    h.pasteByReplacingSection = [self, section] {
        if (self)
            self->pasteByReplacingSection(section);
    };
    h.pasteByReplacingTrack = [self] {
        if (self)
            self->pasteByReplacingTrack();
    };
    DataLooperTrackMenu::popUp(this, mapToGlobal(lastMouseEvent().position.toPoint()), h);
}

void DataLooperTrackEditor::copyThisSection(std::optional<std::pair<double, double>> section)
{
    // Without a section under the click there is nothing to copy, and the clipboard keeps what it
    // had.
    if (deleted() || !track() || !section)
        return;
    DataLooperClipboard::store(Edits::copySection(model_->trackVals(), section->first, section->second));
}

void DataLooperTrackEditor::copyEntireTrack()
{
    if (!deleted() && track())
        DataLooperClipboard::store(model_->trackVals());
}

void DataLooperTrackEditor::pasteByInserting()
{
    DataLooperTrackValues pasted;
    // A clipboard that yields no samples ends the paste before the model is touched.
    if (deleted() || !track() || !DataLooperClipboard::read(&pasted))
        return;
    // An edit that can't be made comes back empty and leaves the track as it was. Otherwise
    // samples and warp points are replaced together, in a single commit.
    if (auto edit = Edits::pasteByInserting(model_->trackVals(), model_->warpLineVals(), pasted))
        model_->editCompleteLoadTrackVals(std::move(edit->vals), std::move(edit->warps));
}

void DataLooperTrackEditor::pasteByReplacingSection(std::optional<std::pair<double, double>> section)
{
    DataLooperTrackValues pasted;
    if (deleted() || !track() || !DataLooperClipboard::read(&pasted))
        return;
    // The section is handed on even when there is none; whether a paste is then possible is
    // decided by the edit function.
    if (auto edit = Edits::pasteByReplacingSection(model_->trackVals(), model_->warpLineVals(), pasted, section))
        model_->editCompleteLoadTrackVals(std::move(edit->vals), std::move(edit->warps));
}

void DataLooperTrackEditor::pasteByReplacingTrack()
{
    DataLooperTrackValues pasted;
    if (deleted() || !track() || !DataLooperClipboard::read(&pasted))
        return;
    // The edit is built from the pasted samples alone, so the track's present curve and warp
    // points have no part in the result.
    if (auto edit = Edits::pasteByReplacingTrack(pasted))
        model_->editCompleteLoadTrackVals(std::move(edit->vals), std::move(edit->warps));
}
