// MixerChainTestSupport.h — a fake frame, the frame link hub and the mixer daemon, with a window's whole gateway chain connected to the mixer and the configurations to install on it; a stand-in cue server with an automation chain.
#pragma once

#include "automation/CompleteAutomationUpdateGateway.h"
#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "automation/INetworkTransmitter.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverHandler.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "support/PeerProcess.h"
#include "support/PythonPeer.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit_test {

inline const std::string& MixerClientScript() {
  static const std::string script = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/mixer_client.py";
  return script;
}

/// The chain's output goes to the mixer connection's I/O thread.
class HandlerTransmitter : public msgkit::INetworkTransmitter {
 public:
  explicit HandlerTransmitter(msgkit::QMessageTransceiverHandler& handler) : handler_(handler) {}
  [[nodiscard]] int32_t SendMessageToConnection(const msgkit::MessageRef& message, int32_t) override {
    ++sent;
    return handler_.SendMessageToSession(message) == 0 ? 0 : -1;
  }
  int sent = 0;

 private:
  msgkit::QMessageTransceiverHandler& handler_;
};

/// Feeds `chain` from `connection`'s I/O thread and connects it to a local port; true
/// once connected. `connected` outlives the connection.
inline bool ConnectChain(msgkit::OrvMessageTransceiverHandler& connection, msgkit::OrvMessageTransceiverThreadPool& pool,
                         msgkit::INetworkReceiver& chain, uint16_t port, bool& connected) {
  using Handler = msgkit::QMessageTransceiverHandler;
  QObject::connect(&connection, &Handler::SessionConnected, &connection, [&chain, &connected] {
    chain.NetworkConnected(0);
    connected = true;
  });
  QObject::connect(&connection, &Handler::SessionDisconnected, &connection, [&chain] { chain.NetworkDisconnected(0); });
  QObject::connect(&connection, &Handler::BeginMessageBatch, &connection, [&chain] { chain.BeginIncomingBatch(0); });
  QObject::connect(&connection, &Handler::MessageReceived, &connection,
                   [&chain](const msgkit::MessageRef& message) { (void)chain.NetworkMessageReceived(message, 0); });
  QObject::connect(&connection, &Handler::EndMessageBatch, &connection, [&chain] { chain.EndIncomingBatch(0); });
  if (connection.StartConnectByHostName(&pool, "127.0.0.1", port) != 0) return false;
  return WaitUntilTrue([&connected] { return connected; });
}

/// One card of a mixer configuration: its type, DSP and rows of channels. A channel's
/// `stp` makes it an aux (1..3), a listen (4 on) or an output (0 or less); kNoSubType
/// leaves it an input.
struct MixerCard {
  static constexpr int32_t kNoSubType = -1000;
  struct Channel {
    int32_t cdx;
    int32_t stp = kNoSubType;
  };
  int32_t cardType = 12;
  int32_t dspid = 56;
  std::vector<std::vector<Channel>> rows;
  /// EQ bands of each row's channels, by row (a row past the end or 0: no EQ).
  std::vector<int32_t> rowEqBands;
  /// The dynamics and delay units of each row's channels, by row (a row past the end: none).
  struct Processing {
    bool dynamics = false;
    /// 0: unit 0 of the plain type; 1: unit 0 of the second type; 2: units 0 and 1 of it.
    int32_t compType = 0;
    bool delay = false;
  };
  std::vector<Processing> rowProcessing;
  /// The playback unit of a playback card (card type 17): its channels in row order, each
  /// fed by the input its `cdx` names; -1 for other cards.
  int32_t tapxid = -1;
  /// The room-acoustics unit of an Ambra card (card type 18 or 19); -1 for other cards.
  int32_t ambraid = -1;
};

