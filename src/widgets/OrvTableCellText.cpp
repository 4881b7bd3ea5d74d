// OrvTableCellText.cpp — typed cell texts and the text match modes of database-object tables.
#include "widgets/OrvTableCellText.h"

#include <QCoreApplication>

#include <cstdlib>

namespace msgkit {
namespace {

// Turns typed cell texts and selection tree names into numbers, and compares cell texts with a
// pattern. The parsers report unusable text through a fixed result, -1 or 0, instead of an error.
// CellTextMatches picks the comparison for a mode and hands wildcard patterns to
// WildcardMatchesCell, which uses MatchSet for bracket sets and Fold to ignore case. The functions
// share no state.
QString TrimCellText(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  auto isBlank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

QChar Fold(QChar c) { return c.toCaseFolded(); }

// Matches one bracket set starting at pattern[pos] == '['. Returns the index after the
// closing ']' and sets *matched, or -1 when the set is not closed.
qsizetype MatchSet(const QString& pattern, qsizetype pos, QChar c, bool* matched) {
  qsizetype i = pos + 1;
  bool negate = false;
  if (i < pattern.size() && (pattern[i] == u'!' || pattern[i] == u'^')) {
    negate = true;
    ++i;
  }
  // Remembers where the members start, so that a "]" in that place is a member and not the end:
  // "[]a]" matches "]" or "a".
  const qsizetype first = i;
  bool found = false;
  const QChar fc = Fold(c);
  while (i < pattern.size() && (pattern[i] != u']' || i == first)) {
    QChar low = Fold(pattern[i]);
    // A "-" makes a range when a character other than "]" follows it, so "[a-]" matches "a" or
    // "-".
    if (i + 2 < pattern.size() && pattern[i + 1] == u'-' && pattern[i + 2] != u']') {
      const QChar high = Fold(pattern[i + 2]);
      // Both ends are folded like the tested character, so "[A-F]" matches "d". A reversed range
      // such as "z-a" matches nothing.
      if (fc >= low && fc <= high) found = true;
      i += 3;
      continue;
    }
    if (fc == low) found = true;
    ++i;
  }
  // The pattern ran out before a closing "]". *matched stays unset, so the caller must test for -1
  // first.
  if (i >= pattern.size()) return -1;
  *matched = (found != negate);
  return i + 1;
}

}  // namespace

QString GetTableMatchModeText(int32_t mode) {
  static const char* const kTexts[kNumTableMatchModes] = {
      "Equal To", "Containing", "Less Than", "Greater Than", "Starting With", "Ending With", "Matching"};
  if (mode < 0 || mode >= kNumTableMatchModes) return QStringLiteral("???");
  return QCoreApplication::translate("SelectFilterDialog", kTexts[mode]);
}

int32_t ParseCellInt(const QString& text) {
  const QString trimmed = TrimCellText(text);
  // A sign is not a digit, so "-5" gives -1 just as "abc" does, while " 12 s" gives 12.
  if (trimmed.isEmpty() || !trimmed[0].isDigit()) return -1;
  return static_cast<int32_t>(std::atoi(trimmed.toUtf8().constData()));
}

double ParseCellDouble(const QString& text) {
  const QString trimmed = TrimCellText(text);
  if (trimmed.isEmpty() || !(trimmed[0].isDigit() || trimmed[0] == u'.')) return 0.0;
  return std::atof(trimmed.toUtf8().constData());
}

int32_t ParseTwoStateCellText(const QString& text, const QString& offWord, const QString& onWord) {
  const QString typed = text.toLower();
  // The off word is tested first and wins a shared beginning: with "Off" and "On", typing "o"
  // gives 0.
  if (offWord.toLower().startsWith(typed)) return 0;
  if (onWord.toLower().startsWith(typed)) return 1;
  return -1;
}

bool WildcardMatchesCell(const QString& cell, const QString& pattern) {
  // Greedy scan with one back-track point for the last "*": every other token
  // consumes exactly one character, so this is linear per star position.
  qsizetype c = 0;
  qsizetype p = 0;
  qsizetype starP = -1;
  qsizetype starC = 0;
  while (c < cell.size()) {
    if (p < pattern.size()) {
      const QChar token = pattern[p];
      if (token == u'*') {
        // Remembers the token after the star and the cell position, with the star taking no
        // characters yet.
        starP = ++p;
        starC = c;
        continue;
      }
      qsizetype next = -1;
      if (token == u'?') {
        next = p + 1;
      } else if (token == u'[') {
        bool matched = false;
        const qsizetype after = MatchSet(pattern, p, cell[c], &matched);
        if (after < 0) {
          if (Fold(cell[c]) == u'[') next = p + 1;
        } else if (matched) {
          next = after;
        }
      } else if (Fold(token) == Fold(cell[c])) {
        next = p + 1;
      }
      if (next >= 0) {
        p = next;
        ++c;
        continue;
      }
    }
    // Without an earlier star there is no other way to align the two texts.
    if (starP < 0) return false;
    // Lets the star take one more character and retries. For "abcbd" and "a*bd", starC goes from 1
    // to 2 to 3, where "bd" fits.
    p = starP;
    c = ++starC;
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // Pattern left over after trailing stars means the cell was too short, as with "ab" and "abc".
  return p == pattern.size();
}

bool CellTextMatches(int32_t mode, const QString& cell, const QString& pattern) {
  switch (static_cast<TableMatchMode>(mode)) {
    case TableMatchMode::kContaining:
      return cell.contains(pattern, Qt::CaseInsensitive);
    case TableMatchMode::kStartingWith:
      return cell.startsWith(pattern, Qt::CaseInsensitive);
    case TableMatchMode::kEndingWith:
      return cell.endsWith(pattern, Qt::CaseInsensitive);
    case TableMatchMode::kMatching:
      return WildcardMatchesCell(cell, pattern);
    default:
      return false;
  }
}

int32_t ParseTreeSelectionMode(const QString& treeId) {
  for (qsizetype i = 0; i < treeId.size(); ++i) {
    // Reads from the first digit anywhere in the id: "sel_3" gives 3, but "cue2_5" gives 2.
    if (treeId[i].isDigit()) return static_cast<int32_t>(std::atol(treeId.mid(i).toUtf8().constData()));
  }
  return 0;
}

int32_t ParseTreeSelectionNodeId(const QString& nodePath, const QString& base) {
  if (!nodePath.startsWith(base)) return -1;
  QString rest = nodePath.mid(base.size());
  if (rest.startsWith(u'I')) rest.remove(0, 1);
  if (rest.isEmpty() || !rest[0].isDigit()) return -1;
  // atol stops at the first character that is not a digit, so a rest of "12/x" gives 12.
  return static_cast<int32_t>(std::atol(rest.toUtf8().constData()));
}

}  // namespace msgkit
