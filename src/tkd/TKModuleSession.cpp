// TKModuleSession.cpp — the console daemon's connection to one console module: keep-alive, reports, errors, its logic.
#include "tkd/TKModuleSession.h"

#include "automation/BasicControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "platform/ChildProcess.h"
#include "support/ClockSkewDetector.h"
#include "zebcpxd/ZebcpxdMain.h"

#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

// The run time `window` ago; 0 (before every send) on a clock younger than that.
uint64_t RunTimeBefore(uint64_t nowMicros, uint64_t windowMicros) {
  return nowMicros > windowMicros ? nowMicros - windowMicros : 0;
}

constexpr uint32_t kClientWindowsWhat = MakeTypeCode("CueW");
constexpr int32_t kTransportTCP = 0;
constexpr int32_t kTransportUDP = 1;
constexpr uint8_t kErrorSkew = 11;
constexpr uint8_t kErrorDiscontinuity = 12;
constexpr uint8_t kKindClearClients = 6;
constexpr uint8_t kKindAddClients = 14;
constexpr int32_t kAllClients = -1;
constexpr int32_t kNoClients = -2;
// Control reports held while the module has not yet said what it is (the oldest go first).
constexpr size_t kMaxHeldReports = 64;

// Process-wide: one set of counters, clock indices and detectors per daemon.
uint32_t cumulativeErrors[TKModuleSession::kNumErrorCodes] = {};
uint32_t cumulativeDiscontinuities = 0;
bool clockIndexUsed[TKModuleSession::kNumClockIndices] = {};
uint32_t numClockIndicesUsed = 0;

// Started in a session of its own and left running: the module outlives this session.
// Modules launched earlier that have since ended are reaped here, at the next launch.
int32_t LaunchDetached(const char* const* argv) {
  (void)platform::ReapReleasedChildren();
  platform::ChildProcess child;
  if (child.Start(argv, platform::ChildStdio(), true) != 0) return -1;
  child.ReleaseToReaper();
  return 0;
}

TKModuleLauncher moduleLauncher = nullptr;

uint16_t ReadLE16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

// A 16-bit count of 64 µs units in milliseconds, rounded toward zero.
int32_t TicksToMillis(uint16_t ticks) { return int32_t(static_cast<int16_t>(ticks)) * 64 / 1000; }

String ErrorCountsText(const uint32_t* counts, uint32_t discontinuities) {
  String text("[");
  char number[32];
  for (uint32_t i = 0; i < TKModuleSession::kNumErrorCodes; ++i) {
    snprintf(number, sizeof(number), "%lu ", static_cast<unsigned long>(counts[i]));
    (void)text.AppendChars(number);  // logged by String
  }
  snprintf(number, sizeof(number), "discont=%lu]", static_cast<unsigned long>(discontinuities));
  (void)text.AppendChars(number);
  return text;
}

}  // namespace

TKModuleSession::TKModuleSession(const TKModuleSessionArgs& args)
    : TKSession(args.nodeName, args.description),
      typeName_(args.typeName),
      mixerGateway_(args.mixerGateway),
      automation_(nullptr, args.automationGateway),
      consoleGateway_(args.consoleGateway),
      address_(args.address),
      udpGateway_(args.udpGateway),
      programPath_(args.programPath),
      launchInstance_(args.softwareModuleInstance),
      alias_(args.alias) {
  automation_.SetConnected(false);  // until the module is reached
  if (numClockIndicesUsed < kNumClockIndices) {
    for (uint32_t i = 0; i < kNumClockIndices; ++i) {
      if (clockIndexUsed[i]) continue;
      clockIndexUsed[i] = true;
      ++numClockIndicesUsed;
      clockIndex_ = static_cast<uint8_t>(i);
      clockIndexReserved_ = true;
      break;
    }
    char suffix[32];
    snprintf(suffix, sizeof(suffix), " (clock %u)", unsigned{clockIndex_});
    clockLabel_ = GetDescription();
    (void)clockLabel_.AppendChars(suffix);  // logged by String
  }
  if (mixerGateway_ != nullptr) {
    IControlPointValueSubscriber::SetGateway(mixerGateway_);
    const SingleAddressSet config(ControlPointAddress(component::kSystem, component::kConfig));
    if (mixerGateway_->AddMixerSubscription(config, this) != 0) {
      (void)WriteLogLine(kLogError, "%s: couldn't subscribe to the frame configuration\n", GetDescription().Cstr());
    }
  }
}

