#pragma once
// The clip grid of a media bin: one cell per clip of the shown page (or of the combined view of
// several pages), laid out from the column settings and the view's width, drawn in the media-bin
// theme colours, with the row-receiver labels, the drop marker and the tooltips. A plain click
// triggers a clip, modifier clicks and drags select, a drag of selected clips carries their paths
// out, files and clip paths dropped on it go into the page under the pointer, and its context
// menu runs the file commands. The model (MediaBrowserTriggerViewModel) holds the clips, the
// triggers, receivers and senders; the view is its delegate and keeps the widgets: the grid and
// its pane (search field, step buttons, layer, pages and quantisation pop-ups and the
// quantised-trigger button).
//
// Threads: a widget, made, laid out, drawn and torn down on the main thread, where every
// operation here runs unless said. The draw pass (the shared sprite draw thread, at most 20 Hz)
// refreshes the trigger-row states and asks main for a paint. The model's delegate calls may come
// from any thread; they set atomics or queue work on main.
#include "ui/controls/ShownText.h"
#include "browser/MBTriggerGridDragDrop.h"
#include "browser/MBTriggerGridMenu.h"
#include "browser/MBTriggerGridPainter.h"
#include "browser/models/MBGridGeometry.h"
#include "browser/models/MBGridPageEdits.h"
#include "ui/controls/render-views/ThreadedCallbackSpriteView.h"

#include "media/library/PLFile.h"
#include "platform/foundation/PLObserverToken.h"
#include "platform/foundation/PLSeam.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

class Layer;
class MBColorManager;
class MediaBrowserTriggerViewModel;
class MirxObject;
class PLButton;
class PLNSSearchField;
class PLPopUpButton;
class PLSprite;
class QMenu;
class QMimeData;
class QScrollArea;

// What the grid asks of the workspace inspector's Files tab (a folder above it); set by whoever
// makes the tab; unset, the link to the file inspector does nothing. Main thread.
namespace MBGridSeams {
// Whether the Files tab exists and its window is shown.
inline const PLSeam<bool()> fileInspectorVisible{"MediaBrowserGrid.fileInspectorVisible"};
// The window brought up with the Files tab selected (the inspect command).
inline const PLSeam<void()> showFileInspector{"MediaBrowserGrid.showFileInspector"};
// The Files tab's inspected files, in order.
inline const PLSeam<PLFileArray()> inspectedFiles{"MediaBrowserGrid.inspectedFiles"};
// The Files tab selected and showing exactly these files (other inspections ended).
inline const PLSeam<void(const PLFileArray& files)> inspectFiles{"MediaBrowserGrid.inspectFiles"};
// Its browser table loses its selection.
inline const PLSeam<void()> deselectFileInspector{"MediaBrowserGrid.deselectFileInspector"};
} // namespace MBGridSeams

class MediaBrowserTriggerView : public ThreadedCallbackSpriteView, public ShownTextSource {
public:
    // The drag type of clip paths: a property-list array of path strings.
    static constexpr const char* kFileDragType = MBTriggerGridDragDrop::kFileDragType;
    // The name of the bin's shared inspector (the options inspector registers under it).
    static constexpr const char* kInspectorClassName = "MediaBrowserInspector";

    explicit MediaBrowserTriggerView(QWidget* parent = nullptr);
    ~MediaBrowserTriggerView() override;

    std::shared_ptr<MediaBrowserTriggerViewModel> model() const { return model_; }
    // After the plugin and the pane are set up: the model builds its entries, menus and
    // observers and reloads.
    void awakeFromNib();

    // The grid inside its scroll view, under the row of controls; made once, owned by the caller
    // (the grid becomes its child).
    QWidget* pane();
    QScrollArea* scrollView() const;
    PLNSSearchField* searchField() const;
    PLButton* playNextButton() const;
    PLButton* playPrevButton() const;
    PLButton* playRandButton() const;
    PLPopUpButton* pagesPopUpButton() const;
    PLPopUpButton* layerPopUpButton() const;
    PLPopUpButton* quantizationPopUpButton() const;
    PLButton* quantizedTriggerButton() const;

    // ---- forwarded to the model
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    void prepareToBeDeleted() override;
    void prepareDataSources();
    void setUIItemDescription(const QString& description);
    void setCurrentLayer(const std::shared_ptr<Layer>& layer);

    // ---- class-wide: the theme and the shared inspector
    // The media-bin colour dictionary: the standard theme's "mediaBinColorDict" overlaid with the
    // stored theme; lives for the process, edited in place by the colour manager.
    static QVariantMap& _mediaBrowserColorDict();
    static MBColorManager* _mediaBrowserColorManager();
    static void inspectThisObject(const std::shared_ptr<MirxObject>& object);
    static void uninspectThisObject(const std::shared_ptr<MirxObject>& object);
    static void uninspectAll();

