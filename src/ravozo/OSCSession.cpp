// OSCSession.cpp — the OSC session base: attaching, the outgoing packets, bundles, "/got" answers and the process-wide state.
#include "ravozo/OSCSession.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/OutOfMemory.h"
#include "osc/OSCArguments.h"
#include "osc/OSCReceiveContext.h"
#include "osc/OSCStrings.h"
#include "ravozo/Zeb9MixerSession.h"

#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

// Counts living sessions; the destructor that brings it to zero also destroys the shared receive
// context.
uint32_t gNumOSCSessions = 0;
OSCSession* gCurrentOSCSession = nullptr;

// A bundle's header: "#bundle", a zero and an 8-byte time tag of zeros.
constexpr int32_t kBundleHeaderBytes = 16;
// Bytes a bundle element takes beyond its texts and arguments (size field and padding).
constexpr uint32_t kBundleElementOverhead = 14;
// Two nybbles make a byte, so this allows packets of up to 2048 bytes.
constexpr uint32_t kMaxNybbles = 4096;

}  // namespace

OSCSession::OSCSession() : IControlPointValueSubscriber(GetDefaultControlPointValueUpdateGateway()) {
  ++gNumOSCSessions;
}

OSCSession::~OSCSession() {
  // Done first, so the method table is rebuilt without this session and the global pointer does
  // not outlive it.
  if (gCurrentOSCSession == this) SetCurrentOSCSession(nullptr);
  if (--gNumOSCSessions == 0) DestroyOSCReceiveContext();
  bundle_ = OSCPacketBufferRef();
  SetGateway(nullptr);
}

// Needs a gateway other than the default one. If none was set before, the first Zeb9MixerSession
// on the server lends its local gateway; without one, attaching fails.
int32_t OSCSession::OnAttachedToServer() {
  if (StorageReflectSession::OnAttachedToServer() != 0) return -1;
  IControlPointValueUpdateGateway* const defaultGateway = GetDefaultControlPointValueUpdateGateway();
  if (IControlPointValueSubscriber::GetGateway() != nullptr && IControlPointValueSubscriber::GetGateway() != defaultGateway) return 0;
  SessionTable::Iterator it = GetSessions();
  for (AbstractReflectSessionRef* next = it.NextValue(); next != nullptr; next = it.NextValue()) {
    auto* frame = dynamic_cast<Zeb9MixerSession*>(next->GetItem());
    if (frame == nullptr) continue;
    frameSession_ = frame;
    SetGateway(&frame->GetLocalGateway());
    break;
  }
  if (IControlPointValueSubscriber::GetGateway() == nullptr || IControlPointValueSubscriber::GetGateway() == defaultGateway) {
    (void)WriteLogLine(kLogError, "OSCSession couldn't find the gateway!\n");
    return -1;
  }
  return 0;
}

void OSCSession::AboutToDetachFromServer() {
  // Packets not sent yet and the open bundle are dropped, not flushed.
  outgoing_.RemoveAllItems();
  bundle_ = OSCPacketBufferRef();
  // The frame session may be gone before this session is destroyed.
  SetGateway(GetDefaultControlPointValueUpdateGateway());
  frameSession_ = nullptr;
  StorageReflectSession::AboutToDetachFromServer();
}

void OSCSession::MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) {
  (void)from;
  (void)msg;
  (void)userData;
}

IControlPointValueSubscriber* OSCSession::GetClientSubscriber(uint32_t returnWord, uint16_t returnPort) {
  (void)returnWord;
  (void)returnPort;
  return nullptr;
}

int32_t OSCSession::QueuePacket(const OSCPacketBufferRef& packet) {
  // An empty reference is refused, so callers can pass on the result of a failed allocation.
  if (!packet || outgoing_.AppendItem(packet) != 0) return -1;
  // Output made outside the gateway: the loop must look at this session again.
  if (IsAttachedToServer()) RequestIOCheck();
  return 0;
}

