#pragma once
// The test source of an asset preview, chosen in its pop-up: a built-in picture ("Checkerboard",
// "Star Shine") or the newest frame of a tap (a layer's output, "Main Output"), so a performer
// sees an effect or a mode over what a layer really shows. A tap that is gone, or not yet
// producing, gives the built-in picture the source started on.
//
// Threads: made, chosen and torn down on main; frame() on the render thread, which reads the
// choice from an atomic and the tap through its receiver (safe there) and keeps its own
// picture cache.
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

#include "platform/foundation/PLObserverToken.h"
#include "ui/controls/PLPopUpButton.h"

class PLMTLTextureImage;
class PLTapReceive;
class QWidget;

class AssetPreviewSource {
public:
    static inline const QString kCheckerboard = QStringLiteral("Checkerboard");
    static inline const QString kStarShine = QStringLiteral("Star Shine");
    static QStringList builtInTitles() { return {kCheckerboard, kStarShine}; }

    // `start` is a built-in title; the pop-up (named `name`) is made when `parent` is given.
    AssetPreviewSource(const QString& start, QWidget* parent, const QString& name);
    ~AssetPreviewSource();
    AssetPreviewSource(const AssetPreviewSource&) = delete;
    AssetPreviewSource& operator=(const AssetPreviewSource&) = delete;

    // A built-in title or a tap name; answers false (and changes nothing) for an empty name.
    bool useSourceNamed(const QString& name);
    QString sourceName() const;
    PLPopUpButton* popUp() const { return popUp_; }
    // Refills the pop-up: the built-ins, a separator, the taps.
    void updatePopUp();

    // Render thread: the picture at `size` (null only when no texture can be made). `still`
    // tells whether it is the built-in picture, which nothing draws into again.
    std::shared_ptr<PLMTLTextureImage> frame(const QSize& size, bool* still = nullptr);

    static QImage checkerboard(const QSize& size);
    // A white star with long rays over transparent black: its soft edges show partial cover.
    static QImage starShine(const QSize& size);
    static QImage builtInImage(const QString& title, const QSize& size);

    void prepareToBeDeleted();

private:
    void _chosen();

    std::shared_ptr<PLTapReceive> tap_;
    std::atomic<int> builtIn_{0};   // index into builtInTitles(); -1 while a tap is chosen
    QString fallback_;              // the built-in a missing tap falls back to; set at creation
    QPointer<PLPopUpButton> popUp_;
    PLObserverToken tapsChanged_, tapInfoChanged_;

    // Render thread only.
    std::shared_ptr<PLMTLTextureImage> cached_;
    QString cachedTitle_;
    QSize cachedSize_;
};
