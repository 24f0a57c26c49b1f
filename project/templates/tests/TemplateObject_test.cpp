/*
 * Tests the template tree from single nodes up to whole folders on disk. The first tests build
 * nodes in memory from made-up paths such as "/t" and check naming, the parent rule, finding,
 * copying, merging, filtering and menus. The later ones write real files into a temporary folder,
 * load them as plugin or workspace trees, and save metadata back. The helpers at the top build the
 * nodes and files, and no test depends on another's leftovers.
 */
#include "project/templates/TemplateFile.h"

#include "platform/foundation/PLPropertyList.h"
#include "platform/testing/PLLogCapture.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QBuffer>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

// The ASSERT macros need a function returning void, and a failure leaves only this helper: the
// test is marked failed but runs on.
void writePlist(const QString& path, const QVariantMap& dict)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(PLPropertyList::writeFile(path, dict, PLPropertyListFormat::XML)) << qPrintable(path);
}

void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Closed and flushed when `f` goes out of scope, so the caller can load the file right after
    // the call.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QStringList names(const QList<TemplateObject::Ptr>& nodes)
{
    QStringList out;
    for (const auto& n : nodes)
        out << n->name();
    return out;
}

QUrl url(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// Checks the kind before the static cast, so a null node or a leaf gives null, and an ASSERT_TRUE
// on the result covers both.
TemplateDir::Ptr asDir(const TemplateObject::Ptr& node)
{
    return node && node->isTemplateDir() ? std::static_pointer_cast<TemplateDir>(node) : nullptr;
}

// Only makes the node; the paths given here mostly do not exist on disk, so tests using it must
// not read content through it.
TemplateObject::Ptr file(const QString& path)
{
    return std::make_shared<WorkspaceTemplateFile>(url(path));
}

} // namespace

TEST(TemplateObject, NamesDropTheExtensionAndPredicatesTellKinds)
{
    const struct {
        // The suffix need not be "plist" ("a.b" becomes "a"), and a leading dot starts a name, not
        // an extension, so ".hidden" stays whole.
        const char* path;
        const char* name;
    } cases[] = {{"/t/Intro.plist", "Intro"}, {"/t/Clock", "Clock"}, {"/t/a.b", "a"}, {"/t/.hidden", ".hidden"}};
    for (const auto& c : cases)
        EXPECT_EQ(TemplateObject(url(c.path)).name(), c.name) << c.path;

    const auto dir = TemplateDir::create(url("/t"));
    const auto ws = file("/t/W.plist");
    const auto plugin = std::make_shared<PluginTemplateFile>(url("/t/P.plist"), "P", "LFOPlugin");
    const MirxObject other;
    // The predicates take any MirxObject pointer: an unrelated object and null both answer false
    // instead of failing.
    EXPECT_FALSE(isTemplateObject(&other));
    EXPECT_FALSE(isTemplateDir(nullptr));
    EXPECT_TRUE(isTemplateDir(dir.get()) && !isTemplateFile(dir.get()));
    EXPECT_TRUE(isWorkspaceTemplateFile(ws.get()) && isTemplateFile(ws.get()) && !isPluginTemplateFile(ws.get()));
    EXPECT_TRUE(isPluginTemplateFile(plugin.get()) && !isWorkspaceTemplateFile(plugin.get()));
    EXPECT_TRUE(ws->description().startsWith("<WorkspaceTemplateFILE W/"));
    EXPECT_TRUE(dir->description().startsWith("<TemplateDir t/"));
    // A folder needs a URL: `create` answers null for an empty one.
    EXPECT_FALSE(TemplateDir::create(QUrl()));
}

