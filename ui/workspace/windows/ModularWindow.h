#pragma once
// A frameless top-level window whose content view (a ModularWindowContentView) draws its title
// bar, borders and resize handle and runs its move and resize drags. The window only keeps its
// frame, forwards keys it does not use to the UI-item key router, and stops taking frame changes
// once torn down. Frames are Qt screen coordinates (y down); TLFrame is the frame relative to the
// top-left corner of the viable main-screen frame.
// Threads: a widget, made, shown and destroyed on main. setFrame and TLFrame may be called from
// any thread: off main, setFrame queues itself to main (a torn-down window drops it there).
#include "ui/controls/theme/FormatSupplier.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>

class ModularWindowContentView;

// The window answers the theme of its content view to views placed beside that view (a drag-tab
// window's shown tab): in the window they stand under it, as they would under the content view.
class ModularWindow : public QWidget, public FormatSupplier {
public:
    // A window with a plain content view of its own.
    explicit ModularWindow(const QRectF& frame = QRectF(0, 0, 200, 200));
    ~ModularWindow() override;

    ModularWindowContentView* contentView() const { return contentView_; }
    // Installs `view` (the window takes it as a child) in place of the current one.
    void setContentView(ModularWindowContentView* view);

    QRectF frame() const;
    // Main thread: sets the frame now; elsewhere: queued to main. Ignored once deleted.
    void setFrame(const QRectF& frame, bool display = true);
    QRectF TLFrame() const;
    void setTLFrame(const QRectF& tlFrame);

    void setTitle(const QString& title);
    QColor titleBarColor() const;
    QColor frameColor() const;
    QColor backgroundColor() const;

    // ---- FormatSupplier: the content view's answers (none without one)
    QVariantMap textLabelAttribs() const override;
    QColor bgColor() const override;
    QColor bgColorAtPoint(const QPointF& point) override;
    QVariantMap tableAttribs() const override;
    bool isWindowLevelFormatSupplier() const override { return true; }

    bool deleted() const { return deleted_.load(); }
    void prepareToBeDeleted();

    // Keys nobody used go to the UI-item key router, unless a table or outline view (an item view)
    // holds the focus of `view`'s window: then they are dropped.
    static void forwardUnusedKey(QWidget* view, QKeyEvent* event);

    // Converts between screen frames and top-left frames with the viable main-screen frame.
    static QRectF tlFrameForFrame(const QRectF& frame);
    static QRectF frameForTLFrame(const QRectF& tlFrame);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _forwardKey(QKeyEvent* event);

    ModularWindowContentView* contentView_ = nullptr;   // child widget
    std::atomic<bool> deleted_{false};
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
