#pragma once
// The grid of a Step Sequencer: all its tracks (one row each, the first at the top) or one track
// spread over its rows (the viewed track), one column per step; each step a bar shaped by the
// track's type with a ramp towards the next step over the fade time, a stroked cursor on the
// current step, an info column at the left with each track's name and a meter of what it last
// published, and optional value labels. The mouse edits steps in the grid (a drag sets values,
// Ctrl toggles steps on and off, Alt locks them), a click on a row of a viewed colour track picks
// that row's colour, a double click on a track's info cell shows it alone, the right button opens
// the track menu, and a right-drag out of the info column drags the track's address away as a
// data source (a bool and a float receiver, or a colour receiver for a colour track). A gesture's
// edits are one undo step, "track edit". The layout and drawing rules are StepSequencerGeometry's
// and the mouse rules StepSequencerGridEditor's; the view keeps the sprites, undo and widgets.
//
// Sprites sit in backing pixels, y up (m = the backing multiplier); mouse events are turned into
// that frame before they reach the sprite manager. A frame collects the grid, the tracks' cached
// geometry, the meters and the cursor into one draw object, then draws the labels.
//
// Threads: made, shown, clicked and torn down on main. Laid out and drawn on the shared sprite
// draw thread under lock_ (recursive), reading the source's copies; pauseDrawing returns once a
// frame in progress has ended. The colours are copied on main (at set-up and on
// "PLRedrawStepSeqNotification") for the draw thread to read.
#include "platform/foundation/PLObserverToken.h"
#include "plugins/sequencing/StepSequencerViewSource.h"
#include "plugins/sequencing/models/StepSequencerGeometry.h"
#include "plugins/sequencing/models/StepSequencerGridEditor.h"
#include "ui/controls/render-views/BackingSpriteMTLView.h"

#include <QMenu>
#include <QPointer>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CMVMTLDrawObject;
class PLSprite;
class QColorDialog;

class StepSequencerGLView : public BackingSpriteMTLView {
public:
    explicit StepSequencerGLView(QWidget* parent = nullptr, PLSecondsClock clock = {});
    ~StepSequencerGLView() override;

    // The live colour dictionary of every step view and the theme editor. Main thread.
    static QVariantMap& _stepSequencerColorDict();

    // Held weakly; main thread.
    void setDatasource(const std::weak_ptr<StepSequencerViewSource>& source);
    void setTrackContextualMenu(QMenu* menu) { trackContextualMenu_ = menu; }

    int viewedTrack() const { return viewedTrack_.load(); }
    void setViewedTrack(int track) { viewedTrack_.store(track); }
    int lastClickedTrack() const { return lastClickedTrack_; }
    void setLastClickedTrack(int track) { setClickedTrack(track); }
    bool drawMode() const { return drawMode_.load(); }
    void setDrawMode(bool on) { drawMode_.store(on); }
    bool drawValueLabels() const { return drawValueLabels_.load(); }
    void setDrawValueLabels(bool on) { drawValueLabels_.store(on); }
    // The viewed track by a menu item's tag (-1: all tracks), laid out again.
    void setViewedTrackWithMenuItemTag(int tag);

    void pauseDrawing();
    void resumeDrawing();
    bool drawingPaused() const { return !doDrawing_.load(); }
    // Sprites laid out again at the next frame.
    void markForUpdate();
    // Every track's geometry rebuilt at the next frame (new colours, edited steps).
    void reloadStepSeqNotification();

    // ---- where things are (main; backing pixels, y up, as the last layout made them)
    QRectF gridRect() const;
    QRectF infoRectForRow(int row) const;   // the info sprite of that row (bottom = 0)
    bool actingAsDSDragSource() const { return actingAsDSDragSource_.load(); }

    // ---- drags (main)
    void beginDataSourceDrag();
    void endDataSourceDrag();

    void prepareToBeDeleted() override;

protected:
    void updateSprites() override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    struct TrackCache {
        StepSequencerViewTrack drawn;   // what the geometry was built from
        StepSequencerGeometry::TrackInput input;   // the same, as the geometry reads it
        QRectF rect;
        StepSequencerGeometry::DrawList list;
    };

