// TransportDataFuzz.cpp — feeds outside frame module data (types 2 and 48 and the common ones), cue-server nodes and player state to the transport module logic.
#include "support/FuzzSetup.h"
#include "tkd/ModuleSessionFuzzSupport.h"
#include "controlpoints/ControlPointAddress.h"
#include "msgkit/message/Message.h"
#include "tkd/TKModuleLogic.h"
#include "tkd/TKModuleSession.h"
#include "tkd/TKPageGroup.h"
#include "tkd/TKTransporterModuleLogic.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  msgkit::SetTKModuleLogicMaker(msgkit::kTKModuleTypeTransporter, &msgkit::MakeTKTransporterModuleLogic);
  return 0;
}

namespace {

constexpr uint8_t kNodeBlock = 0x70;         // path, a zero byte, a flattened Message (none: removed)
constexpr uint8_t kIndexInsertBlock = 0x71;  // position byte, path, a zero byte, entry id
constexpr uint8_t kIndexRemoveBlock = 0x72;  // position byte, path
constexpr uint8_t kIndexClearBlock = 0x73;   // path
constexpr uint8_t kPlayerBlock = 0x74;       // five int16 components, an int32 value (little-endian)
constexpr uint8_t kReplyBlock = 0x75;        // a flattened Message handed to the reply handler

// What the cue server and the mixer send, as the logic's gateways deliver it.
void Deliver(msgkit::TKTransporterModuleLogic& logic, uint8_t kind, const uint8_t* data, size_t length) {
  const char* text = reinterpret_cast<const char*>(data);
  const size_t pathLength = strnlen(text, length);
  msgkit::BasicAutomationUpdateGateway& gateway = logic.GetAutomationGateway();
  switch (kind) {
    case kNodeBlock: {
      msgkit::MessageRef node;
      if (pathLength < length) {
        node = msgkit::ObtainMessageFromPool();
        if (node && node->Unflatten(data + pathLength + 1, uint32_t(length - pathLength - 1)) != 0) node.ReleaseItem();
      }
      gateway.NodeUpdatesBegin();
      gateway.NodeDataUpdated(msgkit::String(text, uint32_t(pathLength)), node);
      gateway.NodeUpdatesDone();
      return;
    }
    case kIndexInsertBlock:
    case kIndexRemoveBlock:
    case kIndexClearBlock: {
      if (length == 0) return;
      const int32_t position = int8_t(data[0]);
      const char* path = text + 1;
      const size_t n = strnlen(path, length - 1);
      const msgkit::String where(path, uint32_t(n));
      const msgkit::String id(n + 1 < length - 1 ? path + n + 1 : "", n + 1 < length - 1 ? uint32_t(length - 2 - n) : 0);
      gateway.NodeUpdatesBegin();
      if (kind == kIndexInsertBlock) gateway.IndexEntryInserted(where, position, id);
      if (kind == kIndexRemoveBlock) gateway.IndexEntryRemoved(where, position, id);
      if (kind == kIndexClearBlock) gateway.IndexCleared(where);
      gateway.NodeUpdatesDone();
      return;
    }
    case kPlayerBlock: {
      if (length < 14) return;
      msgkit::ControlPointAddress address;
      for (uint32_t i = 0; i < 5; ++i) address.SetComponent(i, int16_t(data[2 * i] | (data[2 * i + 1] << 8)));
      int32_t value = 0;
      memcpy(&value, data + 10, sizeof(value));
      logic.ControlPointValueUpdated(address, msgkit::ControlPointValue(value));
      logic.ControlPointValueUpdatesDone();
      return;
    }
    case kReplyBlock: {
      msgkit::MessageRef reply = msgkit::ObtainMessageFromPool();
      if (reply && reply->Unflatten(data, uint32_t(length)) == 0) (void)logic.HandleServerReply(reply);
      return;
    }
    default: return;
  }
}

}  // namespace

// Blocks back to back: byte 0 the data type (bit 7: a reset without data), bytes 1-2 the
// length (little-endian, cut at the end of the input), then the data. Types 0x70-0x75
// stand for the cue server's and the mixer's updates (above) instead. The logic's keys
// are pressed and released after each block and the output flushed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  msgkit::AbstractReflectSessionRef session = tkd_fuzz::AnnouncedModule(tkd_fuzz::LoopbackModuleArgs(), uint8_t(msgkit::kTKModuleTypeTransporter));
  auto& module = static_cast<msgkit::TKModuleSession&>(*session);
  msgkit::TKModuleLogic* logic = module.GetModuleLogic(msgkit::kTKModuleTypeTransporter, false);
  auto* transport = dynamic_cast<msgkit::TKTransporterModuleLogic*>(logic);
  if (transport == nullptr) return 0;
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t type = data[at] & 0x7F;
    const bool reset = (data[at] & 0x80) != 0;
    size_t length = size_t{data[at + 1]} | (size_t{data[at + 2]} << 8);
    at += 3;
    if (length > size - at) length = size - at;
    if (type >= kNodeBlock && type <= kReplyBlock) {
      Deliver(*transport, type, data + at, length);
    } else {
      logic->HandleModuleData(type, reset ? nullptr : data + at, reset ? 0 : static_cast<uint32_t>(length));
    }
    at += length;
    using namespace msgkit::transport;
    for (uint16_t id : {ColumnSwitchId(0), UpdateKeyId(0), RecallKeyId(0), kFaderLabel, kBrowseMode, kEncoder, kLog,
                        kTrackFromTop, kTransportMode, kStop, kGo}) {
      const uint8_t press = 1;
      const uint8_t release = 0;
      logic->ControlInputReceived(3, id, &press, 1, 0);
      logic->ControlInputReceived(3, id, &release, 1, 0);
    }
    logic->FlushPendingUpdates(true);
  }
  session.ReleaseItem();
  msgkit::ClearPageGroupsForTesting();
  return 0;
}
