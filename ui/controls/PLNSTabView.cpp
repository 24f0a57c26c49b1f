#include "ui/controls/PLNSTabView.h"

#include "platform/foundation/MainThread.h"
#include "ui/controls/PLButton.h"

#include <QTabBar>

PLNSTabView::PLNSTabView(QWidget* parent) : QTabWidget(parent)
{
    QObject::connect(this, &QTabWidget::currentChanged, this, [this](int index) { _selectedTabChanged(index); });
}

PLNSTabView::~PLNSTabView()
{
    prepareToBeDeleted();
}

int PLNSTabView::addTabViewItem(QWidget* page, const QString& label, const QString& identifier)
{
    if (deleted_ || !page)
        return -1;
    selecting_ = true;   // the first tab becomes current without being a choice
    const int index = addTab(page, label);
    selecting_ = false;
    identifiers_.insert(index, identifier.isEmpty() ? label : identifier);
    createButtonsForTabs();
    pushSelectedTabStateToButtons();
    return index;
}

QString PLNSTabView::identifierOfTabViewItemAtIndex(int index) const
{
    return index >= 0 && index < identifiers_.size() ? identifiers_.at(index) : QString();
}

int PLNSTabView::indexOfTabViewItemWithIdentifier(const QString& identifier) const
{
    return int(identifiers_.indexOf(identifier));
}

int PLNSTabView::indexOfSelectedTabViewItem() const
{
    return currentIndex();
}

QString PLNSTabView::selectedTabViewTitle() const
{
    const int i = currentIndex();
    return i >= 0 ? tabText(i) : QString();
}

void PLNSTabView::selectTabViewItemAtIndex(int index)
{
    if (deleted_)
        return;
    if (!isMainThread()) {
        QPointer<PLNSTabView> self(this);
        runOnMain([self, index] {
            if (self)
                self->selectTabViewItemAtIndex(index);
        });
        return;
    }
    if (index < 0 || index >= count())
        return;
    if (index != currentIndex())
        setCurrentIndex(index);   // runs the action through currentChanged
    pushSelectedTabStateToButtons();
}

void PLNSTabView::selectTabViewWithTitle(const QString& title)
{
    if (deleted_ || title.isNull())
        return;
    for (int i = 0; i < count(); ++i) {
        if (tabText(i) == title) {
            selectTabViewItemAtIndex(i);
            return;
        }
    }
}

void PLNSTabView::setUIItemDescription(const QString& description)
{
    uiItemDescription_ = description;
    for (const auto& b : buttons_)
        if (b)
            b->setUIItemDescription(description);
}

void PLNSTabView::setPreventClickInspect(bool prevent)
{
    preventClickInspect_ = prevent;
    for (const auto& b : buttons_)
        if (b)
            b->setPreventClickInspect(prevent);
}

void PLNSTabView::setButtonEnableMask(quint32 mask)
{
    if (deleted_)
        return;
    const auto enabledAt = [mask](int i) { return i >= 32 || (mask & (quint32(1) << i)); };
    const int sel = currentIndex();
    selecting_ = true;   // Qt moves the selection off a disabled tab by itself; that is no choice
    for (int i = 0; i < buttons_.size(); ++i) {
        if (auto b = buttons_.at(i)) {
            if (auto item = b->myObject())
                item->setEnabled(enabledAt(i));
        }
        setTabEnabled(i, enabledAt(i));
    }
    if (sel >= 0)
        setCurrentIndex(sel);
    selecting_ = false;
    if (sel < 0 || enabledAt(sel))
        return;
    for (int i = 0; i < count(); ++i) {
        if (enabledAt(i)) {
            if (i == currentIndex())
                _selectedTabChanged(i);
            else
                selectTabViewItemAtIndex(i);
            return;
        }
    }
}

QList<PLButton*> PLNSTabView::buttonArray() const
{
    QList<PLButton*> out;
    for (const auto& b : buttons_)
        out.append(b.data());
    return out;
}

QVariantMap PLNSTabView::createSnapshot() const
{
    QVariantMap snap;
    if (buttons_.isEmpty())
        return snap;
    for (int i = 0; i < buttons_.size() && i < identifiers_.size(); ++i) {
        if (auto b = buttons_.at(i))
            snap.insert(identifiers_.at(i), b->createSnapshot());
    }
    if (!key_.isEmpty())
        snap.insert(QStringLiteral("key"), key_);
    return snap;
}

void PLNSTabView::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted_ || snapshot.isEmpty())
        return;
    PLButton* chosen = nullptr;
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
        const int index = indexOfTabViewItemWithIdentifier(it.key());
        if (index < 0 || index >= buttons_.size() || it.value().typeId() != QMetaType::QVariantMap)
            continue;
        PLButton* b = buttons_.at(index);
        if (!b)
            continue;
        b->loadSnapshot(it.value().toMap(), false);
        if (b->intValue() == 1)
            chosen = b;
    }
    if (andOutput && chosen)
        buttonUsed(chosen);
}

void PLNSTabView::resetToDefault()
{
    for (const auto& b : buttons_)
        if (b)
            b->resetToDefault(false);
}

void PLNSTabView::prepareToBeDeleted()
{
    if (deleted_)
        return;
    deleted_ = true;
    action_ = nullptr;
    for (const auto& b : buttons_)
        if (b)
            b->prepareToBeDeleted();
}

void PLNSTabView::createButtonsForTabs()
{
    for (const auto& b : buttons_) {
        if (b) {
            b->prepareToBeDeleted();
            b->deleteLater();
        }
    }
    buttons_.clear();
    QPointer<PLNSTabView> self(this);
    for (int i = 0; i < count(); ++i) {
        auto* b = new PLButton(this);
        b->hide();   // the tab bar shows the tabs; the button carries the choice
        b->setTitle(tabText(i));
        b->setTitle2(tabText(i));
        b->setButtonType(1);
        b->setPreventClickInspect(preventClickInspect_);
        if (!uiItemDescription_.isNull())
            b->setUIItemDescription(uiItemDescription_);
        b->setAction([self](const std::shared_ptr<MirxObject>&, const PLUISender& sender) {
            if (self)
                self->buttonUsed(sender.controlAs<PLButton>());
        });
        buttons_.append(b);
    }
}

void PLNSTabView::pushSelectedTabStateToButtons()
{
    const int sel = currentIndex();
    if (sel < 0)
        return;
    for (int i = 0; i < buttons_.size(); ++i)
        if (auto b = buttons_.at(i))
            b->setIntValue(i == sel ? 1 : 0, false);
}

void PLNSTabView::buttonUsed(PLButton* button)
{
    if (deleted_ || !button)
        return;
    const int index = int(buttons_.indexOf(QPointer<PLButton>(button)));
    if (index < 0)
        return;
    if (button->intValue() == 0) {
        button->setIntValue(1, false);   // a tab cannot be deselected by choosing it
        return;
    }
    selectTabViewItemAtIndex(index);
}

void PLNSTabView::_selectedTabChanged(int index)
{
    if (deleted_ || selecting_)
        return;
    (void)index;
    pushSelectedTabStateToButtons();
    if (action_)
        action_(this);
    if (auto d = delegate_.lock())
        d->tabViewElementChanged(this);
}
