#include "plugins/oscquery/OSCQueryClient.h"

#include "plugins/oscquery/OSCQueryClientView.h"

const QString OSCQueryClient::kStateKey = QStringLiteral("state");
const QString OSCQueryClient::kLocalPresetsKey = QStringLiteral("lclPrsts");
const QString OSCQueryClient::kPresetTargetKey = QStringLiteral("uiView");

OSCQueryClient::Ptr OSCQueryClient::create(M5OSCQueryManager::Ptr registry)
{
    Ptr client(new OSCQueryClient(std::move(registry)));
    client->_finishCreation();
    return client;
}

OSCQueryClient::OSCQueryClient(M5OSCQueryManager::Ptr registry)
{
    (void)registry;
}

OSCQueryClient::~OSCQueryClient() = default;
void OSCQueryClient::classSetUp() {}
QList<OSCQueryClient::Ptr> OSCQueryClient::allClients() { return {}; }
void OSCQueryClient::classPublishCallback() {}
void OSCQueryClient::uninspectOSCQClientItems() {}
void OSCQueryClient::prepareToBeDeleted() { PLPlugin::prepareToBeDeleted(); }
std::shared_ptr<OSCQueryClientView> OSCQueryClient::clientView() const { return view_; }
std::shared_ptr<LocalPresetUIObject> OSCQueryClient::localPresetItem() const { return localPresetItem_; }
M5OSCQueryServer::Ptr OSCQueryClient::server() const { return nullptr; }
QString OSCQueryClient::desiredServerFullName() const { return {}; }
void OSCQueryClient::setServerWithName(const QString& fullName) { (void)fullName; }
void OSCQueryClient::takeAndReloadLocalPresetSnapshot() {}
void OSCQueryClient::publishCallback() {}
void OSCQueryClient::setPluginName(const QString& name) { PLPlugin::setPluginName(name); }
void OSCQueryClient::setInspected(bool inspected) { PLPlugin::setInspected(inspected); }
void OSCQueryClient::pushUIItemDescriptionToItems(const QString& description) { PLPlugin::pushUIItemDescriptionToItems(description); }
QVariantMap OSCQueryClient::createSnapshot() { return PLPlugin::createSnapshot(); }
void OSCQueryClient::loadSnapshot(const QVariantMap& snapshot) { PLPlugin::loadSnapshot(snapshot); }
void OSCQueryClient::queryServerAddressSpaceRenamedFromTo(const QString&, const QString&) {}
void OSCQueryClient::queryServerAddressSpaceChanged(const M5OSCQueryServer::Ptr&) {}
void OSCQueryClient::queryServerGoingOffline(const M5OSCQueryServer::Ptr&) {}
void OSCQueryClient::queryServerFoundAgain(const M5OSCQueryServer::Ptr&) {}
void OSCQueryClient::queryServerReceivedOSCMessages(const M5OSCQueryServer::Ptr&, const QList<OSCMessage::Ptr>&) {}
void OSCQueryClient::_finishCreation() {}
void OSCQueryClient::_refreshClientInspectorIfInspected() const {}
OSCQueryClient::Ptr OSCQueryClient::_self() { return std::static_pointer_cast<OSCQueryClient>(shared_from_this()); }
