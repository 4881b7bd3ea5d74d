// TKModuleIOGateway.cpp — reads and writes console module packets on a module's TCP stream and as UDP datagrams.
#include "tkd/TKModuleIOGateway.h"

#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/Log.h"

#include <cstring>

namespace msgkit {

namespace {

// The smallest datagram that can hold a header and one record head; anything shorter
// is noise, not an error.
constexpr uint32_t kMinModuleDatagramBytes = kModulePacketHeaderBytes + kModuleRecordHeadBytes;
constexpr uint32_t kNumModuleCommandCodes = 32;

[[nodiscard]] constexpr uint32_t CommandBit(uint8_t command) {
  return command < kNumModuleCommandCodes ? (1u << command) : 0u;
}

}  // namespace

TKModuleIOGateway::TKModuleIOGateway(TKModuleIOGatewayMaster* master, uint32_t moduleAddress, IUDPGateway* udpGateway)
    : IUDPSubscriber(moduleAddress), master_(master) {
  // Without the registration the module is served over TCP alone.
  if (udpGateway != nullptr && udpGateway->RegisterUDPSubscriber(this) != 0) {
    WriteLogLine(kLogError, "TKModuleIOGateway:  couldn't register for UDP; module served over TCP only\n");
  }
}

TKModuleIOGateway::~TKModuleIOGateway() {
  // Now, while this object is whole: the UDP gateway must not poll a half-destroyed one.
  if (IUDPGateway* udp = GetUDPGateway(); udp != nullptr) udp->UnregisterUDPSubscriber(this);
}

// ---------------------------------------------------------------------------------
// Queueing

bool TKModuleIOGateway::IsUDPCommand(uint8_t command) const {
  return UsesUDP() && (udpCommandMask_ & CommandBit(command)) != 0;
}

uint32_t TKModuleIOGateway::TCPCommandMask() const { return UsesUDP() ? ~udpCommandMask_ : kAllModuleCommands; }

void TKModuleIOGateway::MarkRoute(uint8_t command) {
  if (IsUDPCommand(command)) {
    (void)RequestUDPOutput();  // -1 only without a gateway, which IsUDPCommand ruled out
  } else {
    tcpOutputPending_ = true;
  }
}

int32_t TKModuleIOGateway::QueueCommand(uint8_t command, uint16_t controlId, uint8_t subIndex, const uint8_t* data,
                                        uint8_t length, bool stateOnly) {
  // Refused here rather than stored: a value the builder may never send would wait
  // forever and be logged at every packet.
  if (length > kModuleCommandMaxData) {
    WriteLogLine(kLogError, "TKModuleIOGateway:  Command %u/%u refused: %u data bytes, at most %u\n",
                 unsigned(command), unsigned(controlId), unsigned(length), unsigned(kModuleCommandMaxData));
    return -1;
  }
  // Routes are chosen by a 32-bit mask of codes: a higher code could never leave.
  if (command >= kNumModuleCommandCodes) {
    WriteLogLine(kLogError, "TKModuleIOGateway:  Command %u/%u refused: no route for codes above %u\n",
                 unsigned(command), unsigned(controlId), unsigned(kNumModuleCommandCodes - 1));
    return -1;
  }
  const uint32_t key = MakeModuleCommandKey(command, controlId, subIndex);
  TKModuleBufferRef* last = state_.GetValuePointer(key);
  if (last != nullptr && command != kModuleCommandIdentify && (*last)->HoldsData(data, length)) return 0;
  if (!stateOnly && last != nullptr && RewriteInPlace(key, *last, data, length)) {
    MarkRoute(command);
    return 0;
  }
  if (!stateOnly) MarkRoute(command);
  TKModuleBufferRef buffer = NewModuleBuffer();
  if (!buffer) return -1;  // the pool logged it
  buffer->SetData(data, length);
  if (!stateOnly && PutPending(key, buffer) != 0) return -1;
  return state_.PutValue(key, buffer);
}

int32_t TKModuleIOGateway::PutPending(uint32_t key, const TKModuleBufferRef& buffer) {
  TKModuleBufferRef replaced;
  bool wasPresent = false;
  if (pending_.PutValue(key, buffer, &replaced, &wasPresent) != 0) return -1;
  if (wasPresent && replaced && replaced.GetItem() != buffer.GetItem()) replaced->SetQueued(false);
  buffer->SetQueued(true);
  return 0;
}

bool TKModuleIOGateway::RewriteInPlace(uint32_t key, const TKModuleBufferRef& last, const uint8_t* data,
                                       uint8_t length) {
  // Only the tables hold the key's buffer: the state table alone (sent before), or both
  // (still waiting). A fader moving faster than packets go out hits this every time.
  const bool queued = last->IsQueued();
  if (last->GetRefCount() != (queued ? 2 : 1)) return false;
  // Queued first, so a table that cannot grow leaves the recorded value as it was.
  if (!queued && PutPending(key, last) != 0) return false;
  last->SetData(data, length);
  last->SetTimeLastSent(0);
  return true;
}

void TKModuleIOGateway::ForgetCommand(uint8_t command, uint16_t controlId, uint8_t subIndex) {
  (void)state_.RemoveEntry(MakeModuleCommandKey(command, controlId, subIndex));  // absent: nothing to forget
}

uint32_t TKModuleIOGateway::ResendCommands(uint32_t commandMask, uint64_t sentAfterMicros, bool requeue) {
  // One walk finds the codes present, so the per-code walks below skip absent codes.
  uint32_t present = 0;
  for (auto it = state_.MakeIterator(); const uint32_t* key = it.NextKey();) present |= CommandBit(ModuleCommandOfKey(*key));
  const uint32_t codes = present & commandMask;
  uint32_t taken = 0;
  bool udpRequeued = false;
  for (uint32_t code = 0; code < kNumModuleCommandCodes; ++code) {
    if ((codes & (1u << code)) == 0) continue;
    auto it = state_.MakeIterator();
    const uint32_t* key;
    TKModuleBufferRef* buffer;
    while (it.GetNextKeyAndValue(key, buffer) == 0) {
      if (ModuleCommandOfKey(*key) != code || (*buffer)->GetTimeLastSent() <= sentAfterMicros) continue;
      if (requeue) {
        if (PutPending(*key, *buffer) != 0) continue;  // not taken, not counted
        if (IsUDPCommand(uint8_t(code))) {
          udpRequeued = true;
        } else {
          tcpOutputPending_ = true;
        }
      }
      ++taken;
    }
  }
  if (udpRequeued) (void)RequestUDPOutput();
  return taken;
}

void TKModuleIOGateway::RequestClockPacket() {
  clockPacketRequested_ = true;
  (void)RequestUDPOutput();  // without a UDP route there is no datagram to stamp
}

void TKModuleIOGateway::ResetSequence() {
  tcpSequence_ = -1;
  udpSequence_ = -1;
  SendUpstreamMode();
}

void TKModuleIOGateway::SendUpstreamMode() {
  uint8_t value[4];
  WriteLittle32(value, uint32_t(upstreamUDP_ ? upstreamValue_ : 0));
  if (QueueCommand(kModuleCommandUpstreamMode, 1, 0, value, sizeof(value)) != 0) {
    WriteLogLine(kLogError, "TKModuleIOGateway:  couldn't queue the upstream mode\n");
  }
}

void TKModuleIOGateway::SetUpstreamUDP(bool udp) {
  if (udp == upstreamUDP_) return;
  upstreamUDP_ = udp;
  SendUpstreamMode();
}

void TKModuleIOGateway::SetUpstreamValue(int32_t value) {
  if (value == upstreamValue_) return;
  upstreamValue_ = value;
  SendUpstreamMode();
}

void TKModuleIOGateway::SetDownstreamUDP(bool udp) {
  if (udp == downstreamUDP_) return;
  downstreamUDP_ = udp;
  (void)ResendCommands(kAllModuleCommands, 0, true);  // the count is for the module session's loss handling
}

void TKModuleIOGateway::SetUDPCommandMask(uint32_t mask) {
  if (mask == udpCommandMask_) return;
  udpCommandMask_ = mask;
  if (GetUDPGateway() != nullptr) (void)RequestUDPOutput();
  tcpOutputPending_ = true;
}

// ---------------------------------------------------------------------------------
// Output

int32_t TKModuleIOGateway::BuildPacket(uint32_t commandMask, int16_t* sequence, uint8_t* out, uint32_t* length) {
  if (master_ != nullptr) master_->PrepareModuleOutput(false);
  *length = 0;
  if (commandMask == 0 || pending_.IsEmpty()) return 0;
  const uint32_t maxBytes = GetMaximumOutgoingMessageSize();
  const uint64_t nowMicros = CurrentRunTimeMicros();
  int32_t result = 0;
  auto it = pending_.MakeIterator();
  const uint32_t* key;
  TKModuleBufferRef* value;
  while (it.GetNextKeyAndValue(key, value) == 0) {
    const uint8_t code = ModuleCommandOfKey(*key);
    if ((commandMask & CommandBit(code)) == 0) continue;  // waits for its own route
    TKModuleBuffer& buffer = **value;
    if (*length == 0) WriteModulePacketStart(out, sequence, length);
    if (*length + kModuleRecordHeadBytes + buffer.GetLength() > maxBytes) {
      result = -1;  // this command and all after it go in the next packet
      break;
    }
    uint8_t* record = out + *length;
    record[0] = code;
    record[1] = buffer.GetLength();
    WriteLittle16(record + 2, ModuleControlIdOfKey(*key));
    if (buffer.GetLength() > 0) memcpy(record + kModuleRecordHeadBytes, buffer.GetData(), buffer.GetLength());
    *length += kModuleRecordHeadBytes + buffer.GetLength();
    buffer.SetTimeLastSent(nowMicros);
    buffer.SetQueued(false);            // before the removal, which may release it
    (void)pending_.RemoveEntry(*key);  // the key is the current one: present; the state table keeps the buffer
  }
  if (*length > 0) FinishModulePacket(out, *length);
  return result;
}

bool TKModuleIOGateway::HasPendingOutput() const {
  if (tcpWritten_ < tcpInBuffer_ || tcpOutputPending_) return true;
  return master_ != nullptr && master_->HasModuleOutput();
}

void TKModuleIOGateway::DiscardQueuedOutput() {
  AbstractMessageIOGateway::DiscardQueuedOutput();
  inputReceived_ = 0;
  inputExpected_ = kModulePacketHeaderBytes;
  tcpWritten_ = 0;
  tcpInBuffer_ = 0;
  for (auto it = pending_.MakeIterator(); TKModuleBufferRef* buffer = it.NextValue();) (*buffer)->SetQueued(false);
  pending_.Clear();
  state_.Clear();
}

int32_t TKModuleIOGateway::WriteQueuedMessages(uint32_t maxBytes) {
  if (tcpWritten_ == tcpInBuffer_) {
    if (BuildPacket(TCPCommandMask(), &tcpSequence_, tcpOutput_, &tcpInBuffer_) == 0) tcpOutputPending_ = false;
    tcpWritten_ = 0;
  }
  if (tcpInBuffer_ == 0) return 0;
  const DataIORef& stream = GetDataIO();
  if (!stream) return -1;
  const uint32_t unwritten = tcpInBuffer_ - tcpWritten_;
  const int32_t wrote = stream->Write(tcpOutput_ + tcpWritten_, maxBytes < unwritten ? maxBytes : unwritten);
  if (wrote < 0) return -1;  // the packet is lost; its values stay recorded and can be resent
  tcpWritten_ += uint32_t(wrote);
  return wrote;
}

uint32_t TKModuleIOGateway::BuildUDPPacket(uint8_t* buffer) {
  if (!downstreamUDP_) return 0;
  uint32_t length = 0;
  (void)BuildPacket(udpCommandMask_, &udpSequence_, buffer, &length);  // -1: the gateway calls again
  if (clockPacketRequested_) {
    clockPacketRequested_ = false;
    if (length == 0) {
      WriteModulePacketStart(buffer, &udpSequence_, &length);
      FinishModulePacket(buffer, length);
    }
  }
  return length;
}

// ---------------------------------------------------------------------------------
// Input

int32_t TKModuleIOGateway::ReadIncomingMessages(AbstractGatewayMessageReceiver&, uint32_t maxBytes) {
  const DataIORef& stream = GetDataIO();
  if (!stream) return -1;
  int32_t result = 0;
  uint32_t total = 0;
  bool begun = false;
  while (total < maxBytes) {
    const uint32_t budget = maxBytes - total;
    const uint32_t wanted = inputExpected_ - inputReceived_;
    const int32_t got = stream->Read(input_ + inputReceived_, budget < wanted ? budget : wanted);
    if (got < 0) {
      result = -1;
      break;
    }
    if (got == 0) break;
    total += uint32_t(got);
    inputReceived_ += uint32_t(got);
    if (inputExpected_ == kModulePacketHeaderBytes && inputReceived_ == kModulePacketHeaderBytes) {
      // A stream out of step or a hostile peer: nothing after this header can be trusted.
      if (ReadLittle16(input_) != kModulePacketMagic) {
        result = -1;
        break;
      }
      inputExpected_ = kModulePacketHeaderBytes + ReadLittle16(input_ + 4);
      if (inputExpected_ > kModulePacketMaxBytes) {
        result = -1;
        break;
      }
    }
    if (inputReceived_ == inputExpected_) {
      if (!begun && master_ != nullptr) {
        master_->BeginModuleInput(false);
        begun = true;
      }
      const int32_t parsed = ParseModulePacket(input_, inputReceived_);
      inputReceived_ = 0;
      inputExpected_ = kModulePacketHeaderBytes;
      if (parsed != 0) {
        result = -1;
        break;
      }
    }
  }
  if (begun) {
    master_->EndModuleInput();
    master_->ModuleInputDone();
  }
  return result < 0 ? -1 : int32_t(total);
}

int32_t TKModuleIOGateway::ParseModulePacket(const uint8_t* packet, uint32_t length) {
  uint32_t at = kModulePacketHeaderBytes;
  while (length >= at + kModuleRecordHeadBytes) {
    const uint8_t code = packet[at];
    const uint8_t dataLength = packet[at + 1];
    const uint16_t controlId = ReadLittle16(packet + at + 2);
    const uint32_t left = length - at - kModuleRecordHeadBytes;
    if (dataLength > left) {
      WriteLogLine(kLogError, "TKModuleIOGateway:  Command %u/%u data length was too long! (%u/%li)\n", unsigned(code),
                   unsigned(controlId), unsigned(dataLength), long(left));
      return -1;
    }
    if (master_ != nullptr) master_->ModuleCommandReceived(code, controlId, packet + at + kModuleRecordHeadBytes, dataLength);
    at += kModuleRecordHeadBytes + dataLength;
  }
  return 0;
}

void TKModuleIOGateway::BeginUDPInput() {
  if (master_ != nullptr) master_->BeginModuleInput(true);
}

void TKModuleIOGateway::UDPPacketReceived(const uint8_t* bytes, uint32_t length) {
  if (length < kMinModuleDatagramBytes) return;
  // The datagram's size bounds the parse; its header's length field is not trusted.
  (void)ParseModulePacket(bytes, length);  // a malformed record is logged and ends this datagram
}

void TKModuleIOGateway::EndUDPInput() {
  if (master_ != nullptr) master_->EndModuleInput();
}

}  // namespace msgkit
