/*
 * Plugs a second kind of composition into the shared hosting base, with the same create, factory
 * and render-all routes as its siblings. It differs in how stored UI values return:
 * restoreUIBuilder queues them on the holder, and they are applied only while the plugin is alive
 * and the holder has the expected file.
 */
#include "plugins/core/hosting/PLTDPlugin.h"

#include "hosts/GeneratorHolder.h"
#include "hosts/TDCompHolder.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"

#include <QUrl>

namespace {

const PLCompHostPlugin::Kind& tdKind()
{
    // The two lookup flags stay false, so a stored file is searched for by its full name and a
    // restore keeps this base name.
    static const PLCompHostPlugin::Kind kind{
        .className = QStringLiteral("PLTDPlugin"),
        .runtimeName = QStringLiteral("TouchDesigner"),
        .initialBaseName = QStringLiteral("TouchDesigner Plugin"),
        .rateWhenMissing = 0.0,
        .logKindName = "TouchDesigner",
        .instances = &PLTDPlugin::instances,
    };
    return kind;
}

} // namespace

PLCompHostPlugin::InstanceList& PLTDPlugin::instances()
{
    static auto* list = new InstanceList;   // lives for the process: plugins may outlive main()
    return *list;
}

std::shared_ptr<PLTDPlugin> PLTDPlugin::create()
{
    auto holder = TDCompHolder::createWithFile(QString(), TDCompHolder::PluginType,
                                               QSizeF(GeneratorHolder::kDefaultWidth, GeneratorHolder::kDefaultHeight));
    return registered(std::make_shared<PLTDPlugin>(Key{}, std::move(holder)));
}

PLTDPlugin::PLTDPlugin(Key, std::shared_ptr<TDCompHolder> holder) : PLCompHostPlugin(tdKind(), holder), holder_(std::move(holder)) {}

void PLTDPlugin::classSetUp()
{
    PLPlugin::classSetUp();
    PLRegisterPluginFactory(QStringLiteral("PLTDPlugin"), [] { return std::shared_ptr<PLPlugin>(create()); });
    ProjPlugins::registerPluginFileFactory(QStringLiteral("PLTDPlugin"), [](const QString& path) {
        auto plugin = create();
        plugin->loadPath(path);
        return std::shared_ptr<PLPlugin>(plugin);
    });
}

void PLTDPlugin::renderAllTDPlugins()
{
    renderAllOf(instances());
}

QString PLTDPlugin::pathForPluginNamed(const QString& name) const
{
    // Without a plugin list the answer is empty, the same as for a file that was not found.
    const auto list = ProjPlugins::mainInstance();
    return list ? list->_pathForTDPluginNamed(name) : QString();
}

void PLTDPlugin::useHolderFile(const QString& path)
{
    if (holder_)
        holder_->useFile(path);
}

void PLTDPlugin::restoreUIBuilder(const QVariantMap& snapshot, const QString& foundPath)
{
    if (!holder_)
        return;
    // Always after the load, and only for the file that was found (compared as file paths).
    std::weak_ptr<DragTabViewController> weak = weak_from_this();
    // The holder keeps this block and the plugin owns the holder, so a strong pointer here would
    // form a cycle. The path and snapshot are copied because the block may outlast the call.
    holder_->addPostLoadBlock([weak, foundPath, snapshot](TDCompHolder& h) {
        if (weak.expired())
            return;
        // An empty foundPath skips the comparison, so the UI values of a file that could not be
        // found still reach the holder and are saved again.
        if (!foundPath.isEmpty() && QUrl::fromLocalFile(h.filePath()).toLocalFile() != QUrl::fromLocalFile(foundPath).toLocalFile())
            return;
        const QVariant ui = snapshot.value(QStringLiteral("uiBuilder"));
        if (ui.typeId() == QMetaType::QVariantMap)
            h.loadUISnapshot(ui.toMap());
    });
}
