#pragma once
// The window output mode: one ordinary, movable and resizable output window that shows the whole
// canvas with one of four sizing modes (0 fit, 1 fill, 2 stretch, 3 copy). Its one display is
// tied to no screen. The window's frame ("outputWinFrame", y-up screen coordinates) and the
// sizing mode ("ProjWindowSizingMode") persist in the user defaults. A window that ends up
// mostly off the screens is brought back to the centre of the first screen.
// Main thread only.
#include "app/modes/ProjCanvasController.h"

#include "platform/foundation/PLObserverToken.h"

#include <QList>
#include <QMetaObject>
#include <QRectF>

class CanvasWindowPtr;

// What the window-mode tab shows of the mode: the 2 x 2 sizing matrix. Main thread.
class ProjCanvasWindowControllerView {
public:
    virtual ~ProjCanvasWindowControllerView() = default;
    // Select the cell of `mode`; a mode outside 0..3 selects no cell.
    virtual void sizingModeChanged(qint64 mode) = 0;
};

class ProjCanvasWindowController : public ProjCanvasController {
public:
    explicit ProjCanvasWindowController(const std::shared_ptr<Canvas>& canvas = {});
    ~ProjCanvasWindowController() override;

    void recalculate() override;
    void applicationWillTerminateNotification() override;

    // The screens changed: a window left mostly off them is moved to the origin and the mode
    // asks for a new push without the fullscreen warning (the recalculation then centres it).
    void screensChangedNotification();
    // The user moved or resized the live output window `window`: the mode's window takes its
    // frame and the frame is saved. Only while window mode is the selected output mode.
    void userResizedCanvasWindowNotification(const CanvasWindowPtr* window);

    qint64 sizingMode() const { return sizingMode_; }
    void setSizingMode(qint64 mode) { sizingMode_ = mode; }

    // The sizing matrix: row 1 holds "Fit" (column 0) and "Fill", row 0 "Stretch" and "Copy".
    static qint64 sizingModeForCell(int row, int column);
    // The cell of a mode; false for a mode outside 0..3.
    static bool cellForSizingMode(qint64 mode, int* row, int* column);
    // The user chose a matrix cell: the mode changes and the outputs follow.
    void matrixUsed(int row, int column);
    void setView(const std::shared_ptr<ProjCanvasWindowControllerView>& view);

    // Whether window mode is the selected output mode (the settings' tab 0); unset: always.
    void setIsSelectedMode(std::function<bool()> query) { isSelectedMode_ = std::move(query); }

    // The mode's one window; null when it has none.
    std::shared_ptr<CanvasWindowPtr> window() const;
    // Whether the window took a frame stored by an earlier run (else the default frame).
    bool hasStoredFrame() const { return hasStoredFrame_; }

protected:
    const char* className() const override { return "ProjCanvasWindowController"; }

private:
    bool hasStoredFrame_ = false;
    void observeScreens();
    void observeScreen(class QScreen* screen);

    qint64 sizingMode_ = 0;
    std::weak_ptr<ProjCanvasWindowControllerView> view_;
    std::function<bool()> isSelectedMode_;
    PLObserverToken resizedObserver_;
    QList<QMetaObject::Connection> screenConnections_;
};
