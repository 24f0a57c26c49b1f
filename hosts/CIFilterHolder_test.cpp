/*
 * Checks CIFilterHolder without rendering a frame: how filter inputs become panel items, which
 * values those items accept, and when values reach the filter. Holders come from two helpers, one
 * around a small filter looked up by name, one around a descriptor built here with an input for
 * each item kind. Values go in through setUIItemValue or a loaded snapshot, wait in the builder,
 * and show up in the filter after popUIItemsToFilter. The tests also cover the refusals after
 * prepareToBeDeleted, and one test does the same for QCCompHolder.
 */
#include "hosts/CIFilterHolder.h"
#include "hosts/GeneratorHolder.h"
#include "hosts/QCCompHolder.h"

#include "platform/coreimage/CIColor.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/coreimage/CIFilterDescriptor.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Checked while compiling, so a change to the class that breaks the shape stops the build instead
// of failing a test.
static_assert(EffectHolderShape<CIFilterHolder>);

namespace {

// Builds a new holder on each call, so tests can compare two of them. Its panel has a single item,
// the slider kAlpha, and its 8 by 6 size is what the deletion test expects to find unchanged.
std::shared_ptr<CIFilterHolder> alphaHolder()
{
    return CIFilterHolder::createWithCIFilter(CIFilter::filterWithName(QStringLiteral("PLFilterAlpha")), QSizeF(8, 6));
}

// This key has no "input" prefix, unlike those of the descriptor below. The log text expected in
// the snapshot test spells it out, so the two must change together.
const QString kAlpha = QStringLiteral("alphaNumber");

// Leaves the bounds unset, for the caller to fill in. Without `def` the default stays an invalid
// QVariant, which stands for an attribute that declares no default.
CIFilterInput input(const char* key, const char* cls, const char* type, const char* display, QVariant def = {})
{
    CIFilterInput i;
    i.key = QLatin1String(key);
    i.attributeClass = QLatin1String(cls);
    i.attributeType = QLatin1String(type);
    i.displayName = QLatin1String(display);
    i.defaultValue = def;
    return i;
}

// A filter with one input of every kind the panel knows, and one it does not.
const CIFilterDescriptor& everyKind()
{
    // Static because filters are made from its address and it has to outlive them. One descriptor
    // serves every holder made from it, hence the const.
    static const CIFilterDescriptor d = [] {
        CIFilterDescriptor d;
        d.name = QStringLiteral("TestEveryKind");
        d.displayName = QStringLiteral("Every Kind");
        // The two pairs of bounds differ so that a test can tell which one the slider uses: 80
        // lies inside 0 to 100 but is stored as 50.
        CIFilterInput radius = input("inputRadius", "NSNumber", kCIAttributeTypeScalar, "Radius", 10.0);
        radius.minimum = 0.0;
        radius.maximum = 100.0;
        radius.sliderMinimum = 1.0;
        radius.sliderMaximum = 50.0;
        // Has neither a type nor a display name, so its class alone has to make it a slider, and
        // its title comes out empty.
        CIFilterInput count = input("inputCount", "NSNumber", "", "", 2.0);
        count.minimum = 0.0;
        count.maximum = 5.0;
        // Both images share class and type, yet only inputMask gets a panel item; inputImage is
        // fed by the render. inputTransform is the kind the panel does not know.
        d.inputs = {input("inputImage", "CIImage", kCIAttributeTypeImage, "Image"),
                    input("inputMask", "CIImage", kCIAttributeTypeImage, "Mask"),
                    radius,
                    count,
                    input("inputFlag", "NSNumber", kCIAttributeTypeBoolean, "Flag", 1.0),
                    input("inputCenter", "CIVector", kCIAttributeTypePosition, "", QVariant::fromValue(CIVector(3, 4))),
                    input("inputExtent", "CIVector", kCIAttributeTypeRectangle, "Extent",
                          QVariant::fromValue(CIVector(1, 2, 3, 4))),
                    input("inputColor", "CIColor", "", "Color"),
                    input("inputText", "NSString", "", "Text", QStringLiteral("hi")),
                    input("inputFontName", "NSString", "", "Font"),
                    input("inputTransform", "NSAffineTransform", kCIAttributeTypeTransform, "Transform")};
        // Passes the input image through unchanged.
        d.apply = [](const QVariantMap& v) { return v.value(QStringLiteral("inputImage")).value<std::shared_ptr<CIImage>>(); };
        return d;
    }();
    return d;
}

// Makes the filter straight from the descriptor, so it needs no lookup by name. Each holder has a
// filter of its own, and values pushed into one do not show in another.
std::shared_ptr<CIFilterHolder> everyKindHolder()
{
    return CIFilterHolder::createWithCIFilter(std::make_shared<CIFilter>(&everyKind()), QSizeF(8, 6));
}

} // namespace

