#include "project/presets/panels/PLMasterPresetInsp.h"

#include "app/services/ApplicationSeams.h"
#include "libs/expression/ExprtkExpression.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "project/presets/PLMasterPreset.h"
#include "project/presets/panels/PLPresetTreeModel.h"
#include "project/presets/panels/PresetListAccess.h"
#include "project/presets/panels/ProjPresetsTab.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/additions/PLPasteboard.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/views/PLNSButtonCell.h"
#include "ui/controls/views/PLNSOutlineView.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <vector>

namespace {

const QString kLayersKey = QStringLiteral("layers");
const QString kPluginsKey = QStringLiteral("plugins");
const QString kRestWin = QStringLiteral("RestWin");
const QString kRestContent = QStringLiteral("RestContent");

const QStringList& stateTitles()
{
    static const QStringList titles = {QStringLiteral("none"), QStringLiteral("UI"), QStringLiteral("state"),
                                       QStringLiteral("all")};
    return titles;
}

// The controller sub-dictionary of a controller node type.
QString controllerKey(std::int64_t type)
{
    switch (type) {
    case PLPresetNode::TypeSource: return QStringLiteral("SRCCtrlr");
    case PLPresetNode::TypeEffects: return QStringLiteral("FXCtrlr");
    case PLPresetNode::TypeComposition: return QStringLiteral("CmpCtrlr");
    case PLPresetNode::TypeGroupController: return QStringLiteral("GrpCtrlr");
    default: return {};
    }
}

void setRestoreFlags(QVariantMap& snap, int state)
{
    snap.insert(kRestWin, bool(state & PLPresetNode::RestoreWindow));
    snap.insert(kRestContent, bool(state & PLPresetNode::RestoreContent));
}

// Edits, in place, the first layer snapshot of that name (depth first through "lyrs").
bool editLayerSnapNamed(QVariantMap& snap, const QString& name, const std::function<void(QVariantMap&)>& edit)
{
    if (snap.value(QStringLiteral("name")).toString() == name) {
        edit(snap);
        return true;
    }
    const QString lyrsKey = QStringLiteral("lyrs");
    if (!snap.contains(lyrsKey))
        return false;
    QVariantList layers = snap.value(lyrsKey).toList();
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (layers.at(i).typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap child = layers.at(i).toMap();
        if (editLayerSnapNamed(child, name, edit)) {
            layers[i] = child;
            snap.insert(lyrsKey, layers);
            return true;
        }
    }
    return false;
}

bool isToggleType(std::int64_t type)
{
    return type == PLPresetNode::TypeRoot || type == PLPresetNode::TypeLayer || type == PLPresetNode::TypeGroup;
}

// A check-box cell whose event handling the value column's dispatcher can call.
class ToggleCell : public PLNSButtonCell {
public:
    using PLNSButtonCell::PLNSButtonCell;
    using PLNSButtonCell::editorEvent;
};

} // namespace

// ============================================================ the restore tree's model

class PLMasterPresetInspector::Model : public PLPresetTreeModel<PLPresetNode> {
public:
    Model(PLMasterPresetInspector& inspector, QObject* parent) : PLPresetTreeModel(parent), inspector_(inspector) {}

    void reload()
    {
        beginResetModel();
        const auto preset = inspector_.firstInspectedPreset();
        QList<PLPresetNode::Ptr> roots;
        if (preset && inspector_.countOfObjectsInInspector() > 0)
            roots = {preset->layersNode(), preset->pluginsNode()};
        // Only the toggles' rows open; a leaf's own nodes are not shown.
        rebuildTree(roots, [](const PLPresetNode::Ptr& node) {
            return isToggleType(node->presetType()) ? node->subNodes() : QList<PLPresetNode::Ptr>();
        });
        endResetModel();
    }

    PLPresetNode::Ptr nodeAt(const QModelIndex& index) const { return objectOf(index); }

