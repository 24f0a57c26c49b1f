/*
 * Lays a themed slider view over a slider item. Value, envelopes, ranges and marks live in the
 * item, which is looked up on each call; the view itself keeps its theme colours and a waveform
 * image, guarded by separate mutexes. A theme change updates the colours and asks for a render,
 * which takes its colours from colorDictionary and gets the waveform through drawTrackOverlay.
 * Drawing also notices when the waveform's tint no longer matches the theme and starts a handler
 * that can supply a new image. The own item has to be made before an archive is loaded.
 */
#include "ui/controls/PLSliderControl.h"

#include "ui/controls/models/ControlsSeams.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/models/RedrawNotifications.h"

#include <QMouseEvent>
#include <QPainter>
#include <QThreadPool>

#include <cmath>

namespace {
// Accepts real numeric types alone. QVariant would also convert the string "0.5" or a boolean, so
// the type is checked as well as the conversion; NaN and infinities are refused too.
std::optional<double> finiteNumber(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    const auto type = v.metaType().id();
    const bool numeric = type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::Int
        || type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong;
    if (!numeric || !ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}
} // namespace

PLSliderControl::PLSliderControl(QWidget* parent) : SliderUIObjectControl(parent)
{
    _generalInit();
}

PLSliderControl::PLSliderControl(const QVariantMap& archive, QWidget* parent) : SliderUIObjectControl(parent)
{
    _generalInit();
    // Needs the item that _generalInit makes; with none bound, loading does nothing.
    loadCoderDict(coderDictFromArchive(archive));
}

void PLSliderControl::_generalInit()
{
    setMinimumHeight(18);
    // Laid out as a bar: a layout lengthens it, it never makes it tall (nor turns it).
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Qt no longer clears the background before a paint, so painting has to cover the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Palette colours stand in until the theme supplies its own; the handler below replaces just
    // the valid ones it finds.
    colors_ = {palette().base().color(), palette().highlight().color(), palette().text().color(), palette().mid().color()};
    setUpTheming({RedrawNotifications::kSliders, RedrawNotifications::kWaveform}, [this](FormatSupplier& supplier) {
        {
            // The inner block releases the lock before setNeedsRender: colorDictionary takes the
            // same mutex while rendering, and it is not recursive.
            std::lock_guard<std::mutex> lock(colorsLock_);
            // Missing entries keep what the slider had.
            if (const QColor bg = supplier.bgColor(); bg.isValid())
                colors_.bg = bg;
            if (const QColor text = supplier.textLabelAttribs().value(ThemeKeys::kColor).value<QColor>(); text.isValid())
                colors_.text = text;
            // The handler is installed before the own item is made, and the view can be unbound
            // later, so the item may be absent here.
            const QVariantMap dict = myObject() ? myObject()->relevantColorDict() : QVariantMap();
            if (const QColor fill = dict.value(QStringLiteral("SliderColorFill")).value<QColor>(); fill.isValid())
                colors_.fill = fill;
            // This one colour later serves the slider, its stroke and the envelope handles, and
            // darkened, the envelope.
            if (const QColor head = dict.value(QStringLiteral("SliderColorSlider")).value<QColor>(); head.isValid())
                colors_.frame = head;
        }
        // The image on screen was made with the old colours.
        setNeedsRender();
    });
    // When the factory yields nothing the pointer stays null, and the forwarders then work on
    // whatever item is bound, if there is one.
    if (auto made = ControlsSeams::makeSliderUIObject())
        sliderUIObject_ = *made;
    if (sliderUIObject_) {
        sliderUIObject_->addView(this);
        sliderUIObject_->setObjToPassWithTarget(this);
    }
}

QVariantMap PLSliderControl::coderDictFromArchive(const QVariantMap& archive)
{
    QVariantMap out;
    // Texts must be real strings; a number is left out, not turned into text.
    for (const char* key : {"sliderName", "key"}) {
        const QVariant v = archive.value(QLatin1String(key));
        if (v.metaType().id() == QMetaType::QString)
            out.insert(QLatin1String(key), v);
    }
    // Integers are stored as doubles, so 1 becomes 1.0. Unusable entries are left out, which lets
    // loadCoderDict take presence as proof of a finite number.
    for (const char* key : {"value", "minEnv", "maxEnv", "minRange", "maxRange", "fillValue"}) {
        if (const auto d = finiteNumber(archive.value(QLatin1String(key))))
            out.insert(QLatin1String(key), *d);
    }
    const QVariant onMain = archive.value(QStringLiteral("triggerOnMain"));
    // The optional is tested for presence, not value: the number 0 is accepted and stored as
    // false.
    if (onMain.metaType().id() == QMetaType::Bool || finiteNumber(onMain))
        out.insert(QStringLiteral("triggerOnMain"), onMain.toBool());
    return out;
}

void PLSliderControl::loadCoderDict(const QVariantMap& coderDict)
{
    auto s = myObject();
    if (coderDict.isEmpty() || !s)
        return;
    // Presence has to be asked separately, because num answers 0 for a missing entry and would
    // overwrite the item's value with it.
    const auto has = [&](const char* key) { return coderDict.contains(QLatin1String(key)); };
    const auto num = [&](const char* key) { return coderDict.value(QLatin1String(key)).toDouble(); };
    if (has("sliderName"))
        s->setSliderName(coderDict.value(QStringLiteral("sliderName")).toString());
    if (has("value")) {
        // Loading passes false for output here and for the envelopes, so restoring a description
        // does not act like a user's move. The default is read back from the item, so it is the
        // value the item really took.
        s->setDoubleValue(num("value"), false);
        // Taken before the envelopes can move the value.
        s->setDefaultValue(s->doubleValue());
    }
    if (has("minEnv"))
        s->setMinEnv(num("minEnv"), false);
    if (has("maxEnv"))
        s->setMaxEnv(num("maxEnv"), false);
    if (has("minRange"))
        s->setMinRange(num("minRange"));
    if (has("maxRange"))
        s->setMaxRange(num("maxRange"));
    if (has("fillValue"))
        s->setFillValue(num("fillValue"));
    if (has("triggerOnMain"))
        s->setTriggerOnMain(coderDict.value(QStringLiteral("triggerOnMain")).toBool());
    if (has("key"))
        s->setKey(coderDict.value(QStringLiteral("key")).toString());
}

PLSliderControl::~PLSliderControl()
{
    PLSliderControl::prepareToBeDeleted();
}

std::shared_ptr<SliderUIObjectProtocol> PLSliderControl::myObject() const
{
    // Null when nothing is bound or the item is not a slider; the forwarders below test for that
    // and answer zero, empty or null.
    return std::dynamic_pointer_cast<SliderUIObjectProtocol>(myUIObject());
}

void PLSliderControl::deleteLocalSliderUIObject()
{
    if (deleted() || !sliderUIObject_)
        return;
    // Emptying the member before the calls means that code they reach sees no own item, and a
    // second call returns early.
    auto own = std::move(sliderUIObject_);
    own->removeView(this);
    own->prepareToBeDeleted();
}

void PLSliderControl::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The base detaches the view from the item it shows; the own item is kept (unbound) until
    // destruction so sliderUIObject still answers.
    SliderUIObjectControl::prepareToBeDeleted();
    // The bound item may be another one, so the own item needs its own detach and end.
    if (sliderUIObject_) {
        sliderUIObject_->removeView(this);
        sliderUIObject_->prepareToBeDeleted();
    }
    // Image, tint, handler and flag are reset under one lock, so a drawing thread does not see a
    // mixture. Dropping the handler releases what it captured, but a copy already given to the
    // thread pool still runs.
    std::lock_guard<std::mutex> lock(waveformImageLock_);
    waveformImage_ = QImage();
    waveformImageColor_ = QColor();
    waveformTintChangedHandler_ = nullptr;
    waveformTintDirty_ = false;
}

