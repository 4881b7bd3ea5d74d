// ReelixDeckEntry.cpp — deck entry archive (current and older "rle_" forms), channel text, timing and texts.
#include "db/ReelixDeckEntry.h"

#include "controlpoints/IndexRangeSet.h"
#include "db/ReelixDeckInternal.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/StringTokenizer.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace msgkit {

namespace {

using reelixinternal::ClampedAdd;
using reelixinternal::ClampedMul;
using reelixinternal::ClampedSub;
using reelixinternal::Format;
using reelixinternal::kNone;

constexpr const char* kNamesField = "rle_saa";
constexpr const char* kConstantGainsField = "rle_db";
constexpr const char* kEnvelopesField = "rle_dbe";
constexpr const char* kLinearGainsField = "rle_gn";  // older form: linear gain per envelope
constexpr const char* kChannelsField = "rle_chn";
constexpr const char* kDeckEntryEnabledField = "rle_act";
constexpr const char* kPlayAtField = "rle_so";
constexpr const char* kFileOffsetField = "rle_fso";
constexpr const char* kPlayLengthField = "rle_frl";
constexpr const char* kLoopsField = "rle_loo";
constexpr const char* kLoopStartField = "rle_lsp";
constexpr const char* kLoopEndField = "rle_lep";
constexpr const char* kLengthHintField = "rle_flh";
constexpr const char* kFileNameField = "rle_fn";
constexpr const char* kKindField = "rle_acn";
constexpr const char* kChannelCountModeField = "rle_ccm";
constexpr const char* kUsesSetPointsField = "rle_usp";  // older form of the channel-count mode
constexpr const char* kFileFormatField = "rle_fft";
constexpr const char* kBitDepthField = "rle_biw";

// Kept names are stored behind one character, '0' + kind.
constexpr uint8_t kKindCharacterBase = 48;

const char* const kKindNames[] = {
    "Playback",   "Record %1 %2", "Voice Detect", "Train Speech", "Train Music",
    "Sine Wave",  "Pink Noise",   "White Noise",  "Square Wave",  "???",
    "???",        "Train Silence", "Triangle Wave", "Sawtooth Wave"};

bool TextContains(const String& text, const char* word) {
  return text.FindTextIgnoreCase(word) >= 0;
}

String TimeText(int64_t samples) { return SamplesToTimeText(samples, 0); }

// An envelope that is missing from a list is archived as the default one.
const ReelixGainEnvelope& EnvelopeOrDefault(const ReelixGainEnvelopeRef& envelope) {
  static const ReelixGainEnvelope kDefault;
  return envelope ? *envelope : kDefault;
}

// The number of a channel token as the C library's string-to-integer reads it, kept
// inside long range so a 40-digit number is simply very large.
int32_t ChannelFromNumber(const char* token) {
  // strtol yields 0 for text that does not start with a number, so "abc" and "0" both end as -1,
  // no channel. Other numbers change from counting at 1 to counting at 0: "1" gives 0 and "512"
  // gives 511. Anything higher gives 512, which bounds the range loop in SetChannelsFromText.
  const long number = strtol(token, nullptr, 10);
  if (number <= 0) return -1;
  if (number > kReelixDeckChannelCount) return kReelixDeckChannelCount;
  return int32_t(number - 1);
}

}  // namespace

// Only these kinds are given channels by AssignChannels and can collide in ConflictsWith, so a new
// kind that produces output has to be listed here as well as in kKindNames.
bool IsDeckPlaybackMode(uint8_t kind) {
  switch (kind) {
    case 0: case 5: case 6: case 7: case 8: case 12: case 13: return true;
    default: return false;
  }
}

bool ReelixEntryKindTakesChannels(uint8_t kind) {
  return kind != kReelixEntryRecallCue && kind != kReelixEntryRecallSubcue;
}

const char* GetFileFormatName(uint8_t format) {
  switch (format) {
    case 0: return "WAV";
    case 1: return "AIFF";
    default: return "???";
  }
}

const char* GetBitDepthName(uint8_t depth) {
  static const char* const kNames[] = {"float", "32bit", "24bit", "16bit", "8bit"};
  return depth < 5 ? kNames[depth] : "???";
}

uint8_t GuessFileFormat(const String& text, uint8_t fallback) {
  if (TextContains(text, "aiff")) return 1;
  if (TextContains(text, "wav")) return 0;
  return fallback;
}

