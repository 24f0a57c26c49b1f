/*
 * Wires an engine to a panel of controls in two stages: the constructor builds the widgets and the
 * crop element, then _finishCreation makes the taps, gives the engine its callbacks and starts it.
 * Frames are pulled from the receiving tap, cropped by the element's rectangle and handed to the
 * plugin's own sending tap. Edits in the panel and values from a snapshot both end in engine
 * setters, and the engine's copy size is what the fields and the snapshot show. The callbacks hold
 * weak pointers, so none of them keeps the plugin or its parts alive.
 */
#include "plugins/video-to-dmx/VideoToDMX.h"

#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/video-to-dmx/VideoToDMXOptions.h"
#include "ui/controls/PLButton.h"
#include "ui/builder/RectangleElementView.h"
#include "ui/builder/models/RectangleElement.h"
#include "ui/controls/PLPopUpButton.h"

#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QWidget>

#include <cmath>
#include <optional>

namespace {

const QString kTap = QStringLiteral("rTap");
const QString kSize = QStringLiteral("size");
const QString kBlackOut = QStringLiteral("blackOutButton");
const QString kCrop = QStringLiteral("crop");

// A missing key or a value of another type gives an empty map, so a malformed entry reaches the
// element's loadSnapshot as an empty one.
QVariantMap mapAt(const QVariantMap& s, const QString& key)
{
    const QVariant v = s.value(key);
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

// "{8, 6}"; nothing for text that is no size.
std::optional<QSizeF> parseSize(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok1 = false, ok2 = false;
    const double w = m.captured(1).toDouble(&ok1), h = m.captured(2).toDouble(&ok2);
    if (!ok1 || !ok2 || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    return QSizeF(w, h);
}

// Writes the form parseSize reads: 8 by 6 gives "{8, 6}". A plain %1 ignores the user's locale, so
// the decimal sign stays a dot.
QString sizeText(const QSizeF& s)
{
    return QStringLiteral("{%1, %2}").arg(s.width()).arg(s.height());
}

} // namespace

void VideoToDMX::classSetUp()
{
    PLPlugin::classSetUp();
    VideoToDMXOptionsInspector::classSetUp();
    // Registers under the same name that pluginClassName returns. The cast gives the lambda the
    // base pointer as its return type.
    PLRegisterPluginFactory(QString::fromLatin1(kClassName), [] { return std::static_pointer_cast<PLPlugin>(create()); });
}

// The second step needs shared_from_this, which works only once a shared_ptr owns the object, so
// it cannot be part of the constructor.
VideoToDMX::Ptr VideoToDMX::create()
{
    Ptr p(new VideoToDMX);
    p->_finishCreation();
    return p;
}

VideoToDMX::VideoToDMX()
{
    setInspectButtonVisibility(true);
    setBasePluginName(QStringLiteral("Video To DMX"));
    // Calls the base directly: the plugin's own tap does not exist yet and takes this name when
    // _finishCreation creates it.
    PLPlugin::setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
    setMinViewSize(QSizeF(220, 110));

    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("VideoToDMX"));
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(3);
    tapPopUpButton_ = new PLPopUpButton(view);
    tapPopUpButton_->setObjectName(QStringLiteral("tapPopUpButton"));
    tapPopUpButton_->setAccessibleName(QStringLiteral("Video Source"));
    tapPopUpButton_->setMinimumHeight(22);
    grid->addWidget(tapPopUpButton_, 0, 0, 1, 4);
    blackOutButton_ = new PLButton(view);
    blackOutButton_->setButtonType(1);
    blackOutButton_->setTitle(QStringLiteral("Black Out"));
    blackOutButton_->setTitle2(QStringLiteral("Black Out"));
    blackOutButton_->setObjectName(QStringLiteral("blackOutButton"));
    blackOutButton_->setTriggerOnMain(true);
    blackOutButton_->setMinimumSize(80, 24);
    grid->addWidget(blackOutButton_, 1, 0, 1, 4);
    // The validator has no bounds of its own, so 0 and negative integers pass as well. The field
    // is its parent and deletes it.
    const auto field = [view](const char* name, const QString& label) {
        auto* f = new QLineEdit(view);
        f->setObjectName(QLatin1String(name));
        f->setAccessibleName(label);
        f->setValidator(new QIntValidator(f));
        return f;
    };
    widthField_ = field("widthField", QStringLiteral("Width"));
    heightField_ = field("heightField", QStringLiteral("Height"));
    grid->addWidget(new QLabel(QStringLiteral("W"), view), 2, 0);
    grid->addWidget(widthField_, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("H"), view), 2, 2);
    grid->addWidget(heightField_, 2, 3);
    cropElement_ = RectangleElement::create();
    cropElement_->setTitle(QStringLiteral("Crop Video Src"));
    // Starts as the full unit square, the same rectangle the crop callback falls back to when the
    // element is gone.
    cropElement_->setRect(QRectF(0, 0, 1, 1));
    grid->addWidget(RectangleElementView::create(cropElement_, view), 3, 0, 1, 4);
    grid->setRowStretch(3, 1);
    setContentView(view);
}

