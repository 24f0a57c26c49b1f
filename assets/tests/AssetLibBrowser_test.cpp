// A library page's lists and commands without its widgets: the category rows, search, the
// favourite drop (only the library's own assets by id) and the edits with their saved file.
#include "assets/AssetLibBrowser.h"
#include "platform/foundation/PLPropertyList.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Three found effects (two categories) and a saved chain, over a file in a fresh folder.
class TestLib : public AssetTypeController {
public:
    // The tests in this file use this controller in place of a full library. loadAssets builds the
    // assets in memory, loadLib lays the saved favourite lists over them, and saveLib writes the
    // file at path.
    explicit TestLib(const QString& path) : AssetTypeController(path, QString(), "TestLibChanged") {}
    void loadAssets() override
    {
        // Every load builds new AssetRef objects, so a pointer from one TestLib cannot be compared
        // with an asset of another; across loads the tests compare names.
        QList<AssetRef::Ptr> found;
        // The effects come out of name order so that sorting shows. Sharpen has BLUR in its
        // description but not in its name, which lets one search word tell the name and
        // description modes apart.
        for (auto [name, desc, cat] : {std::tuple{"Glow", "soft light", "Light"}, std::tuple{"Blur", "gaussian", "Blur"},
                                       std::tuple{"Sharpen", "crisp BLUR inverse", "Blur"}}) {
            auto a = AssetRef::createWithType(AssetRef::ClassEffect);
            a->setName(s(name));
            a->setFxDescription(s(desc));
            a->addCategory(s(cat));
            found << a;
        }
        auto chain = AssetRef::createWithType(AssetRef::VidFXChain);
        chain->setName(s("Chain 1"));
        // The chain is marked deletable and the effects are not. The rename and delete tests rely
        // on this difference.
        chain->setDeletable(true);
        found << chain;
        rawAssets_.lockReplaceWithObjectsFromArray(found);
        // Lists from an earlier load would otherwise still be there when loadLib overlays those
        // from the file.
        favorites_.lockRemoveAllObjects();
        // This comes last because the overlay looks up saved names among the assets, so they must
        // already be in rawAssets_.
        loadLib();
    }
    void loadLib() override
    {
        const QVariantMap lib = readLibraryFile();
        // The file keeps a favourite list as asset names; the lookup turns a name back into the
        // asset built by this load.
        overlayFavorites(lib, [this](const QString& n) { return assetWithName(n); }, false);
        // The expected lists below count on name order: Blur, Chain 1, Glow, Sharpen.
        sortAssetsByName();
    }
    bool saveLib() const override { return writeLibraryFile(true, "test"); }
    void madeCurrent() override {}
};

QStringList names(const QList<AssetRef::Ptr>& list)
{
    QStringList out;
    for (const auto& a : list)
        out << a->name();
    return out;
}

// A divider has an entry of its own here, so an index into this list is also the row number that
// selectRow and dropOnRow take.
QStringList rowTexts(const AssetLibBrowser& b)
{
    QStringList out;
    for (const auto& r : b.rows())
        out << (r.kind == AssetLibBrowser::Divider ? s("---") : r.text);
    return out;
}

class LibBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs against
        // a library without a folder.
        ASSERT_TRUE(dir.isValid());
        lib = std::make_unique<TestLib>(dir.filePath(s("lib")));
        lib->loadAssets();
        browser = std::make_unique<AssetLibBrowser>(lib.get());
    }
    // Reads the file from disk instead of asking the library, so a test using it proves that the
    // command saved its edit.
    QVariantMap savedFavorites() const
    {
        return PLPropertyList::readFile(dir.filePath(s("lib"))).toMap().value(s("favorites")).toMap();
    }
    // Gives the first favourite row, or -1 when there is none. With one list that is row 5: rows 0
    // to 3 are the fixed ones and row 4 is the divider.
    int favoriteRow() const
    {
        for (int r = 0; r < browser->rows().size(); ++r)
            if (browser->rows().at(r).kind == AssetLibBrowser::Favorite)
                return r;
        return -1;
    }
    // The order of these members matters. They are destroyed in reverse, so the browser goes
    // before the library it points to, and the folder is removed last.
    QTemporaryDir dir;
    std::unique_ptr<TestLib> lib;
    std::unique_ptr<AssetLibBrowser> browser;
};

