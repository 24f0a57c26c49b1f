/*
 * Keeps the recording settings behind one mutex and turns them into exporter settings and snapshot
 * maps. Setters store the value under the lock, let go of it, and then tell the inspector pane
 * through changed(). Hooks follow the same order: they are copied under the lock and called
 * without it, so a hook may call back into the getters and setters. Defaults come from the user
 * defaults at construction, and loadSnapshot later overwrites them in one locked step.
 */
#include "io/video-out/models/VideoCaptureOptions.h"

#include "io/video-out/models/VideoCaptureFiles.h"
#include "platform/export/PLAVFExporter.h"
#include "platform/foundation/UserDefaults.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kDestinationKey = QStringLiteral("PLCaptureDefaultDestination");

QString sizeString(const QSizeF& s)
{
    return QStringLiteral("{%1, %2}").arg(s.width()).arg(s.height());
}

// Reads what sizeString writes: "{1280, 720}" loses its braces, splits at the comma and gives 1280
// by 720. Text of another shape, or a side that is zero or negative, gives the whole fallback,
// never a mix of the two.
QSizeF parseSize(const QString& text, const QSizeF& fallback)
{
    QString t = text.trimmed();
    if (!t.startsWith(u'{') || !t.endsWith(u'}'))
        return fallback;
    const QStringList parts = t.mid(1, t.size() - 2).split(u',');
    if (parts.size() != 2)
        return fallback;
    bool okW = false, okH = false;
    const double w = parts[0].trimmed().toDouble(&okW), h = parts[1].trimmed().toDouble(&okH);
    return okW && okH && w > 0 && h > 0 ? QSizeF(w, h) : fallback;
}

} // namespace

VideoCaptureOptions::VideoCaptureOptions(double canvasFPS)
{
    auto& d = UserDefaults::standardUserDefaults();
    const QVariant img = d.objectForKey(QStringLiteral("PLAVFExportDefaultImgTypeIdentifier"));
    // Validity is tested rather than the value, so a stored 0 is kept and only a missing entry
    // takes the default, the same one loadSnapshot uses.
    imgCapFileType_ = img.isValid() ? img.toLongLong() : 3;
    const QVariant codec = d.objectForKey(QStringLiteral("PLAVFExportDefaultVideoCodecIdentifier"));
    vidCodecIdentifier_ = codec.isValid() ? codec.toString() : QString::fromLatin1(PLAVFCodec::kJPEG);
    const QVariant audioFmt = d.objectForKey(QStringLiteral("PLAVFExportDefaultAudioCodecIdentifier"));
    audioFormat_ = audioFmt.isValid() ? audioFmt.toUInt() : PLAVFAudioFormat::kLPCM;
    fps_ = VideoCaptureFiles::defaultFPS(canvasFPS);
}

// The setter's inner block ends the lock before changed() runs. The mutex is not recursive, so a
// pane that read a setting while being told would block for good if the lock were still held.
// These setters notify even when the value is the same as before.
#define VC_ACCESS(type, getter, setter, field)            \
    type VideoCaptureOptions::getter() const               \
    {                                                      \
        std::lock_guard<std::mutex> g(lock_);              \
        return field;                                      \
    }                                                      \
    void VideoCaptureOptions::setter(type value)           \
    {                                                      \
        {                                                  \
            std::lock_guard<std::mutex> g(lock_);          \
            field = value;                                 \
        }                                                  \
        changed();                                         \
    }

VC_ACCESS(qint64, imgCapFileType, setImgCapFileType, imgCapFileType_)
VC_ACCESS(bool, alpha, setAlpha, alpha_)
VC_ACCESS(double, vidQuality, setVidQuality, vidQuality_)
VC_ACCESS(bool, throttleFPS, setThrottleFPS, throttleFPS_)
VC_ACCESS(double, fps, setFPS, fps_)
VC_ACCESS(bool, nativeRes, setNativeRes, nativeRes_)
VC_ACCESS(quint32, audioFormat, setAudioFormat, audioFormat_)
VC_ACCESS(bool, addEmptyFXChain, setAddEmptyFXChain, addEmptyFXChain_)
VC_ACCESS(bool, addQuantized, setAddQuantized, addQuantized_)
VC_ACCESS(bool, ignoreWorkspacePresets, setIgnoreWorkspacePresets, ignoreWorkspacePresets_)
#undef VC_ACCESS