TKModuleSession::~TKModuleSession() {
  for (std::unique_ptr<TKModuleLogic>& logic : logics_) logic.reset();
  if (clockIndexReserved_) {
    clockIndexUsed[clockIndex_] = false;
    --numClockIndicesUsed;
  }
  // The mixer chain may be gone already (its session released first): only the subscriber
  // face's gateway, which a dying chain clears, is still safe to reach.
  if (IControlPointValueUpdateGateway* gateway = IControlPointValueSubscriber::GetGateway(); gateway != nullptr) {
    (void)gateway->RemoveAllMixerSubscriptions(this);
  }
  IControlPointValueSubscriber::SetGateway(nullptr);
}

TKModuleIOGateway* TKModuleSession::ModuleGateway() const {
  return dynamic_cast<TKModuleIOGateway*>(AbstractReflectSession::GetGateway().GetItem());
}

void TKModuleSession::AboutToDetachFromServer() {
  automation_.DetachAllSubscribers();
  for (std::unique_ptr<TKModuleLogic>& logic : logics_) {
    if (!logic) continue;
    logic->Shutdown();
    (void)RemoveChild(logic.get());
    logic.reset();
  }
  // Every session of the server is detached before any is released: the chain still lives.
  if (IControlPointValueUpdateGateway* gateway = IControlPointValueSubscriber::GetGateway(); gateway != nullptr) {
    (void)gateway->RemoveAllMixerSubscriptions(this);
  }
  IControlPointValueSubscriber::SetGateway(nullptr);
  mixerGateway_ = nullptr;
  TKSession::AboutToDetachFromServer();
}

AbstractMessageIOGateway* TKModuleSession::CreateDefaultGateway() {
  TKModuleIOGateway* gateway = NewObject<TKModuleIOGateway>(this, address_, udpGateway_);
  if (gateway == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return gateway;
}

DataIO* TKModuleSession::CreateDefaultDataIO(int32_t socket) {
  if (ChangeSocketSendBufferSize(socket, kModuleSendBufferBytes) != 0) {
    (void)WriteLogLine(kLogError, "%s: couldn't limit the send buffer to %u bytes\n", GetDescription().Cstr(),
                       unsigned{kModuleSendBufferBytes});
    CloseSocketDescriptor(socket);
    return nullptr;
  }
  return TKSession::CreateDefaultDataIO(socket);
}

void TKModuleSession::OnAsyncConnectCompleted() {
  TKSession::OnAsyncConnectCompleted();
  launchInstance_ = -1;  // reached once: never launched by this session
  if (TKModuleIOGateway* gateway = ModuleGateway(); gateway != nullptr) gateway->ResetSequence();
  lastCheckMicros_ = 0;
  lastInputMicros_ = CurrentRunTimeMicros() + kConnectGraceMicros;
  connected_ = true;
  if (!reportedConnected_) {
    reportedConnected_ = true;
    ConnectionStatusChanged();
  }
  MarkPulseTimeStale();
}

bool TKModuleSession::OnConnectionClosed() {
  connected_ = false;
  heldReports_.clear();  // reports of a connection that is gone
  heldReportsOverflowed_ = false;
  if (reportedConnected_) {
    reportedConnected_ = false;
    ConnectionStatusChanged();
  }
  const bool result = TKSession::OnConnectionClosed();
  if (launchInstance_ >= 0 && !launchAttempted_) LaunchSoftwareModule();
  return result;
}

void TKModuleSession::ConnectionStatusChanged() {
  if (TKModuleLogic* logic = GetModuleLogic(moduleType_, false); logic != nullptr) logic->UpdateLiveState();
  automation_.SetConnected(reportedConnected_);
}

void TKModuleSession::LaunchSoftwareModule() {
  const TKModuleLogic* logic = nullptr;
  for (const std::unique_ptr<TKModuleLogic>& candidate : logics_) {
    if (candidate) {
      logic = candidate.get();
      break;
    }
  }
  if (logic == nullptr) return;  // the type is not known yet: a later failure tries again
  launchAttempted_ = true;

  char id[32];
  snprintf(id, sizeof(id), "id=%i", int{launchInstance_});
  String ip("ip=");
  String type("type=");
  String alias("alias=");
  String closeFds("closefds=");
  (void)ip.AppendString(GetNodeName());  // logged by String
  (void)type.AppendChars(logic->GetModuleTypeName());
  (void)alias.AppendString(alias_);
  bool first = true;
  SessionTable::Iterator it = GetSessions();
  for (AbstractReflectSessionRef* session = it.NextValue(); session != nullptr; session = it.NextValue()) {
    char number[16];
    snprintf(number, sizeof(number), "%s%i", first ? "" : ",", int{(*session)->SocketDescriptor()});
    (void)closeFds.AppendChars(number);
    first = false;
  }
  const char* argv[8];
  uint32_t n = 0;
  argv[n++] = programPath_.Cstr();
  argv[n++] = "faketk";
  argv[n++] = ip.Cstr();
  argv[n++] = id;
  argv[n++] = type.Cstr();
  if (alias_.Length() > 0) argv[n++] = alias.Cstr();
  if (!first) argv[n++] = closeFds.Cstr();
  argv[n] = nullptr;
  const TKModuleLauncher launch = moduleLauncher != nullptr ? moduleLauncher : &LaunchDetached;
  if (launch(argv) == 0) {
    (void)WriteLogLine(kLogInfo, "Auto-Launched Virtual Tactora module for IP address %s\n", GetDescription().Cstr());
  } else {
    (void)WriteLogLine(kLogError, "Error auto-launching Virtual Tactora modules for IP address %s\n",
                       GetDescription().Cstr());
  }
  launchInstance_ = -1;
}

uint64_t TKModuleSession::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  uint64_t next = TKSession::NextPulseTime(nowMicros, previousResultMicros);
  if (!reportedConnected_) return next;
  const uint64_t check = lastCheckMicros_ + kCheckIntervalMicros;
  if (check < next) next = check;
  if (resendTimeMicros_ < next) next = resendTimeMicros_;
  return next;
}

