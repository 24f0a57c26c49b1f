#include "plugins/control-surface/CSExprInsp.h"

#include "control/routing/panels/CSEIVarButton.h"
#include "plugins/control-surface/CSColors.h"
#include "plugins/control-surface/CSItemInsp.h"
#include "plugins/control-surface/ControlSurface.h"
#include "plugins/control-surface/models/CSExprTextEdits.h"
#include "plugins/control-surface/models/CSExpression.h"
#include "plugins/control-surface/models/CSExpressionGraph.h"
#include "plugins/control-surface/models/CSInspRules.h"
#include "platform/foundation/PLLog.h"
#include "ui/controls/editor/EditorTextView.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

// ---------------------------------------------------------------- the stand-in

namespace {
QHash<const CSExpression*, std::pair<std::weak_ptr<CSExpression>, std::shared_ptr<CSExprInspTarget>>>& targets()
{
    static QHash<const CSExpression*, std::pair<std::weak_ptr<CSExpression>, std::shared_ptr<CSExprInspTarget>>> t;
    return t;
}

// Null when the expression has no owner or its owner is not a ControlSurface.
std::shared_ptr<CSExpressionGraph> graphOf(const CSExpression& e)
{
    const auto cs = std::dynamic_pointer_cast<ControlSurface>(e.cs());
    return cs ? cs->expressionGraph() : nullptr;
}
} // namespace

std::shared_ptr<CSExprInspTarget> CSExprInspTarget::forExpression(const std::shared_ptr<CSExpression>& expression)
{
    if (!expression)
        return nullptr;
    auto& t = targets();
    for (auto it = t.begin(); it != t.end();)
        it = it->first.expired() ? t.erase(it) : std::next(it);
    auto& slot = t[expression.get()];
    if (!slot.second) {
        slot.first = expression;
        slot.second = std::make_shared<CSExprInspTarget>(expression);
    }
    return slot.second;
}

// The history is looked up here once. The weak reference may already have expired, so the code
// that uses the history checks it for null.
CSExprInspTarget::CSExprInspTarget(const std::weak_ptr<CSExpression>& expression)
    : expression_(expression)
    , edits_(CSExprTextEdits::forExpression(expression.lock()))
{
}

std::shared_ptr<InspectorPaneProtocol> CSExprInspTarget::inspectorInstance() const
{
    return CSExpressionInspector::instance();
}

void CSExprInspTarget::setInspected(bool inspected)
{
    inspected_ = inspected;
    if (edits_)
        edits_->setInspected(inspected);
}

QVariantMap CSExprInspTarget::createInspSnapshot() const
{
    const auto e = expression();
    return e ? e->createSnapshot() : QVariantMap();
}

// ---------------------------------------------------------------- the pane

namespace {
// A weak reference, so this cache does not keep the pane alive.
std::weak_ptr<CSExpressionInspector>& shared()
{
    static std::weak_ptr<CSExpressionInspector> s;
    return s;
}
} // namespace

CSExpressionInspector::CSExpressionInspector() : InspectorObject(QStringLiteral("Ctl. Surf. Expression"))
{
    // The callback captures the bare object, which is why the destructor has to remove the
    // observer.
    redrawToken_ = NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(RedrawNotifications::kControlSurfaceView), nullptr,
        [this](const PLNotification&) { colorDictDidChange(); });
}

CSExpressionInspector::~CSExpressionInspector()
{
    NotificationCenter::defaultCenter().removeObserver(redrawToken_);
    CSItemInsp::dropPanel(*this);
}

std::shared_ptr<CSExpressionInspector> CSExpressionInspector::instance()
{
    if (const auto s = shared().lock())
        return s;
    // Reached when nothing is cached or the cached pane has gone. A missing pane, or one of
    // another type, gives null, and the next call looks again.
    const auto named = InspectionSeams::inspectorNamed(QString::fromLatin1(kInspectorName)).value_or(nullptr);
    const auto found = std::dynamic_pointer_cast<CSExpressionInspector>(named);
    shared() = found;
    return found;
}

