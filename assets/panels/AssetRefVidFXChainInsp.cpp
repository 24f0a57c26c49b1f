/*
 * Edits a video-effect asset through a temporary chain and previews the result. inspectAsset ends
 * the running inspection and starts the next: _begin fills a chain from the asset and gives it to
 * the chain inspector and the preview pane, and _end compares the chain's snapshot with the one
 * from the start and stores a difference. Meanwhile inspectorRenderCallback copies the asset and
 * chain pointers, sends a source frame through the chain and hands the finished picture to the
 * pane from the command buffer's completion handler. The chain is edited in place, so the asset
 * keeps its old snapshot until _end or a rename writes a new one.
 */
#include "assets/panels/AssetRefVidFXChainInsp.h"

#include "assets/panels/AssetInspForm.h"

#include "app/canvas/PLFrame.h"
#include "assets/AssetMgrVidFX.h"
#include "assets/panels/AssetRefBufferViewInsp.h"
#include "assets/panels/AssetPreviewSource.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/CopierMTLScene.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "render/fx/VidFXChain.h"
#include "render/fx/VidFXChainManager.h"
#include "render/fx/panels/VidFXChainInsp.h"
#include "render/layers/LayerFXChain.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kItemArray = QStringLiteral("itemArray");

// A missing or non-list value counts as 0, so an asset without a stored chain cannot be taken for
// one that lost items.
qsizetype storedItemCount(const QVariantMap& snap)
{
    const QVariant items = snap.value(kItemArray);
    return items.typeId() == QMetaType::QVariantList ? items.toList().size() : 0;
}

// The slash is part of the match so that a sibling folder is not cut: with home "/home/u",
// "/home/u/fx" becomes "~/fx" while "/home/user2/fx" stays whole.
QString abbreviatedPath(const QString& path)
{
    const QString home = QDir::homePath();
    return path.startsWith(home + QLatin1Char('/')) ? QStringLiteral("~") + path.mid(home.size()) : path;
}

} // namespace

AssetRefVidFXChainInspector::AssetRefVidFXChainInspector() : AssetRefChainInsp(QStringLiteral("Video FX & Chain Asset Inspector"))
{
    setWorkspaceInspector(true);
    takesEmptyDescription_ = true;
    // The pane's widgets belong to this (the main) thread; the render pass only reads it.
    preview_ = AssetRefBufferViewInspector::mainInstance();
    // Makes the source before the rows are laid out, because the rows lambda dereferences source_
    // to place its pop-up.
    const auto early = [this](QWidget* view) {
        source_ = std::make_unique<AssetPreviewSource>(AssetPreviewSource::kCheckerboard, view,
                                                       QStringLiteral("previewSourcePopUp"));
    };
    const auto rows = [this](QWidget* view, QFormLayout* form, QVBoxLayout* column) {
        pathLabel_ = new QLabel(QStringLiteral("Path:"), view);
        path_ = new QLabel(view);
        path_->setObjectName(QStringLiteral("assetPath"));
        form->addRow(pathLabel_, path_);
        form->addRow(QStringLiteral("Preview:"), source_->popUp());
        unavailable_ = new QLabel(QStringLiteral("not available on this system"), view);
        unavailable_->setObjectName(QStringLiteral("assetUnavailable"));
        unavailable_->hide();
        column->addWidget(unavailable_);
    };
    // Without a view the source is still made, with no parent widget, since the render pass and
    // prepareToBeDeleted use source_ without a null check.
    if (!_buildView("vidFXAssetInspector", early, rows))
        source_ = std::make_unique<AssetPreviewSource>(AssetPreviewSource::kCheckerboard, nullptr, QString());
}

AssetRefVidFXChainInspector::~AssetRefVidFXChainInspector()
{
    _deleteView();
}

void AssetRefVidFXChainInspector::inspectAsset(const AssetRef::Ptr& asset)
{
    if (deleted())
        return;
    // An asset of another class casts to null and is treated like null: the current inspection
    // ends and no new one begins.
    const auto chainAsset = std::dynamic_pointer_cast<AssetRefVidFXChain>(asset);
    const auto current = inspectedAsset();
    if (chainAsset && chainAsset == current)
        return;
    // A rescan of the library replaced the inspected asset with a new object: the inspection
    // moves to it, edits and all, so they reach the library's own asset.
    if (chainAsset && current && chainAsset->type() == current->type() && chainAsset->name() == current->name()
        && library() && !library()->assets().contains(AssetRef::Ptr(current))) {
        // Just the asset pointer is swapped. The chain and the snapshot from the start stay, so
        // _end still sees the edits as a change and stores them in the new object. The lock is
        // needed because the render thread copies this pointer.
        std::lock_guard g(listLock_);
        asset_ = chainAsset;
        return;
    }
    _end();
    if (chainAsset)
        _begin(chainAsset);
}

