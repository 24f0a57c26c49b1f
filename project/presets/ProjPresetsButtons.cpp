/*
 * Builds all the buttons through one factory, and saves and restores the stored ones by pairing
 * two lists by index: the buttons and their keys. The stored buttons own their actions from
 * construction on. Copy and paste instead look up their functions in a shared holder at each
 * press, so these can be set or replaced after the buttons are made.
 */
#include "project/presets/ProjPresetsButtons.h"

#include "ui/items/button/ButtonUIObject.h"

#include <QStringList>

namespace {

// Entry i is the key of entry i in stored(), so the two orders must change together. The strings
// are also keys in saved snapshots: after a renamed key, a snapshot saved earlier resets that
// button to its default.
const QStringList& storedKeys()
{
    static const QStringList keys{QStringLiteral("new"),     QStringLiteral("delete"),      QStringLiteral("update"),
                                  QStringLiteral("trigger"), QStringLiteral("triggerPrev"), QStringLiteral("triggerNext")};
    return keys;
}

// A button acts on its press only; its work runs on main.
std::shared_ptr<ButtonUIObject> makeButton(const QString& key, const QString& title, std::function<void()> used)
{
    auto button = ButtonUIObject::create();
    button->setKey(key);
    button->setTitle(title);
    button->setTriggerOnMain(true);
    // The button holds this action, so capturing it strongly would make it keep itself alive.
    const std::weak_ptr<ButtonUIObject> weakButton = button;
    button->setAction([weakButton, used = std::move(used)](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        const auto b = weakButton.lock();
        // A button of type 1 runs its function only while its value is true, so the change back to
        // false does nothing; other types run it on each action. An empty function is skipped.
        if (b && used && (b->buttonType() != 1 || b->boolValue()))
            used();
    });
    return button;
}

} // namespace

ProjPresetsButtons::ProjPresetsButtons(Actions actions) : copyPaste_(std::make_shared<CopyPaste>())
{
    new_ = makeButton(QStringLiteral("new"), QStringLiteral("New"), std::move(actions.create));
    delete_ = makeButton(QStringLiteral("delete"), QStringLiteral("Delete"), std::move(actions.remove));
    update_ = makeButton(QStringLiteral("update"), QStringLiteral("Update"), std::move(actions.update));
    trigger_ = makeButton(QStringLiteral("trigger"), QStringLiteral("Trigger"), std::move(actions.trigger));
    triggerPrev_ = makeButton(QStringLiteral("triggerPrev"), QStringLiteral("<"), std::move(actions.triggerPrev));
    triggerNext_ = makeButton(QStringLiteral("triggerNext"), QStringLiteral(">"), std::move(actions.triggerNext));
    const std::weak_ptr<CopyPaste> weak = copyPaste_;
    copy_ = makeButton(QStringLiteral("copy"), QStringLiteral("Copy"), [weak] {
        // A press does nothing before setCopyPasteActions has run, nor after the holder has gone
        // with its owner.
        if (const auto cp = weak.lock(); cp && cp->copy)
            cp->copy();
    });
    paste_ = makeButton(QStringLiteral("paste"), QStringLiteral("Paste"), [weak] {
        if (const auto cp = weak.lock(); cp && cp->paste)
            cp->paste();
    });
    for (const auto& b : {new_, delete_, update_, copy_, paste_})
        b->setPreventClickInspect(true);
}

QList<std::shared_ptr<ButtonUIObject>> ProjPresetsButtons::stored() const
{
    return {new_, delete_, update_, trigger_, triggerPrev_, triggerNext_};
}

void ProjPresetsButtons::addSnapshotsTo(QVariantMap& snapshot) const
{
    const auto buttons = stored();
    // A missing key stands for a default button, and loadSnapshotsFrom reads it that way.
    for (qsizetype i = 0; i < buttons.size(); ++i)
        if (buttons[i] && !buttons[i]->defaultState())
            snapshot.insert(storedKeys()[i], buttons[i]->createSnapshot());
}

void ProjPresetsButtons::loadSnapshotsFrom(const QVariantMap& snapshot)
{
    const auto buttons = stored();
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        if (!buttons[i])
            continue;
        const QVariant v = snapshot.value(storedKeys()[i]);
        // A value that is not a map is treated like a missing key. Resetting here, rather than
        // skipping, keeps the previous snapshot's settings from staying on the button.
        if (v.typeId() == QMetaType::QVariantMap)
            buttons[i]->loadSnapshot(v.toMap(), false);
        else
            buttons[i]->resetToDefault(false);
    }
}

void ProjPresetsButtons::setUIItemDescription(const QString& description)
{
    for (const auto& b : {new_, delete_, update_, trigger_, triggerPrev_, triggerNext_, copy_, paste_})
        if (b)
            b->setUIItemDescription(description);
}

void ProjPresetsButtons::setCopyPasteActions(std::function<void()> copy, std::function<void()> paste)
{
    // Replaces both functions with no lock, so call it on main, where the presses read them.
    // Passing an empty function switches that button's work off.
    copyPaste_->copy = std::move(copy);
    copyPaste_->paste = std::move(paste);
}

void ProjPresetsButtons::retire()
{
    for (const auto& b : {copy_, paste_})
        if (b)
            b->prepareToBeDeleted();
}
