// OrvAccessPolicyHeader.cpp — archive, restore and password checks of access-policy headers.
#include "db/OrvAccessPolicyHeader.h"

#include "db/OrvDBObjectInternal.h"
#include "db/PolicyPassword.h"
#include "msgkit/util/Log.h"

namespace msgkit {

namespace {

// Saving and restoring share these names. After renaming one, archives already written restore
// that field as missing: a password stored under the old aph_pw would read as no password.
constexpr const char* kPasswordField = "aph_pw";
constexpr const char* kHasPasswordField = "aph_haspw";
constexpr const char* kApplyByDefaultField = "aph_df";
constexpr const char* kPriorityField = "aph_pr";

// A well-formed hash whose value no password reaches: what a header holds when the
// clear password it was given could not be hashed.
constexpr const char* kUnmatchableForm =
    "pbkdf2-sha256$1$00000000000000000000000000000000$"
    "0000000000000000000000000000000000000000000000000000000000000000";

}  // namespace

int32_t OrvAccessPolicyHeader::SaveToMessage(Message& archive) const {
  if (OrvDBObject::SaveToMessage(archive) != 0) return -1;
  if (passwordHash_.Length() > 0 && archive.AppendString(kPasswordField, passwordHash_) != 0) return -1;
  // At most one of the two password fields is written, as the mark counts only while the hash is
  // empty. Dropping it here would turn a header that knows only the mark into one without a
  // password after a round trip.
  if (HasOnlyPasswordMark() && archive.AppendBool(kHasPasswordField, true) != 0) return -1;
  if (applyByDefault_ && archive.AppendBool(kApplyByDefaultField, true) != 0) return -1;
  if (priority_ != 0.0f && archive.AppendFloat(kPriorityField, priority_) != 0) return -1;
  return 0;
}

int32_t OrvAccessPolicyHeader::SetFromMessage(const Message& archive) {
  if (OrvDBObject::SetFromMessage(archive) != 0) return -1;
  // These locals hold the values of missing fields and then overwrite the members, so an object
  // that is restored twice keeps no flag or priority from the first Message.
  bool apply = false;
  float priority = 0.0f;
  (void)archive.ReadBool(kApplyByDefaultField, apply);
  (void)archive.ReadFloat(kPriorityField, priority);
  applyByDefault_ = apply;
  priority_ = priority;

  bool marked = false;
  (void)archive.ReadBool(kHasPasswordField, marked);
  String stored;
  (void)archive.ReadString(kPasswordField, stored);
  // A stored form outranks the mark: a Message with both aph_haspw true and a non-empty aph_pw
  // leaves passwordMarked_ false.
  passwordMarked_ = marked && stored.Length() == 0;
  // Text already in hashed form is taken as it is. Hashing it again would make the real password
  // fail in IsPasswordCorrect.
  if (stored.Length() == 0 || IsPolicyPasswordHash(stored)) {
    passwordHash_.SwapContents(stored);
    return 0;
  }
  // A clear password from an older project: keep only its hash.
  String hashed;
  const int32_t status = HashPolicyPassword(stored, hashed);
  if (status != 0) {
    (void)WriteLogLine(kLogError, "OrvAccessPolicyHeader:  policy [%s] password could not be hashed; locked\n",
                       GetName().Cstr());
    // The hash must not stay empty here: the mark is false at this point, so IsPasswordCorrect
    // would accept every password. Despite the -1, the common fields, the flag and the priority
    // have already been taken from the Message.
    passwordHash_ = kUnmatchableForm;
    return -1;
  }
  passwordHash_.SwapContents(hashed);
  return 0;
}

bool OrvAccessPolicyHeader::IsEqualTo(const OrvDBObject& other) const {
  const OrvAccessPolicyHeader* header = dynamic_cast<const OrvAccessPolicyHeader*>(&other);
  // Stored forms are compared, not passwords. Two headers given the same password through
  // SetPassword carry different salts and so compare unequal, while a copied header compares
  // equal.
  return header != nullptr && CommonFieldsEqual(other) && passwordHash_ == header->passwordHash_ &&
         passwordMarked_ == header->passwordMarked_ &&
         applyByDefault_ == header->applyByDefault_ && priority_ == header->priority_;
}

String OrvAccessPolicyHeader::ToString() const {
  String text = OrvDBObject::ToString();
  (void)text.AppendString(dbinternal::FillPlaceholders(
      " applyByDefault=%1 priority=%2", {dbinternal::SignedText(applyByDefault_ ? 1 : 0), dbinternal::FloatText(priority_)}));
  return text;
}

int32_t OrvAccessPolicyHeader::SetPassword(const String& password) {
  // An empty password is never hashed; it clears both the hash and the mark, after which
  // HasPassword is false and IsPasswordCorrect accepts any text.
  if (password.Length() == 0) {
    passwordHash_ = String();
    passwordMarked_ = false;
    return 0;
  }
  // The hash goes to a local first, so a failure returns with the former hash and mark still in
  // place.
  String hashed;
  if (HashPolicyPassword(password, hashed) != 0) return -1;
  passwordHash_.SwapContents(hashed);
  passwordMarked_ = false;
  return 0;
}

int32_t OrvAccessPolicyHeader::SetPasswordHash(const String& storedForm) {
  if (!IsPolicyPasswordHash(storedForm)) return -1;
  String copy(storedForm);
  // A copy cut short by lack of memory shows only in its length. Checking it before the swap means
  // the header holds either the whole new form or the old one.
  if (copy.Length() != storedForm.Length()) return -1;  // out of memory, logged by String
  passwordHash_.SwapContents(copy);
  passwordMarked_ = false;
  return 0;
}

bool OrvAccessPolicyHeader::IsPasswordCorrect(const String& password) const {
  // Without a stored form there is nothing to verify against, so the mark alone decides: unmarked
  // gives true for any text, marked gives false even for the right password.
  if (passwordHash_.Length() == 0) return !passwordMarked_;
  return VerifyPolicyPassword(password, passwordHash_);
}

}  // namespace msgkit