void TKModuleSession::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  TKSession::OnPulse(nowMicros, scheduledMicros);
  TKModuleIOGateway* gateway = ModuleGateway();
  if (nowMicros >= lastCheckMicros_ + kCheckIntervalMicros) {
    if (reportedConnected_ && gateway != nullptr) {
      (void)gateway->QueueCommand(kModuleCommandIdentify, 1, 0, nullptr, 0);  // logged by the gateway
      if (lastInputMicros_ + kCheckIntervalMicros > lastCheckMicros_) {
        if (gateway->IsDownstreamUDP()) gateway->RequestClockPacket();
        RequestIOCheck();
      } else {
        (void)WriteLogLine(kLogError, "Tactora Module at %s is not responding!  Forcing a TCP reconnect!\n",
                           GetDescription().Cstr());
        (void)DisconnectSession();
      }
    }
    lastCheckMicros_ = nowMicros;
    MarkPulseTimeStale();
  }
  if (nowMicros >= resendTimeMicros_) {
    if (reportedConnected_ && gateway != nullptr) {
      (void)gateway->ResendCommands(gateway->GetUDPCommandMask(), RunTimeBefore(nowMicros, kResendWindowMicros), true);
      RequestIOCheck();
    }
    resendTimeMicros_ = NeverTime;
    MarkPulseTimeStale();
  }
}

void TKModuleSession::BeginBatches() {
  automation_.BeginBatch();
  if (mixerGateway_ != nullptr) mixerGateway_->BeginBatch();
}

void TKModuleSession::EndBatches() {
  if (mixerGateway_ != nullptr) (void)mixerGateway_->EndBatch();  // a failed flush is logged by the chain
  (void)automation_.EndBatch();
}

void TKModuleSession::PrepareModuleOutput(bool force) {
  if (TKModuleLogic* logic = GetModuleLogic(moduleType_, false); logic != nullptr) logic->FlushPendingUpdates(force);
}

bool TKModuleSession::HasModuleOutput() const {
  const bool known = moduleType_ >= 0 && moduleType_ < kTKNumModuleTypes;
  return known && logics_[moduleType_] && logics_[moduleType_]->HasPendingUpdates();
}

void TKModuleSession::BeginModuleInput(bool viaUDP) {
  BeginBatches();
  if (++inputDepth_ != 1) return;
  batchTransport_ = viaUDP ? kTransportUDP : kTransportTCP;
  if (TKModuleLogic* logic = GetModuleLogic(moduleType_, false); logic != nullptr) logic->BeginInputBatch();
}

