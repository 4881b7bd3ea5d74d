// EditorClipboard.cpp — the editor's store of copied channel sections, which is also the gateway its controls turn while the clipboard is shown.
#include "tkd/EditorClipboard.h"

#include <cstdio>

namespace msgkit {

EditorClipboard::EditorClipboard() : BasicControlPointValueUpdateGateway(nullptr, ControlPointValueUpdateGatewayRef()) {}

EditorClipboard::~EditorClipboard() { sections_.Clear(); }

int32_t EditorClipboard::SetSection(int16_t section, const MessageRef& message) {
  if (!message) return sections_.RemoveEntry(section);
  return sections_.PutValue(section, message);  // logged by the table
}

MessageRef EditorClipboard::GetSection(int16_t section) const {
  const MessageRef* message = sections_.GetValuePointer(section);
  return message != nullptr ? *message : MessageRef();
}

MessageRef EditorClipboard::FindControlEntry(uint16_t controlId, int16_t excludedSection) const {
  char name[16];
  snprintf(name, sizeof(name), "%u", unsigned{controlId});
  const String field(name);
  HashtableIterator<int16_t, MessageRef> it(sections_);
  const int16_t* section = nullptr;
  MessageRef* message = nullptr;
  while (it.GetNextKeyAndValue(section, message) == 0) {
    if (*section == excludedSection || !*message) continue;
    MessageRef entry;
    if ((*message)->ReadMessage(field, 0, entry) == 0 && entry) return entry;
  }
  return MessageRef();
}

}  // namespace msgkit
