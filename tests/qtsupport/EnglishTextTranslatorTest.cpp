// EnglishTextTranslatorTest.cpp — the built-in English texts and when they apply.
#include "qtsupport/EnglishTextTranslator.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

// Checks two separate decisions: which source text in which context has a built-in English text,
// and for which locales those texts apply at all. A null QString from translate means no answer,
// which lets Qt go on to other translators and finally the source text.
TEST(EnglishTextTranslatorTest, AnswersOnlyItsKeysInTheirContexts) {
  const EnglishTextTranslator english;
  EXPECT_EQ(english.translate("msgkit::OrvMenuWidget", "DIsable", nullptr, -1), QStringLiteral("Disable"));
  EXPECT_TRUE(english.translate("msgkit::OrvTableWidget", "DIsable", nullptr, -1).isNull());
  EXPECT_TRUE(english.translate("msgkit::OrvMenuWidget", "Enable", nullptr, -1).isNull());
  EXPECT_TRUE(english.translate(nullptr, "DIsable", nullptr, -1).isNull());
}

// Both conditions must hold: en_US passes without a catalogue but fails with one, and de_DE fails
// even without one.
TEST(EnglishTextTranslatorTest, AppliesToEnglishLocalesWithoutACatalogue) {
  struct Row {
    const char* locale;
    bool catalogueLoaded;
    bool expected;
  } const kRows[] = {
      {"en_US", false, true}, {"en_GB", false, true}, {"en_US", true, false},
      {"de_DE", false, false}, {"C", false, false},
  };
  for (const Row& row : kRows) {
    EXPECT_EQ(UsesBuiltInEnglishTexts(QLocale(QString::fromLatin1(row.locale)), row.catalogueLoaded), row.expected)
        << row.locale << " " << row.catalogueLoaded;
  }
}

}  // namespace
}  // namespace msgkit
