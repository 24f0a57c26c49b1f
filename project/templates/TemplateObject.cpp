/*
 * Builds, searches, filters, edits and merges trees of template nodes that are matched by cleaned
 * file path. A leaf answers for itself; a folder takes a snapshot of its children under its lock,
 * releases the lock and then asks each child in turn. A walk therefore holds no folder's lock
 * while it descends, and may see an edit made meanwhile in one folder but not in another. Merging
 * pairs the children of two folders by lower-cased name and reuses their nodes, so an edit inside
 * a folder found on one side shows through the merged tree, while a folder merged from both sides
 * has to be rebuilt.
 */
#include "project/templates/TemplateObject.h"

#include "ui/controls/additions/FuzzyMatchAdditions.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

QString pathOf(const QUrl& url)
{
    // Cleaning drops a trailing slash, so "/a/b/" and "/a/b" name the same node in every path
    // comparison here.
    return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
}

QString parentPathOf(const QUrl& url)
{
    const QString path = pathOf(url);
    return path.isEmpty() ? QString() : QFileInfo(path).path();
}

// "Intro.plist" gives "Intro", "a.b" gives "a".
QString nameOf(const QUrl& url)
{
    const QString file = QFileInfo(pathOf(url)).fileName();
    // Only the last dot counts, and a leading one does not: "a.b.plist" gives "a.b", while
    // ".hidden" stays whole. Folders go through this too, so a folder "v1.2" is named "v1".
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? file.left(dot) : file;
}

bool byName(const TemplateObject::Ptr& a, const TemplateObject::Ptr& b)
{
    return CompareTemplateNames(*a, *b) < 0;
}

} // namespace

// ---- TemplateObject

TemplateObject::TemplateObject(const QUrl& url) : url_(url), name_(nameOf(url)) {}

TemplateObject::TemplateObject(const QUrl& url, const QString& name) : url_(url), name_(name) {}

TemplateObject::~TemplateObject() = default;

QString TemplateObject::path() const
{
    return pathOf(url_);
}

// The two-argument constructor is protected, which std::make_shared could not reach, hence the
// plain new.
TemplateObject::Ptr TemplateObject::createDeepMutableCopy() const
{
    return Ptr(new TemplateObject(url_, name_));
}

// A null result tells the enclosing folder to leave this leaf out of its filtered copy.
TemplateObject::Ptr TemplateObject::createFilteredCopyForSearchString(const QString& text, bool ancestorDirMatched) const
{
    if (text.isEmpty() || ancestorDirMatched || isFuzzyMatchForPattern(name_, text))
        return createDeepMutableCopy();
    return nullptr;
}

// A leaf is dropped unless its kind overrides this, so a folder holding only such leaves
// disappears from the filtered tree as well.
TemplateObject::Ptr TemplateObject::createFilteredCopyForPluginClassName(const QString&) const
{
    return nullptr;
}

// Compares path and name only; TemplateDir and TemplateFile add the check of the kind in their
// overrides.
bool TemplateObject::isEqual(const TemplateObject* other) const
{
    return other && other->path() == path() && other->name() == name_;
}

TemplateObject::Ptr TemplateObject::findTemplateWithURL(const QUrl& url) const
{
    const QString wanted = pathOf(url);
    if (wanted.isEmpty() || wanted != path())
        return nullptr;
    // The node must already be owned by a shared pointer, or shared_from_this throws. The cast is
    // needed because a const method gets a pointer to const.
    return std::const_pointer_cast<TemplateObject>(shared_from_this());
}

void TemplateObject::addTemplatesNamed(const QString& name, QList<Ptr>& array, bool) const
{
    if (!name.isNull() && name_ == name)
        array.append(std::const_pointer_cast<TemplateObject>(shared_from_this()));
}

std::shared_ptr<PLMenuItemRep> TemplateObject::createPLMenuItemFromMe() const
{
    return PLMenuItemRep::createWithTitle(name_, QVariant::fromValue(url_));
}

QString TemplateObject::description() const
{
    return QStringLiteral("<TemplateObject %1/%2>").arg(name_).arg(quintptr(this), 0, 16);
}

// ---- TemplateDir

TemplateDir::TemplateDir(const QUrl& url) : TemplateObject(url) {}

