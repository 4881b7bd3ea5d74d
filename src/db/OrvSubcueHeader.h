// OrvSubcueHeader.h — the node of a subcue: its content type and type text.
#pragma once

#include "db/OrvDBObject.h"

#include <cstdint>

namespace msgkit {

/// Content types of a subcue: which data kind its "scd" child holds.
constexpr int32_t kSubcueTypeMixerSettings = 0;  // 'dbon'
constexpr int32_t kSubcueTypeExternals = 1;      // 'dbou'
constexpr int32_t kSubcueTypeSyncMap = 2;        // 'dbov'
constexpr int32_t kSubcueTypePlaybackDeck = 3;   // 'dbow'

/// True for the content types built on an auto-select state (mixer settings, playback deck).
[[nodiscard]] bool IsAutoSelectSubcueType(int32_t subcueType);

/// A subcue ("default/subcues/<id>"); keeps dates. The type says which data kind the
/// "scd" child holds; the type text is the subcue type a capture used. Plain value.
class OrvSubcueHeader : public OrvDBObject {
 public:
  OrvSubcueHeader() = default;
  OrvSubcueHeader(const OrvSubcueHeader&) = default;
  OrvSubcueHeader& operator=(const OrvSubcueHeader&) = default;

  /// The common fields, then "sc_type" when not 0 and "sc_tstr" when not empty.
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const override;
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvSubcueHeaderTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return true; }
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override;
  [[nodiscard]] String ToString() const override;
  [[nodiscard]] const char* GetClassName() const override { return "OrvSubcueHeader"; }

  [[nodiscard]] int32_t GetSubcueType() const { return type_; }
  void SetSubcueType(int32_t type) { type_ = type; }
  [[nodiscard]] const String& GetTypeText() const { return typeText_; }
  void SetTypeText(const String& text) { typeText_ = text; }

 private:
  int32_t type_ = kSubcueTypeMixerSettings;
  String typeText_;
};

}  // namespace msgkit
