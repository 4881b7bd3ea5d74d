// EnglishTextTranslator.h — the English texts of the few translation keys that differ from what an English user reads.
#pragma once

#include <QLocale>
#include <QTranslator>

namespace msgkit {

/// Answers the keys whose English text is not the key itself ("DIsable" → "Disable");
/// every other text stays untranslated.
class EnglishTextTranslator : public QTranslator {
 public:
  using QTranslator::QTranslator;
  [[nodiscard]] QString translate(const char* context, const char* sourceText, const char* disambiguation,
                                  int n) const override;
  [[nodiscard]] bool isEmpty() const override { return false; }
};

/// Whether the built-in English texts apply: an English locale without a loaded catalogue.
[[nodiscard]] bool UsesBuiltInEnglishTexts(const QLocale& locale, bool catalogueLoaded);

}  // namespace msgkit
