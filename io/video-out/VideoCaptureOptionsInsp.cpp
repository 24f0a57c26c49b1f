/*
 * Builds the panel, fills it from the inspected recorder's options and writes each edit back at
 * once. awakeFromNib makes the widgets and connects them to three handlers, one for pop-ups, one
 * for toggles and one for text fields; a handler finds the options through firstOptions and tells
 * by the sender which value to set. refresh goes the other way, from the options to the widgets,
 * and holds refreshing_ meanwhile so that the handlers ignore signals it may cause. Toggles and
 * fields end in refresh, which greys dependent controls and puts back the stored value after
 * refused input.
 */
#include "io/video-out/VideoCaptureOptionsInsp.h"

#include "io/video-out/models/VideoCaptureFiles.h"
#include "io/video-out/models/VideoCaptureOptions.h"
#include "platform/export/PLAVFExporter.h"
#include "platform/foundation/PLLog.h"
#include "ui/controls/views/PLNSButton.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>

namespace {

// The title is shown; the id is the item's data and the value that the options store.
struct Codec {
    const char* title;
    const char* id;
};
// This order is the pop-up's order. Items are found by id, not by position, so moving a row leaves
// stored options valid.
const Codec kCodecs[] = {
    {"PJPEG", PLAVFCodec::kJPEG},        {"h.264", PLAVFCodec::kH264},       {"HEVC", PLAVFCodec::kHEVC},
    {"ProRes 422", PLAVFCodec::kProRes422}, {"ProRes 4444", PLAVFCodec::kProRes4444}, {"Hap", PLAVFCodec::kHap},
    {"Hap Alpha", PLAVFCodec::kHapAlpha}, {"HapQ", PLAVFCodec::kHapQ},     {"HapQ Alpha", PLAVFCodec::kHapQAlpha},
    {"Hap 7 Alpha", PLAVFCodec::kHap7Alpha},
};
// A chosen value is stored unchanged and refresh compares it with ==, so these numbers must stay
// the same in both directions.
const std::pair<const char*, double> kQualities[] = {{"Min", 0}, {"Low", 0.25}, {"Normal", 0.5}, {"High", 0.76}, {"Max", 1.0}};

// Shortens a path in the home folder: with the home /home/user, /home/user/Movies becomes
// ~/Movies. The slash in the test keeps /home/user2 as it is.
QString withTilde(const QString& path)
{
    const QString home = QDir::homePath();
    return path == home || path.startsWith(home + u'/') ? u'~' + path.mid(home.size()) : path;
}

// Tries the user's locale first, so "29,97" works where the comma is the decimal sign, then the
// plain C form with a point. Text such as "inf" or "nan" can parse, but is refused as not finite.
// *out is written only on success.
bool parseNumber(const QString& text, double* out)
{
    bool ok = false;
    double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        v = text.trimmed().toDouble(&ok);
    if (ok && std::isfinite(v))
        *out = v;
    return ok && std::isfinite(v);
}

} // namespace

// True for JPEG and the Hap family; H.264, HEVC, both ProRes codecs and any unknown identifier
// give false.
bool VideoCaptureOptionsInspector::codecTakesQuality(const QString& c)
{
    for (const char* id : {PLAVFCodec::kJPEG, PLAVFCodec::kHap, PLAVFCodec::kHapQ, PLAVFCodec::kHapAlpha,
                           PLAVFCodec::kHapQAlpha, PLAVFCodec::kHap7Alpha})
        if (c == QLatin1String(id))
            return true;
    return false;
}

// Independent of the quality choice: ProRes 4444 has alpha but no quality, Hap and HapQ have
// quality but no alpha.
bool VideoCaptureOptionsInspector::codecHasAlpha(const QString& c)
{
    for (const char* id : {PLAVFCodec::kProRes4444, PLAVFCodec::kHapAlpha, PLAVFCodec::kHapQAlpha, PLAVFCodec::kHap7Alpha})
        if (c == QLatin1String(id))
            return true;
    return false;
}

std::shared_ptr<VideoCaptureOptionsInspector> VideoCaptureOptionsInspector::shared()
{
    static std::mutex lock;
    static std::shared_ptr<VideoCaptureOptionsInspector> inspector;
    std::shared_ptr<VideoCaptureOptionsInspector> made;
    {
        std::lock_guard g(lock);
        if (inspector)
            return inspector;
        // Only the making is under the lock. Building and registering come after it is released,
        // so a call back into shared() from there can't block on this non-recursive mutex.
        inspector = made = std::make_shared<VideoCaptureOptionsInspector>();
    }
    made->awakeFromNib();
    InspectorChainManager::registerInspectorObject(made);
    return made;
}