void TKModuleSession::EndModuleInput() {
  if (inputDepth_ > 0 && --inputDepth_ == 0) {
    if (TKModuleLogic* logic = GetModuleLogic(moduleType_, false); logic != nullptr) logic->EndInputBatch();
  }
  EndBatches();
}

void TKModuleSession::ModuleInputDone() {
  if (auto* chain = dynamic_cast<BasicControlPointValueUpdateGateway*>(mixerGateway_); chain != nullptr) {
    chain->SetTimeStamp(0);
  }
}

void TKModuleSession::ModuleCommandReceived(uint8_t command, uint16_t controlId, const uint8_t* data, uint8_t length) {
  const uint64_t now = CurrentRunTimeMicros();
  lastInputMicros_ = now;
  if (command == kModuleReportIdentity && length >= 4) {
    SetModuleType(data[0]);
    if (mixerGateway_ != nullptr) {
      const SingleAddressSet unknown(ControlPointAddress(component::kSystem, component::kUnknown));
      (void)mixerGateway_->SetControlPointValues(unknown, SingleValueSet(ControlPointValue()), nullptr, 0);
    }
  } else if (command == kModuleReportError && length >= 1) {
    ReportModuleError(data, length);
    if (data[0] == kErrorDiscontinuity && resendTimeMicros_ == NeverTime) {
      TKModuleIOGateway* gateway = ModuleGateway();
      const uint32_t count =
          gateway != nullptr ? gateway->ResendCommands(gateway->GetUDPCommandMask(), RunTimeBefore(now, kResendWindowMicros), false)
                             : 0;
      uint64_t delay = uint64_t{count} * kMinResendDelayMicros;
      if (delay < kMinResendDelayMicros) delay = kMinResendDelayMicros;
      if (delay > kMaxResendDelayMicros) delay = kMaxResendDelayMicros;
      resendTimeMicros_ = now + delay;
      MarkPulseTimeStale();
    }
  } else if (command == kModuleReportClock && length >= 4) {
    CheckSequence(data);
  }
  if (!reportedConnected_) return;
  TKModuleLogic* logic = GetModuleLogic(moduleType_, false);
  if (logic == nullptr) {
    // A press or move made before the module answered the identify request: kept for
    // the logic its answer picks, not lost.
    if (moduleType_ < 0 && command != kModuleReportIdentity) HoldReport(command, controlId, data, length);
    if (command == kModuleReportIdentity) heldReports_.clear();  // a type without a logic takes none
    return;
  }
  if (logic->IsInputAllowed(controlId)) logic->ControlInputReceived(command, controlId, data, length, lastClock_);
  if (command == kModuleReportIdentity) ApplyHeldReports(*logic);
}

void TKModuleSession::HoldReport(uint8_t command, uint16_t controlId, const uint8_t* data, uint8_t length) {
  if (heldReports_.size() >= kMaxHeldReports) {
    heldReports_.pop_front();
    if (!heldReportsOverflowed_) {
      heldReportsOverflowed_ = true;
      (void)WriteLogLine(kLogWarning, "%s: more than %u control reports before the module identified itself; "
                         "dropping the oldest\n", GetDescription().Cstr(), unsigned(kMaxHeldReports));
    }
  }
  HeldReport report;
  report.command = command;
  report.controlId = controlId;
  report.clock = lastClock_;
  if (data != nullptr) report.data.assign(data, data + length);
  heldReports_.push_back(std::move(report));
}

void TKModuleSession::ApplyHeldReports(TKModuleLogic& logic) {
  std::deque<HeldReport> held;
  held.swap(heldReports_);
  heldReportsOverflowed_ = false;
  for (const HeldReport& report : held) {
    if (!logic.IsInputAllowed(report.controlId)) continue;
    logic.ControlInputReceived(report.command, report.controlId, report.data.data(), uint8_t(report.data.size()),
                               report.clock);
  }
}

