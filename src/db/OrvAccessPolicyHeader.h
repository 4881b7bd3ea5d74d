// OrvAccessPolicyHeader.h — an access policy's node: name, password hash, default flag, priority.
#pragma once

#include "db/OrvDBObject.h"

#include <cstdint>

namespace msgkit {

/// The header of an access policy ("default/policies/<id>"); keeps dates. Its password
/// is held only as a salted hash (PolicyPassword.h); empty means the policy needs
/// none. "aph_pw" carries that hash, never a clear password: a Message that still holds
/// a clear one (older projects) is hashed while it is restored. A client is sent only
/// the mark "aph_haspw" in its place: the header then knows that a password is set but
/// not its form, and writes the mark back so that the server keeps the form it has.
/// Neither ToString nor any log line shows the password field. Plain value, one thread
/// at a time.
class OrvAccessPolicyHeader : public OrvDBObject {
 public:
  OrvAccessPolicyHeader() = default;
  OrvAccessPolicyHeader(const OrvAccessPolicyHeader&) = default;
  OrvAccessPolicyHeader& operator=(const OrvAccessPolicyHeader&) = default;

  /// The common fields, then "aph_pw" (the hash) when set, else "aph_haspw" when only
  /// the mark is known, "aph_df" when true and "aph_pr" when not 0.
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const override;
  /// Missing fields give no password, false and 0; "aph_haspw" true without "aph_pw"
  /// gives a password whose form is unknown here. -1 (logged) when a clear password
  /// cannot be hashed: the header then holds a hash that no password matches.
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvAccessPolicyHeaderTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return true; }
  /// Equal common fields, stored password forms, flags and priorities.
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override;
  /// Adds " applyByDefault=<0|1> priority=<%f>"; never the password.
  [[nodiscard]] String ToString() const override;
  [[nodiscard]] const char* GetClassName() const override { return "OrvAccessPolicyHeader"; }

  /// Hashes `password` under a fresh salt (empty: no password). -1 (unchanged) on failure.
  /// Slow by design (PolicyPassword.h): never on a GUI thread.
  [[nodiscard]] int32_t SetPassword(const String& password);
  /// Takes a stored form as it is; -1 (unchanged) for text that is not one.
  [[nodiscard]] int32_t SetPasswordHash(const String& storedForm);
  [[nodiscard]] bool HasPassword() const { return passwordHash_.Length() > 0 || passwordMarked_; }
  /// True when a password is set whose stored form this header was not given.
  [[nodiscard]] bool HasOnlyPasswordMark() const { return passwordHash_.Length() == 0 && passwordMarked_; }
  /// The stored form: what a remembered comparison text is compared with; empty when
  /// only the mark is known.
  [[nodiscard]] const String& GetPasswordComparisonText() const { return passwordHash_; }
  /// True when `password` opens the policy: it has none, or the password hashes to it.
  /// Always false when only the mark is known.
  [[nodiscard]] bool IsPasswordCorrect(const String& password) const;

  [[nodiscard]] bool IsAppliedByDefault() const { return applyByDefault_; }
  void SetAppliedByDefault(bool apply) { applyByDefault_ = apply; }
  [[nodiscard]] float GetPriority() const { return priority_; }
  void SetPriority(float priority) { priority_ = priority; }

 private:
  String passwordHash_;
  bool passwordMarked_ = false;
  bool applyByDefault_ = false;
  float priority_ = 0.0f;
};

}  // namespace msgkit
