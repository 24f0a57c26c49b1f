/*
 * Turns older project files into converted copies and decides what the open sequence loads. Each
 * converter runs the same chain: prepareTarget picks the name and asks before replacing, readDict
 * loads the old dictionary, a dictionary rule changes it, and writeDict stores the copy. An empty
 * path from a converter means failure, with the reason in the PLError. convertIfNeeded chains the
 * converters, first by extension and then by the "pvn" of the dictionary it has read, and gathers
 * the outcome in one OpenResult.
 */
#include "project/conversion/ProjectConversion.h"

#include "project/conversion/ProjConvB7.h"
#include "project/conversion/ProjConvM5.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/PLSnapshotValue.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kWarningTitle = QStringLiteral("Project Conversion Warning");
const QString kFolderMessage = QStringLiteral(
    "Mirx can't write to the folder this project file is in, so it can't open and convert it.  Please check the "
    "permissions on this folder!");
const QString kExistsMessage = QStringLiteral(
    "Mirx wants to convert your old project file, but a file already exists at that location- are you sure you want "
    "to erase it and save the converted project file over it?");
const QString kUnknownVersionMessage = QStringLiteral(
    "This project file was created by an unrecognized version of Mirx, and can't be opened.  Please open a bug report "
    "(\"Help\" menu->\"Report a bug\").");

// Lets the converters be called without an error object, as their default argument allows.
void setError(PLError* error, qint64 code, const QString& text)
{
    if (error)
        *error = PLError(ProjectConversion::errorDomain(), code, text);
}

// Steps 1-4 of every converter: the target path, or empty (*error set, alerts shown).
QString prepareTarget(const QString& path, const QString& pattern, PLError* error)
{
    if (path.isEmpty()) {
        setError(error, ProjectConversion::ErrorNoPath, QStringLiteral("No project file was given."));
        return {};
    }
    const QString target = ProjectConversion::targetPathForConversion(path, pattern);
    const QFileInfo folder(QFileInfo(path).absolutePath());
    // The target lies in the old file's own folder, so testing that folder covers the copy too.
    // The test comes before the question below, so nobody is asked to replace a file in a folder
    // that can't be written.
    if (!folder.isDir() || !folder.isWritable()) {
        PLRunAlertPanel(kWarningTitle, kFolderMessage, QStringLiteral("Okay!"));
        setError(error, ProjectConversion::ErrorFolderNotWritable, kFolderMessage);
        return {};
    }
    // exists() follows links and is false for a link whose target is gone; isSymLink() catches
    // that case, so such a link isn't replaced without asking.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        // Only the answer 1000 goes on to replace the file; any other counts as declined.
        if (PLRunAlertPanel(kWarningTitle, kExistsMessage, QStringLiteral("Yes"), QStringLiteral("No")) != 1000) {
            setError(error, ProjectConversion::ErrorDeclined,
                     QStringLiteral("The converted copy \"%1\" was not replaced.").arg(QFileInfo(target).fileName()));
            return {};
        }
    }
    return target;
}

std::optional<QVariantMap> readDict(const QString& path, PLError* error)
{
    PLError e;
    const QVariant v = PLPropertyList::readFile(path, &e);
    if (v.typeId() != QMetaType::QVariantMap) {
        // Two failures end up here: a list that was read but has another type at its root, and a
        // file that could not be read, for which the reader's own text is used.
        const QString why = v.isValid() ? QStringLiteral("it does not hold a dictionary") : e.localizedDescription();
        setError(error, ProjectConversion::ErrorUnreadable,
                 QStringLiteral("The project file \"%1\" could not be read: %2.").arg(QFileInfo(path).fileName(), why));
        return std::nullopt;
    }
    return v.toMap();
}

