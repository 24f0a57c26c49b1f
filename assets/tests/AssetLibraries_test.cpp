// The libraries' shared file frame, the value-effect library and the composition-mode library.
#include "assets/AssetMgrCompModes.h"
#include "assets/AssetMgrNumFX.h"
#include "assets/AssetMgrTXTIMG.h"
#include "assets/AssetSeams.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/testing/PLLogCapture.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Builds one saved asset entry. type and name are inserted last, so they replace keys of the same
// name in more.
QVariantMap entry(qint64 type, const char* name, QVariantMap more = {})
{
    more.insert(s("type"), type);
    more.insert(s("name"), s(name));
    return more;
}

QStringList names(const QList<AssetRef::Ptr>& list)
{
    QStringList out;
    for (const auto& a : list)
        out << a->name();
    return out;
}

// Flattens one menu level to its titles, with separators as "---"; submenus are not entered.
QStringList titles(const std::shared_ptr<PLMenuRep>& menu)
{
    QStringList out;
    for (qint64 i = 0; i < menu->numberOfItems(); ++i) {
        const auto item = menu->itemAtIndex(i);
        out << (item->isSeparatorItem() ? s("---") : item->title());
    }
    return out;
}

// A library of kind L whose files live in a fresh folder.
template <class L> class InFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Both paths are set before loadAssets, which reads from them. Each call builds a new library
    // over the same folder, so a second call with the same names stands for a restart of the
    // program.
    std::unique_ptr<L> open(const char* file, const char* older)
    {
        auto lib = std::make_unique<L>();
        lib->setLibraryPath(dir.filePath(s(file)));
        lib->setOlderLibraryPath(dir.filePath(s(older)));
        lib->loadAssets();
        return lib;
    }
    // A failed assertion returns from this helper alone: the test is marked as failed but its body
    // goes on.
    void write(const char* file, const QVariantMap& content)
    {
        ASSERT_TRUE(PLPropertyList::writeFile(dir.filePath(s(file)), content, PLPropertyListFormat::XML));
    }
    // Reads the file itself, so a test can tell what was written from what a library holds in
    // memory.
    QVariantMap read(const char* file) { return PLPropertyList::readFile(dir.filePath(s(file))).toMap(); }
    QTemporaryDir dir;
};

using NumFXLibrary = InFolder<AssetMgrNumFX>;
using CompModeLibrary = InFolder<AssetMgrCompModes>;
using StyleLibrary = InFolder<AssetMgrTXTIMG>;

TEST_F(NumFXLibrary, FirstRunListsTheFifteenBuiltInsAndNoChains)
{
    const auto lib = open("Mirx6NumFXChains", "SavedNumFXChains");
    const QStringList all = names(lib->assets());
    ASSERT_EQ(all.size(), 15);
    EXPECT_EQ(all.first(), s("Average With"));
    EXPECT_EQ(all.last(), s("Threshold"));
    for (const auto& a : lib->assets()) {
        EXPECT_EQ(a->type(), AssetRef::NumFXClass);
        EXPECT_FALSE(a->deletable());
        // The built-ins are objects of the chain class too; their type, not their class, sets them
        // apart from chains.
        EXPECT_TRUE(dynamic_cast<AssetRefNumFXChain*>(a.get()));
    }
    const auto menu = lib->createMenuRepForAssets();
    EXPECT_EQ(titles(menu), (QStringList{s("FX"), s("Chains")}));
    EXPECT_EQ(menu->itemWithTitle(s("FX"))->submenu()->numberOfItems(), 15);
    // The Chains entry is present even with nothing to list, as an empty submenu.
    EXPECT_EQ(menu->itemWithTitle(s("Chains"))->submenu()->numberOfItems(), 0);
}