void AssetRefVidFXChainInspector::_begin(const AssetRefVidFXChain::Ptr& asset)
{
    const auto& manager = VidFXChainManager::mainManager();
    auto chain = manager->createChain();
    const QVariantMap stored = asset->assetSnapDict();
    // The stored chain's own name is kept, so an untouched chain comes back equal.
    const QString storedName = stored.value(QStringLiteral("chainName")).toString();
    chain->setChainName(storedName.isEmpty() ? asset->name() : storedName);
    const auto effects = manager->createObjectArrayFromAssetRef(AssetRef::Ptr(asset));
    const qsizetype storedCount = storedItemCount(stored);
    // With three stored items and two rebuilt, 2 < 3 marks the chain as lost. An asset with no
    // stored items has a count of 0 and is not marked, whatever was made for it.
    const bool lost = effects.size() < storedCount;
    if (lost)
        PLLog("\t\terr: %s : rebuilt %lld of %lld items in %s, leaving its stored chain alone", "setInspected",
              static_cast<long long>(effects.size()), static_cast<long long>(storedCount),
              qUtf8Printable(QStringLiteral("<AssetRefVidFXChain %1>").arg(asset->name())));
    for (const auto& fx : effects)
        chain->addObject(fx);
    // The effects are added before this call, because from here on the chain can be reached
    // through tmpVidFXChain.
    _startInspection(asset, chain, stored, lost);
    // Null when no shared_ptr owns this object; the refresh and the pane's registration are then
    // skipped.
    const auto self = std::static_pointer_cast<InspectorObject>(weak_from_this().lock());
    bool joined = self ? refresh() : false;
    if (const auto chainInspector = VidFXChainInspector::inspectorInstance()) {
        chainInspector->setWorkspaceInspector(true);
        VidFXChain::inspectThisObject(chain);
        chainInspector->setChainEditable(asset->deletable());
        // The refresh stands left of the || so that it runs even when joined is already true; the
        // pane's refresh below is written the same way.
        joined = chainInspector->refresh() || joined;
    }
    // Repeated after the chain inspector's refresh, which came later than the locking done inside
    // this object's own refresh.
    _lockSingleEffect();
    const auto preview = AssetRefBufferViewInspector::mainInstance();
    if (self)
        preview->inspectThisObject(self);
    joined = preview->refresh() || joined;
    if (joined)
        InspectorChainManager::resizeChainViews();
    else
        InspectorChainManager::recalculateChainViews();
}

bool AssetRefVidFXChainInspector::_end()
{
    bool changed = false;
    {
        // Waits for a running preview pass to finish. The pass just tries this lock, so it does
        // not wait in turn.
        std::lock_guard lock(inspectLock_);
        const auto [asset, chain] = _inspection();
        if (!asset)
            return false;
        if (const auto self = weak_from_this().lock())
            AssetRefBufferViewInspector::mainInstance()->uninspectThisObject(self);
        VidFXChain::uninspectAll();
        // A chain that lost items is skipped entirely: storing its two rebuilt items over three
        // would drop the third from the asset.
        if (!rebuildLostItems_ && chain) {
            const QVariantMap now = chain->createSnapshot();
            // Two cases count as unchanged: there was a stored chain and the snapshot equals it,
            // or there was none and the snapshot is empty. A stored chain whose snapshot is now
            // empty is therefore a change, and clears the asset's entry below.
            changed = !(hadStored_ && now == preInspect_) && !(!hadStored_ && now.isEmpty());
            if (changed) {
                if (now.isEmpty())
                    asset->clearAssetSnapDict();
                else
                    asset->setAssetSnapDict(now);
            }
        }
        _clearInspection();
    }
    // The refreshes run after inspectLock_ is released, so the preview is not kept dropping frames
    // meanwhile.
    refresh();
    AssetRefBufferViewInspector::mainInstance()->refresh();
    return _ended(changed);
}


bool AssetRefVidFXChainInspector::refresh()
{
    if (deleted())
        return false;
    // The fields and the single-effect lock are redone whatever this returns; the result is just
    // passed on to the caller.
    const bool changed = InspectorObject::refresh();
    _showFields();
    _lockSingleEffect();
    return changed;
}

bool AssetRefVidFXChainInspector::isSingleEffect(qint64 type)
{
    // A found effect (filter, composition, shader, plugin): only a saved chain is a chain.
    return type == 1 || type == 2 || type == 10 || type == 12 || type == 13 || type == 14;
}

