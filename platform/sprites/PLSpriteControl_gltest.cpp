/*
 * Checks that a control built from an archive has its cell decoded and its tag applied before a
 * derived constructor body runs. KeyControl records both there, and the test compares them and the
 * enabled state for a full and an empty archive. A plain control must still own a cell, one that
 * has decoded nothing.
 */
#include "platform/sprites/PLSpriteControl.h"

#include <gtest/gtest.h>

namespace {

struct KeyCell : PLSpriteControlCell {
    QString key;
    void decodeOwnKeys(const QVariantMap& archive) override { key = archive.value(QStringLiteral("key")).toString(); }
};

// Reads its cell in its own constructor, as the UI-item controls do.
struct KeyControl : PLSpriteControl {
    QString keyAtConstruction;
    // Starts at -1 so that a tag of 0 proves the constructor body read it.
    int tagAtConstruction = -1;
    explicit KeyControl(const QVariantMap& archive)
        : PLSpriteControl(archive, std::make_unique<KeyCell>())
    {
        keyAtConstruction = cellAs<KeyCell>()->key;
        tagAtConstruction = tag();
    }
};

} // namespace

TEST(PLSpriteControl, CellIsDecodedBeforeTheSubclassConstructs)
{
    struct Case { const char* what; QVariantMap archive; QString key; int tag; bool enabled; };
    const Case cases[] = {
        {"all keys", {{"tag", 4}, {"enabled", false}, {"key", "k"}}, "k", 4, false},
        {"none: enabled stays", {}, "", 0, true},
    };
    for (const Case& c : cases) {
        KeyControl control(c.archive);
        EXPECT_EQ(control.keyAtConstruction, c.key) << c.what;
        EXPECT_EQ(control.tagAtConstruction, c.tag) << c.what;
        EXPECT_EQ(control.isEnabled(), c.enabled) << c.what;
    }
    PLSpriteControl plain;
    ASSERT_NE(plain.cell(), nullptr);
    EXPECT_FALSE(plain.cell()->decoded());
    // Holds without a size too, where the multiplier falls back to 1.
    EXPECT_GT(plain.localToBackingBoundsMultiplier(), 0);
}
