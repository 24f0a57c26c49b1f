/*
 * Builds the workspace window's menu bar and routes its items to the documents, the windows, the
 * undo history or the inspector chain. makeEditMenu() and makeApplicationMenu() each work once,
 * and only when the workspace window is a QMainWindow. Undo, redo, copy and paste go to a focused
 * text widget first and to the application's objects otherwise. Notifications and focus changes
 * bring the undo titles and the hardware learn check mark up to date. The lock screen reaches the
 * Window menu through a host object that this class owns, so the destructor withdraws that host
 * before it goes.
 */
#include "shell/AppMenus.h"

#include "app/canvas/Canvas.h"
#include "app/services/ApplicationSeams.h"
#include "app/services/LockScreenWindowsMenu.h"
#include "app/services/TheApplication.h"
#include "control/routing/panels/WorkspaceDSOutlineViewCtrlr.h"
#include "platform/foundation/NotificationCenter.h"
#include "plugins/oscquery/OSCQueryBrowserController.h"
#include "prefs/M6PrefsWindowController.h"
#include "project/ProjectFileManager.h"
#include "project/templates/windows/TemplateWindowController.h"
#include "shell/AppController.h"
#include "shell/AppDocuments.h"
#include "shell/AppWindows.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObject.h"
#include "ui/workspace/InspWorkspace.h"
#include "ui/workspace/models/PLUndoManager.h"
#include "ui/workspace/models/PLWindowUndoDelegate.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

namespace {

// The text field or editor that has the focus, if any.
QWidget* focusedTextWidget()
{
    // With no focus widget the casts give null and so does the function. The three classes share
    // no base that declares undo, redo, copy and paste, hence the plain QWidget; callers invoke
    // those slots by name.
    QWidget* w = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
        return w;
    return nullptr;
}

std::shared_ptr<InspectorObject> firstInspectorOfChain()
{
    // A missing chain, an empty one and a first object of another type all end in null, so callers
    // need a single test. The shared pointer keeps the inspector alive while its copy or paste
    // runs.
    const auto& chain = InspectorChainManager::mainManager().inspectorChain();
    if (!chain)
        return nullptr;
    const auto objects = chain->objects();
    return objects.isEmpty() ? nullptr : std::dynamic_pointer_cast<InspectorObject>(objects.first());
}

PLUndoManager* applicationUndoManager()
{
    // A window with a history of its own (the output settings) undoes there while active.
    if (auto* own = dynamic_cast<PLWindowUndoDelegate*>(QApplication::activeWindow()))
        return own->windowWillReturnUndoManager();
    const auto workspace = WorkspaceInspector::mainInstance();
    return workspace ? workspace->undoManager() : nullptr;
}

// A title for a menu item: an ampersand in a step's name is no mnemonic.
QString menuText(const QString& title)
{
    // "Cut & Fade" becomes "Cut && Fade", which a menu shows as "Cut & Fade"; a single ampersand
    // would vanish and underline the next character.
    return QString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// The Window menu as the lock screen sees it.
class AppMenus::WindowsMenuHost final : public LockScreenWindowsMenu {
public:
    explicit WindowsMenuHost(QMenu* menu) : menu_(menu) {}
    // The menu belongs to the menu bar and can be destroyed before this host, so the QPointer is
    // tested and an empty list stands for a menu that is gone.
    QList<QAction*> actions() const override { return menu_ ? menu_->actions() : QList<QAction*>(); }
    // Takes ownership of the action. The menu becomes its parent and destroys it along with
    // itself; if the menu is already gone, the action is deleted at once so that it does not leak.
    void addAction(QAction* action) override
    {
        if (!menu_) {
            delete action;
            return;
        }
        action->setParent(menu_);
        menu_->addAction(action);
    }
    void removeAction(QAction* action) override
    {
        if (menu_)
            menu_->removeAction(action);
        delete action;
    }

private:
    QPointer<QMenu> menu_;
};

AppMenus::AppMenus(AppDocuments& documents, AppWindows& windows) : documents_(documents), windows_(windows)
{
    // Posted on any thread; the menu is touched on the main thread only, and the token's removal
    // in the destructor stops a call still queued.
    hardwareLearnObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QStringLiteral("HardwareLearnFlagChangedNotification"), nullptr,
        [this](const PLNotification&) { hardwareLearnFlagChanged(); }));
}

