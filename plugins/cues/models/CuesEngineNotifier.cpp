/*
 * Sends each message of the engine through post, so all of them carry the engine's address as
 * object.
 */
#include "plugins/cues/models/CuesEngineNotifier.h"

#include "platform/foundation/NotificationCenter.h"
#include "plugins/cues/models/CuesEngine.h"
#include "plugins/cues/models/CuesEngineNotifications.h"

void CuesEngineNotifier::post(const QString& name, const QVariantMap& info) const
{
    NotificationCenter::defaultCenter().post(name, &engine_, info);
}

void CuesEngineNotifier::reloadOutline() const { post(CuesEngineNotifications::ReloadOutline); }

void CuesEngineNotifier::refreshInspector() const
{
    post(CuesEngineNotifications::SettingsChanged);
    // An engine without a host still posts; h keeps the one answer for both calls below.
    if (const auto h = engine_.host())
        if (h->cuesPluginInspected())
            h->cuesPluginRefreshInspector();
}
