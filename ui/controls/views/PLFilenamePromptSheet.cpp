/*
 * Asks for a file name in a window-modal sheet and reports the chosen path, or a cancel, through a
 * completion handler. Every edit recomputes the pending path and whether something already stands
 * there, and the Save button's title shows the result. Saving recomputes once more, because the
 * folder can change while the sheet is open. Each way out empties completion_ before calling it,
 * so the handler hears one answer per sheet. Open sheets are also kept in a list behind a lock.
 */
#include "ui/controls/views/PLFilenamePromptSheet.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <mutex>

namespace {

// A local static is built at first use, and C++ makes that construction thread-safe.
std::mutex& openLock()
{
    static std::mutex m;
    return m;
}

// The list does not own the sheets; they take themselves out on dismissal and again on
// destruction. Access it with openLock() held.
QList<PLFilenamePromptSheet*>& openArray()
{
    static QList<PLFilenamePromptSheet*> a;
    return a;
}

// Harmless for a sheet that has already left the list, which is the usual case when the destructor
// calls it after an answer.
void removeFromOpen(PLFilenamePromptSheet* sheet)
{
    std::lock_guard g(openLock());
    openArray().removeAll(sheet);
}

} // namespace

void PLFilenamePromptSheet::presentOnWindow(QWidget* window, const QString& title, const QString& message,
                                            const QString& initialFilename, const QString& extension,
                                            const QString& targetDir, Completion completionHandler)
{
    const char* op = "+[PLFilenamePromptSheet presentOnWindow:title:message:initialFilename:extension:targetDir:completionHandler:]";
    // Null and empty differ here: an empty extension or folder string passes, a null one does not.
    // On refusal the handler runs before this call returns, with response 0.
    if (!window || extension.isNull() || targetDir.isNull()) {
        PLLog("\t\terr: nil arg, %s", op);
        if (completionHandler)
            completionHandler(0, QString());
        return;
    }
    auto* sheet = new PLFilenamePromptSheet(window, targetDir, extension, title.isNull() ? QString("") : title,
                                            message.isNull() ? QString("") : message,
                                            initialFilename.isNull() ? QString("") : initialFilename,
                                            std::move(completionHandler));
    {
        std::lock_guard g(openLock());
        openArray().append(sheet);
    }
    // The fields get their texts and connections here, before the sheet is shown, so the name can
    // be selected below for typing over.
    sheet->windowDidLoad();
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    sheet->filenameField_->setFocus();
    sheet->filenameField_->selectAll();
}

QList<PLFilenamePromptSheet*> PLFilenamePromptSheet::openSheets()
{
    std::lock_guard g(openLock());
    // Returns a copy of the list, so the caller can walk it without holding the lock.
    return openArray();
}

// Builds and lays out the controls only; windowDidLoad must follow to fill and connect them.
PLFilenamePromptSheet::PLFilenamePromptSheet(QWidget* host, const QString& targetDir, const QString& extension,
                                             const QString& title, const QString& message,
                                             const QString& initialBasename, Completion completion)
    : QDialog(host, Qt::Sheet), targetDir_(targetDir), extension_(extension), titleText_(title), messageText_(message),
      initialBasename_(initialBasename), hostWindow_(host), completion_(std::move(completion))
{
    setObjectName(QStringLiteral("PLFilenamePromptSheet"));
    titleField_ = new QLabel(this);
    messageField_ = new QLabel(this);
    messageField_->setWordWrap(true);
    filenameField_ = new QLineEdit(this);
    extensionLabel_ = new QLabel(this);
    collisionWarningField_ = new QLabel(this);
    saveButton_ = new QPushButton(this);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(titleField_, 0, 0, 1, 2);
    grid->addWidget(messageField_, 1, 0, 1, 2);
    grid->addWidget(filenameField_, 2, 0);
    grid->addWidget(extensionLabel_, 2, 1);
    grid->addWidget(collisionWarningField_, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton_);
    buttons->addWidget(saveButton_);
    grid->addLayout(buttons, 4, 0, 1, 2);
}

PLFilenamePromptSheet::~PLFilenamePromptSheet()
{
    // Gone without an answer (its host window closed): the caller still hears of it, once.
    if (completion_) {
        // A moved-from std::function has no guaranteed state, so the member is also set to null
        // before the call.
        Completion c = std::move(completion_);
        completion_ = nullptr;
        c(0, QString());
    }
    removeFromOpen(this);
}

void PLFilenamePromptSheet::windowDidLoad()
{
    titleField_->setText(titleText_);
    messageField_->setText(messageText_);
    filenameField_->setText(initialBasename_);
    // textEdited reports the user's typing but not setText, which is why the state is computed
    // explicitly at the end of this method.
    connect(filenameField_, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    extensionLabel_->setText(QStringLiteral(".%1").arg(extension_));
    collisionWarningField_->setHidden(true);
    saveButton_->setText(QStringLiteral("Save"));
    saveButton_->setDefault(true);   // Return
    saveButton_->setAutoDefault(true);
    cancelButton_->setAutoDefault(false);   // Escape rejects the dialog
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveButtonUsed(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelButtonUsed(); });
    _recomputePendingState();
}