TEST(TemplateDir, InsertAndRemoveKeepTheParentRuleAndNameOrder)
{
    const auto dir = TemplateDir::create(url("/t"));
    // Put in as b, A, c and listed as A, b, c: the order comes from the names, not from the
    // insertions.
    ASSERT_TRUE(dir->insertChildTemplate(file("/t/b.plist")));
    ASSERT_TRUE(dir->insertChildTemplate(TemplateDir::create(url("/t/A"))));
    ASSERT_TRUE(dir->insertChildTemplate(file("/t/c.plist")));
    EXPECT_EQ(names(dir->contents()), (QStringList{"A", "b", "c"}));

    // Another folder's node is refused; the same URL replaces.
    EXPECT_FALSE(dir->insertChildTemplate(file("/other/x.plist")));
    const auto again = file("/t/b.plist");
    // The child count stays 3 and the lookup gives the new pointer, so the old node was swapped
    // out rather than kept beside the new one.
    EXPECT_TRUE(dir->insertChildTemplate(again));
    EXPECT_EQ(dir->contents().size(), 3);
    EXPECT_EQ(dir->childTemplateWithName("b"), again);
    // Null counts as success for both insert and remove, so callers need no check of their own.
    EXPECT_TRUE(dir->insertChildTemplate(nullptr));

    EXPECT_TRUE(dir->removeChildTemplate(nullptr));
    EXPECT_FALSE(dir->removeChildTemplate(file("/t/missing.plist")));   // lies here, not a child
    EXPECT_FALSE(dir->removeChildTemplate(file("/else/b.plist")));
    EXPECT_TRUE(dir->removeTemplateAtURL(url("/t/c.plist")));
    // "A" is still a child at this point, but the URL names another parent, so matching the last
    // path component alone is not enough.
    EXPECT_FALSE(dir->removeTemplateAtURL(url("/else/A")));
    EXPECT_TRUE(dir->removeTemplateWithName("A"));
    // Removing twice tells the two cases apart: true when a child went, false when there was none
    // left.
    EXPECT_FALSE(dir->removeTemplateWithName("A"));
    EXPECT_EQ(names(dir->contents()), QStringList{"b"});

    const auto byName = dir->createDictWithChildrenByCaseInsensitiveName();
    EXPECT_EQ(byName.value("b"), again);
}

TEST(TemplateDir, FindCollectCopyAndEqual)
{
    // A folder and a file may share the display name "Clock", because their URLs differ. The
    // lookup by name below has to give the folder, or `asDir` returns null and the test stops.
    const auto root = MakeTemplateDir(url("/t"), {TemplateDir::create(url("/t/Clock")), file("/t/Clock.plist")});
    const auto sub = asDir(root->childTemplateWithName("Clock"));
    ASSERT_TRUE(sub);
    // A third "Clock", one level down, which only the deep search may reach.
    sub->insertChildTemplate(file("/t/Clock/Clock.plist"));

    EXPECT_EQ(root->findTemplateWithURL(url("/t")), root);
    EXPECT_EQ(root->findTemplateWithURL(url("/t/Clock/Clock.plist"))->path(), "/t/Clock/Clock.plist");
    EXPECT_FALSE(root->findTemplateWithURL(url("/t/clock")));   // exact, case-sensitive
    EXPECT_FALSE(root->findTemplateWithURL(QUrl()));

    QList<TemplateObject::Ptr> flat, deep;
    root->addTemplatesNamed("Clock", flat, false);
    root->addTemplatesNamed("Clock", deep, true);
    // Flat finds the folder and the file directly under the root, 2 in all; deep adds
    // /t/Clock/Clock.plist and makes 3.
    EXPECT_EQ(flat.size(), 2);
    EXPECT_EQ(deep.size(), 3);

    const auto copy = root->createDeepMutableCopy();
    EXPECT_NE(copy, root);
    EXPECT_TRUE(copy->isEqual(root.get()));
    // Index 1 is Clock.plist, after the folder of the same name; the copy must keep the leaf's
    // subclass, not just its URL.
    EXPECT_TRUE(copy->contents()[1]->isWorkspaceTemplateFile());
    // Changes a nested folder of the original only. Had the copy shared that folder, both trees
    // would lose the child and still compare equal.
    sub->removeTemplateWithName("Clock");
    EXPECT_FALSE(copy->isEqual(root.get()));
    // The same URL is not enough for equality: a file and a folder differ.
    EXPECT_FALSE(file("/t/Clock.plist")->isEqual(TemplateDir::create(url("/t/Clock.plist")).get()));
}