TemplateDir::Ptr TemplateDir::create(const QUrl& url)
{
    if (url.isEmpty())
        return nullptr;
    return std::make_shared<TemplateDir>(url);
}

TemplateDir::Ptr TemplateDir::createCopyOf(const TemplateObject& source)
{
    if (!source.isTemplateDir())
        return nullptr;
    auto copy = std::make_shared<TemplateDir>(source.url());
    // The copy needs no lock while it is filled, since no other thread can reach it yet. Nothing
    // is sorted, which keeps the source's order.
    for (const TemplateObject::Ptr& child : source.contents())
        if (TemplateObject::Ptr c = child ? child->createDeepMutableCopy() : nullptr)
            copy->children_.append(c);
    return copy;
}

QList<TemplateObject::Ptr> TemplateDir::contents() const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    // The list is a copy but the nodes in it are the live ones, so a caller may iterate freely
    // while another thread inserts or removes children.
    return children_;
}

bool TemplateDir::parentPathIsMine(const QUrl& url) const
{
    return parentPathOf(url) == path();
}

// Identity is the path, not the name: a second "Intro.plist" replaces the first, while
// "Intro.json" stays beside it although both are named "Intro". Removal, append and sort share one
// lock, so a reader never finds the replaced child absent or the list unsorted.
bool TemplateDir::insertChildTemplate(const TemplateObject::Ptr& child)
{
    if (!child)
        return true;
    if (!parentPathIsMine(child->url()))
        return false;
    const QString childPath = child->path();
    std::lock_guard<std::recursive_mutex> g(lock_);
    children_.removeIf([&](const TemplateObject::Ptr& c) { return c->path() == childPath; });
    children_.append(child);
    std::stable_sort(children_.begin(), children_.end(), byName);
    return true;
}

bool TemplateDir::removeChildTemplate(const TemplateObject::Ptr& child)
{
    if (!child)
        return true;
    if (!parentPathIsMine(child->url()))
        return false;
    const QString childPath = child->path();
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Matching by path as well as by pointer lets a caller remove an entry with a freshly made
    // node for the same URL.
    return children_.removeIf([&](const TemplateObject::Ptr& c) { return c == child || c->path() == childPath; }) > 0;
}

bool TemplateDir::removeTemplateAtURL(const QUrl& url)
{
    if (url.isEmpty())
        return true;
    if (!parentPathIsMine(url))
        return false;
    const QString wanted = pathOf(url);
    std::lock_guard<std::recursive_mutex> g(lock_);
    return children_.removeIf([&](const TemplateObject::Ptr& c) { return c->path() == wanted; }) > 0;
}

// Siblings can share a name when only their extensions differ, and this removes all of them; the
// comparison is case-sensitive.
bool TemplateDir::removeTemplateWithName(const QString& name)
{
    if (name.isNull())
        return true;
    std::lock_guard<std::recursive_mutex> g(lock_);
    return children_.removeIf([&](const TemplateObject::Ptr& c) { return c->name() == name; }) > 0;
}

TemplateObject::Ptr TemplateDir::childTemplateWithName(const QString& name) const
{
    if (name.isNull())
        return nullptr;
    for (const TemplateObject::Ptr& c : contents())
        if (c->name() == name)
            return c;
    return nullptr;
}

QMap<QString, TemplateObject::Ptr> TemplateDir::createDictWithChildrenByName() const
{
    QMap<QString, TemplateObject::Ptr> out;
    for (const TemplateObject::Ptr& c : contents())
        if (!c->name().isEmpty())
            out.insert(c->name(), c);
    return out;
}

// "Intro" and "intro" fall under one key here, so only the later one in the folder's order is
// kept; MergeTemplateDirs inherits that choice.
QMap<QString, TemplateObject::Ptr> TemplateDir::createDictWithChildrenByCaseInsensitiveName() const
{
    QMap<QString, TemplateObject::Ptr> out;
    for (const TemplateObject::Ptr& c : contents())
        if (!c->name().isEmpty())
            out.insert(c->name().toLower(), c);
    return out;
}

void TemplateDir::sortChildren()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::stable_sort(children_.begin(), children_.end(), byName);
}

TemplateObject::Ptr TemplateDir::createDeepMutableCopy() const
{
    return createCopyOf(*this);
}

