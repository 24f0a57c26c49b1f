/*
 * Builds a single templates window and keeps it for the rest of the process, so opening and
 * closing only show and hide it. The constructor makes the widgets first, then the editor, then
 * the list controller that works on the outline and search field. Menu actions and public calls
 * are passed on to that list controller, which does the work on templates. A close by the user
 * takes another path: it asks the editor about unsaved edits, and if there are some the window
 * stays until the answer allows hiding it.
 */
#include "project/templates/windows/TemplateWindowController.h"

#include "app/outputs/CanvasOutputs.h"
#include "app/services/TheApplication.h"
#include "platform/sprites/PLSprite.h"
#include "project/templates/windows/TemplateMetadataEditorController.h"
#include "ui/workspace/windows/BottomBarPlusMinus.h"

#include <QAction>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The window: its close goes through the controller's unsaved-changes question.
class TemplateWindow : public QWidget {
public:
    // The controller passes itself while it is still being constructed, so the pointer is only
    // stored here and first used when a close event arrives.
    explicit TemplateWindow(TemplateWindowController* controller) : controller_(controller)
    {
        setObjectName(QStringLiteral("TemplateWindowController"));
        setWindowTitle(QStringLiteral("Templates"));
        // Set before the first show, because changing a window flag on a visible widget makes Qt
        // hide it.
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        resize(760, 480);
    }
    bool closingAllowed = false;

protected:
    // Accepting the event lets Qt hide the window. With unsaved edits windowShouldClose() answers
    // false, this event is dropped, and the question's continuation hides the window through
    // closeWindow() instead.
    void closeEvent(QCloseEvent* event) override
    {
        if (closingAllowed || controller_->windowShouldClose()) {
            closingAllowed = false;
            event->accept();
        } else {
            event->ignore();
        }
    }

private:
    TemplateWindowController* controller_;
};

// The bottom bar's minus moves the selected template to the Trash on the press.
class BarDelegate : public BottomBarDelegateProtocol {
public:
    explicit BarDelegate(TemplateWCAllTemplatesController* list) : list_(list) {}
    void barMinusSpriteAction(BottomBarPlusMinus*, PLSprite& sprite) override
    {
        // Reacts to the press alone, so the release that follows in the same click does not ask
        // for a second deletion.
        if (list_ && sprite.lastActionType() == PLSprite::ActionMouseDown)
            list_->deleteSelectedTemplate();
    }

private:
    // Turns null when the list controller is destroyed, since the delegate is kept in a static and
    // may outlive it.
    QPointer<TemplateWCAllTemplatesController> list_;
};

// The split view keeps 250 points for the outline and 300 for the editor.
class TemplateSplitter : public QSplitter {
public:
    // Minimum widths alone would not do: a splitter lets a drag collapse a pane to nothing unless
    // this is off. The widths themselves are set in the controller's constructor.
    TemplateSplitter() : QSplitter(Qt::Horizontal) { setChildrenCollapsible(false); }
};

// Holds the delegate for the whole process, however the bar itself refers to it. The reference
// lets the constructor put the delegate in once the list controller exists.
std::shared_ptr<BarDelegate>& barDelegate()
{
    static std::shared_ptr<BarDelegate> delegate;
    return delegate;
}

} // namespace

TemplateWindowController* TemplateWindowController::global()
{
    // Made on the first call, which must come after the QApplication exists because the
    // constructor creates widgets. It is not deleted at exit, so no widget is torn down during
    // static destruction.
    static TemplateWindowController* controller = new TemplateWindowController();
    return controller;
}

TemplateWindowController::TemplateWindowController()
{
    auto* window = new TemplateWindow(this);
    window_ = window;
    auto* splitter = new TemplateSplitter;
    auto* left = new QWidget;
    left->setMinimumWidth(250);
    auto* search = new QLineEdit(left);
    // The tests find the field by this name with findChild, so a rename has to be made there too.
    search->setObjectName(QStringLiteral("searchField"));
    search->setPlaceholderText(QStringLiteral("Search"));
    search->setClearButtonEnabled(true);
    auto* outline = new QTreeWidget(left);
    outline->setObjectName(QStringLiteral("outlineView"));
    auto* bar = new BottomBarPlusMinus(left);
    bar->setObjectName(QStringLiteral("bottomBar"));
    bar->setFixedHeight(22);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    leftLayout->addWidget(search);
    // The stretch of 1 gives the outline all spare height; the search field keeps its own and the
    // bar stays at 22.
    leftLayout->addWidget(outline, 1);
    leftLayout->addWidget(bar);

    metadataEditorController_ = new TemplateMetadataEditorController(this);
    metadataEditorController_->setMinimumWidth(300);
    splitter->addWidget(left);
    splitter->addWidget(metadataEditorController_);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // The editor already exists at this point, so the list can reach it through this controller's
    // accessor.
    allTemplatesController_ = new TemplateWCAllTemplatesController(this, outline, search, this);
    barDelegate() = std::make_shared<BarDelegate>(allTemplatesController_);
    bar->setDelegate(barDelegate());

    auto* plusMenu = new QMenu(window);
    QAction* create = plusMenu->addAction(QStringLiteral("New Workspace Template…"));
    connect(create, &QAction::triggered, this, [this] { createNewWorkspaceTemplate(); });
    updateSelectedTemplateItem_ = plusMenu->addAction(QStringLiteral("Update Selected Template"));
    connect(updateSelectedTemplateItem_, &QAction::triggered, this,
            [this] { allTemplatesController_->updateSelectedWorkspaceTemplate(); });
    // The item is checked each time the menu opens, so it follows the selection of that moment
    // without tracking selection changes.
    connect(plusMenu, &QMenu::aboutToShow, this,
            [this] { updateSelectedTemplateItem_->setEnabled(allTemplatesController_->validateUpdateSelectedTemplateItem()); });
    bar->setPlusMenu(plusMenu);
}

