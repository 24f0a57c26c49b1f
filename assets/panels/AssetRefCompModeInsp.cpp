#include "assets/panels/AssetRefCompModeInsp.h"

#include "assets/panels/AssetInspForm.h"

#include "app/canvas/PLFrame.h"
#include "assets/AssetMgrCompModes.h"
#include "assets/panels/AssetRefBufferViewInsp.h"
#include "assets/panels/AssetRefVidFXChainInsp.h"
#include "hosts/CIFilterHolder.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "render/layers/Compositee.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QVBoxLayout>

std::shared_ptr<AssetRefCompModeInspector> AssetRefCompModeInspector::mainInspector()
{
    static const std::shared_ptr<AssetRefCompModeInspector> instance = [] {
        auto made = std::make_shared<AssetRefCompModeInspector>();
        InspectorChainManager::registerInspectorObject(made);
        return made;
    }();
    return instance;
}

AssetRefCompModeInspector::AssetRefCompModeInspector()
    : InspectorObject(QStringLiteral("Composition Mode Asset Inspector")), compositor_(std::make_shared<Compositor>()),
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
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    view->setObjectName(QStringLiteral("compModeAssetInspector"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(8, 4, 8, 4);
    auto* form = new QFormLayout;
    const auto fields = AssetInspForm::addNameAndDescription(
        view, form, [this](const QString& text) { selectedItemNameUsed(text); },
        [this](const QString& text) { descriptionFieldUsed(text); });
    name_ = fields.name;
    description_ = fields.description;
    opacity_ = new QSlider(Qt::Horizontal, view);
    opacity_->setObjectName(QStringLiteral("opacitySlider"));
    opacity_->setRange(0, 100);
    opacity_->setValue(100);
    form->addRow(QStringLiteral("Opacity:"), opacity_);
    column->addLayout(form);
    AssetInspForm::addCommands(view, column,
                                    {[this] { saveButtonUsed(); }, [this] { _saveAs(); }, [this] { revertButtonUsed(); },
                                     [this] { closeButtonUsed(); }});
    QObject::connect(opacity_, &QSlider::valueChanged, view, [this](int v) { opacitySliderUsed(v); });
    view->adjustSize();
    setObjectView(view);
}

AssetRefCompModeInspector::~AssetRefCompModeInspector()
{
    if (!QCoreApplication::instance())
        setObjectView(nullptr);   // the process is ending: the window owns the panel
    delete objectView();
}


AssetMgrCompModes* AssetRefCompModeInspector::library() const
{
    return library_ ? library_ : AssetMgrCompModes::mainInstance().get();
}

AssetRefCompMode::Ptr AssetRefCompModeInspector::inspectedAsset() const
{
    std::lock_guard g(listLock_);
    return asset_;
}

void AssetRefCompModeInspector::inspectAsset(const AssetRef::Ptr& asset)
{
    if (deleted())
        return;
    const auto mode = std::dynamic_pointer_cast<AssetRefCompMode>(asset);
    if (mode && mode == inspectedAsset())
        return;
    {
        std::lock_guard g(listLock_);
        asset_ = mode;
    }
    const auto self = std::static_pointer_cast<InspectorObject>(weak_from_this().lock());
    if (mode)
        _setUpMode(mode);
    bool joined = self ? refresh() : false;
    if (self) {
        if (mode)
            preview_->inspectThisObject(self);
        else
            preview_->uninspectThisObject(self);
    }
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
        if (const auto holder = top_->ciCompHolder()) {
            holder->setFilter(CIFilter::filterWithName(asset->resourceName()));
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
    const bool changed = InspectorObject::refresh();
    _showFields();
    return changed;
}

void AssetRefCompModeInspector::_showFields()
{
    const auto asset = inspectedAsset();
    if (!asset || !name_)
        return;
    name_->setText(asset->name());
    const QString description = asset->fxDescription();
    description_->setText(description.isEmpty() ? QStringLiteral("<No Description>") : description);
    name_->setReadOnly(!asset->deletable());
    description_->setReadOnly(!asset->deletable());
}

void AssetRefCompModeInspector::opacitySliderUsed(int percent)
{
    top_->setOpacity(percent / 100.0);
}

void AssetRefCompModeInspector::selectedItemNameUsed(const QString& name)
{
    const auto asset = inspectedAsset();
    auto* lib = library();
    if (!asset || !lib || !asset->deletable())
        return;
    if (name.isEmpty() || lib->assetNameInUse(name)) {
        if (name_)
            name_->setText(asset->name());
        return;
    }
    asset->setName(name);
    lib->saveLib();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(AssetMgrCompModes::kListChangedNotification));
}

void AssetRefCompModeInspector::descriptionFieldUsed(const QString& text)
{
    const auto asset = inspectedAsset();
    if (!asset || !asset->deletable() || text.isEmpty())
        return;
    asset->setFxDescription(text);
    if (auto* lib = library())
        lib->saveLib();
}

void AssetRefCompModeInspector::saveButtonUsed()
{
    const auto asset = inspectedAsset();
    if (!asset || asset->type() != AssetRef::CoreImage)
        return;   // a blend recipe has no settings to store
    const auto holder = top_->ciCompHolder();
    const QVariantMap snap = holder ? holder->createUISnapshot() : QVariantMap();
    if (snap.isEmpty())
        return;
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
    inspectAsset(made);
    return made;
}

void AssetRefCompModeInspector::closeButtonUsed()
{
    const auto asset = inspectedAsset();
    if (!asset)
        return;
    const bool had = asset->hasAssetSnapDict();
    const QVariantMap stored = asset->assetSnapDict();
    uninspectAll();
    if (had)
        asset->setAssetSnapDict(stored);
    else
        asset->clearAssetSnapDict();
    if (clearSelection_)
        clearSelection_();
}

void AssetRefCompModeInspector::revertButtonUsed()
{
    const auto asset = inspectedAsset();
    if (!asset)
        return;
    closeButtonUsed();
    inspectAsset(asset);
}

QImage AssetRefCompModeInspector::testSource(const QSize& size)
{
    // A soft red glow on transparent black: its edges show how the mode treats partial cover.
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    QRadialGradient glow(centre, std::max(size.width(), size.height()) / 2.0);
    glow.setColorAt(0.0, QColor(255, 0, 0));
    glow.setColorAt(0.4, QColor(255, 0, 0));
    glow.setColorAt(1.0, QColor(255, 0, 0, 0));
    p.fillRect(img.rect(), glow);
    return img;
}

void AssetRefCompModeInspector::inspectorRenderCallback()
{
    if (deleted() || !preview_ || compositor_->deleted())
        return;
    const auto preview = preview_;
    const auto queue = RenderProperties::global().renderQueue();
    if (!queue)
        return;
    if (!inspectedAsset()) {
        preview->drawImage(QImage());
        return;
    }
    const QSize size = preview->shownSize();
    if (!source_ || !board_ || texSize_ != size) {
        source_ = CreateTextureFromCGImage(testSource(size));
        board_ = CreateTextureFromCGImage(AssetRefVidFXChainInspector::checkerboard(size));
        texSize_ = size;
    }
    if (!source_ || !board_)
        return;
    const QRectF rect(QPointF(0, 0), QSizeF(size));
    top_->safelySetBuffer(source_);
    top_->setLayerRect(rect);
    bottom_->safelySetBuffer(board_);
    bottom_->setLayerRect(rect);
    auto cb = queue->commandBuffer();
    if (!cb)
        return;
    const auto frame = compositor_->allocAndRenderFrameForCompositeeProtocolArray(resources_, QSizeF(size), nullptr, cb);
    const auto texture = frame ? frame->texture() : nullptr;
    cb->addCompletedHandler([preview, texture, size] {
        preview->drawImage(texture ? CreateCGImageRefFromResizedPLMTLTextureImage(texture, size) : QImage());
    });
    cb->commit();
}

void AssetRefCompModeInspector::prepareToBeDeleted()
{
    uninspectAll();
    compositor_->prepareToBeDeleted();
    top_->prepareToBeDeleted();
    bottom_->prepareToBeDeleted();
    InspectorObject::prepareToBeDeleted();
}