TEST(TemplateDir, MergeRulesUserWinsIgnoringCaseFoldersMerge)
{
    // Each pair tries one rule: Clock and clock are folders on both sides, intro and Intro are
    // files on both, Demo is a folder against a file, and Only exists on the system side alone.
    const auto system = MakeTemplateDir(
        url("/sys"), {MakeTemplateDir(url("/sys/Clock"), {file("/sys/Clock/Tick.plist")}), file("/sys/intro.plist"),
                      MakeTemplateDir(url("/sys/Demo"), {file("/sys/Demo/A.plist")}), file("/sys/Only.plist")});
    const auto user = MakeTemplateDir(url("/usr"), {MakeTemplateDir(url("/usr/clock"), {file("/usr/clock/Tock.plist")}),
                                                    file("/usr/Intro.plist"), file("/usr/Demo.plist")});
    const auto merged = MergeTemplateDirs(system, user);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->url(), url("/usr"));
    // Sorted ignoring case: by plain character codes "clock" would come last, after the capitals.
    // Where both sides have an entry, the user's spelling is the one shown.
    EXPECT_EQ(names(merged->contents()), (QStringList{"clock", "Demo", "Intro", "Only"}));

    const auto clock = asDir(merged->childTemplateWithName("clock"));
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->url(), url("/usr/clock"));
    // Tick comes from the system folder and Tock from the user's, though the merged folder carries
    // the user's URL.
    EXPECT_EQ(names(clock->contents()), (QStringList{"Tick", "Tock"}));
    EXPECT_EQ(merged->childTemplateWithName("Intro")->path(), "/usr/Intro.plist");
    EXPECT_TRUE(merged->childTemplateWithName("Demo")->isTemplateFile());   // the user file hides the folder
    // Entries of one side only are the very same nodes.
    EXPECT_EQ(merged->childTemplateWithName("Only"), system->childTemplateWithName("Only"));

    // With one side missing the other stands alone, under its own URL; with both missing there is
    // no tree at all.
    EXPECT_EQ(MergeTemplateDirs(system, nullptr)->url(), url("/sys"));
    EXPECT_FALSE(MergeTemplateDirs(nullptr, nullptr));
}

TEST(TemplateDir, SearchAndPluginClassFilters)
{
    const auto root = MakeTemplateDir(
        url("/t"), {MakeTemplateDir(url("/t/Shows"), {file("/t/Shows/Intro.plist"), file("/t/Shows/Finale.plist")}),
                    file("/t/Clock.plist"),
                    MakeTemplateDir(url("/t/LFO"), {std::make_shared<PluginTemplateFile>(url("/t/LFO/Slow.plist"), "Slow", "LFOPlugin"),
                                                    std::make_shared<PluginTemplateFile>(url("/t/LFO/Tick.plist"), "Tick", "ClockPlugin")})});
    // Flattens the filtered copy into paths, parents before children, so that one list comparison
    // checks both which nodes stayed and where they sit.
    const auto search = [&](const QString& text) {
        const auto copy = root->createFilteredCopyForSearchString(text, false);
        QStringList out;
        // A `std::function` rather than `auto`, since the lambda has to name itself to recurse.
        std::function<void(const TemplateObject::Ptr&, const QString&)> walk = [&](const TemplateObject::Ptr& n, const QString& at) {
            for (const auto& c : n->contents()) {
                out << at + c->name();
                walk(c, at + c->name() + "/");
            }
        };
        if (copy)
            walk(copy, "");
        return out;
    };
    // The letters must occur in order but may have gaps, and case is ignored: c, l, k are found in
    // "Clock", while "kc" fails because no c follows the k.
    EXPECT_EQ(search("clk"), QStringList{"Clock"});
    EXPECT_TRUE(search("kc").isEmpty());
    EXPECT_EQ(search("shw"), (QStringList{"Shows", "Shows/Finale", "Shows/Intro"}));   // the folder matched
    // Here the folder's own name does not match. It stays only as the way to Finale, and Intro is
    // dropped, whereas a folder that matches itself brings all its children.
    EXPECT_EQ(search("fin"), (QStringList{"Shows", "Shows/Finale"}));
    // An empty search keeps everything: 3 folders or files at the top, 2 in Shows and 2 in LFO
    // make 7.
    EXPECT_EQ(search("").size(), 7);

    // An empty class name means plugin templates of any class, not none.
    const auto all = root->createFilteredCopyForPluginClassName(QString());
    ASSERT_TRUE(all);
    EXPECT_EQ(names(all->contents()), QStringList{"LFO"});   // workspace files and emptied folders go
    EXPECT_EQ(names(all->contents()[0]->contents()), (QStringList{"Slow", "Tick"}));
    const auto lfo = root->createFilteredCopyForPluginClassName("LFOPlugin");
    EXPECT_EQ(names(lfo->contents()[0]->contents()), QStringList{"Slow"});
    // No match gives null rather than an empty root, so a caller must check before using the
    // result.
    EXPECT_FALSE(root->createFilteredCopyForPluginClassName("Nope"));
}

