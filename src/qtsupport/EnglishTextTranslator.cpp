// EnglishTextTranslator.cpp — the English texts of the few translation keys that differ from what an English user reads.
#include "qtsupport/EnglishTextTranslator.h"

#include <cstring>

namespace msgkit {

namespace {

struct EnglishText {
  const char* context;
  const char* key;
  const char* text;
};

// The menu widget's undo verb keeps its key; English users read "Disable".
constexpr EnglishText kEnglishTexts[] = {
    {"msgkit::OrvMenuWidget", "DIsable", "Disable"},
};

}  // namespace

QString EnglishTextTranslator::translate(const char* context, const char* sourceText, const char*, int) const {
  if (context == nullptr || sourceText == nullptr) return QString();
  for (const EnglishText& entry : kEnglishTexts) {
    if (std::strcmp(context, entry.context) == 0 && std::strcmp(sourceText, entry.key) == 0) {
      return QString::fromUtf8(entry.text);
    }
  }
  return QString();
}

bool UsesBuiltInEnglishTexts(const QLocale& locale, bool catalogueLoaded) {
  return !catalogueLoaded && locale.language() == QLocale::English;
}

}  // namespace msgkit