// The weak pointers to the plugin have expired by now, so callbacks that lock one do nothing. The
// engine is checked for null because it is made only in _finishCreation.
VideoToDMX::~VideoToDMX()
{
    if (!deleted())
        prepareToBeDeleted();
    if (engine_)
        engine_->stop();
}

void VideoToDMX::_finishCreation()
{
    const std::weak_ptr<VideoToDMX> weak = std::static_pointer_cast<VideoToDMX>(shared_from_this());
    options_ = std::make_shared<VideoToDMXOptions>(weak);
    rTap_ = PLTapReceive::create(QString());
    rTap_->setPopUpButton(tapPopUpButton_->myObject());
    const std::weak_ptr<PLTapReceive> weakTap = rTap_;
    // Locking keeps the tap alive for the length of the call; once it is gone the engine gets a
    // null image.
    engine_ = std::make_unique<VideoToDMXEngine>([weakTap]() -> std::shared_ptr<PLMTLTextureImage> {
        const auto tap = weakTap.lock();
        return tap ? tap->allocAndSafelyGetBuffer() : nullptr;
    });
    sTap_ = PLTapSend::createWithPluginPtr(pluginName(), std::static_pointer_cast<MirxObject>(shared_from_this()));
    const std::weak_ptr<PLTapSend> weakOwn = sTap_;
    engine_->setPublish([weakOwn](const std::shared_ptr<PLMTLTextureImage>& image) {
        if (const auto tap = weakOwn.lock())
            tap->setBuffer(image);
    });
    const std::weak_ptr<RectangleElement> weakCrop = cropElement_;
    // The element is touched only when the frame size changes: going from 640 x 480 to 1920 x 1080
    // sets the size and bangs once, and later frames of that size just read the rectangle.
    engine_->setCropSource([weakCrop](const QSizeF& frameSize) {
        const auto c = weakCrop.lock();
        if (!c)
            return QRectF(0, 0, 1, 1);
        // Its pixel values follow the source.
        if (c->size() != frameSize) {
            c->setSize(frameSize);
            c->bang();
        }
        return c->rect();
    });
    engine_->setDefaultRGBWMode(UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("rgbwMode")));
    // The deleted check matters because a torn-down plugin can still be held by someone, and then
    // the weak pointer still locks.
    blackOutButton_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto p = weak.lock(); p && !p->deleted())
            p->blackOutUsed();
    });
    // The field is also the context object, so the connection ends with it.
    for (QLineEdit* f : {widthField_.data(), heightField_.data()})
        QObject::connect(f, &QLineEdit::editingFinished, f, [weak] {
            if (const auto p = weak.lock(); p && !p->deleted())
                p->resFieldUsed();
        });
    _showCopySize();
    pushUIItemDescriptionToItems(uiItemDescription());
    // Started last, when the source, publish and crop callbacks and the default mode are all in
    // place.
    engine_->start();
}

// The cast drops fractions, so a width of 8.9 shows as 8. Setting the text does not emit
// editingFinished, so this never loops back into resFieldUsed.
void VideoToDMX::_showCopySize()
{
    const QSizeF s = engine_->copySize();
    if (widthField_)
        widthField_->setText(QString::number(qint64(s.width())));
    if (heightField_)
        heightField_->setText(QString::number(qint64(s.height())));
}

// Either field sends both values: changing the width to 16 beside a height of 6 sets 16 x 6. Text
// that is no integer counts as 0.
void VideoToDMX::resFieldUsed()
{
    if (!widthField_ || !heightField_)
        return;
    engine_->setCopySize(QSizeF(widthField_->text().toLongLong(), heightField_->text().toLongLong()));
}

// Serves both the button's action and loadSnapshot, and copies the button's state to the engine.
void VideoToDMX::blackOutUsed()
{
    if (blackOutButton_)
        engine_->setBlackOut(blackOutButton_->intValue() == 1);
}

void VideoToDMX::setPluginName(const QString& name)
{
    PLPlugin::setPluginName(name);
    // Uses the name as the base reports it, not the argument. The tap is still null while the
    // plugin is being built.
    if (sTap_ && !deleted())
        sTap_->setName(pluginName());
}

void VideoToDMX::setInspected(bool inspected)
{
    PLPlugin::setInspected(inspected);
    if (options_ && !deleted())
        options_->setInspected(this->inspected());
}

void VideoToDMX::pushUIItemDescriptionToItems(const QString& description)
{
    PLPlugin::pushUIItemDescriptionToItems(description);
    // For the description "A" the pop-up gets "A -> Video Source", while the button and the crop
    // element get plain "A".
    if (tapPopUpButton_)
        tapPopUpButton_->setUIItemDescription(QStringLiteral("%1 -> Video Source").arg(description));
    if (blackOutButton_)
        blackOutButton_->setUIItemDescription(description);
    if (cropElement_)
        cropElement_->setUIItemDescription(description);
}