QString VideoCaptureOptions::vidCodecIdentifier() const
{
    std::lock_guard<std::mutex> g(lock_);
    return vidCodecIdentifier_;
}
void VideoCaptureOptions::setVidCodecIdentifier(const QString& codec)
{
    {
        std::lock_guard<std::mutex> g(lock_);
    vidCodecIdentifier_ = codec;
    }
    changed();
}
QSizeF VideoCaptureOptions::res() const
{
    // Both sides are copied under the lock, so a reader cannot get the width of one size with the
    // height of another.
    std::lock_guard<std::mutex> g(lock_);
    return res_;
}
void VideoCaptureOptions::setRes(const QSizeF& size)
{
    {
        std::lock_guard<std::mutex> g(lock_);
    res_ = size;
    }
    changed();
}
bool VideoCaptureOptions::audio() const
{
    std::lock_guard<std::mutex> g(lock_);
    return audio_;
}
void VideoCaptureOptions::setAudio(bool on)
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> g(lock_);
        // An unchanged value returns before both the refresh and the hook, so the hook runs only
        // on a real switch.
        if (audio_ == on)
            return;
        audio_ = on;
        hook = audioChanged_;
    }
    changed();
    if (hook)
        hook();
}
bool VideoCaptureOptions::doCustomExport() const
{
    std::lock_guard<std::mutex> g(lock_);
    return doCustomExport_;
}
void VideoCaptureOptions::setDoCustomExport(bool on)
{
    // Worked out before locking, so the user defaults are not read while other threads wait for a
    // setting.
    const QString fallback = defaultExportDir();
    {
        std::lock_guard<std::mutex> g(lock_);
        doCustomExport_ = on;
        // Fills in a folder only where none was chosen; switching off keeps the folder for the
        // next time.
        if (on && customExportDir_.isEmpty())
            customExportDir_ = fallback;
    }
    changed();
}
QString VideoCaptureOptions::customExportDir() const
{
    std::lock_guard<std::mutex> g(lock_);
    return customExportDir_;
}
void VideoCaptureOptions::setCustomExportDir(const QString& dir)
{
    {
        std::lock_guard<std::mutex> g(lock_);
    customExportDir_ = dir;
    }
    changed();
}
void VideoCaptureOptions::setAudioChangedHook(std::function<void()> hook)
{
    // There is one hook, and a new one replaces it. A call that copied the old hook before the
    // swap may still run it afterwards.
    std::lock_guard<std::mutex> g(lock_);
    audioChanged_ = std::move(hook);
}

QVariantMap VideoCaptureOptions::createVideoExportSettingsDict() const
{
    std::lock_guard<std::mutex> g(lock_);
    // An empty codec gives an empty map, not a map with an empty codec in it.
    if (vidCodecIdentifier_.isEmpty())
        return {};
    QVariantMap out{{QStringLiteral("AVVideoCodecKey"), vidCodecIdentifier_}};
    const QString& c = vidCodecIdentifier_;
    // Fields are read directly here because the getters would lock the mutex a second time. Other
    // codecs get no quality entry at all.
    if (c == QLatin1String(PLAVFCodec::kJPEG) || c == QLatin1String(PLAVFCodec::kHap) ||
        c == QLatin1String(PLAVFCodec::kHapAlpha))
        out.insert(QStringLiteral("AVVideoQualityKey"), vidQuality_);
    return out;
}

QVariantMap VideoCaptureOptions::createAudioExportSettingsDict() const
{
    std::lock_guard<std::mutex> g(lock_);
    return {{QStringLiteral("AVFormatIDKey"), audioFormat_}};
}

QString VideoCaptureOptions::defaultExportDir()
{
    const QVariant stored = UserDefaults::standardUserDefaults().objectForKey(kDestinationKey);
    // A stored value that is not a string is treated as missing. The result may hold "~" or a
    // trailing slash, which destinationFolder takes care of.
    if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty())
        return stored.toString();
    return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + QStringLiteral("/Recordings/");
}

