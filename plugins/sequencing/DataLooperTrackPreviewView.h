#pragma once
// The small view in each track strip: the track's recorded values as a filled curve over its
// length in whole measures, with measure lines, a red tint while a recording mode is on, the
// playhead while it plays or records, and the status text. A press while the track plays moves
// its playhead to the nearest measure (keeping its phase), a double click shows the track in the
// editor, a right-drag offers the track's output as a data source, and a right-click opens the
// track menu (copy the track, paste over it, duplicate, delete).
//
// The curve is painted into an image on the previews' own queue, never on the GUI thread, at
// twice the view's backing size, whenever the data, the wave colour or the size changed; frames
// reuse the last image.
// Threads: a widget (main). setTrackNeedsRender and setTrackLabel from any thread (the first only
// sets a flag there, so a recording tick allocates nothing); the image is swapped under
// trackLock_, which is never held while painting or rendering.
#include "control/routing/panels/DSDragSourceView.h"
#include "platform/foundation/PLObserverToken.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class DataLooperTrack;
class PLSprite;

class DataLooperTrackPreviewView : public DSDragSourceView {
public:
    // What the plugin does for "Duplicate Track" and "Delete Track".
    using TrackAction = std::function<void(const std::shared_ptr<DataLooperTrack>&)>;

    explicit DataLooperTrackPreviewView(QWidget* parent = nullptr);
    ~DataLooperTrackPreviewView() override;

    void setTrack(const std::weak_ptr<DataLooperTrack>& track);
    std::shared_ptr<DataLooperTrack> track() const;
    void setTrackNeedsRender(bool needs = true);
    bool trackNeedsRender() const;
    void setTrackLabel(const QString& text);
    QString trackLabel() const;
    void setTrackActions(TrackAction duplicate, TrackAction remove);

    // The latest curve image (null before the first) and how many were made.
    QImage trackBuffer() const;
    quint64 trackBufferCount() const { return bufferCount_.load(); }

    // The measure a press at `fraction` of the width moves a playing track to (its playhead at
    // `lastTime`, the track `T` whole measures long): the nearest of floor(x) - 1, floor(x) and
    // ceil(x) plus the playhead's phase that lies inside the track; -1 for none.
    static std::int64_t measureForClick(double fraction, double T, double lastTime);

    // The menu and its actions (nothing once deleted or without a track).
    void openContextualMenu();
    void copyEntireTrackItemUsed();
    void pasteByReplacingTrackItemUsed();
    void duplicateTrackItemUsed();
    void deleteTrackItemUsed();

    void prepareToBeDeleted() override;

protected:
    void updateSprites() override;
    void drawRect(QPainter& painter, const QRectF& dirty) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    class Link;
    void bgSpriteAction(PLSprite& sprite);
    void updateTrackBuffer();

    mutable std::mutex trackLock_;   // a leaf: the fields below
    std::weak_ptr<DataLooperTrack> trackHolder_;
    bool trackNeedsRender_ = true;
    QImage trackBuffer_;
    QImage dimmedBuffer_;   // the same tinted (0.3, 0.3, 0.3, 0.25), for Solo
    QString trackLabel_;

    std::atomic<bool> renderQueued_{false};
    std::atomic<quint64> bufferCount_{0};
    std::weak_ptr<PLSprite> bgSprite_;
    TrackAction duplicate_, remove_;
    PLObserverToken redrawObserver_;
    std::shared_ptr<Link> link_;   // the strip's preview delegate (held weakly there)
    std::shared_ptr<int> life_ = std::make_shared<int>(0);   // the queue's jobs hold it weakly
};
