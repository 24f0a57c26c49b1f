#pragma once
// The shape the control-surface item panes share ("Ctl. Surf. Slider", "… Button", "… Color
// Wheel", "… PopUp Button", "… Position"): one instance each, in the floating chain, showing the
// first inspected item with its key as the pane's right-hand title, a check box that shows the
// item's label instead of its key and the field that edits the label (enabled only while the
// label is in use); kinds add their own controls below. Number fields take their text on Return
// or when they lose focus.
//
// Threads: inspect / uninspect / setNeedsRefresh from any thread; refresh and the actions on main.
#include "ui/workspace/InspObject.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QObject;
class QVBoxLayout;
class QWidget;

class CSItemInsp : public InspectorObject {
public:
    // What the label controls read and change of the item (for a pop-up, its element).
    struct LabelItem {
        QString key;
        QString title;   // the name shown
        bool useLabel = false;
        std::function<void(bool)> setUseLabel;
        std::function<void(const QString&)> setLabel;
    };

    CSItemInsp(const char* className, const QString& paneName);
    ~CSItemInsp() override;

    QString className() const override { return QString::fromLatin1(className_); }
    bool refresh() override;
    QWidget* inspectorView() const override;
    void labelItemUsed(QObject* sender);

    QCheckBox* labelToggle() const { return labelToggle_.data(); }
    QLineEdit* labelField() const { return labelField_.data(); }
    // Builds the pane (main thread, with a widget application).
    void buildView();

protected:
    virtual std::optional<LabelItem> _labelItem() const = 0;
    virtual QString _itemKey() const
    {
        const auto item = _labelItem();
        return item ? item->key : QString();
    }
    virtual void _buildKindControls(QWidget* panel, QVBoxLayout* layout) = 0;
    virtual void _refreshKind() = 0;
    // The colour pane keeps the field's text when the label goes off.
    virtual bool _emptiesFieldOnLabelOff() const { return true; }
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
