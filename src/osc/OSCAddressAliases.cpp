// OSCAddressAliases.cpp — address aliases of the receive context: whole addresses and single segments.
#include "osc/OSCReceiveContext.h"

namespace msgkit {

namespace {

// A badly chained table can make results cycle with a long period; past this many
// passes the address is taken as it stands.
constexpr uint32_t kMaxAliasPasses = 64;

bool IsSeparator(char c) { return c == '/' || c == '.'; }

}  // namespace

int32_t OSCReceiveContext::SetAddressAlias(const String& from, const String& to) {
  if (to.Length() == 0) return aliases_.RemoveEntry(from);
  return aliases_.PutValue(from, to);
}

void OSCReceiveContext::ClearAddressAliases() { aliases_.Clear(); }

// Follows the chain from `text`; a cycle stops at the last text before it repeats.
String OSCReceiveContext::ResolveAlias(const String& text) {
  String current = text;
  while (true) {
    const String* target = aliases_.GetValuePointer(current);
    if (target == nullptr || aliasVisited_.ContainsKey(*target)) break;
    if (aliasVisited_.PutValue(current, true) != 0) break;
    current = *target;
  }
  aliasVisited_.Clear();
  return current;
}

bool OSCReceiveContext::ExpandAliasesOnce(String& address) {
  String whole = ResolveAlias(address);
  if (!(whole == address)) {
    address = std::move(whole);
    return true;
  }
  // Segments run up to the next '/' or '.'; the separators stay where they were.
  String output;
  bool changed = false;
  const char* text = address.Cstr();
  const uint32_t length = address.Length();
  uint32_t start = 0;
  while (true) {
    uint32_t end = start;
    while (end < length && !IsSeparator(text[end])) ++end;
    const bool hasSeparator = end < length;
    const String segment(address, start, end);
    bool replaced = false;
    if (segment.Length() > 0) {
      const String resolved = ResolveAlias(segment);
      if (!(resolved == segment)) {
        if (resolved == "null") {
          address = "null";  // the whole message is dropped
          return true;
        }
        if (!changed) (void)output.AssignSubstring(address, 0, start);
        changed = true;
        replaced = true;
        (void)output.AppendString(resolved);
      }
    }
    if (!replaced && changed) (void)output.AppendString(segment);
    if (changed && hasSeparator) (void)output.AppendChar(text[end]);
    if (!hasSeparator) break;
    start = end + 1;
  }
  if (changed) address = std::move(output);
  return changed;
}

String OSCReceiveContext::ExpandAliases(const String& address) {
  String current = address;
  String results[kMaxAliasPasses];
  uint32_t passes = 0;
  while (current.Length() < kMaxAliasLength && passes < kMaxAliasPasses) {
    if (!ExpandAliasesOnce(current)) break;
    bool repeated = false;
    for (uint32_t i = 0; i < passes && !repeated; ++i) repeated = results[i] == current;
    if (repeated) break;
    results[passes++] = current;
  }
  return current;
}

bool OSCReceiveContext::ApplyAliases(OSCQueuedData& item, const uint8_t* data, int32_t size) {
  const String received(reinterpret_cast<const char*>(data), uint32_t(size));
  String expanded = ExpandAliases(received);
  if (!expanded.StartsWithChar('/')) expanded = expanded.PrependedCopy("/");
  if (expanded == "/null") return false;  // aliased away: dropped without a word
  if (expanded == received) expanded = "";
  item.expandedAddress = std::move(expanded);
  return true;
}

}  // namespace msgkit
