#pragma once
// The content of an output window: on a tick of its display's link it puts a frame on the
// window, unless the window already shows that very frame placed the same way (tap path; see
// setNeedsDisplay). Normally it shows the tap its window names (its own PLTapReceive, which finds the tap
// again whenever one of that name appears), cut to the window's source rectangle, placed by the
// sizing mode or the window's destination rectangle, mirrored by the texture's flips and
// darkened by the canvas's master opacity; the window's own flips mirror the projection. While
// the canvas pass is switched off, a view that shows the main output composites the layers
// itself (when the layers subsystem installed a compositor factory).
// While the mouse is down it samples the colour under the last click and posts
// "PLPrevWinClickColorNotification" with a pointer to the QColor as object (valid for the call).
// Over a borderless window the user may resize, nine hit areas (corners, edges, centre) show
// matching cursors; dragging one resizes the window with the opposite point fixed (the centre
// moves it), the output window's frame and display-to-canvas transform follow, and
// "UserResizedCanvasWindowNotification" is posted with the CanvasWindowPtr as object after each step.
//
// Threads: made, torn down and given mouse actions on the main thread; draw() on the display
// link thread. The view draws with a GL context of its own in the render device's share group.
// The context is made on the first draw; between draws it belongs to no thread, so that whichever
// link thread draws next (or the main thread at teardown) takes it over. No draw waits on the
// main thread; teardown runs under the display's write lock, when no draw is in flight.
// The tap path draws straight into the window's back buffer; the direct path renders a frame
// into a pooled texture and blits it to the window. Each draw commits one command buffer, after
// its last GPU command. The sprite program is one pipeline state for every view, so views of
// displays on different link threads use it at once: it must hold no per-draw state. Each draw passes its projection and vertices with the
// draw (setVertexBytes: the stream buffer of the context current on the drawing thread); never
// set a uniform on it.
#include "app/outputs/CanvasWindowQuad.h"

#include <QColor>
#include <QCursor>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QtGui/qopengl.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class Canvas;
class CanvasWindow;
class CanvasWindowCompositor;
class CanvasWindowPtr;
class LayerGroupSpriteManager;
class PLMTLCommandBuffer;
class PLMTLTexture;
class PLMTLTextureImage;
class PLTapReceive;
class QKeyEvent;
class QOpenGLContext;

class CanvasWindowMTLView {
public:
    explicit CanvasWindowMTLView(CanvasWindow* window);   // non-owning: the window owns the view
    ~CanvasWindowMTLView();
    CanvasWindowMTLView(const CanvasWindowMTLView&) = delete;
    CanvasWindowMTLView& operator=(const CanvasWindowMTLView&) = delete;

    // Leaves the tap, drops the compositor and the GL context; draws answer false afterwards.
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // One frame; false when torn down, without a window or GL, or (direct path) hidden.
    bool draw();
    // Chooses the path before a draw: the direct path, once taken, stays for the view's life.
    void prepForDrawing();
    bool usesDirectPath() const { return direct_.load(); }

    std::shared_ptr<PLTapReceive> rTap() const { return rTap_; }
    std::shared_ptr<CanvasWindowPtr> windowPtr() const;
    void setWindowPtr(const std::weak_ptr<CanvasWindowPtr>& windowPtr);
    std::shared_ptr<PLMTLTextureImage> tmpDisplayTex() const;
    void setTmpDisplayTex(const std::shared_ptr<PLMTLTextureImage>& texture);
    // The projection with the window's flips, made on the next draw when none is set.
    std::optional<std::array<float, 16>> mvpBuffer() const;
    void setMvpBuffer(const std::optional<std::array<float, 16>>& matrix);

