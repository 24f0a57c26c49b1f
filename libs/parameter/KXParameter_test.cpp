/*
 * Checks how KXParameter is created, searched, compared, described and released, then the flat
 * lookups of KXParameterAdditions. The param helper assembles the small trees for the lookup
 * cases, and results are compared as shared pointers, so two parameters with the same identifier
 * or name can be told apart. Several cases depend on QString keeping null and empty apart under
 * isNull while its == does not.
 */
#include "libs/parameter/KXParameter.h"
#include "libs/parameter/KXParameterAdditions.h"

#include <gtest/gtest.h>

namespace {

using Params = QList<std::shared_ptr<KXParameter>>;

std::shared_ptr<KXParameter> param(const QString& identifier, const QString& name, KXPType type = KXPTypeFloat,
                                   const Params& children = {})
{
    auto p = KXParameter::create();
    p->setIdentifier(identifier);
    p->setName(name);
    p->setType(type);
    if (!children.isEmpty())
        p->setChildren(children);
    return p;
}

TEST(KXParameter, FreshParameter)
{
    const auto p = KXParameter::create();
    EXPECT_EQ(p->type(), KXPTypeNone);
    EXPECT_EQ(p->hint(), 0u);
    EXPECT_EQ(p->state(), nullptr);
    EXPECT_TRUE(p->children().isEmpty());
    // isNull rather than isEmpty: an unset text has to stay distinguishable from a text set to "".
    EXPECT_TRUE(p->identifier().isNull());
    EXPECT_TRUE(p->name().isNull());
    EXPECT_TRUE(p->title().isNull());
    EXPECT_TRUE(p->information().isNull());
    EXPECT_TRUE(p->tags().isEmpty());
    EXPECT_TRUE(p->isKXParameter());
    EXPECT_FALSE(p->isKXPVal());
}

TEST(KXParameter, RecursiveLookupIsPreOrderDepthFirst)
{
    // group "g" { a { deep "x" }, "x" (shallower, later), sep }
    const auto deep = param("x", "deepName");
    const auto a = param("a", "shared", KXPTypeGroup, { deep });
    const auto shallow = param("x", "shared");
    const auto sep = param("s", QString(), KXPTypeSeparator);
    const auto g = param("g", "group", KXPTypeGroup, { a, shallow, sep });
    const auto sameAsGroup = param("g", "child");
    // Replaces the list given at creation, so the tree is now g { a { x, g }, x, s }, with two
    // identifiers each occurring twice at different depths.
    a->setChildren({ deep, sameAsGroup });

    const struct {
        const char* wanted;
        bool byName;
        std::shared_ptr<KXParameter> expected;
    } cases[] = {
        { "g", false, g },            // the group itself, not its child of the same identifier
        { "x", false, deep },         // found under "a" before the later sibling
        { "s", false, sep },
        { "missing", false, nullptr },
        { "shared", true, a },
        { "deepName", true, deep },
        { "", true, nullptr },        // "" is not the null name of the separator
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        // fromUtf8 of "" gives an empty string that is not null, which is what the last row needs.
        const QString w = QString::fromUtf8(c.wanted);
        EXPECT_EQ(c.byName ? g->recursiveParameterWithName(w) : g->recursiveParameterWithIdentifier(w), c.expected);
    }
    EXPECT_EQ(g->recursiveParameterWithIdentifier(QString()), nullptr);
    EXPECT_EQ(sep->recursiveParameterWithName(QString()), nullptr); // null names never match a null argument

    // A parameter made its own descendant by mistake ends the search instead of the thread.
    shallow->setChildren({ g });
    EXPECT_EQ(g->recursiveParameterWithIdentifier("missing"), nullptr);
    // The search starts at shallow, enters g, passes a's subtree and meets shallow again before
    // sep, so coming back to the start must skip that branch and not stop the whole search.
    EXPECT_EQ(shallow->recursiveParameterWithIdentifier("s"), sep);
    shallow->setChildren({});
}

TEST(KXParameter, EqualityComparesIdentifiersOnly)
{
    const struct {
        const char* label;
        QString a, b;
        bool equal;
    } cases[] = {
        { "both null", QString(), QString(), true },
        { "one null", QStringLiteral("id"), QString(), false },
        { "null and empty", QString(), QStringLiteral(""), false },
        { "same", QStringLiteral("id"), QStringLiteral("id"), true },
        { "different", QStringLiteral("id"), QStringLiteral("ID"), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Name and type differ in each pair, so an equal answer can only come from the
        // identifiers.
        const auto a = param(c.a, "one", KXPTypeInt);
        const auto b = param(c.b, "two", KXPTypeString);
        // The row pairing null with "" expects false although QString's own == would call them
        // equal. The question is asked from both sides because equality has to be symmetric.
        EXPECT_EQ(a->isEqual(b.get()), c.equal);
        EXPECT_EQ(b->isEqualTo(a.get()), c.equal);
    }
    EXPECT_FALSE(KXParameter::create()->isEqual(KXPState::create().get()));
    EXPECT_FALSE(KXParameter::create()->isEqual(nullptr));
}

TEST(KXParameter, Description)
{
    const auto p = param("id1", "nm", KXPTypePoint2D);
    p->setTitle("Title");
    // The order is type, identifier, title, name, which differs from the order of param's
    // arguments; the address is that of the live object, so the expected text is built at run
    // time.
    EXPECT_EQ(p->description(),
              QString::asprintf("<KXParameter 'Pt2D', 'id1', 'Title', 'nm' %p>", static_cast<const void*>(p.get())));
    const auto empty = KXParameter::create();
    EXPECT_EQ(empty->description(), QString::asprintf("<KXParameter 'None', '(null)', '(null)', '(null)' %p>",
                                                      static_cast<const void*>(empty.get())));
}

TEST(KXParameter, SetStateReplacesAndPointsBack)
{
    const auto p = KXParameter::create();
    const auto first = KXPState::create();
    const auto second = KXPState::create();
    p->setState(first);
    p->setState(second);
    EXPECT_EQ(p->state(), second);
    EXPECT_EQ(second->param(), p);
    p->setState(nullptr);
    EXPECT_EQ(p->state(), nullptr);
}

TEST(KXParameter, ReleasingADeepChainEndsEveryLevel)
{
    // A chain far deeper than one stack frame per level allows; a parameter another owner still
    // holds survives the release with its own children.
    constexpr int kDepth = 400'000;
    // Halfway down: leaving the block frees levels 0 to 199,999 and resetting kept frees the other
    // 200,000, so both releases are deep.
    constexpr int kKeptAt = 200'000;
    std::shared_ptr<KXParameter> kept;
    std::weak_ptr<KXParameter> deepest;
    std::weak_ptr<KXParameter> aboveKept;
    {
        auto root = KXParameter::create();
        std::shared_ptr<KXParameter> level = root;
        for (int i = 1; i < kDepth; ++i) {
            auto child = KXParameter::create();
            level->setChildren({ child });
            // Both handles are taken before child is moved into level, as the move leaves child
            // null.
            if (i == kKeptAt - 1)
                aboveKept = child;
            if (i == kKeptAt)
                kept = child;
            level = std::move(child);
        }
        deepest = level;
    }
    EXPECT_TRUE(aboveKept.expired());
    ASSERT_FALSE(deepest.expired());
    ASSERT_EQ(kept->children().size(), 1);

    kept.reset();
    EXPECT_TRUE(deepest.expired());
}

TEST(KXParameterAdditions, FlatLookups)
{
    const auto first = param("i1", "n", KXPTypeInt);
    const auto second = param("i2", "n", KXPTypeFloat);
    const auto group = param("grp", "grp", KXPTypeGroup, { param("deep", "deep") });
    const Params list { nullptr, param(QString(), QString(), KXPTypeInt), first, group, second };

    using namespace KXParameterAdditions;
    // first and second are both named "n"; the earlier one in the list wins.
    EXPECT_EQ(parameterWithName(list, "n"), first);
    EXPECT_EQ(parameterWithIdentifier(list, "i2"), second);
    EXPECT_EQ(parameterWithIdentifier(list, "deep"), nullptr); // children are not searched
    EXPECT_EQ(parameterWithName(list, QString()), nullptr);
    EXPECT_EQ(parameterWithIdentifier(list, ""), nullptr);

    const Params ints = parametersWithType(list, KXPTypeInt);
    // The two are the entry with null texts at index 1 and first at index 2; the null pointer at
    // index 0 adds nothing.
    ASSERT_EQ(ints.size(), 2);
    EXPECT_EQ(ints[1], first);
    EXPECT_TRUE(parametersWithType(list, KXPTypeImage).isEmpty());
    EXPECT_TRUE(parametersWithType({}, KXPTypeFloat).isEmpty());
}

} // namespace