bool VideoCaptureOptions::dirIsUsable(const QString& dir)
{
    if (dir.isEmpty())
        return false;
    // Normalised first, since QFileInfo does not expand "~". The folder has to exist already;
    // nothing is created here.
    const QFileInfo info(VideoCaptureFiles::normalisedFolder(dir));
    return info.exists() && info.isDir() && info.isWritable();
}

QString VideoCaptureOptions::destinationFolder() const
{
    {
        // A custom folder that is switched on but empty falls through to the default. The lock
        // ends with this block, before the user defaults are read.
        std::lock_guard<std::mutex> g(lock_);
        if (doCustomExport_ && !customExportDir_.isEmpty())
            return VideoCaptureFiles::normalisedFolder(customExportDir_);
    }
    return VideoCaptureFiles::normalisedFolder(defaultExportDir());
}

QVariantMap VideoCaptureOptions::createSnapshot() const
{
    std::lock_guard<std::mutex> g(lock_);
    // The keys and types are the ones loadSnapshot reads back: the size goes as text, the rate as
    // a float and the audio format widened to 64 bits.
    QVariantMap s{{QStringLiteral("imgCapFileType"), imgCapFileType_},
                  {QStringLiteral("alpha"), alpha_},
                  {QStringLiteral("avfVidQuality"), vidQuality_},
                  {QStringLiteral("throttleFPS"), throttleFPS_},
                  {QStringLiteral("fps"), float(fps_)},
                  {QStringLiteral("nativeRes"), nativeRes_},
                  {QStringLiteral("res"), sizeString(res_)},
                  {QStringLiteral("audio"), audio_},
                  {QStringLiteral("avfAudioFormat"), qint64(audioFormat_)},
                  {QStringLiteral("addToPage"), addToPage_},
                  {QStringLiteral("addEmptyFXChain"), addEmptyFXChain_},
                  {QStringLiteral("addQuantized"), addQuantized_},
                  {QStringLiteral("ignoreWorkspacePresets"), ignoreWorkspacePresets_},
                  {QStringLiteral("doCustomExport"), doCustomExport_}};
    // Left out when empty. On loading, a missing codec keeps the current one, while a missing
    // custom folder clears it.
    if (!vidCodecIdentifier_.isEmpty())
        s.insert(QStringLiteral("avfVidCodecIdentifier"), vidCodecIdentifier_);
    if (!customExportDir_.isEmpty())
        s.insert(QStringLiteral("customExportDir"), customExportDir_);
    return s;
}

// A missing key is not handled alike for all settings: most keep their current value, but the
// image type, the quality and the custom export pair go back to defaults. The fields change under
// one lock, so no reader sees half a snapshot.
void VideoCaptureOptions::loadSnapshot(const QVariantMap& s)
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> g(lock_);
        const bool audioBefore = audio_;
        auto has = [&](const char* k) { return s.contains(QLatin1String(k)); };
        auto val = [&](const char* k) { return s.value(QLatin1String(k)); };
        imgCapFileType_ = has("imgCapFileType") ? val("imgCapFileType").toLongLong() : 3;
        if (has("avfVidCodecIdentifier"))
            vidCodecIdentifier_ = val("avfVidCodecIdentifier").toString();
        if (has("alpha"))
            alpha_ = val("alpha").toBool();
        if (has("throttleFPS"))
            throttleFPS_ = val("throttleFPS").toBool();
        // A rate of zero or below is ignored and the current one stays.
        if (has("fps") && val("fps").toDouble() > 0)
            fps_ = val("fps").toFloat();
        if (has("nativeRes"))
            nativeRes_ = val("nativeRes").toBool();
        if (has("res"))
            res_ = parseSize(val("res").toString(), res_);
        if (has("audio"))
            audio_ = val("audio").toBool();
        if (has("avfAudioFormat"))
            audioFormat_ = quint32(val("avfAudioFormat").toLongLong());
        if (has("addToPage"))
            addToPage_ = val("addToPage").toBool();
        if (has("addEmptyFXChain"))
            addEmptyFXChain_ = val("addEmptyFXChain").toBool();
        if (has("addQuantized"))
            addQuantized_ = val("addQuantized").toBool();
        if (has("ignoreWorkspacePresets"))
            ignoreWorkspacePresets_ = val("ignoreWorkspacePresets").toBool();
        if (has("avfVidQuality")) {
            // A number outside the range is pulled in, so 1.4 becomes 1.0.
            vidQuality_ = std::clamp(val("avfVidQuality").toDouble(), 0.0, 1.0);
        } else if (has("vidQuality")) {
            // This key holds a step and not a quality: 3 means 0.76. A step outside 0 to 4 leaves
            // the quality as it was.
            const qint64 index = val("vidQuality").toLongLong();
            const double byIndex[] = {0, 0.25, 0.5, 0.76, 1.0};
            if (index >= 0 && index <= 4)
                vidQuality_ = byIndex[index];
        } else {
            vidQuality_ = 0.76;
        }
        // The folder is not filled in here as setDoCustomExport does; destinationFolder handles
        // the switch being on without one.
        doCustomExport_ = has("doCustomExport") && val("doCustomExport").toBool();
        customExportDir_ = has("customExportDir") ? val("customExportDir").toString() : QString();
        if (audio_ != audioBefore)
            hook = audioChanged_;
    }
    std::function<void(bool)> enabler;
    bool page;
    {
        std::lock_guard<std::mutex> g(lock_);
        enabler = pageEnabler_;
        page = addToPage_;
    }
    // Told on every load, changed or not, so that the pop-up matches the snapshot. The audio hook
    // comes last and only when the switch really flipped.
    if (enabler)
        enabler(page);
    changed();
    if (hook)
        hook();
}

