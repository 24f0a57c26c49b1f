/*
 * Builds, converts, compares and prints immutable tagged values. A factory writes the kind
 * together with the one payload that belongs to it, and readers check the kind before touching the
 * payload. The bool, int and float readers convert between kinds, while the other readers give an
 * empty result for a kind that is not theirs. No method changes a value once it is built, so
 * instances are shared between threads and states without locking.
 */
#include "libs/parameter/KXPVal.h"

#include <QDataStream>
#include <QIODevice>
#include <QFloat16>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

using KXParameterNamespace::ValStruct;

namespace {
// Truncation toward zero that stays defined for every double: NaN reads as 0 and values
// beyond the range saturate.
int64_t truncatedInt64(double d)
{
    if (std::isnan(d))
        return 0;
    // The bound is 2^63 itself, because the largest int64_t has no exact double. At the lower end
    // -2^63 is exact and converts, so only values below it saturate.
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<int64_t>::max();
    if (d < -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

// Keeps the low 32 bits of the truncated number: 1920.7 gives 1920, 4294967297 gives 1, and -1
// wraps to 4294967295. Going through int64_t avoids the undefined conversion of a negative double
// to an unsigned type.
uint32_t low32Bits(double d)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(truncatedInt64(d)));
}

// QColor warns about and refuses what it cannot hold; the stored doubles may be anything.
float colorComponent(double d, bool isAlpha)
{
    if (!std::isfinite(d))
        return 0.0f;
    // Only alpha is clamped; the colour channels may lie outside 0...1, which extended RGB can
    // represent.
    if (isAlpha)
        return static_cast<float>(std::clamp(d, 0.0, 1.0));
    return static_cast<float>(d);
}

// Whether the half-float form of extended RGB holds d exactly.
bool fitsHalfFloat(double d)
{
    // Goes to half float and back and compares: 0.5 survives, 0.1 does not. NaN fails because it
    // never equals itself.
    return static_cast<double>(static_cast<float>(qfloat16(static_cast<float>(d)))) == d;
}

QString shortest(double d)
{
    // Uses the fewest digits that still read back as the same double, so 0.1 prints as "0.1".
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

ValStruct objectStruct(KXPType type, std::shared_ptr<KXObject> object)
{
    ValStruct s;
    s._type = type;
    // Zeroes the number part, which the object kinds do not use, so that it is never indeterminate
    // when the struct is copied.
    s._union._int = 0;
    s._object = std::move(object);
    return s;
}

} // namespace

ValStruct ValStruct::CreateString(const QString& string)
{
    ValStruct s;
    s._type = KXPTypeString;
    s._union._int = 0;
    // A null string stays null here, and isEqual() tells it from an empty one.
    s._string = string;
    return s;
}

ValStruct ValStruct::CreateImage(std::shared_ptr<KXObject> object)
{
    return objectStruct(KXPTypeImage, std::move(object));
}

ValStruct ValStruct::CreateAudio(std::shared_ptr<KXObject> object)
{
    return objectStruct(KXPTypeAudio, std::move(object));
}

ValStruct ValStruct::CreateAudioFFT(std::shared_ptr<KXObject> object)
{
    return objectStruct(KXPTypeAudioFFT, std::move(object));
}

// Takes the struct as it is. Kind and payload must already agree, because the readers choose the
// union member by the kind alone.
KXPVal::KXPVal(ValStruct valStruct)
    : _valStruct(std::move(valStruct))
{
}

std::shared_ptr<KXPVal> KXPVal::createWithEvent()
{
    ValStruct s;
    s._type = KXPTypeEvent;
    s._union._bool = 1;
    return std::make_shared<KXPVal>(std::move(s));
}

std::shared_ptr<KXPVal> KXPVal::createWithBool(bool value)
{
    ValStruct s;
    s._type = KXPTypeBool;
    s._union._bool = value ? 1 : 0;
    return std::make_shared<KXPVal>(std::move(s));
}

std::shared_ptr<KXPVal> KXPVal::createWithInt(int64_t value)
{
    ValStruct s;
    s._type = KXPTypeInt;
    s._union._int = value;
    return std::make_shared<KXPVal>(std::move(s));
}

std::shared_ptr<KXPVal> KXPVal::createWithFloat(double value)
{
    ValStruct s;
    s._type = KXPTypeFloat;
    s._union._float = value;
    return std::make_shared<KXPVal>(std::move(s));
}

std::shared_ptr<KXPVal> KXPVal::createWithPoint2D(QPointF point)
{
    ValStruct s;
    s._type = KXPTypePoint2D;
    s._union._point2D[0] = point.x();
    s._union._point2D[1] = point.y();
    return std::make_shared<KXPVal>(std::move(s));
}

std::shared_ptr<KXPVal> KXPVal::createWithResolution2D(QSizeF size)
{
    ValStruct s;
    s._type = KXPTypeResolution2D;
    s._union._resolution2D[0] = low32Bits(size.width());
    s._union._resolution2D[1] = low32Bits(size.height());
    return std::make_shared<KXPVal>(std::move(s));
}

int KXPVal::colorModelOf(const QColor& color)
{
    // Qt streams a colour with its spec as the first signed byte, so the result compares directly
    // with QColor::Spec values. -1 means nothing was written.
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << color;
    }
    return bytes.isEmpty() ? -1 : int(qint8(bytes.at(0)));
}

