#pragma once
// A control plugin that hosts a Quartz Composer composition from a plugins folder (see
// PLCompHostPlugin: there is no runtime for it on this system, so it keeps its settings and renders
// nothing). Threads as PLCompHostPlugin.
#include "plugins/core/hosting/PLCompHostPlugin.h"

class QCCompHolder;

class PLQCPlugin : public PLCompHostPlugin {
    struct Key {
        explicit Key() = default;
    };

public:
    // A plugin with an empty holder at 320 x 240, in the class's list of live instances.
    static std::shared_ptr<PLQCPlugin> create();
    PLQCPlugin(Key, std::shared_ptr<QCCompHolder> holder);   // use create
    // Registers the kind's factories: by kind (the kind table) and from a plugin file (the plugin
    // list, which hands the file to loadPath).
    static void classSetUp();
    // Render thread, once per canvas render upkeep.
    static void renderAllQCPlugins();
    static InstanceList& instances();

    std::shared_ptr<QCCompHolder> compHolder() const { return holder_; }

protected:
    QString pathForPluginNamed(const QString& name) const override;
    void useHolderFile(const QString& path) override;
    void restoreUIBuilder(const QVariantMap& snapshot, const QString& foundPath) override;

private:
    const std::shared_ptr<QCCompHolder> holder_;
};
