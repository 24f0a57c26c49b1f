/*
 * Plugs a third kind of composition into the shared hosting base, using the same create, factory
 * and render-all routes as its siblings. Stored UI values are queued on the holder and applied
 * after its load, provided the holder's file is still the one the restore found.
 */
#include "plugins/core/hosting/PLVuoPlugin.h"

#include "hosts/GeneratorHolder.h"
#include "hosts/VuoCompHolder.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"

namespace {

const PLCompHostPlugin::Kind& vuoKind()
{
    // The lookup flags stay false: "Tunnel.vuo" is searched for with its extension, and the base
    // name remains "XXX" after a restore.
    static const PLCompHostPlugin::Kind kind{
        .className = QStringLiteral("PLVuoPlugin"),
        .runtimeName = QStringLiteral("Vuo"),
        .initialBaseName = QStringLiteral("XXX"),
        .rateWhenMissing = 0.0,
        .logKindName = "Vuo",
        .instances = &PLVuoPlugin::instances,
    };
    return kind;
}

} // namespace

PLCompHostPlugin::InstanceList& PLVuoPlugin::instances()
{
    static auto* list = new InstanceList;   // lives for the process: plugins may outlive main()
    return *list;
}

std::shared_ptr<PLVuoPlugin> PLVuoPlugin::create()
{
    auto holder = VuoCompHolder::createWithFile(QString(), VuoCompHolder::PluginType,
                                                QSizeF(GeneratorHolder::kDefaultWidth, GeneratorHolder::kDefaultHeight));
    return registered(std::make_shared<PLVuoPlugin>(Key{}, std::move(holder)));
}

// The base is initialised before holder_, so copying the pointer first and moving it second leaves
// neither of them empty.
PLVuoPlugin::PLVuoPlugin(Key, std::shared_ptr<VuoCompHolder> holder) : PLCompHostPlugin(vuoKind(), holder), holder_(std::move(holder)) {}

void PLVuoPlugin::classSetUp()
{
    PLPlugin::classSetUp();
    PLRegisterPluginFactory(QStringLiteral("PLVuoPlugin"), [] { return std::shared_ptr<PLPlugin>(create()); });
    ProjPlugins::registerPluginFileFactory(QStringLiteral("PLVuoPlugin"), [](const QString& path) {
        auto plugin = create();
        plugin->loadPath(path);
        return std::shared_ptr<PLPlugin>(plugin);
    });
}

void PLVuoPlugin::renderAllVuoPlugins()
{
    renderAllOf(instances());
}

QString PLVuoPlugin::pathForPluginNamed(const QString& name) const
{
    const auto list = ProjPlugins::mainInstance();
    return list ? list->_pathForVuoPluginNamed(name) : QString();
}

void PLVuoPlugin::useHolderFile(const QString& path)
{
    if (holder_)
        holder_->useFile(path);
}

void PLVuoPlugin::restoreUIBuilder(const QVariantMap& snapshot, const QString& foundPath)
{
    // The type is checked before anything is queued, so a snapshot without a UI map adds no block.
    const QVariant ui = snapshot.value(QStringLiteral("uiBuilder"));
    if (!holder_ || ui.typeId() != QMetaType::QVariantMap)
        return;
    // After the load: values meant for another file than the one found are dropped.
    holder_->addPostLoadBlock([foundPath, values = ui.toMap()](VuoCompHolder& h) {
        // Paths are compared as plain strings. An empty foundPath matches whatever the holder has,
        // which keeps the values of a file that is gone. The block captures values only and so
        // does not depend on the plugin's lifetime.
        if (!foundPath.isEmpty() && h.filePath() != foundPath)
            return;
        h.loadUISnapshot(values);
    });
}