/// An "ovt5" holding one enabled frame with `cards` in slots 4, 5, … and the given
/// counts. The daemon names the configuration's mappings by address text: a test process
/// that reads it back must hold a testkit::FrameTranslatorScope, as Sonavo installs the
/// same translator.
inline msgkit::MessageRef MixerConfig(const std::vector<MixerCard>& cards, int32_t buses, int32_t vgroups,
                                      int32_t assigns) {
  using msgkit::MessageRef;
  auto entry = [](uint32_t what = 0) { return msgkit::ObtainMessageFromPool(what); };
  bool ok = true;
  MessageRef state = entry();
  for (int i = 0; i < 4; ++i) ok = ok && state->AppendMessage("slot", entry()) == 0;
  for (const MixerCard& c : cards) {
    MessageRef card = entry();
    ok = ok && card->AppendInt32("dspid", c.dspid) == 0 && card->AppendInt32("cardType", c.cardType) == 0;
    if (c.tapxid >= 0) ok = ok && card->AppendInt32("tapxid", c.tapxid) == 0;
    if (c.ambraid >= 0) ok = ok && card->AppendInt32("ambraid", c.ambraid) == 0;
    for (size_t r = 0; r < c.rows.size(); ++r) {
      MessageRef row = entry();
      for (const MixerCard::Channel& ch : c.rows[r]) {
        MessageRef channel = entry();
        ok = ok && channel->AppendInt32("cdx", ch.cdx) == 0;
        if (ch.stp != MixerCard::kNoSubType) ok = ok && channel->AppendInt32("stp", ch.stp) == 0;
        ok = ok && row->AppendMessage("channel", channel) == 0;
      }
      const bool eq = r < c.rowEqBands.size() && c.rowEqBands[r] > 0;
      const MixerCard::Processing processing =
          r < c.rowProcessing.size() ? c.rowProcessing[r] : MixerCard::Processing();
      if (eq || processing.dynamics || processing.delay) {
        MessageRef plugins = entry();
        if (eq) ok = ok && plugins->AppendBool("eq", true) == 0 && plugins->AppendInt32("numeqs", c.rowEqBands[r]) == 0;
        if (processing.dynamics) {
          ok = ok && plugins->AppendBool("dynamics", true) == 0 &&
               plugins->AppendInt32("comptype", processing.compType) == 0;
        }
        if (processing.delay) ok = ok && plugins->AppendBool("delay", true) == 0;
        ok = ok && row->AppendMessage("plugins", plugins) == 0;
      }
      ok = ok && card->AppendMessage("row", row) == 0;
    }
    MessageRef slot = entry();
    ok = ok && slot->AppendMessage("card", card) == 0 && state->AppendMessage("slot", slot) == 0;
  }
  MessageRef frame = entry();
  ok = ok && frame->AppendBool("enabled", true) == 0 && frame->AppendMessage("state", state) == 0;
  MessageRef config = entry(msgkit::MakeTypeCode("ovt5"));
  ok = ok && config->AppendInt32("numbuses", buses) == 0 && config->AppendInt32("numvgroups", vgroups) == 0 &&
       config->AppendInt32("numassigns", assigns) == 0 && config->AppendMessage("frame", frame) == 0;
  return ok ? config : MessageRef();
}

/// Starts a fake frame that echoes every set (so a value one client sets reaches the
/// others), the hub and `simframe ravozo` on free ports, and connects a window's chain
/// to the mixer through an I/O thread. Check Started() before use; Output() for logs;
/// FrameOrder() for the fake frame's orders ("store <addr>=<int>": what a value request
/// of the daemon reads back). `frameOptions` go to the fake frame as well (e.g. "--dsp").
class MixerChain {
 public:
  explicit MixerChain(const std::vector<std::string>& frameOptions = {}) {
    const std::string fakeFrame = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/fake_frame.py";
    std::vector<std::string> frameArguments{"--port", "", "--listen", "--echo"};
    frameArguments.insert(frameArguments.end(), frameOptions.begin(), frameOptions.end());
    const uint16_t framePort = frame_link_test::ServerPort();
    const uint16_t hubPort = frame_link_test::ServerPort();
    mixerPort = frame_link_test::ServerPort();
    const uint16_t oscPort = frame_link_test::ServerPort();
    frameArguments[1] = std::to_string(framePort);
    frame_ = std::make_unique<PeerProcess>(fakeFrame, frameArguments);
    if (!frame_->WaitFor("LISTENING\n")) return;
    hub_ = std::make_unique<frame_link_test::ProcessRun>(std::vector<std::string>{
        frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(hubPort),
        "host=127.0.0.1:" + std::to_string(framePort), "noudp", "catchsignals", "shmem=" + hubKey_.Text()});
    if (!frame_->WaitFor("READY\n")) return;
    mixer_ = std::make_unique<frame_link_test::ProcessRun>(std::vector<std::string>{
        frame_link_test::SimframePath(), "ravozo", "host=127.0.0.1:" + std::to_string(hubPort),
        "port=" + std::to_string(mixerPort), "oscport=" + std::to_string(oscPort), "catchsignals",
        "shmem=" + mixerKey_.Text()});
    if (!mixer_->WaitForOutput("Connected!")) return;
    if (!frame_link_test::SysexPeer::Connect(mixerPort).IsOpen()) return;  // it listens

    started_ = ConnectChain(connection, pool_, chain, mixerPort, connected_);
  }

