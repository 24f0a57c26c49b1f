/*
 * Drives the effect library through a real library file in a temporary folder and checks what its
 * lookups, menu and saved file show afterwards. The fixture registers three class effects, points
 * the manager at the file and loads it, so a test starts from a loaded list and calls loadAssets()
 * again to see a changed file. Assets are looked up by a type number and a name: 10 finds the
 * class effects, 12 the shaders and 5 the saved chains. Folder changes and compile verdicts arrive
 * later, so the tests on them poll with PLWaitFor instead of reading the state at once.
 */
#include "assets/AssetMgrVidFX.h"
#include "assets/AssetSeams.h"

#include "platform/files/PLKQueueCenter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/PLPropertyList.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

namespace {

// Shared by the three class effects. The test on found effects compares the whole list, so its
// order counts as well as its contents.
const QStringList kLUTCategories = {QStringLiteral("Palund"), QStringLiteral("Color Effect"),
                                    QStringLiteral("Color Adjustment"), QStringLiteral("Film"),
                                    QStringLiteral("LUT")};

// GoogleTest builds a new fixture for each test, but the class effects are registered through
// static calls that outlive it. Registering the same names again must not list them twice: the
// menu test expects exactly three LUT titles.
class Library : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works with a folder
        // that could not be made.
        ASSERT_TRUE(dir.isValid());
        // Registered before loadAssets(), which is what lists them.
        AssetMgrVidFX::registerClassEffect(QStringLiteral("LUT"), QStringLiteral("PLLUTVidFXObject"),
                                           QStringLiteral(".cube LUT loader"), kLUTCategories);
        AssetMgrVidFX::registerClassEffect(QStringLiteral("LUT Mixer"), QStringLiteral("PLLUTMixer"),
                                           QStringLiteral(".cube LUT mixer"), kLUTCategories);
        AssetMgrVidFX::registerClassEffect(QStringLiteral("LUT Mask Mixer"), QStringLiteral("PLLUTMaskMixer"),
                                           QStringLiteral("masked .cube LUT mixer"), kLUTCategories);
        // The path lies in this test's own folder, so no test reads what another one saved.
        lib.setLibraryPath(dir.filePath(QStringLiteral("Mirx6VidFXChains")));
        lib.loadAssets();
    }

    // Flattens one menu level into a list, so that a single comparison checks entries, order and
    // separators. A separator becomes "---"; submenus are not entered.
    static QStringList titles(const std::shared_ptr<PLMenuRep>& menu)
    {
        QStringList out;
        for (qint64 i = 0; i < menu->numberOfItems(); ++i) {
            const auto item = menu->itemAtIndex(i);
            out << (item->isSeparatorItem() ? QStringLiteral("---") : item->title());
        }
        return out;
    }

    // Declared before lib and so destroyed after it: the folder still exists while the manager is
    // torn down.
    QTemporaryDir dir;
    AssetMgrVidFX lib;
};

TEST_F(Library, FindsTheEffectsAndTheThreeClassEffects)
{
    // A null resource means that it is not compared, as a shader's resource is a file path that
    // differs between machines.
    const struct {
        qint64 type;
        const char* name;
        const char* resource;
    } cases[] = {
        {10, "LUT", "PLLUTVidFXObject"},
        {10, "LUT Mixer", "PLLUTMixer"},
        {10, "LUT Mask Mixer", "PLLUTMaskMixer"},
        {12, "Invert.fs", nullptr},
    };
    for (const auto& c : cases) {
        const auto a = lib.assetWithType(c.type, QString::fromLatin1(c.name));
        ASSERT_TRUE(a) << c.name;
        // Found effects cannot be deleted, unlike saved chains and entries whose file is gone.
        EXPECT_FALSE(a->deletable()) << c.name;
        if (c.resource) {
            EXPECT_EQ(a->resourceName(), QString::fromLatin1(c.resource)) << c.name;
        }
    }
    EXPECT_EQ(lib.assetWithType(10, QStringLiteral("LUT"))->categories(), kLUTCategories);
    EXPECT_EQ(lib.assetWithType(10, QStringLiteral("LUT"))->fxDescription(), QStringLiteral(".cube LUT loader"));
    EXPECT_FALSE(lib.assetWithType(12, QStringLiteral("LUT")));   // the type counts
    EXPECT_FALSE(lib.assetWithType(10, QString()));
    // The excluded Core Image filters are never listed.
    for (const auto& a : lib.assets())
        EXPECT_NE(a->resourceName(), QStringLiteral("CIAffineTransform"));

    const auto isf = lib.assetWithType(12, QStringLiteral("Invert.fs"));
    // A shader's own categories and description come from its header; "ISF" is added.
    EXPECT_EQ(isf->categories(), (QStringList{QStringLiteral("Color Adjustment"), QStringLiteral("ISF")}));
    EXPECT_FALSE(isf->fxDescription().isEmpty());
    EXPECT_TRUE(lib.categories().contains(QStringLiteral("Color Adjustment")));
    // The same shader is reached by the last part of its path, by the full path and by its ID. A
    // wrong type or an empty component must find nothing.
    EXPECT_EQ(lib.assetWithTypeResourcePathComponent(12, QStringLiteral("Invert.fs")), isf);
    EXPECT_FALSE(lib.assetWithTypeResourcePathComponent(13, QStringLiteral("Invert.fs")));
    EXPECT_FALSE(lib.assetWithTypeResourcePathComponent(12, QString()));
    EXPECT_EQ(lib.assetWithTypeResourcePath(12, isf->resourceName()), isf);
    EXPECT_EQ(lib.assetWithID(isf->uniqueID()), isf);
}

