// IPAliasTable.cpp — the frame's IP alias table and the 12-character address fields of frame sysexes.
#include "support/IPAliasTable.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

namespace msgkit {

namespace {

constexpr uint8_t kContinuationMark = 0x7F;
constexpr uint32_t kRecordBytes = 2 * kIPAliasFieldChars;

// The bytes up to a zero byte (at most 12), blank-padded to 12 characters when asked.
int32_t ReadField(const uint8_t* bytes, bool pad, String& out) {
  if (out.AssignChars(reinterpret_cast<const char*>(bytes), kIPAliasFieldChars) != 0) return -1;
  while (pad && out.Length() < kIPAliasFieldChars) {
    if (out.AppendChar(' ') != 0) return -1;
  }
  return 0;
}

// One entry of the depth-first walk: a text and the offset of its next field.
struct ResolveFrame {
  String text;
  uint32_t position = 0;
};

}  // namespace

uint32_t SevenBitBytesToValue(const uint8_t* bytes, uint32_t count) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < count && 7 * i < 32; ++i) value |= static_cast<uint32_t>(bytes[i] & 0x7F) << (7 * i);
  return value;
}

uint32_t ParseTwelveDigitIPAddress(const String& text) {
  if (text.Length() < kIPAliasFieldChars) return 0;
  char dotted[16];
  const char* digits = text.Cstr();
  uint32_t out = 0;
  for (uint32_t group = 0; group < 4; ++group) {
    if (group > 0) dotted[out++] = '.';
    for (uint32_t i = 0; i < 3; ++i) dotted[out++] = digits[3 * group + i];
  }
  dotted[out] = '\0';
  return ParseDottedIPAddress(dotted);
}

void ParseIPAliasTableFromSysex(IPAliasTable& table, const uint8_t* bytes, uint32_t length) {
  if (length == 0) return;
  if (bytes[0] != 0) table.Clear();
  uint32_t position = 1;
  while (length - position >= kRecordBytes) {
    String name;
    String entry;
    if (ReadField(bytes + position, true, name) != 0 || ReadField(bytes + position + kIPAliasFieldChars, false, entry) != 0) {
      return;  // logged by String
    }
    position += kRecordBytes;
    while (length - position > kIPAliasFieldChars && bytes[position] == kContinuationMark) {
      String field;
      if (ReadField(bytes + position + 1, true, field) != 0 || entry.AppendString(field) != 0) return;
      position += 1 + kIPAliasFieldChars;
    }
    if (!table.ContainsKey(name) && table.GetNumItems() >= kMaxIPAliases) {
      (void)WriteLogLine(kLogError, "IP alias table:  more than %lu aliases; [%s] and the rest refused\n",
                         static_cast<unsigned long>(kMaxIPAliases), name.TrimmedCopy().Cstr());
      return;
    }
    if (table.PutValue(name, entry) != 0) return;  // logged by the table
  }
}

int32_t ResolveIPAddressList(const char* text, const IPAliasTable& table, const char* listName,
                             Queue<uint32_t>& out) {
  const String original(text, kIPAliasFieldChars);
  Hashtable<String, uint32_t> visited;  // in the order fields were first met
  Queue<ResolveFrame> stack;
  if (stack.AppendItem(ResolveFrame{original, 0}) != 0) return -1;
  uint32_t failures = 0;
  // Depth-first without recursion: an alias chain from the frame can be as long as the
  // table, and each field is entered once, so the walk always ends.
  while (stack.HasItems()) {
    ResolveFrame& frame = stack.Tail();
    if (frame.position >= frame.text.Length()) {
      (void)stack.DropTailItem();
      continue;
    }
    const String field(frame.text, frame.position, frame.position + kIPAliasFieldChars);
    frame.position += kIPAliasFieldChars;
    if (visited.ContainsKey(field)) continue;
    if (visited.PutValue(field, 0) != 0) return -1;
    const String* entry = table.GetValuePointer(field);
    if (entry != nullptr) {
      if (stack.AppendItem(ResolveFrame{*entry, 0}) != 0) return -1;
      continue;
    }
    const uint32_t address = field.Length() == kIPAliasFieldChars ? ParseTwelveDigitIPAddress(field) : 0;
    if (address != 0) {
      (void)visited.PutValue(field, address);  // the key is present: replaced in place
      continue;
    }
    (void)WriteLogLine(kLogError, "Couldn't resolve %s IP Alias [%s] (originally [%s]) to a valid IP address\n",
                       listName, field.TrimmedCopy().Cstr(), original.TrimmedCopy().Cstr());
    ++failures;
  }
  const uint32_t before = out.GetNumItems();
  auto it = visited.MakeIterator();
  for (const uint32_t* address = it.NextValue(); address != nullptr; address = it.NextValue()) {
    if (*address != 0 && out.AppendItem(*address) != 0) return -1;
  }
  if (failures == 0 && out.GetNumItems() == before) {
    (void)WriteLogLine(kLogError, "Couldn't resolve %s IP Alias [%s].  There may be an infinite loop in the alias table.\n",
                       listName, original.TrimmedCopy().Cstr());
  }
  return 0;
}

}  // namespace msgkit
