#pragma once
// A pane whose settings are a model's keys (`Settings::keys()`): it loads them when it wakes and
// Restore Defaults removes exactly them. Main thread.
#include "prefs/M6PrefsPaneController.h"
#include "prefs/models/PrefsDefaults.h"

template <class Settings>
class M6PrefsKeyedPane : public M6PrefsPaneController {
public:
    using M6PrefsPaneController::M6PrefsPaneController;
    void awakeFromNib() override { loadPreferences(); }
    void clearPreferences() override { PrefsDefaults::clearKeys(Settings::keys()); }
    QStringList paneKeys() const override { return Settings::keys(); }
};
