/*
 * Builds the four buttons of a local-preset item and passes view binding, snapshots, descriptions
 * and teardown on to them. Everything runs over the fixed order plus, edit, previous, next given
 * by all(), and the key table and view list are matched to it by index. The edit button's value is
 * the write mode, which a load always leaves off.
 */
#include "ui/items/localpreset/LocalPresetButtons.h"

#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetViewProtocol.h"

namespace {
// Must keep the order of all(), as snapshots pair key and button by index.
const char* const kButtonKeys[] = {"plus", "edit", "prv", "nxt"};
} // namespace

void LocalPresetButtons::make(const std::shared_ptr<MirxObject>& owner, PLUIAction plus, PLUIAction prevPage, PLUIAction nextPage)
{
    const auto make = [&owner](const QString& title, PLUIAction action) {
        auto b = ButtonUIObject::create();
        b->setTitle(title);
        b->setAllowPresets(false);
        // A button without an action, such as edit, gets no target either.
        if (action) {
            b->setTarget(owner);
            b->setAction(std::move(action));
        }
        return b;
    };
    plus_ = make(QStringLiteral("+"), std::move(plus));
    edit_ = make(QStringLiteral("R"), nullptr);
    edit_->setTitle2(QStringLiteral("W"));
    edit_->setButtonType(1);
    prevPage_ = make(QStringLiteral("<"), std::move(prevPage));
    nextPage_ = make(QStringLiteral(">"), std::move(nextPage));
}

QList<std::shared_ptr<ButtonUIObject>> LocalPresetButtons::all() const
{
    // Entries are null until make has run, hence the null checks in the loops.
    return {plus_, edit_, prevPage_, nextPage_};
}

bool LocalPresetButtons::writeMode() const
{
    return edit_ && edit_->boolValue();
}

void LocalPresetButtons::leaveWriteMode()
{
    if (edit_)
        edit_->setBoolValue(false);
}

void LocalPresetButtons::bindViews(PLUIObjectViewProtocol* view, bool bind) const
{
    auto* paging = dynamic_cast<LocalPresetViewProtocol*>(view);
    // Views without the paging interface are ignored.
    if (!paging)
        return;
    const QList<PLUIObjectViewProtocol*> views = {paging->plusButtonView(), paging->editButtonView(), paging->prevPageButtonView(),
                                                  paging->nextPageButtonView()};
    const auto buttons = all();
    for (int i = 0; i < 4; ++i) {
        if (!buttons.at(i) || !views.at(i))
            continue;
        if (bind)
            buttons.at(i)->addView(views.at(i));
        else
            buttons.at(i)->removeView(views.at(i));
    }
}

void LocalPresetButtons::addSnapshotTo(QVariantMap& snap) const
{
    const auto buttons = all();
    // Buttons in their default state are left out; loadSnapshot answers a missing key with a
    // reset, so the round trip still holds.
    for (int i = 0; i < 4; ++i)
        if (buttons.at(i) && !buttons.at(i)->defaultState())
            snap.insert(QString::fromLatin1(kButtonKeys[i]), buttons.at(i)->createSnapshot());
}

void LocalPresetButtons::loadSnapshot(const QVariantMap& snapshot, bool andOutput) const
{
    const auto buttons = all();
    for (int i = 0; i < 4; ++i) {
        const auto& b = buttons.at(i);
        if (!b)
            continue;
        const QVariant v = snapshot.value(QString::fromLatin1(kButtonKeys[i]));
        // Covers a missing key as well as a value of the wrong type.
        if (v.metaType().id() != QMetaType::QVariantMap) {
            b->resetToDefault(andOutput);
            continue;
        }
        QVariantMap bs = v.toMap();
        if (b == edit_)
            bs.insert(QStringLiteral("val"), false);   // always load in read mode
        b->loadSnapshot(bs, andOutput);
    }
    // Repeated after the loop, so a button that was reset rather than loaded also ends in read
    // mode.
    if (edit_)
        edit_->setBoolValue(false, false);
}

void LocalPresetButtons::setUIItemDescription(const QString& description) const
{
    for (const auto& b : all())
        if (b)
            b->setUIItemDescription(description);
}

void LocalPresetButtons::prepareToBeDeleted() const
{
    for (const auto& b : all())
        if (b)
            b->prepareToBeDeleted();
}
