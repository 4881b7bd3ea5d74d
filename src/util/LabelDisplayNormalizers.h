// LabelDisplayNormalizers.h — display text of indices, counts, byte sizes, track numbers, name codes, IPv4 addresses and points.
#pragma once

#include "controlpoints/IControlPointValueNormalizer.h"
#include "msgkit/util/String.h"
#include "util/StringControlPointValueNormalizer.h"

#include <cstdint>

namespace msgkit {

/// A zero-based int32 index shown one-based ("1" for 0; "" for negative indices and
/// other types); typed "n" reads n - 1, empty text -1.
class IndexDisplayNormalizer : public IControlPointValueNormalizer {
 public:
  IndexDisplayNormalizer() = default;

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;
};

/// A float with a fixed number of decimals ("%.02f"); other types print as -1.0.
/// Display only: Denormalize gives unset.
class NDigitFloatDisplayNormalizer : public IControlPointValueNormalizer {
 public:
  explicit NDigitFloatDisplayNormalizer(uint32_t decimals);

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;

  [[nodiscard]] uint32_t GetDecimals() const { return decimals_; }
  [[nodiscard]] const String& GetFormat() const { return format_; }

 private:
  uint32_t decimals_;
  String format_;
};

/// An int32 byte count in megabytes with one decimal cut off («1.5MB»); "" for other
/// types. Display only.
class ShowMegabytesDisplayNormalizer : public IControlPointValueNormalizer {
 public:
  ShowMegabytesDisplayNormalizer() = default;

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;
};

/// A playback track number: the low byte the zero-based track, the rest a sub-number,
/// shown "4" or "4.2" ("0" for negative numbers); typed text is clamped to tracks 1..64
/// and sub-numbers 0..63 ("0" reads -1).
class TapxTrackStringNormalizer : public IControlPointValueNormalizer {
 public:
  TapxTrackStringNormalizer() = default;

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;
};

/// A control-point name code (the low 16 bits of an int32) shown by its name through
/// the process-wide address translator ("Input" for -114); typed names read back as
/// their code, ignoring case. Unknown codes and names give unset.
class CategoryControlPointValueNormalizer : public IControlPointValueNormalizer {
 public:
  CategoryControlPointValueNormalizer() = default;

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;
};

/// An int32 IPv4 address as «10.0.0.7»; typed text may separate the numbers by blanks.
class IPAddressNormalizer : public IControlPointValueNormalizer {
 public:
  IPAddressNormalizer() = default;

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;
};

/// A point as «1.5, -2»; typed "x, y" or "x y" (a missing y is 0); empty text reads
/// as unset.
class PointStringNormalizer : public IControlPointValueNormalizer {
 public:
  PointStringNormalizer() = default;

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;
};

/// A float repetition count with two decimals; negative counts show "Infinite", and
/// typed text with an "f" anywhere ("inf", "forever", "off") reads -1.0; otherwise
/// clamped to -1 .. 1000.
class RepetitionsDisplayNormalizer : public StringControlPointValueNormalizer {
 public:
  RepetitionsDisplayNormalizer();

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& value) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& text) const override;
};

// Shared instances, non-counting handles; null only when memory runs out.
[[nodiscard]] ControlPointValueNormalizerRef GetIndexDisplayNormalizer();
[[nodiscard]] ControlPointValueNormalizerRef GetShowMegabytesDisplayNormalizer();
/// The instance for a decimal count, made on first request and kept in a table; a
/// counting handle, null when memory runs out (logged).
[[nodiscard]] ControlPointValueNormalizerRef GetNDigitFloatDisplayNormalizer(uint32_t decimals);
/// GetNDigitFloatDisplayNormalizer(0).
[[nodiscard]] ControlPointValueNormalizerRef GetWholeNumberDisplayNormalizer();

}  // namespace msgkit
