/*
 * Checks the cell's two-step decoding without building a control. OwnCell records what the base
 * had ready when its hook ran, and each case compares that record, the final tag and the own keys.
 * A case may decode an earlier archive first, to show that nothing of it remains in the base.
 */
#include "platform/sprites/PLSpriteControl.h"

#include <gtest/gtest.h>

namespace {

// Keeps "key" and "triggerOnMain", and notes what the base had decoded when its turn came.
struct OwnCell : PLSpriteControlCell {
    QVariantMap coderDict;
    bool baseDecodedFirst = false;
    // Neither a default nor a case's value, so a hook that never ran shows up.
    int tagSeen = -1;
    std::optional<bool> enabledSeen;
    void decodeOwnKeys(const QVariantMap& archive) override
    {
        baseDecodedFirst = decoded();
        tagSeen = tag();
        enabledSeen = enabled();
        copyIfPresent(coderDict, archive, QStringLiteral("key"));
        copyIfPresent(coderDict, archive, QStringLiteral("triggerOnMain"));
    }
};

} // namespace

TEST(PLSpriteControlCell, DecodesBaseKeysBeforeTheSubclass)
{
    struct Case {
        const char* what;
        QVariantMap before;   // decoded first, when not empty
        QVariantMap archive;
        int tag;
        std::optional<bool> enabled;
        QStringList ownKeys;
    };
    const Case cases[] = {
        {"base and own keys", {},
         {{"tag", 7}, {"enabled", false}, {"key", "k"}, {"triggerOnMain", true}}, 7, false, {"key", "triggerOnMain"}},
        {"enabled as a number", {}, {{"enabled", 1}}, 0, true, {}},
        {"empty archive", {}, {}, 0, std::nullopt, {}},
        {"wrong types are ignored", {}, {{"tag", "seven"}, {"enabled", "yes"}, {"key", QVariant()}}, 0, std::nullopt, {}},
        {"decoding again starts clean", {{"tag", 3}, {"enabled", true}}, {{"key", "k2"}}, 0, std::nullopt, {"key"}},
    };
    for (const Case& c : cases) {
        OwnCell cell;
        if (!c.before.isEmpty())
            cell.initWithCoder(c.before);
        // The base resets only its own fields and copyIfPresent only adds, so keys of the earlier
        // archive would otherwise remain.
        cell.coderDict.clear();
        cell.initWithCoder(c.archive);
        EXPECT_TRUE(cell.baseDecodedFirst) << c.what;
        EXPECT_EQ(cell.tagSeen, c.tag) << c.what;
        EXPECT_EQ(cell.enabledSeen, c.enabled) << c.what;
        EXPECT_EQ(cell.tag(), c.tag) << c.what;
        // QMap returns its keys in ascending order, so "key" is listed before "triggerOnMain".
        EXPECT_EQ(cell.coderDict.keys(), c.ownKeys) << c.what;
    }
}