void CSExpressionInspector::inspectExpression(const std::shared_ptr<CSExpression>& expression)
{
    const auto pane = instance();
    const auto target = CSExprInspTarget::forExpression(expression);
    if (!pane || !target || expression->deleted())
        return;
    // Control-surface items leave their inspection first, then the expression enters the pane, and
    // the chain views are recalculated last, when both changes are in place.
    ControlSurface::classLeaveInspOfCSItems();
    pane->inspectThisObject(target);
    InspectionSeams::recalculateChainViews();
}

void CSExpressionInspector::uninspectExpression(const std::shared_ptr<CSExpression>& expression)
{
    const auto pane = instance();
    if (pane && expression)
        pane->uninspectThisObject(CSExprInspTarget::forExpression(expression));
}

void CSExpressionInspector::buildView()
{
    InspObjectView* panel = CSItemInsp::newPanel(this);
    if (!panel)
        return;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 18, 4, 4);
    documentationLabel_ = new QLabel(panel);
    documentationLabel_->setObjectName(QStringLiteral("documentationLabel"));
    documentationLabel_->setTextFormat(Qt::RichText);
    documentationLabel_->setOpenExternalLinks(true);
    documentationLabel_->setWordWrap(true);
    documentationLabel_->setText(QStringLiteral(
        "Expressions are evaluated by <a href=\"https://www.partow.net/programming/exprtk/index.html\">ExprTk</a>. "
        "For the functions and syntax, <a href=\"https://www.partow.net/programming/exprtk/readme.txt\">click here.</a>"));
    layout->addWidget(documentationLabel_);
    auto* row = new QHBoxLayout();
    variablesButton_ = CSEIVarButton::create(panel);
    variablesButton_->setObjectName(QStringLiteral("variablesButton"));
    variablesButton_->setPopoverTargetView(panel);
    variablesButton_->setPopoverTargetViewEdge(CSEIVarButton::kEdgeMaxX);
    valueLabel_ = new QLabel(panel);
    valueLabel_->setObjectName(QStringLiteral("valueLabel"));
    valueLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(variablesButton_);
    row->addWidget(valueLabel_, 1);
    layout->addLayout(row);
    exprTextView_ = new EditorTextView(panel);
    exprTextView_->setObjectName(QStringLiteral("exprTextView"));
    exprTextView_->setAcceptRichText(false);
    // Text-edit undo belongs to the expression's own history.
    exprTextView_->setUndoRedoEnabled(false);
    exprTextView_->setMinimumHeight(160);
    layout->addWidget(exprTextView_, 1);
    // The panel is the context of the connection, so the callback ends with the panel.
    QObject::connect(exprTextView_, &QTextEdit::textChanged, panel, [this] { textDidChange(); });
    panel->resize(340, 300);
    setObjectView(panel);
    // Runs after the editor has been created, since it returns at once without one.
    colorDictDidChange();
    // The publish pass writes the last values on its own queue: the read-out looks a few times a
    // second while the pane shows (on main; the chains' render callback may come from the canvas).
    auto* readout = new QTimer(panel);
    QObject::connect(readout, &QTimer::timeout, panel, [this, panel] {
        // The timer fires every 100 ms, about ten times a second, but does no work while the panel
        // is hidden or nothing is inspected.
        if (panel->isVisible() && valueLabel_ && inspectedExpression())
            updateOutputReadoutFromExpression();
    });
    readout->start(100);
}

QWidget* CSExpressionInspector::inspectorView() const
{
    return objectView();
}

// Only the first inspected object counts. Null covers an empty pane, an object of another type, an
// expression that is gone and one marked deleted, so callers need a single check.
std::shared_ptr<CSExpression> CSExpressionInspector::inspectedExpression() const
{
    const auto target = std::dynamic_pointer_cast<CSExprInspTarget>(firstInspectedObject());
    const auto e = target ? target->expression() : nullptr;
    return e && !e->deleted() ? e : nullptr;
}