TEST_F(Library, MenuListsFavouritesThenCategories)
{
    // Without favourites: no separator, one submenu per category that has entries.
    auto menu = lib.createMenuRepForAssets();
    EXPECT_EQ(menu->title(), QStringLiteral("ASDF"));
    EXPECT_FALSE(titles(menu).contains(QStringLiteral("---")));
    // "LUT" is both a category and an effect. At the top level it has to be the category, hence
    // the check for a submenu.
    const auto lut = menu->itemWithTitle(QStringLiteral("LUT"));
    ASSERT_TRUE(lut && lut->submenu());
    // The order is by title, not by registration: LUT Mask Mixer was registered last but comes
    // before LUT Mixer.
    EXPECT_EQ(titles(lut->submenu()),
              (QStringList{QStringLiteral("LUT"), QStringLiteral("LUT Mask Mixer"), QStringLiteral("LUT Mixer")}));
    // The menu item carries the asset itself, so a choice needs no second lookup by name.
    EXPECT_EQ(lut->submenu()->itemAtIndex(0)->representedObject().value<AssetRef::Ptr>(),
              lib.assetWithType(10, QStringLiteral("LUT")));
    EXPECT_TRUE(menu->itemWithTitle(QStringLiteral("ISF")));

    // A favourite list with an enabled entry comes first, then a separator; an all-disabled
    // list adds nothing, and a disabled or missing entry leaves the categories.
    const auto faves = lib.addFavorite(QStringLiteral("Faves"));
    faves->lockAddObject(lib.assetWithType(10, QStringLiteral("LUT Mixer")));
    const auto off = lib.addFavorite(QStringLiteral("Off"));
    const auto mask = lib.assetWithType(10, QStringLiteral("LUT Mask Mixer"));
    off->lockAddObject(mask);
    // Disabling the mask has two effects checked below: the list "Off" has no enabled entry left
    // and disappears, and the LUT submenu shrinks from three entries to two.
    mask->setEnabled(false);
    menu = lib.createMenuRepForAssets();
    const QStringList top = titles(menu);
    // Stops the test before at(0) and at(1) could read past the end of a short list.
    ASSERT_GE(top.size(), 3);
    EXPECT_EQ(top.at(0), QStringLiteral("Faves"));
    EXPECT_EQ(top.at(1), QStringLiteral("---"));
    EXPECT_FALSE(top.contains(QStringLiteral("Off")));
    EXPECT_EQ(titles(menu->itemWithTitle(QStringLiteral("Faves"))->submenu()), QStringList{QStringLiteral("LUT Mixer")});
    EXPECT_EQ(titles(menu->itemWithTitle(QStringLiteral("LUT"))->submenu()),
              (QStringList{QStringLiteral("LUT"), QStringLiteral("LUT Mixer")}));
}

