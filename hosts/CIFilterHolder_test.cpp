#include "hosts/CIFilterHolder.h"
#include "hosts/QCCompHolder.h"

#include "platform/coreimage/CIFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

std::shared_ptr<CIFilterHolder> alphaHolder()
{
    return CIFilterHolder::createWithCIFilter(CIFilter::filterWithName(QStringLiteral("PLFilterAlpha")), QSizeF(8, 6));
}

const QString kAlpha = QStringLiteral("alphaNumber");

} // namespace

TEST(CIFilterHolder, RefusesUnusableSizesButHostsNoFilter)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const QSizeF s : {QSizeF(0, 6), QSizeF(8, 0.5), QSizeF(nan, 6), QSizeF(8, std::numeric_limits<double>::infinity())})
        EXPECT_EQ(CIFilterHolder::createWithCIFilter(nullptr, s), nullptr) << s.width() << "x" << s.height();
    const auto empty = CIFilterHolder::createWithCIFilter(nullptr, QSizeF(8, 6));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->filter(), nullptr);
    EXPECT_EQ(empty->uiItemCount(), 0);
    empty->popUIItemsToFilter();   // nothing to push into
}

TEST(CIFilterHolder, ListsImageInputsApartFromThePanel)
{
    const auto h = alphaHolder();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->imageInputKeys(), QStringList{QStringLiteral("inputImage")});
    EXPECT_EQ(h->uiItemKeys(), QStringList{kAlpha});

    const auto addition = CIFilterHolder::createWithCIFilter(CIFilter::filterWithName(QStringLiteral("CIAdditionCompositing")), QSizeF(8, 6));
    EXPECT_EQ(addition->imageInputKeys(), (QStringList{QStringLiteral("inputImage"), QStringLiteral("inputBackgroundImage")}));
    EXPECT_EQ(addition->uiItemCount(), 0);
}

TEST(CIFilterHolder, PanelValuesReachTheFilterOnlyWhenPopped)
{
    const auto h = alphaHolder();
    const auto f = h->filter();
    const double before = f->valueForKey(kAlpha).toDouble();
    ASSERT_TRUE(h->setUIItemValue(kAlpha, 0.25));
    EXPECT_DOUBLE_EQ(f->valueForKey(kAlpha).toDouble(), before);
    h->popUIItemsToFilter();
    EXPECT_DOUBLE_EQ(f->valueForKey(kAlpha).toDouble(), 0.25);

    // A filter change made elsewhere is not overwritten by an unchanged panel.
    f->setValue(0.75, kAlpha);
    h->popUIItemsToFilter();
    EXPECT_DOUBLE_EQ(f->valueForKey(kAlpha).toDouble(), 0.75);
}

TEST(CIFilterHolder, PanelRefusesBadValuesAndKeepsRange)
{
    const auto h = alphaHolder();
    struct Case {
        QVariant value;
        bool accepted;
        double stored;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), false, 0},
        {std::numeric_limits<double>::infinity(), false, 0},
        {QStringLiteral("abc"), false, 0},
        {5.0, true, 1.0},
        {-3.0, true, 0.0},
        {0.5, true, 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(h->setUIItemValue(kAlpha, c.value), c.accepted) << c.value.toString().toStdString();
        if (c.accepted) {
            EXPECT_DOUBLE_EQ(h->uiItemValue(kAlpha).toDouble(), c.stored);
        }
    }
    EXPECT_FALSE(h->setUIItemValue(QStringLiteral("inputImage"), 1.0));
    EXPECT_FALSE(h->setUIItemValue(QStringLiteral("nope"), 1.0));
}

TEST(CIFilterHolder, UISnapshotRoundTripAndNewFilterRebuildsPanel)
{
    const auto h = alphaHolder();
    h->setUIItemValue(kAlpha, 0.3);
    const QVariantMap snap = h->createUISnapshot();
    EXPECT_EQ(snap, (QVariantMap{{kAlpha, 0.3}}));

    const auto other = alphaHolder();
    other->loadUISnapshot(QVariantMap{{kAlpha, 0.3}, {QStringLiteral("unknown"), 2.0}});
    EXPECT_EQ(other->createUISnapshot(), snap);

    h->setFilter(CIFilter::filterWithName(QStringLiteral("CIScreenBlendMode")));
    EXPECT_EQ(h->uiItemCount(), 0);
    EXPECT_TRUE(h->createUISnapshot().isEmpty());
}

TEST(CIFilterHolder, NothingChangesOnceDeleted)
{
    const auto h = alphaHolder();
    const auto f = h->filter();
    h->prepareToBeDeleted();
    h->setFilter(nullptr);
    EXPECT_EQ(h->filter(), f);
    h->setSize(QSizeF(100, 100));
    EXPECT_EQ(h->size(), QSizeF(8, 6));
    EXPECT_FALSE(h->setUIItemValue(kAlpha, 0.1));
    EXPECT_TRUE(h->createUISnapshot().isEmpty());
}

TEST(QCCompHolder, NeverAvailableButKeepsItsFile)
{
    EXPECT_FALSE(QCCompHolder::available());
    EXPECT_EQ(QCCompHolder::createWithFile(QString(), QCCompHolder::CompositionModeType, QSizeF(0, 0)), nullptr);
    const auto h = QCCompHolder::createWithFile(QString(), QCCompHolder::CompositionModeType, QSizeF(8, 6));
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(h->readyToRender());
    EXPECT_FALSE(h->hasUIBuilder());
    EXPECT_TRUE(h->compModeForegroundPortName().isNull());
    h->useFile(QStringLiteral("/x/Blend.qtz"));
    EXPECT_EQ(h->filePath(), QStringLiteral("/x/Blend.qtz"));
    h->prepareToBeDeleted();
    h->useFile(QStringLiteral("/x/Other.qtz"));
    EXPECT_EQ(h->filePath(), QStringLiteral("/x/Blend.qtz"));
}
