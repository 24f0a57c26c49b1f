// The quad colours' theme panel: a picked colour reaches the colour manager the editors and the
// compositor draw with, and the editors hear of it.
#include "render/layers/panels/CompositeeQuadColorPanel.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLObserverToken.h"
#include "render/layers/CompositeeQuad.h"
#include "render/layers/CompositeeQuadColorManager.h"
#include "render/layers/CompositeeQuadSpriteView.h"

#include <gtest/gtest.h>

TEST(CompositeeQuadColorPanel, APickedColourReachesTheManagerAndRedrawsTheEditors)
{
    auto* panel = CompositeeQuadColorPanel::mainInstance();
    const auto manager = CompositeeQuad::_compQuadColorManager();
    auto* well = panel->control<ThemeColorManager::ColorWell>(QStringLiteral("glInspVertexColorWell"));
    ASSERT_NE(well, nullptr);
    EXPECT_EQ(well->color(), manager->outputInspVertexColor());

    int posts = 0;
    PLObserverToken token(NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(CompositeeQuadColorManager::kRedrawNotification), nullptr, [&](const PLNotification&) { ++posts; }));
    const auto editor = CompositeeQuadSpriteView::create();
    editor->takeNeedsRender();
    const QColor green(0, 200, 0);
    well->setColor(green, true);
    EXPECT_EQ(manager->outputInspVertexColor(), green);
    EXPECT_EQ(CompositeeQuad::_compQuadColorDict().value("outputInspVertexColor").value<QColor>(), green);
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(editor->takeNeedsRender());
    // The other colours stay.
    EXPECT_NE(manager->vertexColor(), green);
    // An invalid colour is not stored and not announced.
    EXPECT_FALSE(manager->setColorForKey(QStringLiteral("vertexColor"), QColor()));
    EXPECT_FALSE(manager->setColorForKey(QStringLiteral("noSuchColor"), green));
    EXPECT_EQ(posts, 1);
}
