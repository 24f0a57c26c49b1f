/*
 * Drives the pane that edits the grid of the inspected UI builder. awakeFromNib makes the controls
 * and wires them to three handlers; a handler writes to the builder and asks for a refresh, and
 * refresh later copies the builder's state back into the controls. The builder comes from the base
 * class's list of inspected objects, which inspectThisObject keeps to a single entry. Copy and
 * paste carry the builder's snapshot through the pasteboard as serialized bytes. One class-wide
 * instance is made under a lock and registered with the inspector chain.
 */
#include "ui/builder/UIBuilderInsp.h"

#include "app/services/ApplicationSeams.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/builder/models/UIBuilder.h"
#include "ui/builder/models/UIBuilderGridOperations.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/additions/PLPasteboard.h"
#include "ui/controls/views/PLNSButton.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QDataStream>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <mutex>

namespace {
// Guards instance. The pane is built and registered after it is released.
std::mutex instanceLock;   // a leaf
std::shared_ptr<UIBuilderInspector> instance;

// The builder kinds with an inspector of their own, by the class name they answer.
const struct {
    // Must equal what inspClassName answers, character for character, or the builder counts as
    // having no inspector of its own.
    const char* builderClass;
    const char* inspectorClass;
} kKindInspectors[] = {
    {"ControlSurfaceView", "ControlSurfaceViewInspector"},
    {"OSCQueryClientView", "OSCQueryClientViewInspector"},
};

// Whole cells as the steppers hold them.
int stepperValue(double cells)
{
    // The negated comparison also catches NaN, for which cells >= 1 is false, so NaN, 0.4 and -3
    // all give 1.
    if (!(cells >= 1))
        return 1;
    // The bound is tested before the cast because converting a double outside int's range is
    // undefined; in range the cast cuts, so 12.7 gives 12.
    return cells >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(cells);
}
} // namespace

std::shared_ptr<UIBuilderInspector> UIBuilderInspector::inspectorInstance()
{
    std::lock_guard g(instanceLock);
    return instance;
}

std::shared_ptr<UIBuilderInspector> UIBuilderInspector::makeInspectorInstance()
{
    std::shared_ptr<UIBuilderInspector> made;
    {
        std::lock_guard g(instanceLock);
        if (instance)
            return instance;
        instance = made = std::make_shared<UIBuilderInspector>();
    }
    // Has to wait until the shared pointer exists: the buttons take their target from
    // weak_from_this, which is still empty inside the constructor. It also runs outside the lock,
    // so code reached from here can call inspectorInstance without blocking on the non-recursive
    // mutex.
    made->awakeFromNib();
    InspectorChainManager::registerInspectorObject(made);
    ApplicationSeams::uninspectAll.set(QStringLiteral("UIBuilder"), [] { UIBuilder::uninspectAll(); });
    return made;
}

UIBuilderInspector::UIBuilderInspector() : InspectorObject(QString::fromLatin1(kInspectorTitle))
{
    setWorkspaceInspector(true);
}

UIBuilderInspector::~UIBuilderInspector()
{
    // The class-wide one dies at process exit, after the application: its pane is left alone.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    // In a destructor this runs the override of this class, which does nothing when the inspector
    // was already marked deleted.
    prepareToBeDeleted();
    delete objectView();   // owned here until a window adopts it
}

