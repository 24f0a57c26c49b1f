/*
 * Builds the tabs and joins them to the model in both directions. Clicks go to the model, or
 * through it to the window mode's controller, and the answers come back through ModelView and
 * MatrixView, which call the private show and apply methods. Widgets are created first, signals
 * connected next and the views handed over last, because a view call may use any of the widgets.
 */
#include "app/modes/views/ProjCanvasWindow.h"

#include "app/modes/ProjCanvas.h"
#include "app/modes/ProjCanvasWindowController.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Indexed by tab. The header's arrays for pages and launch boxes have three entries, so kTabCount
// must not grow past 3 without them.
const char* const kTabTitles[ProjCanvas::kTabCount] = {"Window", "Fullscreen", "Advanced"};

// Also the button id in the matrix group. Row 1, column 0 gives 2, and the click handler gets the
// pair back as 2 / 2 = 1 and 2 % 2 = 0.
int cellIndex(int row, int column) { return row * 2 + column; }

} // namespace

// The model's view of the window: forwards to it while it exists.
class ProjCanvasWindow::ModelView : public ProjCanvasView {
public:
    explicit ModelView(ProjCanvasWindow* w) : window_(w) {}
    // setCurrentIndex emits currentChanged before it returns, so updating_ has to be set around
    // it. The old value is put back rather than false, so a call made during another update does
    // not end that one early.
    void selectTab(int index) override
    {
        if (!window_)
            return;
        const bool was = window_->updating_;
        window_->updating_ = true;
        window_->tabView_->setCurrentIndex(index);
        window_->updating_ = was;
    }
    void windowLevelChanged(int level) override
    {
        if (window_)
            window_->applyLevel(level);
    }
    void launchButtonsChanged(const std::array<bool, 3>& checked) override
    {
        if (window_)
            window_->showLaunchButtons(checked);
    }
    void showWindow() override
    {
        if (!window_)
            return;
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    void hideWindow() override
    {
        if (window_)
            window_->hide();
    }
    bool isWindowVisible() const override { return window_ && window_->isVisible(); }

private:
    // Becomes null when the window is destroyed, so a call through a view object that outlives it
    // does nothing.
    QPointer<ProjCanvasWindow> window_;
};

// Separate from ModelView because the sizing mode is announced by the window mode's controller,
// not by the model.
class ProjCanvasWindow::MatrixView : public ProjCanvasWindowControllerView {
public:
    explicit MatrixView(ProjCanvasWindow* w) : window_(w) {}
    void sizingModeChanged(qint64 mode) override
    {
        if (window_)
            window_->showSizingMode(mode);
    }

private:
    QPointer<ProjCanvasWindow> window_;
};

ProjCanvasWindow::ProjCanvasWindow(ProjCanvas& model, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model)
{
    setObjectName(QStringLiteral("ProjCanvasWindow"));
    setWindowTitle(QStringLiteral("Output Setup"));

    tabView_ = new QTabWidget(this);
    tabView_->setObjectName(QStringLiteral("ProjCanvasTabView"));
    tabView_->addTab(makeWindowTab(), QString::fromLatin1(kTabTitles[0]));
    for (int i = 1; i < ProjCanvas::kTabCount; ++i)
        tabView_->addTab(makeModeTab(i), QString::fromLatin1(kTabTitles[i]));

    displaySettingsButton_ = new QPushButton(QStringLiteral("Display Settings…"), this);
    connect(displaySettingsButton_, &QPushButton::clicked, this, [this] { model_.openSystemSettingsDisplaysClicked(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabView_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(displaySettingsButton_);
    layout->addLayout(bottom);

    // Set up before the model speaks, so the first state it shows is not reported back.
    connect(tabView_, &QTabWidget::currentChanged, this, [this](int index) {
        if (!updating_)
            model_.tabViewDidSelectTabViewItem(index);
    });

    // The window keeps both view objects alive. From setView on they may call in, and selectTab
    // and showSizingMode use tabView_ and the cells without a null check.
    modelView_ = std::make_shared<ModelView>(this);
    matrixView_ = std::make_shared<MatrixView>(this);
    model_.setView(modelView_);
    if (const auto windowMode = model_.windowController())
        windowMode->setView(matrixView_);
    resize(520, 380);
}

// Clears the model's view only if it is still this window's; a window made later over the same
// model may have put its own there.
ProjCanvasWindow::~ProjCanvasWindow()
{
    if (model_.view() == modelView_)
        model_.setView(nullptr);
}

QWidget* ProjCanvasWindow::makeWindowTab()
{
    auto* page = new QWidget;
    auto* box = new QGroupBox(QStringLiteral("Sizing"));
    auto* grid = new QGridLayout(box);
    matrix_ = new QButtonGroup(this);
    matrix_->setExclusive(true);
    // Row 0 above row 1, as the matrix is drawn.
    const char* const titles[2][2] = {{"Stretch", "Copy"}, {"Fit", "Fill"}};
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            auto* cell = new QRadioButton(QString::fromLatin1(titles[row][column]), box);
            grid->addWidget(cell, row, column);
            matrix_->addButton(cell, cellIndex(row, column));
            cells_[size_t(cellIndex(row, column))] = cell;
        }
    }
    // idClicked follows a click, not setChecked, so showing a mode never lands here. It also comes
    // when the chosen cell is clicked again. Id 3 becomes row 1, column 1.
    connect(matrix_, &QButtonGroup::idClicked, this, [this](int id) {
        if (updating_)
            return;
        if (const auto windowMode = model_.windowController())
            windowMode->matrixUsed(id / 2, id % 2);
    });
    // This is the group box, not the whole tab, so the launch checkbox lies outside modePage(0).
    modePages_[0] = box;

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(box);
    layout->addStretch(1);
    auto* launch = new QCheckBox(QStringLiteral("Use on launch"), page);
    launchButtons_[0] = launch;
    connect(launch, &QCheckBox::clicked, this, [this](bool checked) { model_.useOnLaunchButtonUsed(checked); });
    layout->addWidget(launch);
    return page;
}

// The placeholder goes above the checkbox in a QVBoxLayout; setModePage relies on that layout type
// and on modePages_ holding the widget to replace.
QWidget* ProjCanvasWindow::makeModeTab(int tabIndex)
{
    auto* page = new QWidget;
    auto* placeholder = new QLabel(QStringLiteral("This output mode is not available."), page);
    placeholder->setAlignment(Qt::AlignCenter);
    modePages_[size_t(tabIndex)] = placeholder;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(placeholder, 1);
    auto* launch = new QCheckBox(QStringLiteral("Use on launch"), page);
    launchButtons_[size_t(tabIndex)] = launch;
    connect(launch, &QCheckBox::clicked, this, [this](bool checked) { model_.useOnLaunchButtonUsed(checked); });
    layout->addWidget(launch);
    return page;
}

// The new page takes the old one's place in the layout, so the launch checkbox stays below it. A
// refused page is not adopted and remains the caller's to delete.
void ProjCanvasWindow::setModePage(int tabIndex, QWidget* page)
{
    if ((tabIndex != 1 && tabIndex != 2) || !page)
        return;
    QWidget* tab = tabView_->widget(tabIndex);
    QWidget* old = modePages_[size_t(tabIndex)];
    if (!tab || !old || old == page)
        return;
    // The cast is unchecked: it holds because makeModeTab gives tabs 1 and 2 a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(tab->layout());
    layout->replaceWidget(old, page);
    layout->setStretchFactor(page, 1);
    page->setParent(tab);
    // Qt hides a widget when it moves to another parent, so it has to be shown again.
    page->show();
    modePages_[size_t(tabIndex)] = page;
    // Deleted from the event loop, not here, so the call may come from a handler of the old page
    // itself.
    old->deleteLater();
}

QWidget* ProjCanvasWindow::modePage(int tabIndex) const
{
    return (tabIndex >= 0 && tabIndex < ProjCanvas::kTabCount) ? modePages_[size_t(tabIndex)] : nullptr;
}

QCheckBox* ProjCanvasWindow::useOnLaunchButton(int tabIndex) const
{
    return (tabIndex >= 0 && tabIndex < ProjCanvas::kTabCount) ? launchButtons_[size_t(tabIndex)] : nullptr;
}

QRadioButton* ProjCanvasWindow::sizeModeCell(int row, int column) const
{
    if (row < 0 || row > 1 || column < 0 || column > 1)
        return nullptr;
    return cells_[size_t(cellIndex(row, column))];
}

// Qt offers only on top or not, so every level above 0 sets the same hint and the number itself is
// kept in level_. Going from 3 to 1011 leaves the flag alone, which avoids the hide and show, and
// then only raises the window.
void ProjCanvasWindow::applyLevel(int level)
{
    level_ = level;
    const bool onTop = level > 0;
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) != onTop) {
        // Changing a flag hides a shown window.
        const bool shown = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        if (shown)
            show();
    }
    // Over the fullscreen outputs, which stay on top too.
    if (level >= ProjCanvas::kFullscreenLevel && isVisible())
        raise();
}

