/*
 * Runs the panel that shows and edits a preset: its name, description, fades, lock, thumbnail and
 * a tree of restore toggles. registerInstance builds one shared inspector, and awakeFromNib then
 * creates the view and wires each control to a handler. Changes to the inspected selection set
 * tablesNeedRefresh_ and go through reloadTables, which rebuilds the model and outline on the main
 * thread, while refresh copies preset values into the fields. Tree edits act on the first
 * inspected preset, but field handlers work only when exactly one is inspected. The expansion
 * state of tree nodes lives in expDict_, so it outlasts the node objects that a reload replaces.
 */
#include "project/presets/panels/PLMasterPresetInsp.h"

#include "app/services/ApplicationSeams.h"
#include "libs/expression/ExprtkExpression.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "project/presets/PLMasterPreset.h"
#include "project/presets/panels/PLMasterPresetRestoreEdits.h"
#include "project/presets/panels/PLMasterPresetRestoreModel.h"
#include "project/presets/panels/PresetListAccess.h"
#include "project/presets/panels/ProjPresetsTab.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/additions/PLPasteboard.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/views/PLNSOutlineView.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QLocale>
#include <QScrollBar>
#include <QStackedWidget>

#include <cmath>

std::shared_ptr<PLMasterPresetInspector> PLMasterPresetInspector::registerInstance()
{
    // The shared_ptr itself is heap allocated and not deleted here, so static destruction at exit
    // does not release this reference. Later calls reuse the same inspector, and awakeFromNib
    // returns early once its view exists.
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
    // The callback captures a plain this, so the token is kept for the destructor to unregister
    // it.
    redrawToken_ = NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(RedrawNotifications::kTables), nullptr,
        [this](const PLNotification&) { tableRedrawNotification(); });
}

PLMasterPresetInspector::~PLMasterPresetInspector()
{
    // Goes first, so that no redraw notification can reach a half-destroyed inspector.
    NotificationCenter::defaultCenter().removeObserver(redrawToken_);
    // Widgets must not be destroyed once the Qt application object is gone. Dropping the pointer
    // turns the delete below into a delete of null, which does nothing.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    if (!deleted())
        prepareToBeDeleted();
    delete objectView();
}

void PLMasterPresetInspector::awakeFromNib()
{
    // Builds the view once, and only under a QApplication, because widgets need one. Without it
    // the controls stay null, which is why many methods test a control before using it.
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    view->setTitle(QStringLiteral("Preset Inspector"));
    model_ = new PLMasterPresetRestoreModel(*this, nullptr);
    controls_.build(view, model_);
    QObject::connect(controls_.outline.data(), &QTreeView::expanded, controls_.outline.data(),
                     [this](const QModelIndex& index) { itemExpansionChanged(model_->nodeAt(index), true); });
    QObject::connect(controls_.outline.data(), &QTreeView::collapsed, controls_.outline.data(),
                     [this](const QModelIndex& index) { itemExpansionChanged(model_->nodeAt(index), false); });

    // Taken here and not in the constructor, since a shared owner exists only after make_shared
    // has returned.
    const std::weak_ptr<InspectorObject> weak = sharedInspector();
    // Wraps a handler so that it accepts whatever arguments a control or signal passes and ignores
    // them. The weak pointer is locked on each call, so a control that outlives the inspector, or
    // fires after deleted() turns true, does nothing. The downcast is valid because the pointer
    // came from this very object.
    const auto guarded = [weak](auto fn) {
        return [weak, fn](auto&&...) {
            if (const auto self = weak.lock(); self && !self->deleted())
                fn(static_cast<PLMasterPresetInspector&>(*self));
        };
    };
    controls_.nameField->setAction(guarded([](PLMasterPresetInspector& i) { i.selectedItemNameChanged(); }));
    controls_.descriptionField->setAction(guarded([](PLMasterPresetInspector& i) { i.descriptionFieldUsed(); }));
    controls_.fadeOutField->setAction(guarded([](PLMasterPresetInspector& i) { i.fadeDurationFieldUsed(i.controls_.fadeOutField); }));
    controls_.fadeInField->setAction(guarded([](PLMasterPresetInspector& i) { i.fadeDurationFieldUsed(i.controls_.fadeInField); }));
    // Connected to clicked rather than toggled: clicked is not emitted by setChecked, so refresh
    // and askToUnlock can update the box without calling lockBoxUsed.
    QObject::connect(controls_.lockBox.data(), &QCheckBox::clicked, view, guarded([](PLMasterPresetInspector& i) { i.lockBoxUsed(); }));
    controls_.updateThumbButton->setPreventClickInspect(true);
    // Goes through runOnMain instead of guarded, and checks that the inspector is alive inside the
    // queued work, because it may be gone by the time that work runs.
    controls_.updateThumbButton->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        runOnMain([weak] {
            if (const auto self = weak.lock(); self && !self->deleted())
                static_cast<PLMasterPresetInspector&>(*self).updateThumbButtonUsed();
        }, true);
    });
    setObjectView(view);
    // Applies the table font now, as no redraw notification may have arrived since the cells were
    // made.
    tableRedrawNotification();
}