TEST(TemplateDir, PathRootsAndMenus)
{
    // Whole path components are compared: "/a/bc" begins with the text "/a/b" but does not lie in
    // it. A trailing slash on the root makes no difference, case counts, and an empty root
    // contains nothing.
    const struct {
        const char* path;
        const char* root;
        bool in;
    } cases[] = {{"/a/b", "/a/b", true}, {"/a/b/c", "/a/b", true}, {"/a/bc", "/a/b", false},
                 {"/a/b/c", "/a/b/", true}, {"/A/b", "/a/b", false}, {"/a/b", "", false}};
    for (const auto& c : cases)
        EXPECT_EQ(pathHasRootDirPath(c.path, c.root), c.in) << c.path << " in " << c.root;

    // An empty folder becomes a plain item without a submenu, yet still carries its URL.
    const auto empty = TemplateDir::create(url("/t/Empty"));
    const auto item = empty->createPLMenuItemFromMe();
    EXPECT_FALSE(item->hasSubmenu());
    EXPECT_EQ(item->representedObject().toUrl(), url("/t/Empty"));

    const auto root = MakeTemplateDir(url("/t"), {MakeTemplateDir(url("/t/Sub"), {file("/t/Sub/Inner.plist")}), empty});
    const auto menu = root->createPLMenuItemFromMe();
    ASSERT_TRUE(menu->hasSubmenu());
    EXPECT_EQ(menu->submenu()->title(), "t");
    // Sub was passed first, but the menu follows the name order, so Empty is at index 0 and Sub at
    // index 1.
    EXPECT_EQ(menu->submenu()->itemAtIndex(0)->title(), "Empty");
    const auto inner = menu->submenu()->itemAtIndex(1)->submenu()->itemAtIndex(0);
    EXPECT_EQ(inner->title(), "Inner");
    EXPECT_EQ(inner->representedObject().toUrl(), url("/t/Sub/Inner.plist"));
}

TEST(TemplateFiles, LoaderSkipsHiddenEmptyAndNonTemplatesAndSurvivesLinkLoops)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("root");
    writePlist(root + "/LFO/Slow.plist", {{"kind", "LFOPlugin"}});
    writePlist(root + "/LFO/NoKind.plist", {{"name", "x"}});
    // The key is present but holds a number, so a check for the key alone would let this file in.
    writePlist(root + "/LFO/BadKind.plist", {{"kind", 3}});
    writeText(root + "/LFO/notes.txt", "hello");
    writePlist(root + "/.hidden/Secret.plist", {{"kind", "LFOPlugin"}});
    QDir().mkpath(root + "/Empty/Deeper");
    ASSERT_TRUE(QFile::link(root, root + "/LFO/Loop"));        // back to the root
    ASSERT_TRUE(QFile::link(root + "/LFO", root + "/Again"));  // a second way into LFO, no loop

    {
        // The braces end this capture before the next one starts, so the count further down
        // concerns the workspace load alone.
        PLLogCapture log;
        const auto plugins = asDir(LoadPluginTemplateTree(url(root)));
        ASSERT_TRUE(plugins);
        // Neither .hidden nor Empty appears, the latter because its only content is another empty
        // folder. Again stays: a link is dropped for leading back to a folder above it, not for
        // being a link.
        EXPECT_EQ(names(plugins->contents()), (QStringList{"Again", "LFO"}));
        EXPECT_EQ(names(plugins->childTemplateWithName("LFO")->contents()), QStringList{"Slow"});
        const auto slow = plugins->findTemplateWithURL(url(root + "/LFO/Slow.plist"));
        ASSERT_TRUE(slow && slow->isPluginTemplateFile());
        EXPECT_EQ(std::static_pointer_cast<PluginTemplateFile>(slow)->pluginClassName(), "LFOPlugin");
        EXPECT_TRUE(log.has("link loop"));
    }
    // In a workspace tree every file is a template; an unreadable one is logged once.
    PLLogCapture log;
    const auto workspace = asDir(LoadWorkspaceTemplateTree(url(root)));
    ASSERT_TRUE(workspace);
    // The link Loop is missing here as well, so the loop rule does not depend on the kind of tree.
    EXPECT_EQ(names(workspace->childTemplateWithName("LFO")->contents()), (QStringList{"BadKind", "NoKind", "notes", "Slow"}));
    EXPECT_EQ(log.count("ERR: -[WorkspaceTemplateFile snapshot], URL is"), 2);   // notes.txt in LFO and Again
    // A folder that does not exist and one that holds no template at any depth both load as null.
    EXPECT_FALSE(LoadWorkspaceTemplateTree(url(dir.filePath("missing"))));
    EXPECT_FALSE(LoadWorkspaceTemplateTree(url(root + "/Empty")));
}

