/*
 * Shows and edits a DMX sender: its channel, and below that a page for number values and a page
 * for colors. _buildPane makes the controls and ties each one to a handler whose name ends in
 * Used. The handlers write to the first inspected sender through undoable edits, and _refreshPane
 * carries the sender's state the other way, into the controls. Pop-up positions are stored in the
 * sender as they are, so the order of the titles is part of the data.
 */
#include "control/routing/panels/DMXSenderInsp.h"

#include "control/routing/DMXSender.h"
#include "control/routing/panels/CellInspSupport.h"
#include "control/routing/panels/SenderInspEdit.h"

#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

namespace {
using namespace SenderInspEdit;
using namespace SenderInspWidgets;
} // namespace

// The types are listed in the order in which _buildPane adds their pages, number before color.
DMXSenderInspector::DMXSenderInspector() : SenderInspectorBase(QStringLiteral("DMX Sender"), {DMXSender::TypeNumber, DMXSender::TypeColor}) {}

// Null when there is no first sender or when it is of another kind.
std::shared_ptr<DMXSender> DMXSenderInspector::sender() const
{
    return std::dynamic_pointer_cast<DMXSender>(firstSender());
}

void DMXSenderInspector::_buildPane(QWidget* view)
{
    using Self = DMXSenderInspector;
    auto* top = new QFormLayout;
    channel = makeNumber(view, QStringLiteral("chan"), 0, DMXSender::kChannelCount);
    top->addRow(QStringLiteral("Channel"), row(view, {channel.field, channel.stepper}));
    // The cast is unchecked: the view must arrive with a QVBoxLayout already installed.
    static_cast<QVBoxLayout*>(view->layout())->addLayout(top);
    // The handlers made with guarded capture nothing and are handed the inspector as an argument.
    // The pop-up actions further down capture this instead and are tied to life_ through
    // mainAction.
    channel.field->setAction(guarded<Self>([](Self& i) { i.channelTextFieldUsed(i.channel.field->stringValue()); }));
    QObject::connect(channel.stepper.data(), &QSpinBox::valueChanged, view, guarded<Self>([](Self& i) { i.chanStepperUsed(i.channel.stepper->value()); }));

    const auto popUp = [](QWidget* parent, const QString& name, QStringList titles) {
        auto* p = new PLPopUpButton(parent);
        p->setObjectName(name);
        p->addItemsWithTitles(titles);
        p->setPreventClickInspect(true);
        return p;
    };
    auto* number = new QWidget(view);
    auto* nf = new QFormLayout(number);
    // The position is the stored bit depth: choosing "16 bit" passes 1 to setBitDepth and to
    // maxForBitDepth. Reordering the titles would change the meaning of values already stored.
    bitDepthMenu = popUp(number, QStringLiteral("bitDepthMenu"), {QStringLiteral("8 bit"), QStringLiteral("16 bit"), QStringLiteral("24 bit")});
    lowIntTextField = makeField(number, QStringLiteral("lowIntTextField"));
    highIntTextField = makeField(number, QStringLiteral("highIntTextField"));
    invertIntButton = new QCheckBox(QStringLiteral("Invert"), number);
    normalizeAndScaleIntButton = new QCheckBox(QStringLiteral("Normalize and scale"), number);
    nf->addRow(QStringLiteral("Bit depth"), bitDepthMenu);
    nf->addRow(QStringLiteral("Low"), lowIntTextField);
    nf->addRow(QStringLiteral("High"), highIntTextField);
    nf->addRow(invertIntButton);
    nf->addRow(normalizeAndScaleIntButton);
    bitDepthMenu->setAction(CellInsp::mainAction(life_, [this] { bitDepthMenuUsed(bitDepthMenu->indexOfSelectedItem()); }));
    lowIntTextField->setAction(guarded<Self>([](Self& i) { i.intTextFieldUsed(false, i.lowIntTextField->stringValue()); }));
    highIntTextField->setAction(guarded<Self>([](Self& i) { i.intTextFieldUsed(true, i.highIntTextField->stringValue()); }));
    // Unlike toggled, clicked is not emitted when code changes the check state, so _refreshPane
    // can set the box without causing an edit.
    QObject::connect(invertIntButton.data(), &QCheckBox::clicked, number, guarded<Self>([](Self& i) { i.invertIntButtonUsed(i.invertIntButton->isChecked()); }));
    QObject::connect(normalizeAndScaleIntButton.data(), &QCheckBox::clicked, number,
                     guarded<Self>([](Self& i) { i.normalizeAndScaleIntButtonUsed(i.normalizeAndScaleIntButton->isChecked()); }));
    tabView_->addTabViewItem(number, QStringLiteral("Number"));

    auto* color = new QWidget(view);
    auto* cf = new QFormLayout(color);
    // "RGBW" has to stay at index 4, because _refreshPane compares the color mode with that number
    // to decide whether the white controls are shown.
    colorModePopUpButton = popUp(color, QStringLiteral("colorModePopUpButton"),
                                 {QStringLiteral("Grey"), QStringLiteral("RGB"), QStringLiteral("HSB"), QStringLiteral("CMYK"), QStringLiteral("RGBW")});
    colorAlphaModePopUpButton = popUp(color, QStringLiteral("colorAlphaModePopUpButton"),
                                      {QStringLiteral("Ignore alpha"), QStringLiteral("Premultiply"), QStringLiteral("Send alpha")});
    colorModeRGBWPopUpButton = popUp(color, QStringLiteral("colorModeRGBWPopUpButton"),
                                     {QStringLiteral("Default"), QStringLiteral("White 1"), QStringLiteral("White 2"), QStringLiteral("White 3"),
                                      QStringLiteral("White 4")});
    colorModeRGBWLabel = new QLabel(QStringLiteral("White"), color);
    cf->addRow(QStringLiteral("Mode"), colorModePopUpButton);
    cf->addRow(QStringLiteral("Alpha"), colorAlphaModePopUpButton);
    cf->addRow(colorModeRGBWLabel, colorModeRGBWPopUpButton);
    colorModePopUpButton->setAction(CellInsp::mainAction(life_, [this] { modePopUpButtonUsed(Mode::Color, colorModePopUpButton->indexOfSelectedItem()); }));
    colorAlphaModePopUpButton->setAction(
        CellInsp::mainAction(life_, [this] { modePopUpButtonUsed(Mode::Alpha, colorAlphaModePopUpButton->indexOfSelectedItem()); }));
    colorModeRGBWPopUpButton->setAction(
        CellInsp::mainAction(life_, [this] { modePopUpButtonUsed(Mode::RGBW, colorModeRGBWPopUpButton->indexOfSelectedItem()); }));
    tabView_->addTabViewItem(color, QStringLiteral("Color"));
}