void PLMasterPresetInspector::setUIItemDescription(const QString& description)
{
    InspectorObject::setUIItemDescription(description);
    // Passes on the text read back from the base class, not the argument, so the button matches
    // what was stored. The button is null until the view is built.
    if (controls_.updateThumbButton)
        controls_.updateThumbButton->setUIItemDescription(this->description());
}

PLMasterPreset::Ptr PLMasterPresetInspector::firstInspectedPreset() const
{
    return std::dynamic_pointer_cast<PLMasterPreset>(firstInspectedObject());
}

PLMasterPreset::Ptr PLMasterPresetInspector::shownPreset() const
{
    return countOfObjectsInInspector() > 0 ? firstInspectedPreset() : nullptr;
}

// Null unless exactly one object is inspected. With two presets selected, handlers that start from
// this do nothing, so a name or fade typed into a field cannot land on just one of them.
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
    // Page 0 serves a single object and page 1 several. With none, the page last shown stays.
    if (count > 0 && controls_.pages)
        controls_.pages->setCurrentIndex(count > 1 ? 1 : 0);
    if (const auto preset = inspectedPreset()) {
        if (controls_.lockBox)
            controls_.lockBox->setChecked(preset->lockFlag());
        // A field being edited is skipped here and below, or a refresh would overwrite what the
        // user is typing.
        if (controls_.fadeOutField && !controls_.fadeOutField->editing())
            controls_.fadeOutField->setStringValue(QString::number(preset->presetFadeOutDuration()));
        if (controls_.fadeInField && !controls_.fadeInField->editing())
            controls_.fadeInField->setStringValue(QString::number(preset->presetFadeInDuration()));
        if (controls_.descriptionField && !controls_.descriptionField->editing()) {
            const QString d = preset->presetDescription();
            controls_.descriptionField->setStringValue(d.isEmpty() ? QString::fromLatin1(kNoDescription) : d);
        }
        if (controls_.nameField && !controls_.nameField->editing())
            controls_.nameField->setStringValue(preset->presetName());
    }
    // Reads and clears the flag in one atomic step. A request stored after this point survives for
    // the next refresh, where a separate read and clear could lose it.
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
    // Replaces a multiple selection in full. The base version is called directly to avoid the
    // extra reload that this class's override would do.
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

// When the last object has gone but the panel is still in the chain, the model is rebuilt first.
// With no preset, childNodes returns an empty list, so the tree lets go of the old preset's nodes.
bool PLMasterPresetInspector::quietlyAddOrRemoveFromChainIfNecessary()
{
    if (countOfObjectsInInspector() == 0 && chain()) {
        if (model_)
            model_->reload();
        fixExpandStates();
    }
    return InspectorObject::quietlyAddOrRemoveFromChainIfNecessary();
}

// May be called from any thread. Off the main thread it requeues itself with a weak pointer, and
// tablesNeedRefresh_ keeps its value until the queued call runs.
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

// Reads the scroll offsets before the reload and restores them only after the nodes are expanded
// again. A scroll bar clamps to its range, so an offset of 400 set while the tree is still
// collapsed and short would be cut down and the position lost.
void PLMasterPresetInspector::reloadKeepingScroll()
{
    if (!controls_.outline || !model_)
        return;
    const int v = controls_.outline->verticalScrollBar()->value();
    const int h = controls_.outline->horizontalScrollBar()->value();
    model_->reload();
    controls_.outline->reloadData();
    fixExpandStates();
    controls_.outline->verticalScrollBar()->setValue(v);
    controls_.outline->horizontalScrollBar()->setValue(h);
}

// Passing false only clears the flag. Passing true also makes the outline reload before it draws
// and asks for a refresh.
void PLMasterPresetInspector::setTablesNeedRefresh(bool needs)
{
    tablesNeedRefresh_.store(needs);
    if (!needs)
        return;
    if (controls_.outline)
        controls_.outline->setNeedsReloadBeforeDraw();
    setNeedsRefresh(true);
}

