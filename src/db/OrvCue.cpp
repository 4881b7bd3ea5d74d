// OrvCue.cpp — archive, restore, equality and debug text of cues.
#include "db/OrvCue.h"

#include "db/OrvDBObjectInternal.h"

namespace msgkit {

int32_t OrvCue::SaveToMessage(Message& archive) const {
  if (OrvDBObject::SaveToMessage(archive) != 0) return -1;
  // The cast keeps all 32 bits: flags of 0x80000000 are archived as -2147483648 and SetFromMessage
  // casts them back. A 0 can be left out because a missing field reads as 0.
  if (flags_ != 0 && archive.AppendInt32("c_flags", int32_t(flags_)) != 0) return -1;
  if (channelAssignments_.Length() > 0 && archive.AppendString("c_rlch", channelAssignments_) != 0) return -1;
  return 0;
}

int32_t OrvCue::SetFromMessage(const Message& archive) {
  if (OrvDBObject::SetFromMessage(archive) != 0) return -1;
  // Starts at 0 and not at kFlagOverlap, so a cue that was saved with overlap off does not come
  // back with it on.
  int32_t flags = 0;
  (void)archive.ReadInt32("c_flags", flags);  // missing: 0
  flags_ = uint32_t(flags);
  String text;
  (void)archive.ReadString("c_rlch", text);
  // The local is empty when c_rlch is missing, so the swap also clears text left from an earlier
  // restore.
  channelAssignments_.SwapContents(text);
  return 0;
}

bool OrvCue::IsEqualTo(const OrvDBObject& other) const {
  const OrvCue* cue = dynamic_cast<const OrvCue*>(&other);
  return cue != nullptr && CommonFieldsEqual(other) && flags_ == cue->flags_;
}

String OrvCue::ToString() const {
  String text = OrvDBObject::ToString();
  (void)text.AppendString(dbinternal::FillPlaceholders(" flags=[%1] rltdChans=[%2]",
                                                       {dbinternal::UnsignedText(flags_), channelAssignments_}));
  return text;
}

}  // namespace msgkit