TemplateWindowController::~TemplateWindowController() = default;

void TemplateWindowController::reloadData()
{
    allTemplatesController_->reloadData();
}

void TemplateWindowController::updateAllRelevantMenus()
{
    allTemplatesController_->updateAllRelevantMenus();
}

void TemplateWindowController::setMenuHosts(const TemplateWCAllTemplatesController::MenuHosts& hosts)
{
    allTemplatesController_->setMenuHosts(hosts);
}

QAction* TemplateWindowController::addFixedTemplatesMenuItems(QMenu* menu)
{
    if (!menu)
        return nullptr;
    QAction* manage = menu->addAction(QStringLiteral("Manage Templates…"));
    connect(manage, &QAction::triggered, this, [this] { manageTemplatesItemChosen(); });
    QAction* save = menu->addAction(QStringLiteral("Save Workspace as Template…"));
    connect(save, &QAction::triggered, this, [this] { createNewWorkspaceTemplate(); });
    QAction* update = menu->addAction(QStringLiteral("Update Selected Template"));
    connect(update, &QAction::triggered, this, [this] { allTemplatesController_->updateSelectedWorkspaceTemplate(); });
    // The update action is a child of the menu, so the captured pointer lasts as long as the menu
    // that sends the signal, provided nobody removes the item earlier.
    connect(menu, &QMenu::aboutToShow, this,
            [this, update] { update->setEnabled(allTemplatesController_->validateUpdateSelectedTemplateItem()); });
    menu->addSeparator();
    QAction* load = menu->addAction(QStringLiteral("Load Template:"));
    // This is a caption, not a command. It must stay the last item added here, because the
    // templates are listed after it.
    load->setEnabled(false);
    return load;
}

QList<std::pair<QString, QVariant>> TemplateWindowController::startingPointTemplates() const
{
    QList<std::pair<QString, QVariant>> out;
    // The URL goes into a QVariant so that a pop-up can carry it as item data. A template Opener
    // in the folder Kit comes out as "Kit/Opener" with its file URL.
    for (const auto& [title, url] : TemplateWCAllTemplatesController::flattenedWorkspaceTemplates())
        out.append({title, QVariant(url)});
    return out;
}

bool TemplateWindowController::willFullscreenHideAModal()
{
    return CanvasOutputs::willFullscreenHideAModal();
}

bool TemplateWindowController::isLockScreenActive()
{
    return TheApplication::isLockScreenActive();
}

void TemplateWindowController::openWindow()
{
    // A request made at such a time is dropped, not remembered for later.
    if (!window_ || willFullscreenHideAModal() || isLockScreenActive())
        return;
    reloadData();
    window_->show();
    // Showing does nothing for a window that is already visible behind others, so it is also
    // raised and activated.
    window_->raise();
    window_->activateWindow();
    allTemplatesController_->outlineView()->setFocus();
}

// Hides the window without asking about unsaved edits; code that needs the question goes through
// windowShouldClose() first.
void TemplateWindowController::closeWindow()
{
    if (!window_)
        return;
    // The cast holds because the constructor puts nothing but a TemplateWindow in window_.
    static_cast<TemplateWindow*>(window_.data())->closingAllowed = true;
    window_->hide();
    static_cast<TemplateWindow*>(window_.data())->closingAllowed = false;
}

bool TemplateWindowController::windowIsVisible() const
{
    return window_ && window_->isVisible();
}

void TemplateWindowController::createNewWorkspaceTemplate()
{
    allTemplatesController_->createNewWorkspaceTemplate();
}

void TemplateWindowController::workspaceTemplateItemChosen(const QUrl& url)
{
    allTemplatesController_->workspaceTemplateItemChosen(url);
}

void TemplateWindowController::newProjectFromWorkspaceTemplateItemChosen(const QUrl& url)
{
    allTemplatesController_->newProjectFromWorkspaceTemplateItemChosen(url);
}

// False means "not by this call", not "the user refused": if the user agrees, the continuation
// hides the window itself.
bool TemplateWindowController::windowShouldClose()
{
    if (!metadataEditorController_->hasUnsavedChanges())
        return true;
    QPointer<TemplateWindowController> self(this);
    metadataEditorController_->presentUnsavedGuardWithContinuation([self](bool proceed) {
        if (self && proceed)
            self->closeWindow();
    });
    return false;
}
