/*
 * Common ground of the sender inspectors: it builds the view when first needed, fills it from the
 * first inspected sender and writes a chosen tab back as that sender's type. Derived classes
 * supply the controls and their filling through _buildPane and _refreshPane. While a refresh runs,
 * a flag keeps tab changes made by the code from being taken for edits.
 */
#include "control/routing/panels/SenderInspBase.h"

#include "control/routing/MIDIOSCDMXSender.h"
#include "control/routing/panels/CellInspSupport.h"
#include "control/routing/panels/SenderInspEdit.h"
#include "control/routing/panels/SenderInspPane.h"
#include "platform/foundation/PLLog.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

// The position in pageTypes is the tab page and the entry is the sender type it stands for; the
// list is read in both directions.
SenderInspectorBase::SenderInspectorBase(const QString& name, QList<std::int32_t> pageTypes)
    : InspectorObject(name), pageTypes_(std::move(pageTypes))
{
    setName(name);
}

SenderInspectorBase::~SenderInspectorBase()
{
    // Goes first, so that a tab change during the teardown finds the token expired and no longer
    // calls into this object.
    life_.reset();
    // Widgets cannot be used once the application object is gone, so the pointer is dropped and
    // the delete below gets null.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    if (!deleted())
        prepareToBeDeleted();
    delete objectView();
}

std::shared_ptr<SenderPaneProtocol> SenderInspectorBase::pane()
{
    if (!pane_)
        pane_ = std::make_shared<SenderInspectorPane>(*this, life_);
    return pane_;
}

std::weak_ptr<InspectorObject> SenderInspectorBase::weakSelf()
{
    return sharedInspector();
}

void SenderInspectorBase::awakeFromNib()
{
    // Makes repeated calls cheap, since every refresh that shows a sender comes through here.
    // Widgets also need a QApplication; with a plain QCoreApplication no view is made.
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    view->setTitle(name());
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(4, 4, 4, 4);
    tabView_ = new PLNSTabView(view);
    tabView_->setObjectName(QStringLiteral("tabView"));
    tabView_->setPreventClickInspect(true);
    // The tab view and the column already exist, so the derived class can fill both. Inserting at
    // 0 afterwards puts the tabs above whatever it added.
    _buildPane(view);
    column->insertWidget(0, tabView_);
    const std::weak_ptr<void> life = life_;
    // Set after the pages are built, so building them cannot trigger an edit.
    tabView_->setAction([this, life](PLNSTabView* t) {
        if (!life.expired() && t)
            tabViewUsed(t->indexOfSelectedTabViewItem());
    });
    setObjectView(view);
}

std::shared_ptr<MIDIOSCDMXSender> SenderInspectorBase::firstSender() const
{
    return std::dynamic_pointer_cast<MIDIOSCDMXSender>(firstInspectedObject());
}

void SenderInspectorBase::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    InspectorObject::_objectInspectedChanged(object, inspected);
    if (const auto s = std::dynamic_pointer_cast<MIDIOSCDMXSender>(object))
        s->setInspected(inspected);
}

bool SenderInspectorBase::refresh()
{
    if (deleted())
        return false;
    const bool result = InspectorObject::refresh();
    const auto objects = inspectedObjects();
    // A pane meant for one sender leaves its controls as they are when several are inspected.
    if (objects.isEmpty() || (_refreshNeedsOneSender() && objects.size() != 1))
        return result;
    if (const auto s = firstSender()) {
        awakeFromNib();
        // Filling the pane may select a tab; without the flag that would come back through
        // tabViewUsed as a type change with its own undo step.
        refreshing_ = true;
        _refreshPane(s);
        refreshing_ = false;
    }
    return result;
}

void SenderInspectorBase::setUIItemDescription(const QString& description)
{
    InspectorObject::setUIItemDescription(description);
    if (tabView_)
        tabView_->setUIItemDescription(QStringLiteral("%1, Tab View").arg(uiItemDescription()));
}

void SenderInspectorBase::tabViewUsed(int page)
{
    const auto s = firstSender();
    if (deleted() || refreshing_ || !s || page < 0 || page >= pageTypes_.size())
        return;
    SenderInspEdit::edit<MIDIOSCDMXSender, std::int32_t>("Sender Type", s, &MIDIOSCDMXSender::senderType, &MIDIOSCDMXSender::setSenderType,
                                         pageTypes_.at(page));
}

void SenderInspectorBase::_showPageAndMask(std::int32_t type, std::int32_t mask)
{
    if (!tabView_)
        return;
    // The mask first: it moves the selection off a page it disables, and the page is the type's.
    tabView_->setButtonEnableMask(quint32(mask));
    // A type that is not in the list gives -1 and leaves the selection alone.
    if (const int page = int(pageTypes_.indexOf(type)); page >= 0 && page != tabView_->indexOfSelectedTabViewItem())
        tabView_->selectTabViewItemAtIndex(page);
}

std::optional<std::int32_t> SenderInspectorBase::intForText(const QString& text)
{
    const auto v = CellInsp::numberForTypedText(text);
    // The range is tested on the double, before the narrowing: 2147483648 is refused and does not
    // wrap. Within range, halves round away from zero, so 1.5 gives 2 and -2.5 gives -3.
    if (!v || *v < double(std::numeric_limits<std::int32_t>::min()) || *v > double(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return std::int32_t(std::lround(*v));
}

std::optional<std::int32_t> SenderInspectorBase::_typedInt(PLNSTextField* field)
{
    // A missing field counts as empty text.
    return _typedInt(field ? field->stringValue() : QString());
}

std::optional<std::int32_t> SenderInspectorBase::_typedInt(const QString& text)
{
    const auto v = intForText(text);
    if (!v) {
        PLLog("\t\terr: %s, couldnt parse string %s, bailing", __func__, qPrintable(text));
        // Asks for a refresh, so that the field shows the sender's value again in place of the
        // refused text.
        setNeedsRefresh(true);
    }
    return v;
}

// Handles refused text like the integer version, but neither rounds nor limits the number to 32
// bits.
std::optional<double> SenderInspectorBase::_typedDouble(PLNSTextField* field)
{
    const QString text = field ? field->stringValue() : QString();
    const auto v = CellInsp::numberForTypedText(text);
    if (!v) {
        PLLog("\t\terr: %s, couldnt parse string %s, bailing", __func__, qPrintable(text));
        setNeedsRefresh(true);
    }
    return v;
}
