#pragma once
// How an item view takes its look from the nearest format supplier (ui/controls/theme): the
// clear colour is the supplier's background at the view's centre, and the kind's colours are
// read lazily (LazyTheming), again before the next paint once marked stale. A kind view draws on
// its render thread, which cannot ask widgets: the clear colour and stale colours are read on
// main before a render uses them, and a render without a clear colour asks main once.
//
// Threads: main, except requestClearColorOnce (the render thread). It reaches its view through
// UIItemThemingHost.
#include <QColor>
#include <QStringList>

#include <atomic>
#include <functional>

class FormatSupplier;
class LazyTheming;
class QWidget;

// What the theming asks of its view.
class UIItemThemingHost {
public:
    virtual ~UIItemThemingHost() = default;
    virtual QWidget* themedWidget() = 0;
    virtual bool themedViewRetired() const = 0;
    virtual QColor themedClearColor() const = 0;
    virtual void setThemedClearColor(const QColor& color) = 0;
    // The view's image was made with old colours: render it again. Any thread.
    virtual void themeDidChange() = 0;
};

class UIItemTheming {
public:
    // `host` owns this and outlives it.
    explicit UIItemTheming(UIItemThemingHost& host) : host_(host) {}
    UIItemTheming(const UIItemTheming&) = delete;
    UIItemTheming& operator=(const UIItemTheming&) = delete;

    // Once, at creation: `apply` copies what the kind paints with; `notifications` are the
    // redraw family names it follows. A shown view is themed at once.
    void setUp(const QStringList& notifications, std::function<void(FormatSupplier&)> apply);
    // The clear colour from the supplier, and the colours marked stale.
    void formatSupplierMayHaveChanged();
    // A missing clear colour and stale colours are read now.
    void themeBeforeRender();
    bool needsColors() const;
    // Render thread, without a clear colour: formatSupplierMayHaveChanged on main, the first time.
    void requestClearColorOnce();

private:
    // The clear colour from the nearest supplier (none found: unchanged).
    void takeClearColorFromSupplier();

    UIItemThemingHost& host_;
    LazyTheming* theming_ = nullptr;   // child object of the view
    std::atomic<bool> clearColorAsked_{false};
};