TEST_F(NumFXLibrary, OlderFileIsTakenOverAndChainsFavouritesAndCopiesSurviveARestart)
{
    const QVariantMap chain{{s("itemArray"), QVariantList{QVariantMap{{s("className"), s("Smooth")}}}}};
    // In this library type 4 is a built-in effect and type 6 a chain. The file holds two chains,
    // an effect the library does not have, and a changed setting for the built-in Smooth. Its
    // favourite list also names an asset that exists nowhere.
    write("SavedNumFXChains",
          {{s("rawAssets"), QVariantList{entry(6, "Chain 1", {{s("deletable"), true}, {s("assetSnapDict"), chain}}),
                                         entry(6, "Chain 3", {{s("deletable"), true}}),
                                         entry(4, "Gone Effect", {{s("deletable"), false}}),
                                         entry(4, "Smooth", {{s("enabled"), false}})}},
           {s("favorites"), QVariantMap{{s("Mine"), QVariantList{s("Smooth"), s("Chain 1"), s("Nobody")}}}}});
    auto lib = open("Mirx6NumFXChains", "SavedNumFXChains");
    // Only the older file was there: it was copied to the new name and read.
    EXPECT_TRUE(QFile::exists(dir.filePath(s("Mirx6NumFXChains"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(s("SavedNumFXChains"))));
    const auto chain1 = lib->assetWithType(6, s("Chain 1"));
    // The assertion comes before the first use of the pointer, since a lookup that finds nothing
    // would give a null one.
    ASSERT_TRUE(chain1);
    EXPECT_FALSE(chain1->missing());
    EXPECT_EQ(chain1->assetSnapDict(), chain);
    const auto gone = lib->assetWithType(4, s("Gone Effect"));
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->missing());
    EXPECT_FALSE(lib->assetWithType(4, s("Smooth"))->enabled());
    const auto mine = lib->favoriteNamed(s("Mine"));
    ASSERT_TRUE(mine);
    // "Nobody" has no asset and is dropped without losing the rest. The two others keep the order
    // of the file.
    EXPECT_EQ(names(mine->lockCreateArrayCopy()), (QStringList{s("Smooth"), s("Chain 1")}));

    // "Chain 1" and "Chain 3" are taken: the next new chain is "Chain 2", in the first list.
    const auto made = lib->createNewChain();
    EXPECT_EQ(made->name(), s("Chain 2"));
    // The check is for the same object, not for an equal name: the list must hold the very chain
    // that createNewChain returned.
    EXPECT_TRUE(mine->lockContainsIdenticalPtr(made));

    // A copy of a built-in is a deletable chain listed wherever the original is.
    const auto copy = lib->duplicateAsset(lib->assetWithType(4, s("Smooth")));
    EXPECT_EQ(copy->name(), s("Smooth.copy"));
    EXPECT_EQ(copy->type(), AssetRef::NumFXChain);
    EXPECT_TRUE(copy->deletable());
    EXPECT_NE(copy->uniqueID(), lib->assetWithType(4, s("Smooth"))->uniqueID());
    EXPECT_TRUE(mine->lockContainsIdenticalPtr(copy));
    // A copy of a copy gets the suffix once more.
    EXPECT_EQ(lib->duplicateAsset(copy)->name(), s("Smooth.copy.copy"));

    // Favourite lists show in the menu after a separator, with every member.
    const auto menu = lib->createMenuRepForAssets();
    EXPECT_EQ(titles(menu).mid(0, 4), (QStringList{s("FX"), s("Chains"), s("---"), s("Mine")}));
    EXPECT_TRUE(titles(menu->itemWithTitle(s("Mine"))->submenu()).contains(s("Smooth")));
    // Smooth was saved as disabled, so the FX submenu leaves it out while the favourite list still
    // shows it.
    EXPECT_FALSE(titles(menu->itemWithTitle(s("FX"))->submenu()).contains(s("Smooth")));

    // No saveLib call stands between the edits above and the reopening below, so the reopened
    // library also proves that the edits reached the file by themselves.
    lib->cleanMissingAssets();
    EXPECT_FALSE(lib->assetWithName(s("Gone Effect")));
    lib = open("Mirx6NumFXChains", "SavedNumFXChains");
    EXPECT_TRUE(lib->assetWithType(6, s("Smooth.copy")));
    EXPECT_TRUE(lib->assetWithType(6, s("Chain 2")));
    EXPECT_FALSE(lib->assetWithName(s("Gone Effect")));
    // The list now comes back in name order, unlike after the first load, with the new chain and
    // both copies in it.
    EXPECT_EQ(names(lib->favoriteNamed(s("Mine"))->lockCreateArrayCopy()),
              (QStringList{s("Chain 1"), s("Chain 2"), s("Smooth"), s("Smooth.copy"), s("Smooth.copy.copy")}));
}

// Saved entries bind by type and exact name, the first entry of a pair winning; the rest become
// assets of their own (missing when they name an effect the library does not have).
TEST_F(NumFXLibrary, SavedEntriesBindByTypeAndExactName)
{
    // A library without a file gives the number of built-ins, so the count at the end need not be
    // fixed here.
    AssetMgrNumFX fresh;
    fresh.setLibraryPath(dir.filePath(s("Fresh")));
    fresh.loadAssets();
    const qsizetype builtIns = fresh.assets().size();
    // The entries are near misses of each other: the same name under two types, a name in two
    // spellings, a pair that occurs twice, and an effect that does not exist.
    write("Mirx6NumFXChains",
          {{s("rawAssets"),
            QVariantList{entry(4, "Smooth", {{s("fxDescription"), s("saved over the built-in")}}),
                         entry(6, "Smooth.copy", {{s("deletable"), true}, {s("fxDescription"), s("the copy")}}),
                         entry(4, "smooth", {{s("fxDescription"), s("other case")}}),
                         entry(6, "Smooth", {{s("deletable"), true}, {s("fxDescription"), s("a chain")}}),
                         entry(6, "Twice", {{s("deletable"), true}, {s("fxDescription"), s("first")}}),
                         entry(6, "Twice", {{s("deletable"), true}, {s("fxDescription"), s("second")}}),
                         entry(4, "Gone Effect", {{s("fxDescription"), s("gone")}})}}});
    const auto lib = open("Mirx6NumFXChains", "SavedNumFXChains");
    struct Case {
        qint64 type;
        const char* name;
        const char* description;
        bool missing;
        bool builtIn;   // the asset the library found itself, not one made for the entry
    };
    const Case cases[] = {
        {4, "Smooth", "saved over the built-in", false, true},
        {6, "Smooth.copy", "the copy", false, false},
        {4, "smooth", "other case", true, false},
        {6, "Smooth", "a chain", false, false},
        {6, "Twice", "first", false, false},
        {4, "Gone Effect", "gone", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = lib->assetWithType(c.type, s(c.name));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->fxDescription(), s(c.description));
        EXPECT_EQ(a->missing(), c.missing);
        // A built-in is not deletable, while an asset made for an entry is, even where the entry
        // has no such key, as with "smooth" and "Gone Effect". That makes the flag a test for
        // which of the two was bound.
        EXPECT_EQ(!a->deletable(), c.builtIn);
    }
    // The built-ins plus one asset per entry that bound none: no twins.
    EXPECT_EQ(lib->assets().size(), builtIns + 5);
}

// A save that would write what the file holds leaves the file alone; a change is written.
TEST_F(NumFXLibrary, SavingAnUnchangedLibraryWritesNothing)
{
    // This file lists one chain and no built-ins, so it differs from what a library writes. The
    // first save below has to change it before the test can look for saves that change nothing.
    write("Mirx6NumFXChains", {{s("rawAssets"), QVariantList{entry(6, "Keep Me", {{s("deletable"), true}})}},
                               {s("favorites"), QVariantMap{{s("Mine"), QVariantList{s("Keep Me"), s("Smooth")}}}}});
    const QString path = dir.filePath(s("Mirx6NumFXChains"));
    auto lib = open("Mirx6NumFXChains", "SavedNumFXChains");
    ASSERT_TRUE(lib->saveLib());   // the library's own form of the file
    // A file that cannot be opened gives empty bytes, which is why the first result is checked for
    // being non-empty before later ones are compared with it.
    const auto bytes = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray written = bytes();
    ASSERT_FALSE(written.isEmpty());
    // A date no write can give the file, so any rewrite shows.
    const QDateTime old = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    // Setting the time needs an open file. ReadWrite does not truncate, so the content stays as it
    // is, and the file is closed when the lambda returns.
    const auto setOld = [&] {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    };
    setOld();
    // A new library has made no save of its own, so it must recognise the unchanged content from
    // what it loaded.
    lib = open("Mirx6NumFXChains", "SavedNumFXChains");
    EXPECT_TRUE(lib->saveLib());
    lib->announceEdit();   // an inspection closed without an edit
    // The date reveals even a rewrite with identical bytes, which comparing the content alone
    // would miss.
    EXPECT_EQ(QFileInfo(path).lastModified(), old);
    EXPECT_EQ(bytes(), written);

    // The edit goes through the asset, and announceEdit is the call that must notice the
    // difference and write it.
    lib->assetWithType(6, s("Keep Me"))->setFxDescription(s("edited"));
    lib->announceEdit();
    EXPECT_NE(QFileInfo(path).lastModified(), old);
    EXPECT_EQ(open("Mirx6NumFXChains", "SavedNumFXChains")->assetWithType(6, s("Keep Me"))->fxDescription(), s("edited"));
}

TEST_F(NumFXLibrary, NewChainWithoutFavouritesMakesFavoriteOne)
{
    const auto lib = open("Mirx6NumFXChains", "SavedNumFXChains");
    const auto made = lib->createNewChain();
    EXPECT_EQ(made->name(), s("Chain 1"));
    // With no list to put the chain in, one is created, so a new chain is a member of a favourite
    // list from the start.
    const auto list = lib->favoriteNamed(s("Favorite 1"));
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->lockContainsIdenticalPtr(made));
    // A built-in cannot be deleted; a chain can, from every list.
    lib->removeAsset(lib->assetWithName(s("Smooth")));
    EXPECT_TRUE(lib->assetWithName(s("Smooth")));
    lib->removeAsset(made);
    EXPECT_FALSE(lib->assetWithName(s("Chain 1")));
    // The list was fetched before the removal, so the existing object itself must have been
    // emptied.
    EXPECT_EQ(list->count(), 0);
}

