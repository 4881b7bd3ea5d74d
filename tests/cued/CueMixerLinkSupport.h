// CueMixerLinkSupport.h — a mixer-protocol link session for the cue test server, and a fake frame process for the mixer daemon behind it.
#pragma once

#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "automation/INetworkTransmitter.h"
#include "msgkit/reflector/AbstractReflectSession.h"
#include "support/PeerProcess.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <string>
#include <vector>

namespace msgkit::test {

/// The cue server's link to the mixer daemon in these tests: one outgoing TCP session
/// carrying the mixer protocol, under a window's whole control-point chain, which the
/// project session uses as its value gateway. Loop thread only.
class MixerLinkSession : public AbstractReflectSession, public INetworkTransmitter {
 public:
  MixerLinkSession() : chain_(nullptr, this, 0, 100) {}

  [[nodiscard]] const char* TypeName() const override { return "Test Mixer Link"; }
  [[nodiscard]] CompleteControlPointValueUpdateGateway& Chain() { return chain_; }

  void OnAsyncConnectCompleted() override { chain_.NetworkConnected(0); }
  [[nodiscard]] bool OnConnectionClosed() override {
    chain_.NetworkDisconnected(0);
    return true;
  }
  void MessageReceivedFromGateway(const MessageRef& msg, void*) override {
    chain_.BeginIncomingBatch(0);
    (void)chain_.NetworkMessageReceived(msg, 0);  // other codes are not the chain's
    chain_.EndIncomingBatch(0);
  }
  void MessageReceivedFromSession(AbstractReflectSession&, const MessageRef&, void*) override {}
  [[nodiscard]] int32_t SendMessageToConnection(const MessageRef& message, int32_t) override {
    return AddOutgoingMessage(message);
  }

 private:
  CompleteControlPointValueUpdateGateway chain_;
};

/// tests/ravozo/fake_frame.py as the hub's upstream link, its standard input open for
/// orders ("store <addr>=<int>") and its output collected by a thread.
class FakeFrameProcess : public msgkit_test::PeerProcess {
 public:
  /// `extra`: further options of the script ("--record", "--dsp" n).
  explicit FakeFrameProcess(uint16_t port, const std::vector<std::string>& extra = {})
      : PeerProcess(std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/fake_frame.py", Arguments(port, extra)) {}

 private:
  static std::vector<std::string> Arguments(uint16_t port, const std::vector<std::string>& extra) {
    std::vector<std::string> args{"--port", std::to_string(port), "--listen"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
};

}  // namespace msgkit::test
