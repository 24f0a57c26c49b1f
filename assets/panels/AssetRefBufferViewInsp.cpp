/*
 * Shows a single preview image in an inspector panel and counts the inspected items to decide
 * whether the panel belongs in a workspace chain. The inspect and uninspect calls all go through
 * _changeCount(), and quietlyAddOrRemoveFromChainIfNecessary() later brings the chain into line
 * with the count. Images take a separate path: drawImage() stores one under imageLock_ and queues
 * the label's update, while chainLock_ guards the count.
 */
#include "assets/panels/AssetRefBufferViewInsp.h"

#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>

std::shared_ptr<AssetRefBufferViewInspector> AssetRefBufferViewInspector::mainInstance()
{
    // Made and registered once, on the first call, and held until the process exits, so its
    // destructor can run when the application object is already gone.
    static const std::shared_ptr<AssetRefBufferViewInspector> instance = [] {
        auto made = std::make_shared<AssetRefBufferViewInspector>();
        made->setWorkspaceInspector(true);
        InspectorChainManager::registerInspectorObject(made);
        return made;
    }();
    return instance;
}

AssetRefBufferViewInspector::AssetRefBufferViewInspector() : InspectorObject(QStringLiteral("Asset Preview"))
{
    // Widgets need a QApplication. Without one there is no panel and label_ stays null, but
    // counting and storing images still work.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    view->setObjectName(QStringLiteral("assetPreview"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(8, 4, 8, 4);
    label_ = new QLabel(view);
    label_->setObjectName(QStringLiteral("assetPreviewImage"));
    label_->setFixedSize(shownW_.load(), shownH_.load());
    label_->setAlignment(Qt::AlignCenter);
    label_->setStyleSheet(QStringLiteral("background: black"));
    column->addWidget(label_);
    view->adjustSize();
    setObjectView(view);
}

AssetRefBufferViewInspector::~AssetRefBufferViewInspector()
{
    if (!QCoreApplication::instance())
        setObjectView(nullptr);   // the process is ending: the window owns the panel
    delete objectView();
}

// A `set` of 0 or more replaces the count, and -1 applies `delta` instead. From 1, (-1, 1) gives
// 2; from 0, (-1, -1) stays at 0. The old image is cleared first, and the refresh is asked for
// with the lock released, so that what it sets off can take chainLock_ itself.
void AssetRefBufferViewInspector::_changeCount(int set, int delta)
{
    drawImage(QImage());
    {
        std::lock_guard g(chainLock_);
        inspectedItemCount_ = std::max(0, set >= 0 ? set : inspectedItemCount_ + delta);
    }
    setNeedsRefresh(true);
}

void AssetRefBufferViewInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (object && !deleted())
        _changeCount(1, 0);
}

void AssetRefBufferViewInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    // The object is only tested for null and not remembered, so adding the same one twice counts
    // twice.
    if (object && !deleted())
        _changeCount(-1, 1);
}

void AssetRefBufferViewInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (object && !deleted())
        _changeCount(-1, -1);
}

void AssetRefBufferViewInspector::uninspectAll()
{
    if (!deleted())
        _changeCount(0, 0);
}

int AssetRefBufferViewInspector::inspectedItemCount() const
{
    std::lock_guard g(chainLock_);
    return inspectedItemCount_;
}

bool AssetRefBufferViewInspector::quietlyAddOrRemoveFromChainIfNecessary()
{
    bool changed = false;
    {
        std::lock_guard g(chainLock_);
        const auto self = std::static_pointer_cast<InspectorObject>(weak_from_this().lock());
        // Acts only where count and chain disagree: none inspected but still in a chain, or some
        // inspected and in no chain. Otherwise the answer is false.
        if (inspectedItemCount_ <= 0 && chain()) {
            InspectorChainManager::quietlyRemoveInspectorFromItsChain(self);
            changed = true;
        } else if (inspectedItemCount_ > 0 && !chain() && self) {
            changed = InspectorChainManager::quietlyAddInspectorToWorkspaceChain(self);
        }
    }
    drawImage(QImage());
    return changed;
}

void AssetRefBufferViewInspector::drawImage(const QImage& image)
{
    {
        std::lock_guard g(imageLock_);
        // Clearing an already empty preview ends here, so repeated clears queue no label updates.
        if (image.isNull() && image_.isNull())
            return;
        image_ = image;
    }
    if (!label_)
        return;
    // The label and its pixmap are touched only in the queued call, on the label's own thread. It
    // captures a weak pointer, as the inspector may be gone by then, and reads the image when it
    // runs, so several waiting calls all show the newest one.
    QMetaObject::invokeMethod(label_, [weak = weak_from_this()] {
        const auto self = std::static_pointer_cast<AssetRefBufferViewInspector>(weak.lock());
        if (!self || !self->label_)
            return;
        const QImage shown = self->image();
        self->label_->setPixmap(shown.isNull() ? QPixmap() : QPixmap::fromImage(shown));
    }, Qt::QueuedConnection);
}

QImage AssetRefBufferViewInspector::image() const
{
    std::lock_guard g(imageLock_);
    return image_;
}

qint64 AssetRefBufferViewInspector::imageKey() const
{
    std::lock_guard g(imageLock_);
    // The cache key changes with the image's contents, so a caller can notice a new image without
    // fetching it; 0 stands for no image.
    return image_.isNull() ? 0 : image_.cacheKey();
}

QSize AssetRefBufferViewInspector::shownSize() const
{
    return QSize(shownW_.load(), shownH_.load());
}