VideoCaptureOptionsInspector::VideoCaptureOptionsInspector() : InspectorObject(QString::fromLatin1(kInspectorName))
{
    setWorkspaceInspector(true);
}

VideoCaptureOptionsInspector::~VideoCaptureOptionsInspector()
{
    // shared() keeps the inspector in a static, which is destroyed after main returns, when the
    // application object may be gone. Widgets can't be deleted then, so the view is let go first
    // and the delete below has nothing to do.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
    delete objectView();
}

void VideoCaptureOptionsInspector::awakeFromNib()
{
    // A second call keeps the panel already built. Without a QApplication the widget pointers stay
    // null, which refresh checks through codecPUB_.
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    auto* form = new QFormLayout(view);
    form->setContentsMargins(8, 8, 8, 8);
    // activated comes only from a user's choice, not from setCurrentIndex, so filling the panel
    // doesn't write to the options. The widget is also the connection's context, so the connection
    // ends with it.
    auto combo = [&](const char* name) {
        auto* c = new QComboBox(view);
        c->setObjectName(QLatin1String(name));
        QObject::connect(c, &QComboBox::activated, c, [this, c](int) { videoItemUsed(c); });
        return c;
    };
    // clicked, unlike toggled, isn't sent by setChecked, so refresh can set the buttons without
    // starting an edit.
    auto toggle = [&](const char* title, const char* name) {
        auto* b = new PLNSButton(QLatin1String(title), view);
        b->setObjectName(QLatin1String(name));
        QObject::connect(b, &QAbstractButton::clicked, b, [this, b] { togglesUsed(b); });
        return b;
    };
    // editingFinished comes on Return and also when the field loses focus, so a half-typed value
    // may reach fieldsUsed.
    auto field = [&](const char* name) {
        auto* f = new QLineEdit(view);
        f->setObjectName(QLatin1String(name));
        QObject::connect(f, &QLineEdit::editingFinished, f, [this, f] { fieldsUsed(f); });
        return f;
    };
    // The numbers are the item data: videoItemUsed stores them in the options and refresh looks
    // them up with findData.
    imgFileTypePUB_ = combo("imgFileTypePUB");
    imgFileTypePUB_->addItem(QStringLiteral("JPEG"), 1);
    imgFileTypePUB_->addItem(QStringLiteral("PNG"), 2);
    imgFileTypePUB_->addItem(QStringLiteral("TIFF"), 3);
    codecPUB_ = combo("codecPUB");
    for (const auto& c : kCodecs)
        codecPUB_->addItem(QLatin1String(c.title), QLatin1String(c.id));
    qualityPUB_ = combo("qualityPUB");
    alphaToggle_ = toggle("Alpha", "alphaToggle");
    fpsToggle_ = toggle("Limit FPS", "fpsToggle");
    fpsField_ = field("fpsField");
    resToggle_ = toggle("Native Size", "resToggle");
    widthField_ = field("widthField");
    heightField_ = field("heightField");
    audioToggle_ = toggle("Record Audio", "audioToggle");
    audioCodecPUB_ = combo("audioCodecPUB");
    audioCodecPUB_->addItem(QStringLiteral("Linear PCM"), PLAVFAudioFormat::kLPCM);
    audioCodecPUB_->addItem(QStringLiteral("AAC"), PLAVFAudioFormat::kAAC);
    audioCodecPUB_->addItem(QStringLiteral("Apple Lossless"), PLAVFAudioFormat::kALAC);
    addToPageToggle_ = toggle("Add to Page", "addToPageToggle");
    addEmptyToggle_ = toggle("Empty FX Chain", "addEmptyToggle");
    addQuantizedToggle_ = toggle("Quantized", "addQuantizedToggle");
    ignoreWorkspacePresetsToggle_ = toggle("Ignore Workspace Presets", "ignoreWorkspacePresetsToggle");
    customExportDirToggle_ = toggle("Own Folder", "customExportDirToggle");
    customExportDirField_ = field("customExportDirField");
    form->addRow(QStringLiteral("Stills"), imgFileTypePUB_);
    form->addRow(QStringLiteral("Codec"), codecPUB_);
    form->addRow(QStringLiteral("Quality"), qualityPUB_);
    form->addRow(QString(), alphaToggle_);
    form->addRow(fpsToggle_, fpsField_);
    form->addRow(resToggle_, widthField_);
    form->addRow(QString(), heightField_);
    form->addRow(audioToggle_, audioCodecPUB_);
    form->addRow(QString(), addToPageToggle_);
    form->addRow(QString(), addEmptyToggle_);
    form->addRow(QString(), addQuantizedToggle_);
    form->addRow(QString(), ignoreWorkspacePresetsToggle_);
    form->addRow(customExportDirToggle_, customExportDirField_);
    view->adjustSize();
    // Set last, once the panel is complete: a non-null objectView() is what the guard at the top
    // takes as "already built".
    setObjectView(view);
}

