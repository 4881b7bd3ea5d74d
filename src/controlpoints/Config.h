// Config.h — the control-point mapping configuration: single, double and value-range mappings per address.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/IWildcardLookup.h"
#include "controlpoints/IndexRangeSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/system/ProcessMutex.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

/// Index range sets of one component mapped to descriptive Messages, in insertion
/// order. Counted; shared like DoubleMapping.
class DoubleValueRangeMapping : public RefCountable, public Hashtable<IndexRangeSet, MessageRef> {
 public:
  DoubleValueRangeMapping() = default;
  DoubleValueRangeMapping(const DoubleValueRangeMapping&) = delete;
  DoubleValueRangeMapping& operator=(const DoubleValueRangeMapping&) = delete;

  /// Writes "DoubleValueRangeMapping: [((<set>): <message>) …]" to standard output.
  void PrintToStream() const;
};

using DoubleValueRangeMappingRef = Ref<DoubleValueRangeMapping>;

/// How the control points of one frame configuration relate: per key address a single
/// mapping (the indices a wildcard stands for), a double mapping, and value-range
/// Messages. Counted and held by `Ref`; the payload of configuration values. Built once
/// (put operations, or a restore), then only read, and shared read-only. Failures are
/// -1 or empty references; look-ups of absent addresses give empty results.
class Config : public RefCountable, public IWildcardLookup {
 public:
  using SingleTable = Hashtable<ControlPointAddress, IndexRangeSet>;
  using DoubleTable = Hashtable<ControlPointAddress, DoubleMappingRef>;
  using SingleValueRangeTable = Hashtable<ControlPointAddress, MessageRef>;
  using DoubleValueRangeTable = Hashtable<ControlPointAddress, DoubleValueRangeMappingRef>;

  Config() = default;
  ~Config() override;
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  // Each put stores under the address, replacing an earlier entry; -1 when the table
  // cannot grow.
  [[nodiscard]] int32_t PutSingleMapping(const ControlPointAddress& address, const IndexRangeSet& set);
  [[nodiscard]] int32_t PutDoubleMapping(const ControlPointAddress& address, const DoubleMappingRef& mapping);
  [[nodiscard]] int32_t PutSingleValueRangeMapping(const ControlPointAddress& address, const MessageRef& message);
  [[nodiscard]] int32_t PutDoubleValueRangeMapping(const ControlPointAddress& address,
                                                   const DoubleValueRangeMappingRef& mapping);

  [[nodiscard]] Ref<IndexRangeSet> GetSingleMapping(const ControlPointAddress& address) const override;
  [[nodiscard]] Ref<DoubleMapping> GetDoubleMappings(const ControlPointAddress& address) const override;
  /// Copies the double mapping into `out`; -1 (out unchanged) when there is none.
  [[nodiscard]] int32_t GetDoubleMapping(const ControlPointAddress& address, DoubleMappingRef& out) const;
  [[nodiscard]] DoubleValueRangeMappingRef GetValueRangeMapping(const ControlPointAddress& address) const;
  [[nodiscard]] MessageRef GetSingleValueRangeMapping(const ControlPointAddress& address) const;
  /// The stored set or reference itself, or null.
  [[nodiscard]] const IndexRangeSet* GetSingleMappingPointer(const ControlPointAddress& address) const {
    return singles_.GetValuePointer(address);
  }
  [[nodiscard]] const DoubleMappingRef* GetDoubleMappingPointer(const ControlPointAddress& address) const {
    return doubles_.GetValuePointer(address);
  }

  [[nodiscard]] const SingleTable& GetSingleMappings() const { return singles_; }
  [[nodiscard]] const DoubleTable& GetDoubleMappingTable() const { return doubles_; }
  [[nodiscard]] const SingleValueRangeTable& GetSingleValueRangeMappings() const { return singleValueRanges_; }
  [[nodiscard]] const DoubleValueRangeTable& GetDoubleValueRangeMappings() const { return doubleValueRanges_; }

  /// Appends the sub-Messages "single", "double", "singlevr" and "doublevr" (always all
  /// four), keyed by address texts (zero-based, process-wide translator), pairs of the
  /// double kinds numbered "f0"/"t0", "f1"/"t1" …. -1 at the first failure (what was
  /// added stays).
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const;
  /// Empties the tables, then loads what the archive holds; names that are no address
  /// text and fields that do not read are skipped, a missing sub-Message leaves its
  /// table empty, and pair numbering stops at the first gap. Always 0.
  [[nodiscard]] int32_t RestoreFromMessage(const Message& archive);
  /// RestoreFromMessage, keeping `archive` as the form this configuration flattens as,
  /// so a received configuration is passed on byte for byte. Null: -1.
  [[nodiscard]] int32_t RestoreFromArchive(const MessageRef& archive);

  /// The archive this configuration travels as inside a value: saved once, at the first
  /// request (or the archive it was restored from), and reused until the configuration
  /// changes, so a value's measured size and written bytes always agree. When the save
  /// fails (logged) the partial archive, or an empty Message, is kept and `*outFailed`
  /// is set.
  [[nodiscard]] MessageRef GetFlattenArchive(bool* outFailed = nullptr) const;

  /// Writes the four tables to standard output.
  void PrintToStream() const;
  /// Merges overlapping ranges of every single mapping and normalises every double one.
  void MergeRanges();

 private:
  void ForgetFlattenArchive();

  SingleTable singles_;
  DoubleTable doubles_;
  SingleValueRangeTable singleValueRanges_;
  DoubleValueRangeTable doubleValueRanges_;

  mutable ProcessMutex archiveMutex_;
  mutable MessageRef flattenArchive_;
  mutable bool flattenArchiveFailed_ = false;
};

using ConfigRef = Ref<Config>;

}  // namespace msgkit
