#pragma once
// Text lines of an image by Tesseract. Languages are the installed tessdata files ("eng",
// "deu", "chi_sim"…; "osd" is not a language); a locale such as "en-US" maps to "eng".
// Without chosen languages every installed one is tried.
#include "platform/vision/PLVisionRequest.h"

#include <QStringList>

class PLTextRecognitionRequest : public PLVisionRequest {
public:
    // The folder of the traineddata files: the one passed, else $TESSDATA_PREFIX, else the
    // system's.
    explicit PLTextRecognitionRequest(QString dataPath = QString());

    static QString defaultDataPath();
    // Installed languages, sorted; none with `error` saying so when the folder holds none.
    static QStringList supportedRecognitionLanguages(const QString& dataPath, QString* error);
    // "en-US", "en_US" or "de" → "eng", "deu"; empty for no such language.
    static QString languageForLocale(const QString& localeName);
    // The language's name in itself ("English", "Deutsch"); the code when Qt knows no name.
    static QString nativeNameOfLanguage(const QString& language);

    QString dataPath() const { return dataPath_; }
    QStringList recognitionLanguages() const { return languages_; }
    void setRecognitionLanguages(const QStringList& languages);

    QList<PLVisionObservation> perform(const QImage& image, QString* error) override;

private:
    QString dataPath_;
    QStringList languages_;
};
