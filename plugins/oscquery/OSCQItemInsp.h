#pragma once
// The shape every remote item inspector shares (the slider, button, pop-up, colour, text,
// position, multi-button and multi-slider inspectors): one instance each, in the floating chain,
// showing the first inspected item with its key as the pane's right-hand title, a check box that
// shows the item's label instead of its key and the field that edits the label (enabled only while
// the label is in use); kinds add their own controls below.
//
// Threads: inspect / uninspect / setNeedsRefresh from any thread; refresh and the actions on main.
#include "ui/workspace/InspObject.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class ElementBox;
class QObject;
class QVBoxLayout;
class QWidget;

class OSCQItemInsp : public InspectorObject {
public:
    // What the label controls read and change of the item (or, for the pop-up, its element).
    struct LabelItem {
        QString key;
        QString title;   // the name shown
        QString label;
        bool useLabel = false;
        std::function<void(bool)> setUseLabel;
        std::function<void(const QString&)> setLabel;
    };

    OSCQItemInsp(const char* className, const QString& paneName);
    ~OSCQItemInsp() override;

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
    // Turning the label off empties the field too (the colour inspector keeps the text).
    virtual bool _emptiesFieldOnLabelOff() const { return true; }
    // The label side of an element (its key, title and label).
    static LabelItem _elementLabelItem(const std::shared_ptr<ElementBox>& element);
    template <class T>
    std::shared_ptr<T> _first() const
    {
        return std::dynamic_pointer_cast<T>(firstInspectedObject());
    }
    // The item learns that it is inspected, or no longer.
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;

private:
    const char* const className_;
    QPointer<QCheckBox> labelToggle_;
    QPointer<QLineEdit> labelField_;
};

// Makes and registers the eight inspectors with the inspector chain manager, once (main thread).
void registerOSCQItemInspectors();