    // ---- layout (MBGridGeometry's, here for the grid's callers)
    using LayoutInput = MBGridGeometry::LayoutInput;
    using Layout = MBGridGeometry::Layout;
    static Layout computeLayout(const LayoutInput& in) { return MBGridGeometry::computeLayout(in); }
    static QRectF cellRect(int index, const Layout& layout) { return MBGridGeometry::cellRect(index, layout); }
    static double titleStripHeight(double titlePointSize) { return MBGridGeometry::titleStripHeight(titlePointSize); }
    static QStringList titleLines(const QString& title, const QFont& font, double width)
    {
        return MBTriggerGridPainter::titleLines(title, font, width);
    }
    // The clips' titles as the cells draw them (main thread).
    QList<ShownTextEntry> shownTexts() const override { return painter_.shownTexts(); }
    static double titlePointSize(const QVariantMap& colorDict) { return MBTriggerGridPainter::titlePointSize(colorDict); }
    // The layout pass: columns, cell size, the grid's height and its cells.
    void resizeView();
    Layout currentLayout() const { return layout_; }

    // ---- scroll position: 0 the top, 1 the bottom
    static double scrollPositionFor(double documentHeight, double clipHeight, double clipTop)
    {
        return MBGridGeometry::scrollPositionFor(documentHeight, clipHeight, clipTop);
    }
    static double clipTopFor(double documentHeight, double clipHeight, double position)
    {
        return MBGridGeometry::clipTopFor(documentHeight, clipHeight, position);
    }
    double scrollPosition() const;
    void setScrollPosition(double position);

    // ---- drawing helpers (the painter's)
    static QString receiverLabelText(int sourceKind, const QString& sourceAddress, int midiStatus,
                                     bool useNaturalNoteNames)
    {
        return MBTriggerGridPainter::receiverLabelText(sourceKind, sourceAddress, midiStatus, useNaturalNoteNames);
    }
    using LabelBox = MBTriggerGridPainter::LabelBox;
    static LabelBox receiverLabelBox(const QRectF& cell, bool hasText, bool hasSubtext,
                                     const std::function<QSizeF(double fontSize, bool subtext)>& measure)
    {
        return MBTriggerGridPainter::receiverLabelBox(cell, hasText, hasSubtext, measure);
    }
    static QString toolTipForFile(const PLFilePtr& file) { return MBTriggerGridPainter::toolTipForFile(file); }

    // ---- hit tests and drops
    // The first unlocked cell holding the point, or null (also once deleted).
    std::shared_ptr<PLSprite> fileSpriteAtPoint(const QPointF& point) const;
    int indexOfSprite(const PLSprite* sprite) const;
    using PageIndex = MBGridGeometry::PageIndex;
    static PageIndex pageIndexForGridIndex(const QList<qint64>& lineBreaks, int pageCount, qint64 gridIndex)
    {
        return MBGridGeometry::pageIndexForGridIndex(lineBreaks, pageCount, gridIndex);
    }
    static qint64 proposedDropIndexFor(int cellIndex, const QRectF& cellRect, double x)
    {
        return MBGridGeometry::proposedDropIndexFor(cellIndex, cellRect, x);
    }
    qint64 proposedDropIndex() const { return dragDrop_.proposedDropIndex(); }
    bool draggingEntered() const { return dragDrop_.draggingEntered(); }
    static QMimeData* mimeDataForPaths(const QStringList& paths) { return MBTriggerGridDragDrop::mimeDataForPaths(paths); }
    static QStringList pathsFromMimeData(const QMimeData* mime, bool* ok)
    {
        return MBTriggerGridDragDrop::pathsFromMimeData(mime, ok);
    }

    // ---- selection
    void deselectAll(bool byUser);
    void deselectIndex(int index);
    void selectAll(bool byUser);
    void selectIndexes(const QSet<int>& indexes, bool byExtendingSelection);
    void pruneSelectionToSpriteCount();
    QList<int> selectedIndexes() const;
    QList<int> proposedSelectedIndexes() const;
    PLFileArray selectedFiles() const;
    int mouseDownIndex() const { return mouseDownIndex_; }

    // ---- the link to the workspace's file inspector (bins in a window of their own)
    // Posted by the file inspector when its inspected files change; "byInspectorUserAction" in
    // the user info.
    static constexpr const char* kInspectedFilesDidChangeNotification = "PLInspectedFilesDidChangeNotification";
    static void _inspectedFilesDidChangeNotification(const QVariantMap& userInfo);
    static MediaBrowserTriggerView* followedBin();
    bool _isInOwnWindow() const;
    bool _isInOwnVisibleWindow() const;
    bool _selectionGestureInProgress() const;
    PLFileArray _selectedInspectableFiles() const;
    bool _isShowingAnyOfFiles(const PLFileArray& files) const;
    void _applyFileInspectorSelection(const PLFileArray& files);
    void _clearSelectionQuietly();
    void _becomeFollowedBinWithFiles(const PLFileArray* files);
    void inspectSelectedFiles();