// Null when nothing is inspected or when the first object is of another class; each caller returns
// early then.
std::shared_ptr<VideoCaptureOptions> VideoCaptureOptionsInspector::firstOptions() const
{
    return std::dynamic_pointer_cast<VideoCaptureOptions>(firstInspectedObject());
}

bool VideoCaptureOptionsInspector::refresh()
{
    if (deleted())
        return false;
    // The base class is refreshed even when no options are shown, and its answer is the result in
    // each case; filling the widgets doesn't alter it.
    const bool changed = InspectorObject::refresh();
    const auto o = firstOptions();
    if (!o || !codecPUB_)
        return changed;
    refreshing_ = true;
    if (InspObjectView* view = objectView())
        view->setRightJustifiedTitle(QStringLiteral("(%1)").arg(o->pluginName()));
    // findData gives -1 for a value that isn't in the list, and index -1 shows the pop-up with
    // nothing selected.
    imgFileTypePUB_->setCurrentIndex(imgFileTypePUB_->findData(o->imgCapFileType()));
    codecPUB_->setCurrentIndex(codecPUB_->findData(o->vidCodecIdentifier()));
    audioToggle_->setChecked(o->audio());
    audioCodecPUB_->setEnabled(o->audio());
    audioCodecPUB_->setCurrentIndex(audioCodecPUB_->findData(o->audioFormat()));
    // Must come before the alpha and quality lines below: it refills the quality list and decides
    // whether the alpha toggle is enabled, and both lines depend on that.
    _updateCodecSpecificAttribs(o);
    // A codec without alpha shows the toggle off, but the stored option isn't changed here.
    alphaToggle_->setChecked(alphaToggle_->isEnabled() && o->alpha());
    // For a codec without a quality choice the list is empty and the loop does nothing.
    for (int i = 0; i < qualityPUB_->count(); ++i)
        if (qualityPUB_->itemData(i).toDouble() == o->vidQuality())
            qualityPUB_->setCurrentIndex(i);
    fpsToggle_->setChecked(o->throttleFPS());
    fpsField_->setEnabled(o->throttleFPS());
    fpsField_->setText(QString::number(o->fps()));
    resToggle_->setChecked(o->nativeRes());
    // Whole pixels only: the int conversion cuts off any fraction, as fieldsUsed does before
    // storing.
    widthField_->setText(QString::asprintf("%d", int(o->res().width())));
    heightField_->setText(QString::asprintf("%d", int(o->res().height())));
    widthField_->setEnabled(!o->nativeRes());
    heightField_->setEnabled(!o->nativeRes());
    addToPageToggle_->setChecked(o->addToPage());
    addEmptyToggle_->setEnabled(o->addToPage());
    addQuantizedToggle_->setEnabled(o->addToPage());
    // While "Add to Page" is off, both dependent toggles show off and are disabled. Their stored
    // values stay, and show again when it is turned on.
    addEmptyToggle_->setChecked(o->addToPage() && o->addEmptyFXChain());
    addQuantizedToggle_->setChecked(o->addToPage() && o->addQuantized());
    ignoreWorkspacePresetsToggle_->setChecked(o->ignoreWorkspacePresets());
    customExportDirToggle_->setChecked(o->doCustomExport());
    customExportDirField_->setEnabled(o->doCustomExport());
    // An unused folder is hidden, not erased: the options keep it for the next time the toggle is
    // on.
    customExportDirField_->setText(o->doCustomExport() ? o->customExportDir() : QString());
    refreshing_ = false;
    return changed;
}

void VideoCaptureOptionsInspector::_updateCodecSpecificAttribs(const std::shared_ptr<VideoCaptureOptions>& o)
{
    const QString codec = o->vidCodecIdentifier();
    // Cleared first because this runs at each refresh and each codec change; otherwise the entries
    // would pile up.
    qualityPUB_->clear();
    const bool quality = codecTakesQuality(codec);
    qualityPUB_->setEnabled(quality);
    if (quality)
        for (const auto& [title, value] : kQualities)
            qualityPUB_->addItem(QLatin1String(title), value);
    alphaToggle_->setEnabled(codecHasAlpha(codec));
}