void DMXSenderInspector::setUIItemDescription(const QString& description)
{
    SenderInspectorBase::setUIItemDescription(description);
    // Read back after the base has taken the new text, so the pop-ups use the description the base
    // now reports. With "Slider 1" the first one becomes "Slider 1 -> Color Mode". A pop-up that
    // is null is skipped.
    const QString d = uiItemDescription();
    if (colorModePopUpButton)
        colorModePopUpButton->setUIItemDescription(QStringLiteral("%1 -> Color Mode").arg(d));
    if (colorAlphaModePopUpButton)
        colorAlphaModePopUpButton->setUIItemDescription(QStringLiteral("%1 -> Alpha Mode").arg(d));
    if (colorModeRGBWPopUpButton)
        colorModeRGBWPopUpButton->setUIItemDescription(QStringLiteral("%1 -> RGBW Mode").arg(d));
}

void DMXSenderInspector::channelTextFieldUsed(const QString& text)
{
    const auto s = sender();
    if (!s)
        return;
    const auto v = _typedInt(text);
    // Text that gives no integer ends here and the sender keeps its channel.
    if (!v)
        return;
    edit<DMXSender, std::int32_t>("DMX Channel", s, &DMXSender::channel, &DMXSender::setChannel, *v);
    // Through the refresh the channel controls show what the sender now holds.
    setNeedsRefresh(true);
}

void DMXSenderInspector::chanStepperUsed(int value)
{
    // Zero is not taken as a channel; the sender keeps the one it has.
    if (value != 0)
        edit<DMXSender, std::int32_t>("DMX Channel", sender(), &DMXSender::channel, &DMXSender::setChannel, value);
}