void PLSliderControl::setDelegate(const std::shared_ptr<PLSliderDelegateProtocol>& delegate)
{
    if (auto s = myObject())
        s->setDelegate(delegate);
}

double PLSliderControl::doubleValue() const
{
    auto s = myObject();
    // The 0.0 of an unbound view looks like a real zero; a caller that must tell them apart has to
    // test myObject.
    return s ? s->doubleValue() : 0.0;
}

int PLSliderControl::intValue() const
{
    const double v = doubleValue();
    // The cast cuts towards zero, so 2.9 gives 2 and -2.9 gives -2. NaN and infinity have no int
    // value and answer 0.
    return std::isfinite(v) ? int(v) : 0;
}

void PLSliderControl::setDoubleValue(double value, bool andOutput)
{
    if (auto s = myObject())
        s->setDoubleValue(value, andOutput);
}

double PLSliderControl::defaultValue() const
{
    auto s = myObject();
    return s ? s->defaultValue() : 0.0;
}

void PLSliderControl::setDefaultValue(double value)
{
    if (auto s = myObject())
        s->setDefaultValue(value);
}

double PLSliderControl::fillValue() const
{
    auto s = myObject();
    return s ? s->fillValue() : 0.0;
}

void PLSliderControl::setFillValue(double value)
{
    if (auto s = myObject())
        s->setFillValue(value);
}

