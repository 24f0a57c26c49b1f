// Groups in use and the layout parse.
// Use: an 8x8 radio grid (one bool per button on its cell nodes) and a 16-slider bank, both built
// as an import builds them (cell receivers on "/OSC/g/<c>/<r>" and "/OSC/b/<i>"), take the same
// 10,000 float messages from the application-wide space; after each, the owner makes and sends the
// item's OSCQuery value message (as the panel does on a use) and the item publishes (64 bools or 16 floats to its cell nodes, its
// variables). Every cell's receiver echoes to a loopback OSC output ("bench out", a UDP socket
// of this program, drained after each round). Bare: the address looked up in a hash map, the radio
// rule or the slider value on plain arrays, the OSCQuery message and every cell message packed
// with oscpack, the variables written to a hash, each changed cell's echo packed and sent with
// sendto. What each side sends for the first 400 messages is counted by address; a difference is
// printed. Senders: the grid's own OSC sender ("/send/g", its normalised value) and one OSC
// sender a slider ("/send/b/<i>") go through the application's OSC manager, started here with an
// output to the same socket; the bare side sends the same floats there when they change. Each
// item has MIDI senders too (the grid's controller 1, a slider's controller 10 + i, channel 1),
// through the application's MIDI manager, made here over this program's virtual ports: each
// control change goes to the "Synth" destination and the program's own output; the bare side
// writes the same three bytes to connections of the same ports when the controller's value
// changes.
// Parse: a .tosc of ~1 MB of XML (zlib, the newer format) inflated and built into a layout description, against
// zlib uncompress, pugixml load_buffer of the same bytes and a plain walk building the same description
// (one map per control: kind, name, address, frame, range, grid counts; the page and the layout around
// them) with none of the parser's checks.
// The phone's messages are refilled from the thread's message pool, as the input port refills
// what it reads from the wire (the bare side reads prepared ones).
// The last line is the worse of the two medians of the rounds' ratios, ours / bare. Measured with
// this build and the one before alternating (4 pairs each, medians): at load 20-25 the use 1.42
// (1.40-1.42) where 1.5 was asked, against 1.53 (1.52-1.53) before, the parse 1.33-1.41. Before,
// each publish of the grid took a count on each of its 64 cells (a weak pointer locked and let
// go, in a list made for the publish); the cells now stay in the list kept with their addresses
// until the address tree changes. Earlier, a tenth of our side was the allocator's lock: the
// sweeping thread freed the OSCQuery value messages and the phone messages that this thread had
// made, and each malloc here woke it. Those messages now come back to this thread's pool, a
// grid's cells refill two messages of their own and a small send is encoded on the stack. About
// half of what is left is the sends themselves (both sides make the same datagrams and MIDI
// writes); the rest is the cells' dispatch through the address space (a publish of 64 nodes,
// each message counted in and out of a node) and the items' receivers, senders and echoes.
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchTiming.h"
#include "control/routing/DataSender.h"
#include "control/routing/OSCSender.h"
#include "control/input/M5MIDIManager.h"
#include "control/input/M5OSCManager.h"
#include "control/routing/NodeReceiverIO.h"
#include "platform/foundation/UserDefaults.h"
#include "control/routing/MIDISender.h"
#include "platform/midi/PLMIDIVirtualBackend.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCOutPort.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCPublisherMessages.h"
#include "ui/items/slider/SliderUIObject.h"
#include "plugins/control-surface/models/CSMultiButtonElement.h"
#include "plugins/control-surface/models/CSMultiSliderElement.h"
#include "plugins/control-surface/models/TouchOSCPageBuildItems.h"
#include "plugins/control-surface/models/TouchOSCParser.h"
#include "plugins/control-surface/models/tests/CSFakeOwner.h"

#include <oscpack/osc/OscOutboundPacketStream.h>
#include <pugixml.hpp>
#include <zlib.h>

#include <QHash>
#include <QRectF>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace TouchOSCLayout;

