// The generator players' panel in a layer's source panel: the holder's controls in the scroll
// area, the preset and inspect buttons bound to the player's items, and a shader's compile error.
#include "media/players/panels/MediaPlayerGeneratorPanel.h"

#include "app/canvas/Canvas.h"
#include "hosts/tests/ISFHolderTestSupport.h"
#include "media/library/PLFile.h"
#include "media/players/FilePlayer.h"
#include "media/players/MediaPlayerCI.h"
#include "media/players/MediaPlayerISF.h"
#include "media/players/panels/FilePlayerPanel.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/builder/ISFCompilerErrorElementView.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Runs a file player with its source panel and checks that the Core Image and ISF kinds show their
// holder's controls. The fixture builds the player first and the panel on top of it, and each test
// reaches the panel of one kind through kindPanel. Changes are made on the player's side, by
// setting a filter or loading a file, and the tests then wait until the matching view turns up.
// This shader has a valid, empty input list but uses an undeclared name, so it parses and then
// fails to compile.
const char* kBroken = R"J(/*{ "INPUTS": [] }*/
void main() { gl_FragColor = vec4(undefinedThing); }
)J";

// Every test gets a fresh player and panel on top of the shader directory that the base class
// prepares, so the base is set up first and torn down last.
class GeneratorPanel : public ISFShaderDirTest {
protected:
    void SetUp() override
    {
        ISFShaderDirTest::SetUp();
        UIItemsSetUp::classSetUp();
        Canvas::initialize();
        player = FilePlayer::create();
        // create hands back a raw pointer, which this unique_ptr owns from here on.
        panel.reset(FilePlayerPanel::create(player));
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override
    {
        // The panel shows items that belong to the player, so it is destroyed before the player is
        // told to shut down.
        panel.reset();
        player->prepareToBeDeleted();
        ISFShaderDirTest::TearDown();
    }
    MediaPlayerGeneratorPanel* kindPanel(qint64 type) const
    {
        // The cast gives null when there is no panel for the type or it is of another class, so
        // callers check the result before using it.
        return dynamic_cast<MediaPlayerGeneratorPanel*>(panel->panelForSourceType(type));
    }

    std::shared_ptr<FilePlayer> player;
    std::unique_ptr<FilePlayerPanel> panel;
};

} // namespace

TEST_F(GeneratorPanel, BothKindsHaveAPanelWithTheirBuilderAndButtons)
{
    for (qint64 type : {MediaSourceType::coreImage, MediaSourceType::isf}) {
        auto* p = kindPanel(type);
        ASSERT_NE(p, nullptr) << type;
        ASSERT_NE(p->builderView(), nullptr) << type;
        EXPECT_EQ(p->scrollView()->widget(), p->builderView()) << type;
        // The link has to hold both ways: the scroll area contains the builder view, and the
        // builder view knows its scroll area.
        EXPECT_EQ(p->builderView()->scrollView(), p->scrollView()) << type;
        EXPECT_EQ(p->presetButtons().size(), 4) << type;
        ASSERT_NE(p->inspectButton(), nullptr) << type;
    }
    // The buttons show the player's items.
    auto ci = std::dynamic_pointer_cast<MediaPlayerCI>(player->srcCI());
    ASSERT_TRUE(ci);
    auto* p = kindPanel(MediaSourceType::coreImage);
    EXPECT_EQ(p->builderView()->builder(), ci->filterHolder()->uiBuilder());
    // The first of the four preset buttons is the plus button; a different order in the panel
    // would fail here.
    EXPECT_EQ(p->presetButtons().first()->myObject(), ci->localPresetItem()->plusButtonObject());
    EXPECT_EQ(p->inspectButton()->myObject(), ci->inspectUIButton());
}

TEST_F(GeneratorPanel, AFilterShowsItsControls)
{
    auto ci = std::dynamic_pointer_cast<MediaPlayerCI>(player->srcCI());
    ci->filterHolder()->setFilter(CIFilter::filterWithName(QStringLiteral("CICrop")));
    auto* view = kindPanel(MediaSourceType::coreImage)->builderView();
    const auto item = ci->filterHolder()->uiBuilder()->elementForKey(QStringLiteral("inputRectangle"));
    ASSERT_TRUE(item);
    // The item exists as soon as the filter is set, but its view may follow later, so the test
    // waits for it.
    EXPECT_TRUE(PLWaitFor([&] { return view->viewForItem(item.get()) != nullptr; }));
}

TEST_F(GeneratorPanel, AShaderThatDoesNotCompileShowsItsErrorInTheSourcePanel)
{
    auto file = std::make_shared<PLFile>();
    file->setFilePath(write("Broken.fs", kBroken));
    file->setFileName(QStringLiteral("Broken.fs"));
    file->setType(PLFile::typeISFGenerator);
    file->setStatus(PLFile::statusLoaded);
    player->loadFile(file);
    // A settled file alone is not enough: the player must also have stopped being busy before its
    // panel is looked at.
    ASSERT_TRUE(PLWaitFor([&] { return player->settledFile() == file && !player->busy(); }));
    ASSERT_TRUE(PLWaitFor([&] { return panel->shownPlayerPanel() == kindPanel(MediaSourceType::isf); }));
    auto isf = std::dynamic_pointer_cast<MediaPlayerISF>(player->srcISF());
    std::shared_ptr<UIBuilderItem> error;
    ASSERT_TRUE(PLWaitFor([&] {
        error = isf->filterHolder()->uiBuilder()->elementForKey(QString::fromLatin1(UIBuilder::kISFCompilerErrorElementKey));
        return error != nullptr;
    }));
    ISFCompilerErrorElementView* shown = nullptr;
    ASSERT_TRUE(PLWaitFor([&] {
        // Until a view of the expected class exists the cast leaves shown null, which keeps the
        // wait going.
        shown = dynamic_cast<ISFCompilerErrorElementView*>(kindPanel(MediaSourceType::isf)->builderView()->viewForItem(error.get()));
        return shown != nullptr;
    }));
    // The message has to name the undeclared identifier from kBroken, so a general failure text
    // would not pass.
    EXPECT_TRUE(shown->shownMessage().contains(QStringLiteral("undefinedThing"))) << shown->shownMessage().toStdString();
}
