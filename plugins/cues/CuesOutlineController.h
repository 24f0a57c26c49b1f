#pragma once
// The cue list's outline as its plugin shows it: the view, its model over the host's sorted and
// filtered cues (groups expand to their sub-cues), what every column shows and which cell each
// row gets, the commit of an edit and the keys; the mouse (a data-source drag of a cue's target:
// CuesOutlineMouse), the media and context menus (CuesOutlineMenus) and drag and drop (cues moved
// or copied within and between lists as "CueValueDragType" snapshots, clips dropped from the
// media bin: CuesOutlineDrops) are classes of their own it forwards to.
//
// The plugin makes one with its host interface, puts view() in its panel and calls reloadOutline()
// whenever its cues or settings change. The controller holds the host by reference: the plugin
// owns the controller and destroys it first. The view is destroyed with the controller.
//
// Threads: main only; reloadOutline may be called from any thread (it is sent to main).
#include "plugins/cues/CuesOutlineDrops.h"
#include "plugins/cues/CuesOutlineHost.h"
#include "plugins/cues/CuesOutlineMenus.h"
#include "plugins/cues/CuesOutlineMouse.h"
#include "plugins/cues/PLNSCuesOutlineView.h"

#include "platform/foundation/PLObserverToken.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QVariant>

#include <memory>

class CuesOutlineCells;
class QMenu;
class QMimeData;

class CuesOutlineController : public PLNSCuesOutlineViewDelegate {
public:
    enum Column {
        ButtonColumn = 0,
        NameColumn = 1,
        TimeColumn = 2,
        ValueColumn = 3,   // the media menu and Return on a sub-cue rely on this index
        TargetNameColumn = 4,
        EnableColumn = 5,
        LockColumn = 6,
        FadeTimeColumn = 7,
        DataSourceColumn = 8,
        ColumnCount
    };
    static constexpr const char* kCueDragType = CuesOutlineDrops::kCueDragType;
    static constexpr const char* kFileDragType = CuesOutlineDrops::kFileDragType;

    using CuePtr = CuesOutlineHost::CuePtr;

    explicit CuesOutlineController(CuesOutlineHost& host, QWidget* parent = nullptr);
    ~CuesOutlineController() override;
    CuesOutlineController(const CuesOutlineController&) = delete;
    CuesOutlineController& operator=(const CuesOutlineController&) = delete;

    PLNSCuesOutlineView* view() const { return view_.data(); }
    CuesOutlineCells* cells() const { return cells_; }

    // Rebuilds the rows from the host; expanded groups stay expanded. Any thread.
    void reloadOutline();
    // The theme's table font to the value cells; the outline reloads.
    void tableRedrawNotification();

    // ---- rows
    CuePtr cueAtIndex(const QModelIndex& index) const;
    QModelIndex indexOfCue(const CueValue* cue, int column = 0) const;
    // The rows acted on: the selected ones, else the row last right-clicked; in row order.
    QList<CuePtr> cuesActedOn() const;
    QList<CuePtr> selectedCues() const { return _selectedCues(); }
    // The cue's row alone, scrolled into view.
    void selectCue(const CuePtr& cue);
    // Exactly these cues' rows.
    void selectCues(const QList<CuePtr>& cues);

    // ---- values and cells
    QVariant objectValue(int column, const CuePtr& cue) const;
    void setObjectValue(const QVariant& value, int column, const CuePtr& cue);
    struct CellLooks {
        int cell = 0;   // CuesOutlineCells::Cell
        bool editable = false;
        bool selectable = true;
        QString placeholder;
        bool bordered = false;
        QStringList menuTitles;
        QVariantList menuEnabled;   // per title: chosen it can be
        QColor fill, text, frame;   // the jump button
    };
    CellLooks cellFor(int column, const CuePtr& cue) const;
    qint64 timeCellEditMode() const { return timeCellEditMode_; }

