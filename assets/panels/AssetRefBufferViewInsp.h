#pragma once
// The live-preview pane shared by the inspectors that show a picture of what they inspect (the
// video-effect chain asset inspector among them). It keeps no objects, only a count of owners
// showing their preview here: while the count is above 0 the pane sits at the end of the
// workspace chain, at 0 the next refresh takes it out. Every count change clears the picture, so
// a frame of the previous owner is never shown for the next one.
//
// Threads: counting from main; drawImage from the render or GPU completion thread (the picture
// is swapped under a leaf lock and the label updated on main); image from any thread.
#include "ui/workspace/InspObject.h"

#include <QImage>
#include <QPointer>
#include <QSize>

#include <atomic>
#include <memory>
#include <mutex>

class QLabel;

class AssetRefBufferViewInspector : public InspectorObject {
public:
    // The one pane, made and registered on first use.
    static std::shared_ptr<AssetRefBufferViewInspector> mainInstance();

    AssetRefBufferViewInspector();
    ~AssetRefBufferViewInspector() override;
    QString className() const override { return QStringLiteral("AssetRefBufferViewInspector"); }

    // Null objects and calls after teardown do nothing.
    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;
    std::shared_ptr<MirxObject> firstInspectedObject() const override { return nullptr; }
    bool quietlyAddOrRemoveFromChainIfNecessary() override;
    int inspectedItemCount() const;

    // The picture (null: the empty checkerboard-less pane). Any thread.
    void drawImage(const QImage& image);
    QImage image() const;
    // The picture's QImage::cacheKey, 0 without one: whether the pane still shows what an
    // owner drew, without a copy. Any thread.
    qint64 imageKey() const;
    // The size owners render at: the label's, kept by main.
    QSize shownSize() const;
    QLabel* bufferView() const { return label_; }

private:
    void _changeCount(int set, int delta);

    mutable std::recursive_mutex chainLock_;
    int inspectedItemCount_ = 0;
    mutable std::mutex imageLock_;   // a leaf
    QImage image_;
    std::atomic<int> shownW_{320}, shownH_{180};
    QPointer<QLabel> label_;
};
