/*
 * Decides, without any widget, how a value is edited and what an edit yields. hintFor turns the
 * type and range into a hint, and controlFor turns the type and hint into one control. textFor
 * gives the text to show, and the valueFrom functions turn a user's action into a new value. Where
 * an action does not fit the type they hand back the held pointer itself, so a caller can get null
 * if it passed null.
 */
#include "plugins/oscquery/OSCQueryBrowserValueRules.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace OSCQueryBrowserValueRules {

namespace {

bool isIntType(int type) { return type == OSCValInt || type == OSCValLongLong; }
bool isFloatType(int type) { return type == OSCValFloat || type == OSCValDouble; }

// The leading number of a text, as a performer types it ("12 dB" reads 12); 0 when there is none.
// Out-of-range integers are held to the type's bounds.
std::int64_t leadingInteger(const QString& text)
{
    // Reading stops at the first character that cannot continue a decimal integer, so "12.9" gives
    // 12 and "junk" gives 0.
    const QByteArray bytes = text.trimmed().toLatin1();
    return std::strtoll(bytes.constData(), nullptr, 10);   // saturates at the 64-bit bounds
}

std::optional<double> leadingReal(const QString& text)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    // strtod also accepts "nan" and "inf", and turns "1e999" into infinity, so the result is
    // checked and not the text. A text without a number gives 0, which is finite and therefore
    // counts as a value.
    const double v = std::strtod(bytes.constData(), nullptr);
    // A remote never gets NaN or an infinity from a typed text.
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

std::int64_t hintFor(int type, const OSCValue::Ptr& minimum, const OSCValue::Ptr& maximum, bool hasAllowedValues)
{
    if (hasAllowedValues)
        return HintPopUp;
    if (!minimum || !maximum)
        return 0;
    // Equal bounds are tested before the 0..1 range and whatever the type. A float on 2..2 gets
    // the button hint too, and controlFor then falls back to a text field because floats have no
    // button.
    if (minimum->compare(maximum) == 0)
        return HintButton;
    if (minimum->calculateIntValue() == 0 && maximum->calculateIntValue() == 1 && type == OSCValInt)
        return HintToggle;
    return HintSlider;
}

Control controlFor(int type, std::int64_t hint)
{
    // The pop-up is tested before the type, so allowed values win even for types that would
    // otherwise get a label or nothing.
    if (hint & HintPopUp)
        return Control::PopUp;
    // The slider hint has no effect on integers: an int on 0..100 arrives with HintSlider and ends
    // as a text field.
    if (isIntType(type))
        return (hint & HintButton) ? Control::Button : (hint & HintToggle) ? Control::Toggle : Control::TextField;
    if (isFloatType(type))
        return (hint & HintSlider) ? Control::Slider : Control::TextField;
    switch (type) {
    case OSCValString:
    case OSCValTimeTag:
    case OSCValChar: return Control::TextField;
    case OSCValColor: return Control::ColorWell;
    case OSCValBool: return Control::Toggle;
    case OSCValNil:
    case OSCValInfinity: return Control::Button;
    case OSCValMIDI:
    case OSCValArray:
    case OSCValBlob:
    case 15: return Control::Label;
    default: return Control::None;
    }
}

QString textFor(int type, const OSCValue::Ptr& value)
{
    if (!value)
        return QString();
    switch (type) {
    case OSCValInt: return QString::asprintf("%d", int(value->intValue()));
    case OSCValLongLong: return QString::asprintf("%lld", static_cast<long long>(value->longLongValue()));
    case OSCValFloat: return QString::asprintf("%f", double(value->floatValue()));
    case OSCValDouble: return QString::asprintf("%f", value->doubleValue());
    case OSCValString: return value->stringValue();
    case OSCValChar: return QString(QChar(value->charValue()));
    case OSCValTimeTag: {
        // NTP seconds count from 1900; the fraction is left out of the shown date.
        constexpr qint64 kNTPToUnix = 2208988800LL;
        // The upper 32 bits of the tag are whole seconds. A tag of 2208988800 << 32 gives 0 here
        // and shows as 1970-01-01T00:00:00Z.
        const qint64 secs = qint64(value->timeTagValue() >> 32) - kNTPToUnix;
        return QDateTime::fromSecsSinceEpoch(secs).toUTC().toString(Qt::ISODate);
    }
    default: return QString();
    }
}

bool showsBounds(const OSCValue::Ptr& minimum, const OSCValue::Ptr& maximum, bool hasAllowedValues)
{
    if (hasAllowedValues)
        return false;
    const OSCValue::Ptr bound = minimum ? minimum : maximum;
    if (!bound)
        return false;
    // One bound decides for both. Type codes from OSCValMIDI up to and including 15 show no
    // bounds.
    const int t = bound->type();
    return t < OSCValMIDI || t > 15;
}

OSCValue::Ptr valueFromText(int type, const QString& text, const OSCValue::Ptr& held)
{
    switch (type) {
    case OSCValInt: {
        // Read as 64 bits first and then clamped, so "99999999999" becomes 2147483647 and does not
        // wrap on the narrowing cast.
        const std::int64_t v = leadingInteger(text);
        return OSCValue::createWithInt(std::int32_t(std::clamp<std::int64_t>(
            v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
    }
    case OSCValLongLong: return OSCValue::createWithLongLong(leadingInteger(text));
    case OSCValFloat: {
        const auto v = leadingReal(text);
        if (!v)
            return held;
        // Converting a double beyond the float range is undefined, so "1e300" is held to the
        // largest float before the cast.
        return OSCValue::createWithFloat(float(std::clamp(*v, double(-std::numeric_limits<float>::max()),
                                                          double(std::numeric_limits<float>::max()))));
    }
    case OSCValDouble: {
        const auto v = leadingReal(text);
        return v ? OSCValue::createWithDouble(*v) : held;
    }
    case OSCValString: return OSCValue::createWithString(text);
    case OSCValChar:
        // An empty text has no first character: the held value stays.
        if (text.isEmpty() || text.at(0).unicode() > 0xFF)
            return held;
        return OSCValue::createWithChar(static_cast<unsigned char>(text.at(0).unicode()));
    default: return held;
    }
}

OSCValue::Ptr valueFromColor(int type, const QColor& colour, const OSCValue::Ptr& held)
{
    return type == OSCValColor && colour.isValid() ? OSCValue::createWithColor(colour) : held;
}

OSCValue::Ptr valueFromSlider(int type, double sliderValue, const OSCValue::Ptr& held)
{
    if (!std::isfinite(sliderValue))
        return held;
    if (type == OSCValDouble)
        return OSCValue::createWithDouble(sliderValue);
    if (type == OSCValFloat)
        return OSCValue::createWithFloat(float(sliderValue));
    return held;
}

OSCValue::Ptr valueFromButton(int type, const OSCValue::Ptr& held)
{
    switch (type) {
    case OSCValInt: return OSCValue::createWithInt(1);
    case OSCValFloat: return OSCValue::createWithFloat(1.0f);
    case OSCValLongLong: return OSCValue::createWithLongLong(1);
    case OSCValDouble: return OSCValue::createWithDouble(1.0);
    // A press sends a held bool again unchanged, false included; true is made only when nothing is
    // held.
    case OSCValBool: return held ? held : OSCValue::createWithBool(true);
    case OSCValNil: return OSCValue::createWithNil();
    case OSCValInfinity: return OSCValue::createWithInfinity();
    default: return held;
    }
}

OSCValue::Ptr valueFromToggle(int type, bool on, const OSCValue::Ptr& held)
{
    switch (type) {
    case OSCValBool: return OSCValue::createWithBool(on);
    case OSCValLongLong: return OSCValue::createWithLongLong(on ? 1 : 0);
    case OSCValInt: return OSCValue::createWithInt(on ? 1 : 0);
    default: return held;
    }
}

} // namespace OSCQueryBrowserValueRules