AppMenus::~AppMenus()
{
    // The seam's function returns a raw pointer to the host, so it has to be cleared before the
    // unique_ptr member destroys the host. If the host was never made, this class never set the
    // seam and leaves it alone.
    if (windowsMenuHost_)
        ApplicationSeams::lockScreenWindowsMenu.set(nullptr);
    // The observer callbacks capture this, so both tokens are released while the members they use
    // still exist.
    hardwareLearnObserver_.reset();
    undoObserver_.reset();   // it touches the Edit menu
}

QMainWindow* AppMenus::mainWindow() const
{
    // Gives null when there is no window or it is not a QMainWindow, and so has no menu bar to
    // build on.
    return qobject_cast<QMainWindow*>(windows_.workspaceInspectorChainWindow());
}

void AppMenus::makeEditMenu()
{
    QMainWindow* main = mainWindow();
    // The flag is set only once a main window has been found, so a call that came too early can be
    // repeated later with effect.
    if (!main || editMenuMade_)
        return;
    editMenuMade_ = true;
    QMenu* edit = main->menuBar()->addMenu(QStringLiteral("Edit"));
    undoAction_ = edit->addAction(QStringLiteral("Undo"));
    undoAction_->setShortcut(QKeySequence::Undo);
    connect(undoAction_, &QAction::triggered, this, [this] { undoUsed(); });
    redoAction_ = edit->addAction(QStringLiteral("Redo"));
    // Ctrl+Shift+Z is spelled out because the standard Redo key differs between platforms.
    redoAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    connect(redoAction_, &QAction::triggered, this, [this] { redoUsed(); });
    // The one history belongs to the whole application: its keys work in every window. Text
    // fields take these keys for their own undo before a shortcut sees them.
    for (QAction* a : {undoAction_.data(), redoAction_.data()})
        a->setShortcutContext(Qt::ApplicationShortcut);
    edit->addSeparator();
    // The floor of an expression being edited moves without telling the history.
    connect(edit, &QMenu::aboutToShow, this, [this] { updateUndoItems(); });
    undoObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        PLUndoManager::DidChangeNotification, nullptr, [this](const PLNotification&) { updateUndoItems(); }));
    // The history follows the active window.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { updateUndoItems(); });
    // Sets the first titles and enabled states, since no notification has arrived yet.
    updateUndoItems();
    QAction* copy = edit->addAction(QStringLiteral("Copy"));
    // Copy and Paste keep Qt's default window context, so unlike Undo and Redo their keys do not
    // fire from the application's other windows.
    copy->setShortcut(QKeySequence::Copy);
    connect(copy, &QAction::triggered, this, [this] { copyUsed(); });
    QAction* paste = edit->addAction(QStringLiteral("Paste"));
    paste->setShortcut(QKeySequence::Paste);
    connect(paste, &QAction::triggered, this, [this] { pasteUsed(); });
    QAction* pasteLocal = edit->addAction(QStringLiteral("Paste Local"));
    connect(pasteLocal, &QAction::triggered, this, [this] { pasteLocalUsed(); });
    // The preferences window lives for the process (made at launch).
    edit->addSeparator();
    QAction* preferences = edit->addAction(QStringLiteral("Preferences…"));
    preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // On macOS this role moves the item into the application menu.
    preferences->setMenuRole(QAction::PreferencesRole);
    connect(preferences, &QAction::triggered, this, [] {
        if (M6PrefsWindowController* prefs = M6PrefsWindowController::sharedController())
            prefs->showWindow();
    });
}

