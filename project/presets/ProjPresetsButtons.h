#pragma once
// The Presets tab's eight buttons as UI items (New, Delete, Update, Trigger, <, >, Copy, Paste):
// made and keyed here, each acting on its press only and on main (receivers press on input
// threads). The tab's views bind them; MIDI, OSC and DMX drive them too. Six of them are stored
// in the list's snapshot under their keys; copy and paste are not.
//
// Threads: made, stored and destroyed on main; the buttons' actions run on main.
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class ButtonUIObject;

class ProjPresetsButtons {
public:
    // What each stored button does; each function runs on main and may be empty.
    struct Actions {
        std::function<void()> create, remove, update, trigger, triggerPrev, triggerNext;
    };
    explicit ProjPresetsButtons(Actions actions);
    ProjPresetsButtons(const ProjPresetsButtons&) = delete;
    ProjPresetsButtons& operator=(const ProjPresetsButtons&) = delete;

    const std::shared_ptr<ButtonUIObject>& newButton() const { return new_; }
    const std::shared_ptr<ButtonUIObject>& deleteButton() const { return delete_; }
    const std::shared_ptr<ButtonUIObject>& updateButton() const { return update_; }
    const std::shared_ptr<ButtonUIObject>& triggerButton() const { return trigger_; }
    const std::shared_ptr<ButtonUIObject>& triggerPrevButton() const { return triggerPrev_; }
    const std::shared_ptr<ButtonUIObject>& triggerNextButton() const { return triggerNext_; }
    const std::shared_ptr<ButtonUIObject>& copyButton() const { return copy_; }
    const std::shared_ptr<ButtonUIObject>& pasteButton() const { return paste_; }

    // The stored buttons that differ from their default, each under its key.
    void addSnapshotsTo(QVariantMap& snapshot) const;
    // Each stored button loads its key's snapshot, or goes back to its default without one.
    void loadSnapshotsFrom(const QVariantMap& snapshot);
    void setUIItemDescription(const QString& description);
    // What copy and paste do (the tab sets them: the pasteboard is a widget's).
    void setCopyPasteActions(std::function<void()> copy, std::function<void()> paste);
    // The copy and paste buttons leave their receivers; the list calls this as it goes.
    void retire();

private:
    struct CopyPaste {
        std::function<void()> copy, paste;
    };
    QList<std::shared_ptr<ButtonUIObject>> stored() const;

    std::shared_ptr<ButtonUIObject> new_, delete_, update_, trigger_, triggerPrev_, triggerNext_, copy_, paste_;
    // Shared with the copy and paste buttons' actions, which hold it weakly (a button may outlive us).
    std::shared_ptr<CopyPaste> copyPaste_;
};
