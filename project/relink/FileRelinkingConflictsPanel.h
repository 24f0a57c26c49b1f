#pragma once
// The sheet that asks which of several found files is the missing one: the clip's name, its hint
// (creation date or library hint), the candidates' table and Cancel, Skip, Browse..., Relink All,
// Relink. Its buttons and the table's open go to the commands. Made and used on the main thread;
// a child of the relinking window.
#include "media/library/PLFile.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class FileBrowserTableViewController;
class FileRelinkingCommands;
class PLSearchFile;
class QLabel;
class QTableView;

class FileRelinkingConflictsPanel : public QDialog {
public:
    FileRelinkingConflictsPanel(QWidget* parent, std::weak_ptr<FileRelinkingCommands> commands);
    ~FileRelinkingConflictsPanel() override;

    // Fills the panel for `clip` from the results of `search`, choosing the first candidate whose
    // whole name is the missing file's base name, else the first row.
    void fill(const PLFilePtr& clip, const std::shared_ptr<PLSearchFile>& search);
    void clearCandidates();
    // A candidate is chosen among the results of `search`: opening it relinks.
    bool hasChosenCandidate(const std::shared_ptr<PLSearchFile>& search) const;
    void openChosenCandidate();
    std::shared_ptr<FileBrowserTableViewController> candidateTable() const { return candidateTable_; }
    void prepareToBeDeleted();

private:
    QPointer<QLabel> nameField_;
    QPointer<QLabel> hintField_;
    std::shared_ptr<FileBrowserTableViewController> candidateTable_;
    std::shared_ptr<class FileRelinkingCandidateTarget> candidateTarget_;
};