// A deleted plugin gives an empty map, which loadSnapshot ignores.
QVariantMap VideoToDMX::createSnapshot()
{
    if (deleted())
        return {};
    QVariantMap s = PLPlugin::createSnapshot();
    if (rTap_)
        s.insert(kTap, rTap_->createSnapshot());
    if (cropElement_)
        s.insert(kCrop, cropElement_->createSnapshot());
    // Taken from the engine, not the fields, so text still being typed is not saved.
    s.insert(kSize, sizeText(engine_->copySize()));
    if (blackOutButton_)
        s.insert(kBlackOut, blackOutButton_->createSnapshot());
    const VideoToDMXSettings v = engine_->settings();
    s.insert(QStringLiteral("portIndex"), qint32(v.portIndex));
    s.insert(QStringLiteral("startChannel"), qint32(v.startChannel));
    s.insert(QStringLiteral("pixelsPerUniverse"), qint32(v.pixelsPerUniverse));
    s.insert(QStringLiteral("readStartCorner"), qint32(v.readStartCorner));
    s.insert(QStringLiteral("readDirection"), qint32(v.readDirection));
    s.insert(QStringLiteral("readWrapMode"), qint32(v.readWrapMode));
    s.insert(QStringLiteral("colorMode"), qint32(v.colorMode));
    s.insert(QStringLiteral("colorRGBWMode"), qint32(v.colorRGBWMode));
    s.insert(QStringLiteral("pixelPadding"), qint32(v.pixelPadding));
    return s;
}

void VideoToDMX::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || snapshot.isEmpty())
        return;
    PLPlugin::loadSnapshot(snapshot);
    // When this is false, only the base class's part of the snapshot is applied.
    if (!restoreContent())
        return;
    if (rTap_ && snapshot.contains(kTap))
        rTap_->loadSnapshot(mapAt(snapshot, kTap));
    if (cropElement_ && snapshot.contains(kCrop))
        cropElement_->loadSnapshot(mapAt(snapshot, kCrop));
    // A missing or malformed size leaves the engine and the fields as they were.
    if (const auto size = parseSize(snapshot.value(kSize).toString()); size && widthField_ && heightField_) {
        engine_->setCopySize(*size);
        _showCopySize();
    }
    if (blackOutButton_ && snapshot.contains(kBlackOut)) {
        blackOutButton_->loadSnapshot(mapAt(snapshot, kBlackOut), false);
        // Carries the restored button state over to the engine.
        blackOutUsed();
    }
    // A number that is no 32-bit integer leaves its setting as it was.
    const auto number = [&snapshot](const char* key, auto set) {
        // The value is read as 64 bits first so that the range can be tested before narrowing:
        // 2147483648 is skipped instead of wrapping to a negative number.
        bool ok = false;
        const QVariant v = snapshot.value(QLatin1String(key));
        const qint64 n = v.toLongLong(&ok);
        if (v.isValid() && ok && n >= INT32_MIN && n <= INT32_MAX)
            set(qint32(n));
    };
    VideoToDMXEngine& e = *engine_;
    number("portIndex", [&e](qint32 n) { e.setPortIndex(n); });
    number("startChannel", [&e](qint32 n) { e.setStartChannel(n); });
    number("pixelsPerUniverse", [&e](qint32 n) { e.setPixelsPerUniverse(n); });
    number("readStartCorner", [&e](qint32 n) { e.setReadStartCorner(n); });
    number("readDirection", [&e](qint32 n) { e.setReadDirection(n); });
    number("readWrapMode", [&e](qint32 n) { e.setReadWrapMode(n); });
    number("colorMode", [&e](qint32 n) { e.setColorMode(n); });
    number("colorRGBWMode", [&e](qint32 n) { e.setColorRGBWMode(n); });
    number("pixelPadding", [&e](qint32 n) { e.setPixelPadding(n); });
}

// Stops the engine before the taps and the crop element it draws on are torn down, and leaves the
// base for last. A call on a deleted plugin returns at once.
void VideoToDMX::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (engine_)
        engine_->stop();
    if (options_)
        options_->setInspected(false);
    if (rTap_)
        rTap_->prepareToBeDeleted();
    if (sTap_)
        sTap_->prepareToBeDeleted();
    if (cropElement_)
        cropElement_->prepareToBeDeleted();
    // The list names the common base type because the two pointers differ in type. Either is null
    // if its widget has already been destroyed.
    for (PLUIObjectControl* c : std::initializer_list<PLUIObjectControl*>{tapPopUpButton_.data(), blackOutButton_.data()})
        if (c)
            c->prepareToBeDeleted();
    PLPlugin::prepareToBeDeleted();
}
