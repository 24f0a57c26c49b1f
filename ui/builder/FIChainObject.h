#pragma once
// One row of the file inspector: one attribute of the previewing player (a FileAttributeDescriptor)
// that the user may store in every inspected file as that file's own value (an override the layer
// applies instead of its own setting when it loads the file). The row shows whether the files
// agree (its enable check box on, off or mixed, and an info line), stores the inspector's value in
// every file when the override is switched on and removes every form of it when switched off,
// putting back the value the inspector had when the row was bound. A group attribute with a value
// form and a snapshot form has a store-preset check box choosing which one is stored.
// The row kinds derive from it (FIRowKinds.h); createRowForDescriptor picks the kind. The row's
// view (FIChainObjectView) shows the state and hands the clicks back here.
//
// Main thread only. The inspected files' attribute dictionaries are locked dictionaries; the
// inspected-files list is walked on a copy taken under its read lock.
#include "control/chains/ObjectChainObject.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/PLObserverToken.h"

#include <QColor>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class FileAttributeDescriptor;
class PLFile;
class QWidget;

// What a row asks of its file inspector: the previewing player's attributes and the files.
class FIFileInspectorProtocol {
public:
    virtual ~FIFileInspectorProtocol() = default;
    // A value key's value, a control key's snapshot; invalid when the player has none.
    virtual QVariant valueForAttributeKey(const QString& key) = 0;
    virtual void setValueForAttributeKey(const QVariant& value, const QString& key) = 0;
    // A group key's live control, UI item or element of the player; null when it has none.
    virtual std::shared_ptr<MirxObject> objectForAttributeKey(const QString& key)
    {
        (void)key;
        return nullptr;
    }
    // A group key's live view of the player that is no model (the composition's quad points
    // view); null when it has none. The player owns it; a row only shows it.
    virtual QWidget* viewForAttributeKey(const QString& key)
    {
        (void)key;
        return nullptr;
    }
    // Whether what the inspector shows is the inspected files (rows write only then).
    virtual bool describesInspectedFiles() const = 0;
    // The inspected files; null when the inspector has no list.
    virtual MutLockArray<std::shared_ptr<PLFile>>* inspectedFiles() = 0;
    virtual double playerFPS() const { return 30.0; }
    // Tears every row down and builds them again.
    virtual void updateAttributeChains() {}
    // The media bin's colours by key ("attrMix", "attrSnap", "attrVal"); missing keys fall back.
    virtual QVariantMap mediaBrowserColorDict() const { return {}; }
    // The whole attribute tree the inspector offers (groups of the private controllers).
    virtual QList<std::shared_ptr<FileAttributeDescriptor>> fileAttributes() { return {}; }
};

class FIChainObject : public ObjectChainObject {
public:
    enum class CheckState { Off, On, Mixed };
    using Ptr = std::shared_ptr<FIChainObject>;

    FIChainObject();
    ~FIChainObject() override;

    QString className() const override { return QStringLiteral("FIChainObject"); }

    // The row kind for the descriptor, made, given the inspector and bound, with the extra set-up
    // of its kind; null for a descriptor that gets no row.
    static Ptr createRowForDescriptor(const std::shared_ptr<FileAttributeDescriptor>& descriptor,
                                      const std::shared_ptr<FIFileInspectorProtocol>& inspector);

    // ---- binding
    std::shared_ptr<FIFileInspectorProtocol> fileInspector() const { return fileInspector_.lock(); }
    void setFileInspector(const std::weak_ptr<FIFileInspectorProtocol>& inspector) { fileInspector_ = inspector; }
    std::shared_ptr<FileAttributeDescriptor> attributeDescriptor() const;   // null once torn down
    // Binds the row (null unbinds): remembers the inspector's value for the current key, lets the
    // kind attach its controls, and takes the attribute's name.
    void setAttributeDescriptor(const std::shared_ptr<FileAttributeDescriptor>& descriptor);
    // A group's value form, or its snapshot form while the store-preset check box is not off.
    QString currentAttributeKey() const;
    std::optional<QVariantMap> originalAttributeDict() const { return originalAttributeDict_; }

    // ---- state from the files, writing
    virtual void refresh();
    virtual void writeAttributeToFile();
    // writeAttributeToFile while the override is on (the view expanded).
    void writeAttributeToFileIfNeeded();
    virtual void writeAttributeToFileIfActive() {}
    void removeAttributeFromFile();

    // ---- the view's state
    bool expanded() const { return !collapsed(); }
    // Collapsing or expanding, when it changes the state, runs viewCollapseFlagChanged.
    void collapseView() { _setExpanded(false); }
    void expandView() { _setExpanded(true); }
    void viewCollapseFlagChanged();
    CheckState enableState() const { return enableState_; }
    void setEnableState(CheckState state);
    // A click on the enable check box, with the state it moved to: off collapses, mixed becomes
    // on, on expands.
    void enableButtonUsed(CheckState clickedState);
    bool enableButtonHidden() const { return enableButtonHidden_; }
    void hideEnableButton();
    void showEnableButton();
    // Only rows of a group with two forms have the store-preset check box.
    bool hasStorePresetButton() const { return storePresetState_.has_value(); }
    std::optional<CheckState> storePresetState() const { return storePresetState_; }
    // A click on it: mixed becomes on; the chosen form is stored in every file.
    void storePresetButtonUsed(CheckState clickedState);

    // ---- override on / off
    void updateAttributeStateIfNeeded();
    // ---- the info line
    void updateInfoTextField();
    QString infoText() const { return infoText_; }
    QColor infoColor() const { return infoColor_; }   // invalid: the theme's colour

    // "%@ -> File Attrib Inspector '%@'" with the row's name, or without a description the name's
    // part alone.
    void setUIItemDescription(const QString& description) override;

    // The view follows the row's state through this (main thread).
    void setStateChangedCallback(std::function<void()> callback) { stateChanged_ = std::move(callback); }
    void prepareToBeDeleted() override;

protected:
    void awakeFromNib() override;
    // The kind's part of binding: attach its controls (the descriptor is set).
    virtual void _bindKind() {}
    void _stateChanged() const;
    // The inspected files, copied; empty without a list (answers whether there is one).
    bool _files(QList<std::shared_ptr<PLFile>>& out) const;

private:
    void _setExpanded(bool expanded);

    std::shared_ptr<FileAttributeDescriptor> attributeDescriptor_;
    std::weak_ptr<FIFileInspectorProtocol> fileInspector_;
    std::optional<QVariantMap> originalAttributeDict_;   // one entry, key -> value
    std::optional<QVariantMap> lastAttributeDict_;
    CheckState enableState_ = CheckState::On;
    bool enableButtonHidden_ = false;
    std::optional<CheckState> storePresetState_;
    QString infoText_;
    QColor infoColor_;
    std::function<void()> stateChanged_;
    PLObserverToken redrawObserver_;
};
