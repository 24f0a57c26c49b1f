/*
 * Keeps one colour in step between four sliders, a swatch item and rawColor_, with a toggle that
 * switches the first three sliders between RGB and HSV. rawColor_ holds whichever form hsvFlag_
 * names, so the two are read and changed together under varLock_, while the swatch is given RGB in
 * both modes. Slider moves, swatch changes, setters and sampled clicks each store the colour,
 * update the controls that did not cause the change, and end in bang. Switching the mode only
 * rewrites the numbers and does not call bang.
 */
#include "ui/builder/models/ColorElementRGB.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "ui/controls/additions/ColorAdditions.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <cmath>

// The observer made in sampleButtonUsed reads the notification's object as a const QColor*, so
// whoever posts under this name must pass a pointer to a QColor, or null.
const QString ColorElementRGB::kClickColorNotification = QStringLiteral("PLPrevWinClickColorNotification");

namespace {

// Takes a copy because the conversion works in place. The result keeps the type RGBA although it
// now holds HSV numbers, so nothing but hsvFlag_ tells the two forms apart.
ColorElementRGB::RGBA toHSV(ColorElementRGB::RGBA c)
{
    convertRGBtoHSVDouble(c.data());
    return c;
}

ColorElementRGB::RGBA toRGB(ColorElementRGB::RGBA c)
{
    convertHSVtoRGBDouble(c.data());
    return c;
}

} // namespace

std::shared_ptr<ColorElementRGB> ColorElementRGB::create(const QRectF& frame)
{
    std::shared_ptr<ColorElementRGB> e(new ColorElementRGB(frame));
    e->generalInit();
    return e;
}

ColorElementRGB::ColorElementRGB(const QRectF& frame) : ColorElement(frame) {}

ColorElementRGB::~ColorElementRGB()
{
    if (!deleted())
        ColorElementRGB::prepareToBeDeleted();
}

QString ColorElementRGB::description() const
{
    return QStringLiteral("<ColorElementRGB %1>").arg(key());
}

void ColorElementRGB::generalInit()
{
    ElementBox::generalInit();
    setSkipBoundsRotation(false);
    const std::weak_ptr<ColorElementRGB> weak = std::static_pointer_cast<ColorElementRGB>(shared_from_this());

    // Has to exist before makeSliders at the end, because the sliders' first output runs through
    // sliderUsed, which passes the colour on to this item.
    colorUI_ = ColorUI::create();
    colorUI_->setDelegate(std::shared_ptr<PLColorUIDelegateProtocol>(shared_from_this(), static_cast<PLColorUIDelegateProtocol*>(this)));

    sampleButton_ = ButtonUIObject::create();
    sampleButton_->setButtonType(1);
    sampleButton_->setTitle(QStringLiteral("Sample"));
    sampleButton_->setTitle2(QStringLiteral("Sampling..."));
    sampleButton_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (auto e = weak.lock())
            e->sampleButtonUsed();
    });
    hsvToggle_ = ButtonUIObject::create();
    hsvToggle_->setButtonType(1);
    hsvToggle_->setTitle(QStringLiteral("HSV"));
    hsvToggle_->setTitle2(QStringLiteral("HSV"));
    hsvToggle_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (auto e = weak.lock())
            e->hsvToggleUsed();
    });
    // A fresh element shows opaque white.
    makeSliders({"R Slider", "G Slider", "B Slider", "A Slider"});
}

void ColorElementRGB::prepareToBeDeleted()
{
    if (deleted())
        return;
    {
        // The click observer goes first, so that sampling is ended before the controls are taken
        // down. The block releases the lock before the calls that follow.
        std::lock_guard lock(clickObserverLock_);
        clickObserver_.reset();
    }
    for (const auto& b : {sampleButton_, hsvToggle_})
        if (b)
            b->prepareToBeDeleted();
    if (colorUI_)
        colorUI_->prepareToBeDeleted();
    ColorElement::prepareToBeDeleted();
}

void ColorElementRGB::uninspectUnderlyingItem()
{
    if (colorUI_ && colorUI_->inspected())
        PLStandAloneKindInsp<ColorUI>::uninspectThisObject(colorUI_);
}

