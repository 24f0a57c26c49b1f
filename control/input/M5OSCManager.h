#pragma once
// The application's OSC manager: the framework's port lists kept in the user defaults, and the
// routing of every incoming message onto the address spaces:
//   - a message whose address is a dedicated source key goes to /Dedicated OSC/<name> only;
//   - "/Mirx/..." reaches existing nodes of the application-wide space, "/OSCQUERY/..." existing
//     nodes of the OSCQuery space; neither creates a node;
//   - anything else lands on /OSC<address>, made when missing (up to "OSCMaxCreatedNodes" nodes
//     under /OSC, so that a peer cannot grow the tree without bound);
//   - with wildcard matching on ("oscRegexEnabled"), a pattern reaches every existing match.
// Each routed message posts "DIZAZDetectNotification" (object: the OSCMessage; user info: the
// node under kDetectNodeKey) or "DIZAZNonDetectNotification" (no node); learning follows these.
// Neither is posted while nobody observes them.
// It also owns the application's own OSCQuery server, its input port and its address space.
//
// Threads: set-up, port edits, defaults and dedicated edits on main; receivedOSCMessage on the
// input ports' threads (and wherever an OSCQuery packet is parsed), synchronously through nodes
// and notification observers. The wildcard flag, the dedicated registry's sources and the memory of
// routes are read without a lock (published tables); the port lists, the registry's edits and
// the routes' changes have their own leaf locks, never held together nor while calling out.
// Make it with create() (inputs and the OSCQuery server hold it weakly); mainManager() is the one
// the application uses.
#include "control/input/DIZAZQueryServer.h"
#include "control/input/M5DedicatedSourcesOwner.h"
#include "platform/foundation/PLObserverToken.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/basics/PLPublished.h"
#include "platform/osc/OSCManager.h"

#include <QHash>
#include <QJsonObject>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

struct PLNotification;
class UserDefaults;

inline const QString DIZAZDetectNotification = QStringLiteral("DIZAZDetectNotification");
inline const QString DIZAZNonDetectNotification = QStringLiteral("DIZAZNonDetectNotification");

class M5OSCManager : public OSCManager, public DIZAZQueryServerDelegate, public M5DedicatedSourcesOwner {
public:
    using Ptr = std::shared_ptr<M5OSCManager>;

    static const QString kInPortsDefaultsKey;          // "OSCInPortSnapshotArray2"
    static const QString kLegacyInPortsDefaultsKey;    // "OSCInPortSnapshotArray", read only
    static const QString kOutPortsDefaultsKey;         // "OSCOutPortArray"
    static const QString kRegexDefaultsKey;            // "oscRegexEnabled"
    static const QString kOSCQueryEnabledDefaultsKey;  // "oscqEnabled"
    static const QString kMaxCreatedNodesDefaultsKey;  // "OSCMaxCreatedNodes"
    static const QString kDetectNodeKey;               // "node": the OSCNode::Ptr in the user info
    // Enough for large control layouts; few enough that a peer cannot grow the tree without
    // bound from the input threads.
    static constexpr qint64 kDefaultMaxCreatedNodes = 4096;
    static constexpr int kMaxCreatedNameLength = 1024;   // longer components never become nodes
    static constexpr std::uint16_t kOSCQueryInPortFirst = 3546;

    // --- process-wide (any thread)
    static const Ptr& mainManager();
    // For the application-wide space and the standard defaults when null. Opens the OSCQuery
    // input port when there is none. T: this class or a subclass constructed alike.
    template <class T = M5OSCManager>
    static std::shared_ptr<T> create(std::shared_ptr<OSCAddressSpace> space = nullptr, UserDefaults* defaults = nullptr)
    {
        _classSetUp();
        auto m = std::make_shared<T>(std::move(space), defaults);
        m->_generalInit();
        return m;
    }
    // Set from "oscRegexEnabled" when the class is first used; the OSC preferences set it.
    static bool oscRegexMatching();
    static void setOSCRegexMatching(bool on);
    // "/" with node type 1 and the description "root node"; control surfaces publish into it.
    static const OSCAddressSpace::Ptr& oscQueryAddressSpace();
    static DIZAZQueryServer& oscQueryServer();   // "Mirx6-OSCQuery", stopped until enabled
    // Receives the OSC meant for the OSCQuery server: UDP 3546, or the next port that opens.
    static OSCInPort::Ptr oscQueryInPort();
    static void setOSCQueryServerEnabled(bool enabled);
    static bool oscQueryServerEnabled();
    // "oscqEnabled", on when unset: what the preferences pass to setOSCQueryServerEnabled.
    static bool oscQueryServerEnabledInDefaults();
    static bool wasOSCQueryServerAskedToListenToAddress(const QString& address);
    // A new value of an own OSCQuery node: sent as OSC to the clients that LISTEN to its address,
    // then dispatched to the node (an existing one only) so that queries report it. Any thread.
    static void publishToOSCQuery(const OSCMessage::Ptr& msg);
    // The node a detect notification carries; nullptr for a non-detect.
    static OSCNode::Ptr nodeFromDetectNotification(const PLNotification& n);

