// OrvChatEntry.h — one chat line an operator sent to the others.
#pragma once

#include "db/OrvDBObject.h"

#include <cstdint>

namespace msgkit {

/// A chat line (under "chat"): the sender's user name is the object's name, the text
/// its comment, the creation time the time of the line; keeps dates. The sender's IPv4
/// address is archived as "ce_ip" ahead of the common fields. Plain value, one thread
/// at a time. Restore fails (-1, unchanged) only for another kind's what-code.
class OrvChatEntry : public OrvDBObject {
 public:
  OrvChatEntry() = default;
  OrvChatEntry(uint32_t sourceAddress, const String& userName, const String& text);
  OrvChatEntry(const OrvChatEntry&) = default;
  OrvChatEntry& operator=(const OrvChatEntry&) = default;

  /// "ce_ip" first when the address is not 0, then the common fields.
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const override;
  /// A missing "ce_ip" gives 0.
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvChatEntryTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return true; }
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override;
  /// The common text, then " sourceip=a.b.c.d".
  [[nodiscard]] String ToString() const override;
  [[nodiscard]] const char* GetClassName() const override { return "OrvChatEntry"; }

  /// IPv4 address of the sender's machine; 0 = unknown.
  [[nodiscard]] uint32_t GetSourceAddress() const { return sourceAddress_; }
  void SetSourceAddress(uint32_t address) { sourceAddress_ = address; }

 private:
  uint32_t sourceAddress_ = 0;
};

}  // namespace msgkit