namespace {

constexpr int kCols = 8, kRows = 8, kSliders = 16;

struct Message {
    QByteArray utf8;
    std::string raw;
    bool grid;
    int index;
    float value;
};

QVariantMap itemDesc(const QString& kind, const QString& name, QVariantMap extra)
{
    extra.insert(kItemType, kind);
    extra.insert(kItemName, name);
    extra.insert(kItemOSCAddress, QStringLiteral("/") + name);
    extra.insert(kItemFrame, QRectF(0, 0, 8, 8));
    return extra;
}

// The bare side's state and packing.
struct Bare {
    std::unordered_map<std::string, std::pair<bool, int>> routes;
    std::vector<bool> on = std::vector<bool>(kCols * kRows, false);
    std::vector<float> sliders = std::vector<float>(kSliders, 0.0f);
    QHash<QString, double> vars;
    std::vector<std::string> cellAddress, bankAddress;
    QStringList cellVar, bankVar;
    char buffer[4096];
    std::size_t bytes = 0;
    int fd = -1;
    sockaddr_in to{};
    std::vector<std::string> cellEcho, bankEcho;   // the phone's addresses the echoes go to
    std::vector<bool> echoedOn = std::vector<bool>(kCols * kRows, false);
    std::vector<float> echoedSlider = std::vector<float>(kSliders, -1.0f);
    float sentGrid = -1.0f;   // what each sender sent last (a sender sends a change only)
    std::vector<float> sentSlider = std::vector<float>(kSliders, -1.0f);
    std::vector<std::string> bankSend;
    // MIDI: the destination's and the program's own output's connections, and what each
    // controller sent last.
    std::unique_ptr<PLMIDIOutputConnection> midiOut, midiOwn;
    int sentGridCC = -1;
    std::vector<int> sentSliderCC = std::vector<int>(kSliders, -1);
    void controlChange(int& last, int controller, double v)
    {
        const int value = int(std::trunc(std::clamp(127.0 * std::clamp(v, 0.0, 1.0), 0.0, 127.0)));
        if (value == last)
            return;
        last = value;
        const unsigned char bytes[3] = {0xB0, static_cast<unsigned char>(controller), static_cast<unsigned char>(value)};
        midiOut->send(bytes, 3);
        midiOwn->send(bytes, 3);
    }