TEST_F(NumFXLibrary, BadEntriesAreSkippedAndTheRestLoads)
{
    // The first five entries are unusable: no dictionary, a type given as text or as a bool, no
    // name, and a name that is a number. QVariant would convert "6" and true to numbers, so a
    // successful conversion is not enough to accept a type.
    write("Mirx6NumFXChains",
          {{s("rawAssets"),
            QVariantList{s("not a dictionary"),
                         QVariantMap{{s("type"), s("6")}, {s("name"), s("String Type")}},
                         QVariantMap{{s("type"), true}, {s("name"), s("Bool Type")}},
                         QVariantMap{{s("type"), 6}},
                         QVariantMap{{s("type"), 6}, {s("name"), 7}},
                         entry(6, "Twice", {{s("fxDescription"), s("first")}, {s("deletable"), true}}),
                         entry(6, "Twice", {{s("fxDescription"), s("second")}}),
                         entry(6, "Good", {{s("enabled"), s("yes")}, {s("deletable"), true}})}},
           {s("favorites"), QVariantMap{{s("Broken"), s("not a list")}, {s("Fine"), QVariantList{1, s("Good")}}}}});
    const auto lib = open("Mirx6NumFXChains", "SavedNumFXChains");
    // Fifteen built-ins plus one "Twice" and "Good" make 17; the second "Twice" is a repeat of the
    // same type and name.
    EXPECT_EQ(lib->assets().size(), 17);
    const auto twice = lib->assetWithType(6, s("Twice"));
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->fxDescription(), s("first"));
    const auto good = lib->assetWithType(6, s("Good"));
    ASSERT_TRUE(good);
    EXPECT_TRUE(good->enabled());   // a mistyped key keeps its default
    // A favourite whose value is not a list creates none. In "Fine" just the member that is not a
    // name is skipped.
    EXPECT_FALSE(lib->favoriteNamed(s("Broken")));
    EXPECT_EQ(names(lib->favoriteNamed(s("Fine"))->lockCreateArrayCopy()), QStringList{s("Good")});
}

