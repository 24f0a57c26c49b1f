#pragma once
// Plays still image files (file kind 3): the image becomes one texture when it is loaded, and
// every render pass hands out a frame with a copy of it. The first frame of a new image gives the
// file player the image's size. The panel's one control is the image playback method
// ("IMGStyleControl"); item 0 is plain playback, and with no text/image assets to choose from it
// stays there.
// Threads: loads run where the file player hands them (work queue or main thread); the texture
// holder is swapped atomically, so the render thread reads it without locks.
#include "media/players/MediaPlayer.h"

#include <QImage>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class PLMTLTextureImage;
class PopUpButtonUIObjectProtocol;

// The texture made from one image. When no GPU pool was at hand at load, it keeps the decoded
// picture and the render thread makes the texture on first use.
class MediaPlayerIMGFrameSource {
public:
    explicit MediaPlayerIMGFrameSource(std::shared_ptr<PLMTLTextureImage> texture);
    explicit MediaPlayerIMGFrameSource(QImage pending);
    // Makes the texture from the pending picture when there is none yet (render thread). Once
    // made, it is read without the lock: every pass over a still asks for it.
    std::shared_ptr<PLMTLTextureImage> texture() const;
    QSize pixelSize() const;
    // The time every frame of this picture carries: one source frame for as long as it is
    // shown, so that passes over it see a duplicate and blend nothing anew.
    double frameTime() const { return frameTime_; }

private:
    const double frameTime_;
    mutable std::mutex lock_;   // texture_ and pending_ until made_
    mutable std::shared_ptr<PLMTLTextureImage> texture_;   // never changes once made_
    mutable QImage pending_;
    mutable std::atomic<bool> made_{false};
};

// The image playback method element: a titled pop-up whose snapshot travels with each file.
// The pop-up is a UI item made with the element; a panel shows it. A plain pop-up for now: the
// builder's image-source element (IMGSrcElement, with the source compositions) takes its place
// once the text and image source library exists.
class MediaPlayerIMGSrcElement : public MediaAttributeTarget {
public:
    MediaPlayerIMGSrcElement();
    QVariant attributeSnapshot() const override;
    void loadAttributeSnapshot(const QVariant& snapshot) override;
    int selectedIndex() const { return selectedIndex_.load(); }
    void selectIndex(int index);   // without output
    // Main thread: `used` runs whenever the pop-up is used (popUpUsed).
    void setUsed(std::function<void()> used) { used_ = std::move(used); }
    std::shared_ptr<PopUpButtonUIObjectProtocol> popUpButton() const { return popUp_; }
    // The pop-up's action: records its selection (item 0 when none) and calls `used`.
    void popUpUsed();
    void setUIItemDescription(const QString& description);
    void prepareToBeDeleted();

private:
    std::atomic<int> selectedIndex_{0};
    const std::shared_ptr<PopUpButtonUIObjectProtocol> popUp_;
    std::function<void()> used_;   // main only
};

class MediaPlayerIMG : public MediaPlayer {
public:
    // Use create(): the element's action needs the shared owner.
    MediaPlayerIMG();
    static std::shared_ptr<MediaPlayerIMG> create();
    ~MediaPlayerIMG() override;

    QString className() const override { return QStringLiteral("MediaPlayerIMG"); }
    void prepareToBeDeleted() override;

    void loadFile(const std::shared_ptr<PLFile>& file, const std::optional<QVariantMap>& attributes) override;
    // Makes the texture of `file`; without a picture the previous one stays.
    void prepareBufferForFile(const std::shared_ptr<PLFile>& file);
    void eject() override;
    void setPlayerSize(const QSizeF& size) override { (void)size; }
    std::shared_ptr<PLFrame> allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer) override;

    FileAttributeDescriptorList fileAttributes() const override;
    void setValue(const QVariant& value, const QString& forAttributeKey) override;
    std::shared_ptr<MediaAttributeTarget> attributeTargetForKeyPath(const QString& keyPath) const override;
    void resetToDefault() override { resetImgSrcMenuToDefault(); }
    void resetImgSrcMenuToDefault();
    void resetImgSrcMenuToNil();
    void setUIItemDescription(const QString& description) override;
    // The element's action: plain playback (item 0) changes nothing.
    void imgSrcElementUsed();

    const std::shared_ptr<MediaPlayerIMGSrcElement>& imgSrcElement() const { return element_; }
    std::shared_ptr<MediaPlayerIMGFrameSource> frameSource() const { return frameSource_.load(); }
    void setFrameSource(std::shared_ptr<MediaPlayerIMGFrameSource> source) { frameSource_.store(std::move(source)); }

private:
    const std::shared_ptr<MediaPlayerIMGSrcElement> element_;
    std::atomic<bool> switchingToQC_{false};
    std::atomic<std::shared_ptr<MediaPlayerIMGFrameSource>> frameSource_;
    // Render thread only: the frame source whose size went to the file player last.
    std::weak_ptr<MediaPlayerIMGFrameSource> sizePushedForFrameSource_;
};