TEST(TemplateFiles, MetadataReadWriteRoundTripKeepsOtherKeys)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Show.plist");
    writePlist(path, {{"tvn", 1}, {"layerSnapData", QByteArray("L")}, {"templateDescription", "Old"}});
    const auto leaf = WorkspaceTemplateFile::create(url(path));
    // Creating the leaf has not loaded its metadata yet; the getters below must still deliver what
    // the file holds.
    EXPECT_FALSE(leaf->metadataLoaded());
    EXPECT_EQ(leaf->templateDescription(), "Old");
    EXPECT_TRUE(leaf->templateThumbnail().isNull());

    // The size, 4 by 3, is what identifies the picture later: JPEG is lossy, so comparing pixels
    // would be unreliable.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "JPEG", 85));
    }
    ASSERT_TRUE(leaf->saveTemplateDescription("New words", jpeg));
    QVariantMap onDisk = PLPropertyList::readFile(path).toMap();
    EXPECT_EQ(onDisk.value("templateDescription").toString(), "New words");
    EXPECT_EQ(onDisk.value("templateThumbnail").toByteArray(), jpeg);
    // The save rewrites the file, so keys it knows nothing of have to be carried over; losing this
    // one would lose the template's layers.
    EXPECT_EQ(onDisk.value("layerSnapData").toByteArray(), QByteArray("L"));
    EXPECT_EQ(onDisk.value("tvn").toInt(), 1);
    // The same leaf answered with a null image before the save, so saving must also renew what it
    // holds in memory.
    EXPECT_EQ(leaf->templateThumbnail().size(), QSize(4, 3));
    // A fresh leaf has only the file to go by, which proves that the words reached the disk.
    EXPECT_EQ(WorkspaceTemplateFile::create(url(path))->templateDescription(), "New words");

    // Empty values remove their keys.
    ASSERT_TRUE(leaf->saveTemplateDescription(QString(), QByteArray()));
    onDisk = PLPropertyList::readFile(path).toMap();
    EXPECT_FALSE(onDisk.contains("templateDescription"));
    EXPECT_FALSE(onDisk.contains("templateThumbnail"));
    EXPECT_TRUE(leaf->templateDescription().isEmpty());

    // A plugin template keeps its kind through a save.
    const QString pluginPath = dir.filePath("LFO/Slow.plist");
    writePlist(pluginPath, {{"kind", "LFOPlugin"}, {"rate", 2}});
    const auto plugin = PluginTemplateFile::create(url(pluginPath));
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->saveTemplateDescription("Slow one", QByteArray()));
    onDisk = PLPropertyList::readFile(pluginPath).toMap();
    EXPECT_EQ(onDisk.value("kind").toString(), "LFOPlugin");
    EXPECT_EQ(onDisk.value("rate").toInt(), 2);
    // Creating the leaf again relies on the "kind" entry, so a save that dropped it would turn the
    // file into no template at all.
    EXPECT_EQ(PluginTemplateFile::create(url(pluginPath))->templateDescription(), "Slow one");
}

TEST(TemplateFiles, SavingAnUnreadableFileFailsAndLeavesIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.txt");
    // Not a property list, so there are no existing keys that a save could keep.
    writeText(path, "plain text");
    const auto leaf = WorkspaceTemplateFile::create(url(path));
    // Reading is lenient where saving is strict: the getter just answers with an empty text, while
    // the save below fails and fills in the error.
    EXPECT_TRUE(leaf->templateDescription().isEmpty());
    PLError error;
    EXPECT_FALSE(leaf->saveTemplateDescription("x", QByteArray(), &error));
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The refused save must leave the bytes as they were, not truncated or replaced by a new
    // dictionary.
    EXPECT_EQ(f.readAll(), QByteArray("plain text"));

    // Braces are needed here: with round ones the line would declare a function instead of an
    // object.
    WorkspaceTemplateFile noURL{QUrl()};
    EXPECT_FALSE(noURL.saveTemplateDescription("x", QByteArray(), &error));
    EXPECT_EQ(error.code, 4);

    // Metadata of the old file is carried into a rewrite.
    const QString show = dir.filePath("Show.plist");
    writePlist(show, {{"templateDescription", "Keep"}, {"templateThumbnail", QByteArray("jpg")}, {"tvn", 1}});
    // Stands for newly made content without description or thumbnail, about to replace the file at
    // `show`; both are copied in from there.
    QVariantMap fresh{{"tvn", 1}};
    WorkspaceTemplateFile::preserveExistingMetadataAtPath(show, fresh);
    EXPECT_EQ(fresh.value("templateDescription").toString(), "Keep");
    EXPECT_EQ(fresh.value("templateThumbnail").toByteArray(), QByteArray("jpg"));
    QVariantMap untouched{{"tvn", 1}};
    // `path` is the plain text file from above: with nothing readable to carry over, the map keeps
    // its single key.
    WorkspaceTemplateFile::preserveExistingMetadataAtPath(path, untouched);
    EXPECT_EQ(untouched.size(), 1);
}