TEST_F(LibBrowser, RowsGroupFavoritesAndCategoriesBetweenDividersAndDividersAreNotSelectable)
{
    // Without favourites the two dividers at rows 4 and 5 touch, which puts the categories Blur
    // and Light at rows 6 and 7.
    EXPECT_EQ(rowTexts(*browser), (QStringList{s("Everything"), s("All FX"), s("All Chains"), s("All Enabled"), s("---"),
                                               s("---"), s("Blur"), s("Light")}));
    EXPECT_EQ(names(browser->filteredAssets()), (QStringList{s("Blur"), s("Chain 1"), s("Glow"), s("Sharpen")}));
    const struct {
        int row;
        QStringList shown;
    } cases[] = {
        {1, {s("Blur"), s("Glow"), s("Sharpen")}},
        {2, {s("Chain 1")}},
        {6, {s("Blur"), s("Sharpen")}},
        {7, {s("Glow")}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(browser->selectRow(c.row));
        EXPECT_EQ(names(browser->filteredAssets()), c.shown) << c.row;
    }
    // A divider and a row past the end are both refused, and the selection must stay on row 7,
    // where the loop left it.
    EXPECT_FALSE(browser->selectRow(4));
    EXPECT_FALSE(browser->selectRow(99));
    EXPECT_EQ(browser->selectedRow(), 7);

    // The new list takes row 5 between the dividers, so Light moves from row 7 to row 8. A
    // selection kept as a bare number would now point at Blur.
    browser->createNewFavorite();
    EXPECT_EQ(rowTexts(*browser).mid(4, 3), (QStringList{s("---"), s("Favorite 1"), s("---")}));
    EXPECT_EQ(browser->rows().at(browser->selectedRow()).text, s("Light")) << "the selection follows its row";
    EXPECT_TRUE(savedFavorites().contains(s("Favorite 1")));
}

TEST_F(LibBrowser, SearchModesMatchNameDescriptionOrBothIgnoringCase)
{
    // Mode 7 is not one of the search modes: with a text it matches nothing, while an empty text
    // shows the whole list whatever the mode. The asset Blur drops out of the description search
    // because its own description is "gaussian".
    const struct {
        const char* text;
        int mode;
        QStringList shown;
    } cases[] = {
        {"blur", AssetLibBrowser::NameOrDescription, {s("Blur"), s("Sharpen")}},
        {"blur", AssetLibBrowser::NameOnly, {s("Blur")}},
        {"BLUR", AssetLibBrowser::DescriptionOnly, {s("Sharpen")}},
        {"blur", 7, {}},
        {"", 7, {s("Blur"), s("Chain 1"), s("Glow"), s("Sharpen")}},
    };
    for (const auto& c : cases) {
        browser->setFilter(s(c.text), c.mode);
        EXPECT_EQ(names(browser->filteredAssets()), c.shown) << c.text << " " << c.mode;
    }
    // Enabling and disabling touch only the shown assets.
    browser->setFilter(s("blur"), AssetLibBrowser::NameOnly);
    // The filter leaves just Blur on show. Sharpen shares its category but is hidden, so it must
    // stay enabled.
    browser->setShownEnabled(false);
    EXPECT_FALSE(lib->assetWithName(s("Blur"))->enabled());
    EXPECT_TRUE(lib->assetWithName(s("Sharpen"))->enabled());
}

TEST_F(LibBrowser, ADropOnAFavoriteAddsOnlyTheLibrarysOwnAssetsByIDAndEachOnce)
{
    browser->createNewFavorite();
    const int fav = favoriteRow();
    ASSERT_EQ(fav, 5);
    const auto glow = lib->assetWithName(s("Glow"));
    const auto blur = lib->assetWithName(s("Blur"));

    // A look-alike of Glow with an id the library does not hold, made by another program.
    auto stranger = AssetRef::createWithType(AssetRef::ClassEffect);
    stranger->setName(s("Glow"));
    // These two maps carry an id in a form that must not match: a text, and a negative integer
    // that would become a huge number if read as unsigned.
    QCborMap forged;
    forged.insert(s("uniqueID"), s("1"));
    QCborMap huge;
    huge.insert(s("uniqueID"), qint64(-1));
    // The payloads run from no bytes and broken CBOR to well-formed CBOR with an unknown id, an
    // odd id or no id.
    const QByteArray foreign[] = {
        QByteArray(), QByteArray("not cbor at all"), AssetLibBrowser::dragArchive({stranger}),
        QCborValue(forged).toCbor(), QCborValue(huge).toCbor(), QCborValue(QCborArray{1, 2, s("x")}).toCbor(),
    };
    for (const QByteArray& bytes : foreign) {
        EXPECT_FALSE(browser->dropOnRow(fav, bytes));
        EXPECT_TRUE(browser->rows().at(fav).favorite->lockCreateArrayCopy().isEmpty());
    }

    EXPECT_FALSE(browser->dropOnRow(0, AssetLibBrowser::dragArchive({glow}))) << "only favourite rows take drops";
    EXPECT_FALSE(browser->dropOnRow(4, AssetLibBrowser::dragArchive({glow})));
    // The archive names four assets, but the stranger is dropped and the second Glow adds nothing.
    // The result is true because something was added; a drop that adds nothing gives false.
    EXPECT_TRUE(browser->dropOnRow(fav, AssetLibBrowser::dragArchive({glow, stranger, blur, glow})));
    EXPECT_FALSE(browser->dropOnRow(fav, AssetLibBrowser::dragArchive({glow}))) << "already held";
    const auto held = browser->rows().at(fav).favorite->lockCreateArrayCopy();
    // Glow was dropped first, yet the list comes back in name order.
    EXPECT_EQ(names(held), (QStringList{s("Blur"), s("Glow")}));
    EXPECT_EQ(held.at(1), glow) << "the library's own asset, not a decoded copy";
    EXPECT_EQ(savedFavorites().value(s("Favorite 1")).toStringList(), (QStringList{s("Blur"), s("Glow")}));

    // The next load keeps the list.
    TestLib again(dir.filePath(s("lib")));
    again.loadAssets();
    ASSERT_TRUE(again.favoriteNamed(s("Favorite 1")));
    EXPECT_EQ(names(again.favoriteNamed(s("Favorite 1"))->lockCreateArrayCopy()), (QStringList{s("Blur"), s("Glow")}));
}

TEST_F(LibBrowser, DuplicatesNumberTheirCopiesAndJoinTheOriginalsFavorites)
{
    browser->createNewFavorite();
    const int fav = favoriteRow();
    const auto glow = lib->assetWithName(s("Glow"));
    ASSERT_TRUE(browser->dropOnRow(fav, AssetLibBrowser::dragArchive({glow})));
    // Both calls copy the original, not the earlier copy. The first gets the plain suffix, and the
    // second is numbered 2 because "Glow.copy" is taken.
    const auto first = browser->duplicate({glow});
    const auto second = browser->duplicate({glow});
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(first.at(0)->name(), s("Glow.copy"));
    EXPECT_EQ(second.at(0)->name(), s("Glow.copy 2"));
    EXPECT_TRUE(second.at(0)->deletable());
    EXPECT_EQ(names(lib->favoriteNamed(s("Favorite 1"))->lockCreateArrayCopy()),
              (QStringList{s("Glow"), s("Glow.copy"), s("Glow.copy 2")}));

    // Deleting: only deletable assets go, from the favourites too.
    browser->deleteAssets({glow, first.at(0)});
    EXPECT_TRUE(lib->assetWithName(s("Glow")));
    EXPECT_FALSE(lib->assetWithName(s("Glow.copy")));
    EXPECT_EQ(names(lib->favoriteNamed(s("Favorite 1"))->lockCreateArrayCopy()), (QStringList{s("Glow"), s("Glow.copy 2")}));
    // The next two commands act on the selected favourite, so its row has to be selected first.
    ASSERT_TRUE(browser->selectRow(favoriteRow()));
    browser->removeFromSelectedFavorite({glow});
    EXPECT_EQ(names(browser->filteredAssets()), (QStringList{s("Glow.copy 2")}));
    browser->deleteSelectedFavorite();
    EXPECT_FALSE(lib->favoriteNamed(s("Favorite 1")));
    EXPECT_TRUE(lib->assetWithName(s("Glow.copy 2"))) << "the list's assets stay";
}

// Records, at every save, whether the library held two assets of one name.
class SaveWatchLib : public TestLib {
public:
    using TestLib::TestLib;
    bool saveLib() const override
    {
        const QStringList held = names(assets());
        // A set drops repeats, so three names with one used twice give a set of two. The check
        // runs before the base class writes, and the flag is mutable because saveLib is const.
        if (QSet<QString>(held.begin(), held.end()).size() != held.size())
            savedTwoOfOneName = true;
        return TestLib::saveLib();
    }
    mutable bool savedTwoOfOneName = false;
};

TEST(LibBrowserDuplicate, NoSaveEverHoldsTwoAssetsOfOneName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SaveWatchLib lib(dir.filePath(s("lib")));
    lib.loadAssets();
    AssetLibBrowser browser(&lib);
    const auto glow = lib.assetWithName(s("Glow"));
    browser.duplicate({glow});
    // This call is the critical one. "Glow.copy" exists by now, so a save made after adding the
    // new copy but before numbering it would see that name twice.
    const auto second = browser.duplicate({glow});
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second.at(0)->name(), s("Glow.copy 2"));
    EXPECT_FALSE(lib.savedTwoOfOneName);
}

TEST_F(LibBrowser, RenamesInUseEmptyOrOfFoundAssetsAreRefused)
{
    const auto chain = lib->assetWithName(s("Chain 1"));
    const auto glow = lib->assetWithName(s("Glow"));
    EXPECT_FALSE(browser->renameAsset(chain, s("Glow")));
    EXPECT_FALSE(browser->renameAsset(chain, s("  ")));
    EXPECT_FALSE(browser->renameAsset(glow, s("Shine"))) << "a found effect keeps its name";
    // The same chain takes a free name, so the refusals above were due to the names and not to the
    // asset.
    EXPECT_TRUE(browser->renameAsset(chain, s("Live")));
    EXPECT_EQ(chain->name(), s("Live"));
    const auto one = browser->createNewFavorite();
    const auto two = browser->createNewFavorite();
    EXPECT_FALSE(browser->renameFavorite(two, s("Favorite 1")));
    EXPECT_TRUE(browser->renameFavorite(two, s("Show")));
    EXPECT_TRUE(savedFavorites().contains(s("Show")));
    // The refused rename must not have touched the list that already holds the name.
    EXPECT_EQ(one->name(), s("Favorite 1"));
}

} // namespace
