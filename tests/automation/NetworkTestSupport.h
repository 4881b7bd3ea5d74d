// NetworkTestSupport.h — a recording transmitter that carries every message through its flattened form.
#pragma once

#include "automation/INetworkTransmitter.h"
#include "automation/GatewayTestSupport.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "msgkit/message/Message.h"

#include <cstdint>
#include <string>
#include <vector>

namespace msgkit::gwtest {

/// The four letters of a what-code.
inline std::string Code(uint32_t what) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += char((what >> shift) & 0xFF);
  return out;
}

/// A readable form of a protocol message as a peer would decode it: the code, then per
/// archived set in "a", "v", "minv", "maxv" its addresses or values, then "k" and
/// "flags" when present: "ovt4 a=L1,L2 v=0.50,0.60 flags=5".
inline std::string Describe(const Message& message) {
  std::string out = Code(message.what);
  for (uint32_t i = 0; message.HasField("a") && i < message.CountFieldItems("a"); ++i) {
    const ControlPointAddressSetRef set = GetArchivedAddressSet(message, i);
    out += " a=";
    if (!set) {
      out += "<bad>";
      continue;
    }
    const std::vector<std::string> names = Names(*set);
    for (size_t n = 0; n < names.size(); ++n) out += (n ? "," : "") + names[n];
  }
  for (const char* field : {"v", "minv", "maxv"}) {
    if (!message.HasField(field)) continue;
    const ControlPointValueSetRef set = GetArchivedValueSet(message, 0, field);
    out += std::string(" ") + field + "=";
    ValueIteratorRef walk;
    if (!set || set->GetIterator(walk) != 0) {
      out += "<bad>";
      continue;
    }
    uint32_t count = 0;
    (void)set->GetSize(count);
    for (uint32_t n = 0; n < count; ++n) {
      const ControlPointValue* v = walk->GetNextValue();
      if (v == nullptr) break;
      out += (n ? "," : "") + Text(*v);
    }
  }
  const char* key = nullptr;
  if (message.ReadStringPointer("k", 0, key) == 0) out += std::string(" k=") + key;
  int32_t flags = 0;
  if (message.ReadInt32("flags", 0, flags) == 0) out += " flags=" + std::to_string(flags);
  return out;
}

/// A transmitter that keeps what a server would receive: each message is flattened
/// and read back, as the byte stream would carry it. `ready` answers IsReadyForOutput;
/// while `down` every send is refused (-1).
class RecordingTransmitter : public INetworkTransmitter {
 public:
  std::vector<MessageRef> sent;
  std::vector<int32_t> connections;
  std::vector<std::string> batches;  // "begin 0", "end 0"
  bool ready = true;
  bool down = false;

  void BeginOutgoingBatch(int32_t connectionId) override { batches.push_back("begin " + std::to_string(connectionId)); }
  void EndOutgoingBatch(int32_t connectionId) override { batches.push_back("end " + std::to_string(connectionId)); }
  [[nodiscard]] bool IsReadyForOutput(int32_t) override { return ready; }
  [[nodiscard]] int32_t SendMessageToConnection(const MessageRef& message, int32_t connectionId) override {
    if (down) return -1;
    std::vector<uint8_t> bytes(message->FlattenedSize());
    message->Flatten(bytes.data());
    MessageRef copy = ObtainMessageFromPool();
    if (!copy || copy->Unflatten(bytes.data(), uint32_t(bytes.size())) != 0) return -1;
    sent.push_back(copy);
    connections.push_back(connectionId);
    return 0;
  }

  std::vector<std::string> Described() const {
    std::vector<std::string> out;
    for (const MessageRef& m : sent) out.push_back(Describe(*m));
    return out;
  }
  void Clear() {
    sent.clear();
    connections.clear();
    batches.clear();
  }
};

}  // namespace msgkit::gwtest