std::shared_ptr<KXPVal> KXPVal::createWithColor(const QColor& color)
{
    ValStruct s;
    s._type = KXPTypeColor;
    // An invalid colour is stored as transparent black, so it comes back from colorVal() as a
    // valid colour with four zero components.
    if (!color.isValid()) {
        for (double& c : s._union._color)
            c = 0.0;
    } else {
        // The components exactly as the colour holds them: 16-bit integers of RGB (other models
        // are converted to it), half floats of extended RGB. Converting RGB to extended RGB would
        // round them to half floats, and the colour would not come back from colorVal().
        if (colorModelOf(color) == QColor::ExtendedRgb) {
            s._union._color[0] = color.redF();
            s._union._color[1] = color.greenF();
            s._union._color[2] = color.blueF();
            s._union._color[3] = color.alphaF();
        } else {
            const QRgba64 rgb = color.rgba64();
            // Dividing by 65535.0 can be undone: an 8-bit 128 is held as 32896, stored as about
            // 0.50196, and colorVal() rounds it back to 32896.
            s._union._color[0] = rgb.red() / 65535.0;
            s._union._color[1] = rgb.green() / 65535.0;
            s._union._color[2] = rgb.blue() / 65535.0;
            s._union._color[3] = rgb.alpha() / 65535.0;
        }
    }
    return std::make_shared<KXPVal>(std::move(s));
}

std::shared_ptr<KXPVal> KXPVal::createWithString(const QString& string)
{
    return std::make_shared<KXPVal>(ValStruct::CreateString(string));
}

std::shared_ptr<KXPVal> KXPVal::createWithImage(std::shared_ptr<KXObject> image)
{
    // A null object still makes a value of kind Image, so boolVal() is true while imageVal()
    // returns null.
    return std::make_shared<KXPVal>(ValStruct::CreateImage(std::move(image)));
}

std::shared_ptr<KXPVal> KXPVal::createWithAudio(std::shared_ptr<KXObject> audio)
{
    return std::make_shared<KXPVal>(ValStruct::CreateAudio(std::move(audio)));
}

std::shared_ptr<KXPVal> KXPVal::createWithAudioFFT(std::shared_ptr<KXObject> audioFFT)
{
    return std::make_shared<KXPVal>(ValStruct::CreateAudioFFT(std::move(audioFFT)));
}

