// SubcueDataSender.h — a subcue's data as frame sysexes for the cue engine: mixer
// settings, externals, sync maps and playback decks.
#pragma once

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IndexRangeSet.h"
#include "cued/MixerSubcueSysexCache.h"
#include "cued/SubcueFormatUpgrade.h"
#include "db/MixerParameterSubcueData.h"
#include "db/ReelixDeckData.h"
#include "db/SyncMapData.h"
#include "db/SysexSubcueData.h"
#include "support/SysexWriter.h"
#include "support/TargetDSPSet.h"

#include <cstdint>
#include <memory>

namespace msgkit {

class Zeb9CueProjectSession;

/// A mixer-settings 0x11/105 sysex is finished once it holds more than this many bytes,
/// so that none overflows the frame's receive buffer.
constexpr uint32_t kMaxSubcueEntrySysexBytes = 1011;

/// Sends one subcue's data to the session's current targets through `sender`, after
/// bringing it up to the current format (which may store it back), and keeps the
/// precomputed "__wf" and "__as" fields of the stored data for the frame engine
/// simulator. Made for one call by the frame session; loop thread only. Unreadable
/// data sends nothing; entries that do not convert are skipped one by one. With a
/// cache, mixer settings sent before in the same bytes are not read and encoded again.
/// The static encoders return 0, or -1 when a sysex could not be built or sent.
class SubcueDataSender : private ISubcueUpgradeHost {
 public:
  SubcueDataSender(Zeb9CueProjectSession& session, ISysexSender& sender, MixerSubcueSysexCache* cache = nullptr)
      : session_(session), sender_(sender), cache_(cache) {}

  /// `data` is the subcue's data Message (maybe deflated), null when the subcue was removed.
  /// False when the engine does not get the subcue: data that does not inflate or read
  /// as its kind (nothing is sent), or of no kind the engine takes.
  [[nodiscard]] bool Send(int32_t subcueId, const MessageRef& data);
  /// True for the data what-codes Send turns into a subcue of the cue engine; data of any
  /// other code (or none) leaves the engine without that subcue.
  [[nodiscard]] static bool SendsDataOfType(uint32_t what);

  /// [number of values:2], then per range one index [i:2] or a range [first | 0x2000:2]
  /// [last:2] (a range counts two values).
  [[nodiscard]] static int32_t AppendIndexList(SysexWriter& writer, const IndexRangeSet& set);
  /// Hours, minutes, seconds and frames of a count of 30 fps frames, one byte each.
  [[nodiscard]] static int32_t AppendFrameTime(SysexWriter& writer, int32_t frames);
  /// Counted wait, counted fade and the frame value (int32 and int64 counted, string
  /// with its length, Message deflated and split). Nothing for an unset value; nothing,
  /// logged, for another type.
  [[nodiscard]] static int32_t PutValueTargetIntoSysex(uint32_t waitMillis, const ControlPointValue& value,
                                                       SysexWriter& writer, uint32_t fadeMillis);

  [[nodiscard]] static int32_t SendRemoval(ISysexSender& sender, const TargetDSPSet& targets, int32_t subcueId);
  /// One 0x11/104 header with the entry counts per layout class, then the entries in
  /// 0x11/105 sysexes of about 1 KB each.
  [[nodiscard]] static int32_t SendMixerSettings(ISysexSender& sender, const TargetDSPSet& targets, int32_t subcueId,
                                                 const MixerParameterSubcueData& data);
  /// SendMixerSettings in its two steps: the entries' bytes, then the sysexes of them.
  [[nodiscard]] static int32_t EncodeMixerEntries(const MixerParameterSubcueData& data, EncodedMixerEntries& out);
  [[nodiscard]] static int32_t SendEncodedMixerSettings(ISysexSender& sender, const TargetDSPSet& targets,
                                                        int32_t subcueId, const EncodedMixerEntries& encoded);
  /// 0x11/4, then one 0x11/70 per enabled entry that holds bytes.
  [[nodiscard]] static int32_t SendExternals(ISysexSender& sender, const TargetDSPSet& targets, int32_t subcueId,
                                             const SysexSubcueData& data);
  /// One 0x11/101 with every enabled entry.
  [[nodiscard]] static int32_t SendSyncMap(ISysexSender& sender, const TargetDSPSet& targets, int32_t subcueId,
                                           const SyncMapData& data);

 private:
  [[nodiscard]] int32_t StoreUpgradedSubcueData(int32_t subcueId, const MessageRef& data) override;
  [[nodiscard]] int32_t ReprocessExternalsEntry(int32_t subcueId, SysexEntry& entry, bool debugMode) override;

  [[nodiscard]] bool SendMixerSubcue(int32_t subcueId, const MessageRef& data);
  [[nodiscard]] bool SendExternalsSubcue(int32_t subcueId, const MessageRef& data);
  /// Regenerates the entries on the template thread, then stores and sends them from the
  /// loop; false when that cannot be arranged (nothing done).
  [[nodiscard]] bool SendExternalsAfterTemplates(int32_t subcueId, const std::shared_ptr<SysexSubcueData>& data);
  [[nodiscard]] bool SendSyncMapSubcue(int32_t subcueId, const MessageRef& data);
  [[nodiscard]] bool SendDeckSubcue(int32_t subcueId, const MessageRef& data);
  /// Adds "__wf" (and "__as") to the stored data when the frame engine simulator is a
  /// target; `deck` replaces "__as" by the deck's selections. True when `sent` is the
  /// stored data and already held what the simulator needs (nothing was changed).
  bool AddPrecomputedFields(int32_t subcueId, const Message& sent, const MixerParameterSubcueData& mixer,
                            const ReelixDeckData* deck);
  /// Whether the data node of the subcue holds `data` itself.
  [[nodiscard]] bool IsStoredData(int32_t subcueId, const Message& data) const;
  [[nodiscard]] String DataPath(int32_t subcueId) const;
  [[nodiscard]] SubcueFormatUpgrade MakeUpgrade();

  Zeb9CueProjectSession& session_;
  ISysexSender& sender_;
  MixerSubcueSysexCache* cache_;
  TargetDSPSet targets_;
  bool storedUpgrade_ = false;  // the format upgrade stored the data it read
};

}  // namespace msgkit