    QModelIndex indexOfName(const QString& name) const
    {
        return findIndex([&name](const PLPresetNode::Ptr& node) { return node->propertyName() == name; });
    }

    int columnCount(const QModelIndex&) const override { return 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto node = nodeAt(index);
        if (!node)
            return {};
        if (index.column() == NameColumn)
            return role == Qt::DisplayRole || role == Qt::EditRole ? QVariant(node->propertyName()) : QVariant();
        const int value = inspector_.nodeValue(node);
        if (role == Qt::EditRole)
            return value;
        if (role == Qt::DisplayRole && !isToggleType(node->presetType()))
            return stateTitles().value(value);
        return {};
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        const auto node = nodeAt(index);
        if (!node || role != Qt::EditRole || index.column() != ValueColumn)
            return false;
        // The edit rebuilds the preset's trees: reload after the delegate is done with the index.
        QMetaObject::invokeMethod(this, [weak = std::weak_ptr<PLPresetNode>(node), v = value.toInt(), this] {
            if (const auto n = weak.lock())
                inspector_.setNodeValue(n, v);
        }, Qt::QueuedConnection);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = QAbstractItemModel::flags(index);
        if (index.column() == ValueColumn)
            f |= Qt::ItemIsEditable;
        return f;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == NameColumn ? QStringLiteral("Name") : QStringLiteral("Restore");
    }

private:
    PLMasterPresetInspector& inspector_;
};

namespace {

// The value column: the "Enable" box for the roots, "Fade Layer Out/In?" for layers, and a
// pop-up of the four restore states for controllers and plugins.
class ValueCell : public QStyledItemDelegate {
public:
    ValueCell(ToggleCell* enable, ToggleCell* fade, QObject* parent)
        : QStyledItemDelegate(parent), enable_(enable), fade_(fade)
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (ToggleCell* c = toggleFor(index))
            c->paint(painter, option, index);
        else
            QStyledItemDelegate::paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (ToggleCell* c = toggleFor(index))
            return c->sizeHint(option, index);
        return QStyledItemDelegate::sizeHint(option, index);
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        if (toggleFor(index))
            return nullptr;
        auto* box = new QComboBox(parent);
        box->addItems(stateTitles());
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QComboBox*>(editor)->setCurrentIndex(index.data(Qt::EditRole).toInt());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentIndex(), Qt::EditRole);
    }

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (ToggleCell* c = toggleFor(index))
            return c->editorEvent(event, model, option, index);
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    ToggleCell* toggleFor(const QModelIndex& index) const
    {
        const PLPresetNode::Ptr node = PLPresetTreeModel<PLPresetNode>::objectOf(index);
        if (!node)
            return nullptr;
        const auto type = node->presetType();
        if (type == PLPresetNode::TypeRoot)
            return enable_;
        if (type == PLPresetNode::TypeLayer || type == PLPresetNode::TypeGroup)
            return fade_;
        return nullptr;
    }
    QPointer<ToggleCell> enable_;
    QPointer<ToggleCell> fade_;
};

} // namespace

// ============================================================ the inspector

std::shared_ptr<PLMasterPresetInspector> PLMasterPresetInspector::registerInstance()
{
    static const auto* instance = new std::shared_ptr<PLMasterPresetInspector>(std::make_shared<PLMasterPresetInspector>());
    (*instance)->awakeFromNib();
    InspectorChainManager::registerInspectorObject(*instance);
    // A save, an open and the other tabs' selections close it through the application's uninspect steps.
    ApplicationSeams::uninspectAll.set(QStringLiteral("PLMasterPreset"), [] { PLMasterPreset::uninspectAll(); });
    return *instance;
}

PLMasterPresetInspector::PLMasterPresetInspector() : InspectorObject(QStringLiteral("Preset Inspector"))
{
    setWorkspaceInspector(true);
    redrawToken_ = NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(RedrawNotifications::kTables), nullptr,
        [this](const PLNotification&) { tableRedrawNotification(); });
}

