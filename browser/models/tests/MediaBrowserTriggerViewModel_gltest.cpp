// The clip grid's trigger road onto real layers of the main canvas: the layer entries come from
// the canvas's layer taps and triggers end in the layers' file players.
#include "browser/models/MediaBrowserTriggerViewModel.h"

#include "browser/models/tests/MBGridFixtures.h"
#include "render/layers/tests/LayerTestFixture.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

namespace {

class MBGridOnLayers : public LayerFixture {};

TEST_F(MBGridOnLayers, TriggersReachTheNamedOrCurrentLayerAndEjectsEmptyThem)
{
    const auto a = makeLayer(QStringLiteral("Grid A"));
    const auto b = makeLayer(QStringLiteral("Grid B"));
    canvas->insertLayers({a, b}, 0, nullptr);
    for (const auto& l : {a, b})
        playerOf(l)->setPlayerSize(QSizeF(16, 9));
    const PLFilePtr red = PLGeneratedPictureFile::create(PLGeneratedPictureFile::solid, Qt::red);
    const PLFilePtr blue = PLGeneratedPictureFile::create(PLGeneratedPictureFile::solid, Qt::blue);
    const auto page = std::make_shared<MBTestFolder>(QStringLiteral("Page"));
    page->setClips({red, blue});
    const auto pages = std::make_shared<MBTestFolder>(QStringLiteral("Pages"), PLFile::typePageController);
    pages->setClips({page});

    const auto model = MediaBrowserTriggerViewModel::create();
    model->setPageController(pages);
    model->awakeFromNib();
    model->setCurrentDirectoryFile(page);
    QStringList names;
    for (const auto& item : model->layersArray())
        names.append(item->itemName());
    EXPECT_TRUE(names.contains("Grid A") && names.contains("Grid B")) << names.join(", ").toStdString();

    model->triggerFile(red, true, QString(), QStringLiteral("Grid B"));
    EXPECT_TRUE(settleOn(playerOf(b), red));
    model->layerPopUpButton()->selectItemWithTitle(QStringLiteral("Grid A"), true);
    ASSERT_EQ(model->currentLayerName(), "Grid A");
    model->triggerFile(blue);
    EXPECT_TRUE(settleOn(playerOf(a), blue));

    // Parked until the button releases it, then on the layer.
    model->setQuantizationMode(1);
    model->triggerFile(red);
    EXPECT_TRUE(settleOn(playerOf(a), blue));
    EXPECT_TRUE(model->triggerFilesInQueueOnLayerNamed(QString()));
    EXPECT_TRUE(settleOn(playerOf(a), red));

    model->setQuantizationMode(0);
    model->ejectLayersWithEventPath(QString());
    EXPECT_TRUE(settleOn(playerOf(a), nullptr));
    EXPECT_TRUE(settleOn(playerOf(b), nullptr));

    // The current layer's deletion clears the target.
    canvas->deleteAllLayers();
    a->prepareToBeDeleted();
    EXPECT_TRUE(model->currentLayerName().isEmpty());
    model->prepareToBeDeleted();
}

}   // namespace
