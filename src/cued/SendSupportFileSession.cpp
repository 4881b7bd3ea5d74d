// SendSupportFileSession.cpp — sends one block of bytes (a support file, a Lemur project) to one device, then goes.
#include "cued/SendSupportFileSession.h"

#include "cued/LemurRebootDetectSession.h"
#include "msgkit/iogateway/RawDataMessageIOGateway.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"

#include <cstring>

namespace msgkit {

namespace {

// Delivers one block of bytes over TCP or UDP and ends its session by returning -1 from the write
// that finishes the job. For TCP and Lemur sends, attaching queues the whole block as one raw
// Message and the base class writes it; a Lemur block is first wrapped in a project packet. UDP
// bypasses that queue and cuts datagrams straight from the data. Both paths report to
// NoteBytesSent, which tells a Lemur handler when the count reaches the block's size. The fate of
// a Lemur probe is settled later, in OnConnectionClosed.
constexpr const char* kSfLemurDetectorNode = "lemurreboot";
// The Lemur asks for the mixer's OSC values again this long after the probe closed.
constexpr uint64_t kSfResendNoticeDelayMicros = 2'000'000;
// '@' marks the header bytes that become zero (length words and OSC padding).
constexpr const char* kSfLemurHeader = "0000/jzml@@@,b@@0000<RESET/><OSC request=\"1\">";
// Covers the length word (4), the padded address (8), the padded type tag (4) and the blob size
// (4): 20 bytes in all.
constexpr uint32_t kSfMaskedHeaderBytes = 20;

void WriteBigEndian32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
}

}  // namespace

ByteBufferRef BuildLemurProjectPacket(const String& fileName, const ByteBuffer* data, uint32_t oscAddress,
                                      uint16_t oscPort) {
  String text(kSfLemurHeader);
  // Both values are needed for a usable target; with either one zero the packet carries no target
  // element.
  if (oscAddress != 0 && oscPort != 0) {
    char target[200];
    snprintf(target, sizeof(target),
             "<OSC target=\"0\" name=\"Default\" ip=\"%s\" port=\"%u\" flags=\"0\"/><SYNCHRO mode=\"0\"/>",
             FormatIPAddressString(oscAddress).Cstr(), unsigned{oscPort});
    if (text.AppendChars(target) != 0) return ByteBufferRef();
  }
  // "Show.jzml" gives the title "Show", and a name without the suffix is used whole.
  const int32_t suffix = fileName.FindText(".jzml");
  const String title = suffix >= 0 ? fileName.GetRange(0, static_cast<uint32_t>(suffix)) : fileName;
  if (text.AppendChars("<PROJECT title=\"") != 0 || text.AppendString(title) != 0 ||
      text.AppendChars("\" version=\"1620\">\n") != 0) {
    return ByteBufferRef();
  }
  const uint32_t dataBytes = data != nullptr ? data->GetNumBytes() : 0;
  // Summed in 64 bits so that a huge block can't wrap around before the size check below.
  const uint64_t unpadded = uint64_t{text.Length()} + dataBytes;
  // The outer modulo turns 4 into 0 when the size is already a multiple of 4. For example, 1001
  // bytes get 3 bytes of padding and make a packet of 1004.
  const uint32_t padding = static_cast<uint32_t>((4 - unpadded % 4) % 4);
  if (unpadded + padding > 0xFFFFFFF0u) return ByteBufferRef();  // no Lemur takes such a project
  const uint32_t length = static_cast<uint32_t>(unpadded + padding);
  ByteBufferRef packet = ObtainByteBufferFromPool(length);
  if (!packet) return ByteBufferRef();
  uint8_t* bytes = packet->GetBuffer();
  memcpy(bytes, text.Cstr(), text.Length());
  if (dataBytes > 0) memcpy(bytes + text.Length(), data->GetBuffer(), dataBytes);
  memset(bytes + unpadded, 0, padding);
  // Limited to the fixed header, so an '@' in the title or the project data stays as it is.
  const uint32_t masked = text.Length() < kSfMaskedHeaderBytes ? text.Length() : kSfMaskedHeaderBytes;
  for (uint32_t i = 0; i < masked; ++i) {
    if (bytes[i] == '@') bytes[i] = 0;
  }
  // The length word doesn't count itself: a packet of 1004 bytes carries 1000 here.
  WriteBigEndian32(bytes, length - 4);
  // The blob size leaves out the 20 header bytes and the padding, as OSC requires: 1004 - 3 - 20 =
  // 981.
  WriteBigEndian32(bytes + 16, length - padding - 20);
  return packet;
}

SendSupportFileSession::SendSupportFileSession(const String& fileName, uint32_t protocol, uint32_t address,
                                               uint16_t port, const ByteBufferRef& data, uint32_t oscAddress,
                                               uint16_t oscPort, bool notify)
    : fileName_(fileName),
      protocol_(protocol),
      address_(address),
      port_(port),
      data_(data),
      createdWithoutData_(!data),
      oscAddress_(oscAddress),
      oscPort_(oscPort),
      notify_(notify) {}

