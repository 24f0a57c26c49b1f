/*
 * Prepares the application's settings, folders and fonts, and gives class-level answers to the
 * rest of the program. load() carries over older settings, and initialize() then marks address
 * nodes, loads fonts and creates the folders; each does its work once per process. Folder settings
 * are stored with "~" and expanded on reading, and the first read writes the default. The
 * uninspect methods each pass a list of class names to one shared seam, while hardware learn and
 * the lock screen are forwarded to their own classes.
 */
#include "app/services/TheApplication.h"

#include "app/services/ApplicationSeams.h"
#include "app/services/LockScreenController.h"
#include "control/routing/PLHardwareLearn.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLNetwork.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QNetworkInterface>
#include <QSet>
#include <QStandardPaths>

#include <atomic>
#include <mutex>

namespace {

const QString kPortedKey = QStringLiteral("PortedM5Prefs");
const QString kUserPathKey = QStringLiteral("UserPath");
const QString kRecordingKey = QStringLiteral("PLCaptureDefaultDestination");

// A font larger than this is not a font we ship.
constexpr qint64 kMaxFontBytes = qint64(64) << 20;

std::mutex gDomainLock;
QString gWebDomain;   // under gDomainLock


// The names are handed on in this order; callers that need fewer must work on a copy, since the
// list is shared.
const QStringList& lowLevelUIItemClasses()
{
    static const QStringList list = {
        QStringLiteral("SliderUIObject"), QStringLiteral("ButtonUIObject"),
        QStringLiteral("PopUpButtonUIObject"), QStringLiteral("LocalPresetUIObject"),
        QStringLiteral("ColorWheel"), QStringLiteral("ColorUI"),
        QStringLiteral("StringElementTextField"), QStringLiteral("MultiButtonGroup"),
        QStringLiteral("MultiSliderGroup"), QStringLiteral("BoolNodeReceiver"),
        QStringLiteral("FloatNodeReceiver"), QStringLiteral("StringNodeReceiver"),
        QStringLiteral("ColorNodeReceiver"), QStringLiteral("PLWaveform"),
        QStringLiteral("CompositeeQuadVertex"), QStringLiteral("CSExpression"),
        QStringLiteral("MIDISender"), QStringLiteral("OSCSender"), QStringLiteral("DMXSender"),
        QStringLiteral("CSPositionElement"), QStringLiteral("FileElementIOController"),
    };
    return list;
}

// The "~" form of a path under the home folder, so a stored folder survives a moved home.
QString abbreviateWithTilde(const QString& path)
{
    const QString home = QDir::homePath();
    // With no usable home folder the path is kept whole, because "~" would say nothing.
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    // Comparing with the slash keeps a sibling folder out: with home /home/user,
    // /home/user/Movies/ becomes ~/Movies/, but /home/user2/Movies/ stays as it is.
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString withTrailingSlash(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// A folder key's value: when it is absent (or empty), the default is registered and written.
QString folderSetting(const QString& key, const QString& fallback)
{
    UserDefaults& d = UserDefaults::standardUserDefaults();
    QString value = d.stringForKey(key);
    if (value.isEmpty()) {
        value = fallback;
        d.registerDefaults({{key, value}});
        d.setObject(value, key);
        d.synchronize();
    }
    // The stored value keeps its "~"; only the returned one is expanded.
    return TheApplication::expandTilde(value);
}

// Creates the folder when nothing exists at its path; errors are ignored.
void makeFolderIfMissing(const QString& path)
{
    // Anything at the path counts as existing, so a plain file of that name is left alone.
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
}

// True for an address that suggests a connection beyond this machine. Private network addresses
// pass too, as only loopback, null and link-local ones are refused.
bool routableAddress(const QHostAddress& a)
{
    if (a.isLoopback() || a.isNull())
        return false;
    if (a.protocol() == QAbstractSocket::IPv6Protocol)
        return !a.isLinkLocal();
    // The IPv4 link-local range, which a machine gives itself when no address was assigned to it.
    return !a.isInSubnet(QHostAddress(QStringLiteral("169.254.0.0")), 16);
}

} // namespace

// ---------------------------------------------------------------- class set-up

QString TheApplication::previousVersionDomainPath()
{
    // The older settings are looked for in the same folder as the current settings file.
    return QFileInfo(UserDefaults::defaultFilePath()).absolutePath() + QStringLiteral("/com.palund.Mirx5.plist");
}

// Has to run before initialize(): that one writes the folder defaults, and a key that already
// exists is not carried over, so an older UserPath would be lost.
void TheApplication::load()
{
    static std::once_flag once;
    std::call_once(once, [] {
        portPreviousVersionSettings(UserDefaults::standardUserDefaults(), previousVersionDomainPath());
    });
}

void TheApplication::portPreviousVersionSettings(UserDefaults& current, const QString& oldDomainPath)
{
    // The marker makes this a one-time step; without it, a key the user removed later would come
    // back from the old file.
    if (current.boolForKey(kPortedKey))
        return;
    if (QFileInfo::exists(oldDomainPath)) {
        PLError error;
        const QVariant old = PLPropertyList::readFile(oldDomainPath, &error);
        // A failed read and a file whose top level is not a dictionary both end here; the message
        // tells them apart by whether a value came back.
        if (old.metaType().id() != QMetaType::QVariantMap) {
            PLLog("ERR: %s - cannot read the previous version's settings %s: %s", __func__,
                  qPrintable(oldDomainPath),
                  old.isValid() ? "not a dictionary" : qPrintable(error.localizedDescription()));
        } else {
            static const QSet<QString> neverCopied = {QStringLiteral("colors"), QStringLiteral("colorTheme"),
                                                      QStringLiteral("PLPasteboard")};
            const QVariantMap values = old.toMap();
            int copied = 0;
            for (auto it = values.begin(); it != values.end(); ++it) {
                // Current values win: if UserPath exists in both, the current one stays and is not
                // counted as copied.
                if (neverCopied.contains(it.key()) || current.hasKey(it.key()))
                    continue;
                current.setObject(it.value(), it.key());
                ++copied;
            }
            PLLog("\t\tcarried over %d settings from %s", copied, qPrintable(oldDomainPath));
        }
    }
    // Also without an old domain, so that one appearing later is never read.
    current.setBool(true, kPortedKey);
    current.synchronize();
}

void TheApplication::initialize()
{
    static std::once_flag once;
    // A second caller waits until the first has finished. Nothing run in here may call
    // initialize() again, as that would wait for itself.
    std::call_once(once, [] {
        const OSCAddressSpace::Ptr& space = OSCAddressSpace::mainAddressSpace();
        UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("ApplePersistenceIgnoreState"));
        for (const char* name : {"Key", "MIDI", "Button", "OSC"}) {
            // A name that yields no node is skipped, so the others are still marked.
            if (OSCNode::Ptr node = space->findNodeForAddress(QLatin1String(name), true)) {
                node->setHiddenInMenu(true);
                node->setNodeType(OSCNodeDirectory);
            }
        }
        (void)hlmColor();
        loadFonts();
        // Reading the two folder settings here also writes their defaults when they are absent.
        verifyUserPath();
        verifyRecordingDest();
        (void)aboutImage();
    });
}

// ---------------------------------------------------------------- folders

QString TheApplication::expandTilde(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    // Only "~" alone or followed by a slash is expanded; "~name/x" comes back unchanged.
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// With the data folder at /home/user/.local/share and nothing stored, "~/.local/share/Mirx/" is
// written and "/home/user/.local/share/Mirx/" returned.
QString TheApplication::customUserPath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return folderSetting(kUserPathKey, abbreviateWithTilde(withTrailingSlash(data + QStringLiteral("/Mirx"))));
}

void TheApplication::verifyUserPath()
{
    const QString user = customUserPath();
    if (user.isEmpty()) {
        PLLog("\terr: couldn't get user folder %s", __func__);
        return;
    }
    // The base folder is made first; the subfolders below are then checked one by one, so one that
    // was deleted comes back at the next start.
    makeFolderIfMissing(user);
    for (const char* sub : {"qcFX", "qcTextSources", "plugins", "qcCompModes", "qcImageSources", "qcSources",
                            "Mirx6 templates", "LUTs"})
        makeFolderIfMissing(user + QLatin1Char('/') + QLatin1String(sub));
}

QList<QUrl> TheApplication::appScopedISFDirectories()
{
    QString user = customUserPath();
    // The setting usually ends in a slash; removing it avoids "//ISF" in the address returned for
    // the user's folder.
    while (user.endsWith(QLatin1Char('/')))
        user.chop(1);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The user's folder, then the machine-wide ones (ours and the one installed with the
    // program), then the default user folder.
    const QStringList candidates = {
        user + QStringLiteral("/ISF"),
        PLSupportFolder(QStringLiteral("ISF")),
        PLInstalledSupportFolder(QStringLiteral("ISF")),
        data + QStringLiteral("/Mirx/ISF"),
    };
    QList<QUrl> urls;
    QSet<QString> seen;
    for (const QString& c : candidates) {
        const QString expanded = expandTilde(c);
        // The cleaned form serves only for comparison. With the default user path the first and
        // last candidates are the same folder, so the last is dropped and the earlier position is
        // kept. Links are not resolved, so two routes to one folder count as two.
        const QString standard = QDir::cleanPath(expanded);
        if (seen.contains(standard))
            continue;
        seen.insert(standard);
        // Folders are listed whether or not they exist; the caller has to cope with a missing one.
        urls.append(QUrl::fromLocalFile(expanded));
    }
    return urls;
}

QString TheApplication::customRecordingDest()
{
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // Like the user path, the default is stored on first use, so a later change of the system's
    // movie folder does not move the destination.
    return folderSetting(kRecordingKey, abbreviateWithTilde(withTrailingSlash(movies)));
}

void TheApplication::verifyRecordingDest()
{
    const QString dest = customRecordingDest();
    if (dest.isEmpty()) {
        PLLog("\terr: couldn't get custom movie rec dest %s", __func__);
        return;
    }
    // Only a missing folder is created; whether it can be written to is not checked here.
    makeFolderIfMissing(dest);
}

// ---------------------------------------------------------------- hardware learn

bool TheApplication::hardwareLearnFlag()
{
    return PLHardwareLearn::hardwareLearnFlag();
}

void TheApplication::setHardwareLearnFlag(bool on)
{
    PLHardwareLearn::setHardwareLearnFlag(on);
}

QColor TheApplication::hlmColor()
{
    return PLHardwareLearn::hlmColor();
}

// ---------------------------------------------------------------- system

QString TheApplication::webDomain()
{
    std::lock_guard<std::mutex> g(gDomainLock);
    return gWebDomain;
}

void TheApplication::setWebDomain(const QString& domain)
{
    std::lock_guard<std::mutex> g(gDomainLock);
    // Trimming turns a domain of blanks into an empty one, which isInternetAvailable() treats as
    // not set.
    gWebDomain = domain.trimmed();
}

// An estimate without any traffic: true means that a running interface has a routable address, not
// that a server can be reached. The web domain only has to be set; it is not contacted.
bool TheApplication::isInternetAvailable()
{
    if (!PLNetworkAllowsOutsideRequests())
        return false;
    if (webDomain().isEmpty()) {
        PLLog("\t\terr: couldn't create target, %s", __func__);
        return false;
    }
    // Answered from the interfaces alone: asking a resolver here could stall the main thread.
    const auto required = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        // Both flags are required: an interface that is up but not running, such as one with its
        // cable unplugged, does not count.
        if ((iface.flags() & required) != required || (iface.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : iface.addressEntries())
            if (routableAddress(e.ip()))
                return true;
    }
    return false;
}

void TheApplication::loadFonts()
{
    const QDir folder(PLResourcesFolder() + QStringLiteral("/Fonts"));
    const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    // Tested before the application type, so a run without font files logs no error.
    if (files.isEmpty())
        return;
    // QFontDatabase needs a QGuiApplication, so a console run must stop before the loop.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        PLLog("ERR: %s - fonts need the GUI application; none loaded", __func__);
        return;
    }
    for (const QFileInfo& fi : files) {
        QFile f(fi.absoluteFilePath());
        // The size is tested first, so an oversized file is not even opened. The limit is 67108864
        // bytes; a file of exactly that size still loads. A refused file is logged and the others
        // go on.
        if (fi.size() > kMaxFontBytes || !f.open(QIODevice::ReadOnly)) {
            PLLog("\t\terr: couldn't make font DP in %s", __func__);
            continue;
        }
        const QByteArray data = f.readAll();
        if (data.isEmpty()) {
            PLLog("\t\terr: couldn't make font in %s", __func__);
            continue;
        }
        // Qt answers -1 for data it cannot use as a font and an id from 0 up otherwise; the id is
        // not kept, so the fonts stay for the life of the process.
        if (QFontDatabase::addApplicationFontFromData(data) < 0)
            PLLog("\t\terror %s for %s", "font not accepted", qPrintable(fi.absoluteFilePath()));
    }
}

