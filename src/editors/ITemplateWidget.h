// ITemplateWidget.h — what every control a script template creates offers the externals editor.
#pragma once

#include <cstdint>

namespace msgkit {

class Message;
class String;

/// The last base of every template control: its value written into and read from a
/// GUI Message, and that value's type code.
class ITemplateWidget {
 public:
  virtual ~ITemplateWidget() = default;

  /// Appends the value under `name`; the append's status (0, or -1 when `name` holds
  /// another type or memory runs out).
  [[nodiscard]] virtual int32_t WriteValueToMessage(Message& message, const String& name) = 0;
  /// Takes value `index` of `name`: 0, or -1 (control unchanged) when there is no such
  /// value of the control's type.
  [[nodiscard]] virtual int32_t ReadValueFromMessage(const Message& message, const String& name, uint32_t index) = 0;
  /// The Message type code of the value.
  [[nodiscard]] virtual uint32_t GetValueTypeCode() const = 0;

  /// Only persistent controls are stored and loaded; "temporary" ones are not.
  [[nodiscard]] bool IsPersistent() const { return persistent_ != 0; }
  void SetPersistent(bool persistent) { persistent_ = persistent ? 1 : 0; }

 private:
  int32_t persistent_ = 1;
};

}  // namespace msgkit
