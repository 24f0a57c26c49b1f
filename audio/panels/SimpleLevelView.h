#pragma once
// The small horizontal bar meters: a level from 0 to 1 fills that fraction of the bar (linear, no
// peak hold). The colours are the level-meter theme (ThemeColorStore::levelViewColorDict), read on
// every draw; "PLRedrawLevelsNotification" (posted after a theme edit) redraws every meter.
//
// Threads: the level may be set from any thread (stored atomically); setting it only asks for a
// redraw on the main thread, through a guarded pointer, so a pending redraw neither keeps the view
// alive nor touches it once it is gone. Everything else is a widget's: main thread.
#include "platform/foundation/PLObserverToken.h"

#include <QColor>
#include <QVariantMap>
#include <QWidget>

#include <atomic>

class LevelViewColorManager;

class SimpleLevelView : public QWidget {
public:
    explicit SimpleLevelView(QWidget* parent = nullptr);
    ~SimpleLevelView() override;

    double val() const { return val_.load(); }
    // Any value is stored (the drawing clamps where it must); any thread.
    void setVal(double value);
    void setValue(double value) { setVal(value); }
    // A redraw without a new value; any thread.
    void forceRedraw();

    // The shared theme dictionary of all level meters and its editor; made once, main thread.
    static QVariantMap& levelViewColorDict();
    static LevelViewColorManager* levelViewColorManager();

protected:
    void paintEvent(QPaintEvent* event) override;
    // The theme entry this kind draws with ("simpleLevelView").
    virtual QString colorEntryKey() const;
    virtual bool clampsLevel() const { return true; }
    // Background, then the bar over the inset bounds; the title-bar kinds draw their own way.
    void drawBar(QPainter& painter);

private:
    std::atomic<double> val_{0.0};
    PLObserverToken redrawObserver_;
};

// The same bar in a window's title bar: its own theme entry, and the level is not clamped (a level
// above 1 draws past the inset rectangle).
class TitleBarLevelView : public SimpleLevelView {
public:
    using SimpleLevelView::SimpleLevelView;

protected:
    QString colorEntryKey() const override;
    bool clampsLevel() const override { return false; }
};

// A title-bar meter that, while inactive, shows only the title bar's colour of its window.
class TitleBarOnlyExpandedLevelView : public TitleBarLevelView {
public:
    using TitleBarLevelView::TitleBarLevelView;

    bool active() const { return active_; }
    void setActive(bool active);
    void windowDidResize() {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool active_ = true;
};

class TitleBarOnlyCollapsedLevelView : public TitleBarOnlyExpandedLevelView {
public:
    using TitleBarOnlyExpandedLevelView::TitleBarOnlyExpandedLevelView;
};