PLMasterPresetInspector::~PLMasterPresetInspector()
{
    NotificationCenter::defaultCenter().removeObserver(redrawToken_);
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    if (!deleted())
        prepareToBeDeleted();
    delete objectView();
}

void PLMasterPresetInspector::awakeFromNib()
{
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    view->setTitle(QStringLiteral("Preset Inspector"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(4, 4, 4, 4);
    pages_ = new QStackedWidget(view);

    // Page 0: one preset.
    auto* single = new QWidget(pages_);
    auto* singleColumn = new QVBoxLayout(single);
    singleColumn->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    nameField_ = new PLNSTextField(single);
    nameField_->setObjectName(QStringLiteral("selectedItemName"));
    lockBox_ = new QCheckBox(QStringLiteral("Locked"), single);
    lockBox_->setObjectName(QStringLiteral("lockBox"));
    fadeOutField_ = new PLNSTextField(single);
    fadeOutField_->setObjectName(QStringLiteral("fadeOutDurationField"));
    fadeInField_ = new PLNSTextField(single);
    fadeInField_->setObjectName(QStringLiteral("fadeInDurationField"));
    descriptionField_ = new PLNSTextField(single);
    descriptionField_->setObjectName(QStringLiteral("descriptionField"));
    updateThumbButton_ = new PLButton(single);
    updateThumbButton_->setTitle(QStringLiteral("Update Thumbnail"));
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameField_, 1);
    nameRow->addWidget(lockBox_);
    form->addRow(QStringLiteral("Name"), nameRow);
    auto* fadeRow = new QHBoxLayout;
    fadeRow->addWidget(new QLabel(QStringLiteral("Out"), single));
    fadeRow->addWidget(fadeOutField_);
    fadeRow->addWidget(new QLabel(QStringLiteral("In"), single));
    fadeRow->addWidget(fadeInField_);
    form->addRow(QStringLiteral("Fades (s)"), fadeRow);
    form->addRow(QStringLiteral("Description"), descriptionField_);
    form->addRow(QString(), updateThumbButton_);
    singleColumn->addLayout(form);

    outline_ = new PLNSOutlineView(single);
    outline_->setObjectName(QStringLiteral("restoreOutline"));
    model_ = new Model(*this, outline_);
    outline_->setModel(model_);
    auto* enable = new ToggleCell(QStringLiteral("Enable"), outline_);
    enable->setButtonType(PLNSButtonCell::SwitchButton);
    enable->setControlSize(PLControlSize::Mini);
    auto* fade = new ToggleCell(QStringLiteral("Fade Layer Out/In?"), outline_);
    fade->setButtonType(PLNSButtonCell::SwitchButton);
    fade->setControlSize(PLControlSize::Mini);
    enableToggleCell_ = enable;
    fadeLayerToggleCell_ = fade;
    outline_->setItemDelegateForColumn(ValueColumn, new ValueCell(enable, fade, outline_));
    outline_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    outline_->header()->setStretchLastSection(true);
    outline_->header()->resizeSection(NameColumn, 190);
    QObject::connect(outline_.data(), &QTreeView::expanded, outline_.data(),
                     [this](const QModelIndex& index) { itemExpansionChanged(model_->nodeAt(index), true); });
    QObject::connect(outline_.data(), &QTreeView::collapsed, outline_.data(),
                     [this](const QModelIndex& index) { itemExpansionChanged(model_->nodeAt(index), false); });
    singleColumn->addWidget(outline_, 1);
    pages_->addWidget(single);

    // Page 1: several presets.
    auto* several = new QLabel(QStringLiteral("Multiple presets selected"), pages_);
    several->setAlignment(Qt::AlignCenter);
    pages_->addWidget(several);
    column->addWidget(pages_);

    const std::weak_ptr<InspectorObject> weak = sharedInspector();
    const auto guarded = [weak](auto fn) {
        return [weak, fn](auto&&...) {
            if (const auto self = weak.lock(); self && !self->deleted())
                fn(static_cast<PLMasterPresetInspector&>(*self));
        };
    };
    nameField_->setAction(guarded([](PLMasterPresetInspector& i) { i.selectedItemNameChanged(); }));
    descriptionField_->setAction(guarded([](PLMasterPresetInspector& i) { i.descriptionFieldUsed(); }));
    fadeOutField_->setAction(guarded([](PLMasterPresetInspector& i) { i.fadeDurationFieldUsed(i.fadeOutField_); }));
    fadeInField_->setAction(guarded([](PLMasterPresetInspector& i) { i.fadeDurationFieldUsed(i.fadeInField_); }));
    QObject::connect(lockBox_.data(), &QCheckBox::clicked, view, guarded([](PLMasterPresetInspector& i) { i.lockBoxUsed(); }));
    updateThumbButton_->setPreventClickInspect(true);
    updateThumbButton_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        runOnMain([weak] {
            if (const auto self = weak.lock(); self && !self->deleted())
                static_cast<PLMasterPresetInspector&>(*self).updateThumbButtonUsed();
        }, true);
    });
    setObjectView(view);
    tableRedrawNotification();
}

