// The generator source folders of the media library: kinds, scans, rescans and their texts.
// The folders are the root's own (made when the file manager first runs); a scan is driven here
// directly, with the loading queues idle, as the base load step runs it.
#include "hosts/ISFShaderFolders.h"
#include "hosts/PLGeneratorSourceFolders.h"
#include "media/library/PLFileKinds.h"
#include "media/library/PLFileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/models/CIQCWarning.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates the parent folders as needed and replaces an existing file. The assertion leaves only
// this helper, so the calling test carries on after a failure. One byte of content will do for the
// Vuo and TouchDesigner files, which the scans here list without a real composition inside.
void write(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(bytes);
}

// Takes the categories as ready JSON text, quotes and commas included, for example "A", "B" with
// the quotes in place. The empty INPUTS list leaves out inputImage, which is what makes the shader
// a generator.
QByteArray generator(const char* categories)
{
    return QByteArray("/*{\"CATEGORIES\":[") + categories + "],\"INPUTS\":[]}*/\n"
        + "void main() { gl_FragColor = vec4(1.0); }\n";
}

QStringList names(const PLFileArray& files)
{
    QStringList out;
    for (const PLFilePtr& f : files)
        out << f->fileName();
    return out;
}

QStringList paths(const PLFileArray& files)
{
    QStringList out;
    for (const PLFilePtr& f : files)
        out << f->filePath();
    return out;
}

// The file manager, its folder nodes, the user defaults and the files on disk are shared by all
// tests of the suite and are not torn down between them. A test therefore has to allow for files
// and nodes left by an earlier one.
class PLGeneratorSourceFoldersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The user folder is the default one, so that the ISF list's first and last folders are
        // the same: their shaders come twice.
        UserDefaults::standardUserDefaults().setObject(PLUserFolder() + QStringLiteral("/"), QStringLiteral("UserPath"));
        // Has to come before the first use of the file manager, which builds the root: the folder
        // kinds must be known by then for the root to hold them.
        GeneratorSourceFolders::initialize();
        PLFileManager::defaultManager();
    }
    void SetUp() override
    {
        UserDefaults::standardUserDefaults().setObject(PLUserFolder() + QStringLiteral("/"), QStringLiteral("UserPath"));
        // Loads started by the previous test may still be running, and they would change folder
        // status and contents under this one.
        waitIdle();
    }
    static void waitIdle()
    {
        // Adds up the operations of the four queues and waits for zero. As in any helper, a failed
        // assertion returns from here only and doesn't stop the caller.
        auto m = PLFileManager::defaultManager();
        ASSERT_TRUE(PLWaitFor([&] {
            return m->builtInQueue().operationCount() + m->highPriorityQueue().operationCount()
                + m->fileLoadingQueue().operationCount() + m->directoryLoadingQueue().operationCount() == 0;
        }));
    }
    // The root's folder at the path, rescanned now.
    static PLFilePtr scanned(const QString& path)
    {
        // No queued load may be at work on the folder while it is scanned by hand below.
        waitIdle();
        PLFilePtr folder = PLFileManager::defaultManager()->fileAtPath(path);
        EXPECT_TRUE(folder) << qPrintable(path);
        // The failure is already recorded; the null is handed back, so a caller that goes on to
        // use the folder must check it first.
        if (!folder)
            return folder;
        {
            // The guard covers both the load and the status change, and the inner block releases
            // it before the folder is returned for reading. The status is set by hand because
            // calling the load method directly goes past the queues.
            auto g = folder->writeGuard();
            folder->threadedLoadMethod();
            folder->setStatus(PLFile::statusLoaded);
        }
        return folder;
    }
};

// An empty emptyText means that the text is not checked through this table. The Quartz Composer
// one depends on the warning setting and has its own test.
struct KindRow {
    QString path;
    qint64 type;
    QString className, kind, fileName, searchFolder, emptyText;
};