// Step 8: the copy goes to a temporary file beside the target and is renamed into place.
bool writeDict(const QString& target, const QVariantMap& dict, PLError* error)
{
    // Shared by both attempts, so after a failed binary attempt the log and the caller's error
    // describe that one. Failures other than an unsupported value are not retried.
    PLError e;
    if (PLPropertyList::writeFile(target, dict, PLPropertyListFormat::XML, &e))
        return true;
    // An older binary file may hold text XML cannot carry; the binary form keeps it whole.
    if (e.domain == PLPropertyList::errorDomain() && e.code == PLPropertyList::ErrorUnsupportedValue) {
        PLLog("conversion writes %s as a binary list: %s", PLLogBoundedPath(target).constData(),
              qPrintable(e.localizedDescription()));
        if (PLPropertyList::writeFile(target, dict, PLPropertyListFormat::Binary, &e))
            return true;
    }
    PLLog("ERR: conversion could not write %s: %s", PLLogBoundedPath(target).constData(),
          qPrintable(e.localizedDescription()));
    setError(error, ProjectConversion::ErrorWriteFailed,
             QStringLiteral("The converted copy \"%1\" could not be written: %2.")
                 .arg(QFileInfo(target).fileName(), e.localizedDescription()));
    return false;
}

} // namespace

const QString& ProjectConversion::errorDomain()
{
    static const QString d = QStringLiteral("ProjectConversion");
    return d;
}

QString ProjectConversion::targetPathForConversion(const QString& oldPath, const QString& pattern)
{
    if (oldPath.isEmpty())
        return {};
    const QFileInfo fi(oldPath);
    // Only the last extension is removed: "/a/show.v2.mirx" with "%1-b8.mirx5" gives
    // "/a/show.v2-b8.mirx5". Folder and name go into one arg() call, so a "%2" in the folder name
    // is not taken for a placeholder.
    return QStringLiteral("%1/%2").arg(fi.absolutePath(), pattern.arg(fi.completeBaseName()));
}

// ---------------------------------------------------------------- file converters

QString ProjectConversion::_convertOldMidiChProjectFile(const QString& path, PLError* error)
{
    // Runs before the old file is read, but only settles the name and the user's consent; an
    // existing copy stays in place until writeDict.
    const QString target = prepareTarget(path, QString::fromLatin1(kOldMidiPattern), error);
    if (target.isEmpty())
        return {};
    const auto old = readDict(path, error);
    if (!old)
        return {};
    if (!writeDict(target, convertOldMidiChDict(*old), error))
        return {};
    PLLog("converted old MIDI channel addressing: %s", PLLogBoundedPath(target).constData());
    return target;
}

QString ProjectConversion::_convertM5ProjectFile(const QString& path, PLError* error)
{
    const QString target = prepareTarget(path, QString::fromLatin1(kM5Pattern), error);
    if (target.isEmpty())
        return {};
    auto dict = readDict(path, error);
    if (!dict)
        return {};
    // Changes the dictionary in place, which is why dict is not const here.
    ProjConvM5::convertM5ProjectDict(*dict, ProjConvContext::current());
    if (!writeDict(target, *dict, error))
        return {};
    PLLog("converted version-5 project: %s", PLLogBoundedPath(target).constData());
    return target;
}

QString ProjectConversion::_convertB7ProjectFile(const QString& path, PLError* error, std::optional<bool> convertChains)
{
    const QString target = prepareTarget(path, QString::fromLatin1(kB7Pattern), error);
    if (target.isEmpty())
        return {};
    // A value given by the caller suppresses the question.
    if (!convertChains) {
        const int answer = PLRunAlertPanel(
            QStringLiteral("Convert Layer Chains to Assets?"),
            QStringLiteral("This project file contains saved layer chains- global resources created with the old "
                           "version of Mirx.\r\rWould you like to convert them to assets in the new version of Mirx?  "
                           "This may overwrite assets you've already made or modified in the new version- you should "
                           "probably only do this once!"),
            QStringLiteral("No"), QStringLiteral("Convert them!"));
        // The reverse of the test in prepareTarget: "No" is the first button here, so 1000 leaves
        // the chains alone.
        convertChains = answer != 1000;
    }
    const auto old = readDict(path, error);
    if (!old)
        return {};
    const ProjConvContext ctx = ProjConvContext::current();
    const QVariantMap converted = ProjConvB7::convertB7ProjectDict(*old, ctx);
    // Taken from the old dictionary, not the converted one. A missing key gives an empty list, and
    // nothing is imported.
    const QVariantList chains = old->value(QStringLiteral("layerChainManagerSnapshot")).toList();
    if (*convertChains && !chains.isEmpty())
        ProjConvB7::importLayerChains(chains, ctx);
    if (!writeDict(target, converted, error))
        return {};
    PLLog("converted beta-7 project: %s", PLLogBoundedPath(target).constData());
    return target;
}

// ---------------------------------------------------------------- the open sequence's decision

