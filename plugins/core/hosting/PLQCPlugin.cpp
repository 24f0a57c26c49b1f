/*
 * Plugs one kind of composition into the shared hosting base: a constant trait table, a list of
 * instances, and overrides that forward to the typed holder. Both registered factories end in
 * create, which builds an empty holder, gives it to the plugin and lists the finished plugin for
 * the render pass. The file factory then calls loadPath, while a stored project goes through the
 * base's loadSnapshot into the overrides here.
 */
#include "plugins/core/hosting/PLQCPlugin.h"

#include "hosts/GeneratorHolder.h"
#include "hosts/QCCompHolder.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"

namespace {

const PLCompHostPlugin::Kind& qcKind()
{
    // With these flags a stored "/elsewhere/Tunnel.qtz" is looked up as "Tunnel", and the base
    // name then becomes "Tunnel.qtz".
    static const PLCompHostPlugin::Kind kind{
        .className = QStringLiteral("PLQCPlugin"),
        .runtimeName = QStringLiteral("Quartz Composer"),
        .initialBaseName = QStringLiteral("XXX"),
        .lookUpWithoutExtension = true,
        .baseNameFromFoundFile = true,
        .rateWhenMissing = 1.0,
        .rendersThroughBufferPool = true,
        .logKindName = "QC",
        .instances = &PLQCPlugin::instances,
    };
    return kind;
}

} // namespace

PLCompHostPlugin::InstanceList& PLQCPlugin::instances()
{
    static auto* list = new InstanceList;   // lives for the process: plugins may outlive main()
    return *list;
}

std::shared_ptr<PLQCPlugin> PLQCPlugin::create()
{
    auto holder = QCCompHolder::createWithFile(QString(), QCCompHolder::PluginType,
                                               QSizeF(GeneratorHolder::kDefaultWidth, GeneratorHolder::kDefaultHeight));
    return registered(std::make_shared<PLQCPlugin>(Key{}, std::move(holder)));
}

// The base receives a copy of the pointer before holder_ takes the original by move, so both share
// one holder.
PLQCPlugin::PLQCPlugin(Key, std::shared_ptr<QCCompHolder> holder) : PLCompHostPlugin(qcKind(), holder), holder_(std::move(holder)) {}

void PLQCPlugin::classSetUp()
{
    PLPlugin::classSetUp();
    PLRegisterPluginFactory(QStringLiteral("PLQCPlugin"), [] { return std::shared_ptr<PLPlugin>(create()); });
    ProjPlugins::registerPluginFileFactory(QStringLiteral("PLQCPlugin"), [](const QString& path) {
        auto plugin = create();
        plugin->loadPath(path);
        return std::shared_ptr<PLPlugin>(plugin);
    });
}

void PLQCPlugin::renderAllQCPlugins()
{
    renderAllOf(instances());
}

QString PLQCPlugin::pathForPluginNamed(const QString& name) const
{
    const auto list = ProjPlugins::mainInstance();
    return list ? list->_pathForQCPluginNamed(name) : QString();
}

void PLQCPlugin::useHolderFile(const QString& path)
{
    if (holder_)
        holder_->useFile(path);
}

void PLQCPlugin::restoreUIBuilder(const QVariantMap& snapshot, const QString& foundPath)
{
    (void)foundPath;
    // Applied at once, with no check against foundPath; a missing or non-map value leaves the
    // holder's UI untouched.
    const QVariant ui = snapshot.value(QStringLiteral("uiBuilder"));
    if (holder_ && ui.typeId() == QMetaType::QVariantMap)
        holder_->loadUISnapshot(ui.toMap());
}