const QList<KindRow> kKinds = {
    {"/ISFSources", 35, "PLISFGeneratorManager", "ISF Sources", "ISF Sources", "ISF", "No ISF Sources Installed"},
    {"/QCSources", 21, "PLQCSourceManager", "Quartz Composer Sources", "QC Sources", "qcSources", ""},
    {"/VuoSources", 39, "PLVuoGeneratorManager", "Vuo Sources", "Vuo Sources", "vuoSources", "No Vuo Sources Installed"},
    {"/TouchDesignerSources", 46, "PLTDGeneratorManager", "TouchDesigner Sources", "TouchDesigner Sources",
     "TouchDesignerSources", "No TouchDesigner Sources Installed"},
};

} // namespace

TEST_F(PLGeneratorSourceFoldersTest, KindsAnswerTheirTableAndTheRootHoldsThem)
{
    auto root = PLFileManager::defaultManager()->fileAtPath("/Root");
    ASSERT_TRUE(root);
    const QStringList rootChildren = paths(root->contents());
    for (const KindRow& row : kKinds) {
        SCOPED_TRACE(qPrintable(row.path));
        const PLFileClass* c = PLFile::classForFileType(row.type);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->className, row.className);
        EXPECT_EQ(c->kind, row.kind);
        // With the type check off and no UTIs or extensions listed, there is nothing to match an
        // ordinary file by. That leaves the path, which must equal the node's path exactly, as the
        // rows below try out.
        EXPECT_FALSE(c->allowTypeCheck);
        EXPECT_TRUE(c->supportedUTIs.isEmpty() && c->supportedFileExtensions.isEmpty());
        // Exactly the node path, case and all.
        for (const auto& [p, accepted] : QList<QPair<QString, bool>>{{row.path, true},
                                                                     {row.path.toLower(), false},
                                                                     {row.path + "/", false},
                                                                     {row.path.mid(1), false},
                                                                     {QString(), false}})
            EXPECT_EQ(c->canInitWithPath(p), accepted) << qPrintable(p);

        EXPECT_TRUE(rootChildren.contains(row.path));
        PLFilePtr node = PLFileManager::defaultManager()->fileAtPath(row.path);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->type(), row.type);
        EXPECT_EQ(node->fileName(), row.fileName);
        EXPECT_TRUE(node->isBuiltInFile() && node->isReadOnly() && node->isDirectory());
        EXPECT_FALSE(node->isDiskBased());
        // Compared as pointers: the parent is the very root node looked up above.
        EXPECT_EQ(node->parent(), root);
        if (!row.emptyText.isEmpty()) {
            EXPECT_EQ(node->emptyDirectoryString(), row.emptyText);
        }
        // The static cast is not checked at run time and holds only because the node is of one of
        // the four generator source kinds, as the type comparison above confirmed.
        EXPECT_EQ(static_cast<PLGeneratorSourceFolder*>(node.get())->statusForFile(root.get()), PLFile::statusLoaded);
    }
    const QString user = PLUserFolder();
    // Each kind has a single search folder directly under the user folder. The lists are compared
    // as text, so the slash must fall exactly as written here.
    EXPECT_EQ(PLVuoGeneratorManager::defaultSearchPaths(), QStringList{user + "/vuoSources"});
    EXPECT_EQ(PLTDGeneratorManager::defaultSearchPaths(), QStringList{user + "/TouchDesignerSources"});
    EXPECT_EQ(PLQCSourceManager::defaultSearchPaths(), QStringList{user + "/qcSources"});
    EXPECT_EQ(PLISFGeneratorManager::defaultSearchPaths(), QStringList{user + "/ISF"});
    // A nil path makes no folder.
    EXPECT_FALSE(PLTDGeneratorManager::fileClass().createWithPath(QString()));
}