double PLSliderControl::rangedMinEnv() const
{
    auto s = myObject();
    // The item keeps its envelope in unranged terms, so the bound is converted on the way out;
    // setRangedMinEnv does the reverse.
    return s ? s->convertValToRanged(s->minEnv()) : 0.0;
}

double PLSliderControl::rangedMaxEnv() const
{
    auto s = myObject();
    return s ? s->convertValToRanged(s->maxEnv()) : 0.0;
}

void PLSliderControl::setMinEnv(double value, bool andOutput)
{
    if (auto s = myObject())
        s->setMinEnv(value, andOutput);
}

void PLSliderControl::setMaxEnv(double value, bool andOutput)
{
    if (auto s = myObject())
        s->setMaxEnv(value, andOutput);
}

// Expects minValue to be no greater than maxValue. With output on, both setter calls are asked to
// send it, so the action can see the state between the two.
void PLSliderControl::setMinEnvMaxEnv(double minValue, double maxValue, bool andOutput)
{
    auto s = myObject();
    if (!s)
        return;
    // The bound that moves away goes first, so the pair never crosses on the way.
    if (minValue > s->maxEnv()) {
        // Moving 0.2 to 0.4 up to 0.6 to 0.8: 0.6 lies above the old maximum 0.4, so the maximum
        // goes to 0.8 first and the minimum follows.
        s->setMaxEnv(maxValue, andOutput);
        s->setMinEnv(minValue, andOutput);
    } else {
        // Moving 0.6 to 0.8 down to 0.1 to 0.3: the minimum drops to 0.1 first, so the maximum can
        // then come down to 0.3 without passing it.
        s->setMinEnv(minValue, andOutput);
        s->setMaxEnv(maxValue, andOutput);
    }
}

void PLSliderControl::setRangedMinEnv(double ranged, bool andOutput)
{
    if (auto s = myObject())
        s->setMinEnv(s->convertRangedToVal(ranged), andOutput);
}

void PLSliderControl::setRangedMaxEnv(double ranged, bool andOutput)
{
    if (auto s = myObject())
        s->setMaxEnv(s->convertRangedToVal(ranged), andOutput);
}

void PLSliderControl::setRangedMinEnvMaxEnv(double rangedMin, double rangedMax, bool andOutput)
{
    // Both bounds are converted before either is set, because setMinEnvMaxEnv compares the new
    // minimum with the item's unranged maximum.
    if (auto s = myObject())
        setMinEnvMaxEnv(s->convertRangedToVal(rangedMin), s->convertRangedToVal(rangedMax), andOutput);
}

double PLSliderControl::rangedValue() const
{
    auto s = myObject();
    return s ? s->rangedValue() : 0.0;
}

void PLSliderControl::setValueWithRangedValue(double ranged, bool andOutput)
{
    if (auto s = myObject())
        s->setValueWithRangedValue(ranged, andOutput);
}

double PLSliderControl::convertValToRanged(double normalized) const
{
    auto s = myObject();
    return s ? s->convertValToRanged(normalized) : 0.0;
}

double PLSliderControl::convertRangedToVal(double ranged) const
{
    auto s = myObject();
    return s ? s->convertRangedToVal(ranged) : 0.0;
}

double PLSliderControl::minEnv() const
{
    auto s = myObject();
    return s ? s->minEnv() : 0.0;
}

double PLSliderControl::maxEnv() const
{
    auto s = myObject();
    return s ? s->maxEnv() : 0.0;
}