// Kinds without a number of their own (Event and the object kinds) read as "present": YES, 1,
// 1.0. None and unknown kinds read as NO, 0, 0.0.
bool KXPVal::boolVal() const
{
    // Kinds with several components answer with the first one only: the point (0, 5) reads as
    // false. A NaN float reads as true here, though intVal() gives 0 for it.
    const auto& u = _valStruct._union;
    switch (_valStruct._type) {
    case KXPTypeBool: return u._bool != 0;
    case KXPTypeInt: return u._int != 0;
    case KXPTypeFloat: return u._float != 0.0;
    case KXPTypePoint2D: return u._point2D[0] != 0.0;
    case KXPTypeResolution2D: return u._resolution2D[0] != 0;
    case KXPTypeColor: return u._color[0] != 0.0;
    case KXPTypeEvent:
    case KXPTypeGroup:
    case KXPTypeSeparator:
    case KXPTypeString:
    case KXPTypeImage:
    case KXPTypeAudio:
    case KXPTypeAudioFFT: return true;
    case KXPTypeNone: break;
    }
    return false;
}

int64_t KXPVal::intVal() const
{
    const auto& u = _valStruct._union;
    switch (_valStruct._type) {
    case KXPTypeBool: return u._bool != 0 ? 1 : 0;
    case KXPTypeInt: return u._int;
    // Drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
    case KXPTypeFloat: return truncatedInt64(u._float);
    case KXPTypePoint2D: return truncatedInt64(u._point2D[0]);
    case KXPTypeResolution2D: return u._resolution2D[0];
    // Reads red alone, so 0.99 gives 0 and only a full 1.0 gives 1.
    case KXPTypeColor: return truncatedInt64(u._color[0]);
    case KXPTypeEvent:
    case KXPTypeGroup:
    case KXPTypeSeparator:
    // Text is not parsed: a string "42" reads as 1.
    case KXPTypeString:
    case KXPTypeImage:
    case KXPTypeAudio:
    case KXPTypeAudioFFT: return 1;
    case KXPTypeNone: break;
    }
    return 0;
}

double KXPVal::floatVal() const
{
    const auto& u = _valStruct._union;
    switch (_valStruct._type) {
    case KXPTypeBool: return u._bool != 0 ? 1.0 : 0.0;
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    case KXPTypeInt: return static_cast<double>(u._int);
    case KXPTypeFloat: return u._float;
    case KXPTypePoint2D: return u._point2D[0];
    case KXPTypeResolution2D: return u._resolution2D[0];
    case KXPTypeColor: return u._color[0];
    case KXPTypeEvent:
    case KXPTypeGroup:
    case KXPTypeSeparator:
    case KXPTypeString:
    case KXPTypeImage:
    case KXPTypeAudio:
    case KXPTypeAudioFFT: return 1.0;
    case KXPTypeNone: break;
    }
    return 0.0;
}

QPointF KXPVal::point2DVal() const
{
    // The zero point also stands for a wrong kind; point2DValPtr() tells the two apart by
    // returning null.
    if (_valStruct._type != KXPTypePoint2D)
        return QPointF(0.0, 0.0);
    return QPointF(_valStruct._union._point2D[0], _valStruct._union._point2D[1]);
}

const double* KXPVal::point2DValPtr() const
{
    // Points into this value, so it is valid only as long as the value lives.
    return _valStruct._type == KXPTypePoint2D ? _valStruct._union._point2D : nullptr;
}

QSizeF KXPVal::resolution2DVal() const
{
    if (_valStruct._type != KXPTypeResolution2D)
        return QSizeF(0.0, 0.0);
    return QSizeF(_valStruct._union._resolution2D[0], _valStruct._union._resolution2D[1]);
}

const uint32_t* KXPVal::resolution2DValPtr() const
{
    return _valStruct._type == KXPTypeResolution2D ? _valStruct._union._resolution2D : nullptr;
}