TEST_F(Library, SavedChainsSurviveARestartAndAChangeIsAnnounced)
{
    // The observer captures the counter by reference, so the counter is declared first and
    // outlives the token.
    int posts = 0;
    PLObserverToken token(NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(AssetMgrVidFX::kListChangedNotification), nullptr, [&](const PLNotification&) { ++posts; }));
    const QVariantMap chain{{QStringLiteral("itemArray"),
                             QVariantList{QVariantMap{{QStringLiteral("className"), QStringLiteral("ISFFXObject")}}}}};
    // A chain without contents is refused. It also posts nothing and uses up no name: after the
    // next call the count is 1 and the name is still "Chain 1".
    EXPECT_FALSE(lib.addSavedChain({}, QStringLiteral("empty")));
    const auto saved = lib.addSavedChain(chain, QStringLiteral("Created on today"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(saved->name(), QStringLiteral("Chain 1"));
    EXPECT_TRUE(saved->deletable());
    EXPECT_EQ(lib.getUniqueChainName(), QStringLiteral("Chain 2"));
    // Filed in a favourite list made for it, so the menu offers it.
    ASSERT_TRUE(lib.favoriteNamed(QStringLiteral("Favorite 1")));
    EXPECT_EQ(lib.favoriteNamed(QStringLiteral("Favorite 1"))->lockObjectAtIndex(0), saved);
    EXPECT_EQ(lib.createMenuRepForAssets()->itemAtIndex(0)->title(), QStringLiteral("Favorite 1"));
    // The second list and the disabled effect are there to be saved: both must come back from the
    // file.
    lib.addFavorite(QStringLiteral("Mine"))->lockAddObject(saved);
    lib.assetWithType(10, QStringLiteral("LUT"))->setEnabled(false);
    ASSERT_TRUE(lib.saveLib());

    // A second manager on the same file takes the place of a restart. It shares only the
    // registered class effects with the first, so the chain and the lists can come only from the
    // file.
    AssetMgrVidFX restarted;
    restarted.setLibraryPath(lib.libraryPath());
    restarted.loadAssets();
    // One post more than at the check above, for everything since: a list made, an effect
    // disabled, the save and the second manager's load. The observer names no sender, so it hears
    // both managers.
    EXPECT_EQ(posts, 2);
    const auto back = restarted.assetWithType(5, QStringLiteral("Chain 1"));
    ASSERT_TRUE(back);
    // A saved chain has no file or class to be matched with, and that alone must not mark it as
    // missing.
    EXPECT_FALSE(back->missing());
    EXPECT_TRUE(back->deletable());
    EXPECT_EQ(back->assetSnapDict(), chain);
    EXPECT_EQ(back->fxDescription(), QStringLiteral("Created on today"));
    EXPECT_FALSE(restarted.assetWithType(10, QStringLiteral("LUT"))->enabled());
    const auto mine = restarted.favoriteNamed(QStringLiteral("Mine"));
    ASSERT_TRUE(mine);
    // The list holds the very asset that the lookup returns, not a second one made from the same
    // entry.
    EXPECT_EQ(mine->lockObjectAtIndex(0), back);
}

TEST_F(Library, ReadsLibraryFilesTolerantly)
{
    // Four entries, one for each case: no dictionary, a dictionary without a type, a shader that
    // no longer exists, and a known effect with a changed resource and description. The favourite
    // list names an unknown asset and holds a number.
    const QVariantMap file{
        {QStringLiteral("rawAssets"),
         QVariantList{QStringLiteral("not a dict"),
                      QVariantMap{{QStringLiteral("name"), QStringLiteral("no type")}},
                      QVariantMap{{QStringLiteral("type"), qint64(12)}, {QStringLiteral("name"), QStringLiteral("Gone.fs")},
                                  {QStringLiteral("resourceName"), QStringLiteral("/old/Gone.fs")}},
                      QVariantMap{{QStringLiteral("type"), qint64(10)}, {QStringLiteral("name"), QStringLiteral("LUT")},
                                  {QStringLiteral("resourceName"), QStringLiteral("Hacked")},
                                  {QStringLiteral("fxDescription"), QStringLiteral("mine")}}}},
        {QStringLiteral("favorites"), QVariantMap{{QStringLiteral("F"), QVariantList{QStringLiteral("Nope"), 3}}}}};
    ASSERT_TRUE(PLPropertyList::writeFile(lib.libraryPath(), file, PLPropertyListFormat::Binary));
    lib.loadAssets();
    const auto gone = lib.assetWithType(12, QStringLiteral("Gone.fs"));
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->missing());
    EXPECT_TRUE(gone->deletable());
    EXPECT_TRUE(gone->resourceName().isNull());   // an unmatched entry keeps no path
    const auto lut = lib.assetWithType(10, QStringLiteral("LUT"));
    EXPECT_EQ(lut->resourceName(), QStringLiteral("PLLUTVidFXObject"));   // the found resource wins
    // The description goes the other way: the file's "mine" replaces the registered ".cube LUT
    // loader".
    EXPECT_EQ(lut->fxDescription(), QStringLiteral("mine"));
    // The list itself survives with none of its entries, so an unusable entry costs only itself.
    ASSERT_TRUE(lib.favoriteNamed(QStringLiteral("F")));
    EXPECT_EQ(lib.favoriteNamed(QStringLiteral("F"))->lockCount(), 0);
    // A missing entry is in no category submenu.
    const auto isf = lib.createMenuRepForAssets()->itemWithTitle(QStringLiteral("ISF"));
    ASSERT_TRUE(isf);
    EXPECT_FALSE(isf->submenu()->itemWithTitle(QStringLiteral("Gone.fs")));

    // A file that is not a property list gives the found entries only.
    QFile junk(lib.libraryPath());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
    junk.write("junk");
    // Closed before the load, so that the buffered bytes are in the file when it is read.
    junk.close();
    lib.loadAssets();
    // Gone.fs was listed by the load before. A new load starts over and keeps nothing from the
    // earlier one.
    EXPECT_FALSE(lib.assetWithType(12, QStringLiteral("Gone.fs")));
    EXPECT_TRUE(lib.assetWithType(10, QStringLiteral("LUT")));
}

