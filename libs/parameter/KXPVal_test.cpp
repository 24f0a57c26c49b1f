/*
 * Checks the typed values by building them through the factories, or from a hand-filled ValStruct
 * for kinds without one, and reading them back as numbers, text and kind-specific payloads. Most
 * tests walk a table of rows, and SCOPED_TRACE puts the row's label into a failure message. The
 * colour test also sends values through a KXPState and its copy, because equality decides there
 * whether a write counts as a change. The last two tests cover the kind names and the exported
 * version symbols.
 */
#include "libs/parameter/KXPVal.h"
#include "libs/parameter/KXPState.h"
#include "libs/parameter/KXParameterVersion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {
// Adds nothing to KXObject: the tests only ask whether the same object comes back, so its address
// is all that matters.
struct Blob : KXObject {};

std::shared_ptr<KXObject> blob()
{
    return std::make_shared<Blob>();
}

// One value with the answers expected from the three converting readers and the text function.
struct ReadCase {
    const char* label;
    std::shared_ptr<KXPVal> val;
    KXPType type;
    const char* text; // nullptr: null text
    bool boolVal;
    int64_t intVal;
    double floatVal;
};

TEST(KXPVal, ReadersAndTextsPerKind)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Numbers are cut toward zero, so -2.75 reads as the integer -2. A point is read by its x
    // alone: {3.9, -1.5} gives 3 and 3.9, and {0, 5} is false although y is 5. A resolution is
    // read by its width, already truncated when stored, so 1920.7 gives 1920.0 even as a double.
    // Event, string, image and audio rows read as true, 1 and 1.0, also when the string or image
    // is null.
    const ReadCase cases[] = {
        { "plain", std::make_shared<KXPVal>(), KXPTypeFloat, "1.0000", true, 1, 1.0 },
        { "event", KXPVal::createWithEvent(), KXPTypeEvent, "Event", true, 1, 1.0 },
        { "bool yes", KXPVal::createWithBool(true), KXPTypeBool, "Y", true, 1, 1.0 },
        { "bool no", KXPVal::createWithBool(false), KXPTypeBool, "N", false, 0, 0.0 },
        { "int", KXPVal::createWithInt(-42), KXPTypeInt, "-42", true, -42, -42.0 },
        { "int zero", KXPVal::createWithInt(0), KXPTypeInt, "0", false, 0, 0.0 },
        { "float", KXPVal::createWithFloat(-2.75), KXPTypeFloat, "-2.7500", true, -2, -2.75 },
        { "point", KXPVal::createWithPoint2D({ 3.9, -1.5 }), KXPTypePoint2D, "{3.9, -1.5}", true, 3, 3.9 },
        { "point zero x", KXPVal::createWithPoint2D({ 0.0, 5.0 }), KXPTypePoint2D, "{0, 5}", false, 0, 0.0 },
        { "resolution", KXPVal::createWithResolution2D({ 1920.7, 1080.2 }), KXPTypeResolution2D, "1920x1080", true,
          1920, 1920.0 },
        { "negative width wraps", KXPVal::createWithResolution2D({ -1.0, 2.0 }), KXPTypeResolution2D,
          "4294967295x2", true, 4294967295LL, 4294967295.0 },
        { "color", KXPVal::createWithColor(QColor::fromRgbF(1.0f, 0.0f, 0.0f, 1.0f)), KXPTypeColor, "RGB 1 0 0 1",
          true, 1, 1.0 },
        { "string", KXPVal::createWithString(QStringLiteral("abc")), KXPTypeString, "abc", true, 1, 1.0 },
        { "empty string", KXPVal::createWithString(QStringLiteral("")), KXPTypeString, "", true, 1, 1.0 },
        { "null string", KXPVal::createWithString(QString()), KXPTypeString, nullptr, true, 1, 1.0 },
        { "image", KXPVal::createWithImage(blob()), KXPTypeImage, "Img", true, 1, 1.0 },
        { "null image", KXPVal::createWithImage(nullptr), KXPTypeImage, "Img", true, 1, 1.0 },
        { "audio", KXPVal::createWithAudio(blob()), KXPTypeAudio, "Audio", true, 1, 1.0 },
        { "fft", KXPVal::createWithAudioFFT(blob()), KXPTypeAudioFFT, "AudFFT", true, 1, 1.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.val->type(), c.type);
        EXPECT_EQ(c.val->boolVal(), c.boolVal);
        EXPECT_EQ(c.val->intVal(), c.intVal);
        EXPECT_DOUBLE_EQ(c.val->floatVal(), c.floatVal);
        EXPECT_FALSE(c.val->isNullVal());
        const QString text = NSStringFromKXPVal(c.val);
        // QString's == takes a null and an empty string as equal, so a null text has to be checked
        // with isNull().
        if (c.text)
            EXPECT_EQ(text, QString::fromUtf8(c.text));
        else
            EXPECT_TRUE(text.isNull());
    }
    // The typed empty pointer selects the shared_ptr overload; a bare nullptr would go to the raw
    // pointer one.
    EXPECT_TRUE(NSStringFromKXPVal(std::shared_ptr<KXPVal>()).isNull());

    // NaN: present (it is not zero) but never an undefined integer.
    const auto n = KXPVal::createWithFloat(nan);
    EXPECT_TRUE(n->boolVal());
    EXPECT_EQ(n->intVal(), 0);
    // NaN is unequal to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(n->floatVal()));
}