    void sendPacked(const osc::OutboundPacketStream& p)
    {
        ::sendto(fd, p.Data(), p.Size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    void echo(const char* address, auto&& values)
    {
        osc::OutboundPacketStream p(buffer, sizeof buffer);
        p << osc::BeginMessage(address);
        values(p);
        p << osc::EndMessage;
        sendPacked(p);
    }

    void pack(const char* address, auto&& values)
    {
        osc::OutboundPacketStream p(buffer, sizeof buffer);
        p << osc::BeginMessage(address);
        values(p);
        p << osc::EndMessage;
        bytes += p.Size();
    }
    void take(const Message& m)
    {
        const auto r = routes.find(m.raw);
        if (r == routes.end())
            return;
        if (r->second.first) {
            const bool value = m.value >= 0.5f;
            if (value)
                std::fill(on.begin(), on.end(), false);
            on[std::size_t(r->second.second)] = value;
            pack("/OSCQUERY/CS/g", [&](osc::OutboundPacketStream& p) {
                for (bool b : on)
                    p << osc::int32(b ? 1 : 0);
            });
            for (int i = 0; i < kCols * kRows; ++i) {
                pack(cellAddress[std::size_t(i)].c_str(), [&](osc::OutboundPacketStream& p) { p << bool(on[std::size_t(i)]); });
                vars.insert(cellVar.at(i), on[std::size_t(i)] ? 1.0 : 0.0);
                if (echoedOn[std::size_t(i)] != on[std::size_t(i)]) {   // a receiver echoes a change only
                    echoedOn[std::size_t(i)] = on[std::size_t(i)];
                    echo(cellEcho[std::size_t(i)].c_str(), [&](osc::OutboundPacketStream& p) { p << bool(on[std::size_t(i)]); });
                }
            }
            const double normal = double(r->second.second) / double(kCols * kRows - 1);
            const float norm = value ? float(normal) : sentGrid;
            if (norm != sentGrid) {
                sentGrid = norm;
                echo("/send/g", [&](osc::OutboundPacketStream& p) { p << norm; });
            }
            if (value)
                controlChange(sentGridCC, 1, normal);

        } else {
            sliders[std::size_t(r->second.second)] = std::clamp(m.value, 0.0f, 1.0f);
            pack("/OSCQUERY/CS/b", [&](osc::OutboundPacketStream& p) {
                for (float v : sliders)
                    p << v;
            });
            for (int i = 0; i < kSliders; ++i) {
                pack(bankAddress[std::size_t(i)].c_str(), [&](osc::OutboundPacketStream& p) { p << sliders[std::size_t(i)]; });
                vars.insert(bankVar.at(i), sliders[std::size_t(i)]);
            }
            const int at = r->second.second;
            if (sentSlider[std::size_t(at)] != sliders[std::size_t(at)]) {
                sentSlider[std::size_t(at)] = sliders[std::size_t(at)];
                echo(bankSend[std::size_t(at)].c_str(), [&](osc::OutboundPacketStream& p) { p << sliders[std::size_t(at)]; });
            }
            controlChange(sentSliderCC[std::size_t(at)], 10 + at, double(sliders[std::size_t(at)]));
            if (echoedSlider[std::size_t(at)] != sliders[std::size_t(at)]) {
                echoedSlider[std::size_t(at)] = sliders[std::size_t(at)];
                echo(bankEcho[std::size_t(at)].c_str(), [&](osc::OutboundPacketStream& p) { p << sliders[std::size_t(at)]; });
            }
        }
    }
};

// A .tosc of about 1 MB of XML (it compresses well: the controls repeat); the XML's size too.
std::pair<QByteArray, uLong> toscOfAboutOneMegabyte()
{
    const auto prop = [](const char* type, const char* key, const QByteArray& value) {
        return QByteArray("<property type=\"") + type + "\"><key>" + key + "</key><value>" + value + "</value></property>";
    };
    QByteArray children;
    for (int i = 0; children.size() < 1000000; ++i) {
        const QByteArray n = QByteArray::number(i);
        const char* type = i % 3 == 0 ? "FADER" : i % 3 == 1 ? "BUTTON" : "GRID";
        QByteArray props = prop("s", "name", "c" + n)
                           + prop("r", "frame", "<x>" + QByteArray::number(i % 50) + "</x><y>3</y><w>40</w><h>20</h>");
        if (i % 3 == 2)
            props += prop("i", "gridType", "1") + prop("i", "gridX", "4") + prop("i", "gridY", "2");
        children += QByteArray("<node type=\"") + type + "\"><properties>" + props + "</properties></node>";
    }
    const QByteArray xml = "<?xml version=\"1.0\"?><lexml version=\"3\"><node type=\"GROUP\"><properties>"
                           + prop("s", "name", "page") + "</properties><children>" + children + "</children></node></lexml>";
    uLongf size = compressBound(uLong(xml.size()));
    QByteArray out(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(xml.constData()), uLong(xml.size()));
    out.resize(qsizetype(size));
    return {out, uLong(xml.size())};
}

// The bare side's description of a control from its <properties>.
QVariantMap bareItem(const pugi::xml_node& node)
{
    QHash<QString, QString> props;
    double frame[4] = {0, 0, 0, 0};
    for (const pugi::xml_node& p : node.child("properties").children("property")) {
        const char* key = p.child_value("key");
        const pugi::xml_node value = p.child("value");
        if (std::string_view(key) == "frame") {
            const char* parts[4] = {"x", "y", "w", "h"};
            for (int i = 0; i < 4; ++i)
                frame[i] = value.child(parts[i]).text().as_double();
        } else {
            props.insert(QString::fromUtf8(key), QString::fromUtf8(value.child_value()));
        }
    }
    const std::string_view type = node.attribute("type").value();
    const QString name = props.value(QStringLiteral("name"));
    QVariantMap item{{kItemName, name},
                     {kItemOSCAddress, QStringLiteral("/") + name},
                     {kItemFrame, QRectF(frame[0], frame[1], frame[2], frame[3])},
                     {kItemMinRange, 0.0},
                     {kItemMaxRange, 1.0}};
    if (type == "GRID") {
        item.insert(kItemType, kTypeMultiButton);
        item.insert(kItemColumns, props.value(QStringLiteral("gridX")).toInt());
        item.insert(kItemRows, props.value(QStringLiteral("gridY")).toInt());
        item.insert(kItemExclusive, false);
    } else {
        item.insert(kItemType, type == "FADER" ? kTypeSlider : kTypeButton);
    }
    return item;
}

}  // namespace

int main(int argc, char** argv)
{
    const BenchArgs args = benchArgs(argc, argv);
    const int count = std::max(100, int(args.number(0, 10000)));
    const int rounds = std::max(1, int(args.number(1, 5)));

    // ---- the outputs: a loopback UDP socket for the OSC output, a virtual MIDI port
    QTemporaryDir dir;
    // The application's managers read and write their defaults here, not the user's.
    qputenv("MIRX_CONFIG_DIR", dir.path().toUtf8());
    UserDefaults defaults(dir.filePath(QStringLiteral("Defaults.plist")));
    const auto space = OSCAddressSpace::mainAddressSpace();
    const auto backend = std::make_shared<PLMIDIVirtualBackend>();
    const QString synth = backend->addDestination(QStringLiteral("Synth"), QStringLiteral("Port A"));
    M5MIDIManagerSettings midiSettings;
    midiSettings.midi.clientName = QStringLiteral("MirxBench");
    midiSettings.midi.backends = {backend};
    midiSettings.space = space;
    midiSettings.defaults = &defaults;
    // The items' MIDI senders take the application's manager: made over these ports.
    if (!M5MIDIManager::setMainManagerSettings(midiSettings)) {
        std::printf("the application's MIDI manager was made before the bench could give it its ports\n");
        return 1;
    }
    const auto midi = M5MIDIManager::mainManager();
    const QString ownOutput = midi->virtualDest() ? midi->virtualDest()->fullName() : QString();   // "From Mirx"
    const auto osc = M5OSCManager::create(space, &defaults);
    NodeReceiverIO::setMIDIManager(midi);
    NodeReceiverIO::setOSCManager(osc);
    struct Unset {
        ~Unset()
        {
            NodeReceiverIO::setMIDIManager(nullptr);
            NodeReceiverIO::setOSCManager(nullptr);
        }
    } unset;
    const int sinkFd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sinkAddress{};
    sinkAddress.sin_family = AF_INET;
    sinkAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t sinkLength = sizeof sinkAddress;
    if (sinkFd < 0 || ::bind(sinkFd, reinterpret_cast<const sockaddr*>(&sinkAddress), sizeof sinkAddress) != 0
        || ::getsockname(sinkFd, reinterpret_cast<sockaddr*>(&sinkAddress), &sinkLength) != 0) {
        std::printf("no loopback socket\n");
        return 1;
    }
    const int big = 64 << 20;
    ::setsockopt(sinkFd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    const auto out = osc->createNewOutputToAddress(QStringLiteral("127.0.0.1"), ntohs(sinkAddress.sin_port), QStringLiteral("bench out"));
    // Senders take the application's manager: its output to the same socket.
    const auto mainOSC = M5OSCManager::mainManager();
    const auto sendOut = mainOSC->createNewOutputToAddress(QStringLiteral("127.0.0.1"), ntohs(sinkAddress.sin_port),
                                                           QStringLiteral("bench send"));
    const qint64 sendIndex = mainOSC->outPortLabelArray().indexOf(QStringLiteral("bench send"));
    // Datagrams that reached the socket since the last call.
    QHash<QString, long> oursHeard, bareHeard;   // datagrams by address, while counting
    QHash<QString, long>* heard = nullptr;
    const auto drain = [&] {
        long n = 0;
        char b[2048];
        while (::recv(sinkFd, b, sizeof b - 1, MSG_DONTWAIT) >= 0) {
            ++n;
            if (heard) {
                b[sizeof b - 1] = 0;
                QString a = QString::fromLatin1(b);
                a.truncate(a.lastIndexOf(QLatin1Char('/')) + 1);
                ++(*heard)[a];
            }
        }
        return n;
    };

    // ---- the items, built from what an import makes of a phone's grid and bank
    const auto owner = std::make_shared<CSFakeOwner>(QStringLiteral("CS"));
    owner->oscq = false;
    owner->keep = false;   // the panel keeps no list of its uses and messages either
    const TouchOSCImportOptions options{true, false, true, QStringLiteral("bench out")};
    const auto grid = CSMultiButtonElement::create();
    grid->setCs(owner);
    grid->setKey(QStringLiteral("g"));
    grid->loadSnapshot(touchOSCItemBuild(itemDesc(kTypeMultiButton, QStringLiteral("g"),
                                                  {{kItemColumns, kCols}, {kItemRows, kRows}, {kItemExclusive, true}}),
                                         options).snapshot);
    const auto bank = CSMultiSliderElement::create();
    bank->setCs(owner);
    bank->setKey(QStringLiteral("b"));
    bank->loadSnapshot(touchOSCItemBuild(itemDesc(kTypeMultiSlider, QStringLiteral("b"), {{kItemSliderCount, kSliders}}),
                                         options).snapshot);
    if (grid->buttonNodes().size() != kCols * kRows || bank->sliderNodes().size() != kSliders) {
        std::printf("the items did not build their cells\n");
        return 1;
    }

    const auto addSender = [&](const std::shared_ptr<DataSender>& sd, const QString& address) {
        if (!sd)
            return false;
        sd->setOscSenderType(4);
        sd->useOSC();
        const auto s = sd->oscSender();
        if (!s)
            return false;
        s->setMsgAddress(address);
        sd->switchToOutPortAtIndex(sendIndex);
        return s->outputLabel() == QStringLiteral("bench send");
    };
    const auto addMIDISender = [&](const std::shared_ptr<DataSender>& sd, int controller) {
        if (!sd)
            return false;
        sd->useMIDI();
        sd->setMidiSenderType(MIDISender::TypeController);
        const auto m = sd->midiSender();
        if (!m)
            return false;
        m->setChannel(0);
        m->setCtrl(controller);
        m->switchToOutPortAtIndex(0);   // the one destination, "Synth"
        return m->outPort() != nullptr;
    };
    bool sending = sendOut && sendIndex >= 0 && addSender(grid->mbg()->createNewSender(), QStringLiteral("/send/g"))
                   && addMIDISender(grid->mbg()->createNewSender(), 1);
    for (int i = 0; i < kSliders; ++i)
        sending = sending && addSender(bank->msg()->sliders().at(i)->createNewSender(), QStringLiteral("/send/b/%1").arg(i))
                  && addMIDISender(bank->msg()->sliders().at(i)->createNewSender(), 10 + i);
    if (!sending) {
        std::printf("the items' senders have no output\n");
        return 1;
    }
    Bare bare;
    for (const PLMIDIPortInfo& port : backend->destinations())
        if (port.id == synth)
            bare.midiOut = backend->openDestination(port);
    bare.midiOwn = backend->openVirtualDestination(ownOutput);
    if (!bare.midiOut || !bare.midiOwn) {
        std::printf("the bare side has no MIDI connections\n");
        return 1;
    }
    bare.fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    bare.to = sinkAddress;
    for (int i = 0; i < kCols * kRows; ++i) {
        const std::string a = "/OSC/g/" + std::to_string(i % kCols + 1) + "/" + std::to_string(i / kCols + 1);
        bare.routes[a] = {true, i};
        bare.cellAddress.push_back(grid->buttonNodes().at(i)->fullName().toStdString());
        bare.cellVar << QStringLiteral("g_%1_%2").arg(i % kCols).arg(i / kCols);
        bare.cellEcho.push_back(a.substr(4));   // the phone's own address
    }
    for (int i = 0; i < kSliders; ++i) {
        bare.routes["/OSC/b/" + std::to_string(i + 1)] = {false, i};
        bare.bankAddress.push_back(bank->sliderNodes().at(i)->fullName().toStdString());
        bare.bankVar << QStringLiteral("b_%1_0").arg(i);
        bare.bankEcho.push_back("/b/" + std::to_string(i + 1));
        bare.bankSend.push_back("/send/b/" + std::to_string(i));
    }
    std::vector<Message> messages;
    for (int i = 0; i < count; ++i) {
        const bool g = i % 2 == 0;
        const int at = g ? (i * 7) % (kCols * kRows) : (i * 5) % kSliders;
        const std::string raw = g ? "/OSC/g/" + std::to_string(at % kCols + 1) + "/" + std::to_string(at / kCols + 1)
                                  : "/OSC/b/" + std::to_string(at + 1);
        messages.push_back({QByteArray::fromStdString(raw), raw, g, at, g ? 1.0f : float((i * 13) % 101) / 100.0f});
    }

    CSVariableDict vars;
    const auto oursOne = [&](const Message& m) {
        // Refilled from this thread's pool, as the input port refills what it reads from the wire.
        auto msg = OSCPublisherMessages::take(m.utf8);
        OSCPublisherMessages::setOnlyFloat(*msg, m.value);
        space->dispatchMessage(msg);
        // The owner (as the panel does) made and sent the item's OSCQuery value on its use.
        ControlSurfaceItem& item = m.grid ? static_cast<ControlSurfaceItem&>(*grid) : static_cast<ControlSurfaceItem&>(*bank);
        item.publishValAndOutputToVariableDict(vars);
    };
    const auto oursUse = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        for (const Message& m : messages)
            oursOne(m);
        return benchMsSince(t0);
    };
    // What each side sends for the first messages, drained after each one (the timed rounds may
    // overrun the socket's buffer; a dropped datagram costs the sender the same).
    long oursSent = 0, bareSent = 0;
    // MIDI packets at the destination and the program's own output so far.
    const auto midiPackets = [&] {
        return long(backend->receivedAtDestination(synth).size() + backend->receivedFromVirtualDestination(ownOutput).size());
    };
    long oursMIDI = 0, bareMIDI = 0;
    drain();
    for (int i = 0; i < 400; ++i) {
        heard = &oursHeard;
        long before = midiPackets();
        oursOne(messages.at(std::size_t(i)));
        oursSent += drain();
        oursMIDI += midiPackets() - before;
        heard = &bareHeard;
        before = midiPackets();
        bare.take(messages.at(std::size_t(i)));
        bareSent += drain();
        bareMIDI += midiPackets() - before;
    }
    heard = nullptr;
    if (oursMIDI == 0) {
        std::printf("the items' MIDI senders sent nothing\n");
        return 1;
    }
    if (oursMIDI != bareMIDI)
        std::printf("  MIDI packets ours %ld bare %ld\n", oursMIDI, bareMIDI);
    if (!oursHeard.contains(QStringLiteral("/send/")) || !oursHeard.contains(QStringLiteral("/send/b/"))) {
        std::printf("the items' senders sent nothing\n");
        return 1;
    }
    if (oursHeard != bareHeard)
        for (const QString& a : QSet<QString>(oursHeard.keyBegin(), oursHeard.keyEnd()) + QSet<QString>(bareHeard.keyBegin(), bareHeard.keyEnd()))
            std::printf("  %s ours %ld bare %ld\n", qPrintable(a), oursHeard.value(a), bareHeard.value(a));
    const auto bareUse = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        for (const Message& m : messages)
            bare.take(m);
        return benchMsSince(t0);
    };

