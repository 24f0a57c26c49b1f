// Feeds arbitrary bytes as a project file: read as a property list, put through the conversions
// of older projects (MIDI channels numbered from 0, version-5 files) and opened by the file
// manager, which converts by extension and format number and hands each section to its owner.
// The conversions give what they promise ("pvn", the moved sections), every section an owner
// gets is a dictionary, and opening a file never writes it.
#include "bench/fuzz/FuzzSupport.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "project/ProjectFileManager.h"
#include "project/conversion/ProjConvM5.h"
#include "project/conversion/ProjectConversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

namespace {
const ProjConvContext& context()
{
    static const ProjConvContext ctx = [] {
        ProjConvContext c;
        const QSet<QString> modes{QStringLiteral("Addition.metal"), QStringLiteral("SourceAtop.metal"),
                                  QStringLiteral("Multiply.metal"), QStringLiteral("Screen")};
        c.compModeAssetNamed = [modes](const QString& n) -> std::optional<QString> {
            return modes.contains(n) ? std::optional<QString>(n) : std::nullopt;
        };
        c.updateWindowSnapDict = [](QVariantMap& wind) {
            if (wind.contains(QStringLiteral("frm")) && !wind.contains(QStringLiteral("tlFrm")))
                wind.insert(QStringLiteral("tlFrm"), wind.take(QStringLiteral("frm")));
        };
        return c;
    }();
    return ctx;
}

bool isDict(const QVariant& v) { return v.typeId() == QMetaType::QVariantMap; }

// A file converter as the open sequence calls it: the old file in, a copy beside it out.
QString convertFile(const QString& path, const char* pattern, bool oldMidi)
{
    const QVariant read = PLPropertyList::readFile(path);
    if (!isDict(read))
        return {};
    QVariantMap dict = read.toMap();
    if (oldMidi) {
        dict = ProjectConversion::convertOldMidiChDict(dict);
    } else {
        ProjConvM5::convertM5ProjectDict(dict, context());
        fuzz::check(dict.value(QStringLiteral("pvn")).toLongLong() == 2);
    }
    const QFileInfo old(path);
    const QString target = old.dir().filePath(QString::fromLatin1(pattern).arg(old.completeBaseName()));
    return PLPropertyList::writeFile(target, dict, PLPropertyListFormat::XML) ? target : QString();
}

ProjectFileManager::Parts parts()
{
    ProjectFileManager::Parts p;
    p.workspaceExists = [] { return true; };
    const auto section = [](const QVariantMap& m) { (void)ProjectFileManager::unreadableParts({{QStringLiteral("_prsts"), m}}); };
    p.loadPresets = section;
    p.loadVideoInputs = section;
    p.loadPages = section;
    p.presetExists = [](const QString& name) { return !name.isEmpty(); };
    p.triggerPresetNamed = [](const QString& name) { fuzz::check(!name.isEmpty()); };
    p.triggerWorkspaceSnapshot = [](const QVariantMap&) {};
    p.convertM5ProjectFile = [](const QString& path) { return convertFile(path, ProjectConversion::kM5Pattern, false); };
    p.convertOldMidiChProjectFile = [](const QString& path) {
        return convertFile(path, ProjectConversion::kOldMidiPattern, true);
    };
    return p;
}

struct Workspace {
    Workspace()
    {
        static int argc = 1;
        static char name[] = "fuzz_project";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        fuzz::check(dir.isValid());
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("Defaults.plist")));
        manager = std::make_unique<ProjectFileManager>(defaults.get());
        manager->setParts(parts());
    }
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<ProjectFileManager> manager;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    const QByteArray in = fuzz::bytes(data, size);
    const QVariant stored = PLPropertyList::read(in);
    if (isDict(stored)) {
        const QVariantMap root = stored.toMap();
        (void)ProjectFileManager::unreadableParts(root);
        const QVariantMap midi = ProjectConversion::convertOldMidiChDict(root);
        fuzz::check(midi.value(QStringLiteral("pvn")).toLongLong() == 1);
        for (const char* key : {"prsts", "vidins", "projPages"})
            fuzz::check(!midi.contains(QLatin1String(key)));
        QVariantMap m5 = midi;
        ProjConvM5::convertM5ProjectDict(m5, context());
        (void)ProjectFileManager::unreadableParts(m5);
    }

    // The open sequence, by each extension in turn of the inputs (the name picks the converters).
    static Workspace w;
    static const char* const kExtensions[] = {"mirx6", "mirx5", "mirx"};
    const QString path = w.dir.filePath(QStringLiteral("Show.%1").arg(QLatin1String(kExtensions[size % 3])));
    {
        QFile f(path);
        fuzz::check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(in) == in.size());
    }
    w.manager->openPath(path);
    QFile f(path);
    fuzz::check(f.open(QIODevice::ReadOnly) && f.readAll() == in);
    return 0;
}