void PLMasterPresetInspector::setUIItemDescription(const QString& description)
{
    InspectorObject::setUIItemDescription(description);
    if (updateThumbButton_)
        updateThumbButton_->setUIItemDescription(this->description());
}

PLMasterPreset::Ptr PLMasterPresetInspector::firstInspectedPreset() const
{
    return std::dynamic_pointer_cast<PLMasterPreset>(firstInspectedObject());
}

PLMasterPreset::Ptr PLMasterPresetInspector::inspectedPreset() const
{
    const auto objects = inspectedObjects();
    return objects.size() == 1 ? std::dynamic_pointer_cast<PLMasterPreset>(objects.constFirst()) : nullptr;
}

bool PLMasterPresetInspector::refresh()
{
    if (deleted())
        return false;
    const bool result = InspectorObject::refresh();
    const int count = countOfObjectsInInspector();
    if (count > 0 && pages_)
        pages_->setCurrentIndex(count > 1 ? 1 : 0);
    if (const auto preset = inspectedPreset()) {
        if (lockBox_)
            lockBox_->setChecked(preset->lockFlag());
        if (fadeOutField_ && !fadeOutField_->editing())
            fadeOutField_->setStringValue(QString::number(preset->presetFadeOutDuration()));
        if (fadeInField_ && !fadeInField_->editing())
            fadeInField_->setStringValue(QString::number(preset->presetFadeInDuration()));
        if (descriptionField_ && !descriptionField_->editing()) {
            const QString d = preset->presetDescription();
            descriptionField_->setStringValue(d.isEmpty() ? QString::fromLatin1(kNoDescription) : d);
        }
        if (nameField_ && !nameField_->editing())
            nameField_->setStringValue(preset->presetName());
    }
    if (tablesNeedRefresh_.exchange(false)) {
        if (model_)
            model_->reload();
        fixExpandStates();
    }
    return result;
}

void PLMasterPresetInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    tablesNeedRefresh_.store(true);
    if (countOfObjectsInInspector() > 1)
        InspectorObject::uninspectAll();
    InspectorObject::inspectThisObject(object);
    reloadTables();
}

void PLMasterPresetInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted() || isInspecting(object.get()))
        return;
    tablesNeedRefresh_.store(true);
    InspectorObject::inspectThisObjectToo(object);
    reloadTables();
}

void PLMasterPresetInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    tablesNeedRefresh_.store(true);
    InspectorObject::uninspectThisObject(object);
    reloadTables();
}

void PLMasterPresetInspector::uninspectAll()
{
    tablesNeedRefresh_.store(true);
    InspectorObject::uninspectAll();
    reloadTables();
}

