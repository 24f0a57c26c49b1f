#pragma once
// The small eye button that opens a live-preview popover at one edge of a target view. Its owner
// pushes every rendered frame to it, from any thread; the button keeps only the latest image of
// each side, and only while its popover is open, so a closed popover costs one atomic load per
// frame and never reads the GPU. While open, a main-thread timer reads the held images back
// (scaled down on the GPU) a few times a second and the popover paints them: one picture, or a
// "before" and an "after" picture once the owner pushes two, stacked when the popover opens to the
// left or right and side by side when it opens above or below. Each picture has a "W x H, R fps"
// label (R: the rate frames arrive at, -1 until there are two, measured afresh at each opening)
// and, when the owner's audio source has a device for it, a 16-point strip of level bars beside
// it: the first picture shows the levels before the volume, the second those after it.
//
// Built, used and destroyed on main, except drawPreview / drawFirstPreview / drawSecondPreview,
// closeClicked and the ...ForOwner statics, which any thread may call. The pushes take no mutex,
// allocate nor free: the latest picture sits in an atomic slot (libstdc++ guards it with a short
// spin on its own lock bit), the one it replaces is released on a worker, and arrival times go
// into a fixed ring. At most one popover is open in the program.
#include <QImage>
#include <QPointer>
#include <QToolButton>

#include "platform/basics/PLTime.h"
#include "platform/foundation/PLObserverToken.h"

#include <functional>
#include <memory>

class MirxObject;
class PLAudioDevice;
class PLAudioLevelsReader;
class PLMTLTextureImage;
class QPushButton;
class QTimer;
struct PreviewPopoverFeed;

class PreviewPopoverButton : public QToolButton {
    Q_OBJECT

public:
    // Rectangle edges, as the popover's anchor: y-up naming, so "max Y" is the top.
    enum Edge { MinXEdge = 0, MinYEdge = 1, MaxXEdge = 2, MaxYEdge = 3 };
    static constexpr int kWidth = 24;
    static constexpr int kHeight = 15;
    static constexpr int kRefreshIntervalMs = 100;   // read-backs while open: 10 a second at most
    static constexpr int kPreviewWidth = 192;        // one picture in the popover, at most
    static constexpr int kPreviewHeight = 108;
    static constexpr int kLevelBarsStripWidth = 16;   // beside a picture that shows level bars
    static constexpr int kLevelBarWidth = 6;
    enum Layout { OnePicture, SideBySide, Stacked };

    // A 24 x 15 button, owned by `parent`.
    static PreviewPopoverButton* create(QWidget* parent = nullptr);
    explicit PreviewPopoverButton(QWidget* parent = nullptr);
    ~PreviewPopoverButton() override;

    // Where the popover opens: beside `view` at `edge`. Without a view a click opens nothing (it
    // only closes the other buttons' popovers); a view whose window is hidden logs and opens
    // nothing. Edges outside 0...3 are refused.
    void setPopoverTargetView(QWidget* view);
    QWidget* popoverTargetView() const;
    void setPopoverTargetViewEdge(int edge);
    int popoverTargetViewEdge() const { return edge_; }

    // Run when the theme may have changed, so the owner restyles the button (setImage...).
    void setFormatSupplierChangedBlock(std::function<void()> block);
    void formatSupplierMayHaveChanged();
    // The image shown while closed and the one shown while the popover is open.
    void setImage(const QImage& image);
    void setAlternateImage(const QImage& image);
    QImage image() const { return image_; }
    QImage alternateImage() const { return alternateImage_; }

    // Run by the popover's "Open in Preview" buttons (first picture, second picture); a side
    // without a block shows no button. Set right after create.
    void setFirstOpenInPreviewClickedBlock(std::function<void()> block) { openBlocks_[0] = std::move(block); }
    void setSecondOpenInPreviewClickedBlock(std::function<void()> block) { openBlocks_[1] = std::move(block); }
    // Runs that side's block (when there is one) and closes the popover.
    void openInPreviewClicked(int side);
    QPushButton* openInPreviewButton(int side) const;

    // The audio shown with the previews: whatever the block answers, or nothing.
    void setAudioSourceBlock(std::function<std::shared_ptr<MirxObject>()> block);
    std::shared_ptr<MirxObject> audioSource() const;

    // Any thread: the one picture of the open popover (nothing is kept while none is open).
    void drawPreview(std::shared_ptr<PLMTLTextureImage> image);
    // Any thread: switch to two previews and hand `image` (or nothing) to the "before" / "after"
    // picture of the open popover; nothing is kept while none is open.
    void drawFirstPreview(std::shared_ptr<PLMTLTextureImage> image);
    void drawSecondPreview(std::shared_ptr<PLMTLTextureImage> image);
    bool twoPreviews() const;