void TKModuleSession::CheckSequence(const uint8_t* data) {
  const uint16_t clock = ReadLE16(data);
  const uint16_t sequence = ReadLE16(data + 2);
  const int32_t t = batchTransport_;
  const bool firstPacket = firstPacket_[t];
  if (firstPacket) {
    firstPacket_[t] = false;
  } else {
    const uint16_t expected = static_cast<uint16_t>(lastSequence_[t] + 1);
    if (sequence != expected) {
      ++discontinuities_;
      ++cumulativeDiscontinuities;
      AddUDPEvent(-static_cast<int64_t>(CurrentWallTimeMicros(kTimeZoneUtc)), sequence, expected);
    }
  }
  lastSequence_[t] = sequence;
  lastClock_ = clock;
  const int32_t threshold = GetSkewLoggingThreshold();
  if (threshold < 0) return;  // skew logging off
  const uint32_t stamp = (uint32_t{clockIndex_} << 24) | (firstPacket ? 1u << 17 : 0) | (1u << 16) | clock;
  // Value writes made for this input carry the module's clock to the mixer.
  if (auto* chain = dynamic_cast<BasicControlPointValueUpdateGateway*>(mixerGateway_); chain != nullptr) {
    chain->SetTimeStamp(stamp);
  }
  const uint16_t localTime = static_cast<uint16_t>((CurrentRunTimeMicros() >> 6) & 0xFFFF);
  (void)ClockSkewDetector::ForSource(clockIndex_)
      .Check(stamp, localTime, clockLabel_.Length() > 0 ? clockLabel_.Cstr() : nullptr, static_cast<uint32_t>(threshold));
}

void TKModuleSession::AddUDPEvent(int64_t timeMicros, uint16_t got, uint16_t expected) {
  if (udpEvents_.GetNumItems() >= kMaxUDPEvents) (void)udpEvents_.RemoveFirstItem();
  UDPEvent event;
  event.timeMicros = timeMicros;
  event.got = got;
  event.expected = expected;
  (void)udpEvents_.AppendItem(event);  // logged by the queue
}

void TKModuleSession::ReportModuleError(const uint8_t* data, uint32_t length) {
  const uint8_t code = data[0];
  const uint32_t value1 = length >= 3 ? ReadLE16(data + 1) : 0;
  const uint32_t value2 = length >= 5 ? ReadLE16(data + 3) : 0;
  const char* transport = length >= 6 && data[5] != 0 ? "UDP" : "TCP";
  if (code < kNumErrorCodes) {
    ++errorCounts_[code];
    ++cumulativeErrors[code];
  }
  const int32_t skewMillis = TicksToMillis(static_cast<uint16_t>(value1));
  if (code == kErrorSkew) {
    const int32_t threshold = GetSkewLoggingThreshold();
    const uint32_t limit = threshold < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(threshold);
    if (static_cast<uint32_t>(skewMillis) < limit) return;
  }
  if (code == kErrorDiscontinuity && strcmp(transport, "UDP") == 0) {
    AddUDPEvent(static_cast<int64_t>(CurrentWallTimeMicros(kTimeZoneUtc)), static_cast<uint16_t>(value1),
                static_cast<uint16_t>(value2));
    return;
  }
  (void)WriteLogLine(kLogError, "TKModule %s reported error #%u: ", GetDescription().Cstr(), unsigned{code});
  switch (code) {
    case 0: (void)WriteLogText(kLogError, "Message too long (%u/%u bytes)\n", value1, 1024u); break;
    case 1: (void)WriteLogText(kLogError, "Output buffer full\n"); break;
    case 2: (void)WriteLogText(kLogError, "Command too long\n"); break;
    case 3: (void)WriteLogText(kLogError, "Corrupt message\n"); break;
    case 4:
      (void)WriteLogText(kLogError, "Unknown command %u (controlID=%i)\n", value1, length >= 4 ? int{data[3]} : -1);
      break;
    case 5: (void)WriteLogText(kLogError, "Bad command data\n"); break;
    case 6: (void)WriteLogText(kLogError, "Internal error\n"); break;
    case 7: (void)WriteLogText(kLogError, "Calibration failed\n"); break;
    case 8: (void)WriteLogText(kLogError, "Internal TWI interface error\n"); break;
    case 9: (void)WriteLogText(kLogError, "Internal module error\n"); break;
    case 10:
      (void)WriteLogText(kLogError, "TWI command too long (%i/%u bytes)\n", length >= 2 ? int{data[1]} : -1, 28u);
      break;
    case kErrorSkew:
      (void)WriteLogText(kLogError, "%s latency skew (%lims) (packet=%u)\n", transport, long{skewMillis}, value2);
      break;
    case kErrorDiscontinuity:
      (void)WriteLogText(kLogError, "%s packet discontinuity (%u vs %u)\n", transport, value1, value2);
      break;
    default: (void)WriteLogText(kLogError, "Unknown error type\n"); break;
  }
}

