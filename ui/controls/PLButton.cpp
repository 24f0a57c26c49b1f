#include "ui/controls/PLButton.h"

#include "ui/controls/ControlsSeams.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/theme/RedrawNotifications.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

PLButton::PLButton(QWidget* parent) : PLUIObjectControl(parent)
{
    _generalInit();
}

PLButton::PLButton(const QVariantMap& archive, QWidget* parent) : PLUIObjectControl(parent)
{
    _generalInit();
    loadCoderDict(coderDictFromArchive(archive));
}

QVariantMap PLButton::coderDictFromArchive(const QVariantMap& archive)
{
    QVariantMap out;
    for (const char* key : {"title", "title2", "key"}) {
        const QVariant v = archive.value(QLatin1String(key));
        if (v.metaType().id() == QMetaType::QString)
            out.insert(QLatin1String(key), v);
    }
    const auto integral = [](const QVariant& v) {
        const int t = v.metaType().id();
        return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt || t == QMetaType::ULongLong
            || t == QMetaType::Bool;
    };
    const QVariant type = archive.value(QStringLiteral("buttonType"));
    if (integral(type))
        out.insert(QStringLiteral("buttonType"), type.toLongLong());
    const QVariant onMain = archive.value(QStringLiteral("triggerOnMain"));
    if (integral(onMain) || onMain.metaType().id() == QMetaType::Double)
        out.insert(QStringLiteral("triggerOnMain"), onMain.toBool());
    return out;
}

void PLButton::loadCoderDict(const QVariantMap& coderDict)
{
    auto b = myObject();
    if (coderDict.isEmpty() || !b)
        return;
    if (coderDict.contains(QStringLiteral("title")))
        b->setTitle(coderDict.value(QStringLiteral("title")).toString());
    if (coderDict.contains(QStringLiteral("title2")))
        b->setTitle2(coderDict.value(QStringLiteral("title2")).toString());
    if (coderDict.contains(QStringLiteral("buttonType")))
        b->setButtonType(coderDict.value(QStringLiteral("buttonType")).toLongLong());
    if (coderDict.contains(QStringLiteral("triggerOnMain")))
        b->setTriggerOnMain(coderDict.value(QStringLiteral("triggerOnMain")).toBool());
    if (coderDict.contains(QStringLiteral("key")))
        b->setKey(coderDict.value(QStringLiteral("key")).toString());
}

void PLButton::_generalInit()
{
    setMinimumHeight(18);
    setAttribute(Qt::WA_OpaquePaintEvent);
    bgColor_ = palette().window().color();
    setUpTheming({RedrawNotifications::kButtons}, [this](FormatSupplier& supplier) {
        if (const QColor bg = supplier.bgColor(); bg.isValid())
            bgColor_ = bg;
    });
    if (auto made = ControlsSeams::makeButtonUIObject())
        buttonUIObject_ = *made;
    if (buttonUIObject_) {
        buttonUIObject_->addView(this);
        buttonUIObject_->setObjToPassWithTarget(this);
    }
}

PLButton::~PLButton()
{
    PLButton::prepareToBeDeleted();
}

std::shared_ptr<ButtonUIObjectProtocol> PLButton::myObject() const
{
    return std::dynamic_pointer_cast<ButtonUIObjectProtocol>(myUIObject());
}

void PLButton::deleteLocalButtonUIObject()
{
    if (deleted() || !buttonUIObject_)
        return;
    auto own = std::move(buttonUIObject_);
    own->removeView(this);
    own->prepareToBeDeleted();
}

void PLButton::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The own item stays referenced (unbound) until destruction so buttonUIObject still answers.
    PLUIObjectControl::prepareToBeDeleted();
    if (buttonUIObject_) {
        buttonUIObject_->removeView(this);
        buttonUIObject_->prepareToBeDeleted();
    }
}

bool PLButton::boolValue() const
{
    auto b = myObject();
    return b && b->boolValue();
}

int PLButton::intValue() const
{
    auto b = myObject();
    return b ? b->intValue() : 0;
}

double PLButton::doubleValue() const
{
    auto b = myObject();
    return b ? b->doubleValue() : 0.0;
}

