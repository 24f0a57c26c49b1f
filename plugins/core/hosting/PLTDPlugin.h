#pragma once
// A control plugin that hosts a TouchDesigner component from a plugins folder (see
// PLCompHostPlugin: there is no runtime for it on this system, so it keeps its settings and renders
// nothing). Threads as PLCompHostPlugin.
#include "plugins/core/hosting/PLCompHostPlugin.h"

class TDCompHolder;

class PLTDPlugin : public PLCompHostPlugin {
    struct Key {
        explicit Key() = default;
    };

public:
    // A plugin with an empty holder at 320 x 240, in the class's list of live instances.
    static std::shared_ptr<PLTDPlugin> create();
    PLTDPlugin(Key, std::shared_ptr<TDCompHolder> holder);   // use create
    // Registers the kind's factories: by kind (the kind table) and from a plugin file (the plugin
    // list, which hands the file to loadPath).
    static void classSetUp();
    // Render thread, once per canvas render upkeep.
    static void renderAllTDPlugins();
    static InstanceList& instances();

    std::shared_ptr<TDCompHolder> compHolder() const { return holder_; }

protected:
    QString pathForPluginNamed(const QString& name) const override;
    void useHolderFile(const QString& path) override;
    void restoreUIBuilder(const QVariantMap& snapshot, const QString& foundPath) override;

private:
    const std::shared_ptr<TDCompHolder> holder_;
};
