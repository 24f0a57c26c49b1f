/*
 * Shows the candidates of one relink search and passes the user's answer on. The constructor
 * builds the widgets and wires each button to a command. fill() loads the clip's name, hint and
 * search results and preselects a row. Opening a row goes from the table to its target object and
 * on to the commands' loadFile(), and openChosenCandidate() starts the same path from code. The
 * panel holds the commands weakly, so an answer given after they are gone does nothing.
 */
#include "project/relink/FileRelinkingConflictsPanel.h"

#include "browser/files/FileBrowserTableViewController.h"
#include "media/library/PLFileClip.h"
#include "media/library/PLSearchFile.h"
#include "project/relink/FileRelinkingCommands.h"
#include "project/relink/models/FileRelinkSearch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QVBoxLayout>

// What the candidate table hands on when the user opens a candidate.
class FileRelinkingCandidateTarget : public PLFileBrowserDelegateProtocol {
public:
    // Weak, so that the panel and its table do not keep the receiver of the commands alive.
    explicit FileRelinkingCandidateTarget(std::weak_ptr<FileRelinkingCommands> commands) : commands_(std::move(commands)) {}
    void loadFile(const PLFilePtr& file) override
    {
        // The lock also keeps the receiver alive until loadFile() returns.
        if (auto c = commands_.lock())
            c->loadFile(file);
    }

private:
    std::weak_ptr<FileRelinkingCommands> commands_;
};

FileRelinkingConflictsPanel::FileRelinkingConflictsPanel(QWidget* parent, std::weak_ptr<FileRelinkingCommands> commands)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FileRelinkingConflictsPanel"));
    setWindowTitle(QStringLiteral("Choose the Missing File"));
    // Blocks input to the parent window only, so other windows stay usable while the question is
    // open.
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    nameField_ = new QLabel(this);
    nameField_->setObjectName(QStringLiteral("nameField"));
    hintField_ = new QLabel(this);
    hintField_->setObjectName(QStringLiteral("hintField"));
    auto* tableView = new QTableView(this);
    tableView->setObjectName(QStringLiteral("candidateTable"));
    layout->addWidget(nameField_);
    layout->addWidget(hintField_);
    layout->addWidget(tableView, 1);
    auto* buttons = new QHBoxLayout();
    // Takes the command as a pointer to member, so one helper serves all five buttons. It adds
    // each button to the row as it makes it, so the order of the calls below is the order on
    // screen.
    auto button = [&](const QString& title, const char* name, void (FileRelinkingCommands::*action)()) {
        auto* b = new QPushButton(title, this);
        b->setObjectName(QLatin1String(name));
        // Copies commands and action, because the connection outlives this constructor. With the
        // panel as context, the connection ends when the panel is destroyed.
        QObject::connect(b, &QPushButton::clicked, this, [commands, action] {
            if (auto c = commands.lock())
                ((*c).*action)();
        });
        buttons->addWidget(b);
        return b;
    };
    button(QStringLiteral("Cancel"), "cancelButton", &FileRelinkingCommands::cancelAction);
    button(QStringLiteral("Skip"), "skipButton", &FileRelinkingCommands::skipAction);
    button(QStringLiteral("Browse..."), "browseButton", &FileRelinkingCommands::browseButtonAction);
    button(QStringLiteral("Relink All"), "relinkAllButton", &FileRelinkingCommands::relinkAllAction);
    // The stretch takes the spare width and pushes Relink to the far end, apart from the other
    // four buttons.
    buttons->addStretch(1);
    QPushButton* relink = button(QStringLiteral("Relink"), "relinkButton", &FileRelinkingCommands::relinkAction);
    relink->setDefault(true);
    layout->addLayout(buttons);
    // Escape or the close box cancel the run, as the Cancel button does.
    QObject::connect(this, &QDialog::rejected, this, [commands] {
        if (auto c = commands.lock())
            c->conflictsPanelDismissed();
    });
    resize(560, 360);

    // The view and the columns are handed over before awakeFromNib(), which sets the controller up
    // with them in place.
    candidateTable_ = FileBrowserTableViewController::create();
    candidateTable_->setTableView(tableView);
    candidateTable_->setColumnIdentifiers({QStringLiteral("copyLockRetainedIcon"), QStringLiteral("fileName"),
                                           QStringLiteral("filePath")});
    candidateTable_->awakeFromNib();
    candidateTable_->setSelfNavigation(false);
    // Kept as a member, so the target lives as long as the panel whatever kind of reference the
    // table holds.
    candidateTarget_ = std::make_shared<FileRelinkingCandidateTarget>(commands);
    candidateTable_->setTarget(candidateTarget_);
}

