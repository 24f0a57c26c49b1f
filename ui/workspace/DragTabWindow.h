#pragma once
// A window of tabs: an ordered list of DragTabViewControllers (held weakly; each names this
// window as its dragTabWindow), one of them selected and its content view shown in the content
// area, the tab strip (DragTabDestView) along the bottom edge and our own title bar along the
// top (title of the selected tab, inspect, preview and close buttons; the close button closes
// the selected tab, not the window). A window closes when its last tab is removed with closing.
//
// Snapshot: {"tlFrm": the frame as a rectangle string, relative to the top-left corner of the
// primary screen's available area}. Geometry for a window w x h: title bar 15 high at the top,
// strip (3, h - 15, w - 21, 12), content area (5, 17, w - 10, h - 34).
//
// For now a plain frameless top-level QWidget: the modular window (snapping, collapse, stay on
// screen) replaces the base class and the title-bar drawing here once it is in the tree.
//
// Threads: main, except selectController and setTitle (they hop to main) and the list's
// readers (controllers(), indexOfController), which take the list lock.
#include <QList>
#include <QPointer>
#include <QRect>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <mutex>

class DragTabViewController;
class DragTabDestView;

class DragTabWindow : public QWidget {
public:
    static const QString& selectedTabChangedNotification();   // "DragTabWindowSelectedTabChanged"

    static DragTabWindow* create();                               // (0, 0, 80, 60)
    static DragTabWindow* createWithFrame(const QRect& frame);
    static DragTabWindow* createWithSnapshot(const QVariantMap& snapshot);   // null for a bad one
    static DragTabWindow* findWindowMatchingSnapshot(const QVariantMap& snapshot);
    static DragTabWindow* findWindowMatchingFrame(const QRect& frame);
    static QList<DragTabWindow*> allWindows();   // live (not closing) windows
    static QString rectString(const QRect& rect);   // "{{x, y}, {w, h}}"
    // Frames in snapshots are relative to the primary screen's available top-left.
    static QRect frameFromSnapshot(const QVariantMap& snapshot);   // empty when unusable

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
    void removeAllControllersAndClose();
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

    // Title-bar button rectangles (window coordinates).
    QRect closeButtonRect() const;
    QRect inspectButtonRect() const;
    QRect previewButtonRect() const;
    bool inspectButtonShown() const { return inspectShown_; }
    bool previewButtonShown() const { return previewShown_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    explicit DragTabWindow(const QRect& frame);
    void _selectOnMain(DragTabViewController* controller);
    void _tabsChanged();
    void _closeNow();

    DragTabDestView* tabView_ = nullptr;   // child
    mutable std::mutex listLock_;          // a leaf: the list only
    QList<std::weak_ptr<DragTabViewController>> controllers_;
    std::weak_ptr<DragTabViewController> selected_;
    QPointer<QWidget> shownView_;
    bool inspectShown_ = false;
    bool previewShown_ = false;
    bool closing_ = false;
    QPoint dragAnchor_;   // window move by the title bar and empty areas
    bool moving_ = false;
};