void PLButton::setBoolValue(bool value, bool andOutput)
{
    if (auto b = myObject())
        b->setBoolValue(value, andOutput);
}

void PLButton::setIntValue(int value, bool andOutput)
{
    if (auto b = myObject())
        b->setIntValue(value, andOutput);
}

void PLButton::setFloatValue(double value, bool andOutput)
{
    if (auto b = myObject())
        b->setFloatValue(value, andOutput);
}

void PLButton::toggle()
{
    if (auto b = myObject())
        b->toggle();
}

qint64 PLButton::buttonType() const
{
    auto b = myObject();
    return b ? b->buttonType() : 0;
}

void PLButton::setButtonType(qint64 type)
{
    if (auto b = myObject())
        b->setButtonType(type);
}

QString PLButton::title() const
{
    auto b = myObject();
    return b ? b->title() : QString();
}

void PLButton::setTitle(const QString& title)
{
    if (auto b = myObject())
        b->setTitle(title);
}

QString PLButton::title2() const
{
    auto b = myObject();
    return b ? b->title2() : QString();
}

void PLButton::setTitle2(const QString& title)
{
    if (auto b = myObject())
        b->setTitle2(title);
}

void PLButton::resetToDefault(bool andOutput)
{
    if (deleted() || !buttonUIObject_)
        return;
    buttonUIObject_->resetToDefault(andOutput);
}

QSize PLButton::sizeHint() const
{
    const QString t = boolValue() ? title2() : title();
    return QSize(std::max(40, fontMetrics().horizontalAdvance(t) + 16), 20);
}

void PLButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), bgColor_);
    auto b = myObject();
    const bool on = b && (b->boolValue() || (b->buttonType() == 0 && mouseIsDown()));
    // The item's theme entry for its state ("selected" while inspected, "sync" while a receiver
    // drives it); the palette stands in for what it lacks.
    QVariantMap state;
    if (b) {
        const QVariantMap dict = b->relevantColorDict();
        state = dict.value(QLatin1String(b->inspected() ? "selected" : "unselected")).toMap()
                    .value(QLatin1String(b->usingAReceiver() ? "sync" : "unsync")).toMap();
    }
    const auto color = [&](const char* key, const QColor& fallback) {
        const QColor c = state.value(QLatin1String(key)).value<QColor>();
        return c.isValid() ? c : fallback;
    };
    const QColor fill = color(on ? "onFillColor" : "offFillColor", on ? palette().highlight().color() : palette().button().color());
    const QColor stroke = color(on ? "onStrokeColor" : "offStrokeColor", palette().mid().color());
    const QVariantMap font = state.value(QLatin1String(on ? "onFontAttribs" : "offFontAttribs")).toMap();
    const double strokeWidth = state.value(QStringLiteral("strokeWidth"), 1.0).toDouble();
    const double radius = state.value(QStringLiteral("radius"), 0.0).toDouble();
    const double inset = std::isfinite(strokeWidth) ? std::clamp(strokeWidth, 0.0, 8.0) / 2.0 : 0.5;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    p.setRenderHint(QPainter::Antialiasing, radius > 0);
    p.setPen(QPen(stroke, inset * 2));
    p.setBrush(fill);
    const double rr = std::isfinite(radius) ? std::clamp(radius, 0.0, 40.0) : 0.0;
    p.drawRoundedRect(r, rr, rr);
    if (b) {
        const QColor text = font.value(QStringLiteral("NSColor")).value<QColor>();
        p.setPen(text.isValid() ? text : (on ? palette().highlightedText().color() : palette().buttonText().color()));
        if (font.value(QStringLiteral("NSFont")).metaType().id() == QMetaType::QFont)
            p.setFont(font.value(QStringLiteral("NSFont")).value<QFont>());
        p.drawText(r, Qt::AlignCenter, b->boolValue() ? b->title2() : b->title());
    }
}

void PLButton::mousePressEvent(QMouseEvent* event)
{
    if (handleInspectClick(event))
        return;
    setMouseIsDown(true);
    update();
}

void PLButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!mouseIsDown())
        return;
    setMouseIsDown(false);
    update();
    if (rect().contains(event->position().toPoint()))
        toggle();
}
