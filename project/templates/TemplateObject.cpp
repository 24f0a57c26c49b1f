#include "project/templates/TemplateObject.h"

#include "platform/foundation/PLError.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLPropertyList.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace {

// Paths compare cleaned, so "a//b/" and "a/b" name one node.
QString cleanedPath(const QUrl& url)
{
    return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
}

bool byName(const TemplateObject::Ptr& a, const TemplateObject::Ptr& b)
{
    return QString::localeAwareCompare(a->name(), b->name()) < 0;
}

} // namespace

TemplateObject::TemplateObject(const QString& name, const QUrl& url) : name_(name), url_(url) {}

TemplateObject::~TemplateObject() = default;

TemplateObject::Ptr TemplateObject::findTemplateWithURL(const QUrl& url) const
{
    const QString wanted = cleanedPath(url);
    if (wanted.isEmpty())
        return nullptr;
    if (cleanedPath(url_) == wanted)
        return std::const_pointer_cast<TemplateObject>(shared_from_this());
    for (const Ptr& child : contents())
        if (Ptr found = child->findTemplateWithURL(url))
            return found;
    return nullptr;
}

std::shared_ptr<PLMenuItemRep> TemplateObject::createPLMenuItemFromMe() const
{
    auto item = PLMenuItemRep::createWithTitle(name_, QVariant::fromValue(url_));
    const QList<Ptr> children = contents();
    if (isTemplateDir() && !children.isEmpty()) {
        auto submenu = PLMenuRep::create(name_);
        for (const Ptr& child : children)
            submenu->addItem(child->createPLMenuItemFromMe());
        item->setSubmenu(submenu);
    }
    return item;
}

QString TemplateObject::description() const
{
    return QStringLiteral("<%1 %2>").arg(isTemplateDir() ? QStringLiteral("TemplateDir") : QStringLiteral("TemplateObject"),
                                         name_);
}

TemplateDir::TemplateDir(const QString& name, const QString& path, const QStringList& extraPaths)
    : TemplateObject(name, QUrl::fromLocalFile(QDir::cleanPath(path)))
{
    // Folders of the same name merge; a file name already taken by an earlier folder is kept once.
    QMap<QString, QStringList> subfolders;   // name -> paths, first path first
    QList<Ptr> files;
    QSet<QString> fileNames;
    QStringList roots{path};
    roots += extraPaths;
    for (const QString& root : roots) {
        const QDir dir(root);
        const QFileInfoList entries =
            dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name);
        for (const QFileInfo& info : entries) {
            if (info.isDir()) {
                // A linked folder could lead round in a loop; linked files are read like others.
                if (info.isSymLink())
                    continue;
                subfolders[info.fileName()].append(info.filePath());
            } else if (info.isFile() && info.suffix() == QLatin1String(PluginTemplateFile::kExtension)) {
                if (fileNames.contains(info.completeBaseName()))
                    continue;
                fileNames.insert(info.completeBaseName());
                files.append(std::make_shared<PluginTemplateFile>(info.filePath()));
            }
        }
    }
    QList<Ptr> dirs;
    for (auto it = subfolders.cbegin(); it != subfolders.cend(); ++it)
        dirs.append(std::make_shared<TemplateDir>(it.key(), it.value().first(), it.value().mid(1)));
    std::stable_sort(dirs.begin(), dirs.end(), byName);
    std::stable_sort(files.begin(), files.end(), byName);
    contents_ = dirs + files;
}

TemplateDir::TemplateDir(const QString& name, const QUrl& url, QList<Ptr> children)
    : TemplateObject(name, url), contents_(std::move(children))
{
}

PluginTemplateFile::PluginTemplateFile(const QString& path)
    : TemplateObject(QFileInfo(path).completeBaseName(), QUrl::fromLocalFile(QDir::cleanPath(path)))
{
}

QVariantMap PluginTemplateFile::snapshot() const
{
    PLError error;
    const QVariant value = PLPropertyList::readFile(url().toLocalFile(), &error);
    if (!value.isValid() || value.typeId() != QMetaType::QVariantMap) {
        const QString why = value.isValid() ? QStringLiteral("not a dictionary") : error.localizedDescription();
        PLLog("ERR: %s, URL is %s, err is %s", "snapshot", PLLogBoundedPath(url().toLocalFile()).constData(),
              PLLogBounded(why).constData());
        return {};
    }
    return value.toMap();
}