// Only expands and never collapses, so it relies on running after a reload. Because indexBelow is
// asked after expand, it returns the first child of a node just opened, and nested nodes are
// restored in the same pass.
void PLMasterPresetInspector::fixExpandStates()
{
    if (!controls_.outline || !model_)
        return;
    // Walk the shown rows from the top; expanding adds rows below the one expanded.
    QModelIndex index = model_->index(0, 0, QModelIndex());
    while (index.isValid()) {
        if (const auto node = model_->nodeAt(index); node && rememberedExpansion(node->propertyName()))
            controls_.outline->expand(index);
        index = controls_.outline->indexBelow(index);
    }
}

void PLMasterPresetInspector::itemExpansionChanged(const PLPresetNode::Ptr& node, bool expanded)
{
    if (!node) {
        PLLog("\t\terr: couldn't find node name to store, %s", __func__);
        return;
    }
    // Keyed by property name, so nodes that share a name share one remembered state, also across
    // different presets.
    expDict_.insert(node->propertyName(), expanded);
}

bool PLMasterPresetInspector::rememberedExpansion(const QString& propertyName) const
{
    // A name never stored yields an invalid QVariant, which reads as false: nodes start out
    // collapsed.
    return expDict_.value(propertyName).toBool();
}

void PLMasterPresetInspector::tableRedrawNotification()
{
    if (!controls_.outline)
        return;
    FormatSupplier* supplier = nearestFormatSupplier(controls_.outline);
    if (!supplier) {
        PLLog("\t\terr: formatSupplier nil %s", __func__);
        return;
    }
    const QVariantMap textAttribs = supplier->tableAttribs().value(QStringLiteral("textAttribs")).toMap();
    const QVariant font = textAttribs.value(QStringLiteral("NSFont"));
    // If the attributes hold no usable font, the cells keep the one they have.
    for (PLNSButtonCell* cell : {controls_.enableToggleCell.data(), controls_.fadeLayerToggleCell.data()})
        if (cell && font.canConvert<QFont>())
            cell->setFont(font.value<QFont>());
}

// ---------------------------------------------------------------- the tree

QList<PLPresetNode::Ptr> PLMasterPresetInspector::childNodes(const PLPresetNode::Ptr& parent) const
{
    // A null parent stands for the invisible root, whose two rows are the layers and plugins
    // nodes. Below them, only toggle types report children; other nodes are leaves even if they
    // hold sub-nodes.
    if (!parent) {
        const auto preset = firstInspectedPreset();
        if (!preset)
            return {};
        return {preset->layersNode(), preset->pluginsNode()};
    }
    return PLMasterPresetRestoreModel::isToggleType(parent->presetType()) ? parent->subNodes() : QList<PLPresetNode::Ptr>();
}

