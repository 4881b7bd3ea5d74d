// OrvChannelSet.h — an index set: one index type with its default and allowed indices.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IndexRangeSet.h"
#include "db/OrvDBObject.h"

#include <cstdint>

namespace msgkit {

/// An index set ("default/csets/<id>"; the tables call it "Index Set"); keeps dates.
/// Names an index type (an address such as the inputs) and two index lists of it: the
/// indices chosen by default and those that may be chosen (empty lists mean all).
/// Plain value, one thread at a time.
class OrvChannelSet : public OrvDBObject {
 public:
  /// Index type: first component -1, the rest 0.
  OrvChannelSet() : indexType_(-1) {}
  OrvChannelSet(const OrvChannelSet&) = default;
  OrvChannelSet& operator=(const OrvChannelSet&) = default;

  /// The common fields, then "cs_cat" (a list address set archive holding the index
  /// type), "cs_allow" and "cs_ranges"; -1 on any failure.
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const override;
  /// A missing or empty "cs_cat" gives the default index type.
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvChannelSetTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return true; }
  /// Index types compare by their eight components (not the flag byte).
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override;
  [[nodiscard]] String ToString() const override;
  [[nodiscard]] const char* GetClassName() const override { return "OrvChannelSet"; }

  [[nodiscard]] IndexRangeSet& GetDefaultIndices() { return defaultIndices_; }
  [[nodiscard]] const IndexRangeSet& GetDefaultIndices() const { return defaultIndices_; }
  [[nodiscard]] IndexRangeSet& GetAllowedIndices() { return allowedIndices_; }
  [[nodiscard]] const IndexRangeSet& GetAllowedIndices() const { return allowedIndices_; }
  [[nodiscard]] const ControlPointAddress& GetIndexType() const { return indexType_; }
  void SetIndexType(const ControlPointAddress& address) { indexType_ = address; }

 private:
  IndexRangeSet defaultIndices_;
  IndexRangeSet allowedIndices_;
  ControlPointAddress indexType_;
};

}  // namespace msgkit
