// The compile-error element as the builder makes it: alone under its key, its button centred, and
// no reveal without a failed shader or once torn down.
#include "ui/builder/models/ISFCompilerErrorElement.h"
#include "ui/builder/models/UIBuilder.h"

#include <gtest/gtest.h>

TEST(ISFCompilerErrorElement, TheBuilderMakesItUnderItsKeyOnce)
{
    const auto builder = UIBuilder::create();
    const auto e = builder->createISFCompilerErrorElement();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key(), QStringLiteral("kUIBuilderISFCompilerErrorElementKey"));
    EXPECT_EQ(e->title(), QStringLiteral("kUIBuilderISFCompilerErrorElementKey"));
    EXPECT_EQ(builder->elementForKey(e->key()), e);
    EXPECT_EQ(builder->createISFCompilerErrorElement(), nullptr);   // the key is taken
    EXPECT_EQ(builder->itemCount(), 1);
    builder->clearInterface();
    EXPECT_TRUE(e->deleted());
    EXPECT_EQ(builder->itemCount(), 0);
}

TEST(ISFCompilerErrorElement, ButtonSitsCentredAndRevealsOnlyAFailedShader)
{
    EXPECT_EQ(ISFCompilerErrorElement::buttonFrameInBounds(QRectF(0, 0, 300, 50)), QRectF(136.5, 11.5, 27, 27));
    const auto e = ISFCompilerErrorElement::create();
    EXPECT_TRUE(e->logFileToReveal().isEmpty());
    EXPECT_FALSE(e->buttonClicked());
    e->setFailedAssetURL(QStringLiteral("/x/Broken.fs"));
    e->setErrorMessage(QStringLiteral("why"));
    EXPECT_EQ(e->failedAssetURL(), QStringLiteral("/x/Broken.fs"));
    EXPECT_EQ(e->errorMessage(), QStringLiteral("why"));
    e->prepareToBeDeleted();
    EXPECT_FALSE(e->buttonClicked());
}
