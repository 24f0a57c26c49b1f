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
// Threads: any thread sets and calls. The registry's lock is held only to copy a function's
// pointer, never while it runs, so a function may set seams itself; one that is replaced or
// cleared while it runs finishes that call. PLSeams::resetAll() clears every seam (tests).
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class PLSeams {
public:
    // Clears every function of every seam.
    static void resetAll();

    PLSeams() = delete;

private:
    template <typename> friend class PLSeam;
    template <typename> friend class PLNamedSeam;
    static std::shared_ptr<const void> get(const void* seam, const QString& name);
    static void put(const void* seam, const QString& name, std::shared_ptr<const void> fn);
    static QList<std::shared_ptr<const void>> getEach(const void* seam, const QStringList& names);
};

template <typename Signature>
class PLSeam;

template <typename R, typename... Args>
class PLSeam<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;
    using Result = std::conditional_t<std::is_void_v<R>, bool, std::optional<R>>;

    explicit PLSeam(const char* name) : name_(name) {}
    PLSeam(const PLSeam&) = delete;
    PLSeam& operator=(const PLSeam&) = delete;

    const char* name() const { return name_; }
    // An empty function clears the seam.
    void set(Function fn) const
    {
        PLSeams::put(this, QString(), fn ? std::make_shared<const Function>(std::move(fn)) : nullptr);
    }
    void reset() const { set({}); }
    bool isSet() const { return PLSeams::get(this, QString()) != nullptr; }

    Result operator()(Args... args) const
    {
        const auto fn = std::static_pointer_cast<const Function>(PLSeams::get(this, QString()));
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
    const char* name_;
};

template <typename Signature>
class PLNamedSeam;

template <typename... Args>
class PLNamedSeam<void(Args...)> {
public:
    using Function = std::function<void(Args...)>;

    explicit PLNamedSeam(const char* name) : name_(name) {}
    PLNamedSeam(const PLNamedSeam&) = delete;
    PLNamedSeam& operator=(const PLNamedSeam&) = delete;

    const char* name() const { return name_; }
    // An empty function removes the name. A null name is not a name.
    void set(const QString& name, Function fn) const
    {
        if (name.isNull())
            return;
        PLSeams::put(this, name, fn ? std::make_shared<const Function>(std::move(fn)) : nullptr);
    }
    bool isSet(const QString& name) const { return !name.isNull() && PLSeams::get(this, name) != nullptr; }
    // Runs the functions of `names` in that order; names without one are skipped. All are
    // looked up before the first runs.
    void runEach(const QStringList& names, Args... args) const
    {
        for (const auto& p : PLSeams::getEach(this, names))
            (*std::static_pointer_cast<const Function>(p))(args...);
    }

private:
    const char* name_;
};
