#pragma once
// What a TouchDesigner component is (PLTDProtocol), the IO keys that name parameters with a
// special role, and the string rules by which names are matched against them. Stateless; any
// thread. There is no TouchDesigner application on this platform, so URLForTouchDesignerApp
// always answers none and nothing of it is ever started.
#include <QString>

enum PLTDProtocol : quint64 {
    PLTDProtocolUnknown = 0,
    PLTDProtocolGenerator = 1,
    PLTDProtocolTextGenerator = 2,
    PLTDProtocolImageFilter = 3,
};

#define PLTD_EXPORT __attribute__((visibility("default")))

PLTD_EXPORT extern const QString kPLTDInputKeyDefaultImage;      // "inputImage"
PLTD_EXPORT extern const QString kPLTDOutputKeyDefaultImage;     // "outputImage"
PLTD_EXPORT extern const QString kPLTDInputKeyRenderSize;        // "renderSize"
PLTD_EXPORT extern const QString kPLTDInputKeyTextGenString;     // "fileInput"
PLTD_EXPORT extern const QString kPLTDOutputKeyTextGetNext;      // "fileOutputNext"
PLTD_EXPORT extern const QString kPLTDOutputKeyTextGetPrev;      // "fileOutputPrev"
PLTD_EXPORT extern const QString kPLTDInputKeyBPM;               // "BPMInput"
PLTD_EXPORT extern const QString kPLTDInputKeyLogSlider;         // "LogSlider"
PLTD_EXPORT extern const QString kPLTDInputKeyMeasurePosition;   // "MeasurePosition"
PLTD_EXPORT extern const QString kPLTDInputKeyFontMenu;          // "FontMenu"
PLTD_EXPORT extern const QString kPLTDInputKeyRect;              // "RectInput"

// "Generator", "TextGenerator", "ImageFilter", else "Unknown".
PLTD_EXPORT QString NSStringFromPLTDProtocol(quint64 protocol);
// The protocol whose text equals `text` exactly; 0 for anything else.
PLTD_EXPORT quint64 PLTDProtocolFromNSString(const QString& text);
// Always empty here: there is no TouchDesigner application to find.
PLTD_EXPORT QString URLForTouchDesignerApp();

// 32 lowercase hex digits of the MD5 of the UTF-8 bytes up to the first NUL.
PLTD_EXPORT QString tdMD5String(const QString& s);
// Equal to `key` ignoring case; false for a null key.
PLTD_EXPORT bool matchesPLTDIOKey(const QString& s, const QString& key);
// Begins with `key` ignoring case; false for a null or empty key.
PLTD_EXPORT bool denotesPLTDIOKey(const QString& s, const QString& key);
// `s` without that leading key; unchanged when it does not begin with it.
PLTD_EXPORT QString stringByDeletingPLTDIOKey(const QString& s, const QString& key);
