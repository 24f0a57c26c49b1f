/*
 * Keeps colour themes as files and moves them between disk, the "colors" default and the live
 * colours of the registered families. Loading writes the decoded theme into "colors" and then
 * merges that default into the families; saving goes the other way, from the families into
 * "colors" and from there to the file. The current title and the last selected one are kept apart,
 * and the latter is also written to the defaults. loadThemeWithTitle() changes neither, so its
 * callers set them. Optional callbacks tell the owner about changed titles and applied colours.
 */
#include "prefs/models/M6ThemeStore.h"

#include "prefs/models/M6ThemeFile.h"

#include "app/services/TheApplication.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/additions/CollectionAdditions.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {
const QString kColors = QStringLiteral("colors");
const QString kColorTheme = QStringLiteral("colorTheme");
const QString kStandard = QString::fromLatin1(M6ThemeFile::kStandardThemeTitle);
const QString kSuffix = QString::fromLatin1(M6ThemeFile::kExtension);

QString fileName(const QString& title)
{
    return title + QLatin1Char('.') + kSuffix;
}

// The theme file's title: its name without the extension.
QString titleOfPath(const QString& path)
{
    // Only the last suffix goes, so "My.Theme.mirxcolors" gives "My.Theme" and this undoes
    // fileName().
    return QFileInfo(path).completeBaseName();
}
} // namespace

M6ThemeStore::Folders M6ThemeStore::standardFolders()
{
    return {PLResourcesFolder(), TheApplication::customUserPath(), PLInstalledSupportFolder(QStringLiteral("themes"))};
}

// Both titles start at the standard theme and no colours are loaded yet. A themes folder that
// can't be made is logged but doesn't stop construction.
M6ThemeStore::M6ThemeStore(UserDefaults& defaults, Folders folders, QList<M6ThemeFamily> families)
    : defaults_(defaults), folders_(std::move(folders)), families_(std::move(families)),
      currentTitle_(kStandard), lastSelectedThemeTitle_(kStandard)
{
    // Made under the user's umask: a world-writable folder would let others plant themes.
    if (!QDir().mkpath(themesFolder()))
        PLLog("\t\terr: couldn't make the themes folder %s", qPrintable(themesFolder()));
}

QString M6ThemeStore::themesFolder() const
{
    // Cleaned because deleteCurrentTheme() compares this text with a file's folder; a doubled or
    // trailing slash would make them differ.
    return QDir::cleanPath(folders_.user + QStringLiteral("/themes"));
}

QString M6ThemeStore::userThemePath(const QString& title) const
{
    return themesFolder() + QLatin1Char('/') + fileName(title);
}

