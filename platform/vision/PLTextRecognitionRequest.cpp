#include "platform/vision/PLTextRecognitionRequest.h"

#include <QDir>
#include <QLocale>

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <memory>

namespace {

QString languagePart(const QString& code)
{
    return code.section(QLatin1Char('_'), 0, 0);
}

const QString kCancelled = QStringLiteral("cancelled");

} // namespace

PLTextRecognitionRequest::PLTextRecognitionRequest(QString dataPath)
    : dataPath_(dataPath.isEmpty() ? defaultDataPath() : std::move(dataPath))
{
}

QString PLTextRecognitionRequest::defaultDataPath()
{
    const QString env = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!env.isEmpty())
        return env;
    return QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
}

QStringList PLTextRecognitionRequest::supportedRecognitionLanguages(const QString& dataPath, QString* error)
{
    QStringList languages;
    const QDir dir(dataPath);
    for (const QString& file : dir.entryList({QStringLiteral("*.traineddata")}, QDir::Files | QDir::Readable, QDir::Name)) {
        const QString code = file.chopped(int(sizeof(".traineddata") - 1));
        if (code != QLatin1String("osd") && !code.isEmpty())
            languages << code;
    }
    if (languages.isEmpty() && error)
        *error = QStringLiteral("no text-recognition languages in %1").arg(dataPath);
    return languages;
}

QString PLTextRecognitionRequest::languageForLocale(const QString& localeName)
{
    if (localeName.isEmpty())
        return QString();
    QString name = localeName;
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    const QLocale locale(name);
    if (locale.language() == QLocale::C)
        return QString();
    return QLocale::languageToCode(locale.language(), QLocale::ISO639Part2T);
}

QString PLTextRecognitionRequest::nativeNameOfLanguage(const QString& language)
{
    const QLocale::Language lang = QLocale::codeToLanguage(languagePart(language), QLocale::ISO639Part2);
    if (lang == QLocale::AnyLanguage)
        return language;
    // The language's own name, not a territory's variant of it ("American English").
    const QString name = QLocale(lang, QLocale::World).nativeLanguageName();
    return name.isEmpty() ? language : name;
}

void PLTextRecognitionRequest::setRecognitionLanguages(const QStringList& languages)
{
    languages_ = languages;
}

QList<PLVisionObservation> PLTextRecognitionRequest::perform(const QImage& image, QString* error)
{
    QList<PLVisionObservation> out;
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QList<PLVisionObservation>();
    };
    if (isCancelled())
        return fail(kCancelled);
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return fail(QStringLiteral("no image"));
    QStringList languages = languages_;
    if (languages.isEmpty())
        languages = supportedRecognitionLanguages(dataPath_, nullptr);
    if (languages.isEmpty())
        return fail(QStringLiteral("no text-recognition languages in %1").arg(dataPath_));
    // Only installed languages reach Tesseract: a name is never a path of its own.
    const QStringList installed = supportedRecognitionLanguages(dataPath_, nullptr);
    QStringList use;
    for (const QString& l : languages)
        if (installed.contains(l) && !use.contains(l))
            use << l;
    if (use.isEmpty())
        return fail(QStringLiteral("none of the languages %1 is installed").arg(languages.join(QLatin1Char(','))));

    // Tesseract's OpenMP teams wait for one another at every step: on a machine busy with other
    // work (a show) one descheduled member holds the rest, and a read of a second took a minute.
    // One thread reads as fast here for a third of the CPU. The setting is this thread's own.
    omp_set_max_active_levels(0);
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    const QByteArray path = QDir(dataPath_).absolutePath().toUtf8();
    const QByteArray langs = use.join(QLatin1Char('+')).toUtf8();
    if (api->Init(path.constData(), langs.constData(), tesseract::OEM_DEFAULT) != 0)
        return fail(QStringLiteral("Tesseract could not load %1 from %2").arg(QString::fromUtf8(langs), dataPath_));
    if (isCancelled())   // loading the languages alone takes a good part of a second
        return fail(kCancelled);
    api->SetVariable("debug_file", "/dev/null");   // its progress notes are not ours to log
    api->SetPageSegMode(tesseract::PSM_AUTO);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    api->SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
    // Tesseract asks between words whether to go on; the page layout before them is not
    // interruptible, so a cancel waits at most for that.
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = [](void* request, int) { return static_cast<const PLTextRecognitionRequest*>(request)->isCancelled(); };
    monitor.cancel_this = this;
    const bool read = api->Recognize(&monitor) == 0;
    if (isCancelled()) {
        api->End();
        return fail(kCancelled);
    }
    if (!read) {
        api->End();
        return fail(QStringLiteral("Tesseract could not read the image"));
    }
    const double w = rgb.width(), h = rgb.height();
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text)
                continue;
            PLVisionObservation o;
            o.string = QString::fromUtf8(text.get()).simplified();
            if (o.string.isEmpty())
                continue;
            o.confidence = std::clamp(it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f, 0.0f, 1.0f);
            int left = 0, top = 0, right = 0, bottom = 0;
            if (it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                o.boundingBox = QRectF(left / w, 1.0 - bottom / h, (right - left) / w, (bottom - top) / h);
            out.append(std::move(o));
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api->End();
    return out;
}