TEST(CIFilterHolder, RefusesUnusableSizesButHostsNoFilter)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One bad side is enough to refuse the size. NaN needs its own case because every ordered
    // comparison with it is false, so a plain "below 1" check would let it through.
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
    // The comparison depends on order: inputImage comes first, although inputBackgroundImage sorts
    // before it alphabetically.
    EXPECT_EQ(addition->imageInputKeys(), (QStringList{QStringLiteral("inputImage"), QStringLiteral("inputBackgroundImage")}));
    EXPECT_EQ(addition->uiItemCount(), 0);
}

TEST(CIFilterHolder, PanelValuesReachTheFilterOnlyWhenPopped)
{
    const auto h = alphaHolder();
    const auto f = h->filter();
    const double before = f->valueForKey(kAlpha).toDouble();
    ASSERT_TRUE(h->setUIItemValue(kAlpha, 0.25));
    // The panel already holds 0.25 here, while the filter still answers with the value read before
    // the change.
    EXPECT_DOUBLE_EQ(f->valueForKey(kAlpha).toDouble(), before);
    h->popUIItemsToFilter();
    EXPECT_DOUBLE_EQ(f->valueForKey(kAlpha).toDouble(), 0.25);

    // A filter change made elsewhere is not overwritten by an unchanged panel.
    f->setValue(0.75, kAlpha);
    // The first pop drained the triggered table, so this one finds nothing to push: the panel
    // keeps 0.25 and the filter keeps 0.75.
    h->popUIItemsToFilter();
    EXPECT_DOUBLE_EQ(f->valueForKey(kAlpha).toDouble(), 0.75);
}

TEST(CIFilterHolder, ANewSizeSendsEveryValueAgain)
{
    const auto h = everyKindHolder();
    // Drains what building the panel left triggered, so that the keys found further down can come
    // only from setSize.
    h->popUIItemsToFilter();
    ASSERT_FALSE(h->uiBuilder()->hasTriggeredItems());
    h->setSize(QSizeF(16, 12));
    // Taking the items also empties the table, which the check after the second setSize relies on.
    QStringList keys = h->uiBuilder()->takeTriggeredItems().keys();
    keys.sort();
    // Every item with a value; the image tap and the text have none to send again.
    EXPECT_EQ(keys, (QStringList{"inputCenter", "inputColor", "inputCount", "inputExtent", "inputFlag", "inputFontName",
                                 "inputRadius"}));
    h->setSize(QSizeF(16, 12));   // the same size: nothing
    EXPECT_FALSE(h->uiBuilder()->hasTriggeredItems());
}

