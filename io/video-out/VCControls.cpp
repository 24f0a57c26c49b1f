/*
 * Builds the recorder's widgets once, in a two-column grid on a view of its own, and afterwards
 * only passes text and teardown on to them. Each control is a child of that view and goes with it.
 * The members are QPointers, which turn null when their widget is deleted, so the later methods
 * test each one before using it.
 */
#include "io/video-out/VCControls.h"

#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"

#include <QGridLayout>
#include <QLabel>
#include <QWidget>

#include <initializer_list>

namespace {

// The parent owns the button, so the caller must not delete what it gets back. A toggle becomes
// button type 1, anything else type 0.
PLButton* makeButton(const QString& title, const QString& title2, const char* name, bool toggle, QWidget* parent)
{
    auto* b = new PLButton(parent);
    b->setButtonType(toggle ? 1 : 0);
    b->setTitle(title);
    b->setTitle2(title2);
    b->setObjectName(QLatin1String(name));
    b->setTriggerOnMain(true);
    b->setMinimumSize(70, 24);
    return b;
}

} // namespace

VCControls::VCControls()
{
    auto* view = new QWidget;
    view_ = view;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(6, 6, 6, 6);
    vidSrcPUB_ = new PLPopUpButton(view);
    vidSrcPUB_->setObjectName(QStringLiteral("vidSrcPUB"));
    vidSrcPUB_->setMinimumSize(140, 24);
    grid->addWidget(vidSrcPUB_, 0, 0, 1, 2);
    pagePUB_ = new PLPopUpButton(view);
    pagePUB_->setObjectName(QStringLiteral("pagePUB"));
    pagePUB_->setMinimumSize(140, 24);
    // Rows follow the numbers given, not the order of the calls: video source 0, buttons 1 and 2,
    // status 3, page 4, audio source 5.
    grid->addWidget(pagePUB_, 4, 0, 1, 2);
    audSrcPUB_ = new PLPopUpButton(view);
    audSrcPUB_->setObjectName(QStringLiteral("audSrcPUB"));
    audSrcPUB_->setMinimumSize(140, 24);
    audSrcPUB_->setPreventClickInspect(true);
    grid->addWidget(audSrcPUB_, 5, 0, 1, 2);
    vidCapToggle_ = makeButton(QStringLiteral("Record"), QStringLiteral("Stop"), "vidCapToggle", true, view);
    imgCapButton_ = makeButton(QStringLiteral("Still"), QStringLiteral("Still"), "imgCapButton", false, view);
    quantToggle_ = makeButton(QStringLiteral("Quantize"), QStringLiteral("Quantize"), "quantToggle", true, view);
    quantToggle_->setPreventClickInspect(true);
    quantTrigger_ = makeButton(QStringLiteral("Trigger"), QStringLiteral("Trigger"), "quantTrigger", false, view);
    // Its place is kept while hidden: showing it moves no other control under the pointer.
    QSizePolicy keep = quantTrigger_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    quantTrigger_->setSizePolicy(keep);
    quantTrigger_->setVisible(false);
    grid->addWidget(vidCapToggle_, 1, 0);
    grid->addWidget(imgCapButton_, 1, 1);
    grid->addWidget(quantToggle_, 2, 0);
    grid->addWidget(quantTrigger_, 2, 1);
    statusView_ = new QLabel(view);
    statusView_->setObjectName(QStringLiteral("statusView"));
    statusView_->setMinimumWidth(200);
    grid->addWidget(statusView_, 3, 0, 1, 2);
}

void VCControls::setStatusText(const QString& text)
{
    if (statusView_)
        statusView_->setText(text);
}

// The pop-ups get a suffix that tells them apart, while the four buttons share the plain
// description. A control that has gone is passed over.
void VCControls::setUIItemDescription(const QString& description)
{
    if (vidSrcPUB_)
        vidSrcPUB_->setUIItemDescription(description + QStringLiteral(" -> Video Source"));
    if (audSrcPUB_)
        audSrcPUB_->setUIItemDescription(description + QStringLiteral(" -> Audio Source"));
    if (pagePUB_)
        pagePUB_->setUIItemDescription(description + QStringLiteral(" -> Pages"));
    for (PLButton* b : {vidCapToggle_.data(), imgCapButton_.data(), quantToggle_.data(), quantTrigger_.data()})
        if (b)
            b->setUIItemDescription(description);
}

// Goes through the controls' common base class, which is why the status label is not in the list:
// it is a plain QLabel. The widgets are not deleted here; that stays with the view.
void VCControls::prepareToBeDeleted()
{
    for (PLUIObjectControl* c : std::initializer_list<PLUIObjectControl*>{vidSrcPUB_.data(), pagePUB_.data(), audSrcPUB_.data(),
                                                                         vidCapToggle_.data(), imgCapButton_.data(),
                                                                         quantToggle_.data(), quantTrigger_.data()})
        if (c)
            c->prepareToBeDeleted();
}