int32_t OSCSession::QueueGotPacket(const char* requestTag, const String& pairTags, const uint8_t* arguments,
                                   uint32_t argumentsLength, uint32_t returnWord, uint16_t returnPort) {
  // The limit applies only while SendBudgetedGotReply() is running. A packet is counted before it
  // is built, so a failed build uses up its share too.
  if (gotBudgetActive_) {
    if (gotPacketsLeft_ == 0) {
      gotBudgetSpent_ = true;
      return -1;
    }
    --gotPacketsLeft_;
  }
  const OSCPacketBufferRef packet =
      BuildGotPacket(requestTag, pairTags, arguments, argumentsLength, returnWord, returnPort);
  return packet ? QueuePacket(packet) : -1;
}

// Limits how many packets one answer may queue; a budget of 0 means no limit. With a budget of 3
// the fourth packet is refused and the cut is logged. The state is reset at the end, so other
// "/got" packets are not counted.
int32_t OSCSession::SendBudgetedGotReply(const char* requestTag, const IControlPointAddressSet& addresses,
                                         const IControlPointValueSet& values, uint32_t returnWord,
                                         uint16_t returnPort) {
  const uint32_t budget = GetMaxGotPackets();
  gotBudgetActive_ = budget > 0;
  gotBudgetSpent_ = false;
  gotPacketsLeft_ = budget;
  const int32_t result = SendGotReply(*this, requestTag, addresses, values, returnWord, returnPort);
  if (gotBudgetSpent_) {
    (void)WriteLogLine(kLogWarning, "%s:  answer of %llu values cut at %u packets\n", GetTransportName(),
                       static_cast<unsigned long long>(addresses.GetSize64()), unsigned{budget});
  }
  gotBudgetActive_ = false;
  gotPacketsLeft_ = 0;
  return result;
}

int32_t OSCSession::AddOSCMessageToBundle(const char* address, const char* typeTags, const uint8_t* arguments,
                                          uint32_t argumentsLength, uint32_t returnWord, uint16_t returnPort) {
  // An upper bound, as the exact padding is not worked out here. For "/a", ",f" and 4 argument
  // bytes it gives 2 + 2 + 4 + 14 = 22, while the element takes 4 + 4 + 4 + 4 = 16.
  const uint64_t estimate =
      uint64_t(strlen(address)) + strlen(typeTags) + uint64_t(argumentsLength) + kBundleElementOverhead;
  // A bundle goes to one peer: another return address closes the open one.
  if (bundle_ && (bundle_->GetReturnWord() != returnWord || bundle_->GetReturnPort() != returnPort)) FlushBundle();
  // An element is not split across packets: if it may not fit, the open bundle is queued and a new
  // one begun.
  if (bundle_ && uint64_t(bundle_->GetByteCount()) + estimate >= uint64_t(kOSCPacketBufferSize)) FlushBundle();
  if (estimate >= uint64_t(kOSCPacketBufferSize)) {
    (void)WriteLogLine(kLogError, "AddOSCMessageToBundle:  can't add %lu-byte message, it's too large!\n",
                       static_cast<unsigned long>(estimate));
    return -1;
  }
  if (!bundle_) {
    bundle_ = AllocateOSCPacketBuffer(kBundleHeaderBytes, returnWord, returnPort);
    if (!bundle_) return -1;
    uint8_t* data = bundle_->GetData();
    // Eight bytes take in the text's closing zero, which the header needs.
    memcpy(data, "#bundle", 8);
    memset(data + 8, 0, 8);
  }
  uint8_t* const base = bundle_->GetData();
  // The size field is skipped now and filled in once the length is known. The byte count moves
  // last, so a failed append leaves the bundle as it was.
  uint8_t* const sizeField = base + bundle_->GetByteCount();
  uint8_t* cursor = sizeField + 4;
  const uint8_t* const end = base + kOSCPacketBufferSize;
  if (AppendPaddedString(cursor, end, address) != 0 || AppendPaddedString(cursor, end, typeTags) != 0 ||
      cursor + argumentsLength > end) {
    return -1;  // the estimate above leaves room; kept as a guard
  }
  if (argumentsLength > 0) memcpy(cursor, arguments, argumentsLength);
  cursor += argumentsLength;
  // The size leaves out its own four bytes: an element of 16 bytes writes 12.
  WriteOSCInt32(sizeField, uint32_t(cursor - sizeField - 4));
  bundle_->SetByteCount(int32_t(cursor - base));
  return 0;
}

