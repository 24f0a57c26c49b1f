/*
 * Connects the UI items to the code that needs them without knowing their classes. classSetUp
 * stores factories and slider hooks in the seams, then readSliderDefaults passes the user's
 * settings to SliderUIObject. Those settings are class-wide and not tied to one slider.
 */
#include "ui/items/UIItemsSetUp.h"

#include "control/routing/RoutingSeams.h"
#include "ui/controls/models/ControlsSeams.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/ScratchSliderUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "platform/foundation/UserDefaults.h"

#include <cmath>

namespace UIItemsSetUp {

void readSliderDefaults()
{
    const UserDefaults& d = UserDefaults::standardUserDefaults();
    // A key that is absent (or not a number) leaves the built-in default.
    auto number = [&d](const char* key, double fallback) {
        const QVariant v = d.objectForKey(QLatin1String(key));
        bool ok = false;
        const double n = v.toDouble(&ok);
        // Text that does not parse, NaN and infinity all count as absent: a stored "abc" gives the
        // fallback.
        return v.isValid() && ok && std::isfinite(n) ? n : fallback;
    };
    SliderUIObject::SoftTakeoverSettings st;
    // The fallbacks are the struct's own initial values, so the built-in settings are defined in
    // one place. The cast drops a fraction: 1.9 becomes 1.
    st.hwMode = qint32(number("sliderSoftTakeoverMode", st.hwMode));
    st.hwTolerance = number("sliderSoftTakeoverTolerance", st.hwTolerance);
    st.hwSpeed = number("sliderSoftTakeoverSpeed", st.hwSpeed);
    st.dsMode = qint32(number("sliderSoftTakeoverDSMode", st.dsMode));
    st.dsTolerance = number("sliderSoftTakeoverDSTolerance", st.dsTolerance);
    st.dsSpeed = number("sliderSoftTakeoverDSSpeed", st.dsSpeed);
    // Handed over as one complete struct, after all six fields have been read.
    SliderUIObject::setSoftTakeoverSettings(st);
    SliderUIObject::setSliderGlobalSmooth(number("sliderSmoothing", 0.0));
}

void classSetUp()
{
    // The explicit return type is needed: the lambda would otherwise return a pointer to the
    // concrete class instead of the protocol.
    ControlsSeams::makeSliderUIObject.set([]() -> std::shared_ptr<SliderUIObjectProtocol> { return SliderUIObject::create(); });
    ScratchSliderSeams::makeScratchSliderUIObject.set(
        []() -> std::shared_ptr<SliderUIObjectProtocol> { return ScratchSliderUIObject::create(); });
    ControlsSeams::makeButtonUIObject.set([]() -> std::shared_ptr<ButtonUIObjectProtocol> { return ButtonUIObject::create(); });
    ControlsSeams::makePopUpButtonUIObject.set(
        []() -> std::shared_ptr<PopUpButtonUIObjectProtocol> { return PopUpButtonUIObject::create(); });
    // A float receiver stored by an older slider converts its own part of that snapshot.
    RoutingSeams::isB7SliderSnapDict.set([](const QVariantMap& dict) { return SliderUIObject::_isB7SnapDict(dict); });
    // The value-effect tick: ramps, then soft-takeover glides, of every live slider.
    RoutingSeams::evalSliderItems.set([] { SliderUIObject::evalLiveSliders(); });
    readSliderDefaults();
}

} // namespace UIItemsSetUp