TEST_F(Library, OlderFileChainsAreConvertedWhenTakenOver)
{
    AssetSeams::convertOlderVidFXSnapshot.set([](QVariantMap fx) {
        fx.insert(QStringLiteral("className"), QStringLiteral("New") + fx.value(QStringLiteral("className")).toString());
        return fx;
    });
    const QString older = dir.filePath(QStringLiteral("SavedVidFXChains"));
    const QVariantMap chain{{QStringLiteral("itemArray"), QVariantList{QVariantMap{{QStringLiteral("className"), QStringLiteral("Blur")}}, 7}}};
    ASSERT_TRUE(PLPropertyList::writeFile(
        older,
        QVariantMap{{QStringLiteral("rawAssets"),
                     QVariantList{QVariantMap{{QStringLiteral("type"), 5}, {QStringLiteral("name"), QStringLiteral("Old Chain")},
                                              {QStringLiteral("assetSnapDict"), chain}}}}},
        PLPropertyListFormat::XML));
    // Leaves no library at the manager's own path, so that the load has to turn to the older file.
    QFile::remove(lib.libraryPath());
    lib.setOlderLibraryPath(older);
    lib.loadAssets();
    // The seam is shared by the whole process. It is cleared before the first assertion after the
    // load, since a failing ASSERT returns at once and would leave the conversion set for later
    // tests.
    AssetSeams::convertOlderVidFXSnapshot.set(nullptr);
    const auto a = lib.assetWithType(5, QStringLiteral("Old Chain"));
    ASSERT_TRUE(a);
    const QVariantList items = a->assetSnapDict().value(QStringLiteral("itemArray")).toList();
    // The number 7 is kept in its place, not dropped, so the list still has two items.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0).toMap().value(QStringLiteral("className")).toString(), QStringLiteral("NewBlur"));
    EXPECT_EQ(items.at(1), QVariant(qint64(7)));   // not an effect: left as it is
    // Taking the chains over leaves the older file where it was.
    EXPECT_TRUE(QFile::exists(older));
}

TEST_F(Library, UniqueNamesCountOnFromTwo)
{
    for (const char* n : {"Glow", "Glow 2"}) {
        auto a = AssetRefVidFXChain::create();
        a->setName(QString::fromLatin1(n));
        lib.addAsset(a);
    }
    // "Glow" is taken, so counting starts at 2; "Glow 2" is taken too, which gives "Glow 3". A
    // free name such as "Fresh" comes back unchanged, and a null one stays null.
    EXPECT_EQ(lib.getUniqueChainNameBasedOnString(QStringLiteral("Glow")), QStringLiteral("Glow 3"));
    EXPECT_EQ(lib.getUniqueChainNameBasedOnString(QStringLiteral("Fresh")), QStringLiteral("Fresh"));
    EXPECT_TRUE(lib.getUniqueChainNameBasedOnString(QString()).isNull());
}