    // ---- drags (CuesOutlineDrops)
    QMimeData* writeItems(const QList<CuePtr>& cues) { return drops_.writeItems(cues); }
    // A proposed drop onto `item` (none: between or below top-level rows) at `childIndex`; the
    // answer in the operation bits of CuesOutlineRules.
    int validateDrop(const QMimeData* data, const CuePtr& item, int childIndex, int mask) const
    {
        (void)childIndex;
        return drops_.validateDrop(data, item, mask);
    }
    // Carries a drop out, then resorts, reloads and selects what it made; `copy` when the drag
    // asked for copies. False when declined.
    bool acceptDrop(const QMimeData* data, const CuePtr& item, int childIndex, bool copy);
    QList<CuePtr> localDragCues() const { return drops_.localDragCues(); }

    // The receiver snapshots a data-source drag of the cue offers, by receiver class; empty for no
    // drag (no target, a media cue).
    QVariantMap dataSourceDragDict(const CuePtr& cue) const;
    void startDSDrag(const QPoint& viewportPos);

    // The media menu of a media cue (the "<Eject>" item first); chosen items apply to that cue.
    QMenu* makeMediaMenu(const CuePtr& cue);
    // An item with a path, or "<Eject>" (a null path): applied to the cue whose menu was open.
    void fileMenuUsed(const QString& path, const QString& title);

    // ---- PLNSCuesOutlineViewDelegate
    void outlineViewMouseDown(PLNSOutlineView* view, QMouseEvent* event) override;
    bool outlineViewShouldMouseDown(PLNSCuesOutlineView* view, QMouseEvent* event) override;
    bool outlineViewMouseDragged(PLNSCuesOutlineView* view, QMouseEvent* event) override;
    void outlineViewRightMouseDragged(PLNSCuesOutlineView* view, QMouseEvent* event) override;
    void outlineViewMouseUp(PLNSCuesOutlineView* view, QMouseEvent* event) override;
    bool outlineViewShouldRightMouseDown(PLNSCuesOutlineView* view, QMouseEvent* event) override;
    bool outlineViewShouldRightMouseUp(PLNSCuesOutlineView* view, QMouseEvent* event) override;
    bool outlineViewReturnKeyPressed(PLNSCuesOutlineView* view, QKeyEvent* event) override;
    bool outlineViewDeleteKeyPressed(PLNSCuesOutlineView* view, QKeyEvent* event) override;
    bool outlineViewShouldLeftArrow(PLNSCuesOutlineView* view, QKeyEvent* event) override;
    bool outlineViewShouldRightArrow(PLNSCuesOutlineView* view, QKeyEvent* event) override;
    void outlineViewWillEditTableColumn(PLNSCuesOutlineView* view, int column, const QModelIndex& item) override;

    bool actingAsDSDragSource() const { return mouse_.actingAsDSDragSource(); }

private:
    class Model;
    friend class Model;

    void _reloadNow();
    void _refreshTimeColumnTimecodeCell();   // its rate, and timecode exactly in SMPTE mode
    void _reloadSoon();   // posted, also from main
    void _reloadAfterCommitSelectingCue(const CuePtr& cue, const QList<CuePtr>& selectionBefore);
    QList<CuePtr> _selectedCues() const;
    bool _isCurrent(const CueValue* cue) const;
    void _selectionDidChange();
    bool _shiftSelected(QKeyEvent* event, double sign);

    CuesOutlineHost& host_;
    QPointer<PLNSCuesOutlineView> view_;
    Model* model_ = nullptr;
    CuesOutlineCells* cells_ = nullptr;
    PLObserverToken redrawObserver_;
    PLObserverToken learnObserver_;

    qint64 timeCellEditMode_ = -1;
    CuesOutlineDrops drops_{host_};
    CuesOutlineMenus menus_{*this, host_};   // also the row last right-clicked
    CuesOutlineMouse mouse_{*this, host_, menus_};
    std::shared_ptr<char> life_ = std::make_shared<char>(0);
};
