// FrameSysexReceiveFuzz.cpp — feeds outside bytes through the mixer daemon's frame gateway into a session that checks what it is handed.
#include "support/FuzzSetup.h"
#include "msgkit/dataio/MemoryBufferDataIO.h"
#include "ravozo/SysexZeb9MixerIOGateway.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace msgkit;

// Does nothing with what it gets, but traps on a call that breaks the gateway's
// promises: unbalanced batches, values delivered outside a batch, null records.
class CheckingSession : public IFrameSysexSession {
 public:
  void BeginIncomingFrameBatch() override {
    if (inBatch_) __builtin_trap();
    inBatch_ = true;
  }
  void EndIncomingFrameBatch() override {
    if (!inBatch_) __builtin_trap();
    inBatch_ = false;
  }
  void FrameValuesReceived(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) override {
    if (!inBatch_) __builtin_trap();
    uint32_t count = 0;
    if (values.GetSize(count) != 0 || count != addresses.GetSize()) __builtin_trap();
  }
  int32_t FrameSetControlPointValues(const IControlPointAddressSet&, const IControlPointValueSet&) override { return 0; }
  void ReportFrameOnline(uint8_t, const Queue<uint16_t>&) override {}
  void ReportFrameOffline(uint8_t) override {}
  void ScheduleConfigResend(uint8_t) override {}
  void CheckConfigReceipt(uint8_t, uint32_t, uint32_t) override {}
  void CreateDriveFileRecord(uint16_t, const ControlPointValue&) override {}
  void DeliverRequestedValues(uint16_t, const ReceivingValuesRecordRef& record) override {
    if (!record || !inBatch_) __builtin_trap();
  }
  int32_t FrameRunScriptCommand(int16_t, const String&) override { return 0; }
  void FrameTypeReported(int32_t) override {}
  void FrameStopAllDecks() override {}
  void FrameRunDeckCommand(const Zeb9SubscriptionScheduler::DeckCommand&) override {}
  uint8_t GetPrimaryDSP() const override { return primary; }
  void ForwardToOtherSessions(const MessageRef& msg) override {
    if (!msg) __builtin_trap();
  }
  int32_t ForwardToMixerMonitor(const MessageRef& msg) override { return msg ? 0 : -1; }
  IPAliasTable& GetIPAliasTable() override { return aliases; }
  uint16_t GetOSCPort() const override { return 7000; }
  uint64_t GetFrameClockMicros() const override { return ++clockMicros; }
  bool HandlesConsoleModules() const override { return consoleModules; }
  void HandleControlSysex(const uint8_t* body, uint32_t length) override {
    if (length < 4 || body[0] != 0x1F || body[1] != 0x7E || !inBatch_) __builtin_trap();
  }
  [[nodiscard]] bool InBatch() const { return inBatch_; }

  IPAliasTable aliases;
  uint8_t primary = 127;
  bool consoleModules = false;
  mutable uint64_t clockMicros = 0;

 private:
  bool inBatch_ = false;
};

class NullReceiver : public AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const MessageRef&, void*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 1u << 20) return 0;
  // Byte 0: primary DSP; byte 1: bytes per read (0: as many as fit); byte 2 bit 0:
  // console modules handled, bit 1: checksums ignored, so mutations reach the handlers.
  CheckingSession session;
  session.primary = data[0] & 0x7F;
  session.consoleModules = (data[2] & 1) != 0;
  Ref<SysexZeb9MixerIOGateway> gateway(new SysexZeb9MixerIOGateway(&session));
  Ref<MemoryBufferDataIO> stream(new MemoryBufferDataIO(data + 3, uint32_t(size - 3), nullptr, 0));
  stream->SetReadLimitPerCall(data[1] == 0 ? -1 : data[1]);
  gateway->ReplaceDataIO(stream);
  gateway->SetIgnoreChecksums((data[2] & 2) != 0);
  NullReceiver receiver;
  while (gateway->ReceiveMessages(receiver, AbstractMessageIOGateway::kNoByteLimit) > 0) {
    if (session.InBatch()) __builtin_trap();  // every read closes its batch
  }
  const uint8_t picked = gateway->PickReportingDSP();
  if (picked != 127 && picked >= 64) __builtin_trap();
  gateway->SweepFrameTable(session.clockMicros + 1, 0);  // every unit is silent by then
  if (gateway->PickReportingDSP() != 127) __builtin_trap();
  if (gateway->GetNumRequestRecords() > SysexZeb9MixerIOGateway::kMaxRequestRecords) __builtin_trap();
  gateway->DetachSession();
  return 0;
}
