#pragma once
// An immutable typed value of a parameter: a kind and its payload. Values never change after
// construction, so they are shared between threads and copied by reference. Any thread.
#include "libs/parameter/KXObject.h"
#include "libs/parameter/KXPType.h"

#include <QColor>
#include <QMetaType>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>

namespace KXParameterNamespace {

// Payload of the numeric kinds; which member is live follows ValStruct::_type.
union ValUnion {
    signed char _bool;
    int64_t _int;
    double _float;
    double _point2D[2];
    uint32_t _resolution2D[2];
    double _color[4];
};

// Kind plus payload. The object kinds keep a strong reference beside the union: String in
// _string (null for none), Image, Audio and AudioFFT in _object (may be null).
struct KXPARAMETER_EXPORT ValStruct {
    KXPType _type = KXPTypeFloat;
    ValUnion _union { ._float = 1.0 };
    QString _string;
    std::shared_ptr<KXObject> _object;

    static ValStruct CreateString(const QString& string);
    static ValStruct CreateImage(std::shared_ptr<KXObject> object);
    static ValStruct CreateAudio(std::shared_ptr<KXObject> object);
    static ValStruct CreateAudioFFT(std::shared_ptr<KXObject> object);
};

} // namespace KXParameterNamespace

class KXPARAMETER_EXPORT KXPVal : public KXObject, public std::enable_shared_from_this<KXPVal> {
public:
    // A plain value is the Float 1.0.
    KXPVal() = default;
    // Any kind, also those without a factory (None, Group, Separator).
    explicit KXPVal(KXParameterNamespace::ValStruct valStruct);

    static std::shared_ptr<KXPVal> createWithEvent();
    static std::shared_ptr<KXPVal> createWithBool(bool value);
    static std::shared_ptr<KXPVal> createWithInt(int64_t value);
    static std::shared_ptr<KXPVal> createWithFloat(double value);
    static std::shared_ptr<KXPVal> createWithPoint2D(QPointF point);
    // Each side truncated toward zero; the low 32 bits are kept (so -1 becomes 4294967295).
    static std::shared_ptr<KXPVal> createWithResolution2D(QSizeF size);
    // Red, green, blue and alpha exactly as the colour holds them, so that colorVal() gives it
    // back; colours of other models are converted to RGB first, and an invalid colour gives
    // transparent black.
    static std::shared_ptr<KXPVal> createWithColor(const QColor& color);
    // The colour's model (QColor::Rgb, QColor::ExtendedRgb, ...), read from the first byte of its
    // stream form, which records it; -1 when it cannot be written.
    static int colorModelOf(const QColor& color);
    static std::shared_ptr<KXPVal> createWithString(const QString& string);
    static std::shared_ptr<KXPVal> createWithImage(std::shared_ptr<KXObject> image);
    static std::shared_ptr<KXPVal> createWithAudio(std::shared_ptr<KXObject> audio);
    static std::shared_ptr<KXPVal> createWithAudioFFT(std::shared_ptr<KXObject> audioFFT);

    KXPType type() const { return _valStruct._type; }

    // Converting readers: every kind gives an answer (see the .cpp for the table). Doubles that
    // do not fit an integer saturate, and NaN reads as 0.
    bool boolVal() const;
    int64_t intVal() const;
    double floatVal() const;

    // Readers of one kind: the payload for their own kind, a neutral answer otherwise. The
    // pointers point into this value and live as long as it does.
    QPointF point2DVal() const;
    const double* point2DValPtr() const;
    QSizeF resolution2DVal() const;
    const uint32_t* resolution2DValPtr() const;
    QColor colorVal() const;
    const double* colorValPtr() const;
    QString stringVal() const;
    std::shared_ptr<KXObject> imageVal() const;
    std::shared_ptr<KXObject> audioVal() const;
    std::shared_ptr<KXObject> audioFFTVal() const;
    bool isNullVal() const { return _valStruct._type == KXPTypeNone; }

    // Values are immutable: a copy is this very value.
    std::shared_ptr<KXPVal> copy() const;

    // Same kind and payload; object-holding kinds are never equal (each new image is a change).
    bool isEqual(const KXObject* other) const override;
    QString description() const override;
    bool isKXPVal() const override { return true; }

    // The value a QVariant holds (list entries, menu items), or null when it holds none.
    static std::shared_ptr<KXPVal> fromVariant(const QVariant& variant);

private:
    KXParameterNamespace::ValStruct _valStruct;
};

Q_DECLARE_METATYPE(std::shared_ptr<KXPVal>)

// Short text of a value ("Y", "0.5000", "1920x1080", ...); null for a null value. Any thread.
KXPARAMETER_EXPORT QString NSStringFromKXPVal(const KXPVal* val);
inline QString NSStringFromKXPVal(const std::shared_ptr<KXPVal>& val) { return NSStringFromKXPVal(val.get()); }