// A folder whose own name matches is copied whole, including children that do not match. Otherwise
// each child is judged alone, and the folder survives only as the way to those that were kept.
TemplateObject::Ptr TemplateDir::createFilteredCopyForSearchString(const QString& text, bool ancestorDirMatched) const
{
    if (text.isEmpty() || ancestorDirMatched || isFuzzyMatchForPattern(name(), text))
        return createDeepMutableCopy();
    QList<TemplateObject::Ptr> kept;
    for (const TemplateObject::Ptr& c : contents())
        if (TemplateObject::Ptr k = c->createFilteredCopyForSearchString(text, false))
            kept.append(k);
    if (kept.isEmpty())
        return nullptr;
    return MakeTemplateDir(url(), kept);
}

// The folder's own name plays no part: a folder is kept only if some descendant returned a node,
// so empty branches vanish from the bottom up.
TemplateObject::Ptr TemplateDir::createFilteredCopyForPluginClassName(const QString& className) const
{
    QList<TemplateObject::Ptr> kept;
    for (const TemplateObject::Ptr& c : contents())
        if (TemplateObject::Ptr k = c->createFilteredCopyForPluginClassName(className))
            kept.append(k);
    if (kept.isEmpty())
        return nullptr;
    return MakeTemplateDir(url(), kept);
}

bool TemplateDir::isEqual(const TemplateObject* other) const
{
    if (!TemplateObject::isEqual(other) || !other->isTemplateDir())
        return false;
    // The two snapshots are taken one after the other, never with both locks held, so two threads
    // comparing the same folders in opposite order cannot block each other.
    const QList<TemplateObject::Ptr> mine = contents();
    const QList<TemplateObject::Ptr> theirs = other->contents();
    if (mine.size() != theirs.size())
        return false;
    for (qsizetype i = 0; i < mine.size(); ++i)
        if (!mine[i]->isEqual(theirs[i].get()))
            return false;
    return true;
}

TemplateObject::Ptr TemplateDir::findTemplateWithURL(const QUrl& url) const
{
    const QString wanted = pathOf(url);
    if (wanted.isEmpty())
        return nullptr;
    if (wanted == path())
        return std::const_pointer_cast<TemplateObject>(shared_from_this());
    // Every child is searched, even when its path could not contain the URL. In a merged tree a
    // folder with the URL "/user/A" can hold the system node "/sys/A/x.plist", which a test on
    // path prefixes would miss. The URL "/sys/A" itself finds nothing there, because the merged
    // folder carries the user's URL.
    for (const TemplateObject::Ptr& c : contents())
        if (TemplateObject::Ptr found = c->findTemplateWithURL(url))
            return found;
    return nullptr;
}

void TemplateDir::addTemplatesNamed(const QString& name, QList<TemplateObject::Ptr>& array, bool recursive) const
{
    if (name.isNull())
        return;
    TemplateObject::addTemplatesNamed(name, array, recursive);
    for (const TemplateObject::Ptr& c : contents()) {
        // A recursive call tests the child itself before its subtree, so the child must not be
        // appended here too. Without recursion the name is compared directly, because calling the
        // child would also test that child's children.
        if (recursive)
            c->addTemplatesNamed(name, array, true);
        else if (c->name() == name)
            array.append(c);
    }
}

std::shared_ptr<PLMenuItemRep> TemplateDir::createPLMenuItemFromMe() const
{
    // One snapshot serves both the emptiness test and the submenu, so an edit in between cannot
    // produce an empty submenu.
    const QList<TemplateObject::Ptr> children = contents();
    auto item = TemplateObject::createPLMenuItemFromMe();
    if (!children.isEmpty()) {
        auto submenu = PLMenuRep::create(name());
        for (const TemplateObject::Ptr& c : children)
            submenu->addItem(c->createPLMenuItemFromMe());
        item->setSubmenu(submenu);
    }
    return item;
}

QString TemplateDir::description() const
{
    return QStringLiteral("<TemplateDir %1/%2>").arg(name()).arg(quintptr(this), 0, 16);
}

// ---- TemplateFile

TemplateObject::Ptr TemplateFile::createDeepMutableCopy() const
{
    return Ptr(new TemplateFile(url(), name()));
}

bool TemplateFile::isEqual(const TemplateObject* other) const
{
    return TemplateObject::isEqual(other) && other->isTemplateFile();
}

QString TemplateFile::description() const
{
    return QStringLiteral("<TemplateFile %1/%2>").arg(name()).arg(quintptr(this), 0, 16);
}

