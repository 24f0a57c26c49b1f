#pragma once
// A window of tabs, each the content view of a DragTabViewController (held weakly), sorted by
// their desired indexes. Its snapshot is {"tlFrm": the frame's rectangle string, top-left
// origin}; findWindowMatchingSnapshot finds a live window by it. The window never owns a
// controller's view: it hands it back (unparented) when the tab leaves.
//
// Threads: main only.
#include <QList>
#include <QPointer>
#include <QRect>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class DragTabViewController;
class QTabWidget;

class DragTabWindow : public QWidget {
public:
    static DragTabWindow* createWithFrame(const QRect& frame);
    static DragTabWindow* createWithSnapshot(const QVariantMap& snapshot);   // null for a bad one
    static DragTabWindow* findWindowMatchingSnapshot(const QVariantMap& snapshot);
    static DragTabWindow* findWindowMatchingFrame(const QRect& frame);
    static QList<DragTabWindow*> allWindows();
    static QString rectString(const QRect& rect);   // "{{x, y}, {w, h}}"

    ~DragTabWindow() override;

    QVariantMap createSnapshot() const;

    // Adds the controller's tab: last, renumbering every controller's desired index to its
    // position; or, without renumbering, sorted in by its desired index.
    void addController(const std::shared_ptr<DragTabViewController>& controller, bool resetDesiredIndices = true);
    // Takes the tab out (the controller keeps this window as its last frame); an empty window
    // closes when asked to.
    void removeController(DragTabViewController* controller, bool closeIfEmpty = true, bool resetDesiredIndices = true);
    void removeAllControllersAndClose();
    void selectController(DragTabViewController* controller);
    std::shared_ptr<DragTabViewController> selectedController() const;
    QList<std::shared_ptr<DragTabViewController>> controllers() const;
    qint64 indexOfController(const DragTabViewController* controller) const;   // -1 when absent
    void sortControllers();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit DragTabWindow(const QRect& frame);
    void _rebuildTabs();
    void _tabCloseRequested(int index);

    QTabWidget* tabs_ = nullptr;   // child
    QList<std::weak_ptr<DragTabViewController>> controllers_;
    bool rebuilding_ = false;
};
