/*
 * Checks how references are made, how the walk up the parents ends and how variables are listed
 * and found. Var is a minimal variable with a fixed name, so that two distinct objects can share
 * one name and be told apart by pointer.
 */
#include "control/routing/CSExpressionRef.h"

#include <gtest/gtest.h>

namespace {

class Var : public CSExpressionVariableProtocol {
public:
    explicit Var(QString n) : n_(std::move(n)) {}
    QString name() const override { return n_; }

private:
    QString n_;
};

} // namespace

// Null and empty differ in a QString: QString() is null, while QStringLiteral("") is empty but not
// null.
TEST(CSExpressionRef, NullNameMakesNoReference)
{
    EXPECT_EQ(CSExpressionRef::createWithName(QString()), nullptr);
    EXPECT_NE(CSExpressionRef::createWithName(QStringLiteral("")), nullptr);
}

TEST(CSExpressionRef, ReliantNamesAreTheEnclosingOnesNearestFirst)
{
    auto a = CSExpressionRef::createWithName(QStringLiteral("A"));
    auto b = CSExpressionRef::createWithName(QStringLiteral("B"), a);
    auto c = CSExpressionRef::createWithName(QStringLiteral("C"), b);
    EXPECT_EQ(c->reliantVariableNames(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_TRUE(a->reliantVariableNames().isEmpty());
    // The parent is weak: once it goes, the chain ends there.
    b.reset();
    // b was the only owner of B, so B is gone. The walk from C stops at once and never reaches A,
    // although a still keeps A alive.
    EXPECT_TRUE(c->reliantVariableNames().isEmpty());
    EXPECT_EQ(c->parent(), nullptr);
}

TEST(CSExpressionRef, DependentVariables)
{
    auto r = CSExpressionRef::createWithName(QStringLiteral("e"));
    auto x1 = std::make_shared<Var>(QStringLiteral("x"));
    auto x2 = std::make_shared<Var>(QStringLiteral("x"));
    auto y = std::make_shared<Var>(QStringLiteral("y"));
    r->addDependentVariable(x1);
    r->addDependentVariable(nullptr);
    r->addDependentVariable(x2);
    r->addDependentVariable(y);
    r->addDependentVariable(y);
    // Five calls, one of them with null, leave four entries: x1, x2 and y twice.
    EXPECT_EQ(r->dependentVariables().size(), 4);
    EXPECT_EQ(r->dependentVariableNamed(QStringLiteral("x")), x1);   // the first added wins
    EXPECT_EQ(r->dependentVariableNamed(QStringLiteral("y")), y);
    EXPECT_EQ(r->dependentVariableNamed(QStringLiteral("z")), nullptr);
    EXPECT_EQ(r->dependentVariableNamed(QString()), nullptr);
    // A copy read out does not follow later changes.
    const auto before = r->dependentVariables();
    r->setVariables({});
    EXPECT_EQ(before.size(), 4);
    EXPECT_TRUE(r->dependentVariables().isEmpty());
}
