// OrvSupportFileHeader.h — the node of a support file: its expanded size hint.
#pragma once

#include "db/OrvDBObject.h"

#include <cstdint>

namespace msgkit {

/// A support file ("default/sfiles/<id>"; the content lies in the "sfd" child's
/// "filedata"). Keeps dates. Unlike the other kinds, restoring from another kind's
/// Message keeps the common fields, still reads the size hint and returns 0, as stored
/// projects and peers expect. Plain value, one thread at a time.
class OrvSupportFileHeader : public OrvDBObject {
 public:
  OrvSupportFileHeader() = default;
  OrvSupportFileHeader(const OrvSupportFileHeader&) = default;
  OrvSupportFileHeader& operator=(const OrvSupportFileHeader&) = default;

  /// The common fields, then "sf_h" when not 0.
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const override;
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvSupportFileHeaderTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return true; }
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override;
  [[nodiscard]] String ToString() const override;
  [[nodiscard]] const char* GetClassName() const override { return "OrvSupportFileHeader"; }

  /// Bytes of the content before any packing, so a reader can size its buffer.
  [[nodiscard]] uint32_t GetExpandedSizeHint() const { return expandedSizeHint_; }
  void SetExpandedSizeHint(uint32_t bytes) { expandedSizeHint_ = bytes; }

 private:
  uint32_t expandedSizeHint_ = 0;
};

}  // namespace msgkit