uint8_t GuessBitDepth(const String& text, uint8_t fallback) {
  // The order of the marks decides. "32-bit float" gives 0 because "fl" is tried before "32", and
  // "48k 16bit" gives 3 because the lone "8", which also occurs in 48, is tried last.
  static const char* const kMarks[] = {"fl", "32", "24", "16", "8"};
  for (uint8_t depth = 0; depth < 5; ++depth) {
    if (TextContains(text, kMarks[depth])) return depth;
  }
  return fallback;
}

ReelixDeckEntry::ReelixDeckEntry(const ReelixDeckEntry& other) : RefCountable(other) { *this = other; }

// Copies the members and leaves the RefCountable base of this object alone. The envelope list is
// shared, not duplicated, so a change made to the list through one entry shows in the other.
ReelixDeckEntry& ReelixDeckEntry::operator=(const ReelixDeckEntry& other) {
  if (this == &other) return *this;
  namesByKind_ = other.namesByKind_;
  enabled_ = other.enabled_;
  channels_ = other.channels_;
  fileName_ = other.fileName_;
  playAt_ = other.playAt_;
  fileOffset_ = other.fileOffset_;
  playLength_ = other.playLength_;
  loops_ = other.loops_;
  loopStart_ = other.loopStart_;
  loopEnd_ = other.loopEnd_;
  lengthHint_ = other.lengthHint_;
  kind_ = other.kind_;
  fileFormat_ = other.fileFormat_;
  bitDepth_ = other.bitDepth_;
  channelCountMode_ = other.channelCountMode_;
  envelopes_ = other.envelopes_;
  return *this;
}

// A -1 stands for a value that is not set: play the file's length, loop to the end of the file, no
// length hint. SetFromMessage relies on these values for absent fields.
void ReelixDeckEntry::Reset() {
  envelopes_.ReleaseItem();
  namesByKind_.Clear();
  channels_.RemoveAllItems();
  fileName_ = "";
  enabled_ = true;
  playAt_ = 0;
  fileOffset_ = 0;
  playLength_ = -1;
  loops_ = 1;
  loopStart_ = 0;
  loopEnd_ = -1;
  lengthHint_ = -1;
  kind_ = kReelixEntryPlayback;
  fileFormat_ = 0;
  bitDepth_ = 0;
  channelCountMode_ = kChannelCountOpen;
}

int32_t ReelixDeckEntry::SaveEnvelopes(Message& archive) const {
  if (!envelopes_ || envelopes_->IsEmpty()) return 0;
  const ReelixGainEnvelopeList& list = *envelopes_;
  // A single default envelope is left out and loads as no list at all. Two or more are written
  // even when they are all default, because their number would be lost otherwise.
  if (list.GetNumItems() == 1 && EnvelopeOrDefault(list[0]).IsDefault()) return 0;
  // One form is chosen for the whole list. RestoreEnvelopes ignores the constant gains as soon as
  // one flattened envelope exists, so a mixed list has to be flattened entirely, the constant ones
  // included.
  bool allConstant = true;
  for (uint32_t i = 0; i < list.GetNumItems() && allConstant; ++i) {
    // The short form keeps just a gain, so an envelope of another type does not qualify even when
    // it is constant; its type would be lost.
    const ReelixGainEnvelope& envelope = EnvelopeOrDefault(list[i]);
    allConstant = envelope.GetType() == kGainEnvelopeLoopAware && envelope.IsConstant();
  }
  for (uint32_t i = 0; i < list.GetNumItems(); ++i) {
    const ReelixGainEnvelope& envelope = EnvelopeOrDefault(list[i]);
    if (allConstant) {
      float gain = 0.0f;
      (void)envelope.IsConstant(false, &gain);  // known constant
      if (archive.AppendFloat(kConstantGainsField, gain) != 0) return -1;
    } else if (archive.AppendFlattened(kEnvelopesField, envelope) != 0) {
      return -1;
    }
  }
  return 0;
}