int32_t SendSupportFileSession::OnAttachedToServer() {
  if (CueSession::OnAttachedToServer() != 0) return -1;
  // UDP needs no queued Message, as WriteDatagram reads data_ itself. An unknown protocol attaches
  // too and is reported by its first write.
  if (protocol_ != kSupportFileProtocolTcp && protocol_ != kSupportFileProtocolLemur) return 0;
  // data_ now holds the packet, so the sent bytes are later compared with the packet's size.
  // createdWithoutData_ was set in the constructor and still tells a probe from a real upload.
  if (protocol_ == kSupportFileProtocolLemur) data_ = BuildLemurProjectPacket(fileName_, data_.GetItem(), oscAddress_, oscPort_);
  MessageRef raw = ObtainMessageFromPool(RawDataMessageIOGateway::kRawDataChunkWhat);
  const uint32_t size = data_ ? data_->GetNumBytes() : 0;
  if (!data_ || !raw ||
      raw->AppendTypedData(RawDataMessageIOGateway::kRawDataField, data_->GetBuffer(), size, kRawTypeCode) != 0 ||
      AddOutgoingMessage(raw) != 0) {
    (void)WriteLogLine(kLogError, "SendSupportFileSession:  Error enqueueing outgoing data for %s to %s!\n",
                       EscapeLogText(fileName_).Cstr(), FormatIPAddressString(address_).Cstr());
    return -1;
  }
  return 0;
}

bool SendSupportFileSession::OnConnectionClosed() {
  connectionClosed_ = true;
  // A probe whose connection never completed found no device, so it asks for no resend.
  if (protocol_ == kSupportFileProtocolLemur && createdWithoutData_ && connected_) {
    const AbstractReflectSessionRef found =
        FindFirstMatchingSession(String(kSfLemurDetectorNode), ConstQueryFilterRef(), false);
    // The cast yields null both when no session was found and when the one found is of another
    // type.
    LemurRebootDetectSession* detector = dynamic_cast<LemurRebootDetectSession*>(found.GetItem());
    if (detector != nullptr) detector->ScheduleResendNotice(address_, kSfResendNoticeDelayMicros);
  }
  return true;
}

void SendSupportFileSession::OnAsyncConnectCompleted() {
  // Read in OnConnectionClosed, to tell a completed connection that has ended from a failed
  // attempt.
  connected_ = true;
  CueSession::OnAsyncConnectCompleted();
}

bool SendSupportFileSession::HasPendingOutput() const {
  switch (protocol_) {
    case kSupportFileProtocolTcp:
    case kSupportFileProtocolLemur:
      return CueSession::HasPendingOutput();
    case kSupportFileProtocolUdp:
      // Without data there is nothing to send, and this also keeps the size from being read
      // through a null reference.
      return data_ && bytesSent_ < data_->GetNumBytes();
    default:
      return true;  // so the first write reports the unknown protocol and ends the session
  }
}

int32_t SendSupportFileSession::WriteToGateway(uint32_t maxBytes) {
  int32_t result = 0;
  switch (protocol_) {
    case kSupportFileProtocolTcp:
    case kSupportFileProtocolLemur: {
      result = CueSession::WriteToGateway(maxBytes);
      // A failure counts as an error only while bytes are still queued; a connection that ends
      // after the last byte is no lost delivery.
      if (result < 0 && CueSession::HasPendingOutput()) {
        (void)WriteLogLine(kLogError, "Error, couldn't send TCP data to %s\n", PeerHostName().Cstr());
      }
      // Must come before the return of -1 below, or the handler would miss the final bytes.
      if (result > 0) NoteBytesSent(result);
      // Everything written: ending the connection ends the session.
      if (result >= 0 && !IsConnectingAsync() && !CueSession::HasPendingOutput()) return -1;
      // Reached while bytes remain, while the connection is still being made, or with the base
      // class's own failure.
      return result;
    }
    case kSupportFileProtocolUdp:
      result = WriteDatagram();
      return result;
    default:
      (void)WriteLogLine(kLogError, "SendSupportFileSession:  Unknown protocol %lu for %s to %s!\n",
                         static_cast<unsigned long>(protocol_), EscapeLogText(fileName_).Cstr(),
                         FormatIPAddressString(address_).Cstr());
      return -1;
  }
}

int32_t SendSupportFileSession::WriteDatagram() {
  const int32_t socket = SocketDescriptor();
  if (!data_ || socket < 0) return -1;
  const uint32_t total = data_->GetNumBytes();
  const uint32_t left = total - bytesSent_;
  const uint32_t chunk = left < kSupportFileUdpChunkBytes ? left : kSupportFileUdpChunkBytes;
  // Starts at the bytes already accepted, so a send that returned 0 is repeated with the same
  // chunk.
  const int32_t sent = SendUDPData(socket, data_->GetBuffer() + bytesSent_, chunk, false, address_, port_);
  if (sent <= 0) return sent;  // 0: would block, try again; -1: the send failed
  NoteBytesSent(sent);
  // A block of 4000 bytes goes out as 1500, 1500 and 1000; the third call returns -1 although its
  // send succeeded.
  return bytesSent_ >= total ? -1 : sent;  // the last chunk ends the session
}

void SendSupportFileSession::NoteBytesSent(int32_t bytes) {
  bytesSent_ += static_cast<uint32_t>(bytes);
  // Callers pass positive counts only, so the sum grows steadily and equals the full size at most
  // once: one notice per session.
  if (!notify_ || !data_ || bytesSent_ != data_->GetNumBytes()) return;
  for (uint32_t i = 0; i < GetNumProjectSessions(); ++i) {
    ILemurOnlineHandler* handler = dynamic_cast<ILemurOnlineHandler*>(GetProjectSessionAt(i));
    if (handler == nullptr) continue;
    handler->HandleLemurOnline(address_);
    // The first project session that implements the interface gets the notice; later ones are not
    // asked.
    return;
  }
}

AbstractMessageIOGateway* SendSupportFileSession::CreateDefaultGateway() {
  RawDataMessageIOGateway* gateway = NewObject<RawDataMessageIOGateway>();
  if (gateway == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return gateway;
}

}  // namespace msgkit
