#pragma once
// Where an audio analysis engine plays its input through: the output device chosen (by UID and
// name, kDefaultOutputName for the system default, none for off; a device not there yet is kept
// and played once it appears), the one or two channels chosen on it, and resolving them into the
// engine's AAPlayThruOutput with its routing. The engine owns one; the choice lives under the
// engine's lock (given), so that the engine's snapshot and its loop's try-locked tick read it with
// the rest of its fields, and the lock order stays the engine's. Main thread, except
// selectionHeld() (the loop, under the engine's lock).
#include <QString>

#include <memory>
#include <mutex>

class AAPlayThruOutput;
class PLAudioChannelSelection;

// What the route asks of its engine.
class AAPlayThruRouteHost {
public:
    virtual ~AAPlayThruRouteHost() = default;
    virtual bool playThruClosed() const = 0;     // the engine is torn down: nothing plays
    virtual bool playThruHasInput() const = 0;   // called under the engine's lock
    virtual bool playThruWanted() const = 0;     // the engine is on
    virtual double playThruVolume() const = 0;
    // The output started, stopped or moved: the input's converters are rebuilt.
    virtual void playThruRerouted() = 0;
};

class AAPlayThruRoute {
public:
    static inline const QString kDefaultOutputName = QStringLiteral("<Default Output>");

    // `host`, `lock` and `output` outlive this (the engine owns them all).
    AAPlayThruRoute(AAPlayThruRouteHost& host, std::recursive_mutex& lock, AAPlayThruOutput& output)
        : host_(host), lock_(lock), output_(output)
    {
    }
    AAPlayThruRoute(const AAPlayThruRoute&) = delete;
    AAPlayThruRoute& operator=(const AAPlayThruRoute&) = delete;

    // uid/name null: off; name kDefaultOutputName: the system default. Resolves again when the
    // choice changed, or when it is kept but the output is not running while the engine is on.
    void setOutput(const QString& uid, const QString& name);
    QString outputDeviceUID() const;
    QString outputDeviceName() const;
    // "default", "device" or "off".
    QString kind() const;
    // Null or automatic: the output maps it. Resolves again while the output runs.
    void setSelection(const std::shared_ptr<const PLAudioChannelSelection>& selection);
    std::shared_ptr<const PLAudioChannelSelection> selection() const;
    // The caller holds the engine's lock.
    const std::shared_ptr<const PLAudioChannelSelection>& selectionHeld() const { return selection_; }
    // (Re)starts the output on the resolved device with the selection's routing, or stops it.
    void resolve();

private:
    AAPlayThruRouteHost& host_;
    std::recursive_mutex& lock_;   // the engine's: the fields below
    AAPlayThruOutput& output_;
    QString outputDeviceUID_, outputDeviceName_;
    std::shared_ptr<const PLAudioChannelSelection> selection_;
};