int32_t ReelixDeckEntry::SaveToMessage(Message& archive) const {
  auto it = namesByKind_.MakeIterator(kHashtableIteratorNoRegister);
  const uint8_t* kind;
  String* text;
  while (it.GetNextKeyAndValue(kind, text) == 0) {
    // The kind goes in front of the text as one character: kind 1 becomes '1' (49) and kind 13
    // becomes '=' (61). Higher kinds wrap within the byte, 240 to 32, and the load undoes this
    // with the matching subtraction.
    const char marker = char(uint8_t(kKindCharacterBase + *kind));
    if (marker == '\0') continue;  // kind 208 has no marker character that survives as text
    String stored;
    if (stored.AppendChar(marker) != 0 || stored.AppendString(*text) != 0) return -1;
    if (archive.AppendString(kNamesField, stored) != 0) return -1;
  }
  if (SaveEnvelopes(archive) != 0) return -1;
  for (uint32_t i = 0; i < channels_.GetNumItems(); ++i) {
    if (archive.AppendInt16(kChannelsField, channels_[i]) != 0) return -1;
  }
  if (!enabled_ && archive.AppendBool(kDeckEntryEnabledField, false) != 0) return -1;
  if (playAt_ != 0 && archive.AppendInt64(kPlayAtField, playAt_) != 0) return -1;
  if (fileOffset_ != 0 && archive.AppendInt64(kFileOffsetField, fileOffset_) != 0) return -1;
  if (playLength_ != -1 && archive.AppendInt64(kPlayLengthField, playLength_) != 0) return -1;
  if (loops_ != 1 && archive.AppendInt64(kLoopsField, loops_) != 0) return -1;
  if (loopStart_ != 0 && archive.AppendInt64(kLoopStartField, loopStart_) != 0) return -1;
  if (loopEnd_ != -1 && archive.AppendInt64(kLoopEndField, loopEnd_) != 0) return -1;
  if (lengthHint_ != -1 && archive.AppendInt64(kLengthHintField, lengthHint_) != 0) return -1;
  if (fileName_.Length() > 0 && archive.AppendString(kFileNameField, fileName_) != 0) return -1;
  if (kind_ != 0 && archive.AppendInt8(kKindField, int8_t(kind_)) != 0) return -1;
  if (channelCountMode_ != 0 && archive.AppendInt32(kChannelCountModeField, channelCountMode_) != 0) return -1;
  if (fileFormat_ != 0 && archive.AppendInt8(kFileFormatField, int8_t(fileFormat_)) != 0) return -1;
  if (bitDepth_ != 0 && archive.AppendInt8(kBitDepthField, int8_t(bitDepth_)) != 0) return -1;
  return 0;
}

// Accepts three stored forms of the list: 8-bit items, 16-bit items and, if there are neither,
// packed ranges. Reading appends to channels_, so the list must be empty on entry, which
// SetFromMessage ensures through Reset. A failed read or append ends the method with the channels
// found so far.
void ReelixDeckEntry::RestoreChannels(const Message& archive) {
  const uint32_t narrow = archive.CountFieldItems(kChannelsField, kInt8TypeCode);
  for (uint32_t i = 0; i < narrow; ++i) {
    int8_t channel = 0;
    if (archive.ReadInt8(kChannelsField, i, channel) != 0 || channels_.AppendItem(channel) != 0) return;
  }
  const uint32_t wide = archive.CountFieldItems(kChannelsField, kInt16TypeCode);
  for (uint32_t i = 0; i < wide; ++i) {
    int16_t channel = 0;
    if (archive.ReadInt16(kChannelsField, i, channel) != 0 || channels_.AppendItem(channel) != 0) return;
  }
  if (narrow > 0 || wide > 0) return;
  const void* packed = nullptr;
  uint32_t numBytes = 0;
  if (archive.LocateItemData(kChannelsField, kRawTypeCode, 0, packed, &numBytes) != 0) return;
  IndexRangeSet set;
  if (set.SetFromPackedRanges(packed, numBytes) != 0) return;
  // Merged first: overlapping ranges in a file would otherwise list a channel many
  // times, and a few words of ranges could claim millions of channels.
  set.MergeOverlappingRanges();
  (void)set.GetIndexQueue(channels_);  // on out of memory (logged) the list stays short
}

