/*
 * Feeds the popover of a preview button with frames from one or two named taps. The button's
 * toggle starts and stops a timer, and each tick asks for the names again, makes or renames the
 * taps and hands their newest buffers to the button. tearDown ends all of this, and the destructor
 * calls it too.
 */
#include "render/layers/panels/LayerTabPreviewEye.h"

#include "analysis/PreviewPopoverButton.h"
#include "control/routing/PLTapReceive.h"
#include "render/layers/LayerSeams.h"

#include <QPalette>
#include <QStringList>
#include <QTimer>
#include <QWidget>

LayerTabPreviewEye::LayerTabPreviewEye(QWidget* content, std::function<QStringList()> tapNames,
                                       std::function<std::shared_ptr<MirxObject>()> audioSource)
    : QObject(content), tapNames_(std::move(tapNames))
{
    button_ = PreviewPopoverButton::create(content);
    button_->setObjectName(QStringLiteral("previewPopoverButton"));
    button_->setPopoverTargetView(content);
    button_->setPopoverTargetViewEdge(PreviewPopoverButton::MaxYEdge);
    button_->setFixedSize(PreviewPopoverButton::kWidth, PreviewPopoverButton::kHeight);
    const QSize size(PreviewPopoverButton::kWidth, PreviewPopoverButton::kHeight);
    const QColor ink = content->palette().color(QPalette::WindowText);
    button_->setImage(PreviewPopoverButton::eyeImage(size, ink, false));
    button_->setAlternateImage(PreviewPopoverButton::eyeImage(size, ink, true));
    // The names are read at the click and not captured, so a renamed layer opens under its current
    // name. A side beyond the list, or one with an empty name, opens nothing.
    const auto open = [this](int side) {
        const QStringList names = tapNames_ ? tapNames_() : QStringList();
        if (side < names.size() && !names[side].isEmpty())
            LayerSeams::openPreviewForLayerNamed(names[side]);
    };
    button_->setFirstOpenInPreviewClickedBlock([open] { open(0); });
    const QStringList names = tapNames_ ? tapNames_() : QStringList();
    if (names.size() > 1) {
        button_->setSecondOpenInPreviewClickedBlock([open] { open(1); });
        // Opens in the two-picture layout from the first click (nothing is kept while closed).
        button_->drawFirstPreview(nullptr);
    }
    button_->setAudioSourceBlock(std::move(audioSource));
    timer_ = new QTimer(this);
    // Ticks come twice per refresh interval of the button.
    timer_->setInterval(PreviewPopoverButton::kRefreshIntervalMs / 2);
    connect(timer_, &QTimer::timeout, this, [this] { passFrames(); });
    connect(button_, &QAbstractButton::toggled, this, [this](bool on) { opened(on); });
}

LayerTabPreviewEye::~LayerTabPreviewEye()
{
    tearDown();
}

PreviewPopoverButton* LayerTabPreviewEye::button() const { return button_.data(); }

// May run more than once: the pointers are checked and each tap is reset after use. The timer
// stops first, so no later tick makes a tap again.
void LayerTabPreviewEye::tearDown()
{
    if (timer_)
        timer_->stop();
    if (button_)
        button_->closePopover();
    for (auto& tap : taps_)
        if (tap) {
            tap->prepareToBeDeleted();
            tap.reset();
        }
}

void LayerTabPreviewEye::opened(bool open)
{
    if (!timer_)
        return;
    if (open) {
        timer_->start();
        // This call shows nothing if the popover is not open yet; the first picture then comes
        // with a timer tick.
        passFrames();
    } else {
        timer_->stop();
    }
}

void LayerTabPreviewEye::passFrames()
{
    // The click toggles the button before the popover opens; the close toggles it back.
    if (!button_ || !button_->popoverOpen())
        return;
    const QStringList names = tapNames_ ? tapNames_() : QStringList();
    const bool two = names.size() > 1;
    // No names means no pass, one name a single picture, and three names still only two pictures.
    for (int i = 0; i < (two ? 2 : 1) && i < names.size(); ++i) {
        // A tap is made when its first frame is wanted and kept while the popover is closed; a
        // changed name is set on the same tap instead of making a new one.
        if (!taps_[i])
            taps_[i] = PLTapReceive::create(names[i]);
        else if (taps_[i]->desiredName() != names[i])
            taps_[i]->setName(names[i]);
        auto frame = taps_[i]->allocAndSafelyGetBuffer();
        if (!two)
            button_->drawPreview(std::move(frame));
        else if (i == 0)
            button_->drawFirstPreview(std::move(frame));
        else
            button_->drawSecondPreview(std::move(frame));
    }
}
