// OrvAccessPolicyHeaderTest.cpp — policy headers and their salted password hashes.
#include "db/OrvAccessPolicyHeader.h"

#include "DBObjectTestSupport.h"
#include "db/PolicyPassword.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace msgkit {
namespace {

using dbtest::ArchiveBytes;
using dbtest::RestoreFromBytes;

// Few iterations keep the tests quick; the production default is far higher.
class PolicyPasswordFixture : public ::testing::Test {
 protected:
  // The iteration count is shared by all hashing in the process, so the current value is kept here
  // and put back in TearDown.
  void SetUp() override {
    saved_ = GetPolicyPasswordIterations();
    SetPolicyPasswordIterations(1000);
  }
  // Runs even after a failed assertion. Without it a changed count, such as the maximum left by
  // IterationSettingIsClamped, would be saved by the next SetUp as the value to restore.
  void TearDown() override { SetPolicyPasswordIterations(saved_); }

 private:
  uint32_t saved_ = 0;
};

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Searches the raw bytes, so the text is found in whichever field of a flattened archive it sits.
// An empty text would be found in any non-empty buffer.
bool Contains(const Bytes& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Adds nothing to the fixture; it gives these tests their own suite name while keeping the lowered
// iteration count.
class PolicyPasswordTest : public PolicyPasswordFixture {};

// Checks the hash against an independent implementation. The stored form has four parts split by
// '$': algorithm, iterations, salt as 32 hex digits and hash as 64. It uses 2000 iterations while
// the fixture sets 1000, so verifying must take the count from the form and not from the current
// setting.
TEST_F(PolicyPasswordTest, VerifiesFormMadeByPythonHashlib) {
  const std::string form = AsText(PythonBytes(R"PY(
import hashlib
salt = bytes(range(16))
h = hashlib.pbkdf2_hmac('sha256', 'Stage Left!'.encode(), salt, 2000)
sys.stdout.write(('pbkdf2-sha256$2000$' + salt.hex() + '$' + h.hex()).encode().hex())
)PY"));
  ASSERT_TRUE(IsPolicyPasswordHash(form.c_str()));
  EXPECT_TRUE(VerifyPolicyPassword("Stage Left!", form.c_str()));
  EXPECT_FALSE(VerifyPolicyPassword("Stage Left", form.c_str()));
  EXPECT_FALSE(VerifyPolicyPassword("", form.c_str()));
  // The comparison text is the entered password hashed with the stored form's own salt and count,
  // so the right password reproduces the form exactly.
  EXPECT_STREQ(GetPasswordComparisonText("Stage Left!", form.c_str()).Cstr(), form.c_str());
}

// The opposite direction: Python recomputes a form made here. The non-ASCII password shows that
// its UTF-8 bytes are hashed as they are, and the length test requires a 16-byte salt, 32 hex
// digits.
TEST_F(PolicyPasswordTest, PythonVerifiesOurForm) {
  String form;
  ASSERT_EQ(HashPolicyPassword("café ☕", form), 0);
  EXPECT_TRUE(form.StartsWith("pbkdf2-sha256$1000$"));
  // The form consists of lower-case letters, digits, '-' and '$', so it can stand between Python
  // quotes without escaping.
  const std::string script = std::string("form = '") + form.Cstr() + R"PY('
import hashlib
_, iters, salt, h = form.split('$')
ok = hashlib.pbkdf2_hmac('sha256', 'café ☕'.encode(), bytes.fromhex(salt), int(iters)).hex() == h and len(salt) == 32
sys.stdout.write(b'ok'.hex() if ok else b'no'.hex())
)PY";
  EXPECT_EQ(AsText(PythonBytes(script)), "ok");
}

// Each hash draws a new salt, so two forms of one password differ. Comparing freshly made forms
// therefore can't tell whether passwords are equal; the check has to go through the salt of the
// stored form.
TEST_F(PolicyPasswordTest, SaltDiffersPerHash) {
  String a, b;
  ASSERT_EQ(HashPolicyPassword("same", a), 0);
  ASSERT_EQ(HashPolicyPassword("same", b), 0);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(VerifyPolicyPassword("same", a));
  EXPECT_TRUE(VerifyPolicyPassword("same", b));
}

// Each row breaks the stored form in one way, and all three functions must turn it down.
// HugeIterations has more digits than 64 bits can hold, so it would catch a parser that lets the
// number wrap into range.
TEST_F(PolicyPasswordTest, RefusesMalformedStoredForms) {
  const std::string salt(32, 'a'), hash(64, 'b');
  const struct {
    const char* name;
    std::string form;
  } rows[] = {
      {"ClearText", "secret"},
      {"Empty", ""},
      {"OtherAlgorithm", "pbkdf2-sha1$1000$" + salt + "$" + hash},
      {"ZeroIterations", "pbkdf2-sha256$0$" + salt + "$" + hash},
      {"LeadingZero", "pbkdf2-sha256$01000$" + salt + "$" + hash},
      {"TooManyIterations", "pbkdf2-sha256$10000001$" + salt + "$" + hash},
      {"HugeIterations", "pbkdf2-sha256$99999999999999999999999$" + salt + "$" + hash},
      {"UpperCaseHex", "pbkdf2-sha256$1000$" + std::string(32, 'A') + "$" + hash},
      {"ShortSalt", "pbkdf2-sha256$1000$" + salt.substr(2) + "$" + hash},
      {"LongHash", "pbkdf2-sha256$1000$" + salt + "$" + hash + "00"},
      {"MissingHash", "pbkdf2-sha256$1000$" + salt},
      {"ExtraField", "pbkdf2-sha256$1000$" + salt + "$" + hash + "$"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(IsPolicyPasswordHash(row.form.c_str()));
    EXPECT_FALSE(VerifyPolicyPassword("secret", row.form.c_str()));
    EXPECT_EQ(GetPasswordComparisonText("secret", row.form.c_str()).Length(), 0u);
  }
  // Ten million is the highest count accepted, one below the refused row. Only the form is checked
  // here, as verifying a password against it would run all those iterations.
  EXPECT_TRUE(IsPolicyPasswordHash(("pbkdf2-sha256$10000000$" + salt + "$" + hash).c_str()));
}

// Two empty texts must not match, because GetPasswordComparisonText returns an empty text when the
// stored form is malformed. If they did match, a failed hash could pass as a correct password.
TEST_F(PolicyPasswordTest, FormsMatchOnlyWhenEqualAndNotEmpty) {
  EXPECT_TRUE(PolicyPasswordFormsMatch("abc", "abc"));
  EXPECT_FALSE(PolicyPasswordFormsMatch("abc", "abd"));
  EXPECT_FALSE(PolicyPasswordFormsMatch("abc", "abcd"));
  EXPECT_FALSE(PolicyPasswordFormsMatch("", ""));
}

// Zero is raised to 1, in line with the parser, which refuses a form with zero iterations; a hash
// made with 0 could never be verified.
TEST_F(PolicyPasswordTest, IterationSettingIsClamped) {
  SetPolicyPasswordIterations(0);
  EXPECT_EQ(GetPolicyPasswordIterations(), 1u);
  SetPolicyPasswordIterations(0xFFFFFFFFu);
  EXPECT_EQ(GetPolicyPasswordIterations(), kMaxPolicyPasswordIterations);
}

class OrvAccessPolicyHeaderTest : public PolicyPasswordFixture {};

// An unset password, the default flag and the default priority write no fields. Both dates share
// the one o_cdate field as two 64-bit zeros.
TEST_F(OrvAccessPolicyHeaderTest, NewHeaderArchivesOnlyDates) {
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dboz', [rec('o_cdate', 'LLNG', struct.pack('<qq', 0, 0))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(OrvAccessPolicyHeader()), expected);
}

TEST_F(OrvAccessPolicyHeaderTest, ArchiveCarriesHashNeverClearPassword) {
  OrvAccessPolicyHeader header;
  header.SetName("Band");
  ASSERT_EQ(header.SetPassword("hunter2"), 0);
  header.SetAppliedByDefault(true);
  header.SetPriority(2.5f);
  // Searching the whole archive also catches a clear password that slipped into an unexpected
  // field, which the reads by field name below would miss.
  const Bytes bytes = ArchiveBytes(header);
  EXPECT_FALSE(Contains(bytes, "hunter2"));
  EXPECT_TRUE(Contains(bytes, "pbkdf2-sha256$1000$"));
  Message archive;
  ASSERT_EQ(header.SaveToMessage(archive), 0);
  String stored;
  ASSERT_EQ(archive.ReadString("aph_pw", stored), 0);
  EXPECT_TRUE(stored == header.GetPasswordComparisonText());
  bool apply = false;
  ASSERT_EQ(archive.ReadBool("aph_df", apply), 0);
  EXPECT_TRUE(apply);
  float priority = 0;
  ASSERT_EQ(archive.ReadFloat("aph_pr", priority), 0);
  EXPECT_EQ(priority, 2.5f);
  // The text form names neither the password nor its hash, so it can be logged without exposing
  // either.
  EXPECT_STREQ(header.ToString().Cstr(), "OrvAccessPolicyHeader: name=[Band] applyByDefault=1 priority=2.500000");
}

// A stored value that doesn't parse as a hash form is taken as a clear password and hashed during
// the load. From then on the clear text may not appear in a new archive, in ToString or in any log
// line.
TEST_F(OrvAccessPolicyHeaderTest, ClearPasswordFromOlderProjectIsHashedOnLoad) {
  const Bytes project = PythonBytes(R"PY(
sys.stdout.write(msg('dboz', [rec('o_name', 'CSTR', cstr([b'Crew'])), rec('aph_pw', 'CSTR', cstr([b'letmein']))]).hex())
)PY");
  // Captures from the trace level, before the restore, so that even the most detailed messages
  // written during the load are searched.
  msgkit_test::LogCapture log(kLogTrace);
  OrvAccessPolicyHeader header;
  ASSERT_EQ(RestoreFromBytes(project, header), 0);
  EXPECT_TRUE(IsPolicyPasswordHash(header.GetPasswordComparisonText()));
  EXPECT_TRUE(header.IsPasswordCorrect("letmein"));
  EXPECT_FALSE(header.IsPasswordCorrect("letmeout"));
  EXPECT_FALSE(Contains(ArchiveBytes(header), "letmein"));
  EXPECT_EQ(std::string(header.ToString().Cstr()).find("letmein"), std::string::npos);
  for (const std::string& line : log.lines) EXPECT_EQ(line.find("letmein"), std::string::npos) << line;
}

// The form keeps its 7 iterations although the current setting is 1000. A load that hashed it
// again, as it does clear text, would leave a hash of the hash that the real password no longer
// opens.
TEST_F(OrvAccessPolicyHeaderTest, StoredHashLoadsUnchanged) {
  const std::string form = "pbkdf2-sha256$7$" + std::string(32, '1') + "$" + std::string(64, 'f');
  Message archive(kOrvAccessPolicyHeaderTypeCode);
  ASSERT_EQ(archive.AppendString("aph_pw", form.c_str()), 0);
  OrvAccessPolicyHeader header;
  ASSERT_EQ(header.SetFromMessage(archive), 0);
  EXPECT_STREQ(header.GetPasswordComparisonText().Cstr(), form.c_str());
}

// What a client is sent in place of the stored form: only the has-password mark.
TEST_F(OrvAccessPolicyHeaderTest, PasswordMarkShowsProtectionAndIsWrittenBack) {
  const std::string form = "pbkdf2-sha256$7$" + std::string(32, '1') + "$" + std::string(64, 'f');
  const struct {
    const char* name;
    bool mark;
    const char* stored;
    bool hasPassword;
    bool writesMark;
  } rows[] = {
      {"MarkAlone", true, nullptr, true, true},
      {"MarkFalse", false, nullptr, false, false},
      {"FormBesideMark", true, form.c_str(), true, false},
  };
  // A null stored form means that aph_pw is left out of the message. When both fields are present
  // the form wins: it is written back and the mark is not, so the two are not saved together. A
  // mark of false counts as no password.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Message archive(kOrvAccessPolicyHeaderTypeCode);
    ASSERT_EQ(archive.AppendBool("aph_haspw", row.mark), 0);
    if (row.stored != nullptr) ASSERT_EQ(archive.AppendString("aph_pw", row.stored), 0);
    OrvAccessPolicyHeader header;
    ASSERT_EQ(header.SetFromMessage(archive), 0);
    EXPECT_EQ(header.HasPassword(), row.hasPassword);
    Message written;
    ASSERT_EQ(header.SaveToMessage(written), 0);
    EXPECT_EQ(written.HasField("aph_haspw"), row.writesMark);
    EXPECT_EQ(written.HasField("aph_pw"), row.stored != nullptr);
    if (row.writesMark) {
      // The form is unknown here: nothing opens it locally, and a new password replaces it.
      EXPECT_EQ(header.GetPasswordComparisonText().Length(), 0u);
      // Even an empty password fails here, whereas a header with no password at all accepts
      // anything. The mark must not be mistaken for that open state.
      EXPECT_FALSE(header.IsPasswordCorrect(""));
      OrvAccessPolicyHeader plain;
      EXPECT_FALSE(header == plain);
      // An empty password clears the mark as well, which is why the header then equals a new one.
      ASSERT_EQ(header.SetPassword(""), 0);
      EXPECT_FALSE(header.HasPassword());
      EXPECT_TRUE(header == plain);
    }
  }
}

TEST_F(OrvAccessPolicyHeaderTest, EnteredPasswordMatchesThroughComparisonText) {
  OrvAccessPolicyHeader header;
  EXPECT_TRUE(header.IsPasswordCorrect("anything"));  // no password: nothing to check
  ASSERT_EQ(header.SetPassword("open sesame"), 0);
  // A caller can keep this text in place of the clear password. It matches only while the header
  // holds the same salt and hash, so setting the password again, even to the same words, makes it
  // stale.
  const String remembered = GetPasswordComparisonText("open sesame", header.GetPasswordComparisonText());
  EXPECT_TRUE(PolicyPasswordFormsMatch(remembered, header.GetPasswordComparisonText()));
  const String wrong = GetPasswordComparisonText("open", header.GetPasswordComparisonText());
  EXPECT_FALSE(PolicyPasswordFormsMatch(wrong, header.GetPasswordComparisonText()));
  ASSERT_EQ(header.SetPassword(""), 0);
  EXPECT_FALSE(header.HasPassword());
}

// A refused form returns -1 and leaves the old password in force. One is set first so that an
// unchanged header can be told from a cleared one.
TEST_F(OrvAccessPolicyHeaderTest, SetPasswordHashTakesOnlyStoredForms) {
  OrvAccessPolicyHeader header;
  ASSERT_EQ(header.SetPassword("x"), 0);
  const String before = header.GetPasswordComparisonText();
  EXPECT_EQ(header.SetPasswordHash("plain"), -1);
  EXPECT_TRUE(header.GetPasswordComparisonText() == before);
}

// Every other header differs from the fresh one in a single property, so each failed comparison
// points to that property alone.
TEST_F(OrvAccessPolicyHeaderTest, EqualityComparesPasswordFlagAndPriority) {
  OrvAccessPolicyHeader a, b;
  EXPECT_TRUE(a == b);
  ASSERT_EQ(b.SetPassword("pw"), 0);
  EXPECT_FALSE(a == b);
  OrvAccessPolicyHeader c;
  c.SetAppliedByDefault(true);
  EXPECT_FALSE(a == c);
  OrvAccessPolicyHeader d;
  d.SetPriority(-1.0f);
  EXPECT_FALSE(a == d);
}

// The hash must travel as it stands: if loading hashed it again, the new salt would make the copy
// differ from its source.
TEST_F(OrvAccessPolicyHeaderTest, RoundTripsRandomHeaders) {
  dbtest::RandomFields random(909);
  for (int32_t i = 0; i < 60; ++i) {  // each password costs a hash
    OrvAccessPolicyHeader in;
    random.FillCommon(in);
    ASSERT_EQ(in.SetPassword(random.Text()), 0);
    in.SetAppliedByDefault(random.Bool());
    in.SetPriority(random.Float());
    OrvAccessPolicyHeader out;
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
  }
}

}  // namespace
}  // namespace msgkit