// These kinds can only be made by setting _type by hand. 14 is the first number after the last
// kind, AudioFFT, which is 13.
TEST(KXPVal, KindsWithoutFactoryAndUnknownKinds)
{
    using KXParameterNamespace::ValStruct;
    const struct {
        KXPType type;
        const char* text;
        bool boolVal;
    } cases[] = {
        { KXPTypeNone, "None", false },
        { KXPTypeGroup, "Group", true },
        { KXPTypeSeparator, "Separator", true },
        { static_cast<KXPType>(14), "UnknownKXPVal", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ValStruct s;
        // Only the kind changes; the payload keeps its default 1.0. None and the unknown kind must
        // still read as false and 0, so the answer has to come from the kind and not from the
        // payload.
        s._type = c.type;
        KXPVal v(s);
        EXPECT_EQ(NSStringFromKXPVal(&v), QString::fromUtf8(c.text));
        EXPECT_EQ(v.boolVal(), c.boolVal);
        EXPECT_EQ(v.intVal(), c.boolVal ? 1 : 0);
        EXPECT_EQ(v.isNullVal(), c.type == KXPTypeNone);
    }
}

// Casting a double that is out of range or NaN to an integer is undefined in C++, so the limits
// must be handled before the cast.
TEST(KXPVal, DoublesBeyondIntegersSaturate)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(KXPVal::createWithFloat(1e300)->intVal(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(KXPVal::createWithFloat(-inf)->intVal(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(KXPVal::createWithPoint2D({ nan, 1.0 })->intVal(), 0);
    // Saturation comes before the cut to 32 bits: 1e20 becomes the largest int64_t, whose low 32
    // bits are all ones, hence 4294967295. NaN becomes 0.
    EXPECT_EQ(KXPVal::createWithResolution2D({ nan, 1e20 })->resolution2DVal(), QSizeF(0.0, 4294967295.0));
    // 4294967301 fits an int64_t, so nothing saturates; dropping 2^32 leaves 5.
    EXPECT_EQ(KXPVal::createWithResolution2D({ 4294967296.0 + 5.0, 7.9 })->resolution2DVal(), QSizeF(5.0, 7.0));
}

TEST(KXPVal, KindSpecificReadersGiveNeutralAnswersForOtherKinds)
{
    // Image and audio hold the same object, so only the kind can decide which reader hands it out.
    auto image = blob();
    const auto img = KXPVal::createWithImage(image);
    const auto audio = KXPVal::createWithAudio(image);
    EXPECT_EQ(img->imageVal(), image);
    EXPECT_EQ(img->audioVal(), nullptr);
    EXPECT_EQ(img->audioFFTVal(), nullptr);
    EXPECT_EQ(audio->audioVal(), image);
    EXPECT_EQ(audio->imageVal(), nullptr);
    EXPECT_TRUE(img->stringVal().isNull());

    const auto f = KXPVal::createWithFloat(2.0);
    EXPECT_EQ(f->point2DVal(), QPointF(0, 0));
    EXPECT_EQ(f->point2DValPtr(), nullptr);
    EXPECT_EQ(f->resolution2DVal(), QSizeF(0, 0));
    EXPECT_EQ(f->resolution2DValPtr(), nullptr);
    EXPECT_EQ(f->colorValPtr(), nullptr);
    // The neutral colour is transparent black and valid, unlike a default QColor, which is
    // invalid.
    const QColor none = f->colorVal();
    EXPECT_TRUE(none.isValid());
    EXPECT_EQ(none.alphaF(), 0.0f);
    EXPECT_EQ(none.redF(), 0.0f);

    const auto p = KXPVal::createWithPoint2D({ 1.25, 2.5 });
    // ASSERT stops the test here, so that a null pointer is not indexed on the next line.
    ASSERT_NE(p->point2DValPtr(), nullptr);
    EXPECT_EQ(p->point2DValPtr()[1], 2.5);
    const auto r = KXPVal::createWithResolution2D({ 640, 480 });
    ASSERT_NE(r->resolution2DValPtr(), nullptr);
    EXPECT_EQ(r->resolution2DValPtr()[1], 480u);
}

TEST(KXPVal, ColoursAreStoredAsRgb)
{
    const auto red = KXPVal::createWithColor(QColor::fromHsvF(0.0f, 1.0f, 1.0f, 0.5f));
    // Points into red, which has to stay alive while c is read.
    const double* c = red->colorValPtr();
    ASSERT_NE(c, nullptr);
    // QColor keeps these components in 16 bits, so 0.5 comes back as 32768/65535, about 0.500008.
    // The tolerance allows for that rounding.
    EXPECT_NEAR(c[0], 1.0, 1e-4);
    EXPECT_NEAR(c[1], 0.0, 1e-4);
    EXPECT_NEAR(c[2], 0.0, 1e-4);
    EXPECT_NEAR(c[3], 0.5, 1e-4);
    EXPECT_NEAR(red->colorVal().alphaF(), 0.5, 1e-4);

    const auto invalid = KXPVal::createWithColor(QColor());
    EXPECT_EQ(NSStringFromKXPVal(invalid), QStringLiteral("RGB 0 0 0 0"));

    // Stored components QColor cannot hold still give a usable colour.
    KXParameterNamespace::ValStruct s;
    // Kind and payload are set separately here, and all four components must be written because
    // the union starts out with only _float set.
    s._type = KXPTypeColor;
    s._union._color[0] = std::numeric_limits<double>::quiet_NaN();
    s._union._color[1] = 0.5;
    s._union._color[2] = 0.25;
    s._union._color[3] = 7.0;
    // The value is a temporary, which is fine because colorVal() returns a copy; a pointer from
    // colorValPtr() would dangle after this statement. NaN is read as 0 and an alpha of 7 as 1.
    const QColor odd = KXPVal(s).colorVal();
    EXPECT_TRUE(odd.isValid());
    EXPECT_EQ(odd.redF(), 0.0f);
    EXPECT_EQ(odd.alphaF(), 1.0f);
}

TEST(KXPVal, ColoursRoundTripExactly)
{
    // Extended RGB with components that would also fit plain RGB: the range alone does not show
    // the model, yet the model has to survive the round trip.
    const QColor extendedInRange = QColor::fromRgbF(0.3f, 0.6f, 0.9f, 0.5f).toExtendedRgb();
    const struct {
        const char* label;
        QColor color;
        QColor back; // what colorVal() must give
    } cases[] = {
        { "8-bit", QColor(255, 0, 16, 128), QColor(255, 0, 16, 128) },
        { "16-bit", QColor::fromRgba64(1, 2, 65534, 40000), QColor::fromRgba64(1, 2, 65534, 40000) },
        { "from floats", QColor::fromRgbF(0.3f, 0.6f, 0.9f, 0.5f), QColor::fromRgbF(0.3f, 0.6f, 0.9f, 0.5f) },
        { "extended beyond 0...1", QColor::fromRgbF(1.5f, -0.25f, 0.3f, 0.7f),
          QColor::fromRgbF(1.5f, -0.25f, 0.3f, 0.7f) },
        { "extended within 0...1", extendedInRange, extendedInRange },
        { "other model", QColor::fromHsvF(0.1f, 0.5f, 0.7f, 0.25f), QColor::fromHsvF(0.1f, 0.5f, 0.7f, 0.25f).toRgb() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto val = KXPVal::createWithColor(c.color);
        const QColor got = val->colorVal();
        // Same form and components; QColor's own == is fuzzy for extended colours.
        EXPECT_EQ(KXPVal::colorModelOf(got), KXPVal::colorModelOf(c.back));
        // Compared exactly, without a tolerance: a small drift would make the value read back
        // unequal to the stored one.
        EXPECT_EQ(got.redF(), c.back.redF());
        EXPECT_EQ(got.greenF(), c.back.greenF());
        EXPECT_EQ(got.blueF(), c.back.blueF());
        EXPECT_EQ(got.alphaF(), c.back.alphaF());
        EXPECT_EQ(got.rgba64(), c.back.rgba64());

        // Storing the colour read back must give the same payload, so repeated reading and writing
        // does not drift. For the HSV row this second pass starts from RGB.
        const auto again = KXPVal::createWithColor(got);
        EXPECT_TRUE(again->isEqual(val.get()));
        EXPECT_EQ(NSStringFromKXPVal(again), NSStringFromKXPVal(val));

        // Through a state and its copy: the value read back is equal, so writing it fires nothing.
        const auto state = KXPState::create();
        // Set before the block is installed, so that this first change is not counted.
        state->setVal(val);
        int fired = 0;
        state->setValChangeBlock(
            [&](KXPState*, const std::shared_ptr<KXPVal>&, const std::shared_ptr<KXPVal>&) { ++fired; });
        const auto copy = state->copy();
        EXPECT_TRUE(copy->isEqual(state.get()));
        // Writes a newly made value, not the one already held, so the outcome rests on isEqual()
        // and not on a shared pointer.
        copy->setVal(KXPVal::createWithColor(copy->val()->colorVal()));
        state->setVal(KXPVal::createWithColor(state->val()->colorVal()));
        EXPECT_EQ(fired, 0);
        EXPECT_TRUE(copy->isEqual(state.get()));
    }
}

TEST(KXPVal, Equality)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto image = blob();
    const auto img = KXPVal::createWithImage(image);
    // Equality is not reflexive: NaN and an image differ even from themselves, so isEqual() cannot
    // serve as an identity test. Null and empty strings differ here although QString's == joins
    // them. The two resolutions match because both are stored as 1280x720.
    const struct {
        const char* label;
        std::shared_ptr<KXPVal> a, b;
        bool equal;
    } cases[] = {
        { "ints", KXPVal::createWithInt(3), KXPVal::createWithInt(3), true },
        { "other int", KXPVal::createWithInt(3), KXPVal::createWithInt(4), false },
        { "kinds differ", KXPVal::createWithInt(1), KXPVal::createWithFloat(1.0), false },
        { "floats", KXPVal::createWithFloat(0.5), KXPVal::createWithFloat(0.5), true },
        { "NaN", KXPVal::createWithFloat(nan), KXPVal::createWithFloat(nan), false },
        { "bools", KXPVal::createWithBool(true), KXPVal::createWithBool(true), true },
        { "events", KXPVal::createWithEvent(), KXPVal::createWithEvent(), true },
        { "points", KXPVal::createWithPoint2D({ 1, 2 }), KXPVal::createWithPoint2D({ 1, 2 }), true },
        { "point y", KXPVal::createWithPoint2D({ 1, 2 }), KXPVal::createWithPoint2D({ 1, 3 }), false },
        { "resolutions truncate alike", KXPVal::createWithResolution2D({ 1280.9, 720.2 }),
          KXPVal::createWithResolution2D({ 1280.4, 720.9 }), true },
        { "colours", KXPVal::createWithColor(Qt::red), KXPVal::createWithColor(Qt::red), true },
        { "colour alpha", KXPVal::createWithColor(Qt::red), KXPVal::createWithColor(QColor(255, 0, 0, 10)), false },
        { "strings", KXPVal::createWithString("a"), KXPVal::createWithString("a"), true },
        { "other string", KXPVal::createWithString("a"), KXPVal::createWithString("b"), false },
        { "null strings", KXPVal::createWithString(QString()), KXPVal::createWithString(QString()), true },
        { "null and empty", KXPVal::createWithString(QString()), KXPVal::createWithString(""), false },
        { "same image object", img, KXPVal::createWithImage(image), false },
        { "image itself", img, img, false },
        { "audio itself", KXPVal::createWithAudio(image), KXPVal::createWithAudio(image), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.a->isEqual(c.b.get()), c.equal);
        // Asked from the other side as well, since the answer must not depend on which value is
        // asked.
        EXPECT_EQ(c.b->isEqualTo(c.a.get()), c.equal);
    }
    const auto state = KXPState::create();
    // A state is a KXObject too, so isEqual() must check what it was given before reading it as a
    // value.
    EXPECT_FALSE(KXPVal::createWithInt(1)->isEqual(state.get()));
    EXPECT_FALSE(KXPVal::createWithEvent()->isEqual(nullptr));
}

TEST(KXPVal, IdentityCopiesAndListEntries)
{
    const auto v = KXPVal::createWithInt(9);
    // Compares addresses: the copy shares ownership of the same object.
    EXPECT_EQ(v->copy(), v);
    EXPECT_TRUE(v->isKXPVal());
    EXPECT_FALSE(v->isKXPState());
    EXPECT_FALSE(v->isKXParameter());

    EXPECT_EQ(KXPVal::fromVariant(QVariant::fromValue(v)), v);
    // Nothing is converted: a variant holding the text or the number 9 gives null, not a value of
    // 9.
    EXPECT_EQ(KXPVal::fromVariant(QVariant(QStringLiteral("9"))), nullptr);
    EXPECT_EQ(KXPVal::fromVariant(QVariant(9)), nullptr);

    const QString d = v->description();
    // The description contains the object's address, so the expected text is built from v itself.
    EXPECT_EQ(d, QString::asprintf("<KXPVal %p Int 9>", static_cast<const void*>(v.get())));
    EXPECT_TRUE(KXPVal::createWithString(QString())->description().endsWith(QStringLiteral(" String (null)>")));
}

TEST(KXPType, Names)
{
    // The index is the kind's number, so the order must follow KXPType. Some names are shorter
    // than the value texts, such as Sep against Separator.
    const char* names[] = { "None", "Group", "Sep", "Event", "Bool", "Int", "Float",
                            "Pt2D", "Rs2D", "Color", "String", "Image", "Audio", "AuFFT" };
    for (uint64_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(NSStringFromKXPType(static_cast<KXPType>(i)), QString::fromUtf8(names[i])) << i;
    EXPECT_EQ(NSStringFromKXPType(static_cast<KXPType>(14)), QStringLiteral("UnknownKXPType"));
    // The largest 64-bit number, so the lookup has to cope with numbers far beyond the table as
    // well as the one just after it.
    EXPECT_EQ(NSStringFromKXPType(static_cast<KXPType>(~0ull)), QStringLiteral("UnknownKXPType"));
}

TEST(KXParameterVersion, ExportedSymbols)
{
    EXPECT_EQ(KXParameterVersionNumber, 1.0);
    // The symbol is an array of bytes read as a C string, so it must end in a zero byte; the two
    // spaces and the newline belong to the expected text.
    EXPECT_STREQ(reinterpret_cast<const char*>(KXParameterVersionString),
                 "@(#)PROGRAM:KXParameter  PROJECT:KXParameter-1\n");
}

} // namespace