void AppMenus::makeApplicationMenu()
{
    QMainWindow* main = mainWindow();
    // As with the Edit menu, a call without a main window leaves the flag clear, so a later one
    // can still build the menus.
    if (!main || applicationMenuMade_)
        return;
    applicationMenuMade_ = true;
    QMenuBar* bar = main->menuBar();
    QMenu* file = nullptr;
    // Looks for an existing File menu by its text, so that the items join the one holding Quit; a
    // new menu is made only if none is found.
    for (QAction* top : bar->actions())
        if (top->menu() && top->text() == QLatin1String("File"))
            file = top->menu();
    if (!file)
        file = bar->addMenu(QStringLiteral("File"));
    // The project items go before the Quit item the window made.
    QAction* before = file->actions().value(0);
    // Inserting before the same fixed action keeps the items in call order: from [Quit], adding
    // New and then Open gives [New, Open, Quit]. In a File menu just created there is no first
    // action, so "before" is null and Qt appends instead, which keeps the order too.
    auto add = [&](const QString& title, const QKeySequence& keys, auto fn) {
        auto* a = new QAction(title, file);
        if (!keys.isEmpty()) {
            a->setShortcut(keys);
            // The one application menu: its keys work in every window, as Quit's do.
            a->setShortcutContext(Qt::ApplicationShortcut);
        }
        connect(a, &QAction::triggered, this, fn);
        file->insertAction(before, a);
        return a;
    };
    // A reference to the documents object itself, so the lambdas that capture it stay valid after
    // this function returns. The documents must outlive these connections, which end with this
    // object, their receiver.
    AppDocuments& docs = documents_;
    add(QStringLiteral("New Project"), QKeySequence::New, [&docs] { docs.newUsed(true); });
    add(QStringLiteral("Open…"), QKeySequence::Open, [&docs] { docs.openUsed(); });
    openRecentMenu_ = new QMenu(QStringLiteral("Open Recent"), file);
    file->insertMenu(before, openRecentMenu_);
    connect(openRecentMenu_, &QMenu::aboutToShow, this,
            [this] { ProjectFileManager::mainInstance()->populateOpenRecentMenu(openRecentMenu_); });
    // Filled now as well as on each opening, so the submenu is not left unfilled until it is first
    // shown.
    ProjectFileManager::mainInstance()->populateOpenRecentMenu(openRecentMenu_);
    add(QStringLiteral("Open Demo Project"), QKeySequence(), [&docs] { docs.openDemo(); });
    // Left empty here; it is handed to the template window below as fileMenuTemplatesSubmenu.
    auto* fromTemplate = new QMenu(QStringLiteral("New Project from Template"), file);
    file->insertMenu(before, fromTemplate);
    file->insertSeparator(before);
    add(QStringLiteral("Save"), QKeySequence::Save, [&docs] { docs.saveUsed(); });
    add(QStringLiteral("Save As…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [&docs] { docs.saveAsUsed(); });
    add(QStringLiteral("Update Preset and Save"), QKeySequence(), [&docs] { docs.updateAndSaveUsed(); });
    add(QStringLiteral("Update Preset and Save As…"), QKeySequence(), [&docs] { docs.updateAndSaveAsUsed(); });
    add(QStringLiteral("Revert to Saved"), QKeySequence(), [&docs] { docs.revertUsed(); });
    add(QStringLiteral("Reveal Project in File Manager"), QKeySequence(), [&docs] { docs.revealCurrentProjectInFinderUsed(); });
    file->insertSeparator(before);
    add(QStringLiteral("Import Files…"), QKeySequence(), [&docs] { docs.fileImportUsed(); });
    file->insertSeparator(before);

    QMenu* workspace = bar->addMenu(QStringLiteral("Workspace"));
    QAction* learn = workspace->addAction(QStringLiteral("Hardware Learn Toggle"));
    learn->setCheckable(true);
    // The action's own state starts from the flag; later changes reach it through
    // hardwareLearnFlagChanged().
    learn->setChecked(TheApplication::hardwareLearnFlag());
    // Connected to triggered, which setChecked() does not emit. When hardwareLearnFlagChanged()
    // sets the check mark, it therefore does not come back here and flip the flag again.
    connect(learn, &QAction::triggered, this, [this] { workspaceHLM(); });
    OSCQueryBrowserController::mainController()->installMenuItem(workspace, [] {
        if (AppController* controller = AppController::mainInstance())
            controller->workspaceShowOSCQueryBrowser();
    });

    // The Templates menu and the File menu's templates follow the template folders.
    QMenu* templates = bar->addMenu(QStringLiteral("Templates"));
    TemplateWindowController* templateWindow = TemplateWindowController::global();
    TemplateWCAllTemplatesController::MenuHosts hosts;
    hosts.mainMenuTemplatesMenu = templates;
    hosts.mainMenuTemplatesMenuDisabledLoadItem = templateWindow->addFixedTemplatesMenuItems(templates);
    hosts.fileMenuTemplatesSubmenu = fromTemplate;
    // The hosts have to be in place before updateAllRelevantMenus(), which otherwise would not
    // know of these menus.
    templateWindow->setMenuHosts(hosts);
    templateWindow->updateAllRelevantMenus();

    QMenu* window = bar->addMenu(QStringLiteral("Window"));
    // Captured by reference like the documents above: it names the object behind the member, not a
    // local.
    AppWindows& windows = windows_;
    connect(window->addAction(QStringLiteral("Workspace")), &QAction::triggered, this, [&windows] { windows.workspaceManagerUsed(); });
    connect(window->addAction(QStringLiteral("Inspector")), &QAction::triggered, this, [&windows] { windows.inspectorUsed(); });
    // The output settings window, and the switch between a fullscreen-type mode and the last other.
    connect(window->addAction(QStringLiteral("Output Setup…")), &QAction::triggered, this, [] {
        if (AppController* controller = AppController::mainInstance())
            controller->fullscreenUsed();
    });
    QAction* toggle = window->addAction(QStringLiteral("Toggle Fullscreen"));
    toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    // Also from the settings window, which is no main window.
    toggle->setShortcutContext(Qt::ApplicationShortcut);
    connect(toggle, &QAction::triggered, this, [] {
        if (AppController* controller = AppController::mainInstance())
            controller->fullscreenToggleUsed();
    });
    WorkspaceDSOutlineViewCtrlr* dataSources = WorkspaceDSOutlineViewCtrlr::mainController();
    dataSources->installMenuItem(window);
    dataSources->setShowInspector([&windows] {
        // inspectorUsed() runs only for an inspector window that exists and is hidden; one already
        // on screen is left as it is.
        if (windows.inspectorWindow() && !windows.inspectorWindow()->isVisible())
            windows.inspectorUsed();
    });
    QAction* lock = window->addAction(QStringLiteral("Lock Windows"));
    lock->setCheckable(true);
    // Set before the connection is made. toggled, unlike triggered, is also emitted by
    // setChecked(), so the other order would call lockWindowsUsed() while the menu is being built.
    lock->setChecked(AppWindows::windowLockFlag());
    connect(lock, &QAction::toggled, this, [&windows](bool on) { windows.lockWindowsUsed(on); });
    windowMenu_ = window;
    windowsMenuHost_ = std::make_unique<WindowsMenuHost>(window);
    // The lambda holds a plain pointer and does not keep the host alive; windowsMenuHost_ does,
    // until the destructor clears the seam.
    ApplicationSeams::lockScreenWindowsMenu.set([host = windowsMenuHost_.get()] { return host; });

    helpMenu_ = bar->addMenu(QStringLiteral("Help"));
    connect(helpMenu_->addAction(QStringLiteral("Report a Bug")), &QAction::triggered, this, [] {
        if (AppController* controller = AppController::mainInstance())
            controller->helpReportBug();
    });
    connect(helpMenu_, &QMenu::aboutToShow, this,
            [this] { helpMenuWillOpen(QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier); });
}

void AppMenus::helpMenuWillOpen(bool altHeld)
{
    // The mutex is not recursive and is held to the end, so nothing called from here may enter
    // this method again.
    std::lock_guard g(helpMenuLock_);
    if (!helpMenu_)
        return;
    if (altHeld) {
        if (!shrugDudeItem_) {
            shrugDudeItem_ = new QAction(QStringLiteral("¯\\_(ツ)_/¯"), helpMenu_);
            connect(shrugDudeItem_, &QAction::triggered, this, [this] { helpShrugDude(); });
        }
        // The item may still be there from the previous opening with Alt held; it is then left in
        // its place.
        if (!helpMenu_->actions().contains(shrugDudeItem_.data()))
            helpMenu_->addAction(shrugDudeItem_);
        return;
    }
    // Deleting the action clears the QPointer, so the next opening with Alt makes a new one. Alt,
    // Alt, plain, Alt goes: made, kept, deleted, made again.
    if (shrugDudeItem_) {
        helpMenu_->removeAction(shrugDudeItem_);
        delete shrugDudeItem_.data();
    }
}

void AppMenus::helpShrugDude()
{
    Canvas::classToggleShrugFlag();
}

void AppMenus::updateUndoItems()
{
    // The history is looked up on each call because it depends on the active window. With none,
    // the items read plain "Undo" and "Redo" and are disabled. The actions are tested because a
    // menu can be destroyed before this object.
    PLUndoManager* undo = applicationUndoManager();
    if (undoAction_) {
        undoAction_->setText(menuText(undo ? undo->undoMenuItemTitle() : QStringLiteral("Undo")));
        undoAction_->setEnabled(undo && undo->canUndo());
    }
    if (redoAction_) {
        redoAction_->setText(menuText(undo ? undo->redoMenuItemTitle() : QStringLiteral("Redo")));
        redoAction_->setEnabled(undo && undo->canRedo());
    }
}

void AppMenus::undoUsed()
{
    undoOrRedo(false);
}

void AppMenus::redoUsed()
{
    undoOrRedo(true);
}

void AppMenus::undoOrRedo(bool redo)
{
    // A focused text field keeps its own typing history.
    if (QWidget* text = focusedTextWidget()) {
        // Called by name, which works for each of the three text classes. The return keeps one
        // command from also stepping the application's history.
        QMetaObject::invokeMethod(text, redo ? "redo" : "undo");
        return;
    }
    if (PLUndoManager* undo = applicationUndoManager())
        redo ? undo->redo() : undo->undo();
    // Refreshes the titles and enabled states straight after the step, without waiting for the
    // history's notification.
    updateUndoItems();
}

void AppMenus::copyUsed()
{
    if (QWidget* text = focusedTextWidget()) {
        QMetaObject::invokeMethod(text, "copy");
        return;
    }
    // With no inspector in the chain the command does nothing.
    if (const auto inspector = firstInspectorOfChain())
        inspector->copyFirstInspectedObject();
}

void AppMenus::pasteUsed()
{
    if (QWidget* text = focusedTextWidget()) {
        QMetaObject::invokeMethod(text, "paste");
        return;
    }
    if (const auto inspector = firstInspectorOfChain())
        inspector->pasteFirstInspectedObject();
}

void AppMenus::pasteLocalUsed()
{
    if (QWidget* text = focusedTextWidget()) {
        // Text has no local variant of pasting, so a focused text widget gets an ordinary paste.
        QMetaObject::invokeMethod(text, "paste");
        return;
    }
    if (const auto inspector = firstInspectorOfChain())
        inspector->pasteLocalFirstInspectedObject();
}

void AppMenus::hardwareLearnFlagChanged()
{
    QMainWindow* window = qobject_cast<QMainWindow*>(windows_.workspaceWindow());
    if (!window)
        return;
    // The learn action is not kept in a member, so it is found again by its texts. "Workspace" and
    // "Hardware Learn Toggle" must match those used in makeApplicationMenu(); renaming them in one
    // place only would stop the check mark from following the flag.
    for (QAction* top : window->menuBar()->actions()) {
        if (!top->menu() || top->text() != QLatin1String("Workspace"))
            continue;
        for (QAction* item : top->menu()->actions())
            if (item->text() == QLatin1String("Hardware Learn Toggle"))
                item->setChecked(TheApplication::hardwareLearnFlag());
    }
}

void AppMenus::workspaceHLM()
{
    // The new value comes from the flag itself, not from the item's check mark, so the flag stays
    // the reference. Under the lock screen it is not changed.
    if (!TheApplication::isLockScreenActive())
        TheApplication::setHardwareLearnFlag(!TheApplication::hardwareLearnFlag());
}