TEST(CIFilterHolder, PanelRefusesBadValuesAndKeepsRange)
{
    const auto h = alphaHolder();
    struct Case {
        QVariant value;
        bool accepted;
        // Read only for accepted values; the zeros in the refused rows are filler. Finite numbers
        // are moved to the nearest end of 0 to 1, so 5 becomes 1 and -3 becomes 0, while infinity
        // is refused and not clamped.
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
    // A key the filter knows but the panel has no item for is refused just like a key nobody
    // knows.
    EXPECT_FALSE(h->setUIItemValue(QStringLiteral("inputImage"), 1.0));
    EXPECT_FALSE(h->setUIItemValue(QStringLiteral("nope"), 1.0));
}

TEST(CIFilterHolder, UISnapshotRoundTripAndNewFilterRebuildsPanel)
{
    const auto h = alphaHolder();
    h->setUIItemValue(kAlpha, 0.3);
    const QVariantMap snap = h->createUISnapshot();
    EXPECT_EQ(snap.value(kAlpha).typeId(), QMetaType::QVariantMap);   // the builder's form

    const auto same = alphaHolder();
    same->loadUISnapshot(snap);
    EXPECT_DOUBLE_EQ(same->uiItemValue(kAlpha).toDouble(), 0.3);
    EXPECT_EQ(same->createUISnapshot(), snap);

    // A snapshot stored before the builder: key -> plain value.
    PLLogCapture log;
    const auto other = alphaHolder();
    other->loadUISnapshot(QVariantMap{{kAlpha, 0.3}, {QStringLiteral("unknown"), 2.0}});
    EXPECT_EQ(other->createUISnapshot(), snap);
    // A key without an item is dropped silently. Only a value that does not fit an existing item
    // is logged, as the next load shows, and that item keeps its earlier 0.3.
    EXPECT_EQ(log.count("unknown"), 0);
    other->loadUISnapshot(QVariantMap{{kAlpha, QStringLiteral("x")}});
    EXPECT_DOUBLE_EQ(other->uiItemValue(kAlpha).toDouble(), 0.3);
    EXPECT_EQ(log.count("the stored value of \"alphaNumber\" does not fit its item, dropped"), 1);

    // Both inputs of the new filter are images, so the old slider has to disappear and leave the
    // builder empty.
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
    // The key and the value would be accepted on a live holder, so the refusal comes from the
    // deletion alone.
    EXPECT_FALSE(h->setUIItemValue(kAlpha, 0.1));
    EXPECT_TRUE(h->createUISnapshot().isEmpty());
}

TEST(QCCompHolder, NeverAvailableButKeepsItsFile)
{
    EXPECT_FALSE(QCCompHolder::available());
    // Both calls pass the same null path, so the size alone decides between null and a holder.
    EXPECT_EQ(QCCompHolder::createWithFile(QString(), QCCompHolder::CompositionModeType, QSizeF(0, 0)), nullptr);
    const auto h = QCCompHolder::createWithFile(QString(), QCCompHolder::CompositionModeType, QSizeF(8, 6));
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(h->readyToRender());
    EXPECT_FALSE(h->hasUIBuilder());
    // isNull is stricter than isEmpty: an empty but non-null string would fail here.
    EXPECT_TRUE(h->compModeForegroundPortName().isNull());
    h->useFile(QStringLiteral("/x/Blend.qtz"));
    EXPECT_EQ(h->filePath(), QStringLiteral("/x/Blend.qtz"));
    h->prepareToBeDeleted();
    h->useFile(QStringLiteral("/x/Other.qtz"));
    EXPECT_EQ(h->filePath(), QStringLiteral("/x/Blend.qtz"));
}

TEST(CIFilterHolder, EachAttributeGetsItsKindOfItem)
{
    // Has to exist before the holder, because the line about inputTransform is logged while the
    // panel is being built.
    PLLogCapture log;
    const auto h = everyKindHolder();
    using K = CIFilterHolder::ItemKind;
    // Also serves as the complete list of items: the count below is compared with the number of
    // rows, so a new input in everyKind that gets an item needs a row here. Now 11 inputs less
    // inputImage and inputTransform give 9.
    const struct Row {
        const char* key;
        K kind;
        const char* title;
        QVariant value;
    } rows[] = {
        {"inputRadius", K::Slider, "Radius", 10.0},
        {"inputCount", K::Slider, "", 2.0},   // a plain number: unnamed
        {"inputFlag", K::Toggle, "Flag", true},
        {"inputCenter", K::Position, "inputCenter", QPointF(3, 4)},   // no display name: the key
        {"inputExtent", K::Rectangle, "Extent", QRectF(1, 2, 3, 4)},
        {"inputColor", K::Color, "Color", QVariant::fromValue(CIColor(1, 0, 0, 1))},   // no default: opaque red
        {"inputMask", K::Tap, "", QVariant()},
        {"inputText", K::String, "Text", QStringLiteral("hi")},
        {"inputFontName", K::FontMenu, "Font", QVariant()},
    };
    for (const Row& r : rows) {
        const QString key = QLatin1String(r.key);
        K kind{};
        ASSERT_TRUE(h->uiItemKind(key, &kind)) << r.key;
        EXPECT_EQ(kind, r.kind) << r.key;
        EXPECT_EQ(h->uiItemTitle(key), QLatin1String(r.title)) << r.key;
        // An invalid value in a row means "not compared", not "expected to be invalid".
        if (r.value.isValid()) {
            EXPECT_EQ(h->uiItemValue(key), r.value) << r.key;
        }
    }
    // Images the filter is fed and the output get no item; an unknown kind is logged and skipped.
    for (const char* key : {"inputImage", "outputImage", "inputTransform"})
        EXPECT_FALSE(h->uiItemKind(QLatin1String(key), nullptr)) << key;
    EXPECT_EQ(log.count("unrecognized CI attribute type for name inputTransform in filter TestEveryKind"), 1);
    EXPECT_EQ(h->uiItemCount(), qint64(std::size(rows)));
    // Case-insensitive key order; only the sliders are the number items.
    EXPECT_EQ(h->allUIItemKeys().first(), QStringLiteral("inputCenter"));
    EXPECT_EQ(h->uiItemKeys(), (QStringList{QStringLiteral("inputCount"), QStringLiteral("inputRadius")}));
    double lo = 0, hi = 0;
    ASSERT_TRUE(h->uiItemRange(QStringLiteral("inputRadius"), &lo, &hi));
    EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(1.0, 50.0));   // slider bounds win
}

