// PanoscapeGridSpacing.h — the major and minor line counts of a Panoscape map grid.
#pragma once

#include <QString>

#include <cstdint>

namespace msgkit {

class Message;

/// Four bytes: X (radial) divisions and subdivisions, then Y (concentric) divisions and
/// subdivisions; 20, 5, 20, 5 by default. Plain value.
class PanoscapeGridSpacing {
 public:
  static constexpr uint32_t kNumValues = 4;
  static constexpr uint8_t kDefaultDivisions = 20;
  static constexpr uint8_t kDefaultSubdivisions = 5;

  PanoscapeGridSpacing() = default;
  PanoscapeGridSpacing(uint8_t xDivisions, uint8_t xSubdivisions, uint8_t yDivisions, uint8_t ySubdivisions)
      : values_{xDivisions, xSubdivisions, yDivisions, ySubdivisions} {}

  [[nodiscard]] bool operator==(const PanoscapeGridSpacing& other) const = default;

  [[nodiscard]] uint8_t XDivisions() const { return values_[0]; }
  [[nodiscard]] uint8_t XSubdivisions() const { return values_[1]; }
  [[nodiscard]] uint8_t YDivisions() const { return values_[2]; }
  [[nodiscard]] uint8_t YSubdivisions() const { return values_[3]; }
  /// Value 0..3 in the order above; an index past 3 reads as 0.
  [[nodiscard]] uint8_t operator[](uint32_t index) const { return index < kNumValues ? values_[index] : 0; }
  /// Ignored for an index past 3.
  void Set(uint32_t index, uint8_t value) {
    if (index < kNumValues) values_[index] = value;
  }

  /// Minor line counts: divisions times subdivisions.
  [[nodiscard]] uint32_t XLineCount() const { return uint32_t(values_[0]) * values_[1]; }
  [[nodiscard]] uint32_t YLineCount() const { return uint32_t(values_[2]) * values_[3]; }

  /// The Y axis takes the X axis's values.
  void MakeDual() {
    values_[2] = values_[0];
    values_[3] = values_[1];
  }

  /// Adds the four values as BYTE values under `keyName` + "_gs"; -1 when an add fails
  /// (the rest are not added), else 0.
  [[nodiscard]] int32_t SaveToMessage(Message& message, const char* keyName) const;
  /// Reads value i of that field into byte i; a missing value leaves its byte as it was.
  void RestoreFromMessage(const Message& message, const char* keyName);
  /// "20, 5, 20, 5".
  [[nodiscard]] QString ToString() const;

 private:
  uint8_t values_[kNumValues] = {kDefaultDivisions, kDefaultSubdivisions, kDefaultDivisions, kDefaultSubdivisions};
};

}  // namespace msgkit
