#include "plugins/oscquery/OSCQueryClientView.h"

#include "plugins/oscquery/OSCQueryClient.h"

const QString OSCQueryClientView::kNodeNamesKey = QStringLiteral("nodeNames");
const QString OSCQueryClientView::kUIBuilderKey = QStringLiteral("uiBuilder");

OSCQueryClientView::Ptr OSCQueryClientView::create(const std::shared_ptr<OSCQueryClient>& client)
{
    Ptr view(new OSCQueryClientView(client));
    view->generalInit();
    return view;
}

OSCQueryClientView::OSCQueryClientView(const std::shared_ptr<OSCQueryClient>& client) : client_(client) {}
OSCQueryClientView::~OSCQueryClientView() = default;
void OSCQueryClientView::prepareToBeDeleted() { UIBuilder::prepareToBeDeleted(); }
std::shared_ptr<OSCQueryClient> OSCQueryClientView::oscQueryClient() const { return client_.lock(); }
std::shared_ptr<UIBuilderItem> OSCQueryClientView::createElementForNodeValueRef(const M5OSCNodeValueRef::Ptr&) { return nullptr; }
void OSCQueryClientView::removeElementForNodeValueRef(const M5OSCNodeValueRef::Ptr&) {}
std::shared_ptr<UIBuilderItem> OSCQueryClientView::_createElementForItemKey(const QString&) { return nullptr; }
void OSCQueryClientView::moveItemAtIndex(std::int32_t, std::int32_t) {}
std::shared_ptr<UIBuilderItem> OSCQueryClientView::createOSCQSliderForKey(const QString&) { return nullptr; }
std::shared_ptr<UIBuilderItem> OSCQueryClientView::createOSCQButtonForKey(const QString&) { return nullptr; }
std::shared_ptr<UIBuilderItem> OSCQueryClientView::createOSCQMomentaryButtonForKey(const QString&) { return nullptr; }
std::shared_ptr<UIBuilderItem> OSCQueryClientView::createOSCQPopUpElementForKey(const QString&) { return nullptr; }
std::shared_ptr<UIBuilderItem> OSCQueryClientView::createOSCQPopUpButtonForKey(const QString&) { return nullptr; }
std::shared_ptr<UIBuilderItem> OSCQueryClientView::createOSCQColorElementHSVForKey(const QString&) { return nullptr; }
std::shared_ptr<UIBuilderItem> OSCQueryClientView::createOSCQStringElementForKey(const QString&) { return nullptr; }
std::shared_ptr<UIBuilderItem> OSCQueryClientView::createOSCQPositionElementForKey(const QString&) { return nullptr; }
std::shared_ptr<UIBuilderItem> OSCQueryClientView::createOSCQMultiButtonElementForKey(const QString&, bool) { return nullptr; }
std::shared_ptr<UIBuilderItem> OSCQueryClientView::createOSCQMultiSliderElementForKey(const QString&) { return nullptr; }
QSize OSCQueryClientView::uiElementSplitForElementCount(std::int32_t) { return QSize(1, 1); }
void OSCQueryClientView::remoteItemUsed(UIBuilderItem*) {}
QVariantMap OSCQueryClientView::createLocalPresetSnapshot() const { return {}; }
void OSCQueryClientView::loadLocalPresetSnapshot(const QVariantMap&) {}
void OSCQueryClientView::updateServerDisappearedSnapshot() {}
void OSCQueryClientView::updateServerDisappearedSnapshot(const QVariantMap&) {}
void OSCQueryClientView::replaceServerDisappearedSnapshot(const QVariantMap&) {}
void OSCQueryClientView::renameAddressInServerDisappearedSnapshot(const QString&, const QString&) {}
void OSCQueryClientView::loadServerDisappearedSnapshot() {}
void OSCQueryClientView::clearServerDisappearedSnapshot() {}
QVariantMap OSCQueryClientView::createServerDisappearedSnapshotCopy() const { return {}; }
void OSCQueryClientView::_stripKeyFromServerDisappearedSnapshot(const QString&) {}
void OSCQueryClientView::deleteItemAtIndex(std::int32_t index) { UIBuilder::deleteItemAtIndex(index); }
void OSCQueryClientView::deleteItemWithKey(const QString& key) { UIBuilder::deleteItemWithKey(key); }
bool OSCQueryClientView::setGridSize(const QSizeF& size) { return UIBuilder::setGridSize(size); }
void OSCQueryClientView::setInspected(bool inspected) { UIBuilder::setInspected(inspected); }
void OSCQueryClientView::_doubleClickedGridItem(const std::shared_ptr<UIBuilderItem>&) {}
std::shared_ptr<InspectorPaneProtocol> OSCQueryClientView::clientViewInspectorInstance() { return nullptr; }
void OSCQueryClientView::inspectThisObject(const Ptr&) {}
void OSCQueryClientView::uninspectThisObject(const Ptr&) {}
void OSCQueryClientView::uninspectAll() {}
void OSCQueryClientView::refreshInspectorIfInspected() const {}
OSCQueryClientView::Ptr OSCQueryClientView::_undoViewForPlugin(const QString&) { return nullptr; }
std::optional<UIBuilderUndoOwner> OSCQueryClientView::pluginForUndoRegistration() const { return std::nullopt; }
void OSCQueryClientView::_addUndoRecordExtra(UIItemUndoRecord&, const std::shared_ptr<UIBuilderItem>&) const {}
std::shared_ptr<UIBuilderItem> OSCQueryClientView::_createItemForUndoRecord(const UIItemUndoRecord&) { return nullptr; }
