/*
 * Turns a selection of files into display texts and switch states, and keeps one set of texts
 * behind a mutex. describe is static and stores nothing: texts reach the getters only through set
 * or setDescription. Each getter locks for itself and returns a copy, so two calls in a row can
 * fall on either side of a set and give texts of different selections.
 */
#include "browser/inspectors/FileInspFields.h"

namespace {
QString orPlaceholder(const QString& text, const char* placeholder)
{
    return text.isEmpty() ? QString::fromUtf8(placeholder) : text;
}
} // namespace

FileInspFields::Described FileInspFields::describe(const QList<PLFilePtr>& files)
{
    Described d;
    if (files.size() == 1) {
        const auto& f = files.first();
        d.texts.description = orPlaceholder(f->fileDescription(), "<Enter Custom Description Text Here>");
        d.texts.title = orPlaceholder(f->fileName(), "<No fileName>");
        // A clip is shown by the path of its media file, other types by their own path.
        d.texts.path = orPlaceholder(f->type() == PLFile::typeClip ? f->mediaFilePath() : f->filePath(), "<No filePath>");
        d.texts.info = orPlaceholder(f->fileInfo(), "<No File Info>");
        // The switch stands for "may be edited", so a locked file gives Off.
        d.lockedState = f->isLocked() ? Off : On;
        d.revertSettingsState = f->revertOnEject() ? On : Off;
        return d;
    }
    const bool locked = files.first()->isLocked();
    const bool reverts = files.first()->revertOnEject();
    d.lockedState = locked ? Off : On;
    d.revertSettingsState = reverts ? On : Off;
    // Each file is compared with the first, and a later match doesn't undo a difference: locked,
    // unlocked, locked gives Mixed.
    for (const auto& f : files) {
        if (f->isLocked() != locked)
            d.lockedState = Mixed;
        if (f->revertOnEject() != reverts)
            d.revertSettingsState = Mixed;
    }
    d.texts.description = d.texts.title = d.texts.path = QStringLiteral("Multiple Files");
    d.texts.info = QStringLiteral("%1 Files").arg(files.size());
    return d;
}

void FileInspFields::set(const Texts& texts)
{
    std::lock_guard lock(lock_);
    texts_ = texts;
}

void FileInspFields::setDescription(const QString& description)
{
    std::lock_guard lock(lock_);
    texts_.description = description;
}

QString FileInspFields::description() const
{
    std::lock_guard lock(lock_);
    return texts_.description;
}

QString FileInspFields::title() const
{
    std::lock_guard lock(lock_);
    return texts_.title;
}

QString FileInspFields::path() const
{
    std::lock_guard lock(lock_);
    return texts_.path;
}

QString FileInspFields::info() const
{
    std::lock_guard lock(lock_);
    return texts_.info;
}