void TKModuleSession::PrintUDPEventLog(bool print, bool clear) {
  (void)WriteLogLine(kLogInfo, "%s Error Counts: %s\n", GetDescription().Cstr(),
                     ErrorCountsText(errorCounts_, discontinuities_).Cstr());
  if (print) {
    String label = clockLabel_;
    const int32_t paren = label.IndexOfChar('(');
    if (paren >= 0) label = label.GetRange(0, static_cast<uint32_t>(paren));
    label = label.TrimmedCopy();
    const uint32_t count = udpEvents_.GetNumItems();
    if (count == 0) {
      (void)WriteLogLine(kLogInfo, "The UDP event log for module session [%s] is empty.\n", label.Cstr());
    } else {
      (void)WriteLogLine(kLogInfo, "The UDP event log for module session [%s] contains the following %lu events:\n",
                         label.Cstr(), static_cast<unsigned long>(count));
    }
    for (uint32_t i = 0; i < count; ++i) {
      const UDPEvent& event = udpEvents_[i];
      const bool bySession = event.timeMicros < 0;
      const uint64_t when = static_cast<uint64_t>(bySession ? -event.timeMicros : event.timeMicros);
      (void)WriteLogLine(kLogInfo, "   At [%s], %s %s detected a UDP packet drop (got %i, expected %i)\n",
                         FormatTimeString(when, kTimeTypeUtc).Cstr(), bySession ? "session" : "module", label.Cstr(),
                         int{static_cast<int16_t>(event.got)}, int{static_cast<int16_t>(event.expected)});
    }
  }
  if (clear) udpEvents_.RemoveAllItems();
}

void TKModuleSession::LogCumulativeErrorCounts() {
  (void)WriteLogLine(kLogInfo, "%s Error Counts: %s\n", "Cumulative",
                     ErrorCountsText(cumulativeErrors, cumulativeDiscontinuities).Cstr());
}

uint32_t TKModuleSession::GetCumulativeErrorCount(uint32_t code) {
  return code < kNumErrorCodes ? cumulativeErrors[code] : 0;
}

uint32_t TKModuleSession::GetCumulativeDiscontinuityCount() { return cumulativeDiscontinuities; }

void TKModuleSession::SetModuleLauncher(TKModuleLauncher launcher) { moduleLauncher = launcher; }

TKModuleLogic* TKModuleSession::GetModuleLogic(int32_t type, bool create) {
  if (type < 0 || type >= kTKNumModuleTypes) return nullptr;
  if (logics_[type] || !create) return logics_[type].get();
  const TKModuleLogicMaker maker = GetTKModuleLogicMaker(type);
  if (maker == nullptr) return nullptr;
  TKModuleLogicContext context;
  context.session = this;
  context.mixerGateway = mixerGateway_;
  context.automationGateway = &automation_;
  context.consoleGateway = consoleGateway_;
  logics_[type].reset(maker(context));
  if (!logics_[type]) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return nullptr;
  }
  (void)AdoptChild(logics_[type].get());  // without pulses the logic only misses timed updates
  logics_[type]->SetMeterHoldTime(peakHoldMicros_);
  logics_[type]->MixerConfigurationChanged();
  return logics_[type].get();
}

void TKModuleSession::SetModuleType(int32_t type) {
  if (type == moduleType_) return;
  BeginBatches();
  if (TKModuleLogic* old = GetModuleLogic(moduleType_, false); old != nullptr) {
    if (inputDepth_ > 0) old->EndInputBatch();
    old->SetSelected(false);
  }
  moduleType_ = type;
  if (TKModuleLogic* logic = GetModuleLogic(type, true); logic != nullptr) {
    logic->SetSelected(true);
    if (inputDepth_ > 0) logic->BeginInputBatch();
  }
  EndBatches();
}

