// KeyMappingTexts.cpp — key names and the conversions between a key mapping's fields and their cell texts.
#include "windows/admin/KeyMappingTexts.h"

#include "msgkit/util/NetworkUtilityFunctions.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace msgkit {
namespace {

// Turns the fields of a key mapping into cell texts and back. Key names go through one table that
// is built on the first lookup and then scanned from the front, while modifiers, action and target
// type each have a small pair of functions that share the same translated words. The readers have
// no error result: text they do not recognise falls back to a value such as 0 or cue, or adds no
// address. So a caller that must tell bad input from a real default has to check the text itself.
QString KeyText(const char* text) { return QCoreApplication::translate("OrvTableWidget", text); }

// A block of keys with adjacent codes: the name at position i belongs to firstCode + i, so a name
// inserted in the middle shifts the code of each name after it.
struct KeyNameRun {
  int32_t firstCode;
  std::vector<const char*> names;  // consecutive codes from firstCode
};

std::vector<std::pair<int32_t, QString>> BuildKeyNameTable() {
  // Runs 0 to 6 are picked by position below and the rest are added in a loop from 7, so a new run
  // belongs at the end of this list.
  std::vector<KeyNameRun> runs = {
      {0, {"Unmapped"}},
      {0x01000000, {"Escape", "Tab", "Backtab", "Backspace", "Return", "Enter", "Insert", "Delete", "Pause", "Print",
                    "SysReq", "Clear"}},
      {0x01000010, {"Home", "End", "Left", "Up", "Right", "Down", "PageUp", "PageDown"}},
      {0x01000053, {"Super_L", "Super_R", "Menu", "Hyper_L", "Hyper_R", "Help", "Direction_L"}},
      {0x01000060, {"Direction_R"}},
      {0x20, {"Space", "Exclam", "QuoteDbl", "NumberSign", "Dollar", "Percent", "Ampersand", "Apostrophe", "ParenLeft",
              "ParenRight", "Asterisk", "Plus", "Comma", "Minus", "Period", "Slash"}},
      {0x3A, {"Colon", "Semicolon", "Less", "Equal", "Greater", "Question", "At"}},
      {0x5B, {"BracketLeft", "Backslash", "BracketRight", "AsciiCircum", "Underscore", "QuoteLeft"}},
      {0x7B, {"BraceLeft", "Bar", "BraceRight", "AsciiTilde"}},
      {0x01000061, {"Back", "Forward", "Stop", "Refresh"}},
      {0x01000070, {"VolumeDown", "VolumeMute", "VolumeUp", "BassBoost", "BassUp", "BassDown", "TrebleUp", "TrebleDown"}},
      {0x01000080, {"MediaPlay", "MediaStop", "MediaPrev", "MediaNext", "MediaRecord"}},
      {0x01000090, {"HomePage", "Favorites", "Search", "Standby", "OpenUrl"}},
      {0x010000A0, {"LaunchMail", "LaunchMedia"}},
  };
  std::vector<std::pair<int32_t, QString>> table;
  // 86 names from the runs, 24 function keys, 10 digits, 26 letters and 16 Launch keys. This is
  // only a capacity, so another total would cost a reallocation and nothing else.
  table.reserve(162);
  auto addRun = [&table](const KeyNameRun& run) {
    // In the run from 0x01000000, for example, "Backtab" stands at i = 2 and gets 0x01000002.
    for (size_t i = 0; i < run.names.size(); ++i) table.emplace_back(run.firstCode + int32_t(i), KeyText(run.names[i]));
  };
  // Table order: the function keys come after the cursor keys, the digits and letters in
  // the middle of the character codes; the generated ones are named as Qt names them.
  addRun(runs[0]);
  addRun(runs[1]);
  addRun(runs[2]);
  // F1 gets 0x01000030 and F24 gets 0x01000047. The temporary UTF-8 bytes live until the whole
  // statement ends, so the pointer stays valid during the translation.
  for (int32_t f = 1; f <= 24; ++f) table.emplace_back(0x01000030 + f - 1, KeyText(QStringLiteral("F%1").arg(f).toUtf8().constData()));
  addRun(runs[3]);
  addRun(runs[4]);
  addRun(runs[5]);
  for (int32_t digit = 0; digit <= 9; ++digit) table.emplace_back(0x30 + digit, QString::number(digit));
  addRun(runs[6]);
  for (char letter = 'A'; letter <= 'Z'; ++letter) table.emplace_back(int32_t(letter), QString(QChar(letter)));
  for (size_t i = 7; i < runs.size(); ++i) addRun(runs[i]);
  // Launch0 to Launch9 take 0x010000A2 to 0x010000AB, right after LaunchMedia; LaunchA to LaunchF
  // go on to 0x010000B1.
  for (int32_t n = 0; n <= 9; ++n) table.emplace_back(0x010000A2 + n, KeyText(QStringLiteral("Launch%1").arg(n).toUtf8().constData()));
  for (char c = 'A'; c <= 'F'; ++c) {
    table.emplace_back(0x010000AC + (c - 'A'), KeyText(QStringLiteral("Launch%1").arg(QChar(c)).toUtf8().constData()));
  }
  return table;
}

// Sets the order of the names in ModifiersToText; TextToModifiers walks the same list, so a bit
// left out here is neither shown nor read.
constexpr int32_t kModifierOrder[] = {kKeyMappingShift, kKeyMappingControl, kKeyMappingAlt, kKeyMappingWindows};

}  // namespace