void VideoCaptureOptionsInspector::videoItemUsed(QObject* sender)
{
    const auto o = firstOptions();
    if (!o || deleted() || refreshing_)
        return;
    if (sender == imgFileTypePUB_) {
        o->setImgCapFileType(imgFileTypePUB_->currentData().toLongLong());
    } else if (sender == codecPUB_) {
        o->setVidCodecIdentifier(codecPUB_->currentData().toString());
        _updateCodecSpecificAttribs(o);
        // A codec that the exporter refuses is only logged; the choice stays in the options.
        const QString refusal = PLAVFExporter::refusalForCodec(o->vidCodecIdentifier());
        if (!refusal.isEmpty())
            PLLog("\t\t%s", qPrintable(refusal));
        // With ProRes 4444 the option follows the toggle. With H.264, where the toggle is
        // disabled, it becomes true whatever the toggle shows.
        o->setAlpha(alphaToggle_->isEnabled() ? alphaToggle_->isChecked() : true);
    } else if (sender == qualityPUB_) {
        o->setVidQuality(qualityPUB_->currentData().toDouble());
    } else if (sender == audioCodecPUB_) {
        o->setAudioFormat(audioCodecPUB_->currentData().toUInt());
    }
}

void VideoCaptureOptionsInspector::togglesUsed(QObject* sender)
{
    const auto o = firstOptions();
    if (!o || deleted() || refreshing_)
        return;
    // The cast holds because only the toggle lambda in awakeFromNib connects to this handler, and
    // it makes PLNSButtons.
    auto* b = static_cast<PLNSButton*>(sender);
    const bool on = b->isChecked();
    if (b == alphaToggle_) o->setAlpha(on);
    else if (b == fpsToggle_) o->setThrottleFPS(on);
    else if (b == resToggle_) o->setNativeRes(on);
    else if (b == audioToggle_) o->setAudio(on);
    else if (b == addToPageToggle_) o->setAddToPage(on);
    else if (b == addEmptyToggle_) o->setAddEmptyFXChain(on);
    else if (b == addQuantizedToggle_) o->setAddQuantized(on);
    else if (b == ignoreWorkspacePresetsToggle_) o->setIgnoreWorkspacePresets(on);
    else if (b == customExportDirToggle_) o->setDoCustomExport(on);
    // Updates what hangs on the toggle: "Limit FPS" enables the rate field, "Native Size" disables
    // width and height.
    refresh();
}

void VideoCaptureOptionsInspector::fieldsUsed(QObject* sender)
{
    const auto o = firstOptions();
    if (!o || deleted() || refreshing_)
        return;
    if (sender == fpsField_) {
        double fps = 0;
        // "abc", "0" and "-5" all end here; refresh then replaces the typed text with the stored
        // rate.
        if (!parseNumber(fpsField_->text(), &fps) || fps <= 0) {
            PLLog("\t\terr: %s, couldnt parse string %s, bailing", __func__, qPrintable(fpsField_->text()));
            refresh();
            return;
        }
        o->setFPS(fps);
    } else if (sender == widthField_ || sender == heightField_) {
        // The options take the size as one value, so both fields are read whichever was edited,
        // and a bad height also holds back a new width.
        double w = 0, h = 0;
        for (auto [f, v] : {std::pair{widthField_.data(), &w}, {heightField_.data(), &h}})
            if (!parseNumber(f->text(), v) || *v < 1 || *v > 16384) {
                PLLog("\t\terr: %s, parsing string %s, bailing", __func__, qPrintable(f->text()));
                refresh();
                return;
            }
        // The range was checked before the cut, so 0.5 is refused and can't become 0, while 1920.7
        // is stored as 1920.
        o->setRes(QSizeF(std::trunc(w), std::trunc(h)));
    } else if (sender == customExportDirField_) {
        const QString typed = VideoCaptureFiles::normalisedFolder(customExportDirField_->text().trimmed());
        // Only an existing folder is accepted; nothing is created here, and a refused path is
        // replaced by the stored one.
        if (!QFileInfo(typed).isDir()) {
            PLLog("\t\terr: path %s either doesn't exist or isn't dir, %s", qPrintable(typed), __func__);
            refresh();
            return;
        }
        o->setCustomExportDir(withTilde(typed));
    }
    refresh();
}

void VideoCaptureOptionsInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    // Calls that come after prepareToBeDeleted, or with no object, are dropped here and in the
    // methods below before they reach the base class.
    if (!object || deleted())
        return;
    InspectorObject::inspectThisObject(object);
}

void VideoCaptureOptionsInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    InspectorObject::inspectThisObject(object);   // one recorder's options at a time
}

void VideoCaptureOptionsInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    InspectorObject::uninspectThisObject(object);
}

void VideoCaptureOptionsInspector::uninspectAll()
{
    if (deleted())
        return;
    InspectorObject::uninspectAll();
}