// setChecked emits toggled but not clicked, and the boxes are connected to clicked, so this
// reaches the model no second time and needs no updating_ guard.
void ProjCanvasWindow::showLaunchButtons(const std::array<bool, 3>& checked)
{
    for (size_t i = 0; i < checked.size(); ++i)
        if (launchButtons_[i])
            launchButtons_[i]->setChecked(checked[i]);
}

// Checks the cell that stands for the mode, or clears the matrix when none does: mode 3 checks
// "Copy" at row 0, column 1, while mode 9 leaves all four unchecked.
void ProjCanvasWindow::showSizingMode(qint64 mode)
{
    int row = 0, column = 0;
    const bool was = updating_;
    updating_ = true;
    if (ProjCanvasWindowController::cellForSizingMode(mode, &row, &column)) {
        cells_[size_t(cellIndex(row, column))]->setChecked(true);
    } else {
        // No cell: an exclusive group keeps one checked unless it lets go for the moment.
        matrix_->setExclusive(false);
        for (QRadioButton* cell : cells_)
            cell->setChecked(false);
        // Turning exclusivity back on checks nothing by itself, so the matrix stays empty until a
        // cell is clicked or a known mode arrives.
        matrix_->setExclusive(true);
    }
    updating_ = was;
}

PLUndoManager* ProjCanvasWindow::windowWillReturnUndoManager() { return model_.undoManager(); }