    // ---- Mouse (main thread): actions of the background sprite in y-up backing pixels
    // (1 down, 2 dragged, 3 up, 4 down again, 5 right down, 6 right up). `screenLocation` is the
    // mouse in y-up global points (the pointer's position when absent); `modifiers` those of a press.
    // While the canvas's layout editor shows its handles the actions go to it in canvas pixels;
    // otherwise a press and drag on a user-resizable window that is not fullscreen moves it (from
    // the centre) or resizes it (from an edge or corner, the opposite point fixed).
    void canvasGLBGSpriteAction(int actionType, const QPointF& backingPoint,
                                const std::optional<QPointF>& screenLocation = std::nullopt,
                                Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    QPointF clickedColorPoint() const;
    bool mouseIsDown() const { return mouseDown_.load(); }

    // The pointer over the view, in y-up view points: the resize cursor of the hit area (a window
    // that is user-resizable), the pointer hidden over a fullscreen output while the canvas
    // settings are hidden, or the layout editor's mouse-over while it shows its handles.
    void mouseEntered(const QPointF& localPoint);
    void mouseMoved(const QPointF& localPoint);
    void mouseExited();
    // Escape leaves fullscreen when the main screen shows it; every key then goes to the UI items.
    void keyDown(QKeyEvent* event);
    void keyUp(QKeyEvent* event);
    // The pointer is followed from set-up until teardown; a resize of the view follows it too.
    void updateTrackingAreas();
    bool tracksMouse() const { return trackingArea_.load(); }
    void setFrameSize(const QSizeF& size);

    // ---- Hit areas, by anchor code of a rectangle (y up): 0 centre, 1 top-left, 2 top-right,
    // 3 bottom-left, 4 bottom-right, 5 top edge, 6 right edge, 7 bottom edge, 8 left edge.
    static constexpr double kHandleWidth = 20;
    // The hit rectangle of an anchor in y-up backing pixels; the zero rectangle for other codes.
    QRectF mouseoverRectForAnchor(int anchor, double width = kHandleWidth) const;
    static QRectF mouseoverRectForAnchor(const QRectF& localBounds, double backingMultiplier, int anchor, double width);
    // The first anchor (0 to 8) whose rectangle holds the y-up backing-pixel point; -1 for none.
    int rectAnchorForLocalPoint(const QPointF& backingPoint) const;
    static int rectAnchorForLocalPoint(const QRectF& localBounds, double backingMultiplier, const QPointF& backingPoint);
    // The hand over the centre (closed while the mouse is down), resize arrows over the edges
    // and corners; none for other codes.
    static std::optional<QCursor> cursorForAnchor(int anchor, bool mouseIsDown);
    static int oppositeAnchor(int anchor);   // 0 for the centre and unknown codes
    // The window frame (y-up points) after the mouse moved by `delta` since a press that fixed
    // `fixedAnchor` of `start` (0 moves the window). At least 320 points wide and as high as the
    // canvas's aspect makes that width; with `keepAspect` the canvas's aspect throughout.
    static QRectF resizedFrame(const QRectF& start, int fixedAnchor, const QPointF& delta, const QSizeF& canvasSize,
                               bool keepAspect);

    qint64 lastPushedResizeCursorAnchor() const { return lastPushedResizeCursorAnchor_.load(); }
    void setLastPushedResizeCursorAnchor(qint64 anchor) { lastPushedResizeCursorAnchor_.store(anchor); }
    qint64 resizeAnchor() const { return resizeAnchor_.load(); }
    void setResizeAnchor(qint64 anchor) { resizeAnchor_.store(anchor); }
    QRectF frameOnResizeStart() const;
    void setFrameOnResizeStart(const QRectF& frame);
    QPointF resizeStartLoc() const;
    void setResizeStartLoc(const QPointF& location);

    // The window lost its picture or changed its size or screen (any thread): the next draw
    // draws, whether or not anything it shows changed. Otherwise a draw that would put the same
    // frame the same way on the window leaves the window as it is.
    void setNeedsDisplay() { needsDisplay_.store(true); }
    // Frames the tap path has put on the window so far (tests and diagnostics).
    qint64 tapFramesDrawn() const { return tapFramesDrawn_.load(); }

    // ---- Sprites: the background sprite covers the view
    void setSpritesNeedUpdate(bool flag) { spritesNeedUpdate_.store(flag); }
    bool spritesNeedUpdate() const { return spritesNeedUpdate_.load(); }
    void updateSprites();
    QRectF bgSpriteRect() const;

    // The tap path's frame: `target` cleared to opaque black, then (with a texture) the
    // picture strip sampling it and the master-opacity veil (left out when it darkens nothing),
    // blended under `mvp`. Target rows run from the top of the window. False when it cannot
    // encode (no pipeline or target). The caller keeps `texture` until the command buffer has
    // completed.
    // Any thread with a share-group context current, several at once.
    struct SpriteDraw {
        std::array<float, 16> mvp;
        CanvasWindowQuad::Strip picture;
        CanvasWindowQuad::Strip veil;
    };
    static bool encodeSprites(PLMTLCommandBuffer* commandBuffer, const std::shared_ptr<PLMTLTexture>& target,
                              const std::shared_ptr<PLMTLTexture>& texture, const SpriteDraw& draw);
    // The same into the current context's framebuffer of `size` pixels (a window's), top row
    // first as in a texture target.
    static bool encodeSpritesInFramebuffer(PLMTLCommandBuffer* commandBuffer, GLuint framebuffer, const QSize& size,
                                           const std::shared_ptr<PLMTLTexture>& texture, const SpriteDraw& draw);

private:
    struct TexSlot;
    struct GLState;
    bool beginGL();
    void endGL();
    void releaseGL();
    struct DrawPlan;
    bool drawTapPath();
    bool drawDirectPath();
    // What performDrawing would draw of `texture` now; nullopt when it would draw nothing.
    std::optional<DrawPlan> planDrawing(const std::shared_ptr<PLMTLTextureImage>& texture);
    bool lastDrawStillShown(const std::shared_ptr<PLMTLTextureImage>& texture);
    void performDrawing(const std::shared_ptr<PLMTLTextureImage>& texture);
    // Blits the frame to the window, then finishes as finishFrame does, keeping `frame` too.
    void present(const std::shared_ptr<PLMTLTextureImage>& frame, const QSize& pixels,
                 const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer);
    // Samples the click colour, commits `commandBuffer` (one is made when null) holding `keep`
    // until the GPU has read them, and swaps. One fence covers the frame's draws and its blit.
    void finishFrame(const QSize& pixels, std::vector<std::shared_ptr<PLMTLTextureImage>> keep,
                     std::shared_ptr<PLMTLCommandBuffer> commandBuffer);
    // Shows `buffer` once its writer has finished (at once when it has no write fence); until
    // then the last one shown stays. Under glLock_ with the view's context current.
    void showWhenWritten(const std::shared_ptr<PLMTLTextureImage>& buffer);
    void sampleClickedColor(const QSize& pixels);
    // Mouse side (main thread).
    enum class Over { Entered, Moved };
    void mouseOver(const QPointF& localPoint, Over how);
    bool handlesShown(std::shared_ptr<LayerGroupSpriteManager>* editor = nullptr) const;
    bool fullscreen() const;
    QRectF localBounds() const;   // y-up view points
    void pushResizeCursor(const QCursor& cursor);
    void popResizeCursor();
    void resizeWindowTo(const QPointF& screenLocation);

    CanvasWindow* const window_;   // non-owning: the window owns this view
    Canvas* const canvas_;         // the main canvas at set-up; it lives until the process ends
    std::atomic<bool> deleted_{false};
    const std::shared_ptr<PLTapReceive> rTap_;
    const std::shared_ptr<TexSlot> tmpDisplayTex_;   // the frame shown
    std::shared_ptr<CanvasWindowCompositor> comp_;   // under glLock_; set once, by a draw
    // Under glLock_: frames of the tap waiting for their writers (a null frame is a tap gone).
    std::optional<std::shared_ptr<PLMTLTextureImage>> pendingOldest_, pendingLatest_;
    std::atomic<bool> direct_{false};

    mutable std::mutex stateLock_;   // the fields below up to the GL state
    std::weak_ptr<CanvasWindowPtr> windowPtr_;
    std::optional<std::array<float, 16>> mvp_;
    QPointF clickedColorPoint_;
    QRectF bgSpriteRect_;
    std::atomic<bool> mouseDown_{false};
    std::atomic<bool> spritesNeedUpdate_{true};
    std::atomic<bool> needsDisplay_{true};
    std::atomic<qint64> tapFramesDrawn_{0};

    // Mouse side: main thread, the rectangle and point copied under stateLock_.
    std::atomic<bool> trackingArea_{false};
    std::atomic<qint64> lastPushedResizeCursorAnchor_{-1};
    std::atomic<qint64> resizeAnchor_{0};
    std::atomic<bool> resizing_{false};   // a press on a resizable window started a move or resize
    bool cursorPushed_ = false;           // main thread: the window shows a cursor of ours
    QRectF frameOnResizeStart_;
    QPointF resizeStartLoc_;

    std::mutex glLock_;   // the GL state; a draw holds it, teardown takes it
    std::unique_ptr<GLState> gl_;
};
