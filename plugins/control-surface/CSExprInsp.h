#pragma once
// "Ctl. Surf. Expression": the one pane in which the performer edits a control-surface
// expression's text. The text sits in the code editor (EditorTextView), coloured by the
// control-surface colour family (its font, colours and four word styles, re-read on
// "PLRedrawControlSurfaceViewNotification"), with the expression's compile and undefined-variable
// errors marked; beside it the last published value and the "Show Variables" button, whose
// popover lists the names the expression may use (its own outputs first, marked). Typing compiles
// at once; the edits go to the expression's own history (CSExprTextEdits), whose pauses make the
// "Edit Expression" undo steps. Text that is not ASCII is refused (the editor goes back to the
// text before), unless the expression already held such text.
//
// Expressions are not MirxObjects: the pane inspects a CSExprInspTarget that stands for one
// (one per live expression, kept by a registry; the pane holds it weakly).
//
// Main thread only.
#include "control/routing/panels/CSEIVarButton.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/editor/EditorTextView.h"
#include "ui/workspace/InspObject.h"

#include <QLabel>
#include <QPointer>
#include <QString>

#include <memory>

class CSExpression;
class CSExprTextEdits;

class CSExprInspTarget : public MirxObject, public InspectableObjectProtocol {
public:
    static std::shared_ptr<CSExprInspTarget> forExpression(const std::shared_ptr<CSExpression>& expression);
    explicit CSExprInspTarget(const std::weak_ptr<CSExpression>& expression);

    std::shared_ptr<CSExpression> expression() const { return expression_.lock(); }
    std::shared_ptr<CSExprTextEdits> edits() const { return edits_; }

    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override;
    void setInspected(bool inspected) override;
    bool inspected() const override { return inspected_; }
    QString inspClassName() const override { return QStringLiteral("CSExpression"); }
    QVariantMap createInspSnapshot() const override;

private:
    std::weak_ptr<CSExpression> expression_;
    std::shared_ptr<CSExprTextEdits> edits_;
    bool inspected_ = false;
};

class CSExpressionInspector : public InspectorObject {
public:
    static constexpr const char* kInspectorName = "CSExpressionInspector";

    CSExpressionInspector();
    ~CSExpressionInspector() override;

    // The class operations: every control-surface item leaves its pane first.
    static void inspectExpression(const std::shared_ptr<CSExpression>& expression);
    static void uninspectExpression(const std::shared_ptr<CSExpression>& expression);
    static std::shared_ptr<CSExpressionInspector> instance();

    QString className() const override { return QString::fromLatin1(kInspectorName); }
    bool refresh() override;
    QWidget* inspectorView() const override;
    void buildView();

    std::shared_ptr<CSExpression> inspectedExpression() const;
    EditorTextView* exprTextView() const { return exprTextView_.data(); }
    QLabel* valueLabel() const { return valueLabel_.data(); }
    CSEIVarButton* variablesButton() const { return variablesButton_.data(); }

    // What the editor and the history call.
    void textDidChange();
    void syncTextViewFromInspectedExpression();
    void updateErrorsFromExpression();
    void updateVariablesFromExpression();
    void updateOutputReadoutFromExpression();
    // Font, colours and styles from the colour family.
    void colorDictDidChange();

protected:
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;

private:
    void _putText(const QString& text);

    QPointer<QLabel> documentationLabel_;
    QPointer<CSEIVarButton> variablesButton_;
    QPointer<QLabel> valueLabel_;
    QPointer<EditorTextView> exprTextView_;
    QString lastText_;   // the editor's text as last accepted
    bool settingText_ = false;
    NotificationCenter::Token redrawToken_ = 0;
};