QColor KXPVal::colorVal() const
{
    if (_valStruct._type != KXPTypeColor)
        return QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.0f);
    const double* c = _valStruct._union._color;
    // The form that holds the components exactly, so that createWithColor() gives this value
    // back: RGB for multiples of 1/65535 in 0...1, extended RGB for half floats; the nearest
    // RGB colour (extended outside 0...1) for anything else.
    uint16_t wide[4];
    // NaN fails both comparisons, so a colour with a NaN component skips this branch.
    if (std::all_of(c, c + 4, [](double d) { return d >= 0.0 && d <= 1.0; })) {
        bool exact = true;
        for (int i = 0; i < 4; ++i) {
            wide[i] = static_cast<uint16_t>(std::lround(c[i] * 65535.0));
            // Repeats the division made in createWithColor(), so a component that came from a
            // 16-bit integer compares exactly equal. 0.5 rounds to 32768, which gives about
            // 0.500008, and so is not exact.
            exact = exact && wide[i] / 65535.0 == c[i];
        }
        // 0.1234 rounds to 8087, does not come back equal and is no half float either, so the
        // nearest RGB colour is returned. Four components of 0.5 are all half floats and go on to
        // the extended form below.
        if (exact || !std::all_of(c, c + 4, fitsHalfFloat))
            return QColor::fromRgba64(wide[0], wide[1], wide[2], wide[3]);
    }
    const float r = colorComponent(c[0], false);
    const float g = colorComponent(c[1], false);
    const float b = colorComponent(c[2], false);
    const float a = colorComponent(c[3], true);
    // Tests the stored doubles, not the adjusted floats, so NaN takes the plain path with 0 in its
    // place. A red of 1.5 fits a half float and keeps the extended form.
    if (std::all_of(c, c + 4, fitsHalfFloat)) {
        QColor extended(QColor::ExtendedRgb); // keeps that form whatever the components
        extended.setRgbF(r, g, b, a);
        return extended;
    }
    return QColor::fromRgbF(r, g, b, a);
}

const double* KXPVal::colorValPtr() const
{
    return _valStruct._type == KXPTypeColor ? _valStruct._union._color : nullptr;
}

QString KXPVal::stringVal() const
{
    // Other kinds give a null string, the same answer as a string value that holds null.
    return _valStruct._type == KXPTypeString ? _valStruct._string : QString();
}

std::shared_ptr<KXObject> KXPVal::imageVal() const
{
    // Null means either another kind or an Image without an object; type() tells which.
    return _valStruct._type == KXPTypeImage ? _valStruct._object : nullptr;
}

std::shared_ptr<KXObject> KXPVal::audioVal() const
{
    return _valStruct._type == KXPTypeAudio ? _valStruct._object : nullptr;
}

std::shared_ptr<KXObject> KXPVal::audioFFTVal() const
{
    return _valStruct._type == KXPTypeAudioFFT ? _valStruct._object : nullptr;
}

std::shared_ptr<KXPVal> KXPVal::copy() const
{
    // Immutable, so handing out this very value is safe; a value not held by a shared_ptr
    // (made on the stack) can only be copied by contents.
    if (auto self = std::const_pointer_cast<KXPVal>(weak_from_this().lock()))
        return self;
    // Copies the struct, so an object payload is shared with the original and not duplicated.
    return std::make_shared<KXPVal>(_valStruct);
}

