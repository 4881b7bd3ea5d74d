// OrvKeyMappings.cpp — the key mappings that apply to one computer, and the cue and subcue commands their keys send.
#include "windows/standard/OrvKeyMappings.h"

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IUpdateGateway.h"
#include "db/AccessPolicyTable.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/TypeCodes.h"


#include <cstdio>

namespace msgkit {

namespace {

// Dotted IPv4 text to a host-order address; 0 when it is none.
uint32_t KeyMappingClientAddress(const String& text) {
  return LooksLikeDottedIPAddress(text.Cstr()) ? ParseDottedIPAddress(text.Cstr()) : 0;
}

bool IsCueTarget(const OrvKeyMapping& mapping) {
  return mapping.GetTargetType() == static_cast<uint32_t>(KeyMappingTargetType::kCue);
}

bool IsUpdate(const OrvKeyMapping& mapping) {
  return mapping.GetAction() == static_cast<uint32_t>(KeyMappingAction::kUpdate);
}

}  // namespace

// Starts from the recall-subcue case and overrides it, so a target type other than kCue counts as
// a subcue and an action other than kUpdate as a recall.
int32_t GetKeyMappingPrivilege(const OrvKeyMapping& mapping) {
  Privilege privilege = Privilege::kRecallSubcues;
  if (IsCueTarget(mapping)) {
    privilege = IsUpdate(mapping) ? Privilege::kEditCues : Privilege::kRecallCues;
  } else if (IsUpdate(mapping)) {
    privilege = Privilege::kEditSubcues;
  }
  return static_cast<int32_t>(privilege);
}

// Update on subcue 12 gives 'CueU' with "default/subcues/12". The longest path, with a ten-digit
// id, takes 27 bytes including the terminator, well within the buffer.
MessageRef MakeKeyMappingCommand(const OrvKeyMapping& mapping) {
  const int32_t target = mapping.GetTargetID();
  if (target < 0) return MessageRef();
  char path[64];
  (void)snprintf(path, sizeof(path), "default/%s/%li", IsCueTarget(mapping) ? "cues" : "subcues",
                 static_cast<long>(target));
  MessageRef command = GetMessageFromPool(MakeTypeCode(IsUpdate(mapping) ? "CueU" : "CueG"));
  // A command whose path could not be added is dropped, so Dispatch does not send one that names
  // no object.
  if (!command || command->AppendString("!SnKy", path) != 0) return MessageRef();
  return command;
}

// A mapping already held is restored in place, which keeps its position and thus its turn in
// Dispatch.
void OrvKeyMappings::NodeUpdated(int32_t id, const MessageRef& data, const String& clientHostText) {
  const uint32_t address = KeyMappingClientAddress(clientHostText);
  OrvKeyMapping** held = mappings_.GetValuePointer(id);
  if (held != nullptr) {
    // Data that no longer restores drops the mapping rather than keeping a stale one.
    if (data && (*held)->SetFromMessage(*data) == 0 && (*held)->AppliesToClient(address)) return;
    // `held` points into the table's own storage, so the mapping is deleted through it before the
    // entry goes.
    delete *held;
    (void)mappings_.RemoveEntry(id);
    return;
  }
  if (!data) return;
  auto* mapping = new OrvKeyMapping;
  // PutValue comes last: only a restored, applicable mapping enters the table, which then owns it.
  // A failure at any step falls through to the delete below.
  if (mapping->SetFromMessage(*data) == 0 && mapping->AppliesToClient(address) && mappings_.PutValue(id, mapping) == 0) {
    return;
  }
  delete mapping;
}

// The table stores plain pointers, so the mappings are deleted one by one before the entries are
// cleared.
void OrvKeyMappings::Clear() {
  Hashtable<int32_t, OrvKeyMapping*>::Iterator walk(mappings_);
  for (OrvKeyMapping* const* mapping = walk.NextValue(); mapping != nullptr; mapping = walk.NextValue()) delete *mapping;
  mappings_.Clear();
}

bool OrvKeyMappings::Dispatch(int32_t key, uint32_t modifiers, IUpdateGateway* gateway) const {
  if (key == 0) return false;
  // Drops bits outside the mask, such as Qt's keypad bit: 0x22000000 becomes 0x02000000, so Shift
  // on a keypad key still compares equal to Shift.
  modifiers &= kKeyMappingModifierMask;
  bool matched = false;
  Hashtable<int32_t, OrvKeyMapping*>::Iterator walk(mappings_);
  for (OrvKeyMapping* const* held = walk.NextValue(); held != nullptr; held = walk.NextValue()) {
    const OrvKeyMapping& mapping = **held;
    // Modifiers must be equal, not a subset: Shift+F9 never fires on a plain F9.
    if (mapping.GetKey() != static_cast<uint32_t>(key) || mapping.GetState() != modifiers || !mapping.IsEnabled()) {
      continue;
    }
    // Without a gateway this is only a lookup: the first match answers it and nothing is sent.
    if (gateway == nullptr) return true;
    matched = true;
    const int32_t target = mapping.GetTargetID();
    if (target < 0) continue;
    const ControlPointAddress object(static_cast<int16_t>(target));
    // A refusal skips this mapping alone; later mappings on the same key still get their turn.
    if (!gateway->IsActionPermitted(GetKeyMappingPrivilege(mapping), &object)) continue;
    MessageRef command = MakeKeyMappingCommand(mapping);
    if (command) (void)gateway->SendMessageToServer(command, nullptr);
  }
  return matched;
}

}  // namespace msgkit