// Does nothing without an asset and a chain, so refresh can call it at any time, including after
// an inspection has ended.
void AssetRefVidFXChainInspector::_lockSingleEffect()
{
    const auto asset = inspectedAsset();
    const auto chain = tmpVidFXChain();
    if (asset && chain && isSingleEffect(asset->type()))
        AssetInspForm::lockSingleEffect(*chain);
}

void AssetRefVidFXChainInspector::_showFields()
{
    const auto asset = inspectedAsset();
    // name_ is null when the view was not built or is gone. With nothing inspected the fields keep
    // their last contents.
    if (!asset || !name_)
        return;
    const qint64 type = asset->type();
    const bool fileBased = type == AssetRef::QuartzComposer || (type >= 11 && type <= 14);
    // The type decides as well as the name: a Core Image asset shows no path even if it has a
    // resource name, while an ISF asset with one does.
    const bool showPath = fileBased && !asset->resourceName().isEmpty();
    pathLabel_->setVisible(showPath);
    path_->setVisible(showPath);
    if (showPath)
        path_->setText(abbreviatedPath(asset->resourceName()));
    // Quartz Composer, Vuo and TouchDesigner effects have no runtime here: kept, not run.
    unavailable_->setVisible(type == AssetRef::QuartzComposer || type == AssetRef::Vuo || type == AssetRef::TouchDesigner);
    name_->setText(asset->name());
    const QString description = asset->fxDescription();
    // The placeholder is put in the field alone; the asset's description stays empty.
    description_->setText(description.isEmpty() ? QStringLiteral("<No Description>") : description);
    name_->setReadOnly(!asset->deletable());
    description_->setReadOnly(!asset->deletable());
}

void AssetRefVidFXChainInspector::selectedItemNameUsed(const QString& name)
{
    const auto asset = inspectedAsset();
    // The lines below use asset unchecked, so they rely on a null asset being refused here.
    if (_nameRefused(asset, name))
        return;
    asset->setName(name);
    {
        // A rename also files the edits made so far, because saveLib below writes the asset as it
        // stands. Unlike _end, an empty snapshot is ignored here and does not clear the stored
        // chain.
        std::lock_guard lock(inspectLock_);
        const auto chain = tmpVidFXChain();
        if (chain && !rebuildLostItems_) {
            const QVariantMap now = chain->createSnapshot();
            if (!now.isEmpty())
                asset->setAssetSnapDict(now);
        }
    }
    setNeedsRefresh(true);
    // Saved after both the name and the snapshot are set, and before the notification, so its
    // listeners find the library file already written.
    library()->saveLib();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(AssetMgrVidFX::kListChangedNotification));
}

QImage AssetRefVidFXChainInspector::checkerboard(const QSize& size)
{
    return AssetPreviewSource::checkerboard(size);
}

void AssetRefVidFXChainInspector::filePlayerShouldUseSourceNamed(const QString& name)
{
    // Tests isNull, not isEmpty: an empty but non-null name is still passed to the source.
    if (!name.isNull() && !deleted())
        source_->useSourceNamed(name);
}

std::shared_ptr<PLMTLTextureImage> AssetRefVidFXChainInspector::fittedToPane(const std::shared_ptr<PLMTLTextureImage>& image,
                                                                             const QSize& size, PLMTLCommandBuffer* cb)
{
    const auto pool = PLMTLPool::global();
    if (!image || !image->texture() || !pool || !cb || size.width() < 1 || size.height() < 1)
        return nullptr;
    auto target = pool->bgra8TexSized(QSizeF(size));
    if (!target)
        return nullptr;
    // Held while the copier is made and the copy is encoded, so other users of this lock cannot
    // encode in between.
    std::lock_guard serial(CopierMTLScene::offPassLock());
    CopierMTLScene copier(pool->device());
    return copier.copyImg(image, target, true, 2, cb) ? target : nullptr;
}

bool AssetRefVidFXChainInspector::showsAsItIs(const std::shared_ptr<PLMTLTextureImage>& image, const QSize& size)
{
    // One failed condition is enough to need a copy. For a 320x180 pane, a 640x360 texture fails
    // on size, and a 320x180 one fails if it is flipped, cropped or may be drawn into again.
    const auto& tex = image ? image->texture() : nullptr;
    return tex && image->drawnOnce() && !image->flipH() && !image->flipV() && tex->width() == size.width()
           && tex->height() == size.height() && image->srcRect() == QRectF(0, 0, size.width(), size.height());
}

