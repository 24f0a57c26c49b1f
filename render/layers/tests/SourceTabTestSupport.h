#pragma once
// What the source tab's tests and its panel's tests share: a named source layer with its tab, a
// still picture to load, and a load that waits until the tab heard of it.
#include "media/library/PLFile.h"
#include "media/players/FilePlayer.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/testing/PLWaitFor.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerSrcController.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class SourceTabFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        layer = Layer::create();
        ASSERT_TRUE(layer);
        layer->setLayerName(QStringLiteral("Clip Layer"));
        tab = layer->srcController();
        ASSERT_TRUE(tab);
    }

    void TearDown() override { layer->prepareToBeDeleted(); }

    // Loads and waits until the player has settled the file and the tab heard of it.
    bool loadAndWait(const std::shared_ptr<PLFile>& file)
    {
        tab->loadFile(file);
        const bool ok = PLWaitFor([&] {
            return tab->filePlayer()->settledFile() == file && !tab->filePlayer()->busy()
                   && tab->filePlayer()->sourceLoadingCount() == 0 && tab->controllerTabTitle().endsWith(QStringLiteral(" Src"));
        });
        QCoreApplication::processEvents();   // the tab hears of the load on the main thread
        return ok;
    }

    std::shared_ptr<PLFile> imageFile()
    {
        const QString path = dir.filePath(QStringLiteral("still picture.png"));
        QImage image(64, 48, QImage::Format_ARGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(path));
        auto file = std::make_shared<PLFile>();
        file->setType(PLFile::typeImage);
        file->setFilePath(path);
        file->setFileName(QStringLiteral("still picture.png"));
        return file;
    }

    static double maxSide() { return double(RenderProperties::global().max2DTextureSize()); }

    QTemporaryDir dir;
    std::shared_ptr<Layer> layer;
    std::shared_ptr<LayerSrcController> tab;
};