// ---------------------------------------------------------------- inspection

namespace {
// The "Movie Recorder Inspector" lives above the models and registers itself by its class name.
std::shared_ptr<InspectorPaneProtocol> pane()
{
    // Looked up anew on each call, so a pane registered later is found; with none registered the
    // result is null and callers have to test it.
    return InspectionSeams::inspectorNamed(QString::fromLatin1(VideoCaptureOptions::kInspectorClassName)).value_or(nullptr);
}
} // namespace

std::shared_ptr<InspectorPaneProtocol> VideoCaptureOptions::inspectorInstance() const
{
    return pane();
}

void VideoCaptureOptions::setInspected(bool inspected)
{
    // The exchange lets only the call that flips the flag go on, so repeats do not reach the pane
    // twice. The flag flips even when no pane is registered.
    if (inspected_.exchange(inspected) == inspected)
        return;
    const auto i = pane();
    if (!i)
        return;
    // shared_from_this() needs the options to be owned by a shared_ptr.
    if (inspected)
        i->inspectThisObject(shared_from_this());
    else
        i->uninspectThisObject(shared_from_this());
}

void VideoCaptureOptions::changed() const
{
    // Costs one atomic read while nobody inspects. Callers must have released lock_ by now, as the
    // pane may read settings in return.
    if (!inspected_.load())
        return;
    if (const auto i = pane())
        i->setNeedsRefresh(true);
}

bool VideoCaptureOptions::addToPage() const
{
    std::lock_guard<std::mutex> g(lock_);
    return addToPage_;
}

void VideoCaptureOptions::setAddToPage(bool on)
{
    bool was;
    std::function<void(bool)> enabler;
    {
        std::lock_guard<std::mutex> g(lock_);
        was = addToPage_;
        addToPage_ = on;
        enabler = pageEnabler_;
    }
    // The enabler runs even for an unchanged value, while the refresh below needs a real change.
    if (enabler)
        enabler(on);
    if (was != on)
        changed();
}

void VideoCaptureOptions::setPagePopUpEnabler(std::function<void(bool)> enabler)
{
    bool on;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Copied rather than moved, because the same function is called below with the current
        // value; the pop-up is thus right from the start, without waiting for a change.
        pageEnabler_ = enabler;
        on = addToPage_;
    }
    if (enabler)
        enabler(on);
}

void VideoCaptureOptions::setPluginNameGetter(std::function<QString()> getter)
{
    std::lock_guard<std::mutex> g(lock_);
    pluginName_ = std::move(getter);
}

QString VideoCaptureOptions::pluginName() const
{
    std::function<QString()> getter;
    {
        std::lock_guard<std::mutex> g(lock_);
        // The getter runs on a copy outside the lock, so it may take its time or use these options
        // itself. Without a getter the name is empty.
        getter = pluginName_;
    }
    return getter ? getter() : QString();
}
