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
#include "ui/controls/render-views/ThreadedCallbackSpriteView.h"

#include "media/library/PLFile.h"
#include "platform/foundation/NotificationCenter.h"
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
    static constexpr const char* kFileDragType = "com.palund.PLFileDragType";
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

    // ---- layout
    struct LayoutInput {
        double width = 0;            // the view's width
        double scrollerWidth = 0;    // the vertical scroller's width, 0 without one
        double visibleHeight = 0;    // the scroll view's content height
        int fileCount = 0;
        int receiverCount = 0;       // trigger rows
        bool autoSize = true;
        int columns = 6;
        int displayMode = 2;
        double iconAspectRatio = 0.64;
        double titlePointSize = 11;
        double previousCellHeight = 0;   // kept for an unknown display mode
    };
    struct Layout {
        int columns = 1;
        double cellWidth = 0;
        double cellHeight = 15;
        int rows = 1;
        double gridHeight = 0;
        int cellCount = 0;
    };
    static Layout computeLayout(const LayoutInput& in);
    // The cell's rectangle in view coordinates (row 0 at the top).
    static QRectF cellRect(int index, const Layout& layout);
    // The title strip's height of a cell.
    static double titleStripHeight(double titlePointSize) { return titlePointSize + 2; }
    // A clip's title in a cell `width` wide: up to two lines, the second elided in the middle.
    static QStringList titleLines(const QString& title, const QFont& font, double width);
    // The clips' titles as the cells draw them (main thread).
    QList<ShownTextEntry> shownTexts() const override;
    // The point size of the title font of the colour dictionary, 11 without one.
    static double titlePointSize(const QVariantMap& colorDict);
    // The layout pass: columns, cell size, the grid's height and its cells.
    void resizeView();
    Layout currentLayout() const { return layout_; }

    // ---- scroll position: 0 the top, 1 the bottom
    // From the document height, the visible height and the visible top.
    static double scrollPositionFor(double documentHeight, double clipHeight, double clipTop);
    // The visible top that shows position p (clamped to 0..1).
    static double clipTopFor(double documentHeight, double clipHeight, double position);
    double scrollPosition() const;
    void setScrollPosition(double position);

    // ---- drawing helpers
    // What a row receiver's label says: the last component of a key, OSC or MIDI source (a
    // note's name when natural note names are on), else the whole address.
    static QString receiverLabelText(int sourceKind, const QString& sourceAddress, int midiStatus,
                                     bool useNaturalNoteNames);
    struct LabelBox {
        QRectF box;
        double fontSize = 0;
        double subFontSize = 12;
        QPointF textOrigin;      // baseline-top of the text line, view coordinates (y down)
        QPointF subtextOrigin;
    };
    // The label box of a row receiver over a cell; `measure` gives the size of the text (or the
    // subtext) at a font size.
    static LabelBox receiverLabelBox(const QRectF& cell, bool hasText, bool hasSubtext,
                                     const std::function<QSizeF(double fontSize, bool subtext)>& measure);
    // The tooltip of a file: its name and the last component of its path.
    static QString toolTipForFile(const PLFilePtr& file);

    // ---- hit tests and drops
    // The first unlocked cell holding the point, or null (also once deleted).
    std::shared_ptr<PLSprite> fileSpriteAtPoint(const QPointF& point) const;
    int indexOfSprite(const PLSprite* sprite) const;
    // Where a drop lands in the combined view: the page number among `pageCount` pages and the
    // index within it, from the boundaries of the pages' cells.
    struct PageIndex {
        int page = 0;
        qint64 index = 0;
    };
    static PageIndex pageIndexForGridIndex(const QList<qint64>& lineBreaks, int pageCount, qint64 gridIndex);
    // The drop index before which a drop at `x` over the cell lands.
    static qint64 proposedDropIndexFor(int cellIndex, const QRectF& cellRect, double x);
    qint64 proposedDropIndex() const { return proposedDropIndex_; }
    bool draggingEntered() const { return draggingEntered_; }
    // The drag data of clip paths (the drag type and text/uri-list).
    static QMimeData* mimeDataForPaths(const QStringList& paths);
    // Paths of a drop: file URLs' paths, else the clip paths, else a URL's text; `ok` false when
    // a URL was offered but could not be read.
    static QStringList pathsFromMimeData(const QMimeData* mime, bool* ok);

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
    QMenu* menuForPoint(const QPointF& point);
    void inspectView();

    // ---- context-menu commands
    void duplicateSelectedFilesAction();
    void deletedSelectedFiles();
    void revealInFinder();
    void revealErrorLogInFinder();
    void addToFavoritesUsed();
    void writeSelectedFilesToDisk();
    // Writes `files` into a collection file at `path` (".fcol" added when missing); false when
    // the write failed.
    static bool writeCollection(const PLFileArray& files, const QString& path, QString* finalPath);
    void loadFilesFromDiskMenuUsed();
    void addFilesMenuUsed(const QString& path);
    void sortByNameAction();
    void sortByPathAction();
    void sortByDateAction();
    void trimAllEmptyFiles();
    void trimEmptyFilesAtClickedIndex();
    // Tag 0: the automatic item; otherwise a column count.
    void columnsMenuUsed(int tag, bool automatic);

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
    void drawRect(QPainter& painter, const QRectF& dirty) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class ModelDelegate;
    void drawFileSprite(PLSprite& sprite, QPainter& painter);
    void drawFile(QPainter& painter, const PLFilePtr& file, const QRectF& rect);
    void drawTriggerOverlay(QPainter& painter, const QString& text, const QString& subtext, const QRectF& rect);
    void startClipDrag(int actionIndex);
    void userSelectionDidChange();
    void clearDropState();
    void reloadOnMain();
    void updateQuantizedTriggerButtonVisibility();
    void fillContextMenu(QMenu* menu);
    QMenu* fileSubmenu(const QString& title, const PLFileArray& folders, qint64 depth, QWidget* parent);
    void sortMedia(const PLFileLessThan& lessThan);
    bool selectionIsEmpty() const { return selectedIndexes_.isEmpty(); }
    PLFilePtr cellFile(int index) const;
    PLFileArray selectionOrClickedFiles();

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
    qint64 proposedDropIndex_ = -1;
    bool draggingEntered_ = false;
    bool contextualMenuInUse_ = false;
    int previousQuantizationMode_ = 0;
    std::atomic<bool> reloadQueued_{false};
};