void OSCSession::FlushBundle() {
  if (!bundle_) return;
  const OSCPacketBufferRef bundle = bundle_;
  // Let go before queueing, so the next message opens a new bundle even if the queue refuses this
  // one.
  bundle_ = OSCPacketBufferRef();
  (void)QueuePacket(bundle);  // out of memory is logged by the queue
}

int32_t OSCSession::QueueNybblePacket(uint32_t returnWord, uint16_t returnPort, const uint8_t* nybbles,
                                      uint32_t count) {
  if (count > kMaxNybbles) return -1;
  // Rounds down, so an odd last nybble is dropped: 5 nybbles give 2 bytes, and a single one sends
  // nothing.
  const uint32_t bytes = count / 2;
  if (bytes == 0) return 0;  // an empty packet would read as a framing fault over TCP
  OSCPacketBufferRef packet = AllocateOSCPacketBuffer(int32_t(bytes), returnWord, returnPort);
  if (!packet) return -1;
  uint8_t* data = packet->GetData();
  // The first nybble of a pair is the high half, and upper bits are masked off: 0x09 and 0x03
  // become 0x93.
  for (uint32_t i = 0; i < bytes; ++i) data[i] = uint8_t(((nybbles[2 * i] & 0x0F) << 4) | (nybbles[2 * i + 1] & 0x0F));
  return QueuePacket(packet);
}

bool OSCSession::OwnsMethodName(const char* name) const { return ownMethodNames_.ContainsKey(String(name)); }

void OSCSession::RegisterOwnMethodName(const char* name) { (void)ownMethodNames_.PutValue(String(name), true); }

// The key carries the way back to the asker as "get-word:port,tag". From "get-7:0,/x" come return
// word 7, port 0 and the tag "/x". Other keys, and results without addresses or values, are
// ignored.
void OSCSession::KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                                     const ControlPointValueSetRef& values) {
  if (!key.StartsWith("get-")) return;
  const int32_t colon = key.IndexOfChar(':');
  const int32_t comma = key.IndexOfChar(',');
  if (colon < 0 || comma < 0 || !addresses || !values) return;
  // The offset skips "get-", and strtoul stops by itself at the colon, here, and at the comma for
  // the port.
  const uint32_t returnWord = uint32_t(strtoul(key.Cstr() + 4, nullptr, 10));
  const uint16_t returnPort = uint16_t(strtoul(key.Cstr() + colon + 1, nullptr, 10));
  const char* const requestTag = key.Cstr() + comma + 1;
  // A TCP client's answer goes out on its own session (its id is the return word).
  OSCSession* target = this;
  if (returnPort == 0 && IsAttachedToServer()) {
    char id[24];
    snprintf(id, sizeof(id), "%lu", static_cast<unsigned long>(returnWord));
    auto* found = dynamic_cast<OSCSession*>(FindSessionById(id).GetItem());
    if (found == nullptr) return;  // that client has gone
    target = found;
  }
  // Called on the target, so its own packet limit and queue apply, not those of the session that
  // got the values.
  if (target->SendBudgetedGotReply(requestTag, *addresses, *values, returnWord, returnPort) != 0) {
    (void)WriteLogLine(kLogError, "Error sending /get results for request [%s]!\n", EscapeLogText(requestTag).Cstr());
  }
}

// ---- Process-wide state ----

void SetCurrentOSCSession(OSCSession* session) {
  // The built-in methods look the current session up per call, so nothing is re-pointed.
  (void)BuildOSCMethodTable(session);
  // Changed after the table is built, so during the build GetCurrentOSCSession() still returns the
  // former session.
  gCurrentOSCSession = session;
}

OSCSession* GetCurrentOSCSession() { return gCurrentOSCSession; }

uint32_t GetNumOSCSessions() { return gNumOSCSessions; }

}  // namespace msgkit