void UIBuilderInspector::awakeFromNib()
{
    // Widgets need a QApplication; under a plain QCoreApplication the cast fails and the inspector
    // works without a pane, which is why refresh tests gridModeButton_ first.
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(8, 8, 8, 8);

    const auto check = [&](const QString& title) {
        auto* b = new PLNSButton(title, view);
        // clicked comes from a click, not from setChecked, so refresh can set the boxes without
        // running the handler.
        QObject::connect(b, &QAbstractButton::clicked, b, [this, b] { gridButtonUsed(b); });
        column->addWidget(b);
        return b;
    };
    gridModeButton_ = check(QStringLiteral("Grid Mode"));
    editGridModeButton_ = check(QStringLiteral("Edit Grid"));

    widthItemHolder_ = new QWidget(view);
    auto* sizes = new QGridLayout(widthItemHolder_);
    sizes->setContentsMargins(0, 0, 0, 0);
    // field and stepper refer to the member pointers themselves, so a call fills widthField_ and
    // widthStepper_ or their height counterparts.
    const auto sizeRow = [&](int row, const QString& title, QPointer<PLNSTextField>& field, QPointer<QSpinBox>& stepper) {
        sizes->addWidget(new QLabel(title, widthItemHolder_), row, 0);
        field = new PLNSTextField(widthItemHolder_);
        field->setAction([this](PLNSTextField* sender) { gridSizeUsed(sender); });
        sizes->addWidget(field, row, 1);
        stepper = new QSpinBox(widthItemHolder_);
        // Set before the connection below: a new spin box holds 0, and raising it to 1 emits
        // valueChanged, which would otherwise reach gridSizeUsed.
        stepper->setRange(1, std::numeric_limits<int>::max());
        QSpinBox* s = stepper;
        QObject::connect(s, &QSpinBox::valueChanged, s, [this, s] { gridSizeUsed(s); });
        sizes->addWidget(stepper, row, 2);
    };
    sizeRow(0, QStringLiteral("Width"), widthField_, widthStepper_);
    sizeRow(1, QStringLiteral("Height"), heightField_, heightStepper_);
    column->addWidget(widthItemHolder_);
    // Stays hidden until refresh finds a builder with both grid mode and editing on.
    widthItemHolder_->setHidden(true);

    auto* buttons = new QHBoxLayout;
    const auto button = [&](const QString& title, void (UIBuilderInspector::*handler)(QObject*)) {
        auto* b = new PLButton(view);
        b->setTitle(title);
        b->setTarget(weak_from_this().lock());   // null (a button that does nothing) unless shared
        // The handler needs the button itself, since gridSizeUsed tells its callers apart by
        // pointer. Once the button is destroyed this reads null, which gridSizeUsed ignores.
        QPointer<PLButton> sender = b;
        b->setAction([handler, sender](const std::shared_ptr<MirxObject>& t, const PLUISender&) {
            if (const auto i = std::dynamic_pointer_cast<UIBuilderInspector>(t))
                ((*i).*handler)(sender.data());
        });
        buttons->addWidget(b);
        return b;
    };
    minimizeButton_ = button(QStringLiteral("Minimize"), &UIBuilderInspector::gridSizeUsed);
    rotateButton_ = button(QStringLiteral("Rotate"), &UIBuilderInspector::rotateUsed);
    column->addLayout(buttons);
    view->adjustSize();
    setObjectView(view);

    // Clicking them must not inspect their own items.
    minimizeButton_->setPreventClickInspect(true);
    rotateButton_->setPreventClickInspect(true);
    // Passes the present description through the setter again, because only its override reaches
    // the two buttons, and they did not exist until now.
    setUIItemDescription(uiItemDescription());
}

void UIBuilderInspector::setUIItemDescription(const QString& description)
{
    InspectorObject::setUIItemDescription(description);
    const QString own = uiItemDescription();
    // The description can be set on an inspector without a pane, so both pointers may be null.
    for (PLButton* b : {minimizeButton_.data(), rotateButton_.data()})
        if (b)
            b->setUIItemDescription(own);
}

// Null when nothing is inspected or when the first object is no builder; the control handlers,
// copy and paste return early on it.
std::shared_ptr<UIBuilder> UIBuilderInspector::inspectedBuilder() const
{
    return std::dynamic_pointer_cast<UIBuilder>(firstInspectedObject());
}

// ---- inspection