    // ---- cell actions (the sprites' action callback) and the context menu
    void actionFileSprite(PLSprite& sprite);
    QMenu* menuForPoint(const QPointF& point) { return menu_.menuForPoint(point); }
    void inspectView();

    // ---- context-menu commands (the menu's and the page edits')
    void duplicateSelectedFilesAction() { menu_.duplicateSelectedFilesAction(); }
    void deletedSelectedFiles() { menu_.deletedSelectedFiles(); }
    void revealInFinder() { menu_.revealInFinder(); }
    void revealErrorLogInFinder() { menu_.revealErrorLogInFinder(); }
    void addToFavoritesUsed() { menu_.addToFavoritesUsed(); }
    void writeSelectedFilesToDisk() { menu_.writeSelectedFilesToDisk(); }
    static bool writeCollection(const PLFileArray& files, const QString& path, QString* finalPath)
    {
        return MBGridPageEdits::writeCollection(files, path, finalPath);
    }
    void loadFilesFromDiskMenuUsed() { menu_.loadFilesFromDiskMenuUsed(); }
    void addFilesMenuUsed(const QString& path) { menu_.addFilesMenuUsed(path); }
    void sortByNameAction() { pageEdits_.sortByName(); }
    void sortByPathAction() { pageEdits_.sortByPath(); }
    void sortByDateAction() { pageEdits_.sortByDate(); }
    void trimAllEmptyFiles() { pageEdits_.trimAllEmptyFiles(); }
    void trimEmptyFilesAtClickedIndex() { pageEdits_.trimEmptyFilesAt(mouseDownIndex_); }
    // Tag 0: the automatic item; otherwise a column count.
    void columnsMenuUsed(int tag, bool automatic) { menu_.columnsMenuUsed(tag, automatic); }

    // ---- the pane's controls
    void searchFieldUsed(const QString& text);
    void playNextButtonUsed();
    void playPrevButtonUsed();
    void playRandButtonUsed();
    void layerMenuUsed();
    void showLayersFromLayerMenu();
    void quantizationMenuUsed();
    void quantizedTriggerButtonUsed();

    // The pages the bin's pages table has selected (the combined view's pages, in order); set by
    // the plugin.
    void setSelectedPagesProvider(std::function<PLFileArray()> provider) { selectedPagesProvider_ = std::move(provider); }
    PLFileArray selectedPages() const;

    // ---- model delegate answers (any thread)
    bool hasVisibleView() const;

protected:
    void drawRect(QPainter& painter, const QRectF& dirty) override { painter_.drawRect(painter, dirty); }
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override { dragDrop_.dragEnterEvent(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { dragDrop_.dragMoveEvent(event); }
    void dragLeaveEvent(QDragLeaveEvent* event) override { dragDrop_.dragLeaveEvent(event); }
    void dropEvent(QDropEvent* event) override { dragDrop_.dropEvent(event); }

private:
    class ModelDelegate;
    // Its job classes share the grid's cells, selection and model.
    friend class MBTriggerGridPainter;
    friend class MBTriggerGridDragDrop;
    friend class MBTriggerGridMenu;

    void userSelectionDidChange();
    // The selection and the drag gestures end with a drag or a drop.
    void endSelectionGesture();
    void reloadOnMain();
    void updateQuantizedTriggerButtonVisibility();
    bool selectionIsEmpty() const { return selectedIndexes_.isEmpty(); }
    PLFilePtr cellFile(int index) const;

    std::shared_ptr<MediaBrowserTriggerViewModel> model_;
    std::shared_ptr<ModelDelegate> delegate_;
    PLObserverToken redrawObserver_;
    std::function<PLFileArray()> selectedPagesProvider_;

    QPointer<QWidget> pane_;
    QPointer<QScrollArea> scrollView_;
    QPointer<PLNSSearchField> searchField_;
    QPointer<PLButton> playNextButton_, playPrevButton_, playRandButton_, quantizedTriggerButton_;
    QPointer<PLPopUpButton> pagesPopUpButton_, layerPopUpButton_, quantizationPopUpButton_;

    // Main thread only.
    Layout layout_;
    PLFileArray cellFiles_;   // the visible clips the cells were laid out with
    QSet<int> selectedIndexes_;
    QSet<int> proposedSelectedIndexes_;
    bool startDragSelect_ = false;
    bool startDragMove_ = false;
    int mouseDownIndex_ = -1;
    bool contextualMenuInUse_ = false;
    int previousQuantizationMode_ = 0;
    std::atomic<bool> reloadQueued_{false};

    MBGridPageEdits pageEdits_{*model_, [this] { return selectedPages(); }};
    MBTriggerGridPainter painter_{*this};
    MBTriggerGridDragDrop dragDrop_{*this};
    MBTriggerGridMenu menu_{*this};
};