FileRelinkingConflictsPanel::~FileRelinkingConflictsPanel()
{
    // Runs before the base destructor deletes the child widgets, so the table controller is torn
    // down while its view still exists.
    prepareToBeDeleted();
}

void FileRelinkingConflictsPanel::prepareToBeDeleted()
{
    // May be called more than once: the relinking controller calls it in its own teardown and the
    // destructor calls it again.
    if (candidateTable_ && !candidateTable_->deleted())
        candidateTable_->prepareToBeDeleted();
}

void FileRelinkingConflictsPanel::fill(const PLFilePtr& clipFile, const std::shared_ptr<PLSearchFile>& search)
{
    // A file that is no clip leaves the panel as it was, with the name, hint and rows of the
    // previous fill.
    const auto clip = std::dynamic_pointer_cast<PLFileClip>(clipFile);
    if (!clip)
        return;
    const PLFilePtr media = clip->mediaFile();
    nameField_->setText(clip->fileName());
    QString hintText;
    if (media) {
        const QVariant hint = media->relinkHint();
        if (hint.isValid() && !hint.isNull()) {
            // Disk-based media show their hint as a creation date, in local time and the user's
            // short format when it is a date, otherwise as plain text. Other media show it under
            // "Hint:".
            if (media->isDiskBased())
                hintText = QStringLiteral("Created: %1")
                               .arg(hint.typeId() == QMetaType::QDateTime
                                        ? QLocale().toString(hint.toDateTime().toLocalTime(), QLocale::ShortFormat)
                                        : hint.toString());
            else
                hintText = QStringLiteral("Hint: %1").arg(hint.toString());
        }
    }
    // Set even when empty, so the hint of the previous clip does not stay on screen.
    hintField_->setText(hintText);
    // Loaded before the selection below, which picks among these rows.
    candidateTable_->loadFile(search);
    const QString base = FileRelinkSearch::baseName(clip->mediaFilePath());
    // MATCHES must cover the whole name, and [cd] ignores case and accents. The name is escaped
    // because the right side is a regular expression: for a base of "take(1)" the pattern is
    // "take\(1\)", so the brackets are compared as characters and do not form a group.
    const PLPredicatePtr matches = PLPredicate::predicateWithFormat(
        QStringLiteral("(%K MATCHES[cd] %@)"), {QStringLiteral("fileName"), QRegularExpression::escape(base)});
    PLFileArray found;
    if (search && matches)
        for (const PLFilePtr& f : search->contents())
            if (f && matches->evaluateWithValues([&](const QString&) { return QVariant(f->fileName()); }))
                found.append(f);
    // Several names may match, for example copies in different folders. The first in the order of
    // the search is chosen.
    if (!found.isEmpty())
        candidateTable_->selectFiles({found.first()});
    else
        candidateTable_->selectFirstRow();
}

void FileRelinkingConflictsPanel::clearCandidates()
{
    candidateTable_->loadFile(nullptr);
}

bool FileRelinkingConflictsPanel::hasChosenCandidate(const std::shared_ptr<PLSearchFile>& search) const
{
    // Both tests are needed: there must be results in the given search and a selected row in the
    // table. A null search counts as no candidate.
    return search && search->contentsCount() > 0 && !candidateTable_->selectedRows().isEmpty();
}

void FileRelinkingConflictsPanel::openChosenCandidate()
{
    candidateTable_->tableViewDoubleClicked();
}
