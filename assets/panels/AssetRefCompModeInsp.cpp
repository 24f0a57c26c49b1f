/*
 * Previews one composition mode by compositing a source layer over a backdrop layer and handing
 * the finished picture to the shared preview pane. On main, inspectAsset stores the asset, loads
 * its mode into the top compositee, refreshes the fields and controls, then joins or leaves the
 * pane. The render callback picks that state up on its next pass: it takes a frame from both
 * preview sources, fits them to the pane's size, and draws the result from the command buffer's
 * completion handler. The commands work on the inspected asset, and an inspection ends through
 * uninspectAll, which is inspectAsset with null.
 */
#include "assets/panels/AssetRefCompModeInsp.h"

#include "app/canvas/PLFrame.h"
#include "assets/AssetMgrCompModes.h"
#include "assets/panels/AssetPreviewSource.h"
#include "assets/panels/AssetRefBufferViewInsp.h"
#include "assets/panels/AssetRefVidFXChainInsp.h"
#include "hosts/CIFilterHolder.h"
#include "hosts/panels/HolderPanels.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "render/layers/Compositee.h"
#include "ui/workspace/InspChainManager.h"

#include <QPainter>
#include <QRadialGradient>
#include <QScrollArea>

namespace {

// A picture of another size (a layer's output) fitted into the preview, centred, its sides kept.
QRectF fitted(const std::shared_ptr<PLMTLTextureImage>& image, const QSize& into)
{
    // A 64 by 48 frame in a 320 by 180 pane is scaled by 3.75 to 240 by 180 and placed at x = (320
    // - 240) / 2 = 40, y = 0.
    const QSizeF have = image->srcRect().size();
    // An empty size has no ratio to keep, so the rectangle is then simply the whole target.
    if (have.isEmpty() || into.isEmpty())
        return QRectF(QPointF(0, 0), QSizeF(into));
    const QSizeF scaled = have.scaled(QSizeF(into), Qt::KeepAspectRatio);
    return QRectF(QPointF((into.width() - scaled.width()) / 2, (into.height() - scaled.height()) / 2), scaled);
}

} // namespace

AssetRefCompModeInspector::AssetRefCompModeInspector()
    : AssetRefInsp(QStringLiteral("Composition Mode Asset Inspector")), compositor_(std::make_shared<Compositor>()),
      top_(Compositee::create()), bottom_(Compositee::create()), resources_(std::make_shared<CompositeeProtocolArray>())
{
    setWorkspaceInspector(true);
    top_->setSizeMode(0);
    bottom_->setSizeMode(0);
    {
        // The compositor draws from the end: the source lands over the backdrop.
        const auto g = resources_->writeGuard();
        resources_->addObject(top_);
        resources_->addObject(bottom_);
    }
    preview_ = AssetRefBufferViewInspector::mainInstance();
    // Has to run before rows, which takes the pop-ups out of both sources.
    const auto early = [this](QWidget* view) {
        topSource_ = std::make_unique<AssetPreviewSource>(AssetPreviewSource::kStarShine, view,
                                                          QStringLiteral("previewSourcePopUp"));
        bottomSource_ = std::make_unique<AssetPreviewSource>(AssetPreviewSource::kCheckerboard, view,
                                                             QStringLiteral("previewBackdropPopUp"));
    };
    const auto rows = [this](QWidget* view, QFormLayout* form, QVBoxLayout* column) {
        opacity_ = new QSlider(Qt::Horizontal, view);
        opacity_->setObjectName(QStringLiteral("opacitySlider"));
        opacity_->setRange(0, 100);
        // Set before the signal is connected below, so building the view does not call
        // opacitySliderUsed.
        opacity_->setValue(100);
        form->addRow(QStringLiteral("Opacity:"), opacity_);
        form->addRow(QStringLiteral("Source:"), topSource_->popUp());
        form->addRow(QStringLiteral("Backdrop:"), bottomSource_->popUp());
        scrollView_ = new QScrollArea(view);
        scrollView_->setObjectName(QStringLiteral("compModeControls"));
        scrollView_->setWidgetResizable(true);
        scrollView_->setMinimumHeight(120);
        scrollView_->hide();
        column->addWidget(scrollView_);
        unavailable_ = new QLabel(QStringLiteral("not available on this system"), view);
        unavailable_->setObjectName(QStringLiteral("assetUnavailable"));
        unavailable_->hide();
        column->addWidget(unavailable_);
        QObject::connect(opacity_, &QSlider::valueChanged, view, [this](int v) { opacitySliderUsed(v); });
    };
    // Without a view the sources are still made, with no parent widget, because the render
    // callback and the teardown use both without a null check.
    if (!_buildView("compModeAssetInspector", early, rows)) {
        topSource_ = std::make_unique<AssetPreviewSource>(AssetPreviewSource::kStarShine, nullptr, QString());
        bottomSource_ = std::make_unique<AssetPreviewSource>(AssetPreviewSource::kCheckerboard, nullptr, QString());
    }
}

