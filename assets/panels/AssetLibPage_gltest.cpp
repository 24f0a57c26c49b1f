// The page's widgets over a small library: drops on the category list (foreign data, a fixed row,
// a favourite row), the check box of a row, and a drag out of the asset list.
#include "assets/panels/AssetLibPage.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

class PageLib : public AssetTypeController {
public:
    PageLib() : AssetTypeController(QString(), QString(), "PageLibChanged") {}
    void loadAssets() override
    {
        QList<AssetRef::Ptr> found;
        for (const char* n : {"Blur", "Glow"}) {
            auto a = AssetRef::createWithType(AssetRef::ClassEffect);
            a->setName(s(n));
            found << a;
        }
        rawAssets_.lockReplaceWithObjectsFromArray(found);
    }
    void loadLib() override {}
    bool saveLib() const override { return true; }
    void madeCurrent() override {}
};

QPoint centreOfRow(QListWidget* list, int row)
{
    return list->visualItemRect(list->item(row)).center();
}

bool drop(QListWidget* list, int row, QMimeData* data)
{
    const QPoint at = centreOfRow(list, row);
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    QDropEvent e(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &e);
    return e.isAccepted();
}

QStringList shown(QListWidget* list)
{
    QStringList out;
    for (int r = 0; r < list->count(); ++r)
        out << list->item(r)->text();
    return out;
}

TEST(AssetLibPageGL, OnlyTheLibrarysOwnAssetsDropOntoAFavoriteRowAndChecksSetTheEnabledFlag)
{
    PageLib lib;
    lib.loadAssets();
    AssetLibPage page(&lib, s("Test"));
    page.resize(600, 400);
    page.show();
    page.browser().createNewFavorite();
    page.reload();
    QListWidget* cats = page.categoryList();
    ASSERT_EQ(cats->item(5)->text(), s("Favorite 1"));
    const auto glow = lib.assetWithName(s("Glow"));

    QMimeData foreign;
    foreign.setData(s(AssetRef::kDragType), QByteArrayLiteral("\xa1\x61x\x01"));
    drop(cats, 5, &foreign);   // taken, and adds nothing
    QMimeData text;
    text.setText(s("Glow"));
    EXPECT_FALSE(drop(cats, 5, &text));
    std::unique_ptr<QMimeData> own(AssetRef::createMimeData({glow}));
    EXPECT_FALSE(drop(cats, 0, own.get())) << "a fixed row takes no drop";
    EXPECT_TRUE(lib.favoriteNamed(s("Favorite 1"))->lockCreateArrayCopy().isEmpty());
    EXPECT_TRUE(drop(cats, 5, own.get()));
    EXPECT_EQ(lib.favoriteNamed(s("Favorite 1"))->lockCreateArrayCopy(), QList<AssetRef::Ptr>{glow});

    // Unchecking a row disables its asset; the rebuild waits for the list's signal to return.
    QListWidget* assets = page.assetList();
    ASSERT_EQ(shown(assets), (QStringList{s("Blur"), s("Glow")}));
    assets->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(glow->enabled());
    QApplication::processEvents();
    EXPECT_EQ(assets->item(1)->checkState(), Qt::Unchecked);

    // A row drags out as the library's drag data, which names the row's own asset.
    assets->clearSelection();
    assets->item(0)->setSelected(true);
    std::unique_ptr<QMimeData> dragged(assets->model()->mimeData({assets->model()->index(0, 0)}));
    ASSERT_TRUE(dragged);
    const auto back = AssetRef::assetFromMimeData(dragged.get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->uniqueID(), lib.assetWithName(s("Blur"))->uniqueID());

    // The compile-log button serves one selected shader that did not compile.
    auto* showLog = page.findChild<QPushButton*>(s("showCompileLog"));
    ASSERT_TRUE(showLog);
    EXPECT_FALSE(showLog->isEnabled());
    lib.assetWithName(s("Blur"))->setCompilerErr(true);
    page.reload();
    assets->item(0)->setSelected(true);
    EXPECT_TRUE(showLog->isEnabled());
    assets->item(1)->setSelected(true);
    EXPECT_FALSE(showLog->isEnabled()) << "two rows";

    // The search field filters as it is typed.
    page.searchField()->setText(s("gl"));
    EXPECT_EQ(shown(assets), QStringList{s("Glow")});
}

} // namespace