    M5OSCManager(std::shared_ptr<OSCAddressSpace> space, UserDefaults* defaults);   // use create()
    ~M5OSCManager() override;

    const OSCAddressSpace::Ptr& addressSpace() const { return space_; }

    // --- ports in the defaults (main thread)
    void savePortsToDefaults();
    void clearPortsFromDefaults();
    void loadPortsFromDefaults();

    InPortFactory inPortClass() const override;     // M5OSCInPort
    OutPortFactory outPortClass() const override;   // M5OSCOutPort

    // --- incoming OSC (input threads)
    void receivedOSCMessage(const OSCMessage::Ptr& msg) override;

    // The label of the output that echoes go to for this sender: the output at that address and
    // port, else the first at that address; null when none.
    QString defaultEchoLabelForRawAddress(std::uint32_t address, std::uint16_t andPort) const;

    // Passed on to every node receiver (through InputSeams) around output list changes.
    void oscOutputsAboutToChangeNotification();
    void oscOutputsChangedNotification();

    // --- dedicated sources (the registry's operations are M5DedicatedSourcesOwner's)
    static QStringList reservedFirstComponents() { return M5DedicatedSources::reservedFirstComponents(); }
    static bool _sourceKeyIsReserved(const QString& key) { return M5DedicatedSources::_sourceKeyIsReserved(key); }

    // --- OSCQuery server delegate (the server's threads)
    QJsonObject hostInfoQueryFromServer(const DIZAZQueryServer& server) override;
    // Parsed into the OSCQuery input port, so it is routed like UDP input (sender 0:0).
    void serverReceivedOSCPacket(const DIZAZQueryServer& server, const char* bytes, qsizetype sized) override;
    // True when the node exists in the OSCQuery space (none is made).
    bool serverWantsToListenTo(const DIZAZQueryServer& server, const QString& address) override;
    // The node's reply (OSCNodeAdditions); 404 when the OSCQuery space has no node at the path,
    // none is made.
    std::optional<DIZAZQueryReply> serverWantsReplyForQuery(const DIZAZQueryServer& server, const DIZAZQuery* query) override;

    void prepareToBeDeleted() override;

protected:
    static void _classSetUp();
    void _generalInit();
    // The computer's name, put before the labels of ports read from the older defaults key.
    virtual QString computerName() const;

private:
    void _loadInputsFrom(const QVariantList& entries, bool legacy);
    void _dispatchToMatches(const std::shared_ptr<OSCAddressSpace>& space, const QStringList& path, const OSCMessage::Ptr& msg);
    void _dispatchToExisting(const std::shared_ptr<OSCAddressSpace>& space, const QStringList& path, const OSCMessage::Ptr& msg);
    // The node under /OSC for the path (which starts with "OSC"), made when missing and the
    // limits allow it.
    OSCNode::Ptr _plainNode(const QStringList& path);
    bool _reserveCreatedNodes(qint64 count);
    qint64 _countNodesUnderOSC() const;
    // Where a plain address led last time, if that node still sits at that path: taken as is
    // while no tree was edited since the route was last checked (OSCNode::structureGeneration),
    // else checked by walking up from it, far cheaper than searching down through the children.
    OSCNode::Ptr _cachedRoute(const QString& address);
    // `generation`: read before the lookup that found the node.
    void _cacheRoute(const QString& address, const OSCNode::Ptr& node, const QStringList& path, std::uint64_t generation);

    const std::shared_ptr<OSCAddressSpace> space_;
    UserDefaults* const defaults_;                      // non-owning: the standard store, or a test's
    PLObserverToken aboutToChangeObserver_, changedObserver_;

    // Nodes made under /OSC by incoming messages, recounted from the tree when the limit is met
    // (at most once a second, so a flood at the limit costs no tree walks).
    std::atomic<qint64> createdNodes_{-1};   // -1: not counted yet
    std::atomic<std::int64_t> lastRecount_{0};
    std::atomic<bool> limitLogged_{false};
    std::atomic<std::uint64_t> longNamesRefused_{0};

    struct Route {
        Route(std::weak_ptr<OSCNode> n, QStringList p, std::uint64_t g) : node(std::move(n)), path(std::move(p)), generation(g) {}
        const std::weak_ptr<OSCNode> node;
        const QStringList path;   // "OSC" and the address's components
        // OSCNode::structureGeneration() when last known to hold; moved on by any input thread.
        mutable std::atomic<std::uint64_t> generation;
    };
    // Never changed once published: a new route publishes a new table.
    using RouteTable = QHash<QString, std::shared_ptr<const Route>>;
    static constexpr int kMaxRoutes = 4096;   // then the cache starts again empty
    static constexpr int kMaxRoutedAddressLength = 512;   // longer addresses are not remembered
    std::mutex routeEditLock_;   // one change of routes_ at a time; a leaf
    PLPublished<const RouteTable> routes_;
};
