#pragma once
// The plugin list's plus menu: a kind of every creatable class (with its templates beneath it),
// one submenu per composition kind with the files of the plugins folders and their templates,
// and the template folders of no kind. Its items call the target back through
// PluginCreationTarget. Main thread (the template tree is read there).
#include "plugins/core/models/PluginFileLists.h"

#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

class MirxObject;
class PLMenuRep;
struct PLMenuSender;

// What the plus menu's items ask of the list they were built for.
class PluginCreationTarget {
public:
    virtual ~PluginCreationTarget() = default;
    // A class name of the kind table, or the shown name of a plugin file.
    virtual void createPluginFromBaseClassItem(const QString& classOrFileName) = 0;
    virtual void createPluginFromTemplateItem(const QUrl& url) = 0;
};

namespace PluginCreationMenu {

// `target` must also be a PluginCreationTarget; the items hold it as their target.
std::shared_ptr<PLMenuRep> build(const std::shared_ptr<MirxObject>& target, const PluginFileLists& files);
// What a chosen item carries: the item's represented object, else the system item's data.
QVariant senderValue(const PLMenuSender& sender);

} // namespace PluginCreationMenu