void DMXSenderInspector::bitDepthMenuUsed(qint64 index)
{
    const auto s = sender();
    // NotFound is tested by itself, so the check does not depend on whether that constant is
    // negative.
    if (!s || index < 0 || index == PLPopUpButton::NotFound)
        return;
    // The depth also sets the high value: both come back on undo.
    using Depth = std::pair<qint64, std::int32_t>;
    CellInsp::editWithUndo<DMXSender, Depth>(
        QStringLiteral("DMX Bit Depth"), {s}, [](DMXSender& x) { return Depth{x.bitDepth(), x.highIntVal()}; },
        [](DMXSender& x, const Depth& d) {
            // The depth goes first, so that the high value written last stands even if setBitDepth
            // changes it. Going from 8 bit with a high value of 100 to 16 bit records {0, 100} and
            // writes 1 with the 16 bit maximum; undo then writes 0 and 100 back in this same
            // order.
            x.setBitDepth(d.first);
            x.setHighIntVal(d.second);
        },
        Depth{index, std::int32_t(DMXSender::maxForBitDepth(index))});
}

// Serves both ends of the range: high tells which one the text is for. The parsed result is passed
// on as an optional, so text without a number is left for editIntRange to handle.
void DMXSenderInspector::intTextFieldUsed(bool high, const QString& text)
{
    if (const auto s = sender())
        editIntRange("DMX Range", s, high, _typedInt(text));
}

void DMXSenderInspector::invertIntButtonUsed(bool on)
{
    edit<DMXSender, bool>("DMX Invert", sender(), &DMXSender::intInvertFlag, &DMXSender::setIntInvertFlag, on);
}

void DMXSenderInspector::normalizeAndScaleIntButtonUsed(bool on)
{
    edit<DMXSender, bool>("DMX Normalize", sender(), &DMXSender::intNormalizeAndScaleFlag, &DMXSender::setIntNormalizeAndScaleFlag, on);
}

// One handler for the three color pop-ups; the mode picks the property, and the index is stored
// unchanged. Index 4 in the color pop-up, for example, stores color mode 4, and the next refresh
// then shows the white controls.
void DMXSenderInspector::modePopUpButtonUsed(Mode mode, qint64 index)
{
    if (index < 0 || index == PLPopUpButton::NotFound)
        return;
    const auto s = sender();
    switch (mode) {
    case Mode::Color: edit<DMXSender, qint64>("DMX Color Mode", s, &DMXSender::colorMode, &DMXSender::setColorMode, index); break;
    case Mode::Alpha: edit<DMXSender, qint64>("DMX Alpha Mode", s, &DMXSender::colorAlphaMode, &DMXSender::setColorAlphaMode, index); break;
    case Mode::RGBW: edit<DMXSender, qint64>("DMX RGBW Mode", s, &DMXSender::colorRGBWMode, &DMXSender::setColorRGBWMode, index); break;
    }
}

void DMXSenderInspector::_refreshPane(const std::shared_ptr<MIDIOSCDMXSender>& base)
{
    // The base hands over a general sender; for one that is not DMX the controls are left as they
    // are.
    const auto s = std::dynamic_pointer_cast<DMXSender>(base);
    if (!s)
        return;
    // The controls of both pages are filled whatever the sender's type, so the hidden page is up
    // to date as well.
    channel.set(s->channel());
    setField(lowIntTextField, QString::number(s->lowIntVal()));
    setField(highIntTextField, QString::number(s->highIntVal()));
    const auto select = [](PLPopUpButton* p, qint64 index) {
        if (p)
            p->selectItemAtIndex(index, false);
    };
    select(bitDepthMenu, s->bitDepth());
    setChecked(invertIntButton, s->intInvertFlag());
    setChecked(normalizeAndScaleIntButton, s->intNormalizeAndScaleFlag());
    select(colorModePopUpButton, s->colorMode());
    select(colorAlphaModePopUpButton, s->colorAlphaMode());
    select(colorModeRGBWPopUpButton, s->colorRGBWMode());
    // Mode 4 is the fifth title, "RGBW". The white pop-up and its label mean something only there,
    // so they are shown and hidden together.
    const bool rgbw = s->colorMode() == 4;
    if (colorModeRGBWPopUpButton)
        colorModeRGBWPopUpButton->setVisible(rgbw);
    if (colorModeRGBWLabel)
        colorModeRGBWLabel->setVisible(rgbw);
    // Comes last, once the values are in place: the sender's type chooses the page, and the mask
    // tells which types it supports.
    _showPageAndMask(s->senderType(), s->supportedTypesMask());
}

