/*
 * Builds the welcome dialog, runs it modally and turns one choice into one project action. Button
 * and pop-up handlers share a pattern: check the choice, call _closeStartingPointWindow, then act,
 * so the stored workspace snapshot is removed and the output mode restored before a project is
 * touched. Opening an existing project is also deferred through a timer owned by the manager,
 * because the dialog lives on the stack of openStartingPointWindow and is gone by then. The stored
 * defaults decide whether the dialog appears, what it shows and what "Open Last" does.
 */
#include "project/StartingPointWindow.h"

#include "platform/files/PLVolumeGuard.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "project/ProjectFileManager.h"
#include "project/TOTDController.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

const QString kShow = QStringLiteral("showStartingPointWindow");
const QString kTriggerPresetOnOpen = QStringLiteral("triggerPresetOnOpen");
const QString kLastProjectFile = QStringLiteral("lastProjectFile");
const QString kLastWorkspaceSnap = QStringLiteral("lastWorkspaceSnapM6");
constexpr int kChoiceDelayMs = 10;

// Set only around exec in openStartingPointWindow, so a window constructed directly is never
// reported by current() or closed by closeStartingPointWindowIfModal.
QPointer<StartingPointWindow> gCurrent;

} // namespace

// The order matters at the end: the signals are connected first, then fill() loads the stored
// values, which is why fill() has to block the check box's signal. A null defaultsOrNull means the
// standard user defaults, resolved at each use by defaults().
StartingPointWindow::StartingPointWindow(ProjectFileManager& manager, Actions actions, UserDefaults* defaultsOrNull,
                                         QWidget* parent)
    : QDialog(parent), manager_(manager), actions_(std::move(actions)), defaults_(defaultsOrNull)
{
    setWindowTitle(QStringLiteral("Welcome to Mirx"));
    setObjectName(QStringLiteral("startingPointWindow"));
    auto* grid = new QGridLayout(this);
    auto* newButton = new QPushButton(QStringLiteral("New Project"), this);
    auto* openButton = new QPushButton(QStringLiteral("Open Project…"), this);
    auto* lastButton = new QPushButton(QStringLiteral("Open Last"), this);
    lastProject_ = new QLineEdit(this);
    lastProject_->setReadOnly(true);
    recent_ = new QComboBox(this);
    templates_ = new QComboBox(this);
    triggerOnOpen_ = new QCheckBox(QStringLiteral("Trigger the last preset on open"), this);
    auto* dontShow = new QPushButton(QStringLiteral("Don't show this window again"), this);
    dontShow->setFlat(true);

    int row = 0;
    grid->addWidget(newButton, row, 0);
    grid->addWidget(openButton, row++, 1);
    grid->addWidget(lastButton, row, 0);
    grid->addWidget(lastProject_, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Recent projects:"), this), row, 0);
    grid->addWidget(recent_, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Start from a template:"), this), row, 0);
    grid->addWidget(templates_, row++, 1);
    grid->addWidget(triggerOnOpen_, row++, 0, 1, 2);
    grid->addWidget(dontShow, row++, 0, 1, 2);
    TOTDController::Options tipOptions;
    // Null is passed on as it is; the tips controller falls back to the standard defaults in the
    // same way as this window.
    tipOptions.defaults = defaults_;
    tips_ = new TOTDController(this, tipOptions);
    grid->addWidget(tips_->view(), row++, 0, 1, 2);
    newButton->setDefault(true);

    connect(newButton, &QPushButton::clicked, this, [this] { startingPointNew(); });
    connect(openButton, &QPushButton::clicked, this, [this] { startingPointOpen(); });
    connect(lastButton, &QPushButton::clicked, this, [this] { startingPointOpenLast(); });
    connect(dontShow, &QPushButton::clicked, this, [this] { startingPointDontShowThisWindowAgain(); });
    connect(triggerOnOpen_, &QCheckBox::toggled, this, [this](bool on) {
        defaults().setBool(on, kTriggerPresetOnOpen);
        defaults().synchronize();
    });
    connect(recent_, &QComboBox::activated, this, [this](int index) {
        // Entry 0 is the "-" placeholder that fill() puts first. It carries no data, so choosing
        // it does nothing.
        if (index > 0)
            startingPointRecentItem(recent_->itemData(index));
    });
    connect(templates_, &QComboBox::activated, this, [this](int index) {
        if (index > 0)
            startingPointTemplateSelected(templates_->itemData(index));
    });
    fill();
}

StartingPointWindow::~StartingPointWindow() = default;

UserDefaults& StartingPointWindow::defaults() const
{
    return defaults_ ? *defaults_ : UserDefaults::standardUserDefaults();
}

StartingPointWindow* StartingPointWindow::current()
{
    return gCurrent.data();
}

// Loads the stored settings into the widgets. The pop-ups are cleared first, so a second call
// would rebuild them rather than add to them.
void StartingPointWindow::fill()
{
    // An absent setting counts as on and is written out, so that other readers of the key find the
    // same value the check box shows.
    if (!defaults().hasKey(kTriggerPresetOnOpen)) {
        defaults().setBool(true, kTriggerPresetOnOpen);
        defaults().synchronize();
    }
    {
        // Without the blocker setChecked would emit toggled, and the handler would write the value
        // just read back to the defaults.
        const QSignalBlocker block(triggerOnOpen_);
        triggerOnOpen_->setChecked(defaults().boolForKey(kTriggerPresetOnOpen));
    }
    // The project path wins over a kept workspace. For example, a path ending in "Friday
    // Night.mirx6" shows "Friday Night" even when a snapshot is stored too; the snapshot alone
    // shows "(Unsaved Workspace)".
    const QString last = defaults().stringForKey(kLastProjectFile);
    if (!last.isNull())
        lastProject_->setText(QFileInfo(last).completeBaseName());
    else if (defaults().hasKey(kLastWorkspaceSnap))
        lastProject_->setText(QStringLiteral("(Unsaved Workspace)"));
    else
        lastProject_->setText(QString());

    recent_->clear();
    recent_->addItem(QStringLiteral("-"));
    for (const QString& path : manager_.recentProjects()) {
        // The title is only the base name, so two projects in different folders can look alike.
        // The full path goes along as the item's data, which startingPointRecentItem opens, and as
        // the tooltip.
        recent_->addItem(QFileInfo(path).completeBaseName(), path);
        recent_->setItemData(recent_->count() - 1, path, Qt::ToolTipRole);
    }
    templates_->clear();
    templates_->addItem(QStringLiteral("-"));
    if (actions_.workspaceTemplates)
        for (const auto& [title, item] : actions_.workspaceTemplates())
            templates_->addItem(title, item);
}

QString StartingPointWindow::lastProjectText() const { return lastProject_->text(); }
bool StartingPointWindow::triggerPresetOnOpenShown() const { return triggerOnOpen_->isChecked(); }

QStringList StartingPointWindow::recentTitles() const
{
    QStringList out;
    for (int i = 0; i < recent_->count(); ++i)
        out << recent_->itemText(i);
    return out;
}

void StartingPointWindow::openStartingPointWindow(ProjectFileManager& manager, const Actions& actions,
                                                  UserDefaults* defaultsOrNull)
{
    if (!isMainThread()) {
        // Capturing by reference works only because this call waits until the lambda has run on
        // the main thread.
        runOnMainSync([&] { openStartingPointWindow(manager, actions, defaultsOrNull); });
        return;
    }
    UserDefaults& d = defaultsOrNull ? *defaultsOrNull : UserDefaults::standardUserDefaults();
    if (!d.hasKey(kShow)) {
        d.setInteger(1, kShow);
        d.synchronize();
    }
    // Any stored value other than 1 skips the window. The launch then takes the same two steps as
    // the "New Project" button, in the same order: output mode first, project second.
    if (d.integerForKey(kShow) != 1) {
        if (actions.restoreOutputMode)
            actions.restoreOutputMode();
        if (actions.newProject)
            actions.newProject();
        return;
    }
    // The window lives on this stack frame, and exec blocks until a choice closes it. Nothing that
    // runs after the return may hold a pointer to it.
    StartingPointWindow window(manager, actions, defaultsOrNull);
    gCurrent = &window;
    window.setModal(true);
    window.exec();
    gCurrent = nullptr;
}

// Another dialog on top makes activeModalWidget differ from this window, and then it is left open
// and the answer is false. No project is started here; that is left to the caller.
bool StartingPointWindow::closeStartingPointWindowIfModal()
{
    StartingPointWindow* w = gCurrent.data();
    if (!w || w->closed_ || !w->isVisible() || QApplication::activeModalWidget() != w)
        return false;
    w->_closeStartingPointWindow();
    return true;
}

void StartingPointWindow::_closeStartingPointWindow()
{
    // A second call returns here, so the output mode is restored once per window however many
    // paths lead to closing.
    if (closed_)
        return;
    // Set before done(), so that an activation event arriving during the close cannot start the
    // tips again through event().
    closed_ = true;
    if (tips_)
        tips_->windowWillClose();
    // startingPointOpenLast must read this key before it calls here, as the snapshot is gone from
    // the defaults afterwards.
    if (defaults().hasKey(kLastWorkspaceSnap)) {
        defaults().removeObjectForKey(kLastWorkspaceSnap);
        defaults().synchronize();
    }
    done(QDialog::Accepted);
    hide();
    if (actions_.restoreOutputMode)
        actions_.restoreOutputMode();
}

bool StartingPointWindow::event(QEvent* e)
{
    // Each activation restarts the tips until the window is closed. tips_ is null while the
    // constructor is still building the widgets, hence the check.
    if (e->type() == QEvent::WindowActivate && tips_ && !closed_)
        tips_->windowDidBecomeMain();
    return QDialog::event(e);
}

void StartingPointWindow::reject()
{
    // Closing the window without a choice is a new project, so the launch never ends empty.
    startingPointNew();
}

void StartingPointWindow::later(std::function<void()> fn)
{
    // The manager is the timer's context, not the window: a timer bound to the window would be
    // dropped when the window is destroyed, and the chosen project would never open. If the
    // manager goes first, the call is dropped. Functions passed in must not capture this.
    QTimer::singleShot(kChoiceDelayMs, &manager_, std::move(fn));
}

void StartingPointWindow::startingPointNew()
{
    _closeStartingPointWindow();
    if (actions_.newProject)
        actions_.newProject();
}

void StartingPointWindow::startingPointOpen()
{
    _closeStartingPointWindow();
    ProjectFileManager* manager = &manager_;
    later([manager] { manager->open(); });
}

void StartingPointWindow::startingPointOpenLast()
{
    // Both values are copied out before the close, which removes the snapshot key.
    const QVariant snap = defaults().objectForKey(kLastWorkspaceSnap);
    const QString last = defaults().stringForKey(kLastProjectFile);
    _closeStartingPointWindow();
    std::optional<QVariantMap> snapshot;
    // A stored value of another type is ignored, and the project then opens without a workspace.
    if (snap.metaType().id() == QMetaType::QVariantMap)
        snapshot = snap.toMap();
    ProjectFileManager* manager = &manager_;
    later([manager, last, snapshot] {
        // Three outcomes: with a path the project opens and takes the snapshot along, if there is
        // one; with only a snapshot the workspace is restored by itself; with neither nothing
        // happens after the window has closed.
        if (!last.isEmpty())
            manager->_openProject(last, snapshot, false);
        else if (snapshot && manager->parts().triggerWorkspaceSnapshot)
            manager->parts().triggerWorkspaceSnapshot(*snapshot);
    });
}

// Stores 0, which makes the next openStartingPointWindow go straight to a new project. This
// handler starts no project itself.
void StartingPointWindow::startingPointDontShowThisWindowAgain()
{
    _closeStartingPointWindow();
    defaults().setInteger(0, kShow);
    defaults().synchronize();
}

void StartingPointWindow::startingPointRecentItem(const QVariant& item)
{
    // Only a string is accepted as a path; anything else leaves the window open and unchanged.
    if (item.metaType().id() != QMetaType::QString)
        return;
    const QString path = item.toString();
    if (!PLVolumeGuard::boundedFileExistsAtPath(path)) {
        // Back to the placeholder, so the pop-up doesn't keep showing the missing project. The
        // window stays open for another choice.
        recent_->setCurrentIndex(0);
        PLRunAlertPanel(QStringLiteral("Project not found"),
                        QStringLiteral("The project file couldn't be found at %1").arg(path), QStringLiteral("OK"));
        return;
    }
    _closeStartingPointWindow();
    ProjectFileManager* manager = &manager_;
    later([manager, path] { manager->_openProject(path, std::nullopt, false); });
}

void StartingPointWindow::startingPointTemplateSelected(const QVariant& item)
{
    _closeStartingPointWindow();
    // Runs at once, not through later(), and before the template is applied, so that the template
    // lands on the new project instead of being replaced by it.
    manager_.newProject();
    if (actions_.applyWorkspaceTemplate)
        actions_.applyWorkspaceTemplate(item);
}