void TKModuleSession::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address.GetComponent(0) != component::kSystem || address.GetComponent(1) != component::kConfig) return;
  // The point carries a Config; its archive is the form the logics read.
  MessageRef config;
  if (value.GetType() == kValueTypeConfig && value.GetConfig()) {
    config = value.GetConfig()->GetFlattenArchive();
  } else if (value.GetType() == kValueTypeMessage) {
    config = value.GetMessage();
  }
  if (config == frameConfiguration_) return;
  frameConfiguration_ = config;
  for (std::unique_ptr<TKModuleLogic>& logic : logics_) {
    if (logic) logic->MixerConfigurationChanged();
  }
}

void TKModuleSession::HandleControlMessage(uint8_t kind, uint8_t moduleType, const uint8_t* data, uint32_t length,
                                           const IPAliasTable& aliases) {
  if (kind == kKindClearClients) {
    clients_.Clear();
    return;
  }
  if (kind == kKindAddClients) {
    if (data == nullptr || length <= 11) return;
    char name[13];
    memcpy(name, data, 12);
    name[12] = '\0';
    Queue<uint32_t> addresses;
    if (ResolveIPAddressList(name, aliases, "client", addresses) != 0) return;  // logged
    for (uint32_t i = 0; i < addresses.GetNumItems(); ++i) {
      const int32_t client = static_cast<int32_t>(addresses[i]);
      if (client == kNoClients) {
        clients_.Clear();
      } else if (client == kAllClients) {
        clients_.Clear();
        (void)clients_.PutValue(kAllClients, true);  // logged by the table
      } else {
        (void)clients_.RemoveEntry(kAllClients);
        if (client != 0) (void)clients_.PutValue(client, true);
      }
    }
    return;
  }
  BeginBatches();
  if (TKModuleLogic* logic = GetModuleLogic(moduleType, data != nullptr); logic != nullptr) {
    logic->HandleModuleData(kind, data, length);
  }
  EndBatches();
}

void TKModuleSession::RefreshControls(bool allModules, bool faders, uint32_t value) {
  // A session not yet attached to the server has no other modules to refresh.
  if (!allModules || !IsAttachedToServer()) {
    if (TKModuleLogic* logic = GetModuleLogic(moduleType_, false); logic != nullptr) logic->RefreshAllControls(false, faders, static_cast<uint8_t>(value));
    return;
  }
  SessionTable::Iterator it = GetSessions();
  for (AbstractReflectSessionRef* session = it.NextValue(); session != nullptr; session = it.NextValue()) {
    if (auto* module = dynamic_cast<TKModuleSession*>(session->GetItem()); module != nullptr) {
      module->RefreshControls(false, faders, value);
    }
  }
}

void TKModuleSession::SetPeakHoldTime(uint64_t micros) {
  if (micros == peakHoldMicros_) return;
  peakHoldMicros_ = micros;
  for (std::unique_ptr<TKModuleLogic>& logic : logics_) {
    if (logic) logic->SetMeterHoldTime(micros);
  }
}

bool TKModuleSession::IsUpstreamUDP() const {
  const TKModuleIOGateway* gateway = ModuleGateway();
  return gateway != nullptr && gateway->IsUpstreamUDP();
}

bool TKModuleSession::IsDownstreamUDP() const {
  const TKModuleIOGateway* gateway = ModuleGateway();
  return gateway != nullptr && gateway->IsDownstreamUDP();
}

void TKModuleSession::SetUpstreamUDP(bool udp) {
  if (TKModuleIOGateway* gateway = ModuleGateway(); gateway != nullptr) {
    gateway->SetUpstreamUDP(udp);
    RequestIOCheck();
  }
}

void TKModuleSession::SetDownstreamUDP(bool udp) {
  if (TKModuleIOGateway* gateway = ModuleGateway(); gateway != nullptr) {
    gateway->SetDownstreamUDP(udp);
    RequestIOCheck();
  }
}

int32_t TKModuleSession::SendToClientWindows(const MessageRef& message) {
  if (clients_.IsEmpty()) return 0;
  MessageRef wrapper = ObtainMessageFromPool(kClientWindowsWhat);
  if (!wrapper) return -1;
  HashtableIterator<int32_t, bool> it(clients_);
  for (const int32_t* client = it.NextKey(); client != nullptr; client = it.NextKey()) {
    if (wrapper->AppendInt32("ip", *client) != 0) return -1;
  }
  if (wrapper->AppendMessage("msgs", message) != 0) return -1;
  return automation_.SendMessageToServer(wrapper, nullptr);
}

}  // namespace msgkit
