#pragma once
// A title-bar accessory: a view of its own in a window's title bar, and for every tracked view a
// layout guide that always spans that view's horizontal extent mapped into the accessory view.
// Trackers follow their views' frame changes (event filters on the views and their ancestors) and
// are dropped once their view has gone.
// Under X11 the window manager owns the title bar: _titlebarViewForWindow finds none, so
// installInWindow attaches nothing (the window's changes are still followed). The tracking works
// wherever the accessory view is placed.
// Main thread only.
#include "ui/workspace/windows/WinTitlebarTracker.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>

class WinTitlebarView;

class WinTitlebarVC : public QObject {
public:
    explicit WinTitlebarVC(QObject* parent = nullptr);
    ~WinTitlebarVC() override;

    // Made on first use: a WinTitlebarView of (0, 0, 100, 28).
    WinTitlebarView* view();
    QWidget* installedWindow() const { return installedWindow_; }

    void installInWindow(QWidget* window);
    void uninstall();

    void trackView(QWidget* view);
    std::shared_ptr<WinTitlebarGuide> layoutGuideTrackingView(QWidget* view);
    void stopTrackingView(QWidget* view);
    const QList<std::shared_ptr<WinTitlebarTracker>>& trackers() const { return trackers_; }

    // The title-bar view of a window: none under X11.
    static QWidget* _titlebarViewForWindow(QWidget* window);
    std::shared_ptr<WinTitlebarTracker> _trackerForView(QWidget* view) const;

    void _updateTracker(const std::shared_ptr<WinTitlebarTracker>& tracker);
    void _updateAllTrackers();

protected:
    // After every tracker update: the view and its rect in the accessory (x, accessory y, width,
    // accessory height). For subclasses.
    virtual void trackedView(QWidget* view, const QRectF& mappedToRect);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _attachToTitlebar();
    void _windowChanged(bool isUpdate);
    void _viewFrameChanged(QWidget* changed);
    void watchFrames(QWidget* view);
    void dropTracker(const std::shared_ptr<WinTitlebarTracker>& tracker);

    QPointer<WinTitlebarView> view_;
    QPointer<QWidget> installedWindow_;
    QList<std::shared_ptr<WinTitlebarTracker>> trackers_;
    QList<QPointer<QWidget>> watched_;
};
