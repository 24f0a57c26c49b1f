#pragma once
// The editor of one data-looper track, shown in place of the strip list when one track is
// picked. A control row at the top ("Editor Mode:", the mode pop-up, the track's lock toggle and
// the "Editor Value" slider); below it the top band with the warp points' diamonds, the edit area
// (the recorded values as a filled curve over measure lines, beat shading and three dashed guide
// lines, red while a recording mode is on, with the play head) and the bottom band of chevrons
// that is the loop-length handle.
//
// Editing: a press in the top band adds a warp point and drags it along (released more than 100
// points off the band it is deleted); a drag of a warp line in the edit area time-warps the
// samples between its neighbours; a drag inside a section moves it (Alt: copies it) between warp
// points; a drag of the bottom band lengthens or shortens the loop at its start (left half) or
// end (right half), snapping to whole measures; a right-click opens the track menu (copy and
// paste of sections and tracks on the clipboard), a right-drag offers the track's output as a
// data source. Every gesture shows a preview and ends in one commit through the editor model:
// one "track edit" step on the undo manager.
//
// Sprites and geometry are in points with y up (the events are flipped on the way in, the
// painter in each draw callback); the geometry is rebuilt only when flagged, never per frame.
// Threads: a widget (main): gestures, commits, drawing; the model's track callbacks reach it on
// main.
#include "control/routing/panels/DSDragSourceView.h"
#include "plugins/sequencing/models/DataLooperTrackValue.h"
#include "plugins/timing/views/PLWaveformFlippedView.h"

#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"

#include <QLabel>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class CMVMTLDrawObject;
class DataLooperRecorder;
class DataLooperTrack;
class DataLooperTrackEditorModel;
class DataLooperEngine;
class PLButton;
class PLPopUpButton;
class PLSliderControl;
class PLSprite;
class PLUndoManager;
class QLabel;

class DataLooperTrackEditor : public PLWaveformFlippedView<DSDragSourceView> {
public:
    explicit DataLooperTrackEditor(QWidget* parent = nullptr, PLUndoManager* undo = nullptr);
    ~DataLooperTrackEditor() override;

    void setTrack(const std::shared_ptr<DataLooperTrack>& track);
    std::shared_ptr<DataLooperTrack> track() const;
    // The looper, for its beats per measure and its snapping option.
    void setRecorder(const std::weak_ptr<DataLooperEngine>& recorder);
    std::shared_ptr<DataLooperTrackEditorModel> editorModel() const { return model_; }

    bool snapToWarpPoints() const;
    void setSnapToWarpPoints(bool snap);
    void setUIItemDescription(const QString& description);

    // "snapWarp", "edPUB", "edSli"; loading drops the editor's undo steps.
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

    // ---- the samples and warp points drawn now (the gesture's preview while one runs)
    DataLooperTrackValues displayedVals() const;
    DataLooperTrackValues displayedWarps() const;
    // The region rectangles (points, y up) and the background the edit area is drawn in.
    QRectF topTrackRect() const;
    QRectF editAreaRect() const;
    QRectF bottomTrackRect() const;
    QColor editAreaBackground() const;

    // ---- controls
    void pubUsed();
    void editorValueSliderUsed();
    PLPopUpButton* editorModePUB() const { return editorModePUB_; }
    PLSliderControl* editorValueSlider() const { return editorValueSlider_; }
    PLButton* trackLockButton() const { return trackLockButton_; }

    // ---- the menu (the section under the last right-click in the edit area)
    void openContextualMenu();
    void copyThisSection(std::optional<std::pair<double, double>> section);
    void copyEntireTrack();
    void pasteByInserting();
    void pasteByReplacingSection(std::optional<std::pair<double, double>> section);
    void pasteByReplacingTrack();

    void prepareToBeDeleted() override;

protected:
    void updateSprites() override;
    void drawRect(QPainter& painter, const QRectF& dirty) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Gesture;
    void layOutControls();
    void modelChanged();
    void syncWarpSprites();
    void rebuildGeometry();
    void updateButtonStates();
    double beatsPerMeasure() const;
    bool blocked() const;
    void cancelPress();
    // A press, drag or release of a live editor without Control at the press.
    bool takesGesture(const PLSprite& sprite) const;
    // A gesture's release commits its preview; a drag only redraws it.
    void previewOrCommit(bool release);

    void topTrackSpriteAction(PLSprite& sprite);
    void editAreaSpriteAction(PLSprite& sprite);
    void bottomTrackSpriteAction(PLSprite& sprite);
    void warpLineSpriteAction(PLSprite& sprite);
    void drawTopTrack(QPainter& painter);
    void drawEditArea(QPainter& painter);
    void drawBottomTrack(QPainter& painter);
    void drawWarpLine(PLSprite& sprite, QPainter& painter);

    std::shared_ptr<DataLooperTrackEditorModel> model_;
    std::weak_ptr<DataLooperEngine> recorder_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);   // callbacks hold it weakly

    QPointer<QLabel> editorModePUBLabel_;
    QPointer<PLPopUpButton> editorModePUB_;
    QPointer<PLButton> trackLockButton_;
    QPointer<PLSliderControl> editorValueSlider_;
    std::weak_ptr<PLSprite> topTrackSprite_, editAreaSprite_, bottomTrackSprite_;
    QList<std::shared_ptr<PLSprite>> warpLineSprites_;   // in warp-point order; the manager owns them too

    // Main thread only.
    bool snapToWarpPoints_ = false;
    bool trackValsVBONeedsUpdate_ = true;
    std::unique_ptr<Gesture> gesture_;
    std::shared_ptr<CMVMTLDrawObject> trackValsVBO_, trackMeasureLinesVBO_, trackBeatShadingVBO_, trackHLinesVBO_;
    QColor bakedEditAreaClearColor_;
    QPointF lastRightClick_;   // edit-area press of the open menu
};