// Absent fields leave envelopes_ null and count as success. In the flattened form, running out of
// memory fails the load, while an envelope that cannot be unflattened is logged and skipped, so
// the list can be shorter than the field.
int32_t ReelixDeckEntry::RestoreEnvelopes(const Message& archive) {
  const uint32_t flattened = archive.CountFieldItems(kEnvelopesField);
  if (flattened > 0) {
    envelopes_ = ReelixGainEnvelopeListRef(NewObject<ReelixGainEnvelopeList>());
    if (!envelopes_) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    for (uint32_t i = 0; i < flattened; ++i) {
      ReelixGainEnvelopeRef envelope(NewObject<ReelixGainEnvelope>());
      if (!envelope) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return -1;
      }
      if (archive.ReadFlatObject(kEnvelopesField, i, *envelope) != 0) {
        (void)WriteLogLine(kLogError, "ReelixDeckEntry: Error unflattening ReelixGainEnvelope!\n");
        continue;
      }
      if (envelopes_->AppendItem(envelope) != 0) return -1;  // logged by the queue
    }
    return 0;
  }

  // Older forms: one constant gain per envelope, linear or in dB.
  const uint32_t linear = archive.CountFieldItems(kLinearGainsField, kFloatTypeCode);
  // Linear gains win: the decibel field is counted only when no linear gain is stored, so `count`
  // refers to one field and the loop can choose it by `linear` alone.
  const uint32_t decibels = linear > 0 ? 0 : archive.CountFieldItems(kConstantGainsField, kFloatTypeCode);
  const uint32_t count = linear > 0 ? linear : decibels;
  if (count == 0) return 0;
  envelopes_ = ReelixGainEnvelopeListRef(NewObject<ReelixGainEnvelopeList>());
  if (!envelopes_) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  for (uint32_t i = 0; i < count; ++i) {
    float value = 0.0f;
    (void)archive.ReadFloat(linear > 0 ? kLinearGainsField : kConstantGainsField, i, value);  // i < count
    // A linear 1.0 becomes 0 dB and 0.1 becomes -10 dB. Zero and negative values have no logarithm
    // and take the floor value instead; stored decibel values pass unchanged.
    const float gainDb = linear > 0 ? (value > 0.0f ? 10.0f * std::log10(value) : kGainFloorDb) : value;
    ReelixGainEnvelopeRef envelope(NewObject<ReelixGainEnvelope>());
    if (!envelope) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      continue;
    }
    if (gainDb != 0.0f && envelope->PutPoint(0, 0, gainDb) != 0) continue;  // logged by the table
    if (envelopes_->AppendItem(envelope) != 0) continue;                    // logged by the queue
  }
  return 0;
}

// Resets first, because the later reads change a member only if its field exists. If the envelopes
// fail, it returns -1 before the mode, timing, file name and kind are read, so those still hold
// their defaults; ReelixDeckData then drops the entry.
int32_t ReelixDeckEntry::SetFromMessage(const Message& archive) {
  Reset();
  String stored;
  for (uint32_t i = 0; archive.ReadString(kNamesField, i, stored) == 0; ++i) {
    if (stored.Length() == 0) continue;
    // Reverses the marker from SaveToMessage: '1' (49) gives kind 1. The outer cast keeps the
    // result within a byte for characters below '0', so 32 gives 240 again.
    const uint8_t kind = uint8_t(uint8_t(stored.Cstr()[0]) - kKindCharacterBase);
    (void)namesByKind_.PutValue(kind, stored.Substring(1));  // out of memory: logged, name dropped
  }
  RestoreChannels(archive);
  if (RestoreEnvelopes(archive) != 0) return -1;

  // The older flag is consulted only when the mode field is absent. That is also so for an entry
  // saved with mode 0, but SaveToMessage does not write the flag, so such an entry loads as open.
  if (archive.ReadInt32(kChannelCountModeField, channelCountMode_) != 0) {
    bool usesSetPoints = false;
    (void)archive.ReadBool(kUsesSetPointsField, usesSetPoints);  // absent: false
    channelCountMode_ = usesSetPoints ? kChannelCountFixed : kChannelCountOpen;
  }
  // Each read leaves the default of Reset when its field is absent.
  (void)archive.ReadBool(kDeckEntryEnabledField, enabled_);
  (void)archive.ReadInt64(kPlayAtField, playAt_);
  (void)archive.ReadInt64(kFileOffsetField, fileOffset_);
  (void)archive.ReadInt64(kPlayLengthField, playLength_);
  (void)archive.ReadInt64(kLoopsField, loops_);
  (void)archive.ReadInt64(kLoopStartField, loopStart_);
  (void)archive.ReadInt64(kLoopEndField, loopEnd_);
  (void)archive.ReadInt64(kLengthHintField, lengthHint_);
  (void)archive.ReadString(kFileNameField, fileName_);
  int8_t small = 0;
  if (archive.ReadInt8(kKindField, small) == 0) kind_ = uint8_t(small);
  if (archive.ReadInt8(kFileFormatField, small) == 0) fileFormat_ = uint8_t(small);
  if (archive.ReadInt8(kBitDepthField, small) == 0) bitDepth_ = uint8_t(small);
  return 0;
}