void AssetRefVidFXChainInspector::inspectorRenderCallback()
{
    if (deleted() || !preview_)
        return;
    const auto preview = preview_;
    const auto queue = RenderProperties::global().renderQueue();
    if (!queue)
        return;
    // The pointers are copied under the list's lock, which is released before the asset's.
    AssetRefVidFXChain::Ptr asset;
    std::shared_ptr<VidFXChain> chain;
    {
        // The copies are shared pointers, so asset and chain outlive this pass even if the
        // inspection ends on the main thread. That can happen before the lock below is taken,
        // which is why chain->deleted() is checked after it.
        std::lock_guard g(listLock_);
        asset = asset_;
        chain = chain_;
    }
    if (!asset || !chain) {
        preview->drawImage(QImage());
        return;
    }
    std::unique_lock lock(inspectLock_, std::try_to_lock);
    if (!lock.owns_lock() || chain->deleted())
        return;   // the inspection is changing: this frame is dropped
    const QSize size = preview->shownSize();
    bool stillInput = false;
    auto input = source_->frame(size, &stillInput);
    if (!input)
        return;
    // The same picture through a chain that would draw the same again, and the pane still
    // showing the last pass: nothing to draw. A layer's frame is the same when it is the very
    // image with the same stamp (a new frame gets a new one).
    const bool sameInput = shown_.input.lock() == input
                           && (stillInput ? shown_.stillInput
                                          : input->hasTimestamp() && !shown_.stillInput && input->time() == shown_.inputTime);
    // The acquire pairs with the release store in the completion handler. Zero means the last pass
    // has not yet delivered a picture, so the chain runs again.
    const qint64 shownKey = shown_.key->load(std::memory_order_acquire);
    if (sameInput && shown_.chain == chain.get() && shown_.size == size && shownKey != 0
        && preview->imageKey() == shownKey && !chain->wouldRedrawSameInput())
        return;
    // Records the source's own image, before it may be replaced by a fitted copy, since the next
    // pass compares against what the source returns. The weak pointer does not keep the frame
    // alive.
    shown_.input = input;
    shown_.inputTime = input->time();
    shown_.stillInput = stillInput;
    shown_.chain = chain.get();
    shown_.size = size;
    // Reset before the command buffer is requested: if none is available the key stays 0 and the
    // next pass cannot be skipped.
    shown_.key->store(0, std::memory_order_release);
    auto cb = queue->commandBuffer();
    if (!cb)
        return;
    // A layer's frame comes at the canvas's size: stretched to the pane first (as its picture is
    // in the end), the effects work at the size shown rather than the canvas's.
    if (const QSizeF in = input->srcRect().size(); in.width() * in.height() > double(size.width()) * size.height())
        if (auto shownInput = fittedToPane(input, size, cb.get()))
            input = std::move(shownInput);
    // A frame with more pixels than the pane has been fitted by now; a smaller one, or one whose
    // fitting failed, goes in at its own size.
    const auto message = VidFXChainMsgPtr::createWithFrame(PLFrame::createWithTexture(input), cb);
    chain->passPtrThruChain(message.get());
    chainPasses_.fetch_add(1, std::memory_order_relaxed);
    // Without an output, texture is null, both branches below leave shown null, and the handler
    // clears the pane and keeps the key at 0.
    const auto texture = message->frame() ? message->frame()->texture() : nullptr;
    // The chain's own picture when it is the pane's and nothing draws into it again (a fresh
    // texture of the pass): read as it is, without a copy. Otherwise fitted to the pane in the
    // same command buffer. Either way the handler only reads finished pixels, without a pass of
    // its own and a wait on the GPU on the completion thread.
    std::shared_ptr<PLMTLTextureImage> shown;
    if (showsAsItIs(texture, size)) {
        shown = texture;
    } else {
        shown = fittedToPane(texture, size, cb.get());
        if (shown)
            shownCopies_.fetch_add(1, std::memory_order_relaxed);
    }
    // Captures shared pointers by value and not this, so the pane, texture and key stay valid if
    // the inspector is destroyed before the GPU finishes.
    cb->addCompletedHandler([preview, shown, key = shown_.key] {
        const QImage picture = shown ? CreateCGImageRefFromMTLTexture(shown->texture()) : QImage();
        preview->drawImage(picture);
        // Stored after drawImage, so a non-zero key means the picture has already been handed to
        // the pane.
        key->store(picture.isNull() ? 0 : picture.cacheKey(), std::memory_order_release);
    });
    // Handlers have to be added before the commit, so this comes last.
    cb->commit();
}

void AssetRefVidFXChainInspector::prepareToBeDeleted()
{
    // Ends the inspection first, so pending edits are stored while the source and the base object
    // are still in place.
    _end();
    source_->prepareToBeDeleted();
    InspectorObject::prepareToBeDeleted();
}