TEST_F(Library, ShadersDroppedInAWatchedFolderAppearAndBrokenOnesAreFlagged)
{
    // This folder lies outside the fixture's temporary one, so the test has to remove its own
    // files at the end.
    const QString folder = PLSupportFolder(QStringLiteral("ISF"));
    ASSERT_TRUE(lib.watchedFolders().contains(folder));
    lib.watchEffectFolders();
    // Files copied before the watch is live would be seen by nobody.
    const auto watching = [&] {
        // There may be no center yet. That counts as not watching, and the wait goes on.
        PLKQueueCenter* center = PLKQueueCenter::mainCenter();
        if (!center)
            return false;
        for (const auto& e : center->entries().lockCreateArrayCopy())
            if (e->path() == folder)
                return true;
        return false;
    };
    ASSERT_TRUE(PLWaitFor(watching));
    const QString good = QStringLiteral("Mine Good.fs"), broken = QStringLiteral("Mine Broken.fs");
    // The pages learn of the compile's verdict: an announcement comes after the flag is set.
    bool announcedBroken = false;
    PLObserverToken announced(NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(AssetMgrVidFX::kListChangedNotification), nullptr, [&](const PLNotification&) {
            // Other list changes post the same notification, so a post counts only if the flag can
            // already be read at that moment. Setting the flag after announcing it would leave
            // announcedBroken false.
            if (const auto a = lib.assetWithType(12, broken); a && a->compilerErr())
                announcedBroken = true;
        }));
    ASSERT_TRUE(QFile::copy(lib.assetWithType(12, QStringLiteral("Invert.fs"))->resourceName(), folder + "/" + good));
    {
        // The inner block closes the file, which writes it out, before the wait for the rescan
        // begins.
        QFile f(folder + "/" + broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("/*{ \"INPUTS\": [ { \"NAME\": */ void main() { gl_FragColor = nope; }\n");
    }
    ASSERT_TRUE(PLWaitFor([&] { return lib.assetWithType(12, good) && lib.assetWithType(12, broken); }));
    lib.waitForCompiles();
    const auto bad = lib.assetWithType(12, broken);
    // The end of the compiles does not mean that the verdict has reached the asset, so the flag is
    // waited for as well.
    EXPECT_TRUE(PLWaitFor([&] { return bad->compilerErr(); }));
    EXPECT_TRUE(PLWaitFor([&] { return announcedBroken; }));
    // Only worth asking after the compiles have ended: before that, an unset flag could just mean
    // that the shader had not been tried.
    EXPECT_FALSE(lib.assetWithType(12, good)->compilerErr());
    // A broken shader stays listed (its error is shown there).
    EXPECT_TRUE(lib.createMenuRepForAssets()->itemWithTitle(QStringLiteral("ISF"))->submenu()->itemWithTitle(broken));
    QFile::remove(folder + "/" + good);
    QFile::remove(folder + "/" + broken);
    // The rescan saved first, so the removed shader's entry stays, as missing.
    ASSERT_TRUE(PLWaitFor([&] {
        const auto a = lib.assetWithType(12, good);
        return a && a->missing();
    }));
}