std::shared_ptr<InspectorPaneProtocol> UIBuilderInspector::_kindInspectorFor(const std::shared_ptr<MirxObject>& object)
{
    const auto builder = std::dynamic_pointer_cast<UIBuilder>(object);
    if (!builder)
        return nullptr;
    // Matched on the name the object answers at run time: a plain UIBuilder finds no row, and an
    // inspector that cannot be found by name comes back as null too.
    const QString kind = builder->inspClassName();
    for (const auto& k : kKindInspectors)
        if (kind == QLatin1String(k.builderClass))
            return InspectionSeams::inspectorNamed(QString::fromLatin1(k.inspectorClass)).value_or(nullptr);
    return nullptr;
}

void UIBuilderInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted() || !std::dynamic_pointer_cast<UIBuilder>(object) || isInspecting(object.get()))
        return;
    // Reached only for a builder not inspected yet, so a rejected call leaves the present
    // inspection alone. Letting the old one go before the base adds the new one keeps the list at
    // one entry.
    for (const auto& old : inspectedObjects())
        uninspectThisObject(old);
    InspectorObject::inspectThisObject(object);
}

void UIBuilderInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted() || !isInspecting(object.get()))
        return;
    // The base lets go first, so a call that comes back here for the same object stops at the
    // guard above.
    InspectorObject::uninspectThisObject(object);
    const auto own = _kindInspectorFor(object);
    // The cast picks the same base subobject that own points to, so the comparison is one of
    // identity and the inspector cannot call itself.
    if (own && own.get() != static_cast<InspectorPaneProtocol*>(this))
        own->uninspectThisObject(object);
}

void UIBuilderInspector::uninspectAll()
{
    if (deleted())
        return;
    // A copy, because uninspectThisObject changes the list while the loop runs.
    const auto objects = inspectedObjects();
    if (objects.isEmpty())
        return;
    for (const auto& o : objects)
        uninspectThisObject(o);
    setNeedsRefresh(true);
}

// ---- the pane

std::optional<double> UIBuilderInspector::numberFromText(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    // The user's locale goes first and the C form gets what it refuses. With a German locale
    // "12,5" is read here as 12.5 and "1.234" as 1234.
    double v = QLocale().toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    // The conversion accepts "nan" and "inf" as numbers, so ok alone is not enough.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString UIBuilderInspector::textForNumber(double value)
{
    // Uses the locale that numberFromText tries first, so a shown text reads back as the same
    // number; 8 shows as "8.0" where the point is the decimal sign.
    return QLocale().toString(value, 'f', 1);
}

bool UIBuilderInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    const auto b = inspectedBuilder();
    // One pointer stands for the whole pane, since awakeFromNib makes the controls together.
    if (!b || !gridModeButton_)
        return changed;
    const bool mode = b->gridMode();
    const bool edit = b->gridModeEditFlag();
    gridModeButton_->setChecked(mode);
    editGridModeButton_->setEnabled(mode);
    editGridModeButton_->setChecked(edit);
    widthItemHolder_->setHidden(!(mode && edit));
    if (mode && edit) {
        const QSizeF size = b->gridSize();
        // The builder may hold a fraction: 12.5 shows as 12 cells here, and the builder keeps 12.5
        // until a size control is used.
        const double w = std::trunc(size.width());
        const double h = std::trunc(size.height());
        // A field the user is typing in keeps its text.
        if (!widthField_->editing())
            widthField_->setStringValue(textForNumber(w));
        if (!heightField_->editing())
            heightField_->setStringValue(textForNumber(h));
        // Without the blockers setValue would emit valueChanged and run gridSizeUsed, writing the
        // cut size back to the builder.
        const QSignalBlocker bw(widthStepper_.data());
        const QSignalBlocker bh(heightStepper_.data());
        widthStepper_->setValue(stepperValue(w));
        heightStepper_->setValue(stepperValue(h));
    }
    return changed;
}