// ---- layout

ColorElementRGB::Layout ColorElementRGB::layoutForContentSize(const QSizeF& size)
{
    const double w = size.width(), h = size.height();
    Layout l;
    l.sampleButton = QRectF(w - 52, h - 22, 50, 20);
    l.hsvToggle = QRectF(w - 52, 0, 50, 20);
    // With 200 x 100 the toggle covers y 0 to 20 and the sample button 78 to 98, so the swatch
    // gets y 21 and height 78 - 20 - 2 = 56, a gap of 1 on either side.
    const double bottom = l.hsvToggle.bottom();   // QRectF's bottom is y + height: the top edge, y up
    l.swatch = QRectF(w - 52, bottom + 1, 50, l.sampleButton.y() - bottom - 2);
    // A quarter of the height, cut to a whole number, less a gap of 2. A height of 100 gives
    // sliders of 23 at steps of 25. The loop counts from the bottom up, so D lies at y 0 and A at
    // y 75.
    const double sh = std::trunc(h * 0.25) - 2;
    for (int i = 0; i < 4; ++i)
        l.sliders[3 - i] = QRectF(0, i * (sh + 2), w - 54, sh);
    return l;
}

ColorElementRGB::Layout ColorElementRGB::layout() const
{
    return layoutForContentSize(contentFrame().size());
}

// ---- the colour

void ColorElementRGB::renameSliders(bool hsv)
{
    // Three names only: the fourth slider is alpha in both modes and keeps its name.
    const char* const names[2][3] = {{"R Slider", "G Slider", "B Slider"}, {"H Slider", "S Slider", "V Slider"}};
    for (int i = 0; i < 3; ++i)
        sliders_[i]->setSliderName(QString::fromLatin1(names[hsv ? 1 : 0][i]));
}

void ColorElementRGB::setRawRGBColor(double red, double green, double blue, double alpha)
{
    if (deleted())
        return;
    // The arguments are RGB in either mode. The sliders get the stored form, the swatch the RGB
    // numbers as passed. Both calls and bang come after the lock is released, since a delegate may
    // read the colour back, which takes varLock_ again.
    const RGBA rgba{red, green, blue, alpha};
    RGBA stored;
    {
        std::lock_guard lock(varLock_);
        rawColor_ = hsvFlag_ ? toHSV(rgba) : rgba;
        stored = rawColor_;
    }
    setSlidersQuietly(stored);
    colorUI_->setRawRGBColor(red, green, blue, alpha);
    bang();
}

void ColorElementRGB::setComponent(int index, double value)
{
    // Goes through RGB even in HSV mode, so one component can move several sliders: setting green
    // to 1 on pure red gives yellow, which shows as a changed hue. The index must be 0 to 3.
    RGBA c = rgbaColor();
    c[std::size_t(index)] = value;
    setRawRGBColor(c[0], c[1], c[2], c[3]);
}

void ColorElementRGB::setR(double value) { setComponent(0, value); }
void ColorElementRGB::setG(double value) { setComponent(1, value); }
void ColorElementRGB::setB(double value) { setComponent(2, value); }
void ColorElementRGB::setA(double value) { setComponent(3, value); }

void ColorElementRGB::setColor(const QColor& color)
{
    if (!color.isValid())
        return;
    // Colours of other models are converted here, whereas ColorElementHSV::setNSColor ignores
    // them.
    const QColor c = color.toRgb();
    setRawRGBColor(c.redF(), c.greenF(), c.blueF(), c.alphaF());
}

ColorElementRGB::RGBA ColorElementRGB::rgbaColor() const
{
    std::lock_guard lock(varLock_);
    return hsvFlag_ ? toRGB(rawColor_) : rawColor_;
}

ColorElementRGB::RGBA ColorElementRGB::rawColor() const
{
    // The meaning of the first three numbers depends on the mode at this moment. A separate
    // hsvFlag() call takes the lock anew and may see a later mode, so callers that need a known
    // form should use rgbaColor().
    std::lock_guard lock(varLock_);
    return rawColor_;
}

QColor ColorElementRGB::color() const
{
    const RGBA c = rgbaColor();
    return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3]));
}

