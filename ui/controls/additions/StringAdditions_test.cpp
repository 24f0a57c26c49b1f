#include "ui/controls/additions/StringAdditions.h"

#include <gtest/gtest.h>

TEST(StringAdditions, DeletingPrependedWhitespaces)
{
    EXPECT_EQ(stringByDeletingPrependedWhitespaces(QStringLiteral("\t Layer 2 ")), QStringLiteral("Layer 2 "));
    EXPECT_EQ(stringByDeletingPrependedWhitespaces(QStringLiteral("\nLayer")), QStringLiteral("\nLayer"));
    EXPECT_EQ(stringByDeletingPrependedWhitespaces(QStringLiteral(" \t ")), QString(""));
    EXPECT_EQ(stringByDeletingPrependedWhitespaces(QStringLiteral("Cam")), QStringLiteral("Cam"));
}
