// OrvKeyMapping.h — a key combination bound to recalling or updating a cue or subcue.
#pragma once

#include "db/OrvDBObject.h"
#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit {

/// Key codes and modifier bits as the GUI toolkit (Qt) numbers them; letters are their
/// upper-case character codes.
namespace keymapping {
constexpr uint32_t kKeySpace = 0x20;
constexpr uint32_t kKeyEscape = 0x01000000;
constexpr uint32_t kKeyTab = 0x01000001;
constexpr uint32_t kKeyDelete = 0x01000007;
constexpr uint32_t kKeyF1 = 0x01000030;
constexpr uint32_t kKeyF4 = 0x01000033;
constexpr uint32_t kShiftModifier = 0x02000000;    // shown "Shift"
constexpr uint32_t kControlModifier = 0x04000000;  // shown "Control"
constexpr uint32_t kAltModifier = 0x08000000;      // shown "Alt"
constexpr uint32_t kMetaModifier = 0x10000000;     // shown "Windows"
}  // namespace keymapping

/// What a key mapping does to its target, and what kind of target it names.
enum class KeyMappingAction : uint32_t { kRecall = 0, kUpdate = 1 };
enum class KeyMappingTargetType : uint32_t { kSubcue = 0, kCue = 1 };

/// A key mapping ("default/kmaps/<id>"): an operator's key combination that recalls or
/// updates a cue or subcue, on every client machine or only on the listed IPv4 ones.
/// Keeps dates. Plain value, one thread at a time. Restore fails (-1, unchanged) only
/// for another kind's what-code.
class OrvKeyMapping : public OrvDBObject {
 public:
  OrvKeyMapping() = default;
  OrvKeyMapping(const OrvKeyMapping&) = default;
  OrvKeyMapping& operator=(const OrvKeyMapping&) = default;

  /// The common fields, then "km_act", "km_typ", "km_id", "km_key", "km_state" always and
  /// one "km_ip" value per client address.
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const override;
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvKeyMappingTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return true; }
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override;
  [[nodiscard]] String ToString() const override;
  [[nodiscard]] const char* GetClassName() const override { return "OrvKeyMapping"; }

  /// True when the list of client addresses is empty or holds `address`.
  [[nodiscard]] bool AppliesToClient(uint32_t address) const;
  /// True for key 0 and for the combinations the operating system keeps for itself.
  [[nodiscard]] bool IsReservedKeyCombination() const;

  /// 0 "Recall", 1 "Update".
  [[nodiscard]] uint32_t GetAction() const { return action_; }
  void SetAction(uint32_t action) { action_ = action; }
  /// 0 "Subcue", 1 "Cue".
  [[nodiscard]] uint32_t GetTargetType() const { return targetType_; }
  void SetTargetType(uint32_t type) { targetType_ = type; }
  /// Id of the cue or subcue; -1 = none.
  [[nodiscard]] int32_t GetTargetID() const { return targetId_; }
  void SetTargetID(int32_t id) { targetId_ = id; }
  [[nodiscard]] uint32_t GetKey() const { return key_; }
  void SetKey(uint32_t key) { key_ = key; }
  /// Modifier bits (keymapping::k…Modifier).
  [[nodiscard]] uint32_t GetState() const { return state_; }
  void SetState(uint32_t state) { state_ = state; }
  /// IPv4 addresses of the client machines the mapping applies to; empty = every one.
  [[nodiscard]] const Queue<uint32_t>& GetClientAddresses() const { return clientAddresses_; }
  [[nodiscard]] Queue<uint32_t>& GetClientAddresses() { return clientAddresses_; }

 private:
  uint32_t action_ = 0;
  uint32_t targetType_ = 0;
  int32_t targetId_ = -1;
  uint32_t key_ = 0;
  uint32_t state_ = 0;
  Queue<uint32_t> clientAddresses_;
};

}  // namespace msgkit