double PLSliderControl::minRange() const
{
    auto s = myObject();
    return s ? s->minRange() : 0.0;
}

double PLSliderControl::maxRange() const
{
    auto s = myObject();
    return s ? s->maxRange() : 0.0;
}

void PLSliderControl::setMinRange(double value)
{
    if (auto s = myObject())
        s->setMinRange(value);
}

void PLSliderControl::setMaxRange(double value)
{
    if (auto s = myObject())
        s->setMaxRange(value);
}

qint64 PLSliderControl::sliderMode() const
{
    auto s = myObject();
    return s ? s->sliderMode() : 0;
}

void PLSliderControl::setSliderMode(qint64 mode)
{
    if (auto s = myObject())
        s->setSliderMode(mode);
}

QString PLSliderControl::sliderName() const
{
    auto s = myObject();
    return s ? s->sliderName() : QString();
}

void PLSliderControl::setSliderName(const QString& name)
{
    if (auto s = myObject())
        s->setSliderName(name);
}

std::shared_ptr<SliderUIObjectMark> PLSliderControl::createMarkWithRangedValue(double ranged)
{
    auto s = myObject();
    // The mark is made and kept track of by the item; a null result means at least that callers
    // must test before using it.
    return s ? s->createMarkWithRangedValue(ranged) : nullptr;
}

void PLSliderControl::deleteAllMarks()
{
    if (auto s = myObject())
        s->deleteAllMarks();
}

std::shared_ptr<SliderUIObjectMark> PLSliderControl::findMarkClosestToVal(double normalized, double proximity) const
{
    auto s = myObject();
    return s ? s->findMarkClosestToVal(normalized, proximity) : nullptr;
}

std::shared_ptr<SliderUIObjectMark> PLSliderControl::findMarkClosestToRangedVal(double ranged, double proximity) const
{
    auto s = myObject();
    return s ? s->findMarkClosestToRangedVal(ranged, proximity) : nullptr;
}

std::shared_ptr<SliderUIObjectMark> PLSliderControl::findNextMarkForVal(double normalized) const
{
    auto s = myObject();
    return s ? s->findNextMarkForVal(normalized) : nullptr;
}

std::shared_ptr<SliderUIObjectMark> PLSliderControl::findPrevMarkForVal(double normalized) const
{
    auto s = myObject();
    return s ? s->findPrevMarkForVal(normalized) : nullptr;
}

void PLSliderControl::setWaveformImage(const QImage& image, const QColor& tint)
{
    // Keeps a late image from refilling what prepareToBeDeleted has cleared.
    if (deleted())
        return;
    {
        // The tint records the colour the image was made with, for comparison with the theme while
        // drawing. Clearing the flag lets the handler be started again for this new image.
        std::lock_guard<std::mutex> lock(waveformImageLock_);
        waveformImage_ = image;
        waveformImageColor_ = tint;
        waveformTintDirty_ = false;
    }
    // Asked for after the lock is released, since drawing takes the same lock.
    setNeedsRender();
}

QImage PLSliderControl::waveformImage() const
{
    std::lock_guard<std::mutex> lock(waveformImageLock_);
    // QImage shares its pixels until one side is changed, so the copy made under the lock is cheap
    // and the caller's edits do not reach the stored image.
    return waveformImage_;
}

void PLSliderControl::setWaveformTintChangedHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(waveformImageLock_);
    // The flag is left as it is: if a tint change has already been reported, the new handler waits
    // until setWaveformImage clears it.
    waveformTintChangedHandler_ = std::move(handler);
}