TEST_F(PLGeneratorSourceFoldersTest, VuoAndTouchDesignerScansListSortedItemsAndSetTheirFlag)
{
    struct Row {
        QString path, folder, ext, alias, noun;
        bool (*flag)();
    };
    const QList<Row> rows = {
        {"/VuoSources", "vuoSources", "vuo", "VuoSource:/", "Vuo Generators", &PLVuoGeneratorManager::showVuoSources},
        {"/TouchDesignerSources", "TouchDesignerSources", "tox", "TouchDesignerSource:/", "TouchDesigner Generators",
         &PLTDGeneratorManager::showTDSources},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(qPrintable(r.path));
        // The whole folder is removed next, so files left by other tests can't enter the counts
        // and the first pass really finds it missing.
        const QString dir = PLUserFolder() + "/" + r.folder;
        QDir(dir).removeRecursively();
        // Missing, then empty: no children, the zero line, the flag left as it was.
        for (bool make : {false, true}) {
            if (make)
                QDir().mkpath(dir);
            PLFilePtr folder = scanned(r.path);
            ASSERT_TRUE(folder);
            EXPECT_EQ(folder->contentsCount(), 0);
            EXPECT_TRUE(folder->extendedFileDescription().endsWith("Contents: No active " + r.noun + " detected\n"))
                << qPrintable(folder->extendedFileDescription());
            // A scan that finds nothing doesn't raise the flag. This holds only while no earlier
            // scan in the process has found items of this kind, because the flag is not lowered
            // again.
            EXPECT_FALSE(r.flag());
        }
        // Five files go in and three come out. The upper-case extension counts, while the hidden
        // file and the .txt are dropped. They are written out of order, so the listing has to sort
        // them.
        for (const QString& name : QStringList{"b." + r.ext, "A." + r.ext, "c." + r.ext.toUpper(), ".hidden." + r.ext, "d.txt"})
            write(dir + "/" + name);
        PLFilePtr folder = scanned(r.path);
        const PLFileArray items = folder->contents();
        // Stops the test on a wrong count, since the next lines index the first three items.
        ASSERT_EQ(items.size(), 3);
        EXPECT_TRUE(QFileInfo(items[0]->filePath()).fileName() == "A." + r.ext
                    && QFileInfo(items[1]->filePath()).fileName() == "b." + r.ext
                    && QFileInfo(items[2]->filePath()).fileName() == "c." + r.ext.toUpper())
            << qPrintable(paths(items).join(", "));
        // Each item also answers to an alias path built from its kind's prefix and its name, such
        // as VuoSource:/ followed by the file name.
        for (const PLFilePtr& item : items)
            EXPECT_TRUE(item->localizedPaths().contains(r.alias + item->fileName())) << qPrintable(item->filePath());
        const QString description = folder->extendedFileDescription();
        EXPECT_TRUE(description.endsWith("Contents: 3 " + r.noun + "\n")) << qPrintable(description);
        // Three is the number of lines in the text, each ended by a newline. That it equals the
        // number of items is chance.
        EXPECT_EQ(description.count('\n'), 3);
        EXPECT_TRUE(r.flag());

        // The search folder's node is watched once; its change rescans. Without the root's demand
        // nothing loads the folder behind the test's back.
        auto* source = static_cast<PLGeneratorSourceFolder*>(folder.get());
        const PLFileArray watched = source->foldersToWatch();
        ASSERT_EQ(watched.size(), 1);
        EXPECT_EQ(watched[0]->filePath(), dir);
        scanned(r.path);
        // Another scan meets the same search folder and must not add it a second time, or each
        // change would ask for two rescans.
        EXPECT_EQ(source->foldersToWatch().size(), 1);
        auto root = PLFileManager::defaultManager()->fileAtPath("/Root");
        // Matched by the addDelegate call further down, which must stay: it gives the root its
        // place back for the rest of the test and for the tests after it.
        folder->removeDelegate(root.get(), false);
        write(dir + "/e." + r.ext);
        // The generation rises when a refresh is asked for, so comparing it before and after a
        // call shows whether the call asked for one. The checks use greater-than because the size
        // of the step doesn't matter.
        quint64 generation = folder->refreshGeneration();
        // The callback is made by hand, so no file system event has to arrive. It only marks the
        // folder as pending; the scan that follows does the work and finds the three items plus
        // the new "e" file.
        source->fileDidChange(watched[0].get());
        EXPECT_GT(folder->refreshGeneration(), generation);
        EXPECT_EQ(folder->status(), PLFile::statusRefreshPending);
        EXPECT_EQ(scanned(r.path)->contentsCount(), 4);
        // Another node's change does nothing; the watched node going away stops the watch and
        // rescans.
        generation = folder->refreshGeneration();
        // items[0] is a listed file, not the watched search folder, so neither its change nor its
        // removal may raise the generation.
        source->fileDidChange(items[0].get());
        source->fileWillBeDeleted(items[0].get());
        EXPECT_EQ(folder->refreshGeneration(), generation);
        source->fileWillBeDeleted(watched[0].get());
        EXPECT_GT(folder->refreshGeneration(), generation);
        EXPECT_TRUE(source->foldersToWatch().isEmpty());
        // With the root listening again a load may start by itself, so the queues are left to
        // finish before the disk is changed.
        folder->addDelegate(std::static_pointer_cast<PLFileDelegateProtocol>(root));
        waitIdle();
        // Gone from disk: the rescan drops the item; the flag stays.
        QFile::remove(dir + "/b." + r.ext);
        // Four items less the removed "b" leaves three. The flag would stay up even so, as it is
        // not tied to the count.
        EXPECT_EQ(scanned(r.path)->contentsCount(), 3);
        EXPECT_TRUE(r.flag());
    }
}