void ColorElementRGB::getColorComponents(double out[4]) const
{
    // Gives RGB in both modes, unlike the same method of ColorElementHSV, which gives HSVA. For
    // null or after deletion nothing is written, so the caller's array keeps its old contents.
    if (!out || deleted())
        return;
    const RGBA c = rgbaColor();
    std::copy(c.begin(), c.end(), out);
}

bool ColorElementRGB::hsvFlag() const
{
    std::lock_guard lock(varLock_);
    return hsvFlag_;
}

void ColorElementRGB::setHSVFlag(bool flag)
{
    RGBA converted;
    {
        std::lock_guard lock(varLock_);
        // Also protects the numbers: converting a colour that is already in the requested form
        // would turn it into a different one.
        if (hsvFlag_ == flag)
            return;
        hsvFlag_ = flag;
        // The same colour in other numbers. Opaque white at 1, 1, 1 gets saturation 0, so slider B
        // drops to 0 while the swatch needs no update.
        rawColor_ = flag ? toHSV(rawColor_) : toRGB(rawColor_);
        converted = rawColor_;
    }
    setSlidersQuietly(converted);
    renameSliders(flag);
    // This is the full text stored earlier by applyDescription, so it goes straight to the
    // sliders; another pass through applyDescription would append the "-> Color UI" part a second
    // time.
    const QString description = uiItemDescription();
    for (int i = 0; i < 3; ++i)
        sliders_[i]->setUIItemDescription(description);
}

// ---- reports

void ColorElementRGB::sliderUsed(const SliderUIObject* slider)
{
    const int index = sliderIndex(slider);
    if (index < 0 || deleted())
        return;
    const double value = slider->doubleValue();
    RGBA rgba;
    {
        std::lock_guard lock(varLock_);
        // The slider's number is already in the form of the current mode and goes into its slot
        // unconverted; only the copy for the swatch is turned into RGB. The sliders are not
        // written back, as the moved one shows its value already.
        rawColor_[std::size_t(index)] = value;
        rgba = hsvFlag_ ? toRGB(rawColor_) : rawColor_;
    }
    colorUI_->setRawRGBColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    bang();
}

void ColorElementRGB::colorUIUpdated(ColorUI* item)
{
    if (deleted() || !item)
        return;
    // The opposite direction to sliderUsed: the swatch is the source, so the sliders are updated
    // and the swatch itself is left alone.
    const RGBA rgba = item->rawRGBColor();
    RGBA stored;
    {
        std::lock_guard lock(varLock_);
        rawColor_ = hsvFlag_ ? toHSV(rgba) : rgba;
        stored = rawColor_;
    }
    setSlidersQuietly(stored);
    bang();
}

bool ColorElementRGB::isReceiverPathSafeForColorUI(PLNodeReceiver* receiver, const QString& path, ColorUI*)
{
    return delegateSaysPathSafe(receiver, path);
}

void ColorElementRGB::hsvToggleUsed()
{
    setHSVFlag(hsvToggle_->boolValue());
}

void ColorElementRGB::sampleButtonUsed()
{
    std::lock_guard lock(clickObserverLock_);
    // Dropped on every report of the button, whether switched on or off, so that at most one
    // observer is held. With the button on, a new one is made below; it outlives a click, so
    // further clicks are sampled until the button reports again.
    clickObserver_.reset();
    if (deleted() || sampleButton_->intValue() != 1)
        return;
    // Weak, because the element holds the token of this registration, and a strong capture would
    // let the registration keep the element alive.
    const std::weak_ptr<ColorElementRGB> weak = std::static_pointer_cast<ColorElementRGB>(shared_from_this());
    // Synchronous: the posted colour is valid for the call only.
    clickObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        kClickColorNotification, nullptr, [weak](const PLNotification& n) {
            if (auto e = weak.lock())
                e->clickedOnAColor(static_cast<const QColor*>(n.object));
        }));
}

void ColorElementRGB::clickedOnAColor(const QColor* color)
{
    if (deleted())
        return;
    // A missing or invalid colour is logged and leaves the element as it was, with sampling still
    // on.
    if (!color) {
        PLLog("\t\terr: no color passed in notification %s", __func__);
        return;
    }
    if (!color->isValid()) {
        PLLog("\t\terr: color doesn't respond as expected %s", __func__);
        return;
    }
    const QColor c = color->toRgb();
    setRawRGBColor(c.redF(), c.greenF(), c.blueF(), c.alphaF());
}

