/*
 * Puts one page per asset library into a stack and keeps the type pop-up, the stack and current_
 * on the same index. The constructor, the pop-up's signal and showAndInspectNamed all lead to
 * assetTypeChanged, which ends the running inspections before it shows the next page and tells it
 * so. The installed tab is found again through a weak slot, so it lives only as long as its owners
 * hold it.
 */
#include "assets/panels/AssetManagerTab.h"

#include "app/services/ApplicationSeams.h"
#include "assets/AssetManager.h"
#include "assets/panels/AssetLibPage.h"
#include "assets/panels/AssetRefBufferViewInsp.h"
#include "assets/panels/AssetRefCompModeInsp.h"
#include "assets/panels/AssetRefNumFXChainInsp.h"
#include "assets/panels/AssetRefTXTIMGInsp.h"
#include "assets/panels/AssetRefVidFXChainInsp.h"

#include <QComboBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Weak, so the slot never keeps the tab alive: mainInstance() answers null before the installation
// and again once the last owner has let go.
std::weak_ptr<AssetManagerTab>& instanceSlot()
{
    static std::weak_ptr<AssetManagerTab> slot;
    return slot;
}
} // namespace

std::shared_ptr<AssetManagerTab> AssetManagerTab::installOnWorkspaceInspector(WorkspaceInspector& workspaceInspector)
{
    auto tab = std::make_shared<AssetManagerTab>();
    // Filled before the tab is handed over, so code that runs during setTabList can already find
    // it through mainInstance().
    instanceSlot() = tab;
    workspaceInspector.setTabList(WorkspaceInspector::AssetsTab, tab);
    // The application's uninspect steps (a new or opened project among them) reach the panels.
    ApplicationSeams::uninspectAll.set(QStringLiteral("AssetRefNumFXChain"), [] { AssetRefNumFXChainInspector::mainInspector()->uninspectAll(); });
    ApplicationSeams::uninspectAll.set(QStringLiteral("AssetRefCompMode"), [] { AssetRefCompModeInspector::mainInspector()->uninspectAll(); });
    ApplicationSeams::uninspectAll.set(QStringLiteral("AssetRefVidFXChain"), [] { AssetRefVidFXChainInspector::mainInspector()->uninspectAll(); });
    ApplicationSeams::uninspectAll.set(QStringLiteral("AssetRefTXTIMG"), [] { AssetRefTXTIMGInspector::mainInspector()->uninspectAll(); });
    // Like the steps above, this captures nothing and fetches its inspector when it runs, so
    // registering it neither makes the inspector nor ties the step to this tab's life.
    ApplicationSeams::uninspectAll.set(QStringLiteral("AssetRefBufferViewInspector"),
                                       [] { AssetRefBufferViewInspector::mainInstance()->uninspectAll(); });
    return tab;
}

std::shared_ptr<AssetManagerTab> AssetManagerTab::mainInstance()
{
    return instanceSlot().lock();
}

AssetManagerTab::AssetManagerTab()
{
    view_ = new QWidget;
    view_->setObjectName(QStringLiteral("assetManagerView"));
    auto* layout = new QVBoxLayout(view_);
    layout->setContentsMargins(2, 2, 2, 2);
    typeButton_ = new QComboBox(view_);
    typeButton_->setObjectName(QStringLiteral("assetTypeButton"));
    stack_ = new QStackedWidget(view_);
    const QStringList titles = AssetManager::pageTitles();
    for (int i = 0; i < kPageCount; ++i) {
        typeButton_->addItem(titles.value(i));
        pages_[i] = new AssetLibPage(AssetManager::typeController(i), titles.value(i), stack_);
        stack_->addWidget(pages_[i]);
    }
    layout->addWidget(typeButton_);
    layout->addWidget(stack_, 1);
    typeButton_->setCurrentIndex(kFirstPage);
    assetTypeChanged(kFirstPage);
    // Connected last, because adding the first item already moves a combo box from -1 to 0; with
    // the connection in place, page 0 would be made current before kFirstPage.
    QObject::connect(typeButton_, &QComboBox::currentIndexChanged, view_, [this](int i) { assetTypeChanged(i); });
}

AssetManagerTab::~AssetManagerTab()
{
    // Null when a parent widget has already deleted the view, which keeps it from being deleted
    // twice.
    if (view_)
        view_->deleteLater();
}

AssetLibPage* AssetManagerTab::page(int index) const
{
    return index >= 0 && index < kPageCount ? pages_[index].data() : nullptr;
}

void AssetManagerTab::assetTypeChanged(int index)
{
    // Choosing the shown page again stops here, so the inspection under way goes on.
    if (index < 0 || index >= kPageCount || index == current_ || !stack_)
        return;
    // A page going away ends the inspection of its asset (stored as edited).
    if (current_ >= 0) {
        AssetRefVidFXChainInspector::mainInspector()->uninspectAll();
        AssetRefNumFXChainInspector::mainInspector()->uninspectAll();
        AssetRefCompModeInspector::mainInspector()->uninspectAll();
        AssetRefTXTIMGInspector::mainInspector()->uninspectAll();
    }
    // Set before the stack switches and the page reacts, so code they call sees the new index and
    // a repeated request for it returns at the guard above.
    current_ = index;
    stack_->setCurrentIndex(index);
    if (auto* p = page(index))
        p->madeCurrent();
}

void AssetManagerTab::refreshForTab()
{
    if (auto* p = page(current_))
        p->madeCurrent();
}

void AssetManagerTab::setUIItemDescription(const QString& description)
{
    if (typeButton_)
        typeButton_->setToolTip(QStringLiteral("%1 -> Asset Type").arg(description));
}

void AssetManagerTab::showAndInspectNamed(const QString& kind, const QString& name)
{
    if (kind != QLatin1String("AssetType") || !typeButton_)
        return;
    // The match is exact and case-sensitive, and an unknown title leaves the page as it is. A
    // found one goes through the pop-up, whose signal does the switching.
    const int i = typeButton_->findText(name);
    if (i >= 0)
        typeButton_->setCurrentIndex(i);
}
