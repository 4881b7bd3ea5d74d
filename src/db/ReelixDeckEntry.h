// ReelixDeckEntry.h — one item on a playback deck's timeline: file, test signal or recall, with channels and envelopes.
#pragma once

#include "db/ReelixGainEnvelopeList.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Entry kinds; the names of the two recall kinds belong to the subcue editor.
constexpr uint8_t kReelixEntryPlayback = 0;
constexpr uint8_t kReelixEntryRecord = 1;
constexpr uint8_t kReelixEntryRecallCue = 9;
constexpr uint8_t kReelixEntryRecallSubcue = 10;

/// Channel-count modes: channels from the lowest free ones while the track count was
/// open; track count settled and channels fixed; a contiguous run from a chosen first
/// channel while the track count was open.
constexpr int32_t kChannelCountOpen = 0;
constexpr int32_t kChannelCountFixed = 1;
constexpr int32_t kChannelCountFromFirst = 2;

/// Deck channels run from 0 to this (exclusive); -1 is an unassigned track.
constexpr int32_t kReelixDeckChannelCount = 512;

/// True for the kinds that produce output (playback and the test signals).
[[nodiscard]] bool IsDeckPlaybackMode(uint8_t kind);
/// False only for the two recall kinds, which take no deck channels.
[[nodiscard]] bool ReelixEntryKindTakesChannels(uint8_t kind);
/// "WAV", "AIFF", else "???".
[[nodiscard]] const char* GetFileFormatName(uint8_t format);
/// "float", "32bit", "24bit", "16bit", "8bit", else "???".
[[nodiscard]] const char* GetBitDepthName(uint8_t depth);
/// 1 when the text holds "aiff", else 0 when it holds "wav" (any case), else `fallback`.
[[nodiscard]] uint8_t GuessFileFormat(const String& text, uint8_t fallback);
/// By the first of "fl", "32", "24", "16", "8" (any case) found: 0 … 4, else `fallback`.
[[nodiscard]] uint8_t GuessBitDepth(const String& text, uint8_t fallback);

/// One file to play or record, test signal, detector, trainer or recall on a deck's
/// timeline, with its deck channels, loop and gain envelopes. Times and lengths are
/// 48 kHz sample counts; none (the largest int64) means without end. Reference-counted
/// (held by the deck's table); one thread at a time. SaveToMessage fails (-1) at the
/// first failed add; SetFromMessage only when memory for envelopes runs out (logged).
class ReelixDeckEntry : public RefCountable {
 public:
  ReelixDeckEntry() = default;
  /// Copies every field; the envelope list is shared, not copied.
  ReelixDeckEntry(const ReelixDeckEntry& other);
  ReelixDeckEntry& operator=(const ReelixDeckEntry& other);

  /// Releases the envelope list and kept names; every field back to its default.
  void Reset();
  /// Adds the "rle_" fields (defaults left out; see the .cpp for the order).
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const;
  /// Reset, then reads the "rle_" fields, including the older "rle_gn", "rle_usp",
  /// int8 and packed-range "rle_chn". Envelopes that do not unflatten are skipped
  /// (logged). -1 when an envelope list or envelope cannot be made (logged).
  [[nodiscard]] int32_t SetFromMessage(const Message& archive);
  /// Every field equal; envelope lists compared by content.
  [[nodiscard]] bool operator==(const ReelixDeckEntry& other) const;
  [[nodiscard]] bool operator!=(const ReelixDeckEntry& other) const { return !(*this == other); }

  /// `indent` spaces, then "Enabled=… Type=… Sends=<mode letter><channels> FileName=[…]
  /// Level=(…) PlayAt=… FileOffset=… PlayLength=… Loops=… LoopStart=… LoopEnd=…
  /// LengthHint=…", times in sample-format time code.
  [[nodiscard]] String ToString(int32_t indent = 0) const;
  /// "Playback", "Record WAV 24bit", "Sine Wave" …; "???" for unnamed kinds.
  [[nodiscard]] String GetKindName() const;
  /// The kind's name from kind 2 on; for playback and record, the file name after its
  /// last "/".
  [[nodiscard]] String GetDisplayName() const;

  /// One-based channels joined by ",", runs of two or more stepping by ±1 as "a-b";
  /// an unassigned track prints as 0 and never joins a run.
  [[nodiscard]] String GetChannelsText() const;
  /// Sets the mode and replaces the channels from text such as "1-3,5" or "4-2"
  /// (descending runs kept); numbers clamp to 0..513 (channels -1..512), repeats of
  /// a channel are dropped except -1.
  void SetChannelsFromText(const String& text, int32_t channelCountMode);
  /// Appends unless the channel is 0 or above and already listed; -1 on out of memory.
  [[nodiscard]] int32_t AddChannel(int16_t channel);
  [[nodiscard]] int16_t GetHighestChannel(int16_t fallback) const;
  /// Element by element; a list that the other begins with is smaller. -1, 0 or 1.
  [[nodiscard]] int32_t CompareChannels(const ReelixDeckEntry& other) const;

