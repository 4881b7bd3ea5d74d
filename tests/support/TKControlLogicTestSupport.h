// TKControlLogicTestSupport.h — a fake owner for the control logic: a real (idle) server, fake sessions and page groups.
#pragma once

#include "controlpoints/RecordingGateway.h"
#include "msgkit/reflector/DumbReflectSession.h"
#include "msgkit/reflector/ReflectServer.h"
#include "support/TKControlLogicMaster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace msgkit_test {

using msgkit::AbstractReflectSessionRef;
using msgkit::PageGroupPoint;

/// A session that publishes a node name, as the daemon's sessions do.
class NamedSession : public msgkit::DumbReflectSession {
 public:
  explicit NamedSession(std::string nodeName) : nodeName(std::move(nodeName)) {}
  const char* TypeName() const override { return "Named Session"; }
  std::string nodeName;
};

struct ControlMessage {
  uint8_t kind;
  uint8_t moduleType;
  std::vector<uint8_t> data;
  bool operator==(const ControlMessage& other) const {
    return kind == other.kind && moduleType == other.moduleType && data == other.data;
  }
};

class FakeModuleSession : public NamedSession, public msgkit::ITKModuleSession {
 public:
  explicit FakeModuleSession(const msgkit::TKModuleSessionArgs& args)
      : NamedSession(args.nodeName.Cstr()), args(args) {}
  const char* TypeName() const override { return args.typeName.Cstr(); }

  void HandleControlMessage(uint8_t kind, uint8_t moduleType, const uint8_t* data, uint32_t length,
                            const msgkit::IPAliasTable&) override {
    messages.push_back({kind, moduleType, std::vector<uint8_t>(data, data + length)});
  }
  void RefreshControls(bool allModules, bool faders, uint32_t value) override {
    refreshes.push_back({allModules, faders, value});
  }
  void PrintUDPEventLog(bool print, bool clear) override { eventLogs.push_back({print, clear}); }
  void SetPeakHoldTime(uint64_t micros) override { peakHold.push_back(micros); }
  const msgkit::String& GetDescription() const override { return args.description; }
  bool HasModuleGateway() const override { return hasGateway; }
  bool IsUpstreamUDP() const override { return upstreamUDP; }
  bool IsDownstreamUDP() const override { return downstreamUDP; }
  void SetUpstreamUDP(bool udp) override { upstreamUDP = udp; }
  void SetDownstreamUDP(bool udp) override { downstreamUDP = udp; }

  struct Refresh {
    bool allModules;
    bool faders;
    uint32_t value;
  };
  msgkit::TKModuleSessionArgs args;
  std::vector<ControlMessage> messages;
  std::vector<Refresh> refreshes;
  std::vector<std::pair<bool, bool>> eventLogs;
  std::vector<uint64_t> peakHold;
  bool hasGateway = true;
  bool upstreamUDP = false;
  bool downstreamUDP = false;
};

class FakeMixerSession : public NamedSession, public msgkit::ITKMixerSession {
 public:
  FakeMixerSession() : NamedSession("mixer") {}
  msgkit::IControlPointValueUpdateGateway* GetMixerGateway() override { return &gateway; }
  msgkit::testkit::RecordingGateway gateway;
};

class FakeAutomationSession : public NamedSession, public msgkit::ITKAutomationSession {
 public:
  FakeAutomationSession() : NamedSession("auto") {}
  // Only passed along, never used: any distinct non-null pointer stands for the chain.
  msgkit::IAutomationUpdateGateway* GetAutomationGateway() override {
    return reinterpret_cast<msgkit::IAutomationUpdateGateway*>(&marker_);
  }

 private:
  char marker_ = 0;
};

struct Connect {
  AbstractReflectSessionRef session;
  uint32_t address;
  uint16_t port;
};

struct Step {
  uint8_t group;
  PageGroupPoint page;
  PageGroupPoint delta;
  uint8_t wrap;
};

/// The owner as the control logic sees it. "Connecting" attaches the session to an idle
/// server (the test may run its loop); page groups clamp into their limits, and wrap to
/// the other end when a wrap bit is set.
class FakeMaster : public msgkit::TKControlLogicMaster {
 public:
  ~FakeMaster() override { server.Cleanup(); }

