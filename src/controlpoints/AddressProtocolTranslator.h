// AddressProtocolTranslator.h — the interface that turns address components into names and back.
#pragma once

#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

class ControlPointAddress;

/// Knows the text names of address component codes. Concrete translators supply the
/// two look-ups; the address text form is built on them here and shared by all. A
/// translator holds no state that changes after construction, so any thread may use it.
class IAddressProtocolTranslator {
 public:
  virtual ~IAddressProtocolTranslator() = default;

  /// 0 and the name when `code` has one; -1 (`outName` untouched) otherwise.
  [[nodiscard]] virtual int32_t GetComponentName(int16_t code, String& outName) const = 0;
  /// 0 and the code when `name` is known; -1 (`outCode` untouched) otherwise.
  [[nodiscard]] virtual int32_t GetComponentCode(const String& name, int16_t& outCode) const = 0;

  /// Components up to the last non-zero one, each its name or its signed number (plus 1
  /// when `oneBased`, also for an unnamed negative code), joined by single spaces. The
  /// all-zero address gives the empty text. -1 only when `out` cannot grow.
  [[nodiscard]] virtual int32_t AddressToString(String& out, bool oneBased,
                                                const ControlPointAddress& address) const;
  /// Splits `text` at runs of commas, spaces and tabs; each of the first eight tokens is
  /// a name or begins with a digit or '-' (its leading digits, minus 1 when `oneBased`,
  /// truncated to 16 bits). 0 with `out` set; -1 with `out` untouched for any other token.
  [[nodiscard]] virtual int32_t StringToAddress(const String& text, bool oneBased,
                                                ControlPointAddress& out) const;

 protected:
  IAddressProtocolTranslator() = default;
  IAddressProtocolTranslator(const IAddressProtocolTranslator&) = default;
  IAddressProtocolTranslator& operator=(const IAddressProtocolTranslator&) = default;
};

/// Knows no names: every component prints and parses as a number.
class NullAddressProtocolTranslator final : public IAddressProtocolTranslator {
 public:
  [[nodiscard]] int32_t GetComponentName(int16_t, String&) const override { return -1; }
  [[nodiscard]] int32_t GetComponentCode(const String&, int16_t&) const override { return -1; }
};

/// The process-wide translator: the null translator until start-up code installs another.
[[nodiscard]] const IAddressProtocolTranslator& GetAddressProtocolTranslator();
/// Installs `translator` (null restores the null translator). Call once at start-up,
/// before other threads print or parse addresses; the translator must live until exit.
void SetAddressProtocolTranslator(const IAddressProtocolTranslator* translator);
/// The static null translator.
[[nodiscard]] const IAddressProtocolTranslator& GetNullAddressProtocolTranslator();

/// Reads a decimal number the way the text forms do: an optional '-' and the leading
/// digits, anything after them ignored; the value wraps in 32 bits, as the caller
/// truncates it further. "" and "-" read as 0.
[[nodiscard]] int32_t ParseLeadingDecimal(const char* text);

}  // namespace msgkit
