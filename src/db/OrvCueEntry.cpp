// OrvCueEntry.cpp — archive, restore, equality and debug text of cue entries.
#include "db/OrvCueEntry.h"

#include "db/OrvDBObjectInternal.h"

namespace msgkit {

int32_t OrvCueEntry::SaveToMessage(Message& archive) const {
  if (OrvDBObject::SaveToMessage(archive) != 0) return -1;
  // All five fields are written even at their default values. Leaving out a delay of 1000 because
  // the constructor sets it would bring it back as 0.
  if (archive.AppendInt32("ce_cueid", cueId_) != 0) return -1;
  // Unsigned values pass through the signed field with their bits unchanged: 3000000000 frames are
  // archived as -1294967296, and the cast in SetFromMessage gives 3000000000 again.
  if (archive.AppendInt32("ce_timestamp", int32_t(timeStampFrames_)) != 0) return -1;
  if (archive.AppendInt32("ce_afid", autoFollowId_) != 0) return -1;
  if (archive.AppendInt32("ce_delay", int32_t(autoFollowDelayMillis_)) != 0) return -1;
  if (archive.AppendInt32("ce_trig", triggerMode_) != 0) return -1;
  return 0;
}

int32_t OrvCueEntry::SetFromMessage(const Message& archive) {
  if (OrvDBObject::SetFromMessage(archive) != 0) return -1;
  // These are the values of missing fields. They do not come from the members, so restoring into a
  // used entry leaves nothing of its former contents in these five.
  int32_t cueId = -1, timeStamp = 0, autoFollowId = kAutoFollowNothing, delay = 0, trigger = 0;
  (void)archive.ReadInt32("ce_cueid", cueId);
  (void)archive.ReadInt32("ce_timestamp", timeStamp);
  (void)archive.ReadInt32("ce_afid", autoFollowId);
  (void)archive.ReadInt32("ce_delay", delay);  // missing: 0, as stored projects expect
  (void)archive.ReadInt32("ce_trig", trigger);
  cueId_ = cueId;
  timeStampFrames_ = uint32_t(timeStamp);
  autoFollowId_ = autoFollowId;
  autoFollowDelayMillis_ = uint32_t(delay);
  // The mode is not checked against CueTriggerMode. A 7 is kept, saved again as 7 and compared as
  // 7, but has no text in GetCueTriggerModeText.
  triggerMode_ = trigger;
  return 0;
}

bool OrvCueEntry::IsEqualTo(const OrvDBObject& other) const {
  const OrvCueEntry* entry = dynamic_cast<const OrvCueEntry*>(&other);
  return entry != nullptr && CommonFieldsEqual(other) && cueId_ == entry->cueId_ &&
         timeStampFrames_ == entry->timeStampFrames_ && autoFollowId_ == entry->autoFollowId_ &&
         autoFollowDelayMillis_ == entry->autoFollowDelayMillis_ && triggerMode_ == entry->triggerMode_;
}

String OrvCueEntry::ToString() const {
  using namespace dbinternal;
  // The trigger mode is printed as its number, so a mode without a name still shows in the debug
  // text.
  String text = OrvDBObject::ToString();
  (void)text.AppendString(FillPlaceholders(
      " cueID=[%1] timeStampFrames=[%2] autoFollowID=[%3] autoFollowDelay=[%4] triggerMode=[%5]",
      {SignedText(cueId_), UnsignedText(timeStampFrames_), SignedText(autoFollowId_),
       UnsignedText(autoFollowDelayMillis_), SignedText(triggerMode_)}));
  return text;
}

// Takes the raw number because an entry stores whatever the archive held. The cases must keep step
// with the values of CueTriggerMode, for example 2 with kTimeCodeForwardOnly.
const char* GetCueTriggerModeText(int32_t mode) {
  switch (mode) {
    case 0: return "Manual";
    case 1: return "Auto Follow";
    case 2: return "TC-Fwd ONLY";
    case 3: return "Time Code";
    // Negative modes and those above 3 end here, so callers must test for null before using the
    // result as text.
    default: return nullptr;
  }
}

}  // namespace msgkit