bool PLMasterPresetInspector::quietlyAddOrRemoveFromChainIfNecessary()
{
    if (countOfObjectsInInspector() == 0 && chain()) {
        if (model_)
            model_->reload();
        fixExpandStates();
    }
    return InspectorObject::quietlyAddOrRemoveFromChainIfNecessary();
}

void PLMasterPresetInspector::reloadTables()
{
    if (!isMainThread()) {
        const std::weak_ptr<InspectorObject> weak = sharedInspector();
        runOnMain([weak] {
            if (const auto self = weak.lock())
                static_cast<PLMasterPresetInspector&>(*self).reloadTables();
        });
        return;
    }
    if (deleted())
        return;
    tablesNeedRefresh_.store(false);
    reloadKeepingScroll();
}

void PLMasterPresetInspector::reloadKeepingScroll()
{
    if (!outline_ || !model_)
        return;
    const int v = outline_->verticalScrollBar()->value();
    const int h = outline_->horizontalScrollBar()->value();
    model_->reload();
    outline_->reloadData();
    fixExpandStates();
    outline_->verticalScrollBar()->setValue(v);
    outline_->horizontalScrollBar()->setValue(h);
}

void PLMasterPresetInspector::setTablesNeedRefresh(bool needs)
{
    tablesNeedRefresh_.store(needs);
    if (!needs)
        return;
    if (outline_)
        outline_->setNeedsReloadBeforeDraw();
    setNeedsRefresh(true);
}

void PLMasterPresetInspector::fixExpandStates()
{
    if (!outline_ || !model_)
        return;
    // Walk the shown rows from the top; expanding adds rows below the one expanded.
    QModelIndex index = model_->index(0, 0, QModelIndex());
    while (index.isValid()) {
        if (const auto node = model_->nodeAt(index); node && rememberedExpansion(node->propertyName()))
            outline_->expand(index);
        index = outline_->indexBelow(index);
    }
}

void PLMasterPresetInspector::itemExpansionChanged(const PLPresetNode::Ptr& node, bool expanded)
{
    if (!node) {
        PLLog("\t\terr: couldn't find node name to store, %s", __func__);
        return;
    }
    expDict_.insert(node->propertyName(), expanded);
}

bool PLMasterPresetInspector::rememberedExpansion(const QString& propertyName) const
{
    return expDict_.value(propertyName).toBool();
}

void PLMasterPresetInspector::tableRedrawNotification()
{
    if (!outline_)
        return;
    FormatSupplier* supplier = nearestFormatSupplier(outline_);
    if (!supplier) {
        PLLog("\t\terr: formatSupplier nil %s", __func__);
        return;
    }
    const QVariantMap textAttribs = supplier->tableAttribs().value(QStringLiteral("textAttribs")).toMap();
    const QVariant font = textAttribs.value(QStringLiteral("NSFont"));
    for (PLNSButtonCell* cell : {enableToggleCell_.data(), fadeLayerToggleCell_.data()})
        if (cell && font.canConvert<QFont>())
            cell->setFont(font.value<QFont>());
}

// ---------------------------------------------------------------- the tree

QList<PLPresetNode::Ptr> PLMasterPresetInspector::childNodes(const PLPresetNode::Ptr& parent) const
{
    if (!parent) {
        const auto preset = firstInspectedPreset();
        if (!preset)
            return {};
        return {preset->layersNode(), preset->pluginsNode()};
    }
    return isToggleType(parent->presetType()) ? parent->subNodes() : QList<PLPresetNode::Ptr>();
}

int PLMasterPresetInspector::nodeValue(const PLPresetNode::Ptr& node) const
{
    if (!node)
        return 0;
    if (node->presetType() == PLPresetNode::TypeRoot) {
        const auto preset = firstInspectedPreset();
        if (!preset)
            return 0;
        if (node == preset->layersNode())
            return preset->restoreLayers() ? 1 : 0;
        if (node == preset->pluginsNode())
            return preset->restorePlugins() ? 1 : 0;
        return 0;
    }
    return node->state();
}