void CSExpressionInspector::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    InspectorObject::_objectInspectedChanged(object, inspected);
    const auto target = std::dynamic_pointer_cast<CSExprInspTarget>(object);
    if (!target || !target->edits())
        return;
    if (inspected) {
        // The history can outlive the pane, so the callback holds the pane weakly and does nothing
        // once it has gone.
        const std::weak_ptr<CSExpressionInspector> weak = std::static_pointer_cast<CSExpressionInspector>(sharedInspector());
        target->edits()->onTextRestored = [weak] {
            if (const auto self = weak.lock())
                self->syncTextViewFromInspectedExpression();
        };
    } else {
        // Cleared on leaving, so that a restored text no longer reaches a pane that may be showing
        // another expression.
        target->edits()->onTextRestored = nullptr;
    }
}

bool CSExpressionInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    const auto e = inspectedExpression();
    if (!e)
        return changed;
    if (auto* view = objectView())
        view->setRightJustifiedTitle(QStringLiteral("(%1)").arg(e->key()));
    updateOutputReadoutFromExpression();
    // A moment later, so a refresh during a text change does not replace what is being typed.
    const std::weak_ptr<CSExpressionInspector> weak = std::static_pointer_cast<CSExpressionInspector>(sharedInspector());
    // The view is the timer's context, so the call is dropped if the view goes first. The
    // expression is looked up again inside, because another one may be inspected by then.
    QTimer::singleShot(10, objectView(), [weak] {
        const auto self = weak.lock();
        const auto ex = self ? self->inspectedExpression() : nullptr;
        if (!ex || !self->exprTextView_)
            return;
        // Equal text is left alone, as setting it again would move the cursor to the start.
        if (self->exprTextView_->toPlainText() != ex->string())
            self->_putText(ex->string());
        self->updateErrorsFromExpression();
        self->updateVariablesFromExpression();
    });
    return changed;
}

void CSExpressionInspector::_putText(const QString& text)
{
    if (!exprTextView_)
        return;
    // setPlainText emits textChanged before it returns. The flag makes textDidChange ignore that
    // signal, which would otherwise record the expression's own text as an edit.
    settingText_ = true;
    exprTextView_->setPlainText(text);
    settingText_ = false;
    lastText_ = text;
}

void CSExpressionInspector::textDidChange()
{
    if (settingText_ || deleted() || !exprTextView_)
        return;
    const auto e = inspectedExpression();
    if (!e)
        return;
    // A missing text is treated as an empty one, so the rule and the history get a real string.
    const QString oldText = e->string().isNull() ? QStringLiteral("") : e->string();
    const QString newText = exprTextView_->toPlainText();
    if (!CSInspRules::acceptsEdit(oldText, newText)) {
        // Refused: the text before, the cursor where the edit began.
        QTextCursor cursor = exprTextView_->textCursor();
        // The position is taken before the text is put back, since that resets the cursor. With X
        // typed into "abc" after the b, the cursor stands at 3 in "abXc" and goes to 2 in the
        // restored "abc". The result is kept within 0 and the old length.
        const int at = std::min<int>(cursor.selectionStart() - 1 < 0 ? 0 : cursor.selectionStart() - 1, oldText.size());
        _putText(oldText);
        cursor = exprTextView_->textCursor();
        cursor.setPosition(std::clamp(at, 0, int(oldText.size())));
        exprTextView_->setTextCursor(cursor);
        return;
    }
    lastText_ = newText;
    // textChanged also fires for changes of format alone. Leaving here keeps steps that change
    // nothing out of the history.
    if (oldText == newText)
        return;
    if (const auto target = std::dynamic_pointer_cast<CSExprInspTarget>(firstInspectedObject()); target && target->edits())
        target->edits()->record(oldText, newText);
    e->setString(newText);
    // Read after the expression has its new text, so that markers, variables and value belong to
    // what is now in the editor.
    updateErrorsFromExpression();
    updateVariablesFromExpression();
    updateOutputReadoutFromExpression();
}

// The way back from the history: the text goes in through _putText, so a restored text is not
// recorded as a new edit.
void CSExpressionInspector::syncTextViewFromInspectedExpression()
{
    const auto e = inspectedExpression();
    if (!e || !exprTextView_)
        return;
    _putText(e->string().isNull() ? QStringLiteral("") : e->string());
    updateErrorsFromExpression();
    updateVariablesFromExpression();
    updateOutputReadoutFromExpression();
}

