// OrvSubcueTypeHeader.h — a subcue type (capture template): category and display order.
#pragma once

#include "db/OrvDBObject.h"

#include <cstdint>

namespace msgkit {

/// A subcue type ("default/stypes/<id>"); keeps dates. What a capture of the type takes
/// lies in its "stdata" child (OrvSubcueTypeData). Plain value, one thread at a time.
class OrvSubcueTypeHeader : public OrvDBObject {
 public:
  OrvSubcueTypeHeader() = default;
  OrvSubcueTypeHeader(const OrvSubcueTypeHeader&) = default;
  OrvSubcueTypeHeader& operator=(const OrvSubcueTypeHeader&) = default;

  /// The common fields, then "sth_cat" when not empty and "sth_dow" when not 0.
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const override;
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvSubcueTypeHeaderTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return true; }
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override;
  [[nodiscard]] String ToString() const override;
  [[nodiscard]] const char* GetClassName() const override { return "OrvSubcueTypeHeader"; }

  [[nodiscard]] const String& GetCategory() const { return category_; }
  void SetCategory(const String& category) { category_ = category; }
  /// Sort weight of the type in the tables.
  [[nodiscard]] float GetDisplayOrder() const { return displayOrder_; }
  void SetDisplayOrder(float order) { displayOrder_ = order; }

 private:
  String category_;
  float displayOrder_ = 0.0f;
};

}  // namespace msgkit