// ---------------------------------------------------------------- uninspect family

void TheApplication::uninspectLowLevelUIItems()
{
    ApplicationSeams::uninspectAll.runEach(lowLevelUIItemClasses());
}

void TheApplication::uninspectLowLevelUIItemsExceptClass(const QString& className)
{
    // A copy, so the removals leave the shared list whole. CSExpression is left out whatever the
    // argument: of the 21 names, "ColorWheel" leaves 19, and a name not in the list leaves 20.
    QStringList list = lowLevelUIItemClasses();
    list.removeAll(QStringLiteral("CSExpression"));
    list.removeAll(className);
    ApplicationSeams::uninspectAll.runEach(list);
}

void TheApplication::uninspectAssets()
{
    ApplicationSeams::uninspectAll.runEach({QStringLiteral("PLFile"), QStringLiteral("PLMediaPage"),
                          QStringLiteral("AssetRefNumFXChain"), QStringLiteral("AssetRefCompMode"),
                          QStringLiteral("AssetRefVidFXChain"), QStringLiteral("AssetRefTXTIMG"),
                          QStringLiteral("UIBuilder")});
}

void TheApplication::uninspectLayers()
{
    ApplicationSeams::uninspectAll.runEach({QStringLiteral("LayerSrcController"), QStringLiteral("LayerGroupController"),
                          QStringLiteral("LayerFXController"), QStringLiteral("CompositeeController"),
                          QStringLiteral("UIBuilder")});
}