// Equal counts, plus each name of this entry found unchanged in the other, prove the two name
// tables equal, since keys are unique. A second walk in the other direction is not needed, and the
// order of the names does not matter.
bool ReelixDeckEntry::operator==(const ReelixDeckEntry& other) const {
  if (namesByKind_.GetNumItems() != other.namesByKind_.GetNumItems()) return false;
  auto it = namesByKind_.MakeIterator(kHashtableIteratorNoRegister);
  const uint8_t* kind;
  String* text;
  while (it.GetNextKeyAndValue(kind, text) == 0) {
    const String* theirs = other.namesByKind_.GetValuePointer(*kind);
    if (theirs == nullptr || !(*theirs == *text)) return false;
  }
  return enabled_ == other.enabled_ && channels_ == other.channels_ && fileName_ == other.fileName_ &&
         playAt_ == other.playAt_ && fileOffset_ == other.fileOffset_ && playLength_ == other.playLength_ &&
         loops_ == other.loops_ && loopStart_ == other.loopStart_ && loopEnd_ == other.loopEnd_ &&
         lengthHint_ == other.lengthHint_ && kind_ == other.kind_ && fileFormat_ == other.fileFormat_ &&
         bitDepth_ == other.bitDepth_ && channelCountMode_ == other.channelCountMode_ &&
         GainEnvelopeListsEqual(envelopes_, other.envelopes_);
}

String ReelixDeckEntry::GetKindName() const {
  if (kind_ >= sizeof(kKindNames) / sizeof(kKindNames[0])) return String("???");
  const String name(kKindNames[kind_]);
  if (kind_ != kReelixEntryRecord) return name;
  // The first call fills %1 and the second %2: format 0 with depth 2 reads "Record WAV 24bit".
  return name.FillArgument(GetFileFormatName(fileFormat_)).FillArgument(GetBitDepthName(bitDepth_));
}

// Kinds 0 and 1 show the file name without its folders, "audio/intro.wav" as "intro.wav"; higher
// kinds show their kind name. Without a file name the result for kinds 0 and 1 is empty, and
// GetSuggestedName moves on to the next entry.
String ReelixDeckEntry::GetDisplayName() const {
  if (kind_ >= 2) return GetKindName();
  return fileName_.SubstringAfterLast("/");
}

String ReelixDeckEntry::ToString(int32_t indent) const {
  static const char kModeLetters[] = {'p', 'U', 'b'};
  const char mode = (channelCountMode_ >= 0 && channelCountMode_ <= 2) ? kModeLetters[channelCountMode_] : '?';
  String out = reelixinternal::Indent(indent);
  (void)out.AppendString(Format("Enabled=%i Type=", enabled_ ? 1 : 0));
  (void)out.AppendString(GetKindName());
  (void)out.AppendString(Format(" Sends=%c", mode));
  (void)out.AppendString(GetChannelsText());
  (void)out.AppendChars(" FileName=[");
  (void)out.AppendString(fileName_);
  (void)out.AppendChars("] Level=(");
  bool first = true;
  for (uint32_t i = 0; envelopes_ && i < envelopes_->GetNumItems(); ++i) {
    const ReelixGainEnvelopeRef& envelope = (*envelopes_)[i];
    if (!envelope) continue;
    if (!first) (void)out.AppendChars(", ");
    first = false;
    (void)out.AppendString(envelope->ToString(0));
  }
  (void)out.AppendChars(") PlayAt=");
  (void)out.AppendString(TimeText(playAt_));
  (void)out.AppendChars(" FileOffset=");
  (void)out.AppendString(TimeText(fileOffset_));
  (void)out.AppendChars(" PlayLength=");
  (void)out.AppendString(playLength_ < 0 ? String("(FileLength)") : TimeText(playLength_));
  (void)out.AppendChars(" Loops=");
  (void)out.AppendString(loops_ < 0 ? String("(Infinite)") : Format("%lld", (long long)loops_));
  (void)out.AppendChars(" LoopStart=");
  (void)out.AppendString(TimeText(loopStart_));
  (void)out.AppendChars(" LoopEnd=");
  (void)out.AppendString(loopEnd_ < 0 ? String("(EndOfFile)") : TimeText(loopEnd_));
  (void)out.AppendChars(" LengthHint=");
  (void)out.AppendString(lengthHint_ < 0 ? String("(None)") : TimeText(lengthHint_));
  return out;
}