// ---- free functions

namespace {
// The cast gives null for a null pointer as well as for an unrelated object, so the predicates
// below accept both and answer false.
const TemplateObject* asTemplate(const MirxObject* object)
{
    return dynamic_cast<const TemplateObject*>(object);
}
} // namespace

bool isTemplateObject(const MirxObject* object)
{
    return asTemplate(object) != nullptr;
}
bool isTemplateDir(const MirxObject* object)
{
    const TemplateObject* t = asTemplate(object);
    return t && t->isTemplateDir();
}
bool isTemplateFile(const MirxObject* object)
{
    const TemplateObject* t = asTemplate(object);
    return t && t->isTemplateFile();
}
bool isPluginTemplateFile(const MirxObject* object)
{
    const TemplateObject* t = asTemplate(object);
    return t && t->isPluginTemplateFile();
}
bool isWorkspaceTemplateFile(const MirxObject* object)
{
    const TemplateObject* t = asTemplate(object);
    return t && t->isWorkspaceTemplateFile();
}

// Names that differ only in case compare as 0, and the stable sorts then keep their existing
// order. Digits compare as characters, so "Item10" comes before "Item2".
int CompareTemplateNames(const TemplateObject& a, const TemplateObject& b)
{
    return a.name().compare(b.name(), Qt::CaseInsensitive);
}

bool pathHasRootDirPath(const QString& path, const QString& root)
{
    if (root.isEmpty() || path.isEmpty())
        return false;
    if (path == root)
        return true;
    // A root of "/" already ends in a slash; adding another would give "//", which no cleaned path
    // starts with.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix);
}

// Parents are not checked, unlike in insertChildTemplate, and a merge depends on this: it places
// system nodes in a folder that has the user's URL. The children are appended without the lock
// because the folder is still private to this call.
TemplateDir::Ptr MakeTemplateDir(const QUrl& url, const QList<TemplateObject::Ptr>& nodes)
{
    auto dir = TemplateDir::create(url);
    if (!dir)
        return nullptr;
    for (const TemplateObject::Ptr& n : nodes)
        if (n)
            dir->mutableContents().append(n);
    dir->sortChildren();
    return dir;
}

// An entry found on one side only is returned as the same node, not a copy. When the kinds differ
// the user's entry hides the system's completely, so a user file "Intro" replaces a system folder
// "Intro" and all its contents.
TemplateObject::Ptr MergeTemplateEntries(const TemplateObject::Ptr& system, const TemplateObject::Ptr& user)
{
    if (!system)
        return user;
    if (!user)
        return system;
    if (system->isTemplateDir() && user->isTemplateDir())
        return MergeTemplateDirs(std::static_pointer_cast<TemplateDir>(system), std::static_pointer_cast<TemplateDir>(user));
    return user;
}

// With system children "Intro" and "Notes" and user children "intro" and "Plan", the keys are
// "intro", "notes" and "plan", and the result holds the user's "intro", the system's "Notes" and
// the user's "Plan". A new folder is made even when one side is null, so later edits to the given
// folder's own child list do not reach the result.
TemplateDir::Ptr MergeTemplateDirs(const TemplateDir::Ptr& system, const TemplateDir::Ptr& user)
{
    if (!system && !user)
        return nullptr;
    const QUrl url = user ? user->url() : system->url();
    const auto s = system ? system->createDictWithChildrenByCaseInsensitiveName() : QMap<QString, TemplateObject::Ptr>();
    const auto u = user ? user->createDictWithChildrenByCaseInsensitiveName() : QMap<QString, TemplateObject::Ptr>();
    QSet<QString> keys;
    for (auto it = s.cbegin(); it != s.cend(); ++it)
        keys.insert(it.key());
    for (auto it = u.cbegin(); it != u.cend(); ++it)
        keys.insert(it.key());
    QList<TemplateObject::Ptr> merged;
    // The set yields its keys in no fixed order, so the sort in MakeTemplateDir is what orders the
    // result. A key missing on one side gives a null pointer, which MergeTemplateEntries takes as
    // "use the other".
    for (const QString& k : keys)
        if (TemplateObject::Ptr e = MergeTemplateEntries(s.value(k), u.value(k)))
            merged.append(e);
    return MakeTemplateDir(url, merged);
}