void CSExpressionInspector::updateErrorsFromExpression()
{
    const auto e = inspectedExpression();
    if (deleted() || !e || !exprTextView_)
        return;
    QList<EditorTextView::ErrorPtr> markers;
    QStringList described;
    // Errors of the variables this expression depends on are listed with its own. One that yields
    // no marker is skipped.
    for (const ExprBridgeError& error : e->errors() + e->dependentVariableErrors()) {
        const auto m = CSInspRules::markerFor(error);
        if (!m)
            continue;
        if (auto marker = EditorTextError::createWithLineNumber(m->line, m->index, m->symbol, m->description)) {
            described.append(marker->description());
            markers.append(marker);
        }
    }
    if (!markers.isEmpty())
        PLLog("\t\texpression had some errors: %s", qUtf8Printable(described.join(QStringLiteral(", "))));
    // Called with an empty list too, which removes the markers of errors that have since been
    // corrected.
    exprTextView_->setErrors(markers);
}

void CSExpressionInspector::updateVariablesFromExpression()
{
    const auto e = inspectedExpression();
    if (!e || !variablesButton_)
        return;
    QStringList items, expressions;
    if (const auto graph = graphOf(*e)) {
        expressions = graph->expressionVariableNames();
        const QSet<QString> own(expressions.begin(), expressions.end());
        // The button takes item variables and expression variables apart. With a, b and c in the
        // graph and b an expression, the items are a and c. Without a graph both lists are empty,
        // and the button is still updated.
        for (const QString& name : graph->allVariableNames())
            if (!own.contains(name))
                items.append(name);
    }
    variablesButton_->setItemVariableNames(items, expressions, e->expressionVariableNames());
}

void CSExpressionInspector::updateOutputReadoutFromExpression()
{
    if (deleted() || !valueLabel_)
        return;
    const auto e = inspectedExpression();
    QString text;
    if (e) {
        CSInspRules::Readout r;
        r.type = e->type();
        r.floatVal = e->lastFloatVal();
        r.boolVal = e->lastBoolVal();
        r.pointVal = e->lastPointVal();
        r.colorVal = e->lastColorVal();
        text = CSInspRules::readoutText(r, int(inspectedObjects().size()), e->hasAnyErrors());
    }
    // The timer comes through here about ten times a second, so the label is touched only when its
    // text differs. With no expression the text is empty, which clears the last value.
    if (valueLabel_->text() != text)
        valueLabel_->setText(text);
}

void CSExpressionInspector::colorDictDidChange()
{
    // The observer is registered in the constructor, so a colour change can arrive before the
    // panel is built. Nothing is lost, as buildView calls this method itself.
    if (!exprTextView_)
        return;
    const QVariantMap dict = CSInspRules::withDefaults(ControlSurfaceViewColorManager::_controlSurfaceViewColorDict());
    const QFont font = dict.value(QString::fromLatin1(CSInspRules::kFontKey)).value<QFont>();
    exprTextView_->setFont(font);
    const QColor bg = dict.value(QStringLiteral("textBGColor")).value<QColor>();
    QPalette palette = exprTextView_->palette();
    palette.setColor(QPalette::Base, bg);
    palette.setColor(QPalette::Text, dict.value(QStringLiteral("textColor")).value<QColor>());
    exprTextView_->setPalette(palette);
    exprTextView_->setDefaultTextColor(dict.value(QStringLiteral("textColor")).value<QColor>());
    exprTextView_->setGutterBGColor(dict.value(QStringLiteral("gutterBGColor")).value<QColor>());
    exprTextView_->setGutterTextColor(dict.value(QStringLiteral("gutterTextColor")).value<QColor>());
    QList<EditorTextView::StylePtr> styles;
    for (const auto& row : CSInspRules::styleRows()) {
        const QVariant c = dict.value(QString::fromLatin1(row.colorKey));
        // An entry that is not a colour shows its words in red instead of dropping the style.
        const QColor color = c.typeId() == QMetaType::QColor ? c.value<QColor>() : QColor(Qt::red);
        if (auto style = EditorTextStyle::createWithName(QString::fromLatin1(row.name), row.words, color, QColor()))
            styles.append(style);
    }
    exprTextView_->setStyles(styles);
}
