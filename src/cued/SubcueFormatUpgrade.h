// SubcueFormatUpgrade.h — brings subcue data written by older project formats up to the
// form the frame understands, just before it is sent.
#pragma once

#include "db/MixerParameterSubcueData.h"
#include "db/ReelixDeckData.h"
#include "db/SysexSubcueData.h"
#include "msgkit/message/Message.h"

#include <cstdint>

namespace msgkit {

/// What the upgrades need from the project they run in.
class ISubcueUpgradeHost {
 public:
  virtual ~ISubcueUpgradeHost() = default;
  /// Stores `data` (what-code = subcue type) as the data of subcue `subcueId`; 0 or -1.
  [[nodiscard]] virtual int32_t StoreUpgradedSubcueData(int32_t subcueId, const MessageRef& data) = 0;
  /// Regenerates one externals entry through its template: 0 when `entry` was replaced
  /// by a changed result, -1 otherwise.
  [[nodiscard]] virtual int32_t ReprocessExternalsEntry(int32_t subcueId, SysexEntry& entry, bool debugMode) = 0;
};

/// The conversions of one subcue's data for the format of the project being loaded
/// (-1 outside a load, which satisfies none of the format thresholds). Each converts
/// the data in place, stores a changed subcue through the host and logs what it did; a
/// subcue that cannot be stored keeps its old data in the project while the converted
/// data is still sent. A plain object used for one call; loop thread only.
class SubcueFormatUpgrade {
 public:
  SubcueFormatUpgrade(ISubcueUpgradeHost& host, int32_t projectFormat, bool reprocessDebug)
      : host_(host), format_(static_cast<uint32_t>(projectFormat)), reprocessDebug_(reprocessDebug) {}

  /// `stored` is the data Message as read (inflated), to recognise the old entry form.
  void UpgradeMixerSettings(int32_t subcueId, const Message& stored, MixerParameterSubcueData& data);
  void UpgradeExternals(int32_t subcueId, SysexSubcueData& data);
  /// Whether UpgradeExternals regenerates the entries through their templates.
  [[nodiscard]] bool ReprocessesExternals() const;
  /// UpgradeExternals in steps, for entries that may be regenerated elsewhere: the steps
  /// before the templates; the templates here; storing and logging what `reprocessed`
  /// entries changed (which ReprocessExternalsHere does itself).
  void UpgradeExternalsBeforeReprocessing(int32_t subcueId, SysexSubcueData& data);
  void ReprocessExternalsHere(int32_t subcueId, SysexSubcueData& data);
  void FinishReprocessedExternals(int32_t subcueId, const SysexSubcueData& data, uint32_t reprocessed);
  void UpgradeDeck(int32_t subcueId, ReelixDeckData& deck);

  // The single steps, pure: each returns whether it changed anything.
  /// Ambra early-reflection delays in the old unit: nearest int32 of v × 35.676060
  /// (v = -1.0 for a value that is no float).
  [[nodiscard]] static bool ConvertAmbraDelays(MixerParameterSubcueData& data);
  /// Whether `stored` keeps its entries in the old one-field-per-attribute form.
  [[nodiscard]] static bool HasOldEntryForm(const Message& stored);
  /// (Bus, Panoscape, buses, maps) to (Bus, Panoscape, A or B, buses), one entry per
  /// map letter; the Bus Trajectory position and repetition entries move under Set.
  [[nodiscard]] static bool ConvertPanoscapeBuses(MixerParameterSubcueData& data);
  /// EQ filter types 0, 1, 2 to 8, 9, 10.
  [[nodiscard]] static bool ConvertEqFilterTypes(MixerParameterSubcueData& data);
  /// Dynamics times (int32 values) times 6; true when any dynamics-time entry exists.
  [[nodiscard]] static bool ScaleDynamicsTimes(MixerParameterSubcueData& data);
  /// "py_pgroup" and "py_egroup" of every entry's template values plus 1; the counts
  /// of values and of entries changed.
  static void IncrementTemplateGroups(SysexSubcueData& data, uint32_t& values, uint32_t& entries);
  /// PlayNow to Play and RecordNow to Record; true when the mode changed.
  [[nodiscard]] static bool ConvertDeckMode(ReelixDeckData& deck);

 private:
  [[nodiscard]] int32_t StoreMixerSettings(int32_t subcueId, const MixerParameterSubcueData& data,
                                           uint32_t* storedSize);
  [[nodiscard]] int32_t StoreExternals(int32_t subcueId, const SysexSubcueData& data);

  ISubcueUpgradeHost& host_;
  uint32_t format_;  // compared unsigned: -1 (no load) satisfies no threshold
  bool reprocessDebug_;
};

}  // namespace msgkit