// Folds neighbouring channels into runs and counts from 1, with 0 for no channel: the list 0, 1,
// 2, 5, 4, -1 becomes "1-3,6-5,0". SetChannelsFromText reads that text back to the same list.
String ReelixDeckEntry::GetChannelsText() const {
  String out;
  const uint32_t n = channels_.GetNumItems();
  for (uint32_t i = 0; i < n;) {
    if (out.Length() > 0) (void)out.AppendChar(',');
    const int32_t first = channels_[i];
    if (first < 0) {
      (void)out.AppendChar('0');
      ++i;
      continue;
    }
    uint32_t last = i;
    // The first pair fixes the direction of the run, up or down by one, and the loop below extends
    // it only while the same step repeats. A negative neighbour ends the run, so the step from 0
    // to -1 is not taken for a descending range.
    if (i + 1 < n && channels_[i + 1] >= 0 && (channels_[i + 1] - first == 1 || channels_[i + 1] - first == -1)) {
      const int32_t step = channels_[i + 1] - first;
      last = i + 1;
      while (last + 1 < n && channels_[last + 1] >= 0 && channels_[last + 1] - channels_[last] == step) ++last;
    }
    if (last == i) {
      (void)out.AppendString(Format("%i", first + 1));
    } else {
      (void)out.AppendString(Format("%i-%i", first + 1, channels_[last] + 1));
    }
    i = last + 1;
  }
  return out;
}

// Splits at commas, spaces and tabs, then each token at hyphens, where every further number runs
// on from the one before. "1-3" gives 0, 1, 2 and "6-5" gives 5, 4; "1-3-2" gives 0, 1, 2, as 1 is
// already listed. The old list is replaced, and if memory runs out the channels added so far stay.
void ReelixDeckEntry::SetChannelsFromText(const String& text, int32_t channelCountMode) {
  channelCountMode_ = channelCountMode;
  channels_.RemoveAllItems();
  StringTokenizer tokens(text.Cstr(), ", \t");
  for (const char* token = tokens.GetNextToken(); token != nullptr; token = tokens.GetNextToken()) {
    StringTokenizer numbers(token, "-");
    bool firstNumber = true;
    int32_t previous = 0;
    for (const char* number = numbers.GetNextToken(); number != nullptr; number = numbers.GetNextToken()) {
      const int32_t channel = ChannelFromNumber(number);
      if (firstNumber) {
        if (AddChannel(int16_t(channel)) != 0) return;  // logged by the queue
        firstNumber = false;
      } else {
        // The step points from `previous` towards `channel`, so the loop meets its end value
        // exactly. Equal numbers, as in "4-4", do not enter the loop.
        const int32_t step = channel > previous ? 1 : -1;
        for (int32_t c = previous; c != channel;) {
          c += step;
          if (AddChannel(int16_t(c)) != 0) return;
        }
      }
      previous = channel;
    }
  }
}

// A repeated channel is skipped and reported as success. Negative values are exempt, since each
// one holds a position without a channel: "0,0,3" gives -1, -1, 2.
int32_t ReelixDeckEntry::AddChannel(int16_t channel) {
  if (channel >= 0 && channels_.LastIndexOfItem(channel) >= 0) return 0;
  return channels_.AppendItem(channel);
}

// The fallback is for an empty list only; a list of nothing but -1 returns -1.
int16_t ReelixDeckEntry::GetHighestChannel(int16_t fallback) const {
  if (channels_.IsEmpty()) return fallback;
  int16_t highest = channels_[0];
  for (uint32_t i = 1; i < channels_.GetNumItems(); ++i) {
    if (channels_[i] > highest) highest = channels_[i];
  }
  return highest;
}

// Compares like words in a dictionary: the first differing channel decides, and length counts only
// when one list begins with the other. So 1, 5 comes after 1, 3, 9, and 1 comes before 1, 2.
int32_t ReelixDeckEntry::CompareChannels(const ReelixDeckEntry& other) const {
  const uint32_t mine = channels_.GetNumItems();
  const uint32_t theirs = other.channels_.GetNumItems();
  for (uint32_t i = 0; i < mine && i < theirs; ++i) {
    if (channels_[i] != other.channels_[i]) return channels_[i] > other.channels_[i] ? 1 : -1;
  }
  if (mine == theirs) return 0;
  return mine > theirs ? 1 : -1;
}