TEST(CIFilterHolder, ItemsTakeValuesInTheirOwnForm)
{
    const auto h = everyKindHolder();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows run in order on one holder, so accepted values pile up and form the snapshot taken
    // afterwards. The refused rows for inputCenter follow the accepted one and must leave (5, 6)
    // in place.
    const struct Row {
        const char* key;
        QVariant value;
        bool accepted;
        QVariant stored;
    } rows[] = {
        {"inputRadius", 80.0, true, 50.0},
        {"inputFlag", 0, true, false},
        {"inputFlag", QStringLiteral("yes"), false, QVariant()},
        {"inputCenter", QVariantList{5, 6}, true, QPointF(5, 6)},
        {"inputCenter", QVariantList{5, nan}, false, QVariant()},
        {"inputCenter", 1.0, false, QVariant()},
        {"inputExtent", QRectF(0, 0, 2, 2), true, QRectF(0, 0, 2, 2)},
        {"inputExtent", QVariantList{1, 2, 3}, false, QVariant()},
        {"inputColor", QVariantList{0, 1, 0}, true, QVariant::fromValue(CIColor(0, 1, 0, 1))},
        {"inputText", QStringLiteral("new"), true, QStringLiteral("new")},
        {"inputText", 3.0, false, QVariant()},
        {"inputMask", 1.0, false, QVariant()},
    };
    for (const Row& r : rows) {
        const QString key = QLatin1String(r.key);
        EXPECT_EQ(h->setUIItemValue(key, r.value), r.accepted) << r.key;
        if (r.accepted) {
            EXPECT_EQ(h->uiItemValue(key), r.stored) << r.key;
        }
    }
    // A second holder takes the snapshot back.
    const QVariantMap snap = h->createUISnapshot();
    const auto other = everyKindHolder();
    other->loadUISnapshot(snap);
    EXPECT_EQ(other->createUISnapshot(), snap);
    for (const Row& r : rows)
        if (r.accepted) {
            EXPECT_EQ(other->uiItemValue(QLatin1String(r.key)), h->uiItemValue(QLatin1String(r.key))) << r.key;
        }
    // The form stored before the builder: plain values, points and colours as lists of numbers.
    const auto older = everyKindHolder();
    // These are the values as stored, not as given: the radius is 50, not 80, and the colour
    // carries the alpha of 1 that was added to its three numbers. inputCount is left out and keeps
    // its default of 2 in both holders, so the snapshots can still be equal.
    older->loadUISnapshot({{"inputCenter", QVariantList{5.0, 6.0}},
                           {"inputColor", QVariantList{0.0, 1.0, 0.0, 1.0}},
                           {"inputFlag", false},
                           {"inputRadius", 50.0},
                           {"inputExtent", QVariantList{0.0, 0.0, 2.0, 2.0}},
                           {"inputText", QStringLiteral("new")}});
    EXPECT_EQ(older->createUISnapshot(), snap);
    // The changed position reaches the filter as a vector on the push.
    older->popUIItemsToFilter();
    EXPECT_EQ(older->filter()->valueForKey(QStringLiteral("inputCenter")).value<CIVector>(), CIVector(5, 6));
}

TEST(CIFilterHolder, RenderDoesNothingWithoutAFilterOrOnceDeleted)
{
    const auto empty = CIFilterHolder::createWithCIFilter(nullptr, QSizeF(8, 6));
    EXPECT_EQ(empty->applyFilterToTexture(nullptr, nullptr), nullptr);
    const auto h = alphaHolder();
    // Set before the deletion, since setters do nothing afterwards.
    h->setRenderToIOSurface(true);
    EXPECT_TRUE(h->renderToIOSurface());
    h->prepareToBeDeleted();
    EXPECT_EQ(h->applyFilterToTexture(nullptr, nullptr), nullptr);
}
