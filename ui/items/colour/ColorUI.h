#pragma once
// The colour item: a swatch that is a control of its own. It holds one colour as red, green, blue
// and alpha (never clamped; white with alpha 0 until something sets it), takes colours from its
// colour receivers, sends its colour out through OSC and DMX senders, takes dropped data sources
// and OSCQuery colour values, and is shown in the class inspector "ColorUIInspector". Its view
// (ui/items/views/ColorUIView) draws it and turns clicks into inspection.
// Echo rule: a colour that came from a receiver goes out without echo; one set here (a setter)
// goes out with echo. Loading a snapshot sends nothing.
//
// Threads: any thread. The colour is read and written only under valLock_ (receivers write it on
// input threads while views render it on the render thread; never a torn colour). The delegate
// is held weakly and called with no lock held. setNeedsRender only counts a generation the views
// compare. Teardown as PLStandAloneItem; after it the setters still store but send nothing.
#include "ui/items/colour/PLStandAloneItem.h"

#include <QColor>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class ColorUI;

class PLColorUIDelegateProtocol {
public:
    virtual ~PLColorUIDelegateProtocol() = default;
    // The colour changed from a receiver, the inspector or a loaded snapshot.
    virtual void colorUIUpdated(ColorUI* item) = 0;
    virtual void inspectDidChange(ColorUI* item) { (void)item; }
    // Whether a receiver of the item may follow `path`.
    virtual bool isReceiverPathSafeForColorUI(PLNodeReceiver* receiver, const QString& path, ColorUI* item)
    {
        (void)receiver;
        (void)path;
        (void)item;
        return true;
    }
};

class ColorUI : public PLStandAloneItem {
    struct Key {
        explicit Key() = default;
    };

public:
    using RGBA = std::array<double, 4>;
    static constexpr const char* kClassName = "ColorUI";
    static constexpr const char* kInspectorName = "ColorUIInspector";

    static std::shared_ptr<ColorUI> create();
    explicit ColorUI(Key);
    ~ColorUI() override;

    QString className() const override { return QString::fromLatin1(kClassName); }
    QString inspectorName() const override { return QString::fromLatin1(kInspectorName); }
    QString description() const override;

    std::shared_ptr<PLColorUIDelegateProtocol> delegate() const { return delegate_.get(); }
    void setDelegate(const std::weak_ptr<PLColorUIDelegateProtocol>& delegate) { delegate_.set(delegate); }

    // ---- the colour (each setter stores, asks for a render and sends with echo)
    void setR(double value);
    void setG(double value);
    void setB(double value);
    void setA(double value);
    void setRawRGBColor(double red, double green, double blue, double alpha);
    void getRawRGBColors(double out[4]) const;   // nothing for a null pointer
    RGBA rawRGBColor() const;
    QColor color() const;

    // ---- snapshots ("colorData" plus the routing keys; empty after deletion)
    QVariantMap createSnapshot() const;
    QVariantMap createLocalSnapshot() const { return createSnapshot(); }
    // The routing first (senders before receivers), then the colour; the delegate hears of the
    // colour only with output. Nothing is sent.
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true);
    void loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput = true) { loadSnapshot(snapshot, andOutput); }

protected:
    void _colorReceived(ColorNodeReceiver* receiver, const QColor& value) override;
    bool _receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path) override;
    void _inspectedDidChange(bool inspected) override;
    bool _refreshesTablesAfterReceiverDelete(bool all) const override
    {
        (void)all;
        return true;
    }

private:
    void storeAndSend(const RGBA& rgba);
    void setComponent(int index, double value);

    mutable std::mutex valLock_;   // leaf: rgba_
    RGBA rgba_{1.0, 1.0, 1.0, 0.0};
    PLWeakDelegate<PLColorUIDelegateProtocol> delegate_;
};
