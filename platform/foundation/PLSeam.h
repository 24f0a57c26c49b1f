#pragma once
// The one way for code to call into a folder it may not include (docs/layers.md), or into a
// subsystem that does not exist yet: the caller declares a typed seam in its own folder's
// "…Seams.h", the callee sets a function on it at its own set-up, and the caller calls through
// it. An unset seam does nothing: a void seam answers false, any other its empty optional.
// Where the caller may include the callee, it calls directly instead.
//
//     inline const PLSeam<std::shared_ptr<CanvasCompositor>()> makeCompositor{"Canvas.makeCompositor"};
//     CanvasSeams::makeCompositor.set([] { return std::make_shared<Compositor>(); });   // callee
//     if (auto c = CanvasSeams::makeCompositor()) ...                                    // caller
//
// A named seam holds one function per name (a class-level operation each class registers) and
// runs them in an order the caller gives.
//
// Every seam registers itself when it is made; PLSeams::all() lists them with whether each is
// set, so the shell can tell which seams of the launched program are still unanswered.
//
// Threads: any thread sets and calls. A call takes no lock: it counts itself as running and reads
// the published function with one atomic load. A function that is replaced or cleared while it
// runs finishes that call: it is freed only once no call of its seam runs. Setting takes a lock
// only to publish, never while a function runs or is freed, so a function may set seams itself.
// PLSeams::resetAll() clears every seam (tests).
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class PLSeamSlot;

class PLSeams {
public:
    struct Entry {
        QString name;
        bool isSet = false;   // a named seam: some name has a function
    };
    // Every seam made so far (and not destroyed), in the order they were made.
    static QList<Entry> all();
    // Clears every function of every seam.
    static void resetAll();

    PLSeams() = delete;
};

// What every seam shares: its name, the published function (or table of named functions) and
// the count of its calls under way. Only the seam templates use it.
class PLSeamSlot {
protected:
    using Destroy = void (*)(const void*);

    PLSeamSlot(const char* name, Destroy destroy);
    ~PLSeamSlot();
    PLSeamSlot(const PLSeamSlot&) = delete;
    PLSeamSlot& operator=(const PLSeamSlot&) = delete;

    const char* slotName() const { return name_; }
    bool holdsFunction() const { return current_.load() != nullptr; }

    // Counts one call as running while it lives; what it read stays alive until it ends.
    class Call {
    public:
        explicit Call(const PLSeamSlot& slot) : slot_(slot) { slot_.calls_.fetch_add(1); }
        ~Call() { slot_.calls_.fetch_sub(1); }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        const void* current() const { return slot_.current_.load(); }

    private:
        const PLSeamSlot& slot_;
    };

    // Publishes what `next` makes of the current value (null clears; the same pointer changes
    // nothing). `next` runs under the setters' lock and must not call seams.
    void replace(const std::function<const void*(const void* current)>& next) const;

private:
    friend class PLSeams;
    const char* name_;
    Destroy destroy_;
    mutable std::atomic<const void*> current_{nullptr};
    mutable std::atomic<int> calls_{0};
};

template <typename Signature>
class PLSeam;

template <typename R, typename... Args>
class PLSeam<R(Args...)> : private PLSeamSlot {
public:
    using Function = std::function<R(Args...)>;
    using Result = std::conditional_t<std::is_void_v<R>, bool, std::optional<R>>;

    explicit PLSeam(const char* name) : PLSeamSlot(name, &destroy) {}

    const char* name() const { return slotName(); }
    // An empty function clears the seam.
    void set(Function fn) const
    {
        const Function* next = fn ? new const Function(std::move(fn)) : nullptr;
        replace([next](const void*) { return next; });
    }
    void reset() const { set({}); }
    bool isSet() const { return holdsFunction(); }

    Result operator()(Args... args) const
    {
        const Call call(*this);
        const auto* fn = static_cast<const Function*>(call.current());
        if constexpr (std::is_void_v<R>) {
            if (!fn)
                return false;
            (*fn)(std::forward<Args>(args)...);
            return true;
        } else {
            if (!fn)
                return std::nullopt;
            return (*fn)(std::forward<Args>(args)...);
        }
    }

private:
    static void destroy(const void* p) { delete static_cast<const Function*>(p); }
};

template <typename Signature>
class PLNamedSeam;

template <typename... Args>
class PLNamedSeam<void(Args...)> : private PLSeamSlot {
public:
    using Function = std::function<void(Args...)>;

    explicit PLNamedSeam(const char* name) : PLSeamSlot(name, &destroy) {}

    const char* name() const { return slotName(); }
    // An empty function removes the name. A null name is not a name.
    void set(const QString& name, Function fn) const
    {
        if (name.isNull())
            return;
        auto shared = fn ? std::make_shared<const Function>(std::move(fn)) : nullptr;
        // A new table each time: calls under way keep reading the one they started with.
        replace([&](const void* current) -> const void* {
            const auto* table = static_cast<const Table*>(current);
            if (!shared && (!table || !table->contains(name)))
                return current;
            auto* next = table ? new Table(*table) : new Table;
            if (shared)
                next->insert(name, shared);
            else
                next->remove(name);
            if (next->isEmpty()) {
                delete next;
                return nullptr;
            }
            return next;
        });
    }
    bool isSet(const QString& name) const
    {
        if (name.isNull())
            return false;
        const Call call(*this);
        const auto* table = static_cast<const Table*>(call.current());
        return table && table->contains(name);
    }
    // Runs the functions of `names` in that order; names without one are skipped. All are
    // looked up before the first runs.
    void runEach(const QStringList& names, Args... args) const
    {
        const Call call(*this);
        const auto* table = static_cast<const Table*>(call.current());
        if (!table)
            return;
        QVarLengthArray<const Function*, 16> due;
        for (const QString& n : names) {
            if (n.isNull())
                continue;
            const auto it = table->constFind(n);
            if (it != table->constEnd())
                due.append(it.value().get());
        }
        for (const Function* fn : due)
            (*fn)(args...);
    }

private:
    using Table = QHash<QString, std::shared_ptr<const Function>>;
    static void destroy(const void* p) { delete static_cast<const Table*>(p); }
};