TEST_F(PLGeneratorSourceFoldersTest, QuartzComposerListsNothingAndItsTextFollowsTheWarning)
{
    write(PLUserFolder() + "/qcSources/Comp.qtz");
    write(PLUserFolder() + "/qcSources/Comp~.qtz");
    // Without a Quartz Composer runtime no composition opens: the folder stays empty.
    CIQCWarning::setWarningType(0);
    PLFilePtr folder = scanned("/QCSources");
    // Both files are on disk, so the zero shows that they were passed over and not that the folder
    // was missing.
    EXPECT_EQ(folder->contentsCount(), 0);
    EXPECT_EQ(folder->extendedFileDescription(),
              "Format: QuartzComposer source Manager\nDescription: Shows installed QuartzComposer based sources\n"
              "Contents: No installed QuartzComposer Sources detected\n");
    struct Row {
        qint64 warning;
        qint64 status;
        QString text;
    };
    // Warning 2 wins over the status: the text is the same whether loaded or loading. With
    // warnings 1 and 0 a loaded folder reports that nothing is installed, and the loading text is
    // checked with warning 0.
    const QList<Row> rows = {
        {2, PLFile::statusLoaded, "Quartz Composer Sources Disabled \u2013\u00A0See Render Preferences"},
        {2, PLFile::statusLoading, "Quartz Composer Sources Disabled \u2013\u00A0See Render Preferences"},
        {1, PLFile::statusLoaded, "No Quartz Composer Sources Installed"},
        {0, PLFile::statusLoaded, "No Quartz Composer Sources Installed"},
        {0, PLFile::statusLoading, "Loading Quartz Composer Sources List..."},
    };
    for (const Row& r : rows) {
        CIQCWarning::setWarningType(int(r.warning));
        // Set after the warning, so the text is read for exactly this pair whatever changing the
        // warning did to the status.
        folder->setStatus(r.status);
        EXPECT_EQ(folder->emptyDirectoryString(), r.text) << r.warning << " " << r.status;
    }
    folder->setStatus(PLFile::statusLoaded);
    CIQCWarning::setWarningType(2);
    EXPECT_EQ(scanned("/QCSources")->contentsCount(), 0);   // disabled: emptied
}