// ---- description and snapshots

void ColorElementRGB::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    const QString full = applyDescription(description);
    sampleButton_->setUIItemDescription(full);
    colorUI_->setUIItemDescription(full);
    hsvToggle_->setUIItemDescription(full);
}

QVariantMap ColorElementRGB::createSnapshot() const
{
    if (deleted())
        return {};
    // Neither hsvFlag_ nor rawColor_ is written by itself: the mode travels in the toggle's entry,
    // the numbers in the sliders' and the swatch's entries.
    QVariantMap s = ElementBox::createSnapshot();
    addSliderSnapshots(s);
    if (!sampleButton_->defaultState())
        s.insert(QStringLiteral("smpl"), sampleButton_->createSnapshot());
    if (!hsvToggle_->defaultState())
        s.insert(QStringLiteral("hsv"), hsvToggle_->createSnapshot());
    s.insert(QStringLiteral("colorUI"), colorUI_->createSnapshot());
    return s;
}

void ColorElementRGB::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || snapshot.isEmpty())
        return;
    ElementBox::loadSnapshot(snapshot);
    // The mode first (the toggle outputs), so values arrive in the right form.
    const QVariantMap hsv = mapAt(snapshot, "hsv");
    // Were the sliders loaded first, the switch in setHSVFlag would overwrite them with the
    // converted old colour. A snapshot without "hsv" means the toggle was in its default state
    // when saved, hence the reset.
    if (!hsv.isEmpty())
        hsvToggle_->loadSnapshot(hsv);
    else
        hsvToggle_->resetToDefault();
    loadSliderSnapshots(snapshot);
    const QVariantMap smpl = mapAt(snapshot, "smpl");
    if (!smpl.isEmpty())
        sampleButton_->loadSnapshot(smpl);
    else
        sampleButton_->resetToDefault();
    const QVariantMap swatch = mapAt(snapshot, "colorUI");
    if (!swatch.isEmpty())
        colorUI_->loadSnapshot(swatch, true);
}

bool ColorElementRGB::_isB7SnapDict(const QVariantMap& dict)
{
    // Snapshots made by createSnapshot name the red slider "A", so this key marks the older
    // format. Its presence is enough; the value is not looked at.
    return dict.contains(QStringLiteral("rSlider"));
}

std::optional<QVariantMap> ColorElementRGB::_convertB7SnapDict(const QVariantMap& dict)
{
    // nullopt says the dictionary is not in the old format, which differs from a converted one
    // with few entries.
    if (!_isB7SnapDict(dict))
        return std::nullopt;
    QVariantMap out;
    const std::pair<const char*, const char*> sliders[] = {{"rSlider", "A"}, {"gSlider", "B"}, {"bSlider", "C"}};
    for (const auto& [old, now] : sliders) {
        const QVariantMap s = mapAt(dict, old);
        // A missing or unconvertible slider is left out, and loadSliderSnapshots then resets it to
        // its default. Old entries for "rSlider" and "hsv" alone, if both convert, give "A", "D"
        // and "hsv".
        if (s.isEmpty())
            continue;
        if (const auto converted = SliderUIObject::_convertB7SnapDict(s))
            out.insert(QLatin1String(now), *converted);
    }
    // Alpha fully on, in the slider's current keys (the envelope stays at its 0..1 default), so
    // the converted element loads it like the converted red, green and blue.
    out.insert(QStringLiteral("D"), QVariantMap{{QStringLiteral("val"), double(1.0f)}});
    const std::pair<const char*, const char*> buttons[] = {{"sampleButton", "smpl"}, {"hsv", "hsv"}};
    for (const auto& [old, now] : buttons) {
        const QVariantMap b = mapAt(dict, old);
        if (b.isEmpty())
            continue;
        if (const auto converted = ButtonUIObject::convertOldFormatSnapshot(b))
            out.insert(QLatin1String(now), *converted);
    }
    return out;
}