QString M6ThemeStore::pathForThemeTitled(const QString& title) const
{
    // Titles are checked before a path is built, so "../x" can't reach outside the folders.
    if (!M6ThemeFile::isAcceptableTitle(title))
        return {};
    // The order decides between files of one title: the resources win over the user's folder, and
    // that over the installed themes. Folders that aren't set give empty entries, which are
    // skipped.
    const QString candidates[] = {
        folders_.resources.isEmpty() ? QString() : QDir::cleanPath(folders_.resources + QLatin1Char('/') + fileName(title)),
        userThemePath(title),
        folders_.system.isEmpty() ? QString() : QDir::cleanPath(folders_.system + QLatin1Char('/') + fileName(title)),
    };
    for (const QString& path : candidates) {
        if (!path.isEmpty() && QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QVariantMap M6ThemeStore::defaultThemeDict() const
{
    // The factory file wins once it reads; the built-in colours stand in while it doesn't.
    static std::optional<QVariantMap> fromFile;
    // The static value is shared by the stores of the process. Once a file has been read it stays
    // for the rest of the run; until then each call tries again.
    if (!fromFile) {
        const QString path = folders_.resources.isEmpty()
                                 ? QString()
                                 : QDir::cleanPath(folders_.resources + QLatin1Char('/') + fileName(kStandard));
        if (!path.isEmpty() && QFileInfo(path).isFile())
            fromFile = readTheme(path);
    }
    if (fromFile)
        return *fromFile;
    QVariantMap theme;
    for (const QString& key : M6ThemeFile::familyKeys()) {
        const QVariantMap dict = ThemeColorStore::defaultColorsDictForKey(key);
        // Families without built-in colours are left out, so the result may hold fewer keys than
        // familyKeys().
        if (!dict.isEmpty())
            theme.insert(key, dict);
    }
    return theme;
}

QVariantMap M6ThemeStore::defaultColorsDictForKey(const QString& key) const
{
    return defaultThemeDict().value(key).toMap();
}

QStringList M6ThemeStore::allThemeTitles() const
{
    QStringList titles{kStandard};
    for (const QString& folder : {themesFolder(), folders_.system}) {
        if (folder.isEmpty())
            continue;
        // Dot files are listed but fall out at the title check below.
        const QFileInfoList entries = QDir(folder).entryInfoList({QStringLiteral("*.") + kSuffix}, QDir::Files | QDir::Hidden);
        for (const QFileInfo& entry : entries) {
            const QString title = entry.completeBaseName();
            // The user's folder is read first, and a title found in both folders is listed once.
            if (M6ThemeFile::isAcceptableTitle(title) && !titles.contains(title))
                titles.append(title);
        }
    }
    // The standard theme is sorted along with the rest, so a theme called "Amber" comes before it.
    if (titles.size() > 1)
        std::sort(titles.begin(), titles.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return titles;
}

QString M6ThemeStore::uniqueTitleForString(const QString& title) const
{
    return generateUniqueFileName(title, allThemeTitles());
}

QString M6ThemeStore::generateUniqueFileName(const QString& name, const QStringList& existingNames)
{
    // The greedy first group keeps a space before the bracket: "Sky (2)" is followed by "Sky (3)",
    // while "Sky(2)" is followed by "Sky(3)".
    static const QRegularExpression numbered(QStringLiteral("^(.+)\\s*\\((\\d+)\\)$"));
    QString candidate = name;
    // With "Sky" and "Sky(2)" taken, "Sky" first becomes "Sky(2)", then matches the pattern and
    // becomes "Sky(3)", which is free. Names are compared with case.
    while (existingNames.contains(candidate)) {
        QString base;
        qulonglong number = 2;
        const QRegularExpressionMatch m = numbered.match(candidate);
        bool ok = false;
        const qulonglong found = m.hasMatch() ? m.captured(2).toULongLong(&ok) : 0;
        // A number too large for 64 bits, or the largest one that fits, can't be raised; such a
        // name is treated as unnumbered and gets "(2)" added.
        if (ok && found < std::numeric_limits<qulonglong>::max()) {
            base = m.captured(1);
            number = found + 1;
        } else {
            const QFileInfo info(candidate);
            // A suffix is dropped before numbering: "Sky.v1" becomes "Sky(2)".
            base = info.suffix().isEmpty() ? candidate : candidate.left(candidate.size() - info.suffix().size() - 1);
        }
        candidate = QStringLiteral("%1(%2)").arg(base).arg(number);
    }
    return candidate;
}

void M6ThemeStore::updateLastSelectedThemeTitleTo(const QString& title)
{
    // An empty title means the standard theme. currentTitle_ isn't touched, so callers that change
    // the theme set both.
    lastSelectedThemeTitle_ = title.isEmpty() ? kStandard : title;
    defaults_.setObject(lastSelectedThemeTitle_, kColorTheme);
    defaults_.synchronize();
}

std::optional<QVariantMap> M6ThemeStore::readTheme(const QString& path) const
{
    QFile file(path);
    // A file that can't be opened gives no theme and no log line; one that is refused is logged
    // with its reason.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    PLError error;
    auto theme = M6ThemeFile::decode(file.readAll(), &error);
    if (!theme)
        PLLog("\t\ttheme file refused: %s (%s)", qPrintable(path), qPrintable(error.localizedDescription()));
    return theme;
}

bool M6ThemeStore::loadThemeWithTitle(const QString& title)
{
    if (title.isEmpty())
        return false;
    PLLog("\t\tloading theme: %s", qPrintable(title));
    std::optional<QVariantMap> theme;
    const QString path = pathForThemeTitled(title);
    // The built-in colours stand in only when no file is found for the standard title. A file that
    // is found but refused ends the load.
    if (!path.isEmpty())
        theme = readTheme(path);
    else if (title == kStandard)
        theme = defaultThemeDict();
    if (!theme)
        return false;
    // The decoded theme is encoded afresh, so "colors" holds the known families only and not the
    // file's own bytes. Up to here nothing has changed, and a failed load leaves the defaults and
    // the live colours as they were.
    const QByteArray data = M6ThemeFile::encode(*theme);
    if (data.isEmpty())
        return false;
    defaults_.registerDefaults({{kColors, data}});
    defaults_.setObject(data, kColors);
    // Reads "colors" back, so it must come after the default is set.
    revertCurrentTheme();
    editorDirtyState_ = false;
    if (onApplied)
        onApplied();
    return true;
}

void M6ThemeStore::mergeFamily(const QString& key, const QVariantMap& stored)
{
    for (const M6ThemeFamily& family : families_) {
        // Families that can't be both read and set are skipped. There is no early exit, so several
        // owners registered under one key are each updated.
        if (family.key != key || !family.live || !family.setLive)
            continue;
        QVariantMap live = family.live();
        // The theme is added to a copy of the live dictionary, and setLive() is what brings the
        // result to the owner.
        recursivelyAddThisDict(live, stored);
        family.setLive(live);
    }
}

bool M6ThemeStore::revertCurrentTheme()
{
    const QVariant stored = defaults_.objectForKey(kColors);
    if (!stored.isValid())
        return false;
    // A missing or refused default returns before ignoreColorChangeNotifications_ is raised, so
    // the flag can't be left on.
    const auto theme = M6ThemeFile::decode(stored.toByteArray());
    if (!theme)
        return false;
    // Owners whose setters post their own redraw must not read as edits either.
    ignoreColorChangeNotifications_ = true;
    auto entry = [&](const char* key) { return theme->value(QString::fromLatin1(key)); };
    for (const char* key : {"buttonColorDict", "inspectorObjectColorDict", "objectChainColorDict", "windowColorDict",
                            "sliderColorDict", "levelViewColorDict", "aaColorDict", "dlColorDict", "mediaBinColorDict",
                            "stickyColorDict", "controlSurfaceViewColorDict", "compQuadColorDict"}) {
        // A family the theme lacks gives an invalid value and keeps its live colours.
        if (entry(key).isValid())
            mergeFamily(QString::fromLatin1(key), entry(key).toMap());
    }
    const QVariant waveform = entry("waveformColorDict");
    if (waveform.isValid()) {
        QVariantMap copy = waveform.toMap();
        // Themes without the two level colours borrow them: levelFill from division,
        // levelSelectedFill from currentTime. Colours the theme does hold are not overwritten.
        if (!copy.contains(QStringLiteral("levelFill")) && copy.contains(QStringLiteral("division")))
            copy.insert(QStringLiteral("levelFill"), copy.value(QStringLiteral("division")));
        if (!copy.contains(QStringLiteral("levelSelectedFill")) && copy.contains(QStringLiteral("currentTime")))
            copy.insert(QStringLiteral("levelSelectedFill"), copy.value(QStringLiteral("currentTime")));
        mergeFamily(QStringLiteral("waveformColorDict"), copy);
    }
    const QVariant steps = entry("stepSequencerColorDict");
    if (steps.isValid()) {
        mergeFamily(QStringLiteral("stepSequencerColorDict"), steps.toMap());
    } else {
        PLLog("\t\tloading LFO colors for the step sequencer from v5 theme");
        // Starts from the waveform family as stored, without the level colours borrowed above. Its
        // handleFill, when there, is used for six fills of the step sequencer; without a waveform
        // family the map is empty.
        QVariantMap copy = waveform.toMap();
        if (copy.contains(QStringLiteral("handleFill"))) {
            const QVariant fill = copy.value(QStringLiteral("handleFill"));
            for (const char* key : {"floatFill", "indexFill", "boolFill", "floatLevelFill", "indexLevelFill", "boolLevelFill"})
                copy.insert(QString::fromLatin1(key), fill);
        }
        mergeFamily(QStringLiteral("stepSequencerColorDict"), copy);
    }

    // Posted only after the last family is merged, so that no view redraws with a mix of old and
    // new colours, and while change notifications are still ignored.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const char* name : RedrawNotifications::kThemeAppliedOrder)
        center.post(QString::fromLatin1(name));
    // A theme also carries the data looper's colours, so its views redraw last.
    center.post(QString::fromLatin1(RedrawNotifications::kDR));
    // Both flags are settled before onApplied runs, so its handler sees an unedited theme and
    // later colour changes count as edits again.
    editorDirtyState_ = false;
    ignoreColorChangeNotifications_ = false;
    if (onApplied)
        onApplied();
    return true;
}

bool M6ThemeStore::pushCurrentThemeToPrefs()
{
    QVariantMap theme;
    for (const QString& key : M6ThemeFile::familyKeys()) {
        for (const M6ThemeFamily& family : families_) {
            // Goes by the family keys, so a registered family with an unknown key is not stored.
            // Where two share a key, the later one's colours are kept.
            if (family.key == key && family.live)
                theme.insert(key, family.live());
        }
    }
    const QByteArray data = M6ThemeFile::encode(theme);
    // Checked before the defaults are written, so a failed encoding leaves the earlier "colors" in
    // place.
    if (data.isEmpty()) {
        PLLog("\terr: couldn't encode color data");
        return false;
    }
    defaults_.registerDefaults({{kColors, data}});
    defaults_.setObject(data, kColors);
    defaults_.synchronize();
    return true;
}

bool M6ThemeStore::writeCurrentThemeToDiskAtPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    // The title comes from the path alone, and it becomes the current title once the file is
    // written.
    const QString title = titleOfPath(path);
    if (title == kStandard) {
        PLLog("\t\tcan not overwrite default theme");
        return false;
    }
    // Storing the live colours comes before the file is opened, so "colors" is up to date even
    // when the write below fails.
    if (!M6ThemeFile::isAcceptableTitle(title) || !pushCurrentThemeToPrefs())
        return false;
    // QSaveFile replaces the target only on commit(), so a failed write leaves an earlier file
    // whole. The bytes come from the default just stored, which keeps file and default equal.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(defaults_.dataForKey(kColors)) < 0 || !file.commit())
        return false;
    updateLastSelectedThemeTitleTo(title);
    currentTitle_ = title;
    titlesChanged();
    editorDirtyState_ = false;
    if (onApplied)
        onApplied();
    return true;
}

bool M6ThemeStore::saveCurrentThemeToDiskAs(const QString& title)
{
    // Needed before the path is built: from "a/b" the path would end in "b.mirxcolors", and the
    // later check would see only the harmless "b".
    if (!M6ThemeFile::isAcceptableTitle(title))
        return false;
    return writeCurrentThemeToDiskAtPath(userThemePath(title));
}

bool M6ThemeStore::saveCurrentThemeToDisk()
{
    if (currentTitle_ == kStandard) {
        PLLog("\t\tcan not overwrite default theme");
        return false;
    }
    // The save goes to the user's folder. For an installed theme this makes a user copy, which
    // pathForThemeTitled() finds first from then on.
    return saveCurrentThemeToDiskAs(currentTitle_);
}

bool M6ThemeStore::duplicatedCurrentTheme()
{
    // For the standard theme this gives "Standard Theme(2)" when that is free.
    const QString title = uniqueTitleForString(currentTitle_);
    if (!M6ThemeFile::isAcceptableTitle(title))
        return false;
    const QString from = pathForCurrentTheme();
    bool copied = false;
    if (!from.isEmpty()) {
        // Copies the file and not the live colours, so unsaved edits are not carried over and the
        // load at the end replaces them. QFile::copy() doesn't overwrite an existing file.
        copied = QFile::copy(from, userThemePath(title));
    } else if (currentTitle_ == kStandard) {
        // The standard theme may have no file; its built-in colours are then written out as one.
        QSaveFile file(userThemePath(title));
        copied = file.open(QIODevice::WriteOnly) && file.write(M6ThemeFile::encode(defaultThemeDict())) >= 0 && file.commit();
    }
    if (!copied)
        return false;
    // Both titles are set before loading, as loadThemeWithTitle() leaves them alone. If that load
    // fails, the copy and its title stay.
    currentTitle_ = title;
    updateLastSelectedThemeTitleTo(title);
    titlesChanged();
    return loadThemeWithTitle(title);
}

bool M6ThemeStore::importThemeFromPath(const QString& path)
{
    // Cleared first, so an empty text afterwards means that this import wasn't refused.
    lastImportRefusal_.clear();
    const auto refuse = [this](const QString& why) {
        lastImportRefusal_ = why;
        return false;
    };
    if (path.isEmpty())
        return refuse(QStringLiteral("No file was given."));
    const QFileInfo info(path);
    if (!info.exists()) {
        PLLog("\t\tno file at path %s", qPrintable(path));
        return refuse(QStringLiteral("There is no file there."));
    }
    // Compared with case, so a file ending in ".MIRXCOLORS" is refused.
    if (info.suffix() != kSuffix) {
        PLLog("\t\tfile was not a mirx theme");
        return refuse(QStringLiteral("It is not a theme file: theme files end in “.%1”.").arg(kSuffix));
    }
    const QString user = QDir::cleanPath(folders_.user);
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    // Covers the whole user folder, not just its themes. The added slash keeps a neighbour apart:
    // with "/u/data" as the folder, "/u/data2/x.mirxcolors" may still be imported.
    if (absolute == user || absolute.startsWith(user + QLatin1Char('/'))) {
        PLLog("\t\ttheme files already in folder");
        return refuse(QStringLiteral("It is already in the themes folder."));
    }
    // Only a file that reads as a theme comes in, so the pop-up never lists one that can't load.
    if (!M6ThemeFile::isAcceptableTitle(info.completeBaseName()))
        return refuse(QStringLiteral("Its name can't be used as a theme title."));
    if (!readTheme(absolute))
        return refuse(QStringLiteral("It is not a theme that can be read: the file is damaged or of another kind."));
    // A second import of "Sky" is stored as "Sky(2)". The imported theme is neither selected nor
    // loaded here; lastImportedTitle_ tells the caller which it was.
    const QString title = uniqueTitleForString(info.completeBaseName());
    const bool copied = QFile::copy(absolute, userThemePath(title));
    if (copied)
        lastImportedTitle_ = title;
    else
        lastImportRefusal_ = QStringLiteral("It could not be copied into the themes folder.");
    titlesChanged();
    return copied;
}

bool M6ThemeStore::renameCurrentThemeToTitle(const QString& title)
{
    if (title.isEmpty())
        return false;
    if (currentTitle_ == kStandard) {
        PLLog("\t\tcan not rename default theme");
        return false;
    }
    // The factory title is reserved, as a file using it would be taken for the standard theme.
    if (!M6ThemeFile::isAcceptableTitle(title) || title == kStandard)
        return false;
    const QString from = pathForCurrentTheme();
    // QFile::rename() fails when the target exists, so another theme is never replaced. Listeners
    // are told on failure too, and the old title stays current.
    if (from.isEmpty() || !QFile::rename(from, userThemePath(title))) {
        titlesChanged();
        return false;
    }
    currentTitle_ = title;
    updateLastSelectedThemeTitleTo(title);
    titlesChanged();
    return true;
}

bool M6ThemeStore::deleteCurrentTheme()
{
    // The pop-up's first item is always the factory theme.
    if (currentTitle_ == kStandard) {
        PLLog("\t\tcan not delete theme");
        return false;
    }
    const QString path = pathForCurrentTheme();
    // Only the user's own files go; bundle and installed themes are not ours to remove.
    const bool trashed = !path.isEmpty() && QFileInfo(path).absolutePath() == themesFolder() && PLMoveToTrash(path);
    // Sent whether or not the file went; on failure the current title and colours stay.
    titlesChanged();
    if (!trashed)
        return false;
    // The titles and the alert flag are set before the selection moves, so code run by
    // onSelectFirstTheme() already sees the standard theme as current. Without that callback the
    // theme is loaded directly.
    currentTitle_ = kStandard;
    updateLastSelectedThemeTitleTo(currentTitle_);
    skipNextSaveChangesAlert_ = true;
    if (onSelectFirstTheme)
        onSelectFirstTheme();
    else
        loadThemeWithTitle(kStandard);
    editorDirtyState_ = false;
    if (onApplied)
        onApplied();
    return true;
}

void M6ThemeStore::titlesChanged()
{
    if (onTitlesChanged)
        onTitlesChanged();
}