void PLSliderControl::_drawWaveform(QPainter& painter, const QRectF& bar)
{
    if (deleted())
        return;
    QImage image;
    {
        // Copied so that painting runs without the lock and a thread setting a new image does not
        // wait for it.
        std::lock_guard<std::mutex> lock(waveformImageLock_);
        image = waveformImage_;
    }
    // Leaves before the tint check too, so without a drawable waveform the handler is not started.
    if (image.isNull() || bar.width() < 1 || bar.height() < 1)
        return;
    // Opacity and composition mode would otherwise carry over to whatever is painted next.
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(0.85);
    // The whole image is stretched to the bar, whatever its own size.
    painter.drawImage(bar, image);
    painter.restore();

    auto s = myObject();
    // Without an item or an entry this is an invalid colour. It equals an unset tint, but differs
    // from a valid one and then counts as a change.
    const QColor themeColor = s ? s->relevantColorDict().value(QStringLiteral("SliderColorWaveform")).value<QColor>() : QColor();
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(waveformImageLock_);
        // With a red image under a blue theme, the first paint sets the flag and takes the
        // handler; later paints skip this until a new image arrives, so repeated painting does not
        // pile up jobs.
        if (themeColor != waveformImageColor_ && !waveformTintDirty_ && waveformTintChangedHandler_) {
            waveformTintDirty_ = true;
            handler = waveformTintChangedHandler_;
        }
    }
    // Started outside the lock, so the handler may call setWaveformImage. It runs on a pool
    // thread, so it must not touch widgets directly, and painting does not wait for it.
    if (handler)
        QThreadPool::globalInstance()->start(std::move(handler));
}

QSize PLSliderControl::sizeHint() const
{
    // At least 160 wide: a minimum hint of 200 gives 200, one of 90 gives 160. With the fixed
    // vertical policy, a layout takes 20 as the height.
    return QSize(std::max(160, minimumSizeHint().width()), 20);
}

QVariantMap PLSliderControl::colorDictionary(const SliderUIObjectProtocol& model) const
{
    // An item that brings its own slider colour is returned as it stands, with no theme colour
    // mixed in.
    QVariantMap dict = model.relevantColorDict();
    // An item without the slider colours is drawn in the theme's.
    if (dict.contains(QStringLiteral("SliderColorSlider")))
        return dict;
    // The track in the view's clear colour: both come from the same supplier.
    const QColor clear = clearColor();
    // Covers the cached result as well as the colours, because this const method rewrites the
    // cache while the theme handler may change the colours.
    std::lock_guard<std::mutex> lock(colorsLock_);
    // Made again only when the item's dictionary, the theme's colours or the clear colour moved:
    // every render asks for it.
    if (themed_.valid && dict.isSharedWith(themed_.from) && clear == themed_.clear && colors_ == themed_.colors)
        return themed_.dict;
    // Must be stored before the first insert. Until then dict shares its data with the item's map,
    // which is what isSharedWith tests; the insert detaches it, and a copy kept afterwards would
    // not match next time. A map with equal contents but separate data just costs a rebuild.
    themed_.from = dict;
    themed_.clear = clear;
    themed_.colors = colors_;
    // A fully transparent or invalid clear colour would leave the track without a background, so
    // the theme's is used then.
    dict.insert(QStringLiteral("SliderColorBG"), clear.isValid() && clear.alpha() > 0 ? clear : colors_.bg);
    dict.insert(QStringLiteral("SliderColorFill"), colors_.fill);
    dict.insert(QStringLiteral("SliderColorSlider"), colors_.frame);
    dict.insert(QStringLiteral("SliderColorStroke"), colors_.frame);
    // A factor of 160 divides the brightness by 1.6, so an HSV value of 200 becomes 125.
    dict.insert(QStringLiteral("SliderColorEnv"), colors_.frame.darker(160));
    dict.insert(QStringLiteral("SliderColorEnvHandle"), colors_.frame);
    dict.insert(QStringLiteral("SliderColorIPs"), colors_.text);
    dict.insert(QStringLiteral("SliderColorUnlockedIPs"), colors_.text);
    // The text entries hold a map of attributes where the others hold a plain colour; one map
    // serves both.
    const QVariantMap text{{QStringLiteral("NSColor"), colors_.text}};
    dict.insert(QStringLiteral("SliderColorTextAttribs"), text);
    dict.insert(QStringLiteral("SliderColorEnvTextAttribs"), text);
    // Stored after the last insert, so a cache hit returns the complete dictionary.
    themed_.dict = dict;
    themed_.valid = true;
    return dict;
}

void PLSliderControl::drawTrackOverlay(QPainter& painter, const QRectF& track)
{
    // Inset by half a unit on each side: a track of 100 by 20 leaves 99 by 19 for the waveform. A
    // track less than 2 wide or high leaves under 1, which _drawWaveform skips.
    _drawWaveform(painter, track.adjusted(0.5, 0.5, -0.5, -0.5));
}