    // The grid editor's view of this view: its state and the source's tracks as they are at each
    // action (the layout's copy when the track count has changed since).
    class GridTarget : public StepSequencerGridTarget {
    public:
        explicit GridTarget(StepSequencerGLView& view) : view_(view) {}
        void refresh();
        int viewedTrack() const override { return view_.viewedTrack_.load(); }
        void setViewedTrack(int track) override { view_.viewedTrack_.store(track); }
        int lastClickedTrack() const override { return view_.lastClickedTrack_; }
        void setLastClickedTrack(int track) override { view_.setClickedTrack(track); }
        bool drawMode() const override { return view_.drawMode_.load(); }
        int trackCount() const override { return int(tracks_.size()); }
        std::optional<StepSequencerGeometry::TrackInput> gridTrack(int track) const override;
        QString gridTrackAddress(int track) const override;
        void setStepValue(int track, int step, double value) override;
        void setStepActive(int track, int step, bool active) override;
        void setStepLocked(int track, int step, bool locked) override;
        void setRowColor(int track, int row, const QColor& color) override;

    private:
        // The source, once the gesture's undo holds the track as it was before its first edit.
        std::shared_ptr<StepSequencerViewSource> editing(int track);
        void edited();

        StepSequencerGLView& view_;
        QList<StepSequencerViewTrack> tracks_;
    };
    using Reply = StepSequencerGridEditor::Reply;
    void followReply(Reply reply);

    void formatSupplierMayHaveChanged();
    QVariantMap colors() const;
    void popUpTrackMenu();
    void setClickedTrack(int track);   // and tells the source

    // ---- actions (main)
    void actionBGSprite(PLSprite& sprite);
    void actionTrackInfoSprite(PLSprite& sprite);
    void actionDrawModeSprite(PLSprite& sprite);
    void openColorWell(int track, const QColor& color);
    void colorWellUsed(const QColor& color);
    void beginGestureUndo(int track);
    void endGestureUndo();

    // ---- a frame (draw thread, under lock_)
    void prepForDrawing();
    void drawDrawModeSprite(PLSprite& sprite);
    void drawTrackSprite(PLSprite& sprite);
    void drawTrackInfoSprite(PLSprite& sprite);
    void drawTimeSprite(PLSprite& sprite, QPainter& painter);
    void buildTrackGeometry(int index, const QRectF& rect);

    std::weak_ptr<StepSequencerViewSource> source_;
    QPointer<QMenu> trackContextualMenu_;
    QPointer<QColorDialog> colorWell_;
    PLObserverToken redrawObserver_;
    std::atomic<bool> doDrawing_{true};
    std::atomic<bool> drawMode_{false};
    std::atomic<bool> drawValueLabels_{true};
    std::atomic<bool> actingAsDSDragSource_{false};
    std::atomic<int> viewedTrack_{-1};
    std::atomic<bool> geometryStale_{true};

    // Main thread: the gesture.
    int lastClickedTrack_ = -1;
    int colorWellTrack_ = -1;
    GridTarget gridTarget_{*this};
    StepSequencerGridEditor editor_{gridTarget_};
    QString gestureAddress_;
    QList<StepSequencerViewStep> gestureBefore_;

    // lock_ guards the layout, the track copies and a frame in progress (held from the
    // background sprite's callback to the time sprite's, which draws last).
    mutable std::recursive_mutex lock_;
    std::unique_lock<std::recursive_mutex> frameHold_;
    QList<StepSequencerViewTrack> tracks_;        // copied at the last layout
    QList<StepSequencerViewTrack> frameTracks_;   // copied for this frame
    int frameSteps_ = 0;
    int frameCurrentStep_ = 0;
    QList<TrackCache> caches_;
    QList<std::shared_ptr<PLSprite>> cellSprites_;
    std::shared_ptr<PLSprite> drawModeSprite_, bgSprite_, timeSprite_;
    std::shared_ptr<CMVMTLDrawObject> monolithicDrawObj_;
    // A label of this frame, drawn after the geometry.
    struct PendingLabel {
        QString text;
        QPointF origin;   // points, y up: the bottom-left corner
        QRectF cell;      // a name label: centred in this info cell (backing pixels) when it fits
        double limit;     // points: a value label is drawn only when less tall than this
    };
    QList<PendingLabel> labels_;
    double layoutM_ = 1;

    mutable std::mutex colorLock_;   // a leaf
    QVariantMap colors_;
};