  int32_t AddNewConnectSession(const AbstractReflectSessionRef& session, uint32_t address, uint16_t port) override {
    connects.push_back({session, address, port});
    const std::string name = dynamic_cast<NamedSession&>(*session).nodeName;
    if (failConnectTo.count(name) > 0) return -1;
    return server.AttachSession(session);
  }
  void FindMatchingSession(const msgkit::String& nodeName, msgkit::SessionRefTable& out) override {
    auto it = server.GetSessions();
    for (AbstractReflectSessionRef* session = it.NextValue(); session != nullptr; session = it.NextValue()) {
      auto* named = dynamic_cast<NamedSession*>(session->GetItem());
      if (named != nullptr && named->nodeName == nodeName.Cstr()) {
        EXPECT_EQ(out.PutValue((*session)->SessionIdText(), *session), 0);
      }
    }
  }
  uint32_t GetControlPeerAddress() const override { return 0x0A000005; }
  msgkit::SessionTable::Iterator GetSessions() const override { return server.GetSessions(); }

  AbstractReflectSessionRef CreateMixerSession(bool udpBroadcast) override {
    mixerCreates.push_back(udpBroadcast);
    if (failCreates) return AbstractReflectSessionRef();
    mixer = msgkit::Ref<FakeMixerSession>(new FakeMixerSession);
    return mixer;
  }
  AbstractReflectSessionRef CreateAutomationSession(bool forwardLog) override {
    automationCreates.push_back(forwardLog);
    if (failCreates) return AbstractReflectSessionRef();
    return AbstractReflectSessionRef(new FakeAutomationSession);
  }
  AbstractReflectSessionRef CreateModuleSession(const msgkit::TKModuleSessionArgs& args) override {
    if (failCreates) return AbstractReflectSessionRef();
    msgkit::Ref<FakeModuleSession> session(new FakeModuleSession(args));
    modules.push_back(session);
    return session;
  }
  msgkit::ControlPointValueUpdateGatewayRef CreateConsoleGateway(msgkit::IControlPointValueUpdateGateway&) override {
    ++consoleGatewayCreates;
    return msgkit::ControlPointValueUpdateGatewayRef();
  }
  void LogCumulativeErrorCounts() override { ++cumulativeLogs; }

  PageGroupPoint GetPageGroupPage(uint8_t group) override {
    auto it = groups.find(group);
    return it != groups.end() ? it->second.page : PageGroupPoint{};
  }
  PageGroupPoint GetPageGroupScale(uint8_t group) override {
    auto it = groups.find(group);
    return it != groups.end() ? it->second.scale : PageGroupPoint{1, 1, 1};
  }
  void StepPageGroup(uint8_t group, const PageGroupPoint& page, const PageGroupPoint& delta, uint8_t wrap) override {
    steps.push_back({group, page, delta, wrap});
    Group& g = groups[group];
    g.page.x = Axis(page.x + delta.x, g.minimum.x, g.maximum.x, (wrap & 1) != 0);
    g.page.y = Axis(page.y + delta.y, g.minimum.y, g.maximum.y, (wrap & 2) != 0);
    g.page.z = Axis(page.z + delta.z, g.minimum.z, g.maximum.z, (wrap & 4) != 0);
  }
  void SetPageGroupLimits(uint8_t group, const PageGroupPoint& minimum, const PageGroupPoint& maximum,
                          const PageGroupPoint& scale) override {
    Group& g = groups[group];
    g.minimum = minimum;
    g.maximum = maximum;
    g.scale = scale;
    limits.push_back({group, minimum, maximum, 0});
    StepPageGroup(group, g.page, PageGroupPoint{}, 0);
  }

  struct Group {
    PageGroupPoint page;
    PageGroupPoint minimum{-512, -512, -512};
    PageGroupPoint maximum{512, 512, 512};
    PageGroupPoint scale{1, 1, 1};
  };

  /// Module sessions made so far (attached or not).
  std::vector<msgkit::Ref<FakeModuleSession>> modules;
  msgkit::Ref<FakeMixerSession> mixer;
  msgkit::ReflectServer server;
  std::vector<Connect> connects;
  std::map<std::string, int> failConnectTo;  // node names whose connect fails
  std::vector<bool> mixerCreates;
  std::vector<bool> automationCreates;
  bool failCreates = false;
  int consoleGatewayCreates = 0;
  int cumulativeLogs = 0;
  std::map<uint8_t, Group> groups;
  std::vector<Step> steps;
  std::vector<Step> limits;  // minimum as page, maximum as delta

 private:
  static int16_t Axis(int32_t v, int16_t lo, int16_t hi, bool wrap) {
    if (wrap) {
      if (v > hi) return lo;
      if (v < lo) return hi;
      return static_cast<int16_t>(v);
    }
    if (v < lo) return lo;
    if (v > hi) return hi;
    return static_cast<int16_t>(v);
  }
};

}  // namespace msgkit_test