bool KXPVal::isEqual(const KXObject* other) const
{
    if (!other || !other->isKXPVal())
        return false;
    const auto* o = static_cast<const KXPVal*>(other);
    // Kinds are never converted for comparison: Int 1 and Float 1.0 differ.
    if (o->_valStruct._type != _valStruct._type)
        return false;
    const auto& a = _valStruct._union;
    const auto& b = o->_valStruct._union;
    switch (_valStruct._type) {
    case KXPTypeImage:
    case KXPTypeAudio:
    // Object values are unequal even to themselves, so KXPState::setVal() treats each new image
    // instance as a change and passes it on.
    case KXPTypeAudioFFT: return false;
    case KXPTypeNone:
    case KXPTypeGroup:
    case KXPTypeSeparator:
    case KXPTypeEvent: return true;
    case KXPTypeBool: return boolVal() == o->boolVal();
    case KXPTypeInt: return a._int == b._int;
    // Plain double comparison: NaN differs from itself, while 0.0 equals -0.0.
    case KXPTypeFloat: return a._float == b._float;
    case KXPTypePoint2D: return a._point2D[0] == b._point2D[0] && a._point2D[1] == b._point2D[1];
    case KXPTypeResolution2D:
        return a._resolution2D[0] == b._resolution2D[0] && a._resolution2D[1] == b._resolution2D[1];
    case KXPTypeColor:
        return a._color[0] == b._color[0] && a._color[1] == b._color[1] && a._color[2] == b._color[2]
            && a._color[3] == b._color[3];
    case KXPTypeString: {
        const QString& s = _valStruct._string;
        const QString& t = o->_valStruct._string;
        // QString's own == treats null and empty as equal, so null has to be settled first.
        if (s.isNull() || t.isNull())
            return s.isNull() && t.isNull();
        return s == t;
    }
    }
    // Reached for kinds outside the enum, which therefore never compare equal.
    return false;
}

QString KXPVal::description() const
{
    const QString text = NSStringFromKXPVal(this);
    // A Float of 0.5 prints its address, then "Float 0.5000". A string value holding null shows as
    // "(null)", which keeps it apart from an empty one.
    return QString::asprintf("<KXPVal %p ", static_cast<const void*>(this)) + NSStringFromKXPType(type())
        + QLatin1Char(' ') + (text.isNull() ? QStringLiteral("(null)") : text) + QLatin1Char('>');
}

std::shared_ptr<KXPVal> KXPVal::fromVariant(const QVariant& variant)
{
    // Requires the exact type, so nothing is converted: a string or a number gives null. A variant
    // holding a null KXPVal pointer gives null as well.
    if (variant.metaType() != QMetaType::fromType<std::shared_ptr<KXPVal>>())
        return nullptr;
    return variant.value<std::shared_ptr<KXPVal>>();
}

QString NSStringFromKXPVal(const KXPVal* val)
{
    if (!val)
        return QString();
    switch (val->type()) {
    case KXPTypeNone: return QStringLiteral("None");
    case KXPTypeGroup: return QStringLiteral("Group");
    case KXPTypeSeparator: return QStringLiteral("Separator");
    case KXPTypeEvent: return QStringLiteral("Event");
    case KXPTypeBool: return val->boolVal() ? QStringLiteral("Y") : QStringLiteral("N");
    case KXPTypeInt: return QString::number(val->intVal());
    // Fixed at four decimals and so not reversible: 0.00004 prints as "0.0000". Points and colours
    // print digits that read back exactly.
    case KXPTypeFloat: return QString::asprintf("%0.4f", val->floatVal());
    case KXPTypePoint2D: {
        const QPointF p = val->point2DVal();
        return QLatin1Char('{') + shortest(p.x()) + QStringLiteral(", ") + shortest(p.y()) + QLatin1Char('}');
    }
    case KXPTypeResolution2D: {
        // Not null here, because the kind has just been matched.
        const uint32_t* r = val->resolution2DValPtr();
        return QString::asprintf("%ux%u", r[0], r[1]);
    }
    case KXPTypeColor: {
        const double* c = val->colorValPtr();
        return QStringLiteral("RGB ") + shortest(c[0]) + QLatin1Char(' ') + shortest(c[1]) + QLatin1Char(' ')
            + shortest(c[2]) + QLatin1Char(' ') + shortest(c[3]);
    }
    case KXPTypeString: return val->stringVal();
    case KXPTypeImage: return QStringLiteral("Img");
    case KXPTypeAudio: return QStringLiteral("Audio");
    case KXPTypeAudioFFT: return QStringLiteral("AudFFT");
    }
    // Kinds outside the enum match no case and end here.
    return QStringLiteral("UnknownKXPVal");
}
