// The eye button of a layer's tabs: one picture or two by the tap names it is given, and its
// "Open in Preview" buttons ask for a Preview of that side's tap.
#include "render/layers/panels/LayerTabPreviewEye.h"

#include "analysis/PreviewPopoverButton.h"
#include "render/layers/LayerSeams.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

TEST(LayerTabPreviewEye, ShowsOneOrTwoPicturesAndOpensThePreviewOfEachSide)
{
    QStringList asked;
    LayerSeams::openPreviewForLayerNamed.set([&](const QString& name) { asked.append(name); });
    struct Case {
        const char* what;
        QStringList names;
        int clicked;
        bool two, secondButton;
        QStringList expected;
    };
    const Case cases[] = {
        {"a source tab: its output", {"Layer 1"}, 0, false, false, {"Layer 1"}},
        {"an effects tab, before", {"Layer 1 (Pre-FX)", "Layer 1"}, 0, true, true, {"Layer 1 (Pre-FX)"}},
        {"an effects tab, after", {"Layer 1 (Pre-FX)", "Layer 1"}, 1, true, true, {"Layer 1"}},
        {"a layer without a name: nothing", {}, 0, false, false, {}},
    };
    for (const Case& c : cases) {
        asked.clear();
        QWidget content;
        content.resize(300, 120);
        content.show();
        auto* eye = new LayerTabPreviewEye(&content, [&] { return c.names; }, [] { return nullptr; });
        PreviewPopoverButton* button = eye->button();
        ASSERT_TRUE(button) << c.what;
        button->click();   // a performer's click: the button toggles, then opens
        QCoreApplication::processEvents();
        ASSERT_TRUE(button->popoverOpen()) << c.what;
        EXPECT_TRUE(button->isChecked()) << c.what;
        EXPECT_EQ(button->twoPreviews(), c.two) << c.what;
        EXPECT_EQ(button->openInPreviewButton(1)->isVisible(), c.secondButton) << c.what;
        button->openInPreviewClicked(c.clicked);
        EXPECT_EQ(asked, c.expected) << c.what;
        EXPECT_FALSE(button->popoverOpen()) << c.what;
        eye->tearDown();
    }
    LayerSeams::openPreviewForLayerNamed.set([](const QString&) {});
}
