// OrvKeyMappings.h — the key mappings that apply to one computer, and the cue and subcue commands their keys send.
#pragma once

#ifndef Q_MOC_RUN
#include "db/OrvKeyMapping.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/String.h"
#endif

#include <cstdint>

namespace msgkit {

class IUpdateGateway;

/// The modifier bits a mapping compares with a key press: Shift, Control, Alt and Meta.
constexpr uint32_t kKeyMappingModifierMask = 0x1E000000;

/// The privilege a mapping's command needs: 22 recall cues, 23 recall subcues, 24 edit
/// subcues, 25 edit cues.
[[nodiscard]] int32_t GetKeyMappingPrivilege(const OrvKeyMapping& mapping);
/// 'CueG' (recall) or 'CueU' (update) with "!SnKy" = "default/cues/<id>" or
/// "default/subcues/<id>"; null for a mapping without target or when no message could be had.
[[nodiscard]] MessageRef MakeKeyMappingCommand(const OrvKeyMapping& mapping);

/// A window's table of the key mappings ("default/kmaps/<id>") that apply to its
/// computer, by mapping id in the order they arrived; it owns the mappings. Node
/// updates keep it; a key press is looked up in it before any widget sees the key.
/// GUI thread only.
class OrvKeyMappings {
 public:
  OrvKeyMappings() = default;
  OrvKeyMappings(const OrvKeyMappings&) = delete;
  OrvKeyMappings& operator=(const OrvKeyMappings&) = delete;
  ~OrvKeyMappings() { Clear(); }

  /// Applies the node update of mapping `id`. Data that restores into a mapping that
  /// applies to `clientHostText` (dotted IPv4) keeps or adds it; a removal, data that
  /// does not restore or a mapping for other computers drops the id.
  void NodeUpdated(int32_t id, const MessageRef& data, const String& clientHostText);
  void Clear();
  [[nodiscard]] uint32_t GetNumItems() const { return mappings_.GetNumItems(); }

  /// Whether an enabled mapping is on `key` with exactly `modifiers` (after the mask).
  /// With `gateway`, every such mapping with a target whose privilege `gateway` grants
  /// sends its command there, in table order; a match without target or privilege still
  /// counts. Key 0 matches nothing.
  bool Dispatch(int32_t key, uint32_t modifiers, IUpdateGateway* gateway) const;

 private:
  Hashtable<int32_t, OrvKeyMapping*> mappings_;
};

}  // namespace msgkit
