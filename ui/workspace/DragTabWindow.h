#pragma once
// A window of tabs: an ordered list of DragTabViewControllers (held weakly; each names this
// window as its dragTabWindow), one of them selected and its content view shown in the content
// area, and the tab strip (DragTabDestView) along the bottom edge. A window closes when its last
// tab is removed with closing.
//
// A modular window (snapping, attached groups, collapse, staying on screen, the window lock):
// its content view, a DragTabWindowContentView, draws the title bar with the title of the selected
// tab and the inspect, preview and close buttons (close closes the selected tab, not the window). The strip and the shown tab view are children of
// the window above that content view, laid out by its expanded size (clipped away while collapsed).
//
// Snapshot: the content view's layout snapshot: "tlFrm" (relative to the top-left corner of the
// viable main-screen frame), "clps"/"exSz" while collapsed. Geometry for a window w x h: title bar
// 15 high at the top, strip (3, h - 15, w - 21, 12), content area (5, 17, w - 10, h - 34).
//
// Threads: main, except selectController and setTitle (they hop to main) and the list's
// readers (controllers(), indexOfController), which take the list lock.
#include "ui/workspace/windows/ModularWindow.h"
#include "ui/workspace/windows/ModularWindowContentView.h"
#include "ui/workspace/windows/WindowLayoutWindow.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <mutex>

class DragTabViewController;
class DragTabDestView;
class DragTabWindow;

// The chrome of a drag-tab window, and the store and restore of every drag-tab window at once.
class DragTabWindowContentView : public ModularWindowContentView {
public:
    explicit DragTabWindowContentView(QWidget* parent = nullptr);

    // The snapshots of the live drag-tab windows, in registry order.
    static QVariantList createAllWindowSnapArray();
    // Matches a stored list of window snapshots with the open windows (see WindowLayoutMatching).
    static void loadAllWindowSnapArray(const QVariant& stored);

    SpritePtr inspectSprite() const { return inspectSprite_; }
    SpritePtr previewPopoverSprite() const { return previewSprite_; }
    SpritePtr closeWindowSprite() const { return closeSprite_; }
    // Places and shows or hides the title-bar buttons after the window's state changed.
    void updateButtonSprites();

protected:
    void updateSprites() override;

private:
    DragTabWindow* dragTabWindow() const;
    void drawCloseWindowSprite(PLSprite& sprite, QPainter& painter);
    void drawInspectSprite(PLSprite& sprite, QPainter& painter);
    void drawPreviewPopoverSprite(PLSprite& sprite, QPainter& painter);
    void closeWindowSpriteAction(PLSprite& sprite);
    void inspectSpriteAction(PLSprite& sprite);

    SpritePtr inspectSprite_, previewSprite_, closeSprite_;
};

class DragTabWindow : public ModularWindow, public WindowLayoutWindow {
public:
    static const QString& selectedTabChangedNotification();   // "DragTabWindowSelectedTabChanged"

    static DragTabWindow* create();                               // (0, 0, 80, 60)
    static DragTabWindow* createWithFrame(const QRect& frame);
    static DragTabWindow* createWithSnapshot(const QVariantMap& snapshot);   // null for a bad one
    static DragTabWindow* findWindowMatchingSnapshot(const QVariantMap& snapshot);
    static DragTabWindow* findWindowMatchingFrame(const QRect& frame);
    static QList<DragTabWindow*> allWindows();   // live (not closing) windows, oldest first
    static QString rectString(const QRect& rect);   // "{{x, y}, {w, h}}"
    // The screen frame a snapshot places a window at (its expanded size when collapsed); empty
    // when unusable.
    static QRect frameFromSnapshot(const QVariantMap& snapshot);

    ~DragTabWindow() override;

    QString description() const;   // "<DTWindow %@>"
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

    // Insert at the end / at an index (beyond the end appends). With resetDesiredIndices every
    // tab's desired index becomes its position, else the list is sorted by desired index.
    void addController(const std::shared_ptr<DragTabViewController>& controller, bool resetDesiredIndices = true);
    void insertController(const std::shared_ptr<DragTabViewController>& controller, int index, bool resetDesiredIndices = true);
    void removeController(DragTabViewController* controller, bool closeIfEmpty = true, bool resetDesiredIndices = true);
    void removeAllControllers();
    void removeAllControllersAndClose() override;
    void selectController(DragTabViewController* controller);
    void inspectSelectedController();
    void updateMinControllerSize();
    QRect selectedControllerRect() const;
    void setTitle(const QString& title);

    std::shared_ptr<DragTabViewController> selectedController() const;
    QList<std::shared_ptr<DragTabViewController>> controllers() const;
    std::shared_ptr<DragTabViewController> controllerAt(qsizetype index) const;
    qint64 indexOfController(const DragTabViewController* controller) const;   // -1 when absent
    void sortControllers();   // by desired index; refreshes the strip
    void _resetDesiredIndices();
    DragTabDestView* tabView() const { return tabView_; }
    bool closing() const { return closing_; }
    DragTabWindowContentView* dragTabContentView() const;
    // The close button: closes the selected tab (the window with its last), unless windows are locked.
    void closeSelectedTab();

    // ---- WindowLayoutWindow
    QVariantMap layoutSnapshot() const override { return createSnapshot(); }
    void loadLayoutSnapshot(const QVariantMap& snapshot) override { loadSnapshot(snapshot); }
    bool isADragTabWindow() const override { return true; }

    // Title-bar button rectangles (window coordinates).
    QRect closeButtonRect() const;
    QRect inspectButtonRect() const;
    QRect previewButtonRect() const;
    bool inspectButtonShown() const { return inspectShown_; }
    bool previewButtonShown() const { return previewShown_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    explicit DragTabWindow(const QRect& frame);
    void _selectOnMain(DragTabViewController* controller);
    void _tabsChanged();
    void _closeNow();
    void _layoutChildren();
    QSize expandedSize() const;   // the window's size, or the size it has when expanded

    DragTabDestView* tabView_ = nullptr;   // child
    mutable std::mutex listLock_;          // a leaf: the list only
    QList<std::weak_ptr<DragTabViewController>> controllers_;
    std::weak_ptr<DragTabViewController> selected_;
    QPointer<QWidget> shownView_;
    bool inspectShown_ = false;
    bool previewShown_ = false;
    bool closing_ = false;
};
