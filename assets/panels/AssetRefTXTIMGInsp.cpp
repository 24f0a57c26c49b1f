/*
 * Shows one text or image style in a pane and edits its name and description, without running its
 * composition. asset_ is the whole inspection state: inspectAsset sets it, uninspectAll clears it
 * through inspectAsset(nullptr), and the field and button handlers do nothing without it. refresh
 * leads to _showFields, which fills the pane from the asset. Changes go straight to the asset and
 * the library is then saved, so no temporary copy has to be put back.
 */
#include "assets/panels/AssetRefTXTIMGInsp.h"

#include "assets/AssetMgrTXTIMG.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"

#include <QDir>

namespace {

QString abbreviatedPath(const QString& path)
{
    const QString home = QDir::homePath();
    // The slash keeps a sibling directory from matching: with home /home/user, /home/user/a
    // becomes ~/a while /home/user2/a stays as it is. The home path alone is not shortened either.
    return path.startsWith(home + QLatin1Char('/')) ? QStringLiteral("~") + path.mid(home.size()) : path;
}

} // namespace

AssetRefTXTIMGInspector::AssetRefTXTIMGInspector() : AssetRefInsp(QStringLiteral("TXT/Img Src Asset Inspector"))
{
    setWorkspaceInspector(true);
    // Without a widget application nothing is built and the field pointers stay null, which is why
    // _showFields tests name_.
    _buildView("txtImgAssetInspector", nullptr, [this](QWidget* view, QFormLayout* form, QVBoxLayout* column) {
        pathLabel_ = new QLabel(QStringLiteral("Path:"), view);
        path_ = new QLabel(view);
        path_->setObjectName(QStringLiteral("assetPath"));
        form->addRow(pathLabel_, path_);
        unavailable_ = new QLabel(QStringLiteral("not available on this system"), view);
        unavailable_->setObjectName(QStringLiteral("assetUnavailable"));
        column->addWidget(unavailable_);
    });
}

AssetRefTXTIMGInspector::~AssetRefTXTIMGInspector()
{
    _deleteView();
}

void AssetRefTXTIMGInspector::inspectAsset(const AssetRef::Ptr& asset)
{
    if (deleted())
        return;
    const auto style = std::dynamic_pointer_cast<AssetRefTXTIMG>(asset);
    // The same style again is ignored. Null, or an asset of another kind, goes on and clears the
    // inspection.
    if (style && style == asset_)
        return;
    asset_ = style;
    // refresh is tried only when the inspector has a shared owner; otherwise, or when it reports
    // no change, the views are recalculated.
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
    // The label and the path are hidden together when the style names no file.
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
    if (_nameRefused(asset_, name))
        return;
    asset_->setName(name);
    // The fields are updated at once from the asset, before the save and the notification.
    _showFields();
    library()->saveLib();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(AssetMgrTXTIMG::kListChangedNotification));
}

void AssetRefTXTIMGInspector::saveButtonUsed()
{
    if (!asset_)
        return;
    const qint64 type = asset_->type();
    // No composition runs here, so there are no controls to take a style from: the stored one stays.
    if (type != AssetRef::QuartzComposer && type != AssetRef::Vuo && type != AssetRef::TouchDesigner)
        PLLog("\t\terr: asset ref type was %lld, bailing, %s", static_cast<long long>(type), "saveButtonUsed");
    // The inspection ends before the library is saved, and the asset itself stays unchanged by
    // this.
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
    // The description is copied before the save, so the file holds the finished copy before
    // listeners are told and the copy is inspected.
    made->setFxDescription(asset_->fxDescription());
    lib->saveLib();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(AssetMgrTXTIMG::kListChangedNotification));
    inspectAsset(made);
    return made;
}

// Also the first half of Revert, which keeps its own pointer to the asset and inspects it again
// after the selection is cleared.
void AssetRefTXTIMGInspector::closeButtonUsed()
{
    if (!asset_)
        return;
    uninspectAll();
    _clearSelection();
}

void AssetRefTXTIMGInspector::prepareToBeDeleted()
{
    // Comes before the base call because inspectAsset returns at once when deleted() is true, and
    // asset_ would then stay held.
    uninspectAll();
    InspectorObject::prepareToBeDeleted();
}