    // ---- the parse
    const auto [tosc, xmlSize] = toscOfAboutOneMegabyte();
    std::atomic<qsizetype> sink{0};
    const auto oursParse = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        const auto xml = TouchOSCParser::inflateZlibData(tosc);
        const auto layout = xml ? TouchOSCParser::buildLayoutFromV5InflatedXMLData(*xml, QStringLiteral("big.tosc")) : std::nullopt;
        sink = sink + (layout ? layout->size() : -1);
        return benchMsSince(t0);
    };
    const auto bareParse = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        uLongf size = xmlSize;
        std::vector<Bytef> out(size);
        uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(tosc.constData()), uLong(tosc.size()));
        pugi::xml_document doc;
        doc.load_buffer(out.data(), size);
        const pugi::xml_node root = doc.document_element().child("node");
        QVariantList items;
        for (const pugi::xml_node& n : root.child("children").children("node"))
            items.append(bareItem(n));
        const QVariantMap page{{kPageName, QString::fromUtf8(root.child("properties").child("property").child_value("value"))},
                               {kPageItems, items}};
        const QVariantMap layout{{kVersion, 3}, {kPages, QVariantList{page}}};
        sink = sink + layout.size() + items.size();
        return benchMsSince(t0);
    };

    std::printf("%d messages a round (8x8 radio grid, 16-slider bank), a .tosc of %.2f MB XML (%.3f MB packed), %d rounds\n",
                count, double(xmlSize) / 1e6, double(tosc.size()) / 1e6, rounds);
    std::vector<double> useRatios, parseRatios, perUse, parseMs;
    for (int r = 0; r < rounds; ++r) {
        // Which side runs first alternates by round.
        double bu = 0, ou = 0, bp = 0, op = 0;
        const auto runBare = [&] {
            bu = bareUse();
            drain();
            bp = bareParse();
        };
        if (r % 2 == 1)
            runBare();
        if (!args.baselineOnly) {
            ou = oursUse();
            drain();
            op = oursParse();
        }
        if (r % 2 == 0)
            runBare();
        if (args.baselineOnly) {
            std::printf("round %d   bare use %8.3f ms   bare parse %8.3f ms\n", r, bu, bp);
            continue;
        }
        std::printf("round %d   use ours %8.3f ms bare %8.3f ms (%.2f)   parse ours %8.3f ms bare %8.3f ms (%.2f)\n", r, ou,
                    bu, ou / bu, op, bp, op / bp);
        useRatios.push_back(ou / bu);
        parseRatios.push_back(op / bp);
        perUse.push_back(ou / count);
        parseMs.push_back(op);
    }
    (void)out;
    (void)sendOut;
    if (args.baselineOnly)
        return 0;
    std::printf("ours: median %.4f ms a use, %.2f ms a parse (%lld bare bytes packed)\n", benchMedian(perUse),
                benchMedian(parseMs), static_cast<long long>(bare.bytes));
    std::printf("datagrams for the first 400 messages: ours %ld bare %ld; MIDI packets ours %ld bare %ld\n", oursSent, bareSent,
                oursMIDI, bareMIDI);
    const double use = benchMedian(useRatios), parse = benchMedian(parseRatios);
    std::printf("use ratio %.2f, parse ratio %.2f\n", use, parse);
    benchPrintRatio(std::max(use, parse), "the worse of use and parse, ours / bare (medians of the rounds)");
    return 0;
}