  /// Play duration of `materialLength` samples including loop passes; none for an
  /// endless loop with a body. Lengths that are negative or none come back unchanged.
  [[nodiscard]] int64_t GetExpandedLength(int64_t materialLength) const;
  /// Whether the two entries' sample spans share a sample (lengths from the caller;
  /// none for an entry without end).
  [[nodiscard]] bool OverlapsInTime(const ReelixDeckEntry& other, int64_t thisLength, int64_t otherLength) const;
  /// Both enabled, both produce output, overlapping, and sharing an assigned channel.
  [[nodiscard]] bool ConflictsWith(const ReelixDeckEntry& other, int64_t thisLength, int64_t otherLength) const;
  /// Same enabled flag, file, offset, loop and kind (and recording format for kind 1).
  [[nodiscard]] bool SameMaterial(const ReelixDeckEntry& other) const;
  /// "n-kind-offset-length-loops-loopStart-loopEnd-<file name>".
  [[nodiscard]] String GetCacheKey(uint8_t n) const;

  /// A new reference to the shared list; null when there is none.
  [[nodiscard]] ReelixGainEnvelopeListRef GetGainEnvelopeList() const { return envelopes_; }
  void SetGainEnvelopeList(const ReelixGainEnvelopeListRef& list) { envelopes_ = list; }

  /// Texts the entry had under other kinds, restored when the kind is switched back.
  [[nodiscard]] Hashtable<uint8_t, String>& GetNamesByKind() { return namesByKind_; }
  [[nodiscard]] const Hashtable<uint8_t, String>& GetNamesByKind() const { return namesByKind_; }
  [[nodiscard]] Queue<int16_t>& GetChannels() { return channels_; }
  [[nodiscard]] const Queue<int16_t>& GetChannels() const { return channels_; }

  [[nodiscard]] bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  [[nodiscard]] const String& GetFileName() const { return fileName_; }
  void SetFileName(const String& name) { fileName_ = name; }
  [[nodiscard]] int64_t GetPlayAt() const { return playAt_; }
  void SetPlayAt(int64_t time) { playAt_ = time; }
  [[nodiscard]] int64_t GetFileOffset() const { return fileOffset_; }
  void SetFileOffset(int64_t offset) { fileOffset_ = offset; }
  /// Negative: the whole file.
  [[nodiscard]] int64_t GetPlayLength() const { return playLength_; }
  void SetPlayLength(int64_t length) { playLength_ = length; }
  /// Negative: without end.
  [[nodiscard]] int64_t GetLoops() const { return loops_; }
  void SetLoops(int64_t loops) { loops_ = loops; }
  [[nodiscard]] int64_t GetLoopStart() const { return loopStart_; }
  void SetLoopStart(int64_t time) { loopStart_ = time; }
  /// Negative: the end of the file.
  [[nodiscard]] int64_t GetLoopEnd() const { return loopEnd_; }
  void SetLoopEnd(int64_t time) { loopEnd_ = time; }
  /// Negative: none.
  [[nodiscard]] int64_t GetLengthHint() const { return lengthHint_; }
  void SetLengthHint(int64_t length) { lengthHint_ = length; }
  [[nodiscard]] uint8_t GetKind() const { return kind_; }
  void SetKind(uint8_t kind) { kind_ = kind; }
  /// 0 WAV, 1 AIFF.
  [[nodiscard]] uint8_t GetFileFormat() const { return fileFormat_; }
  void SetFileFormat(uint8_t format) { fileFormat_ = format; }
  /// 0 float, 1 32 bit, 2 24 bit, 3 16 bit, 4 8 bit.
  [[nodiscard]] uint8_t GetBitDepth() const { return bitDepth_; }
  void SetBitDepth(uint8_t depth) { bitDepth_ = depth; }
  [[nodiscard]] int32_t GetChannelCountMode() const { return channelCountMode_; }
  void SetChannelCountMode(int32_t mode) { channelCountMode_ = mode; }

 private:
  [[nodiscard]] int32_t SaveEnvelopes(Message& archive) const;
  [[nodiscard]] int32_t RestoreEnvelopes(const Message& archive);
  void RestoreChannels(const Message& archive);

  Hashtable<uint8_t, String> namesByKind_;
  bool enabled_ = true;
  Queue<int16_t> channels_;
  String fileName_;
  int64_t playAt_ = 0;
  int64_t fileOffset_ = 0;
  int64_t playLength_ = -1;
  int64_t loops_ = 1;
  int64_t loopStart_ = 0;
  int64_t loopEnd_ = -1;
  int64_t lengthHint_ = -1;
  uint8_t kind_ = kReelixEntryPlayback;
  uint8_t fileFormat_ = 0;
  uint8_t bitDepth_ = 0;
  int32_t channelCountMode_ = kChannelCountOpen;
  ReelixGainEnvelopeListRef envelopes_;
};

using ReelixDeckEntryRef = Ref<ReelixDeckEntry>;

}  // namespace msgkit