    // Any thread, for owners that must not reach the widget off main: the frames go to the
    // button whose preview owner is `owner` (non-owning key) while its popover is open.
    static bool wantsPreviewsFor(const void* owner);
    static void drawPreviewForOwner(const void* owner, std::shared_ptr<PLMTLTextureImage> image);
    static void drawFirstPreviewForOwner(const void* owner, std::shared_ptr<PLMTLTextureImage> image);
    static void drawSecondPreviewForOwner(const void* owner, std::shared_ptr<PLMTLTextureImage> image);
    // The key its owner pushes frames with (nullptr: none). Set before the popover opens.
    void setPreviewOwner(const void* owner);

    // A click: closes the open popover, else closes any other button's and opens this one's.
    void buttonClicked();
    void openPopover();
    void closePopover();
    // Closes the popover; from another thread it is sent to main, where it closes the opening it
    // was sent during, if that is still open and the button still exists then (the caller keeps
    // the button alive for the call itself).
    void closeClicked();
    bool popoverOpen() const;
    QWidget* popover() const { return popover_; }
    // The latest picture read back for side 0 (before) or 1 (after); null until one came.
    QImage previewImage(int side) const;
    // Where that side's picture is painted, in popover coordinates.
    QRect previewRect(int side) const;
    // Read-backs done so far (each one is a GPU copy and read).
    int readBackCount() const { return readBacks_; }
    Layout layout() const;
    // Two pictures open stacked at the left and right edges, side by side above and below.
    static Layout layoutFor(bool two, int edge) { return !two ? OnePicture : (edge & ~2) == 0 ? Stacked : SideBySide; }
    // The popover's size for `layout` with level strips `a` and `b` wide beside the pictures, and
    // whether it has a row of open buttons.
    static QSize contentSize(Layout layout, int a, int b, bool buttons);
    // The strip beside that side's picture: 16 while its audio device is known, else 0.
    int levelStripWidth(int side) const;
    QRect levelStripRect(int side) const;
    QString labelText(int side) const;
    // The frame-rate meters' clock (tests); the monotonic clock when empty.
    void setFrameClock(PLTimeClock clock);
    // What the level bars of a side follow: the second picture the source's device, the first (or
    // only) one its pre-fader device when it has one, else its device.
    static std::shared_ptr<PLAudioDevice> audioDeviceOfSource(const std::shared_ptr<MirxObject>& source, bool second);
    // The bar levels a side shows (a mono source shows its level in both); false without bars.
    bool levelsForDrawing(int side, float* levels) const;

    // The popover's top-left corner (global coordinates) for a popover of `size` beside
    // `target` at `edge`, kept inside `screen` when that is not empty.
    static QPoint popoverOrigin(const QRect& target, const QSize& size, int edge, const QRect& screen = {});
    // An eye drawn in `colour` at `size` inset by 2, its aspect kept: outlined or filled.
    static QImage eyeImage(const QSize& size, const QColor& colour, bool filled);

private:
    void _refresh();
    void _popoverHidden();
    void _updateIcon();
    QSize _popoverSize() const;
    void _placePopover();
    void _layOutOpenButtons();
    QRect _paneRect(int side) const;
    bool _hasOpenButtons() const;
    void _setUpAudioLevels();
    void _resolveAudioLevels();
    void _tearDownAudioLevels();
    void _paint(QPainter& p);

    const std::shared_ptr<PreviewPopoverFeed> feed_;
    const void* owner_ = nullptr;   // non-owning key; its owner outlives or clears it
    QPointer<QWidget> targetView_;
    int edge_ = MaxXEdge;
    std::function<void()> formatBlock_;
    std::function<void()> openBlocks_[2];
    QPushButton* openButtons_[2] = {nullptr, nullptr};   // children of the popover
    std::function<std::shared_ptr<MirxObject>()> audioSourceBlock_;
    QImage image_, alternateImage_;
    QWidget* popover_ = nullptr;   // child window, made on first open
    QTimer* timer_ = nullptr;      // child
    QImage previews_[2];
    bool shownTwo_ = false;   // the layout the popover has
    int readBacks_ = 0;
    quint32 seen_[2] = {0, 0};   // the feed's push serials last taken
    QSize sizes_[2];             // of the latest pictures taken
    std::unique_ptr<PLAudioLevelsReader> levelReaders_[2];   // while open with a device
    std::shared_ptr<MirxObject> levelSource_;
    int stripWidths_[2] = {0, 0};
    PLObserverToken devicesObserver_;
    QString labels_[2];
};