const std::vector<std::pair<int32_t, QString>>& GetKeyNameTable() {
  // Key names keep the language in force at the first call, while modifier and action words are
  // translated anew on each call.
  static const std::vector<std::pair<int32_t, QString>> table = BuildKeyNameTable();
  return table;
}

QString KeyCodeToName(int32_t code) {
  for (const auto& [tableCode, name] : GetKeyNameTable()) {
    if (tableCode == code) return name;
  }
  return KeyText("Unknown");
}

int32_t KeyNameToCode(const QString& text) {
  // Only outer blanks and case are forgiven: " pageup " finds PageUp, "page up" finds nothing.
  const QString wanted = text.trimmed().toLower();
  for (const auto& [code, name] : GetKeyNameTable()) {
    if (name.toLower() == wanted) return code;
  }
  // The same value as a match on "Unmapped", so the caller cannot tell the two apart.
  return 0;
}

QString ModifierName(int32_t bit) {
  switch (bit) {
    case kKeyMappingShift: return KeyText("Shift");
    case kKeyMappingControl: return KeyText("Control");
    case kKeyMappingAlt: return KeyText("Alt");
    case kKeyMappingWindows: return KeyText("Windows");
    default: return QStringLiteral("???");
  }
}

QString ModifiersToText(int32_t modifiers) {
  QStringList names;
  for (const int32_t bit : kModifierOrder) {
    // Bits outside the four are skipped without a trace. 0x0A000000 holds Shift and Alt and gives
    // "Shift-Alt".
    if ((modifiers & bit) != 0) names << ModifierName(bit);
  }
  return names.join(QLatin1Char('-'));
}

int32_t TextToModifiers(const QString& text) {
  const QString lower = text.toLower();
  int32_t modifiers = 0;
  for (const int32_t bit : kModifierOrder) {
    // A substring test that needs no separator: "altshift" yields Shift and Alt just as
    // "Shift-Alt" does.
    if (lower.contains(ModifierName(bit).toLower())) modifiers |= bit;
  }
  return modifiers;
}

QString ActionToText(int32_t action) {
  if (action == 0) return KeyText("Recall");
  if (action == 1) return KeyText("Update");
  return QStringLiteral("???");
}

int32_t TextToAction(const QString& text) { return text.toLower().contains(KeyText("Update").toLower()) ? 1 : 0; }

QString TargetTypeToText(int32_t type) {
  if (type == 0) return KeyText("Subcue");
  if (type == 1) return KeyText("Cue");
  return QStringLiteral("???");
}

// The longer word has to be the one tested, because "cue" is also part of "subcue" and would match
// both.
int32_t TextToTargetType(const QString& text) { return text.toLower().contains(KeyText("Subcue").toLower()) ? 0 : 1; }

QString TargetIdToText(int32_t id) { return id < 0 ? QString() : QString::number(id); }

int32_t TextToTargetId(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return -1;
  int64_t value = 0;
  for (const QChar c : trimmed) {
    // isDigit() also accepts digits of other scripts, which lie above '9' and would break the
    // subtraction below. A minus sign stops the loop at once, so "-5" reads as 0 and "12a" as 12.
    if (!c.isDigit() || c.unicode() > '9') break;
    // Clamping at each step keeps the 64-bit product small however long the text is; 99999999999
    // ends as 2147483647.
    value = std::min<int64_t>(value * 10 + (c.unicode() - '0'), INT32_MAX);
  }
  return int32_t(value);
}

QString ClientIPsToText(const std::vector<uint32_t>& addresses) {
  std::vector<uint32_t> sorted;
  for (const uint32_t address : addresses) {
    if (address != 0) sorted.push_back(address);
  }
  // Tested after the zeros are dropped, so a list holding only 0 also reads "Any".
  if (sorted.empty()) return KeyText("Any");
  // Sorting the copy gives the same set the same text whatever its stored order; duplicates stay.
  std::sort(sorted.begin(), sorted.end());
  QStringList texts;
  for (const uint32_t address : sorted) texts << QString::fromUtf8(FormatIPAddressString(address).Cstr());
  return texts.join(QLatin1Char(','));
}

void TextToClientIPs(const QString& text, std::vector<uint32_t>& out) {
  static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
  for (const QString& piece : text.split(separators, Qt::SkipEmptyParts)) {
    const uint32_t address = ParseDottedIPAddress(piece.trimmed().toUtf8().constData());
    if (address != 0) out.push_back(address);
  }
}

}  // namespace msgkit