// Drops a typed extension so that it is not doubled: with extension "pdf", " report.PDF " becomes
// "report". A name consisting of just ".pdf" is kept, as nothing would remain of it. Slashes turn
// into dashes, so "a/b" gives "a-b".
QString PLFilenamePromptSheet::_normalizedBasenameFromField() const
{
    QString name = filenameField_ ? filenameField_->text().trimmed() : QString();
    if (name.isEmpty())
        return QStringLiteral("");
    const QString ending = QStringLiteral(".") + extension_;
    if (name.size() > ending.size() && name.endsWith(ending, Qt::CaseInsensitive))
        name = name.left(name.size() - ending.size()).trimmed();
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name;
}

// Sets the pending path, the collision flag, the button and the warning together, so that they
// agree. With folder "/tmp/out", extension "pdf" and the name "report", the path is
// "/tmp/out/report.pdf".
void PLFilenamePromptSheet::_recomputePendingState()
{
    const QString base = _normalizedBasenameFromField();
    const QString fileName = base + QStringLiteral(".") + extension_;
    // The file must be a plain name directly inside the target folder.
    const QString dir = QDir::cleanPath(QFileInfo(targetDir_).absoluteFilePath());
    const QString path = QDir::cleanPath(dir + QLatin1Char('/') + fileName);
    // The name is checked as text, and then the finished path is taken apart again: its folder and
    // its last component must be those that went in. This also covers an extension that contains a
    // slash, which the normalising of the name does not touch.
    const bool inside = !base.isEmpty() && !fileName.contains(QLatin1Char('/')) && !fileName.contains(QChar(0))
                        && fileName != QLatin1String(".") && fileName != QLatin1String("..")
                        && QFileInfo(path).absolutePath() == dir && QFileInfo(path).fileName() == fileName;
    if (!inside) {
        // An empty path is the sign for saveButtonUsed that there is nothing to save.
        pendingFinalPath_.clear();
        pendingCollision_ = false;
        saveButton_->setEnabled(false);
        saveButton_->setText(QStringLiteral("Save"));
        collisionWarningField_->setHidden(true);
        return;
    }
    pendingFinalPath_ = path;
    // exists() follows links and is false for one whose target is gone; isSymLink() makes such a
    // link count as a collision too.
    pendingCollision_ = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    saveButton_->setEnabled(true);
    if (pendingCollision_) {
        saveButton_->setText(QStringLiteral("Replace"));
        collisionWarningField_->setText(QStringLiteral("will overwrite \"%1\"").arg(fileName));
        collisionWarningField_->setHidden(false);
    } else {
        saveButton_->setText(QStringLiteral("Save"));
        collisionWarningField_->setHidden(true);
    }
}

void PLFilenamePromptSheet::controlTextDidChange()
{
    _recomputePendingState();
}

void PLFilenamePromptSheet::saveButtonUsed()
{
    // What the user saw decides: a file that appeared after the button read "Save" is asked about
    // (the recomputation below retitles the button).
    const bool sawReplace = saveButton_->text() == QLatin1String("Replace");
    _recomputePendingState();
    // The name can have become unusable, for instance empty; the sheet then stays open.
    if (pendingFinalPath_.isEmpty())
        return;
    const QString path = pendingFinalPath_;
    const bool exists = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    if (!exists || sawReplace) {
        _dismissWithResponse(1, path);
        return;
    }
    // A file appeared there after the button was titled.
    QPointer<PLFilenamePromptSheet> self(this);
    const int answer = PLRunAlertPanel(QStringLiteral("A file named \"%1\" already exists in this folder.").arg(QFileInfo(path).fileName()),
                                       QStringLiteral("Overwrite the existing file?"), QStringLiteral("Cancel"),
                                       QStringLiteral("Replace"));
    // Any other answer leaves the sheet open. Its button now reads "Replace", so pressing it again
    // saves without a second question.
    if (answer == 1001 && self)
        self->_dismissWithResponse(1, path);
}

void PLFilenamePromptSheet::cancelButtonUsed()
{
    _dismissWithResponse(0, QString());
}

// Escape and the closing of the dialog both arrive here, and so count as a cancel. QDialog::reject
// is not called, so the rejected and finished signals are not sent from here.
void PLFilenamePromptSheet::reject()
{
    cancelButtonUsed();
}

// The sheet is hidden, stripped of its handler and taken off the list before the handler runs, so
// the handler can open another sheet or find this one gone from openSheets().
void PLFilenamePromptSheet::_dismissWithResponse(int response, const QString& finalPath)
{
    if (!completion_)
        return;   // answered already
    hide();
    Completion c = std::move(completion_);
    completion_ = nullptr;
    hostWindow_ = nullptr;
    removeFromOpen(this);
    c(response, finalPath);
    // Deferred because this usually runs inside a signal of one of the sheet's own buttons. The
    // destructor then finds no handler and reports nothing more.
    deleteLater();
}
