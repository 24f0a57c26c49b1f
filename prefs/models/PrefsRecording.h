#pragma once
// The Recording pane's settings, which the movie recorder reads for its options: the destination
// folder, the still image type, the video codec and the audio codec. Widget-free; main thread.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class PrefsRecording {
public:
    static QStringList keys();

    struct Item {
        QString title;
        QVariant value;   // what the key stores
    };
    static const std::vector<Item>& imageTypes();    // "JPEG" 1, "PNG" 2, "TIFF" 3
    static const std::vector<Item>& videoCodecs();   // four-character codec types
    static const std::vector<Item>& audioCodecs();   // "Linear PCM" 'lpcm', "AAC", "Apple Lossless"

    // The factory folder: the videos folder's "Recordings", with "~" for the home.
    static QString defaultDestination();

    struct Shown {
        QString destination;
        int imageType = -1;    // index into imageTypes(); -1 when the stored value is none of them
        int videoCodec = -1;
        int audioCodec = -1;
    };
    // Forced or absent: the factory value is stored (the folder is made when missing).
    static Shown load(bool force);

    // Empty text stores nothing.
    static void setDestination(const QString& path);
    static void setImageType(int index);
    static void setVideoCodec(int index);
    static void setAudioCodec(int index);
};

// The Advanced Rendering pane's settings: the display-driven renderer (its switch rebuilds the
// workspace, which the pane does) and audio clipping protection.
class PrefsAdvancedRendering {
public:
    static QStringList keys();   // "displayDrivenRenderer", "audioClippingProtection"
    // The stored value when it is a number, else YES; applied (stored and handed to the movie
    // audio) when absent.
    static bool loadAudioClippingProtection();
    static void applyAudioClippingProtection(bool on);
    static void storeDisplayDrivenRenderer(bool on);
};