ProjectConversion::OpenResult ProjectConversion::convertIfNeeded(const QString& path, bool presentAsNewProject)
{
    OpenResult r;
    // Returns r as filled so far, so flags set earlier, such as dropWorkspaceSnapshot, survive a
    // failure. projectDict is still empty then, because it is assigned only just before the
    // successful returns.
    const auto fail = [&](const QString& text, bool shown) {
        r.error = text;
        r.alertShown = shown;
        return r;
    };
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext != QStringLiteral("mirx") && ext != QStringLiteral("mirx5") && ext != QStringLiteral("mirx6")) {
        const QString message = QStringLiteral("This file doesn't appear to be a Mirx6 project file.");
        PLRunAlertPanel(QStringLiteral("Not a project"), message, QStringLiteral("Sorry!"));
        r.dropWorkspaceSnapshot = true;
        return fail(message, true);
    }

    // Step 9, by extension.
    PLError e;
    // Stays empty when no path has been settled by extension, as with presentAsNewProject.
    QString open;
    if (!presentAsNewProject) {
        if (ext == QStringLiteral("mirx6")) {
            open = path;
        } else {
            r.dropWorkspaceSnapshot = true;
            // Beta-7 files take two steps: "show.mirx" becomes "show-b8.mirx5", then
            // "show-b8-updated.mirx6". A "show.mirx5" goes straight to "show-updated.mirx6". If
            // the first step fails, the second is skipped and e keeps the first step's reason.
            QString m5Input = path;
            if (ext == QStringLiteral("mirx"))
                m5Input = _convertB7ProjectFile(path, &e);
            if (!m5Input.isEmpty())
                open = _convertM5ProjectFile(m5Input, &e);
            // These two codes are the ones prepareTarget sets after showing a panel; for other
            // errors the caller still has to tell the user.
            if (open.isEmpty())
                return fail(e.localizedDescription(), e.code == ErrorFolderNotWritable || e.code == ErrorDeclined);
            r.converted = true;
        }
    }

    // Step 10: read.
    const QString first = open.isEmpty() ? path : open;
    auto dict = readDict(first, &e);
    if (!dict)
        return fail(e.localizedDescription(), false);

    // Step 11, by "pvn".
    const QVariant pvnValue = dict->value(QStringLiteral("pvn"));
    // Empty for a missing "pvn", and an empty optional compares unequal to any number. The
    // isValid() test below therefore lets a missing key through to conversion, while a value other
    // than 1 or 2 is refused.
    std::optional<qint64> pvn;
    if (pvnValue.isValid())
        pvn = PLSnapshotValue::integer(pvnValue);
    if (pvnValue.isValid() && pvn != kCurrentVersion && pvn != 1) {
        PLRunAlertPanel(kWarningTitle, kUnknownVersionMessage, QStringLiteral("Sorry!"));
        r.converted = false;
        return fail(kUnknownVersionMessage, true);
    }
    if (pvn != kCurrentVersion) {
        // Only 1 or a missing "pvn" gets this far, and one converter runs: "show.mirx6" without
        // "pvn" is copied to "show-updated.mirx5".
        const QString copy = pvn == 1 ? _convertM5ProjectFile(first, &e) : _convertOldMidiChProjectFile(first, &e);
        if (copy.isEmpty()) {
            // Loaded unconverted and unsaved.
            r.error = e.localizedDescription();
            r.alertShown = e.code == ErrorFolderNotWritable || e.code == ErrorDeclined;
            // Goes back to the given file, since first may be a copy made by extension. The
            // refusal is stored in r.error beforehand because e is reused here. On this route both
            // error and projectDict are set, so a caller must judge by projectDict whether there
            // is something to load.
            dict = readDict(path, &e);
            if (!dict)
                return fail(e.localizedDescription(), false);
            r.projectPath.clear();
            r.readPath = path;
            r.converted = false;
            r.projectDict = dict;
            return r;
        }
        // Reads the copy back, so what is loaded is what was written to disk.
        dict = readDict(copy, &e);
        if (!dict)
            return fail(e.localizedDescription(), false);
        open = copy;
        r.converted = true;
    }
    r.projectPath = open;
    // With presentAsNewProject and "pvn" 2, open is still empty: projectPath stays empty while
    // readPath names the given file.
    r.readPath = open.isEmpty() ? path : open;
    r.projectDict = dict;
    return r;
}