AssetRefCompModeInspector::~AssetRefCompModeInspector()
{
    _deleteView();
}


AssetRefCompMode::Ptr AssetRefCompModeInspector::inspectedAsset() const
{
    // The render thread asks too; the returned copy keeps the asset alive after the lock is
    // released.
    std::lock_guard g(listLock_);
    return asset_;
}

void AssetRefCompModeInspector::inspectAsset(const AssetRef::Ptr& asset)
{
    if (deleted())
        return;
    // An asset of another class casts to null and so ends the inspection, just as a null asset
    // does.
    const auto mode = std::dynamic_pointer_cast<AssetRefCompMode>(asset);
    // Inspecting the same mode again must not reach _setUpMode, which would replace the filter and
    // lose control values not yet saved.
    if (mode && mode == inspectedAsset())
        return;
    {
        // The lock covers only the assignment: refresh below calls inspectedAsset, which takes the
        // same non-recursive mutex.
        std::lock_guard g(listLock_);
        asset_ = mode;
    }
    // Null when no shared_ptr owns the inspector; then its own refresh and the pane's count are
    // skipped.
    const auto self = std::static_pointer_cast<InspectorObject>(weak_from_this().lock());
    // Comes before refresh, because _showControls builds its panel from the holder that is set up
    // here.
    if (mode)
        _setUpMode(mode);
    bool joined = self ? refresh() : false;
    if (self) {
        if (mode)
            preview_->inspectThisObject(self);
        else
            preview_->uninspectThisObject(self);
    }
    // The pane's refresh stands on the left so that it runs even when joined is already true; the
    // other way round the short circuit would skip it.
    joined = preview_->refresh() || joined;
    if (joined)
        InspectorChainManager::resizeChainViews();
    else
        InspectorChainManager::recalculateChainViews();
}

void AssetRefCompModeInspector::uninspectAll()
{
    if (inspectedAsset())
        inspectAsset(nullptr);
}

void AssetRefCompModeInspector::_setUpMode(const AssetRefCompMode::Ptr& asset)
{
    switch (asset->type()) {
    case AssetRef::MetalCompMode:
        top_->setCompMode(CompModeKind::blendRecipe);
        top_->setGLSLCompName(asset->resourceName());
        break;
    case AssetRef::CoreImage:
        top_->setCompMode(CompModeKind::coreImage);
        // Asked for only after the mode is set, and it may still be null; the mode then stays set
        // without a filter.
        if (const auto holder = top_->ciCompHolder()) {
            holder->setFilter(CIFilter::filterWithName(asset->resourceName()));
            // Loaded after the new filter is in place, since the settings are applied through the
            // holder. Without stored settings the filter keeps the values it was made with.
            if (asset->hasAssetSnapDict())
                holder->loadUISnapshot(asset->assetSnapDict());
        }
        break;
    default:
        break;   // Quartz Composer: no runtime here, the mode stays as it was
    }
}


bool AssetRefCompModeInspector::refresh()
{
    if (deleted())
        return false;
    // Only the base class's answer is returned, while fields and controls are updated whether or
    // not the chain changed.
    const bool changed = InspectorObject::refresh();
    _showFields();
    if (const auto asset = inspectedAsset())
        _showControls(asset);
    return changed;
}

void AssetRefCompModeInspector::_showControls(const AssetRefCompMode::Ptr& asset)
{
    // A blend recipe keeps what the view showed; a Quartz Composer mode has no runtime here.
    if (!scrollView_ || asset->type() != AssetRef::CoreImage)
        return;
    const auto holder = top_->ciCompHolder();
    if (!holder) {
        // takeWidget hands ownership back to the caller, so the old panel has to be deleted here;
        // deleting null is harmless.
        delete scrollView_->takeWidget();
        shownHolder_.reset();
        scrollView_->hide();
        return;
    }
    // The panel is rebuilt only for another holder or an empty scroll area, so a plain refresh
    // leaves the controls alone. The weak pointer of a destroyed holder locks to null and cannot
    // match a new one at the same address.
    if (shownHolder_.lock() != holder || !scrollView_->widget()) {
        delete scrollView_->takeWidget();
        // If no panel is made the scroll area stays empty, and the next refresh tries again
        // because widget() is null.
        if (auto* controls = HolderPanels::makeCIFilterHolderPanel(holder)) {
            controls->setObjectName(QStringLiteral("compModeBuilder"));
            scrollView_->setWidget(controls);
            controls->setScrollView(scrollView_);
        }
        shownHolder_ = holder;
    }
    scrollView_->show();
}

void AssetRefCompModeInspector::_showFields()
{
    const auto asset = inspectedAsset();
    // name_ stands for the whole view here: without it none of the other fields are touched.
    if (!asset || !name_)
        return;
    name_->setText(asset->name());
    const QString description = asset->fxDescription();
    description_->setText(description.isEmpty() ? QStringLiteral("<No Description>") : description);
    name_->setReadOnly(!asset->deletable());
    description_->setReadOnly(!asset->deletable());
    // Quartz Composer modes are kept with their settings but have no runtime here.
    unavailable_->setVisible(asset->type() == AssetRef::QuartzComposer);
}

