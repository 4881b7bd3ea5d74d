// OrvSubcueTypeData.h — what a capture of a subcue type takes: control-point sets and index choices.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IndexRangeSet.h"
#include "db/OrvDBObject.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit {

/// The indices one index type of a capture takes: those of an index set, or the ones
/// chosen by hand.
struct IndexSelection {
  int32_t indexSetId = -1;      // the OrvChannelSet to take indices from
  IndexRangeSet manualIndices;  // the indices chosen by hand
  bool usesIndexSet = false;    // true: the index set's indices; false: the manual ones
};

/// The "stdata" child of a subcue type ("default/stypes/<id>/stdata"); keeps no dates.
/// Holds the ids of the control-point sets a capture takes and, per index type (an
/// address such as the inputs), its index selection. The "cps_cs" field names are the
/// index types' zero-based text forms through the process-wide translator, so both
/// sides need the same translator. Plain value, one thread at a time.
class OrvSubcueTypeData : public OrvDBObject {
 public:
  using IndexSelections = Hashtable<ControlPointAddress, IndexSelection>;

  OrvSubcueTypeData() : selections_(7) {}
  OrvSubcueTypeData(const OrvSubcueTypeData&) = default;
  OrvSubcueTypeData& operator=(const OrvSubcueTypeData&) = default;

  /// The common fields, one "cps_ps" per id, then the "cps_cs" sub-Message (always).
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const override;
  /// Entries of "cps_cs" whose name is no address, or whose value is no Message, are
  /// skipped.
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvSubcueTypeDataTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return false; }
  /// The uses-index-set flags take no part.
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override;
  [[nodiscard]] const char* GetClassName() const override { return "OrvSubcueTypeData"; }

  /// Ids of OrvParameterSet objects, in capture order.
  [[nodiscard]] Queue<int32_t>& GetControlPointSetIDs() { return controlPointSetIds_; }
  [[nodiscard]] const Queue<int32_t>& GetControlPointSetIDs() const { return controlPointSetIds_; }
  [[nodiscard]] IndexSelections& GetIndexSelections() { return selections_; }
  [[nodiscard]] const IndexSelections& GetIndexSelections() const { return selections_; }

 private:
  Queue<int32_t> controlPointSetIds_;
  IndexSelections selections_;
};

}  // namespace msgkit