  [[nodiscard]] bool Started() const { return started_; }
  [[nodiscard]] std::string Output() {
    std::string out = frame_ ? frame_->Output() : std::string();
    for (auto* run : {hub_.get(), mixer_.get()}) {
      if (run != nullptr) out += run->Output();
    }
    return out;
  }
  /// Sends one order line to the fake frame and waits for it to be done.
  bool FrameOrder(const std::string& line) { return frame_ && frame_->Order(line); }
  /// The daemons' output, for sanitizer reports.
  [[nodiscard]] std::string DaemonOutput() {
    return (hub_ ? hub_->Output() : std::string()) + (mixer_ ? mixer_->Output() : std::string());
  }

  uint16_t mixerPort = 0;

 private:
  zebcpxd_test::ScopedInstanceKey mixerKey_{"Wm"};
  zebcpxd_test::ScopedInstanceKey hubKey_{"Wh"};
  std::unique_ptr<PeerProcess> frame_;
  std::unique_ptr<frame_link_test::ProcessRun> hub_;
  std::unique_ptr<frame_link_test::ProcessRun> mixer_;
  msgkit::OrvMessageTransceiverThreadPool pool_{TestApplication()};
  bool connected_ = false;
  bool started_ = false;

 public:
  msgkit::OrvMessageTransceiverHandler connection;
  HandlerTransmitter transmitter{connection};
  msgkit::CompleteControlPointValueUpdateGateway chain{nullptr, &transmitter, 0, 100};
};

/// One row of input channels in a daemon configuration: `count` channels from `first`,
/// with `eqBands` EQ bands each (0: no EQ).
struct DaemonConfigRow {
  int32_t first = 0;
  int32_t count = 0;
  int32_t eqBands = 0;
};

/// The "ovt5" that installs one frame with one card (cardType 12, slot 4) holding `rows`,
/// with 2 buses, 1 VGroup and 1 assign.
inline msgkit::MessageRef DaemonConfig(const std::vector<DaemonConfigRow>& rows) {
  MixerCard card;
  for (const DaemonConfigRow& spec : rows) {
    std::vector<MixerCard::Channel> channels;
    for (int32_t c = spec.first; c < spec.first + spec.count; ++c) channels.push_back({c});
    card.rows.push_back(channels);
    card.rowEqBands.push_back(spec.eqBands);
  }
  msgkit::MessageRef config = MixerConfig({card}, 2, 1, 1);
  EXPECT_TRUE(config);
  return config;
}

/// Starts tools/msgkit-demo on a free port, standing in for the cue daemon (it routes a
/// command by its "!SnKy" to the sessions holding the node), and connects a window's
/// automation chain to it. Check Started() before use.
class CueServerChain {
 public:
  CueServerChain() {
    port = frame_link_test::ServerPort();
    server_ = std::make_unique<frame_link_test::ProcessRun>(std::vector<std::string>{
        frame_link_test::BuildFolder() + "/bin/msgkit-demo", "port=" + std::to_string(port)});
    if (!server_->WaitForOutput("tree database serving")) return;
    started_ = ConnectChain(connection, pool_, chain, port, connected_);
  }

  [[nodiscard]] bool Started() const { return started_; }
  [[nodiscard]] std::string Output() { return server_ ? server_->Output() : std::string(); }

  uint16_t port = 0;

 private:
  std::unique_ptr<frame_link_test::ProcessRun> server_;
  msgkit::OrvMessageTransceiverThreadPool pool_{TestApplication()};
  bool connected_ = false;
  bool started_ = false;

 public:
  msgkit::OrvMessageTransceiverHandler connection;
  HandlerTransmitter transmitter{connection};
  msgkit::CompleteAutomationUpdateGateway chain{nullptr, false, true, &transmitter, 1};
};

}  // namespace msgkit_test
