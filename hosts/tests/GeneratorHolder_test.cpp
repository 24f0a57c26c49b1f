// The shape every holder shares, and the checks and value readers their initialisers and
// snapshot loaders use.
#include "hosts/CIFilterHolder.h"
#include "hosts/GeneratorHolder.h"
#include "hosts/ISFHolder.h"
#include "hosts/QCCompHolder.h"

#include <gtest/gtest.h>

#include <cmath>

// Fixes at compile time which holder classes meet which holder concepts, so a lost or changed
// member stops the build here. The tests then call static functions of GeneratorHolder directly
// with tables of rows, so they need no holder, shader or GPU and share no state.
static_assert(GeneratorHolderShape<ISFHolder> && FileHolderShape<ISFHolder>);
static_assert(EffectHolderShape<ISFHolder> && GeneratorEntryShape<ISFHolder>);
static_assert(GeneratorHolderShape<CIFilterHolder>);
static_assert(FileHolderShape<QCCompHolder>);

TEST(GeneratorHolder, SizesBelowOneAreRefused)
{
    struct Row {
        QSizeF size;
        bool usable;
    };
    // Both sides must pass. Infinity is above one and NaN compares false with everything, so a
    // bare comparison with one would let the infinite width through.
    const Row rows[] = {{{320, 240}, true}, {{1, 1}, true}, {{0, 240}, false}, {{320, 0.5}, false},
                        {{std::nan(""), 10}, false}, {{INFINITY, 10}, false}};
    for (const auto& r : rows)
        EXPECT_EQ(GeneratorHolder::usableSize(r.size), r.usable) << r.size.width() << "x" << r.size.height();
}

TEST(GeneratorHolder, StoredValuesAreReadAsFiniteNumbersOnly)
{
    struct Row {
        QVariant value;
        bool number;
        qsizetype listOf;   // how many numbers it is as a list (0: not one)
    };
    // QVariant could convert the string "1" and true to numbers, yet both are refused: the stored
    // type decides. One bad element spoils a whole list.
    const Row rows[] = {
        {1.5, true, 0},
        {qint64(7), true, 0},
        {std::nan(""), false, 0},
        {QStringLiteral("1"), false, 0},
        {true, false, 0},
        {QVariantList{1, 2.5}, false, 2},
        {QVariantList{1, QStringLiteral("x")}, false, 0},
        {QVariantList{1, INFINITY}, false, 0},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(GeneratorHolder::finiteNumber(r.value).has_value(), r.number) << r.value.toString().toStdString();
        // The list {1, 2.5} must be accepted for length 2 and refused for length 4.
        for (qsizetype n : {2, 4})
            EXPECT_EQ(GeneratorHolder::finiteNumbers(r.value, n).has_value(), r.listOf == n) << n;
    }
}

TEST(GeneratorHolder, APlainValueMarksTheFormBeforeTheBuilder)
{
    const QStringList grid{QStringLiteral("PLGridMode"), QStringLiteral("PLGridSize")};
    struct Row {
        QVariantMap snapshot;
        bool plain;
    };
    // One plain value among dictionaries is enough, as tint shows. The grid keys are plain in both
    // forms, so they are left out of the decision.
    const Row rows[] = {
        {{}, false},
        {{{"level", 0.5}}, true},
        {{{"level", QVariantMap{{"val", 0.5}}}}, false},
        {{{"level", QVariantMap{}}, {"PLGridMode", true}, {"PLGridSize", QStringLiteral("{8, 8}")}}, false},
        {{{"level", QVariantMap{}}, {"tint", QVariantList{1, 0, 0, 1}}}, true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(GeneratorHolder::isPlainValueSnapshot(r.snapshot, grid), r.plain) << r.snapshot.keys().join(',').toStdString();
}
