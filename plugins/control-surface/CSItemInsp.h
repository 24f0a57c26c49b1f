#pragma once
// The shape the item panes of the control surfaces (and of the remote OSCQuery items, which build
// on it) share: one instance each, in the floating chain, showing the first inspected item with
// its key as the pane's right-hand title, a check box that shows the item's label instead of its
// key and the field that edits the label (enabled only while the label is in use); kinds add
// their own controls below. Fields take their text on Return or when they lose focus.
//
// Threads: inspect / uninspect / setNeedsRefresh from any thread; refresh and the actions on main.
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObject.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class ElementBox;
class InspObjectView;
class QObject;
class QVBoxLayout;
class QWidget;

class CSItemInsp : public InspectorObject {
public:
    // What the label controls read and change of the item (for a pop-up, its element).
    struct LabelItem {
        QString key;
        QString title;   // the name shown
        QString label;   // what the field shows when the label is turned on
        bool useLabel = false;
        std::function<void(bool)> setUseLabel;
        std::function<void(const QString&)> setLabel;
    };

    CSItemInsp(const char* className, const QString& paneName);
    ~CSItemInsp() override;

    QString className() const override { return QString::fromLatin1(className_); }
    // The base's refresh, then (with an item) the key title, the label controls and the kind's.
    bool refresh() override;
    QWidget* inspectorView() const override;
    // The action of both label controls; the sender tells which.
    void labelItemUsed(QObject* sender);

    QCheckBox* labelToggle() const { return labelToggle_.data(); }
    QLineEdit* labelField() const { return labelField_.data(); }
    // Builds the pane (main thread, with a widget application; kinds add their controls).
    void buildView();

    // A pane's panel named after it, or null off the main thread or without a widget application;
    // and its release when the pane goes (at exit, after the application, the panel is left).
    static InspObjectView* newPanel(InspectorObject* inspector);
    static void dropPanel(InspectorObject& inspector);
    // Makes one pane of the kind, builds it and registers it with the chain manager.
    template <class T>
    static std::shared_ptr<T> makeAndRegister()
    {
        auto insp = std::make_shared<T>();
        insp->buildView();
        InspectorChainManager::registerInspectorObject(insp);
        return insp;
    }

protected:
    // The inspected item's label side; none without an item (or an element to label).
    virtual std::optional<LabelItem> _labelItem() const = 0;
    // The key shown in the title; the label item's by default.
    virtual QString _itemKey() const
    {
        const auto item = _labelItem();
        return item ? item->key : QString();
    }
    virtual void _buildKindControls(QWidget* panel, QVBoxLayout* layout)
    {
        (void)panel;
        (void)layout;
    }
    virtual void _refreshKind() {}
    // Turning the label off empties the field too (the colour panes keep the text).
    virtual bool _emptiesFieldOnLabelOff() const { return true; }
    // The label side of an element (its key, title and label).
    static LabelItem _elementLabelItem(const std::shared_ptr<ElementBox>& element);
    template <class T>
    std::shared_ptr<T> _first() const
    {
        return std::dynamic_pointer_cast<T>(firstInspectedObject());
    }
    // Helpers for the kinds' controls.
    static QCheckBox* _addCheckBox(QWidget* panel, QVBoxLayout* layout, const char* name, const QString& title);
    static QLineEdit* _addField(QWidget* panel, QVBoxLayout* layout, const char* name, const QString& title);

private:
    const char* const className_;
    QPointer<QCheckBox> labelToggle_;
    QPointer<QLineEdit> labelField_;
};