TEST_F(Library, LoopingLinksAndADeletedWatchedFolderNeitherHangNorStopTheWatch)
{
    const QString folder = PLSupportFolder(QStringLiteral("ISF"));
    lib.watchEffectFolders();
    const auto watching = [&] {
        PLKQueueCenter* center = PLKQueueCenter::mainCenter();
        if (!center)
            return false;
        for (const auto& e : center->entries().lockCreateArrayCopy())
            if (e->path() == folder)
                return true;
        return false;
    };
    ASSERT_TRUE(PLWaitFor(watching));
    // Kept for a second copy after the folder has been deleted, so this shader must lie outside
    // that folder.
    const QString invert = lib.assetWithType(12, QStringLiteral("Invert.fs"))->resourceName();
    // A link to itself, a folder link to its own folder and a header that is no JSON.
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/Loop.fs"), folder + QStringLiteral("/Loop.fs")));
    // A scan that followed this link would go down through Again/Again/Again and on without coming
    // to a file of its own.
    ASSERT_TRUE(QFile::link(folder, folder + QStringLiteral("/Again")));
    {
        QFile f(folder + QStringLiteral("/Headless.fs"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("/*{ not json }*/ void main() { gl_FragColor = vec4(1.0); }\n");
    }
    // Copied last, so once it is listed, a scan has come to its end with both links in the folder.
    ASSERT_TRUE(QFile::copy(invert, folder + QStringLiteral("/Kept.fs")));
    ASSERT_TRUE(PLWaitFor([&] { return lib.assetWithType(12, QStringLiteral("Kept.fs")) != nullptr; }));
    lib.waitForCompiles();
    // A link that leads nowhere is no file: not listed, and nothing else is held up.
    EXPECT_EQ(lib.assetWithType(12, QStringLiteral("Loop.fs")), nullptr);
    const auto headless = lib.assetWithType(12, QStringLiteral("Headless.fs"));
    ASSERT_TRUE(headless) << "a shader whose header cannot be read is listed, with its error";
    EXPECT_TRUE(PLWaitFor([&] { return headless->compilerErr(); }));
    EXPECT_FALSE(lib.assetWithType(12, QStringLiteral("Kept.fs"))->compilerErr());

    // The folder deleted and made again: a shader dropped there later still appears.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // The deletion must have been noticed before the folder is made again; otherwise the rest
    // could pass on a watch that was never interrupted.
    ASSERT_TRUE(PLWaitFor([&] {
        const auto a = lib.assetWithType(12, QStringLiteral("Kept.fs"));
        return a && a->missing();
    }));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Waits for an entry on the new folder, as a shader copied in before the watch is live could
    // go unseen.
    ASSERT_TRUE(PLWaitFor(watching));
    ASSERT_TRUE(QFile::copy(invert, folder + QStringLiteral("/After.fs")));
    EXPECT_TRUE(PLWaitFor([&] { return lib.assetWithType(12, QStringLiteral("After.fs")) != nullptr; },
                          std::chrono::seconds(10)));
    QDir(folder).removeRecursively();
}

} // namespace

namespace {

// The smallest chain item that can be switched: its state is nested as enableButton, then val.
QVariantMap fxItem(bool on)
{
    return {{QStringLiteral("className"), QStringLiteral("ISFFXObject")},
            {QStringLiteral("enableButton"), QVariantMap{{QStringLiteral("val"), on}}}};
}

// Reads one flag per item, in order. A missing key or an item that is no dictionary converts to
// false, so the text item in the test below reads as false whatever is done to the chain.
QList<bool> flagsOf(const AssetRef::Ptr& a)
{
    QList<bool> out;
    for (const auto& item : a->assetSnapDict().value(QStringLiteral("itemArray")).toList())
        out << item.toMap().value(QStringLiteral("enableButton")).toMap().value(QStringLiteral("val")).toBool();
    return out;
}

} // namespace

TEST_F(Library, TurningEveryEffectOffEditsOnlyTheAssetsGiven)
{
    const auto original = lib.addSavedChain(
        {{QStringLiteral("itemArray"), QVariantList{fxItem(true), fxItem(true), QStringLiteral("not an effect")}}},
        QString());
    ASSERT_NE(original, nullptr);
    // The copy must not share its contents with the original, or switching its effects would
    // change the saved chain too.
    const auto duplicate = original->copy();
    // The null pointer and the chain without a snapshot must be passed over without stopping the
    // call.
    lib.turnAllFX({duplicate, nullptr, AssetRefVidFXChain::create()}, false);
    EXPECT_EQ(flagsOf(duplicate), (QList<bool>{false, false, false}));
    EXPECT_EQ(flagsOf(original), (QList<bool>{true, true, false}));
    // Only the two real effects come back on. The third flag stays false, as the text item is
    // given no button.
    lib.turnAllFX({duplicate}, true);
    EXPECT_EQ(flagsOf(duplicate), (QList<bool>{true, true, false}));
}

TEST_F(Library, ANewChainIsEmptyDeletableAndFiled)
{
    const auto first = lib.createNewChain();
    // Gets "Chain 2" only if the first chain is already in the library when the name is chosen.
    const auto second = lib.createNewChain();
    EXPECT_EQ(first->name(), QStringLiteral("Chain 1"));
    EXPECT_EQ(second->name(), QStringLiteral("Chain 2"));
    EXPECT_TRUE(first->deletable());
    // An empty chain is allowed here, while addSavedChain() refuses one.
    EXPECT_FALSE(first->hasAssetSnapDict());
    // Two chains but one list: the second call files into the list that the first one made.
    ASSERT_EQ(lib.favorites().size(), 1);
    EXPECT_TRUE(lib.favorites().constFirst()->lockContainsObject(first));
}
