#pragma once
// The one inspector of every UI builder, "User Interface Inspector" in the workspace inspector:
// grid mode and grid editing on and off, the grid size (fields and steppers, shown while the grid
// is being edited), minimize and rotate. It inspects one builder at a time: inspecting another
// lets the first go, also from the inspector of its own kind (control surface, OSCQuery client
// view). Copy keeps the base behaviour (the builder's snapshot under its class name); paste
// applies only the grid of the copy: its mode (on when absent), its size and the grid frames of
// the items whose keys it holds, with editing turned off. Item values are never pasted.
//
// Threads: inspect and uninspect from any thread; the pane, refresh (the inspector chain's tick)
// and the handlers on main. The builder's grid operations do their own view work on main.
#include "ui/builder/models/UIBuilder.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSButton.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/workspace/InspObject.h"

#include <QPointer>
#include <QSpinBox>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

class UIBuilderInspector : public InspectorObject {
public:
    static constexpr const char* kInspectorTitle = "User Interface Inspector";

    // The class-wide inspector; null before makeInspectorInstance.
    static std::shared_ptr<UIBuilderInspector> inspectorInstance();
    // Makes it once (with its pane when a widget application runs) and registers it with the
    // inspector chain manager, where the builders find it by UIBuilder::kInspectorName.
    static std::shared_ptr<UIBuilderInspector> makeInspectorInstance();

    UIBuilderInspector();
    ~UIBuilderInspector() override;
    QString className() const override { return QString::fromLatin1(UIBuilder::kInspectorName); }

    // Builds the pane; nothing without a widget application or when built already. The buttons
    // reach an inspector owned by a shared pointer.
    void awakeFromNib() override;

    // The base refresh, then the controls from the first inspected builder.
    bool refresh() override;
    // A builder alone (a non-builder is ignored); one already inspected changes nothing.
    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;
    // The builder's whole snapshot under its class name (the base form of a copy).
    void copyFirstInspectedObject() override;
    void pasteFirstInspectedObject() override;
    // The base, then the result handed to the minimize and rotate buttons.
    void setUIItemDescription(const QString& description) override;

    std::shared_ptr<UIBuilder> inspectedBuilder() const;

    // ---- the control handlers (the pane's controls call them; tests may too)
    void gridButtonUsed(QObject* sender);
    void gridSizeUsed(QObject* sender);
    void rotateUsed(QObject* sender);

    // A grid width or height typed in a field: a finite number in the locale's form or the C
    // form, else nothing (the field then keeps the builder's value).
    static std::optional<double> numberFromText(const QString& text);
    // How a field shows a whole number of cells.
    static QString textForNumber(double value);

    // ---- the pane's controls (null before awakeFromNib)
    PLNSButton* gridModeButton() const { return gridModeButton_.data(); }
    PLNSButton* editGridModeButton() const { return editGridModeButton_.data(); }
    QWidget* widthItemHolder() const { return widthItemHolder_.data(); }
    PLNSTextField* widthField() const { return widthField_.data(); }
    QSpinBox* widthStepper() const { return widthStepper_.data(); }
    PLNSTextField* heightField() const { return heightField_.data(); }
    QSpinBox* heightStepper() const { return heightStepper_.data(); }
    PLButton* minimizeButton() const { return minimizeButton_.data(); }
    PLButton* rotateButton() const { return rotateButton_.data(); }

    void prepareToBeDeleted() override;

private:
    // The inspector of the builder's own kind, when it has one besides this.
    static std::shared_ptr<InspectorPaneProtocol> _kindInspectorFor(const std::shared_ptr<MirxObject>& object);

    QPointer<PLNSButton> gridModeButton_;
    QPointer<PLNSButton> editGridModeButton_;
    QPointer<QWidget> widthItemHolder_;
    QPointer<PLNSTextField> widthField_;
    QPointer<QSpinBox> widthStepper_;
    QPointer<PLNSTextField> heightField_;
    QPointer<QSpinBox> heightStepper_;
    QPointer<PLButton> minimizeButton_;
    QPointer<PLButton> rotateButton_;
};
