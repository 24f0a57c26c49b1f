#include "assets/panels/AssetRefTXTIMGInsp.h"

#include "assets/panels/AssetInspForm.h"

#include "assets/AssetMgrTXTIMG.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString abbreviatedPath(const QString& path)
{
    const QString home = QDir::homePath();
    return path.startsWith(home + QLatin1Char('/')) ? QStringLiteral("~") + path.mid(home.size()) : path;
}

} // namespace

std::shared_ptr<AssetRefTXTIMGInspector> AssetRefTXTIMGInspector::mainInspector()
{
    static const std::shared_ptr<AssetRefTXTIMGInspector> instance = [] {
        auto made = std::make_shared<AssetRefTXTIMGInspector>();
        InspectorChainManager::registerInspectorObject(made);
        return made;
    }();
    return instance;
}

AssetRefTXTIMGInspector::AssetRefTXTIMGInspector() : InspectorObject(QStringLiteral("TXT/Img Src Asset Inspector"))
{
    setWorkspaceInspector(true);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    view->setObjectName(QStringLiteral("txtImgAssetInspector"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(8, 4, 8, 4);
    auto* form = new QFormLayout;
    const auto fields = AssetInspForm::addNameAndDescription(
        view, form, [this](const QString& text) { selectedItemNameUsed(text); },
        [this](const QString& text) { descriptionFieldUsed(text); });
    name_ = fields.name;
    description_ = fields.description;
    pathLabel_ = new QLabel(QStringLiteral("Path:"), view);
    path_ = new QLabel(view);
    path_->setObjectName(QStringLiteral("assetPath"));
    form->addRow(pathLabel_, path_);
    column->addLayout(form);
    unavailable_ = new QLabel(QStringLiteral("not available on this system"), view);
    unavailable_->setObjectName(QStringLiteral("assetUnavailable"));
    column->addWidget(unavailable_);
    AssetInspForm::addCommands(view, column,
                                    {[this] { saveButtonUsed(); }, [this] { _saveAs(); }, [this] { revertButtonUsed(); },
                                     [this] { closeButtonUsed(); }});
    view->adjustSize();
    setObjectView(view);
}

AssetRefTXTIMGInspector::~AssetRefTXTIMGInspector()
{
    if (!QCoreApplication::instance())
        setObjectView(nullptr);   // the process is ending: the window owns the panel
    delete objectView();
}


AssetMgrTXTIMG* AssetRefTXTIMGInspector::library() const
{
    return library_ ? library_ : AssetMgrTXTIMG::mainInstance().get();
}

void AssetRefTXTIMGInspector::inspectAsset(const AssetRef::Ptr& asset)
{
    if (deleted())
        return;
    const auto style = std::dynamic_pointer_cast<AssetRefTXTIMG>(asset);
    if (style && style == asset_)
        return;
    asset_ = style;
    if (weak_from_this().lock() && refresh())
        InspectorChainManager::resizeChainViews();
    else
        InspectorChainManager::recalculateChainViews();
}

void AssetRefTXTIMGInspector::uninspectAll()
{
    if (asset_)
        inspectAsset(nullptr);
}


bool AssetRefTXTIMGInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    _showFields();
    return changed;
}

void AssetRefTXTIMGInspector::_showFields()
{
    if (!asset_ || !name_)
        return;
    const bool showPath = !asset_->resourceName().isEmpty();
    pathLabel_->setVisible(showPath);
    path_->setVisible(showPath);
    path_->setText(abbreviatedPath(asset_->resourceName()));
    name_->setText(asset_->name());
    const QString description = asset_->fxDescription();
    description_->setText(description.isEmpty() ? QStringLiteral("<No Description>") : description);
    name_->setReadOnly(!asset_->deletable());
    description_->setReadOnly(!asset_->deletable());
}

void AssetRefTXTIMGInspector::selectedItemNameUsed(const QString& name)
{
    auto* lib = library();
    if (!asset_ || !lib || !asset_->deletable())
        return;
    // A name in use (the asset's own among them) is refused.
    if (name.isEmpty() || lib->assetNameInUse(name)) {
        if (name_)
            name_->setText(asset_->name());
        return;
    }
    asset_->setName(name);
    _showFields();
    lib->saveLib();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(AssetMgrTXTIMG::kListChangedNotification));
}

void AssetRefTXTIMGInspector::descriptionFieldUsed(const QString& text)
{
    if (!asset_ || !asset_->deletable() || text.isEmpty())
        return;
    asset_->setFxDescription(text);
    if (auto* lib = library())
        lib->saveLib();
}

void AssetRefTXTIMGInspector::saveButtonUsed()
{
    if (!asset_)
        return;
    const qint64 type = asset_->type();
    // No composition runs here, so there are no controls to take a style from: the stored one stays.
    if (type != AssetRef::QuartzComposer && type != AssetRef::Vuo && type != AssetRef::TouchDesigner)
        PLLog("\t\terr: asset ref type was %lld, bailing, %s", static_cast<long long>(type), "saveButtonUsed");
    uninspectAll();
    if (auto* lib = library())
        lib->saveLib();
}

AssetRef::Ptr AssetRefTXTIMGInspector::saveAsButtonUsed()
{
    auto* lib = library();
    if (!asset_ || !lib)
        return nullptr;
    const auto made = lib->duplicateAsset(asset_);
    if (!made)
        return nullptr;
    made->setFxDescription(asset_->fxDescription());
    lib->saveLib();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(AssetMgrTXTIMG::kListChangedNotification));
    inspectAsset(made);
    return made;
}

void AssetRefTXTIMGInspector::closeButtonUsed()
{
    if (!asset_)
        return;
    uninspectAll();
    if (clearSelection_)
        clearSelection_();
}

void AssetRefTXTIMGInspector::revertButtonUsed()
{
    const auto asset = asset_;
    if (!asset)
        return;
    closeButtonUsed();
    inspectAsset(asset);
}

void AssetRefTXTIMGInspector::prepareToBeDeleted()
{
    uninspectAll();
    InspectorObject::prepareToBeDeleted();
}