void AssetRefCompModeInspector::opacitySliderUsed(int percent)
{
    // 35 percent becomes 0.35. The value belongs to the top compositee, not to the asset, so it
    // carries over to the next mode.
    top_->setOpacity(percent / 100.0);
}

void AssetRefCompModeInspector::selectedItemNameUsed(const QString& name)
{
    const auto asset = inspectedAsset();
    if (_nameRefused(asset, name))
        return;
    asset->setName(name);
    library()->saveLib();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(AssetMgrCompModes::kListChangedNotification));
}

void AssetRefCompModeInspector::saveButtonUsed()
{
    const auto asset = inspectedAsset();
    if (!asset || asset->type() != AssetRef::CoreImage)
        return;   // a blend recipe has no settings to store
    const auto holder = top_->ciCompHolder();
    // Without a holder the snapshot is empty, and the command then leaves both the stored settings
    // and the inspection as they are.
    const QVariantMap snap = holder ? holder->createUISnapshot() : QVariantMap();
    if (snap.isEmpty())
        return;
    // uninspectAll stores nothing itself, so the settings are written first; the local pointer
    // keeps the asset after asset_ is reset.
    asset->setAssetSnapDict(snap);
    uninspectAll();
    if (auto* lib = library())
        lib->saveLib();
}

AssetRef::Ptr AssetRefCompModeInspector::saveAsButtonUsed()
{
    const auto asset = inspectedAsset();
    auto* lib = library();
    if (!asset || !lib)
        return nullptr;
    // The stored settings are copied, not the controls' current values.
    const auto made = lib->duplicateAsset(asset);
    if (!made)
        return nullptr;
    made->setFxDescription(asset->fxDescription());
    lib->saveLib();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(AssetMgrCompModes::kListChangedNotification));
    // Core Image control changes that were not saved end here, since _setUpMode makes a new filter
    // and loads only what the copy has stored.
    inspectAsset(made);
    return made;
}

void AssetRefCompModeInspector::closeButtonUsed()
{
    const auto asset = inspectedAsset();
    if (!asset)
        return;
    // Read before the inspection ends and put back after it. The flag keeps an asset without
    // settings apart from one whose stored map is empty.
    const bool had = asset->hasAssetSnapDict();
    const QVariantMap stored = asset->assetSnapDict();
    uninspectAll();
    if (had)
        asset->setAssetSnapDict(stored);
    else
        asset->clearAssetSnapDict();
    _clearSelection();
}

QImage AssetRefCompModeInspector::testSource(const QSize& size)
{
    return AssetPreviewSource::starShine(size);
}

void AssetRefCompModeInspector::inspectorRenderCallback()
{
    if (deleted() || !preview_ || compositor_->deleted())
        return;
    // The completion handler holds this copy, so the pane outlives the command buffer even if the
    // inspector does not.
    const auto preview = preview_;
    const auto queue = RenderProperties::global().renderQueue();
    if (!queue)
        return;
    if (!inspectedAsset()) {
        preview->drawImage(QImage());
        return;
    }
    // Read once, so that both rectangles, the render and the final picture agree even if main
    // changes the pane's size meanwhile.
    const QSize size = preview->shownSize();
    const auto source = topSource_->frame(size);
    const auto board = bottomSource_->frame(size);
    // A source without a frame skips the pass, and the pane keeps its last picture.
    if (!source || !board)
        return;
    top_->safelySetBuffer(source);
    top_->setLayerRect(fitted(source, size));
    bottom_->safelySetBuffer(board);
    bottom_->setLayerRect(fitted(board, size));
    auto cb = queue->commandBuffer();
    if (!cb)
        return;
    const auto frame = compositor_->allocAndRenderFrameForCompositeeProtocolArray(resources_, QSizeF(size), nullptr, cb);
    const auto texture = frame ? frame->texture() : nullptr;
    // Captures values and not the inspector, as it runs after this call has returned; holding the
    // texture keeps it alive until it is read. A failed render has no texture and clears the pane.
    // It is added before commit so that it is in place when the buffer completes.
    cb->addCompletedHandler([preview, texture, size] {
        preview->drawImage(texture ? CreateCGImageRefFromResizedPLMTLTextureImage(texture, size) : QImage());
    });
    cb->commit();
}

void AssetRefCompModeInspector::prepareToBeDeleted()
{
    // inspectAsset does nothing once deleted() is true, so the inspection ends first, while the
    // sources and compositees still stand; the base class is torn down last.
    uninspectAll();
    topSource_->prepareToBeDeleted();
    bottomSource_->prepareToBeDeleted();
    compositor_->prepareToBeDeleted();
    top_->prepareToBeDeleted();
    bottom_->prepareToBeDeleted();
    InspectorObject::prepareToBeDeleted();
}