TEST_F(PLGeneratorSourceFoldersTest, ChangeNotificationsRescanOnlyALoadedFolder)
{
    struct Row {
        QString path, notification;
        bool rescans;   // when loaded
    };
    // All four folders follow a change of the user path. The warning notification concerns Quartz
    // Composer, so that folder rescans and the Vuo one, taken as the counterexample, does not.
    const QList<Row> rows = {
        {"/ISFSources", "PLUserPathChangedNotification", true},
        {"/QCSources", "PLUserPathChangedNotification", true},
        {"/VuoSources", "PLUserPathChangedNotification", true},
        {"/TouchDesignerSources", "PLUserPathChangedNotification", true},
        {"/QCSources", "CIQCWarningNotification", true},
        {"/VuoSources", "CIQCWarningNotification", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(qPrintable(r.path + " " + r.notification));
        PLFilePtr folder = scanned(r.path);
        // Loading comes first and must never lead to a rescan; loaded comes last, so each row ends
        // with the case that may start one.
        for (qint64 status : {PLFile::statusLoading, PLFile::statusLoaded}) {
            waitIdle();
            folder->setStatus(status);
            // Read after the status is set, so that only the notification can account for a rise.
            const quint64 before = folder->refreshGeneration();
            NotificationCenter::defaultCenter().post(r.notification);
            // Both sides are booleans. For the Quartz Composer folder the right side is false
            // while loading and true once loaded; for the Vuo row with the warning notification it
            // is false both times.
            EXPECT_EQ(folder->refreshGeneration() > before, r.rescans && status == PLFile::statusLoaded) << status;
        }
        // A rescan started by the notification runs on the queues. It has to end before the next
        // row, as some folders appear in two rows.
        ASSERT_TRUE(PLWaitFor([&] { return folder->status() == PLFile::statusLoaded; }));
    }
}

TEST_F(PLGeneratorSourceFoldersTest, IsfScanGroupsShadersByCategoryAndARescanOnlyAdds)
{
    const QString isf = PLUserFolder() + "/ISF";
    // Zeta belongs to two categories and the next two shaders to one each, so Alpha and Beta both
    // end up with two. The effect names Alpha as well, but its inputImage makes it a filter, which
    // must keep it out.
    write(isf + "/Mirx Zeta.fs", generator("\"Mirx Test Alpha\", \"Mirx Test Beta\""));
    write(isf + "/mirx alpha only.fs", generator("\"Mirx Test Alpha\""));
    write(isf + "/Mirx Beta Only.fs", generator("\"Mirx Test Beta\""));
    write(isf + "/Mirx Effect.fs", "/*{\"CATEGORIES\":[\"Mirx Test Alpha\"],\"INPUTS\":[{\"NAME\":\"inputImage\","
                                   "\"TYPE\":\"image\"}]}*/\nvoid main() { gl_FragColor = IMG_THIS_PIXEL(inputImage); }\n");
    PLFilePtr folder = scanned("/ISFSources");
    ASSERT_TRUE(folder);
    auto* manager = static_cast<PLISFGeneratorManager*>(folder.get());

    // Every generator candidate once, in the order listed; our effect is not among them.
    QStringList candidates = ISFShaderFolders::defaultISFs(ISFShaderFolders::Generators);
    // Rebuilds the expected order on its own: default shaders first, then each source folder in
    // turn, skipping a path already met. The skip is needed because the first and last folders are
    // the same here.
    for (const QString& dir : ISFShaderFolders::generatorSourceFolders(PLUserFolder()))
        for (const QString& p : ISFShaderFolders::isfsInDirectory(dir, ISFShaderFolders::Generators))
            if (!candidates.contains(p))
                candidates << p;
    EXPECT_FALSE(candidates.contains(isf + "/Mirx Effect.fs"));
    const PLFileArray children = folder->contents();
    // The next line takes the first child, which an empty list doesn't have.
    ASSERT_FALSE(children.isEmpty());
    PLFilePtr all = children.first();
    EXPECT_EQ(all->filePath(), PLISFGeneratorManager::kAllCollectionPath);
    EXPECT_EQ(all->type(), PLFile::typeCollection);
    // One comparison covers order, completeness and the absence of duplicates.
    EXPECT_EQ(paths(all->contents()), candidates);
    // Counts distinct shaders, not category entries: Zeta is listed under two categories yet adds
    // 1 to the total.
    EXPECT_EQ(folder->extendedFileDescription(), QString("Format: ISF Source Manager\nDescription: Shows detected ISF "
                                                         "categories\nContents: %1 ISF shaders\n")
                                                     .arg(candidates.size()));
    // After All, the categories by name, ignoring case.
    const QStringList categoryNames = names(children.mid(1));
    // A copy is sorted by case-folded names and compared with the listing, which leaves room for
    // the categories of the default shaders without naming them here.
    QStringList sorted = categoryNames;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return QString::localeAwareCompare(a.toCaseFolded(), b.toCaseFolded()) < 0; });
    EXPECT_EQ(categoryNames, sorted);
    // The "All" collection is not a category, so it was cut from the names before the counts are
    // compared.
    EXPECT_EQ(QStringList(manager->foundCats()).size(), categoryNames.size());

    struct Row {
        QString category;
        QStringList shaders;   // file names, in order
    };
    // The order ignores case. By character code "M" (77) comes before "m" (109), which would put
    // "Mirx Zeta.fs" ahead of "mirx alpha only.fs"; here "alpha" comes before "Zeta" instead.
    const QList<Row> rows = {
        {"Mirx Test Alpha", {"mirx alpha only.fs", "Mirx Zeta.fs"}},
        {"Mirx Test Beta", {"Mirx Beta Only.fs", "Mirx Zeta.fs"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(qPrintable(r.category));
        // A category's node path ends in a slash. Looking it up must give the same node that the
        // folder lists, which the contains check compares by pointer.
        PLFilePtr c = PLFileManager::defaultManager()->fileAtPath("ISFCategories:/" + r.category + "/");
        ASSERT_TRUE(c);
        EXPECT_TRUE(children.contains(c));
        EXPECT_EQ(c->fileName(), r.category);
        EXPECT_TRUE(c->isReadOnly());
        EXPECT_FALSE(c->isDiskBased());
        // Unlike "All", checked further down, a category does not offer its contents to searches.
        EXPECT_FALSE(c->contentsIsSearchable());
        QStringList files;
        for (const PLFilePtr& s : c->contents())
            files << QFileInfo(s->filePath()).fileName();
        EXPECT_EQ(files, r.shaders);
        EXPECT_EQ(c->extendedFileDescription(),
                  QString("Format: ISF Collection\nCategory: %1\nContents: 2 Shaders\n").arg(r.category));
    }
    PLFilePtr zeta = PLFileManager::defaultManager()->fileAtPath(isf + "/Mirx Zeta.fs");
    EXPECT_EQ(zeta->type(), PLFile::typeISFGenerator);
    // The shader's node keeps all its categories, in the order its JSON gives them.
    EXPECT_EQ(zeta->attributeForKey("isfGenCatsAttrib").toStringList(), QStringList({"Mirx Test Alpha", "Mirx Test Beta"}));
    EXPECT_TRUE(zeta->localizedPaths().contains("ISFSources:/" + zeta->fileName()));
    EXPECT_TRUE(all->isReadOnly());
    EXPECT_TRUE(all->contentsIsSearchable());

    // A rescan only adds: the gone shader and its category stay, a new category joins.
    QFile::remove(isf + "/Mirx Beta Only.fs");
    // With this, both shaders of the Beta category are gone from disk, so a rescan that dropped
    // missing files would leave that category empty.
    QFile::remove(isf + "/Mirx Zeta.fs");
    write(isf + "/Mirx Gamma.fs", generator("\"Mirx Test Gamma\""));
    scanned("/ISFSources");
    const PLFileArray again = folder->contents();
    // The rescan fills the same "All" node instead of making a new one, so pointers taken before
    // it remain valid for the checks below.
    EXPECT_EQ(again.first(), all);
    // The one extra child is the Gamma category; Beta is still counted.
    EXPECT_EQ(again.size(), children.size() + 1);
    EXPECT_TRUE(manager->foundCats().contains("Mirx Test Beta"));
    EXPECT_TRUE(manager->foundCats().contains("Mirx Test Gamma"));
    PLFilePtr beta = PLFileManager::defaultManager()->fileAtPath("ISFCategories:/Mirx Test Beta/");
    EXPECT_TRUE(again.contains(beta));
    // Still two, although neither file exists any longer.
    EXPECT_EQ(beta->contentsCount(), 2);
    EXPECT_TRUE(all->contents().contains(zeta));
    // The new Gamma shader adds one and the two removed files take nothing away. The candidates
    // list was built before the removal, so it still includes both.
    EXPECT_EQ(all->contentsCount(), candidates.size() + 1);
}
