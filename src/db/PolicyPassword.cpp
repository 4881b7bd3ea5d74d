// PolicyPassword.cpp — PBKDF2-HMAC-SHA-256 hashing of policy passwords with OpenSSL.
#include "db/PolicyPassword.h"

#include "msgkit/util/Log.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

constexpr char kFormPrefix[] = "pbkdf2-sha256$";
constexpr uint32_t kFormPrefixLength = sizeof(kFormPrefix) - 1;

std::atomic<uint32_t> iterationsForNewHashes{kDefaultPolicyPasswordIterations};

struct ParsedForm {
  uint32_t iterations = 0;
  uint8_t salt[kPolicyPasswordSaltBytes] = {};
  uint8_t hash[kPolicyPasswordHashBytes] = {};
};

[[nodiscard]] int32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Exactly 2 × numBytes lower-case hex digits.
[[nodiscard]] bool ParseHex(const char* text, uint32_t length, uint8_t* out, uint32_t numBytes) {
  if (length != 2 * numBytes) return false;
  for (uint32_t i = 0; i < numBytes; ++i) {
    const int32_t high = HexDigit(text[2 * i]), low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = uint8_t(high * 16 + low);
  }
  return true;
}

[[nodiscard]] bool ParseForm(const String& text, ParsedForm& out) {
  if (!text.StartsWith(kFormPrefix)) return false;
  const char* p = text.Cstr() + kFormPrefixLength;
  const char* end = text.Cstr() + text.Length();
  const char* dollar = static_cast<const char*>(memchr(p, '$', size_t(end - p)));
  if (dollar == nullptr || dollar == p || *p == '0') return false;  // no empty count, no leading zero
  uint64_t iterations = 0;
  const std::from_chars_result read = std::from_chars(p, dollar, iterations);
  if (read.ec != std::errc() || read.ptr != dollar) return false;
  if (iterations < 1 || iterations > kMaxPolicyPasswordIterations) return false;
  const char* salt = dollar + 1;
  const char* saltEnd = static_cast<const char*>(memchr(salt, '$', size_t(end - salt)));
  if (saltEnd == nullptr) return false;
  if (!ParseHex(salt, uint32_t(saltEnd - salt), out.salt, kPolicyPasswordSaltBytes)) return false;
  const char* hash = saltEnd + 1;
  if (!ParseHex(hash, uint32_t(end - hash), out.hash, kPolicyPasswordHashBytes)) return false;
  out.iterations = uint32_t(iterations);
  return true;
}

[[nodiscard]] int32_t DeriveHash(const String& password, const uint8_t* salt, uint32_t iterations, uint8_t* out) {
  if (PKCS5_PBKDF2_HMAC(password.Cstr(), int(password.Length()), salt, int(kPolicyPasswordSaltBytes),
                        int(iterations), EVP_sha256(), int(kPolicyPasswordHashBytes), out) != 1) {
    (void)WriteLogLine(kLogError, "PolicyPassword:  PBKDF2 failed\n");
    return -1;
  }
  return 0;
}

[[nodiscard]] String FormatForm(uint32_t iterations, const uint8_t* salt, const uint8_t* hash) {
  char text[kFormPrefixLength + 12 + 2 * kPolicyPasswordSaltBytes + 2 * kPolicyPasswordHashBytes + 4];
  int32_t used = snprintf(text, sizeof(text), "%s%u$", kFormPrefix, iterations);
  for (uint32_t i = 0; i < kPolicyPasswordSaltBytes; ++i) used += snprintf(text + used, 3, "%02x", salt[i]);
  text[used++] = '$';
  for (uint32_t i = 0; i < kPolicyPasswordHashBytes; ++i) used += snprintf(text + used, 3, "%02x", hash[i]);
  return String(text);
}

}  // namespace

void SetPolicyPasswordIterations(uint32_t iterations) {
  if (iterations < 1) iterations = 1;
  if (iterations > kMaxPolicyPasswordIterations) iterations = kMaxPolicyPasswordIterations;
  iterationsForNewHashes.store(iterations, std::memory_order_relaxed);
}

uint32_t GetPolicyPasswordIterations() { return iterationsForNewHashes.load(std::memory_order_relaxed); }

bool IsPolicyPasswordHash(const String& text) {
  ParsedForm form;
  return ParseForm(text, form);
}

int32_t HashPolicyPassword(const String& password, String& outForm) {
  uint8_t salt[kPolicyPasswordSaltBytes];
  if (RAND_bytes(salt, int(sizeof(salt))) != 1) {
    (void)WriteLogLine(kLogError, "PolicyPassword:  no random salt available\n");
    return -1;
  }
  const uint32_t iterations = GetPolicyPasswordIterations();
  uint8_t hash[kPolicyPasswordHashBytes];
  if (DeriveHash(password, salt, iterations, hash) != 0) return -1;
  String form = FormatForm(iterations, salt, hash);
  OPENSSL_cleanse(hash, sizeof(hash));
  if (form.Length() == 0) return -1;  // out of memory, logged by String
  outForm.SwapContents(form);
  return 0;
}

String GetPasswordComparisonText(const String& password, const String& storedForm) {
  ParsedForm form;
  if (!ParseForm(storedForm, form)) return String();
  uint8_t hash[kPolicyPasswordHashBytes];
  if (DeriveHash(password, form.salt, form.iterations, hash) != 0) return String();
  String text = FormatForm(form.iterations, form.salt, hash);
  OPENSSL_cleanse(hash, sizeof(hash));
  return text;
}

bool PolicyPasswordFormsMatch(const String& a, const String& b) {
  if (a.Length() == 0 || a.Length() != b.Length()) return false;
  return CRYPTO_memcmp(a.Cstr(), b.Cstr(), a.Length()) == 0;
}

bool VerifyPolicyPassword(const String& password, const String& storedForm) {
  ParsedForm form;
  if (!ParseForm(storedForm, form)) return false;
  uint8_t hash[kPolicyPasswordHashBytes];
  if (DeriveHash(password, form.salt, form.iterations, hash) != 0) return false;
  const bool match = CRYPTO_memcmp(hash, form.hash, sizeof(hash)) == 0;
  OPENSSL_cleanse(hash, sizeof(hash));
  return match;
}

}  // namespace msgkit
