#pragma once
// The drawing area of a Data Looper's panel: below its 17-point top strip it holds either the
// scroll list of track strips or the track editor (the plugin puts one or the other in place). It
// clears to the theme's background, a click on empty space uninspects the low-level UI items, and
// keys go to the UI items' key handling unless a table or outline has the focus.
// Threads: a widget of the threaded sprite family (main; the frame on the sprite draw thread).
#include "ui/controls/render-views/ThreadedCallbackSpriteMTLView.h"

class DataLooperGLView : public ThreadedCallbackSpriteMTLView {
public:
    static constexpr int kTopStripHeight = 17;

    explicit DataLooperGLView(QWidget* parent = nullptr, PLSecondsClock clock = {});
    ~DataLooperGLView() override;

    // The frame the list and the editor share: the area below the top strip, inset by 1 point.
    QRect contentFrame() const;
    // The theme's background becomes the clear colour.
    void formatSupplierMayHaveChanged();

    // Called with the widget that fills the content frame; the frame follows resizes.
    void setContentWidget(QWidget* widget);
    QWidget* contentWidget() const { return content_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_ = nullptr;   // non-owning: a child, placed by the plugin
};