bool PLMasterPresetInspector::askToUnlock(const PLMasterPreset::Ptr& preset)
{
    if (!preset->lockFlag())
        return true;
    if (PLRunAlertPanel(QStringLiteral("Warning"), QStringLiteral("This preset is locked.  Unlock it & apply your change?"),
                        QStringLiteral("Yes"), QStringLiteral("No")) != 1000)
        return false;
    preset->setLockFlag(false);
    if (lockBox_)
        lockBox_->setChecked(false);
    return true;
}

bool PLMasterPresetInspector::setNodeValue(const PLPresetNode::Ptr& node, int value)
{
    const auto preset = firstInspectedPreset();
    if (!preset || !node)
        return false;
    if (!askToUnlock(preset))
        return false;
    node->setState(value);
    const bool applied = applyNodeValue(*preset, node, value);
    reloadKeepingScroll();
    if (outline_)
        outline_->clearSelection();
    return applied;
}

bool PLMasterPresetInspector::applyNodeValue(PLMasterPreset& preset, const PLPresetNode::Ptr& node, int value)
{
    if (!node)
        return false;
    const auto type = node->presetType();
    switch (type) {
    case PLPresetNode::TypeRoot: {
        if (node == preset.layersNode()) {
            QVariantMap snap = preset.layersSnapDict();
            snap.insert(QStringLiteral("RestLayers"), value);
            preset.setLayersSnapDict(snap);
            return true;
        }
        if (node == preset.pluginsNode()) {
            QVariantMap snap = preset.pluginsSnapDict();
            snap.insert(QStringLiteral("RestPlugins"), value);
            preset.setPluginsSnapDict(snap);
            return true;
        }
        return false;
    }
    case PLPresetNode::TypeLayer:
    case PLPresetNode::TypeGroup: {
        QVariantMap snap = preset.layersSnapDict();
        if (!editLayerSnapNamed(snap, node->propertyName(),
                                [&](QVariantMap& layer) { layer.insert(QStringLiteral("fdSnp"), value == 1); })) {
            PLLog("\t\terr: couldn't find baseLayerSnap in %s", __func__);
            return false;
        }
        preset.setLayersSnapDict(snap);
        return true;
    }
    case PLPresetNode::TypeSource:
    case PLPresetNode::TypeEffects:
    case PLPresetNode::TypeComposition:
    case PLPresetNode::TypeGroupController: {
        const auto parent = std::dynamic_pointer_cast<PLPresetNode>(node->parentNode());
        QVariantMap snap = preset.layersSnapDict();
        const QString key = controllerKey(type);
        if (!parent || !editLayerSnapNamed(snap, parent->propertyName(), [&](QVariantMap& layer) {
                // Only a controller the layer has takes the flags.
                if (layer.value(key).typeId() != QMetaType::QVariantMap)
                    return;
                QVariantMap controller = layer.value(key).toMap();
                setRestoreFlags(controller, value);
                layer.insert(key, controller);
            })) {
            PLLog("\t\terr: couldn't find baseLayerSnap %s", __func__);
            return false;
        }
        preset.setLayersSnapDict(snap);
        return true;
    }
    case PLPresetNode::TypePlugin: {
        QVariantMap snap = preset.pluginsSnapDict();
        QVariantList plugins = snap.value(QStringLiteral("snapArray")).toList();
        for (qsizetype i = 0; i < plugins.size(); ++i) {
            QVariantMap plugin = plugins.at(i).toMap();
            if (plugin.value(QStringLiteral("name")).toString() != node->propertyName())
                continue;
            setRestoreFlags(plugin, value);
            plugins[i] = plugin;
            snap.insert(QStringLiteral("snapArray"), plugins);
            break;
        }
        preset.setPluginsSnapDict(snap);
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------- copy and paste

QVariantMap PLMasterPresetInspector::createRestoreCopy(const PLMasterPreset& preset)
{
    QVariantMap copy;
    const auto collect = [](const PLPresetNode::Ptr& root) {
        QVariantMap out;
        if (!root)
            return out;
        for (const auto& node : root->subNodes())
            if (node)
                if (const auto snap = node->createSnapshot())
                    out.insert(node->propertyName(), *snap);
        return out;
    };
    if (const QVariantMap layers = collect(preset.layersNode()); !layers.isEmpty())
        copy.insert(kLayersKey, layers);
    if (const QVariantMap plugins = collect(preset.pluginsNode()); !plugins.isEmpty())
        copy.insert(kPluginsKey, plugins);
    return copy;
}

void PLMasterPresetInspector::applyRestoreCopy(PLMasterPreset& preset, const QVariantMap& copy)
{
    static const QList<QPair<QString, QString>> pairs = {
        {QStringLiteral("src"), QStringLiteral("SRCCtrlr")},
        {QStringLiteral("fx"), QStringLiteral("FXCtrlr")},
        {QStringLiteral("comp"), QStringLiteral("CmpCtrlr")},
        {QStringLiteral("grp"), QStringLiteral("GrpCtrlr")},
    };
    if (copy.contains(kLayersKey)) {
        const QVariantMap layers = copy.value(kLayersKey).toMap();
        QVariantMap snap = preset.layersSnapDict();
        for (auto it = layers.cbegin(); it != layers.cend(); ++it) {
            if (it.value().typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap nodeSnap = it.value().toMap();
            editLayerSnapNamed(snap, it.key(), [&](QVariantMap& layer) {
                for (const auto& [copyKey, ctrlKey] : pairs) {
                    if (!nodeSnap.contains(copyKey) || layer.value(ctrlKey).typeId() != QMetaType::QVariantMap)
                        continue;
                    QVariantMap controller = layer.value(ctrlKey).toMap();
                    setRestoreFlags(controller, nodeSnap.value(copyKey).toInt());
                    layer.insert(ctrlKey, controller);
                }
            });
        }
        preset.setLayersSnapDict(snap);
    }
    if (copy.contains(kPluginsKey)) {
        const QVariantMap plugins = copy.value(kPluginsKey).toMap();
        QVariantMap snap = preset.pluginsSnapDict();
        QVariantList entries = snap.value(QStringLiteral("snapArray")).toList();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries.at(i).typeId() != QMetaType::QVariantMap)
                continue;
            QVariantMap entry = entries.at(i).toMap();
            const QVariantMap nodeSnap = plugins.value(entry.value(QStringLiteral("name")).toString()).toMap();
            if (!nodeSnap.contains(QStringLiteral("state")))
                continue;
            setRestoreFlags(entry, nodeSnap.value(QStringLiteral("state")).toInt());
            entries[i] = entry;
        }
        if (snap.contains(QStringLiteral("snapArray")))
            snap.insert(QStringLiteral("snapArray"), entries);
        preset.setPluginsSnapDict(snap);
    }
}

void PLMasterPresetInspector::copyFirstInspectedObject()
{
    const auto preset = firstInspectedPreset();
    if (!preset)
        return;
    const QByteArray data = PLKeyedArchive::archivedDataWithRootObject(createRestoreCopy(*preset));
    if (!data.isEmpty())
        PLPasteboard::storeObject(data, preset->inspClassName(), PLPasteboardCopypasta);
    if (objectView())
        objectView()->setNeedsCopyFlashRedraw();
}

void PLMasterPresetInspector::pasteFirstInspectedObject()
{
    const auto preset = firstInspectedPreset();
    if (!preset)
        return;
    const QVariant stored = PLPasteboard::objectForKey(preset->inspClassName(), PLPasteboardCopypasta);
    if (stored.typeId() != QMetaType::QByteArray)
        return;
    const QVariant copy = PLKeyedArchive::unarchiveObjectWithData(stored.toByteArray());
    // The preset list stores an array of preset snapshots under the same key.
    if (copy.typeId() != QMetaType::QVariantMap)
        return;
    applyRestoreCopy(*preset, copy.toMap());
    if (objectView())
        objectView()->setNeedsPasteFlashRedraw();
}

// ---------------------------------------------------------------- fields

std::optional<double> PLMasterPresetInspector::parseFadeDuration(const QString& text)
{
    std::optional<double> value;
    if (const auto e = ExprtkExpression::createWithString(text)) {
        double v = 0;
        // Unknown names would be variables: such a text is no number.
        if (e->evaluateTo(&v) && std::isfinite(v) && e->dependentVariables().value_or(QStringList()).isEmpty())
            value = v;
    }
    if (!value) {
        bool ok = false;
        const double v = QLocale().toDouble(text.trimmed(), &ok);
        if (ok && std::isfinite(v))
            value = v;
    }
    if (!value)
        return std::nullopt;
    return std::clamp(*value, 0.0, kMaxFadeDuration);
}

void PLMasterPresetInspector::selectedItemNameChanged()
{
    const auto preset = inspectedPreset();
    if (!preset || !nameField_)
        return;
    if (!askToUnlock(preset)) {
        nameField_->setStringValue(preset->presetName());
        return;
    }
    const QString name = nameField_->stringValue();
    const QString current = preset->presetName();
    if (name.isEmpty() || name == current) {
        nameField_->setStringValue(current);   // a preset keeps a name
        return;
    }
    if (!PLMasterPreset::isNameUnique(name)) {
        nameField_->setStringValue(current);
        return;
    }
    if (PresetListAccess::lastPresetName() == current)
        PresetListAccess::setLastPresetName(name);
    preset->setPresetName(name);
    if (const auto tab = ProjPresetsTab::mainInstance())
        tab->refresh();
}

void PLMasterPresetInspector::lockBoxUsed()
{
    if (const auto preset = inspectedPreset(); preset && lockBox_)
        preset->setLockFlag(lockBox_->isChecked());
}

void PLMasterPresetInspector::fadeDurationFieldUsed(PLNSTextField* sender)
{
    const auto preset = inspectedPreset();
    if (!sender || !preset)
        return;
    const QString text = sender->stringValue();
    const auto seconds = parseFadeDuration(text);
    if (!seconds) {
        PLLog("\t\terr: %s, couldnt parse string %s, bailing", __func__, qPrintable(text));
        return;
    }
    if (sender == fadeOutField_)
        preset->setPresetFadeOutDuration(*seconds);
    else if (sender == fadeInField_)
        preset->setPresetFadeInDuration(*seconds);
}

void PLMasterPresetInspector::updateThumbButtonUsed()
{
    const auto preset = inspectedPreset();
    if (!preset || !askToUnlock(preset) || !PresetListAccess::hasList())
        return;
    const QImage thumb = PresetListAccess::imageOfCurrentOutput();
    if (thumb.isNull())
        return;
    preset->setPresetThumb(thumb);
    if (const auto tab = ProjPresetsTab::mainInstance())
        tab->refresh();
}

void PLMasterPresetInspector::descriptionFieldUsed()
{
    const auto preset = inspectedPreset();
    if (!preset || !descriptionField_)
        return;
    if (!askToUnlock(preset)) {
        const QString d = preset->presetDescription();
        descriptionField_->setStringValue(d.isEmpty() ? QString::fromLatin1(kNoDescription) : d);
        return;
    }
    const QString text = descriptionField_->stringValue();
    if (!text.isEmpty())
        preset->setPresetDescription(text);
}

void PLMasterPresetInspector::setNeedsRefresh(bool needs)
{
    if (needs)
        tablesNeedRefresh_.store(true);
    InspectorObject::setNeedsRefresh(needs);
}

void PLMasterPresetInspector::prepareToBeDeleted()
{
    InspectorObject::prepareToBeDeleted();
}