// Splits the material into a head before the loop, the loop region and a tail after it; only the
// region repeats. With length 1000, a loop from 200 to 600 and three loops, the head is 200, the
// tail 400 and the region 400, so the result is 3 * 400 + 600 = 1800.
int64_t ReelixDeckEntry::GetExpandedLength(int64_t materialLength) const {
  const int64_t length = materialLength;
  if (length < 0 || length == kNone || loops_ == 1) return length;
  int64_t head = loopStart_ < 0 ? 0 : loopStart_;
  if (head > length) head = length;
  int64_t tail = 0;
  if (loopEnd_ >= 0 && length - loopEnd_ >= 0) tail = length - loopEnd_;
  if (tail > length) tail = length;
  const int64_t region = length - head - tail;  // may be negative when start lies past end
  // Endless looping gives kNone only if there is something to repeat; with an empty region the
  // head and tail are all that plays.
  if (loops_ < 0) return region > 0 ? kNone : head + tail;
  return ClampedAdd(ClampedMul(loops_, region), head + tail);
}

// Puts the two entries in order of start time so that a single comparison is enough. The lengths
// come from the caller, not from playLength_, and kNone means endless. Spans that only touch do
// not overlap: for 0 to 100 and a start at 100 the test is 100 < 100, which is false.
bool ReelixDeckEntry::OverlapsInTime(const ReelixDeckEntry& other, int64_t thisLength, int64_t otherLength) const {
  const bool thisFirst = playAt_ <= other.playAt_;
  const int64_t earlyStart = thisFirst ? playAt_ : other.playAt_;
  const int64_t earlyLength = thisFirst ? thisLength : otherLength;
  const int64_t lateStart = thisFirst ? other.playAt_ : playAt_;
  const int64_t lateLength = thisFirst ? otherLength : thisLength;
  if (earlyLength == kNone) return true;
  const int64_t earlyEnd = ClampedAdd(earlyStart, earlyLength);  // one past the last sample
  if (lateLength == kNone) return lateStart < earlyEnd;
  if (earlyLength <= 0 || lateLength <= 0) return false;  // an empty span shares nothing
  // The later span starts at or after the earlier one, so they meet when it starts
  // before the earlier one ends.
  return lateStart < earlyEnd;
}

bool ReelixDeckEntry::ConflictsWith(const ReelixDeckEntry& other, int64_t thisLength, int64_t otherLength) const {
  if (this == &other || !enabled_ || !other.enabled_) return false;
  if (!IsDeckPlaybackMode(kind_) || !IsDeckPlaybackMode(other.kind_)) return false;
  if (!OverlapsInTime(other, thisLength, otherLength)) return false;
  for (uint32_t i = 0; i < channels_.GetNumItems(); ++i) {
    // Negative channels mean no channel, so two entries that both list -1 do not conflict over it.
    if (channels_[i] >= 0 && other.channels_.LastIndexOfItem(channels_[i]) >= 0) return true;
  }
  return false;
}

// Play-at time, play length, loop count, channels, names and levels are not compared, so entries
// that differ only there count as the same. File format and bit depth matter only for a Record
// entry.
bool ReelixDeckEntry::SameMaterial(const ReelixDeckEntry& other) const {
  if (enabled_ != other.enabled_ || !(fileName_ == other.fileName_) || fileOffset_ != other.fileOffset_ ||
      loopStart_ != other.loopStart_ || loopEnd_ != other.loopEnd_ || kind_ != other.kind_) {
    return false;
  }
  if (kind_ == kReelixEntryRecord) return fileFormat_ == other.fileFormat_ && bitDepth_ == other.bitDepth_;
  return true;
}

// Gives "2-0-0--1-1-0--1-intro.wav" for n 2, kind 0, offset 0, length -1, one loop, start 0 and
// end -1. The file name comes last, as it may itself contain hyphens. Start time, channels and
// levels are not part of the key, so changing them leaves it the same.
String ReelixDeckEntry::GetCacheKey(uint8_t n) const {
  String key = Format("%u-%u-%lld-%lld-%lld-%lld-%lld-", unsigned(n), unsigned(kind_), (long long)fileOffset_,
                      (long long)playLength_, (long long)loops_, (long long)loopStart_, (long long)loopEnd_);
  (void)key.AppendString(fileName_);
  return key;
}

}  // namespace msgkit
