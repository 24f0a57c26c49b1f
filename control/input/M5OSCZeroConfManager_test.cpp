/*
 * Feeds resolved services to the manager's own zero-conf browser and compares the output ports
 * that result with a table. Each case gets a fresh manager with one input, "Stage", whose port is
 * known only at run time, as is that of the OSCQuery input. Placeholders stand for both ports on
 * the way in and on the way out. Services of one case go to the same manager in order, so a later
 * one can move the output of an earlier one.
 */
#include "control/input/M5OSCManager.h"
#include "control/input/M5OSCZeroConfManager.h"
#include "platform/foundation/UserDefaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// serviceResolved compares the family with 2 itself; the other number only has to differ from it.
constexpr int kAF_INET = 2;
constexpr int kAF_INET6 = 10;

// Family 0 adds no second address, which leaves the service with its IPv6 address alone.
struct Resolved {
    QString name;
    int family;
    QString host;
    int port;   // -1: the port of the manager's input "Stage"; -2: the OSCQuery input's port
};

struct ZeroConfCase {
    const char* name;
    QList<Resolved> services;
    // Run-time ports are written as "<stage>" and "q", so the expected text doesn't depend on the
    // ports in use.
    QStringList outputs;    // "label host:port" in list order
    bool inputRelabelled;   // the input "Stage" got another label
};

class M5OSCZeroConf : public ::testing::TestWithParam<ZeroConfCase> {};

TEST_P(M5OSCZeroConf, ResolvedServicesBecomeOutputs)
{
    const ZeroConfCase& c = GetParam();
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("d.plist"));
    const auto manager = M5OSCManager::create(OSCAddressSpace::createWithName(), &defaults);
    const OSCInPort::Ptr stage = manager->createNewInputForPort(0, "Stage");
    ASSERT_NE(stage, nullptr);
    // Checked up front because port -2 and the output listing both dereference this input.
    ASSERT_NE(M5OSCManager::oscQueryInPort(), nullptr);
    // The cast also proves that the manager made the M5 subclass, whose serviceResolved is under
    // test.
    auto* zc = dynamic_cast<M5OSCZeroConfManager*>(manager->zeroConfManager());
    ASSERT_NE(zc, nullptr);
    EXPECT_EQ(zc->serviceType(), "_osc._udp");

    for (const Resolved& r : c.services) {
        const int port = r.port == -1 ? stage->port() : r.port == -2 ? M5OSCManager::oscQueryInPort()->port() : r.port;
        OSCZeroConfService s;
        s.name = r.name;
        s.addresses.append({kAF_INET6, "::1", std::uint16_t(port)});   // skipped: only IPv4 is used
        if (r.family)
            s.addresses.append({r.family, r.host, std::uint16_t(port)});
        zc->serviceResolved(s);
    }
    QStringList outputs;
    for (const auto& p : manager->outPortArray().lockCreateArrayCopy()) {
        QString port = QString::number(p->port());
        if (p->port() == stage->port())
            port = "<stage>";
        if (p->port() == M5OSCManager::oscQueryInPort()->port())
            port = "q";
        outputs.append(QStringLiteral("%1 %2:%3").arg(p->portLabel(), p->addressString(), port));
    }
    EXPECT_EQ(outputs, c.outputs);
    // Both directions count: the input must lose its label when a foreign service claims it and
    // keep it otherwise.
    EXPECT_EQ(stage->portLabel() != "Stage", c.inputRelabelled);
    if (c.inputRelabelled) {
        EXPECT_EQ(stage->portLabel(), "Mirx6") << "a fresh unique input label";
    }
    manager->prepareToBeDeleted();
}

INSTANTIATE_TEST_SUITE_P(
    Table, M5OSCZeroConf,
    ::testing::Values(
        ZeroConfCase{"OwnInputOnThisHostIsNoOutput", {{"Stage", kAF_INET, "127.0.0.1", -1}}, {}, false},
        ZeroConfCase{"SameNameElsewhereTakesTheLabel", {{"Stage", kAF_INET, "10.0.0.9", -1}}, {"Stage 10.0.0.9:<stage>"}, true},
        ZeroConfCase{"SameNameOtherPortTakesTheLabel", {{"Stage", kAF_INET, "127.0.0.1", 9}}, {"Stage 127.0.0.1:9"}, true},
        ZeroConfCase{"OwnOSCQueryInputIsNoOutput", {{"Query", kAF_INET, "127.0.0.1", -2}}, {}, false},
        ZeroConfCase{"OSCQueryPortElsewhereIsAnOutput", {{"Query", kAF_INET, "10.0.0.9", -2}}, {"Query 10.0.0.9:q"}, false},
        ZeroConfCase{"NewServiceMakesAnOutput", {{"Desk", kAF_INET, "10.0.0.5", 7000}}, {"Desk 10.0.0.5:7000"}, false},
        ZeroConfCase{"SecondResolutionMovesTheOutput",
                     {{"Desk", kAF_INET, "10.0.0.5", 7000}, {"Desk", kAF_INET, "10.0.0.6", 7001}},
                     {"Desk 10.0.0.6:7001"}, false},
        ZeroConfCase{"WithoutIPv4NothingHappens", {{"Desk", 0, "", 7000}}, {}, false},
        ZeroConfCase{"WithoutHostTextNothingHappens", {{"Desk", kAF_INET, "", 7000}}, {}, false}),
    [](const ::testing::TestParamInfo<ZeroConfCase>& i) { return std::string(i.param.name); });

} // namespace
