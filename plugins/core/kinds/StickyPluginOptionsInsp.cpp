/*
 * Builds and fills the panel for one note's options and writes its check box back to the note.
 * awakeFromNib() makes the widgets once, refresh() copies the note's name and read-only state into
 * them, and a click goes through isEditableButtonUsed() to the text view. The text view itself
 * holds the editable state, so no copy is kept here.
 */
#include "plugins/core/kinds/StickyPluginOptionsInsp.h"

#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "plugins/core/kinds/StickyPlugin.h"
#include "plugins/core/kinds/StickyPluginOptions.h"
#include "ui/controls/views/PLNSButton.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QTextEdit>
#include <QVBoxLayout>

StickyPluginOptionsInspector::StickyPluginOptionsInspector() : InspectorObject(QString::fromLatin1(kInspectorName))
{
    setWorkspaceInspector(true);
}

StickyPluginOptionsInspector::~StickyPluginOptionsInspector()
{
    // The class-wide one dies at process exit, after the application: its pane is left alone.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
    delete objectView();   // owned here until a window adopts it
}

void StickyPluginOptionsInspector::awakeFromNib()
{
    // Widgets need a QApplication. Under a plain QCoreApplication the panel stays unbuilt, which
    // is why refresh() tests the widget pointers before using them.
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(8, 8, 8, 8);
    isEditableButton_ = new PLNSButton(QStringLiteral("Editable"), view);
    // Listens to clicked, which setChecked() does not emit, so refresh() can set the box without
    // writing the state back to the note.
    QObject::connect(isEditableButton_, &QAbstractButton::clicked, isEditableButton_, [this] { isEditableButtonUsed(); });
    column->addWidget(isEditableButton_);
    loadTemplateView_ = new PLPluginInspectorLoadTemplateView(view);
    loadTemplateView_->setClassName(QString::fromLatin1(StickyPlugin::kClassName));
    column->addWidget(loadTemplateView_);
    view->adjustSize();
    setObjectView(view);
}

std::shared_ptr<StickyPluginOptions> StickyPluginOptionsInspector::firstOptions() const
{
    return std::dynamic_pointer_cast<StickyPluginOptions>(firstInspectedObject());
}

bool StickyPluginOptionsInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    const auto options = firstOptions();
    if (!options)
        return changed;
    // The options hold the note weakly: one named "Cue" gives the title "(Cue)", one already gone
    // gives "()".
    const auto plugin = options->plugin();
    if (InspObjectView* view = objectView())
        view->setRightJustifiedTitle(QStringLiteral("(%1)").arg(plugin ? plugin->pluginName() : QString()));
    // A text view that is gone shows as not editable.
    if (isEditableButton_)
        isEditableButton_->setChecked(options->textView() && !options->textView()->isReadOnly());
    return changed;
}

void StickyPluginOptionsInspector::isEditableButtonUsed()
{
    const auto options = firstOptions();
    if (!options || !isEditableButton_)
        return;
    StickyPlugin::setTextViewEditable(options->textView(), isEditableButton_->isChecked());
}

void StickyPluginOptionsInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    InspectorObject::inspectThisObject(object);
}

void StickyPluginOptionsInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    // One note's options at a time.
    if (!object || deleted())
        return;
    // Calls the base's plain inspect, not its Too counterpart: firstOptions() reads only the first
    // object, so the panel has no place for a second.
    InspectorObject::inspectThisObject(object);
}

void StickyPluginOptionsInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    InspectorObject::uninspectThisObject(object);
}

void StickyPluginOptionsInspector::uninspectAll()
{
    if (deleted())
        return;
    InspectorObject::uninspectAll();
}
