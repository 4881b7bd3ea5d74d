// ReelixGainEnvelopeList.cpp — per-track envelope lists: look-up by track, list text, absolute tables.
#include "db/ReelixGainEnvelopeList.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/StringTokenizer.h"

namespace msgkit {

namespace {

constexpr char kPlaceholder = '$';

}  // namespace

ReelixGainEnvelopeRef ReelixGainEnvelopeList::GetEnvelope(uint32_t index) const {
  if (IsEmpty()) return ReelixGainEnvelopeRef();
  return GetItemAt(index % GetNumItems());
}

String ReelixGainEnvelopeList::ToString(int32_t timeFormat) const {
  String out;
  for (uint32_t i = 0; i < GetNumItems(); ++i) {
    const ReelixGainEnvelopeRef& envelope = GetItemAt(i);
    if (!envelope) continue;
    if (out.Length() > 0) (void)out.AppendChars(", ");
    (void)out.AppendString(envelope->ToString(timeFormat));
  }
  return out.Length() > 0 ? out : String("0.0dB");
}

int32_t ReelixGainEnvelopeList::SetFromString(const String& text, int32_t timeFormat, uint8_t type) {
  RemoveAllItems();
  // Separators inside brackets belong to one envelope's text: hide them from the
  // list's tokenizer and give them back to the envelope.
  String masked;
  int32_t depth = 0;
  for (uint32_t i = 0; i < text.Length(); ++i) {
    const char c = text.Cstr()[i];
    if (c == '(' || c == '[') ++depth;
    if (c == ')' || c == ']') --depth;
    const bool hidden = depth > 0 && (c == '\t' || c == ' ' || c == ',');
    if (masked.AppendChar(hidden ? kPlaceholder : c) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
  }

  StringTokenizer tokenizer(masked.Cstr(), ", \t");
  for (const char* raw = tokenizer.GetNextToken(); raw != nullptr; raw = tokenizer.GetNextToken()) {
    String token(raw);
    (void)token.ReplaceCharacter(kPlaceholder, ' ');
    ReelixGainEnvelopeRef envelope(NewObject<ReelixGainEnvelope>());
    if (!envelope || envelope->SetFromString(token, timeFormat) != 0 || AppendItem(envelope) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
  }

  if (type == kGainEnvelopeLoopAware) return 0;
  if (IsEmpty() && AppendItem(ReelixGainEnvelopeRef()) != 0) return -1;  // logged by the queue
  ReelixGainEnvelopeRef& first = GetItemAt(0);
  if (first && !first->IsDefault()) return 0;
  if (!first) {
    first = ReelixGainEnvelopeRef(NewObject<ReelixGainEnvelope>());
    if (!first) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
  }
  first->SetType(type);
  return 0;
}

int32_t ReelixGainEnvelopeList::ToAbsoluteTables(Queue<GainPointTable>& tables, const ReelixDeckEntry& entry,
                                                 int64_t materialLength) const {
  if (tables.EnsureCapacity(GetNumItems(), true) != 0) return -1;
  for (uint32_t i = 0; i < GetNumItems(); ++i) {
    const ReelixGainEnvelopeRef& envelope = GetItemAt(i);
    if (!envelope) {
      tables[i].Clear();
      continue;
    }
    if (envelope->ToAbsoluteTable(tables[i], entry, materialLength) != 0) return -1;
  }
  return 0;
}

int32_t ReelixGainEnvelopeList::FromAbsoluteTables(const Queue<GainPointTable>& tables,
                                                   const ReelixDeckEntry& entry, int64_t materialLength) {
  if (EnsureCapacity(tables.GetNumItems(), true) != 0) return -1;
  for (uint32_t i = 0; i < tables.GetNumItems(); ++i) {
    ReelixGainEnvelopeRef& envelope = GetItemAt(i);
    if (!envelope) {
      envelope = ReelixGainEnvelopeRef(NewObject<ReelixGainEnvelope>());
      if (!envelope) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return -1;
      }
    }
    if (envelope->FromAbsoluteTable(tables[i], entry, materialLength) != 0) return -1;
  }
  return 0;
}

bool ReelixGainEnvelopeList::operator==(const ReelixGainEnvelopeList& other) const {
  if (GetNumItems() != other.GetNumItems()) return false;
  for (uint32_t i = 0; i < GetNumItems(); ++i) {
    const ReelixGainEnvelopeRef& a = GetItemAt(i);
    const ReelixGainEnvelopeRef& b = other.GetItemAt(i);
    if (!a && !b) continue;
    if (!a || !b || !(*a == *b)) return false;
  }
  return true;
}

bool GainEnvelopeListsEqual(const ReelixGainEnvelopeListRef& a, const ReelixGainEnvelopeListRef& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

}  // namespace msgkit
