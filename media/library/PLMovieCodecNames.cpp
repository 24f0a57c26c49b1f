/*
 * Turns a media subtype into a display name by a linear search through one of two constant tables,
 * one for video and one for audio. Both public lookups share one template, which trims the text,
 * compares it without case and returns the first row that matches. They differ in the table and in
 * what an empty text means. PLFourCharText makes the text form of a numeric code, trimmed in the
 * same way, so its result can be passed straight to either lookup. Nothing here is changed after
 * start-up.
 */
#include "media/library/PLMovieCodecNames.h"

#include <array>
#include <utility>

namespace {

using Row = std::pair<const char*, const char*>;

// Every key the movie kind knows, in lookup order.
constexpr std::array<Row, 143> kVideoRows{{
    {"", "Uncompressed"},
    {"hap1", "HAP"},
    {"Hap5", "HAP Alpha"},
    {"HapY", "HAP Q"},
    {"HapM", "HAP Q Alpha"},
    {"Hap7", "HAP R"},
    {"1", "1-bit Monochrome"},
    {"2", "2-bit Indexed"},
    {"2vuy", "Component Y'CbCr 8-bit 4:2:2 ordered Cb Y'0 Cr Y'1"},
    {"4", "4-bit Indexed"},
    {"8", "8-bit Indexed"},
    {"8BPS", "Planar RGB"},
    {"16", "16-bit RGB"},
    {"24", "24-bit RGB"},
    {"24BG", "24-bit BGR"},
    {"32", "32-bit ARGB"},
    {"33", "1-bit Grayscale"},
    {"34", "2-bit Grayscale"},
    {"36", "4-bit Grayscale"},
    {"40", "8-bit Grayscale"},
    {"5551", "16-bit RGB 5551"},
    {"a2vy", "Component Y'CbCr 8-bit 4:2:2 with Alpha"},
    {"ABGR", "32-bit ABGR"},
    {"ai5p", "AVC-Intra 50 720p"},
    {"ai5q", "AVC-Intra 50 720p"},
    {"ai52", "AVC-Intra 50 1080i"},
    {"ai53", "AVC-Intra 50 1080i"},
    {"ai55", "AVC-Intra 50 1080i"},
    {"ai56", "AVC-Intra 50 1080i"},
    {"ai1p", "AVC-Intra 100 720p"},
    {"ai1q", "AVC-Intra 100 720p"},
    {"ai12", "AVC-Intra 100 1080i"},
    {"ai13", "AVC-Intra 100 1080i"},
    {"ai15", "AVC-Intra 100 1080i"},
    {"ai16", "AVC-Intra 100 1080i"},
    {"ACTL", "Streambox ACT-L2"},
    {"ap4h", "Apple ProRes 4444"},
    {"ap4x", "Apple ProRes 4444 (XQ)"},
    {"apch", "Apple ProRes 422 (HQ)"},
    {"apcn", "Apple ProRes 422"},
    {"apco", "Apple ProRes 422 (Proxy)"},
    {"apcs", "Apple ProRes 422 (LT)"},
    {"avc1", "H.264"},
    {"AVdn", "Avid DNxHD"},
    {"AVRn", "Avid Motion JPEG"},
    {"AVDJ", "Avid Motion JPEG"},
    {"ADJV", "Avid Motion JPEG"},
    {"avr", "Avid ABVB"},
    {"b16g", "16-bit Grayscale"},
    {"b32a", "32-bit Grayscale with Alpha"},
    {"b48r", "48-bit RGB"},
    {"b64a", "64-bit ARGB"},
    {"B565", "16-bit RGB 565"},
    {"BGRA", "32-bit BGRA"},
    {"cvid", "Cinepak"},
    {"dmb1", "OpenDML JPEG"},
    {"drmi", "Protected Video"},
    {"dv1p", "DVCPRO 100 PAL"},
    {"dv1n", "DVCPRO 100 NTSC"},
    {"dv5n", "DVCPRO50 NTSC"},
    {"dv5p", "DVCPRO50 PAL"},
    {"dvc", "DV NTSC"},
    {"dvcp", "DV PAL"},
    {"dvh2", "DVCPRO HD 1080p25"},
    {"dvh3", "DVCPRO HD 1080p30"},
    {"dvh5", "DVCPRO HD 1080i50"},
    {"dvh6", "DVCPRO HD 1080i60"},
    {"dvhp", "DVCPRO HD 720p60"},
    {"dvhq", "DVCPRO HD 720p50"},
    {"dvp", "DVCPRO NTSC"},
    {"dvpp", "DVCPRO PAL"},
    {"flv", "Sorenson Spark"},
    {"gif", "GIF"},
    {"h261", "H.261"},
    {"h263", "H.263"},
    {"h264", "H.264"},
    {"hdv1", "HDV 720p30"},
    {"hdv2", "HDV 1080i60"},
    {"hdv3", "HDV 1080i50"},
    {"hdv4", "HDV 720p24"},
    {"hdv5", "HDV 720p25"},
    {"hdv6", "HDV 1080p24"},
    {"hdv7", "HDV 1080p25"},
    {"hdv8", "HDV 1080p30"},
    {"hdv9", "HDV 720p60"},
    {"hdva", "HDV 720p50"},
    {"icod", "Apple Intermediate Codec"},
    {"IV41", "Indeo Video 4.1"},
    {"IV50", "Indeo Video 5"},
    {"jpeg", "Photo - JPEG"},
    {"Jvt3", "JVT AVC"},
    {"L555", "16-bit RGB 555 (little-endian)"},
    {"L565", "16-bit RGB 565 (little-endian)"},
    {"mjp2", "JPEG 2000"},
    {"mjpa", "Motion JPEG A"},
    {"mjpb", "Motion JPEG B"},
    {"mjpg", "Motion JPEG"},
    {"mpg4", "MPEG-4 Video"},
    {"mp1v", "MPEG-1 Video"},
    {"mp2v", "MPEG-2 Video"},
    {"mp4v", "MPEG-4 Video"},
    {"mplo", "Implode"},
    {"png", "PNG"},
    {"pxlt", "Apple Pixlet"},
    {"r210", "10-bit RGB"},
    {"r408", "Component Y'CbCrA 8-bit 4:4:4:4, rendering format"},
    {"RGBA", "32-bit RGBA"},
    {"rle", "Animation"},
    {"rpza", "Video"},
    {"s263", "H.263"},
    {"smc", "Graphics"},
    {"theo", "Theora"},
    {"v210", "Component Y'CbCr 10-bit 4:2:2"},
    {"v216", "Component Y'CbCr 16-bit 4:2:2"},
    {"v264", "H.264"},
    {"v308", "Component Y'CbCr 8-bit 4:4:4"},
    {"v408", "Component Y'CbCrA 8-bit 4:4:4:4"},
    {"v410", "Component Y'CbCr 10-bit 4:4:4"},
    {"VP30", "On2 VP3 Video 3.2"},
    {"VP31", "On2 VP3 Video 3.2"},
    {"VP50", "On2 VP5"},
    {"VP60", "On2 VP6"},
    {"VP70", "On2 VP7"},
    {"wmv1", "Windows Media Video 7"},
    {"wmv2", "Windows Media Video 8"},
    {"wmv3", "Windows Media Video 9"},
    {"x264", "H.264"},
    {"xd5a", "XDCAM HD422 1080i60"},
    {"xd59", "XDCAM HD422 1080i50"},
    {"xdv1", "XDCAM EX 720p30"},
    {"xdv2", "XDCAM HD 1080i60"},
    {"xdv3", "XDCAM HD 1080i50"},
    {"xdv4", "XDCAM EX 720p24"},
    {"xdv5", "XDCAM EX 720p25"},
    {"xdv6", "XDCAM HD 1080p24"},
    {"xdv7", "XDCAM HD 1080p25"},
    {"xdv8", "XDCAM HD 1080p30"},
    {"xdv9", "XDCAM EX 720p60"},
    {"xdva", "XDCAM EX 720p50"},
    {"xplo", "Implode"},
    {"y420", "Component Y'CbCr 8-bit 4:2:0"},
    {"yuvs", "Component Y'CbCr 8-bit 4:2:2 ordered Y'0 Cb Y'1 Cr"},
    {"zygo", "ZyGoVideo"},
}};

// Keys are stored without padding, since the searched text is trimmed first: a key written as "aac
// " could never match. The array length has to follow the number of rows. Too many rows do not
// compile, while too few leave null entries at the end, which the search passes over as empty
// keys.
constexpr std::array<Row, 36> kAudioRows{{
    {"lpcm", "Linear PCM"},
    {"ac-3", "AC-3"},
    {"cac3", "AC-3 for transport"},
    {"ima4", "Apple IMA 4:1"},
    {"aac", "MPEG-4 Low Complexity AAC"},
    {"celp", "MPEG-4 CELP"},
    {"hvxc", "MPEG-4 HVXC"},
    {"twvq", "MPEG-4 TwinVQ"},
    {"MAC3", "MACE 3:1"},
    {"MAC6", "MACE 6:1"},
    {"ulaw", "\xC2\xB5Law 2:1"},
    {"alaw", "aLaw 2:1"},
    {"QDMC", "QDesign music"},
    {"QDM2", "QDesign2 music"},
    {"Qclp", "QUALCOMM PureVoice"},
    {".mp1", "MPEG-1/2, Layer 1"},
    {".mp2", "MPEG-1/2 Layer 2"},
    {".mp3", "MPEG-1/2, Layer 3"},
    {"time", "Timecode"},
    {"midi", "MIDI"},
    {"apvs", "Float32 Value Stream"},
    {"alac", "Apple Lossless"},
    {"aach", "MPEG-4 High Efficiency AAC"},
    {"aacl", "MPEG-4 AAC Low Delay"},
    {"aace", "MPEG-4 AAC Enhanced Low Delay"},
    {"aacf", "MPEG-4 AAC, SBR"},
    {"aacp", "MPEG-4 High Efficiency AAC"},
    {"aacs", "MPEG-4 Spatial Audio"},
    {"samr", "AMR Narrow Band"},
    {"sawb", "AMR Wide Band"},
    {"AUDB", "Audible Audio Book"},
    {"ilbc", "iLBC Narrow Band"},
    {"aes3", "AES3-2003"},
    {"ec-3", "Enhanced AC-3"},
    {"flac", "Free Lossless"},
    {"opus", "Opus"},
}};

// The first match wins, so of two keys that differ only in case the later one is never reached.
// The row count is a template parameter, which lets tables of different lengths share the search.
// With emptyMatchesFirst, an empty text takes the name of the first row with an empty key;
// otherwise it falls through to the unrecognized form.
template <size_t N>
QString lookUp(const std::array<Row, N>& rows, const QString& subtype, bool emptyMatchesFirst)
{
    // Codes shorter than four characters are padded with spaces, so "png " must become "png"
    // before it is compared. A text of spaces alone becomes empty and is then treated like a
    // missing subtype.
    const QString text = subtype.trimmed();
    for (const Row& row : rows) {
        const QLatin1String key(row.first);
        // Empty keys are settled here and never reach the comparison below, where an empty text
        // would equal them whatever the flag says.
        if (key.isEmpty()) {
            if (emptyMatchesFirst && text.isEmpty())
                return QString::fromUtf8(row.second);
            continue;
        }
        if (text.compare(key, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(row.second);
    }
    // Shows the trimmed text in the case it was given: "HapH " gives "Unrecognized (HapH)".
    return QStringLiteral("Unrecognized (%1)").arg(text);
}

} // namespace

QString PLVideoCodecNameForSubtype(const QString& subtype)
{
    // A video format without a subtype is named by the table's first row, "Uncompressed".
    return lookUp(kVideoRows, subtype, true);
}

QString PLAudioCodecNameForSubtype(const QString& subtype)
{
    // An empty audio subtype has no meaning in this table and gives "Unrecognized ()".
    return lookUp(kAudioRows, subtype, false);
}

QString PLFourCharText(quint32 code)
{
    // Printed as a C string, so a zero byte ends the text.
    QString s;
    // Takes the bytes from the top down: 0x61766331 yields 0x61, 0x76, 0x63 and 0x31, which read
    // "avc1". The shift must be signed, because the loop ends when it drops from 0 to -8.
    for (int shift = 24; shift >= 0; shift -= 8) {
        // The mask leaves one byte, so each character lies between 0 and 255 and is taken as the
        // Unicode character of that number.
        const char16_t c = char16_t((code >> shift) & 0xff);
        if (c == 0)
            break;
        s.append(QChar(c));
    }
    // Removes the padding: 0x706e6720 reads "png " and is returned as "png". A small number such
    // as 32 has a zero top byte and gives an empty text, not "32".
    return s.trimmed();
}
