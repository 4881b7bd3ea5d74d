// OrvSubcueEntry.cpp — archive, restore, equality and debug text of subcue entries.
#include "db/OrvSubcueEntry.h"

#include "db/OrvDBObjectInternal.h"

namespace msgkit {

int32_t OrvSubcueEntry::SaveToMessage(Message& archive) const {
  if (OrvDBObject::SaveToMessage(archive) != 0) return -1;
  // Id 0 counts as a real subcue and is written; only negative ids are dropped.
  if (subcueId_ >= 0 && archive.AppendInt32("se_scid", subcueId_) != 0) return -1;
  if (waitTimeSeconds_ > 0.0f && archive.AppendFloat("se_wt", waitTimeSeconds_) != 0) return -1;
  return 0;
}

int32_t OrvSubcueEntry::SetFromMessage(const Message& archive) {
  // Returns before any member is touched, so a refused Message leaves the id and wait time
  // unchanged.
  if (OrvDBObject::SetFromMessage(archive) != 0) return -1;
  int32_t subcueId = -1;
  float wait = 0.0f;
  (void)archive.ReadInt32("se_scid", subcueId);
  (void)archive.ReadFloat("se_wt", wait);
  subcueId_ = subcueId;
  waitTimeSeconds_ = wait;
  return 0;
}

// Compares the values held, not their archived form: an entry with a wait of -2 is saved without
// "se_wt", restores with 0, and so differs from its own restored copy.
bool OrvSubcueEntry::IsEqualTo(const OrvDBObject& other) const {
  const OrvSubcueEntry* entry = dynamic_cast<const OrvSubcueEntry*>(&other);
  return entry != nullptr && CommonFieldsEqual(other) && subcueId_ == entry->subcueId_ &&
         waitTimeSeconds_ == entry->waitTimeSeconds_;
}

String OrvSubcueEntry::ToString() const {
  String text = OrvDBObject::ToString();
  (void)text.AppendString(dbinternal::FillPlaceholders(
      " subcueID=[%1] waitTime=[%2]", {dbinternal::SignedText(subcueId_), dbinternal::FloatText(waitTimeSeconds_)}));
  return text;
}

}  // namespace msgkit