void UIBuilderInspector::gridButtonUsed(QObject* sender)
{
    const auto b = inspectedBuilder();
    if (!b)
        return;
    if (sender && sender == gridModeButton_.data()) {
        b->setGridMode(gridModeButton_->isChecked());
    } else if (sender && sender == editGridModeButton_.data()) {
        // Editing has no effect outside grid mode, so switching it on switches the mode on first.
        // Switching it off leaves the mode as it is.
        const bool on = editGridModeButton_->isChecked();
        if (on)
            b->setGridMode(true);
        b->setGridModeEditFlag(on);
    }
    setNeedsRefresh(true);
}

void UIBuilderInspector::gridSizeUsed(QObject* sender)
{
    const auto b = inspectedBuilder();
    if (!b || !sender)
        return;
    // Both fields are read whichever one was used. On an 8 by 4 grid, "abc" and "7" ask for 8 by
    // 7, since text that is no number falls back to the current side.
    if (sender == widthField_.data() || sender == heightField_.data()) {
        const QSizeF current = b->gridSize();
        const double w = numberFromText(widthField_->stringValue()).value_or(current.width());
        const double h = numberFromText(heightField_->stringValue()).value_or(current.height());
        // The builder may raise or refuse the size; the refresh asked for below then shows what it
        // took.
        b->setGridSize(QSizeF(w, h));
    } else if (sender == widthStepper_.data() || sender == heightStepper_.data()) {
        b->setGridSize(QSizeF(widthStepper_->value(), heightStepper_->value()));
    } else if (sender == minimizeButton_.data()) {
        UIBuilderGridOperations::minimizeGrid(*b);
    }
    setNeedsRefresh(true);
}

void UIBuilderInspector::rotateUsed(QObject*)
{
    const auto b = inspectedBuilder();
    if (!b)
        return;
    UIBuilderGridOperations::rotateGrid(*b);
    setNeedsRefresh(true);
}

// ---- copy and paste

void UIBuilderInspector::copyFirstInspectedObject()
{
    const auto b = inspectedBuilder();
    if (!b)
        return;
    const QVariantMap snapshot = b->createSnapshot();
    if (snapshot.isEmpty())
        return;
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out << snapshot;
    // The class name is the key, so a paste finds just the copies made from a builder of the same
    // class.
    PLPasteboard::storeObject(data, b->inspClassName(), QString::fromLatin1(kCopyPasteboard));
    if (auto* view = objectView())
        view->setNeedsCopyFlashRedraw();
}

void UIBuilderInspector::pasteFirstInspectedObject()
{
    const auto b = inspectedBuilder();
    if (!b)
        return;
    const QVariant stored = PLPasteboard::objectForKey(b->inspClassName(), QString::fromLatin1(kCopyPasteboard));
    // Also false for an invalid variant, so an empty pasteboard ends here.
    if (stored.typeId() != QMetaType::QByteArray)
        return;
    QVariantMap snapshot;
    QDataStream in(stored.toByteArray());
    in >> snapshot;
    // No setter has run yet, so bytes that do not decode leave the builder untouched.
    if (in.status() != QDataStream::Ok || snapshot.isEmpty())
        return;   // the same form the copy stores
    // A mode that is not a boolean counts as absent; a size that does not read keeps the layout's.
    b->setGridMode(PLSnapshotValue::boolean(snapshot.value(UIBuilder::kGridModeKey)).value_or(true));
    b->setGridModeEditFlag(false);
    b->loadGridFramesFromSnapshot(snapshot);
    // Comes after the frames, because the builder raises a size smaller than its items need; set
    // earlier, it would be fitted to the old layout.
    if (const auto size = PLSnapshotValue::size(snapshot.value(UIBuilder::kGridSizeKey)))
        b->setGridSize(*size);
    if (auto* view = objectView())
        view->setNeedsPasteFlashRedraw();
    setNeedsRefresh(true);
}

void UIBuilderInspector::prepareToBeDeleted()
{
    if (deleted())
        return;
    // Must precede the base call: once deleted() is true the uninspect methods return at once and
    // the builder would stay inspected.
    uninspectAll();
    InspectorObject::prepareToBeDeleted();
}
