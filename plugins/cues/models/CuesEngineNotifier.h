#pragma once
// How a cue list's engine tells its panel and its plugin: notifications (CuesEngineNotifications.h)
// posted with the engine as object, and the plugin's inspector refreshed through the host while it
// is shown. Any thread that may post (the tick posts from "DSProc"); holds no state of its own.
#include <QString>
#include <QVariantMap>

class CuesEngine;

class CuesEngineNotifier {
public:
    // `engine` owns this notifier (non-owning).
    explicit CuesEngineNotifier(const CuesEngine& engine) : engine_(engine) {}
    void post(const QString& name, const QVariantMap& info = {}) const;
    void reloadOutline() const;
    // SettingsChanged, and the plugin's inspector when it shows this list.
    void refreshInspector() const;

private:
    const CuesEngine& engine_;
};
