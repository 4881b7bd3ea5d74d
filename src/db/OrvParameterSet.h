// OrvParameterSet.h — a control-point set: an ordered list of address patterns.
#pragma once

#include "controlpoints/IWildcardLookup.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "db/OrvDBObject.h"
#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit {

/// A control-point set ("default/psets/<id>"); keeps dates. An ordered list of address
/// patterns, each an indexed block address set that may hold wildcard components; a
/// capture takes its control points from such sets. Plain value, one thread at a time.
class OrvParameterSet : public OrvDBObject {
 public:
  OrvParameterSet() = default;
  OrvParameterSet(const OrvParameterSet&) = default;
  OrvParameterSet& operator=(const OrvParameterSet&) = default;

  /// The common fields, then one "ps_sets" archive per set, in order.
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const override;
  /// A "ps_sets" value that is no indexed block archive is skipped.
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvParameterSetTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return true; }
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override;
  /// Adds " contents=[<GetContentsText>]".
  [[nodiscard]] String ToString() const override;
  [[nodiscard]] const char* GetClassName() const override { return "OrvParameterSet"; }

  [[nodiscard]] Queue<IndexedBlockAddressSet>& GetContents() { return contents_; }
  [[nodiscard]] const Queue<IndexedBlockAddressSet>& GetContents() const { return contents_; }
  /// "(<set>)" per set in its one-based text form, joined by single spaces.
  [[nodiscard]] String GetContentsText() const;
  /// True when every wildcard of every set counts a dimension for which `lookup` has a
  /// single or a double mapping; false for a set whose pattern has no dimension list.
  [[nodiscard]] bool CanResolveWildcards(const IWildcardLookup& lookup) const;

 private:
  Queue<IndexedBlockAddressSet> contents_;
};

}  // namespace msgkit