int PLMasterPresetInspector::nodeValue(const PLPresetNode::Ptr& node) const
{
    if (!node)
        return 0;
    // The two top rows take their value from the preset's own restore flags, not from the node's
    // state. A root node that belongs to neither reads as 0.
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

// Gate for edits to a locked preset: true means the caller may go on. Consent unlocks the preset
// for good, not for one change, so later edits do not ask again until it is locked anew.
bool PLMasterPresetInspector::askToUnlock(const PLMasterPreset::Ptr& preset)
{
    if (!preset->lockFlag())
        return true;
    if (PLRunAlertPanel(QStringLiteral("Warning"), QStringLiteral("This preset is locked.  Unlock it & apply your change?"),
                        QStringLiteral("Yes"), QStringLiteral("No")) != 1000)
        return false;
    preset->setLockFlag(false);
    if (controls_.lockBox)
        controls_.lockBox->setChecked(false);
    return true;
}

bool PLMasterPresetInspector::setNodeValue(const PLPresetNode::Ptr& node, int value)
{
    const auto preset = firstInspectedPreset();
    if (!preset || !node)
        return false;
    if (!askToUnlock(preset))
        return false;
    // The node's state is set before the edit is applied, and the reload follows both so that the
    // rows show the result. A refused unlock returns earlier and leaves the node untouched.
    node->setState(value);
    const bool applied = applyNodeValue(*preset, node, value);
    reloadKeepingScroll();
    if (controls_.outline)
        controls_.outline->clearSelection();
    return applied;
}

bool PLMasterPresetInspector::applyNodeValue(PLMasterPreset& preset, const PLPresetNode::Ptr& node, int value)
{
    return PLMasterPresetRestoreEdits::applyNodeValue(preset, node, value);
}

// ---------------------------------------------------------------- copy and paste

QVariantMap PLMasterPresetInspector::createRestoreCopy(const PLMasterPreset& preset)
{
    return PLMasterPresetRestoreEdits::createRestoreCopy(preset);
}

void PLMasterPresetInspector::applyRestoreCopy(PLMasterPreset& preset, const QVariantMap& copy)
{
    PLMasterPresetRestoreEdits::applyRestoreCopy(preset, copy);
}

void PLMasterPresetInspector::copyFirstInspectedObject()
{
    const auto preset = firstInspectedPreset();
    if (!preset)
        return;
    // The restore settings are archived to bytes and stored under the preset's class name, the
    // same key that paste reads.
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
    // Both the stored type and the unarchived type are checked before the preset is touched, so
    // foreign or missing content leaves it as it was.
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
    const std::optional<double> value = ExprtkExpression::numberFromText(text);
    // Text that gives no number stays distinct from zero, so the caller can keep the old duration.
    // Numbers are clamped: -2 becomes 0, and anything above kMaxFadeDuration becomes that maximum.
    if (!value)
        return std::nullopt;
    return std::clamp(*value, 0.0, kMaxFadeDuration);
}

void PLMasterPresetInspector::selectedItemNameChanged()
{
    const auto preset = inspectedPreset();
    if (!preset || !controls_.nameField)
        return;
    // On refusal the field goes back to the stored name, or it would show one the preset does not
    // have.
    if (!askToUnlock(preset)) {
        controls_.nameField->setStringValue(preset->presetName());
        return;
    }
    const QString name = controls_.nameField->stringValue();
    const QString current = preset->presetName();
    // Compared before the uniqueness test, so that confirming an unchanged name ends here without
    // a lookup.
    if (name.isEmpty() || name == current) {
        controls_.nameField->setStringValue(current);   // a preset keeps a name
        return;
    }
    if (!PLMasterPreset::isNameUnique(name)) {
        controls_.nameField->setStringValue(current);
        return;
    }
    // The list remembers its last preset by name, so that entry has to follow the rename. If it
    // names another preset, it is left alone.
    if (PresetListAccess::lastPresetName() == current)
        PresetListAccess::setLastPresetName(name);
    preset->setPresetName(name);
    if (const auto tab = ProjPresetsTab::mainInstance())
        tab->refresh();
}

void PLMasterPresetInspector::lockBoxUsed()
{
    if (const auto preset = inspectedPreset(); preset && controls_.lockBox)
        preset->setLockFlag(controls_.lockBox->isChecked());
}

// Serves both fade fields and tells them apart by the sender pointer. The stored value is the
// clamped one, so the field may show the typed text until a refresh rewrites it.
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
    if (sender == controls_.fadeOutField)
        preset->setPresetFadeOutDuration(*seconds);
    else if (sender == controls_.fadeInField)
        preset->setPresetFadeInDuration(*seconds);
}

void PLMasterPresetInspector::updateThumbButtonUsed()
{
    const auto preset = inspectedPreset();
    // The tests run left to right, so the unlock question comes up before the check for a list,
    // and only when a single preset is inspected.
    if (!preset || !askToUnlock(preset) || !PresetListAccess::hasList())
        return;
    const QImage thumb = PresetListAccess::imageOfCurrentOutput();
    // Without a picture the existing thumbnail is kept.
    if (thumb.isNull())
        return;
    preset->setPresetThumb(thumb);
    if (const auto tab = ProjPresetsTab::mainInstance())
        tab->refresh();
}

void PLMasterPresetInspector::descriptionFieldUsed()
{
    const auto preset = inspectedPreset();
    if (!preset || !controls_.descriptionField)
        return;
    if (!askToUnlock(preset)) {
        const QString d = preset->presetDescription();
        controls_.descriptionField->setStringValue(d.isEmpty() ? QString::fromLatin1(kNoDescription) : d);
        return;
    }
    const QString text = controls_.descriptionField->stringValue();
    // Emptying the field does not erase the description; the preset keeps its old text.
    if (!text.isEmpty())
        preset->setPresetDescription(text);
}

// Any refresh request also marks the tree as stale, so the next refresh rebuilds it. Passing false
// leaves that mark in place and only informs the base class.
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
