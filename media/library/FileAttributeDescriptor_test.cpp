// Attribute descriptor trees: lookup by key and the key-value reads.
#include "media/library/FileAttributeDescriptor.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

namespace {
using D = FileAttributeDescriptor;
// Each leaf gets the key path "kp", the type value and no children. Unless a test passes a name it
// is "n", so a lookup that expects "n" has found a default leaf.
std::shared_ptr<D> leaf(const QString& key, const QString& name = "n")
{
    return D::attributeWithKey(key, "kp", name, D::value, {});
}
} // namespace

TEST(FileAttributeDescriptorTest, LookupIsDepthFirstParentBeforeChildren)
{
    // This leaf sits three levels below the root but in the first branch, while laterDup is a
    // direct child in the second. Depth-first and breadth-first searches therefore give different
    // answers for "rate".
    auto deepDup = leaf("rate", "deep");
    auto group = D::attributeWithKey("group", "g", "Group", D::groupHeading, {leaf("start"), D::attributeWithKey("inner", "i", "Inner", D::element, {deepDup})});
    auto laterDup = leaf("rate", "later");
    auto tree = D::attributeWithKey("rate", "self", "Top", D::groupHeading, {group, laterDup});
    struct Case {
        QString key;
        QString foundName;   // empty: none
    };
    const QList<Case> cases = {
        {"rate", "Top"},   // the parent before its children
        {"start", "n"},
        {"inner", "Inner"},
        {"Rate", ""},      // exact case
        {"missing", ""},
        {QString(), ""},
    };
    for (const Case& c : cases) {
        auto found = tree->attributeForKey(c.key);
        // Qt compares a null and an empty QString as equal, so a lookup that finds nothing matches
        // the empty foundName. No node in this tree has an empty name, so a hit can't pass for a
        // miss.
        EXPECT_EQ(found ? found->attributeName() : QString(), c.foundName) << qPrintable(c.key);
    }
    // Below the top, the first in depth-first order wins.
    auto noTop = D::attributeWithKey("top", "t", "T", D::groupHeading, {group, laterDup});
    // This compares pointers, not names, so it must be the very node under group and inner.
    EXPECT_EQ(noTop->attributeForKey("rate"), deepDup);
}

TEST(FileAttributeDescriptorTest, ADescriptorWithoutKeyIsNeverFound)
{
    // A null key equals both QString() and "" under plain string comparison, so both spellings are
    // tried.
    auto keyless = D::attributeWithKey(QString(), "kp", "No key", D::value, {});
    EXPECT_EQ(keyless->attributeForKey(QString()), nullptr);
    EXPECT_EQ(keyless->attributeForKey(""), nullptr);
    auto parent = D::attributeWithKey("p", "p", "P", D::groupHeading, {keyless});
    EXPECT_EQ(parent->attributeForKey(QString()), nullptr);
}

TEST(FileAttributeDescriptorTest, ConstructionAndKeyValueReads)
{
    auto d = leaf("movRange");
    EXPECT_EQ(d->viewType(), 0);
    auto slider = D::attributeWithKey("rate", "rateSlider.rangedValue", "Rate", D::value, {}, 1);
    EXPECT_EQ(slider->viewType(), 1);
    EXPECT_EQ(slider->valueForKey("attributeKeyPath"), QVariant("rateSlider.rangedValue"));
    EXPECT_EQ(slider->valueForKey("attributeType").toLongLong(), D::value);
    EXPECT_TRUE(slider->valueForKey("contents").value<FileAttributeDescriptorList>().isEmpty());
    // The capture has to exist before the unknown key is read, or the logged line would be missed.
    PLLogCapture log;
    EXPECT_FALSE(slider->valueForKey("colour").isValid());
    EXPECT_TRUE(log.has("err: FileAttributeDescriptor valueForUndefinedKey: colour"));
    slider->setViewType(3);
    EXPECT_EQ(slider->viewType(), 3);
}

TEST(FileAttributeDescriptorTest, Description)
{
    EXPECT_EQ(leaf("a")->description(), "FileAttributeDescriptor: a");
    auto g = D::attributeWithKey("g", "g", "G", D::groupHeading, {leaf("a")});
    EXPECT_EQ(g->description(), "FileAttributeDescriptor: g with contents: (FileAttributeDescriptor: a)");
}