void TheApplication::uninspectFiles()
{
    ApplicationSeams::uninspectAll.runEach({QStringLiteral("PLFile"), QStringLiteral("PLMediaPage"),
                          QStringLiteral("LayerSrcController"), QStringLiteral("LayerFXController"),
                          QStringLiteral("CompositeeController"), QStringLiteral("UIBuilder"),
                          QStringLiteral("AssetRefBufferViewInspector")});
}

void TheApplication::uninspectVideoInputs()
{
    ApplicationSeams::uninspectAll.runEach({QStringLiteral("CaptureInputController"), QStringLiteral("WindowInputController"),
                          QStringLiteral("BMInputController"), QStringLiteral("DisplayInputController"),
                          QStringLiteral("NDIInputController"), QStringLiteral("AssetRefBufferViewInspector")});
}

void TheApplication::uninspectPresets()
{
    ApplicationSeams::uninspectAll.runEach({QStringLiteral("PLMasterPreset")});
}

void TheApplication::uninspectNumFXChains()
{
    ApplicationSeams::uninspectAll.runEach({QStringLiteral("NumFXChain")});
}

void TheApplication::uninspectPlugins()
{
    ApplicationSeams::uninspectAll.runEach({QStringLiteral("PLPlugin"), QStringLiteral("UIBuilder")});
}

// The groups overlap: UIBuilder is named by the layers, files and plugins calls, so one run
// reaches it three times. An operation registered for such a class must therefore bear being
// repeated.
void TheApplication::uninspectFuckingEverything()
{
    uninspectLowLevelUIItems();
    uninspectLayers();
    uninspectFiles();
    uninspectVideoInputs();
    uninspectPresets();
    uninspectNumFXChains();
    uninspectPlugins();
}

// ---------------------------------------------------------------- lock screen

bool TheApplication::isLockScreenActive()
{
    return LockScreenController::isLockScreenActive();
}

// ---------------------------------------------------------------- about image

QImage TheApplication::aboutImage()
{
    // Read from disk on the first call, which initialize() makes, and shared afterwards. If the
    // file cannot be read, the null image is kept and no second attempt follows, so callers should
    // expect isNull().
    static const QImage image(PLResourcesFolder() + QStringLiteral("/Rough.png"));
    return image;
}