TEST_F(NumFXLibrary, AnUnreadableFileIsMovedAsideBeforeASave)
{
    // The bytes start like a binary property list, so a look at the header alone would take the
    // file for a good one.
    const QByteArray junk("bplist00 this is not a property list");
    {
        // The inner block closes the file, which puts the bytes on disk before the library reads
        // them.
        QFile f(dir.filePath(s("Mirx6NumFXChains")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk);
    }
    // The capture has to exist before the library is opened, because the message is logged during
    // the load.
    PLLogCapture log;
    const auto lib = open("Mirx6NumFXChains", "SavedNumFXChains");
    EXPECT_EQ(lib->assets().size(), 15);
    EXPECT_EQ(log.count("unreadable library file"), 1);
    // The end of the new name varies, so the file is found by pattern, and there must be exactly
    // one.
    const QStringList aside = QDir(dir.path()).entryList({s("Mirx6NumFXChains.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), junk);
    // With the bad file out of the way saving is allowed again, and it writes a new file under the
    // usual name while the old bytes stay in the other.
    EXPECT_TRUE(lib->saveLib());
    EXPECT_EQ(read("Mirx6NumFXChains").value(s("rawAssets")).toList().size(), 15);
}

TEST_F(NumFXLibrary, ALibraryThatHasNotReadItsFileNeverWritesIt)
{
    write("Mirx6NumFXChains", {{s("rawAssets"), QVariantList{entry(6, "Keep Me", {{s("deletable"), true}})}}});
    // The library is built by hand because open would load it, and the first case needs one that
    // has not loaded.
    AssetMgrNumFX lib;
    lib.setLibraryPath(dir.filePath(s("Mirx6NumFXChains")));
    // The library does not know about "Keep Me" yet, so writing now would lose it.
    EXPECT_FALSE(lib.saveLib());
    lib.loadAssets();
    // The loaded state belongs to the first file. After a change of path the library has not read
    // the file it would write, so the save must be refused again until the next load.
    lib.setLibraryPath(dir.filePath(s("Other")));
    write("Other", {{s("rawAssets"), QVariantList{}}});
    EXPECT_FALSE(lib.saveLib());
    EXPECT_TRUE(read("Other").value(s("rawAssets")).toList().isEmpty());
    lib.setLibraryPath(dir.filePath(s("Mirx6NumFXChains")));
    lib.loadAssets();
    EXPECT_TRUE(lib.saveLib());
    EXPECT_TRUE(lib.assetWithType(6, s("Keep Me")));
    // Fifteen built-ins and the kept chain make 16 entries.
    EXPECT_EQ(read("Mirx6NumFXChains").value(s("rawAssets")).toList().size(), 16);
}

TEST_F(CompModeLibrary, FirstRunMakesDefaultAndTheMenuListsKinds)
{
    auto lib = open("Mirx6CompModes", "SavedCompModes");
    const auto def = lib->favoriteNamed(s("Default"));
    ASSERT_TRUE(def);
    EXPECT_EQ(names(def->lockCreateArrayCopy()), (QStringList{s("Addition.metal"), s("SourceAtop.metal")}));
    const auto addition = lib->assetWithType(AssetRef::MetalCompMode, s("Addition.metal"));
    ASSERT_TRUE(addition);
    // The name carries the ".metal" ending and the resource does not, so the two cannot stand in
    // for each other in a lookup.
    EXPECT_EQ(addition->resourceName(), s("Addition"));
    EXPECT_TRUE(dynamic_cast<AssetRefCompMode*>(addition.get()));
    const auto menu = lib->createMenuRepForAssets();
    EXPECT_EQ(titles(menu), (QStringList{s("Default"), s("---"), s("Metal"), s("CoreImage"), s("Quartz Composer")}));
    EXPECT_TRUE(titles(menu->itemWithTitle(s("Metal"))->submenu()).contains(s("Addition.metal")));
    // With true as argument a menu item carries a map with the mode's type and resource, from
    // which the chosen mode can be identified.
    const QVariantMap ref = lib->createMenuRepForAssets(true)
                                ->itemWithTitle(s("Metal"))
                                ->submenu()
                                ->itemWithTitle(s("Addition.metal"))
                                ->representedObject()
                                .toMap();
    EXPECT_EQ(ref.value(s("type")).toLongLong(), AssetRef::MetalCompMode);
    EXPECT_EQ(ref.value(s("resourceName")).toString(), s("Addition"));

    // A file that lacks "Default" gets none back.
    write("Mirx6CompModes", {{s("rawAssets"), QVariantList{}}, {s("favorites"), QVariantMap{}}});
    lib = open("Mirx6CompModes", "SavedCompModes");
    EXPECT_TRUE(lib->favorites().isEmpty());
    EXPECT_EQ(titles(lib->createMenuRepForAssets()), (QStringList{s("Metal"), s("CoreImage"), s("Quartz Composer")}));
}

TEST_F(CompModeLibrary, OlderFileNamesAreConvertedAndSavedEntriesBindByExactNameFirst)
{
    // The converter stands in for the real name table and changes one name; others pass through
    // unaltered. It must be set before the load, because the older file is converted there.
    AssetSeams::convertOlderCompModeName.set([](const QString& old) {
        return old == QStringLiteral("OpenGL- Add") ? QStringLiteral("Addition.metal") : old;
    });
    const QVariantMap settings{{s("k"), 1}};
    // The three entries cover a name to convert, a mode that is not found, and a found mode saved
    // under another name but with its resource.
    write("SavedCompModes",
          {{s("rawAssets"),
            QVariantList{entry(11, "OpenGL- Add", {{s("resourceName"), s("OpenGL- Add")}, {s("fxDescription"), s("mine")}}),
                         entry(2, "Gone.qtz", {{s("resourceName"), s("/x/Gone.qtz")}, {s("assetSnapDict"), settings}}),
                         entry(11, "Renamed Long Ago", {{s("resourceName"), s("SourceAtop")}, {s("enabled"), false}})}},
           {s("favorites"), QVariantMap{{s("Old"), QVariantList{s("OpenGL- Add")}}}}});
    auto lib = open("Mirx6CompModes", "SavedCompModes");
    // The seam belongs to no single library, so a converter left in place would reach the tests
    // that follow.
    AssetSeams::convertOlderCompModeName.set(nullptr);
    const QVariantList written = read("Mirx6CompModes").value(s("rawAssets")).toList();
    ASSERT_FALSE(written.isEmpty());
    // Conversion shows in the new file itself: both the name and the resource of the entry were
    // replaced.
    EXPECT_EQ(written.first().toMap().value(s("name")).toString(), s("Addition.metal"));
    EXPECT_EQ(written.first().toMap().value(s("resourceName")).toString(), s("Addition.metal"));
    const auto addition = lib->assetWithType(11, s("Addition.metal"));
    EXPECT_EQ(addition->fxDescription(), s("mine"));
    // The file says "Addition.metal" for the resource, yet the bound asset keeps the one it was
    // found with.
    EXPECT_EQ(addition->resourceName(), s("Addition"));
    EXPECT_FALSE(addition->missing());
    // The old favourite names match nothing; a converted file counts as none for "Default".
    EXPECT_EQ(lib->favoriteNamed(s("Old"))->count(), 0);
    EXPECT_TRUE(lib->favoriteNamed(s("Default")));
    // No Quartz Composer here: its saved mode is missing and keeps its settings, not its path.
    const auto gone = lib->assetWithType(2, s("Gone.qtz"));
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->missing());
    EXPECT_TRUE(gone->deletable());
    EXPECT_EQ(gone->assetSnapDict(), settings);
    EXPECT_TRUE(gone->resourceName().isNull());
    // A found mode saved under an older name binds by its resource and takes the saved name.
    const auto atop = lib->assetWithType(11, s("Renamed Long Ago"));
    ASSERT_TRUE(atop);
    EXPECT_EQ(atop->resourceName(), s("SourceAtop"));
    EXPECT_FALSE(atop->enabled());

    // A user's copy comes back as a mode of its own on the same resource.
    const auto copy = lib->duplicateAsset(addition);
    copy->setFxDescription(s("the copy"));
    ASSERT_TRUE(lib->saveLib());
    lib = open("Mirx6CompModes", "SavedCompModes");
    const auto original = lib->assetWithType(11, s("Addition.metal"));
    const auto back = lib->assetWithType(11, s("Addition.metal.copy"));
    ASSERT_TRUE(original && back);
    // Both modes use the resource "Addition", so binding by resource first could give one entry
    // the other's settings. Matching the exact name first keeps them apart, and the two
    // descriptions prove it.
    EXPECT_NE(original, back);
    EXPECT_EQ(original->fxDescription(), s("mine"));
    EXPECT_EQ(back->fxDescription(), s("the copy"));
    EXPECT_EQ(back->resourceName(), s("Addition"));
    EXPECT_FALSE(back->missing());
    EXPECT_TRUE(back->deletable());
    EXPECT_TRUE(titles(lib->createMenuRepForAssets()->itemWithTitle(s("Metal"))->submenu()).contains(s("Addition.metal.copy")));
}

TEST_F(StyleLibrary, FindsStylesByFolderAndKeepsTheUsersState)
{
    // The order of the two roots matters: the user's folder is searched ahead of the installed
    // one.
    const QString user = dir.filePath(s("user")), installed = dir.filePath(s("installed"));
    // Title.qtz lies in both roots, Sepia.QTZ has its ending in capitals, and notes.txt sits in a
    // style folder without being a style.
    const struct {
        const char* folder;
        const char* file;
    } files[] = {{"user/qcTextSources", "Title.qtz"},      {"installed/qcTextSources", "Title.qtz"},
                 {"user/qcImageSources", "Sepia.QTZ"},     {"user/vuoTextSources", "Crawl.vuo"},
                 {"user/TouchDesignerTextSources", "Ticker.tox"}, {"user/vuoTextSources", "notes.txt"}};
    for (const auto& f : files) {
        QDir().mkpath(dir.filePath(s(f.folder)));
        QFile file(dir.filePath(s(f.folder)) + "/" + s(f.file));
        // Nothing is written, so the files are empty: a style is found by its folder and file
        // name, not by its content.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The saved flag calls Sepia.QTZ a text style although it lies in the image folder, Gone.vuo
    // has no file, and Title.qtz is disabled. The older file name is used, so these settings also
    // pass through the takeover.
    write("SavedTXTIMGSrcs",
          {{s("rawAssets"), QVariantList{entry(2, "Sepia.QTZ", {{s("isTXT"), true}, {s("assetSnapDict"), QVariantMap{{s("k"), 2}}}}),
                                         entry(13, "Gone.vuo", {{s("isTXT"), true}, {s("assetSnapDict"), QVariantMap{{s("k"), 3}}}}),
                                         entry(2, "Title.qtz", {{s("enabled"), false}})}}});
    auto lib = std::make_unique<AssetMgrTXTIMG>();
    lib->setLibraryPath(dir.filePath(s("Mirx6TXTIMGSrcs")));
    lib->setOlderLibraryPath(dir.filePath(s("SavedTXTIMGSrcs")));
    // The search roots must be set before loadAssets, which is why this test does not use open.
    lib->setSearchRoots({user, installed});
    lib->loadAssets();
    // Title.qtz is listed once despite its two files, notes.txt is absent, and Gone.vuo stays in
    // the list through its saved entry.
    EXPECT_EQ(names(lib->assets()), (QStringList{s("Crawl.vuo"), s("Gone.vuo"), s("Sepia.QTZ"), s("Ticker.tox"), s("Title.qtz")}));
    // The user's file of a name wins; the folder decides text or image over the saved flag.
    EXPECT_EQ(lib->assetWithType(2, s("Title.qtz"))->resourceName(), user + "/qcTextSources/Title.qtz");
    const auto sepia = std::dynamic_pointer_cast<AssetRefTXTIMG>(lib->assetWithName(s("Sepia.QTZ")));
    ASSERT_TRUE(sepia);
    EXPECT_TRUE(sepia->isIMG());
    EXPECT_EQ(sepia->assetSnapDict(), (QVariantMap{{s("k"), 2}}));
    const auto gone = lib->assetWithName(s("Gone.vuo"));
    EXPECT_TRUE(gone->missing());
    EXPECT_EQ(gone->assetSnapDict(), (QVariantMap{{s("k"), 3}}));
    // Menus list enabled, found styles; the disabled title is no default.
    EXPECT_EQ(titles(lib->createMenuRepForTXTAssets()), (QStringList{s("Crawl.vuo"), s("Ticker.tox")}));
    const auto img = lib->createMenuRepForIMGAssets();
    EXPECT_EQ(titles(img), (QStringList{s("<Direct Playback>"), s("Sepia.QTZ")}));
    // The first item has no represented object, which is how choosing no style differs from
    // choosing one.
    EXPECT_FALSE(img->itemAtIndex(0)->representedObject().isValid());
    EXPECT_EQ(lib->firstTXTAsset()->name(), s("Crawl.vuo"));
    // Title.qtz is the one Quartz Composer text style here and it is disabled, so there is nothing
    // to return.
    EXPECT_EQ(lib->firstAsset(true, AssetRef::QuartzComposer), nullptr);
    EXPECT_EQ(lib->firstIMGAsset(), sepia);
    // A copy of an image style is an image style; the file keeps no favourites.
    const auto copy = std::dynamic_pointer_cast<AssetRefTXTIMG>(lib->duplicateAsset(sepia));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isIMG());
    EXPECT_FALSE(read("Mirx6TXTIMGSrcs").contains(s("favorites")));
    // The new library sees the copy without an explicit save, so duplicateAsset must have written
    // it. The older path is not needed now, as the file exists under its new name.
    lib = std::make_unique<AssetMgrTXTIMG>();
    lib->setLibraryPath(dir.filePath(s("Mirx6TXTIMGSrcs")));
    lib->setSearchRoots({user, installed});
    lib->loadAssets();
    const auto back = std::dynamic_pointer_cast<AssetRefTXTIMG>(lib->assetWithName(s("Sepia.QTZ.copy")));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isIMG());
    EXPECT_FALSE(back->missing());   // a copy comes back on the file of its original
    EXPECT_EQ(back->resourceName(), lib->assetWithName(s("Sepia.QTZ"))->resourceName());
    EXPECT_TRUE(back->deletable());
}

} // namespace
