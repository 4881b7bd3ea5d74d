// SysexEntryItem.cpp — one row of the externals editor's entry list: shows, sorts and edits one externals entry.
#include "editors/SysexEntryItem.h"

#include "qtsupport/OrvGUIFunctions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPalette>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace msgkit {

namespace {

// Turns one entry into the texts and colours of a list row, and turns text typed into a cell back
// into entry fields. Edits go through SetFromEditedText, which parses by column, writes to the
// entry and ends in UpdateTexts, so the cell shows the stored value and not the raw typing. The
// entry is the only source of truth: sorting and the one-line description read it directly, never
// the cell texts. The parsers accept what UpdateTexts prints, such as the trailing "s" of a wait
// or the parentheses around a track mode.
constexpr int kSysexEntryColumnCount = 9;
constexpr float kMaxWaitSeconds = 999.99f;

// Supplies the translation context by hand, because the free functions here use it as well as the
// class.
QString EntryItemTr(const char* text) { return QCoreApplication::translate("SysexEntryItem", text); }

QString FromUtf8(const String& text) { return QString::fromUtf8(text.Cstr(), int(text.Length())); }

String ToUtf8(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return String(utf8.constData(), uint32_t(utf8.size()));
}

// Compares by explicit length, so the order is that of the raw UTF-8 bytes: case-sensitive and
// independent of locale.
int CompareBytes(const String& a, const String& b) {
  return std::string_view(a.Cstr(), a.Length()).compare(std::string_view(b.Cstr(), b.Length()));
}

// Changes only A to Z; every other character stays as typed, and the length stays the same.
QString LowerAscii(const QString& text) {
  QString lower = text;
  for (QChar& c : lower) {
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + ('a' - 'A'));
  }
  return lower;
}

QString TrimBlanks(const QString& text) {
  int begin = 0;
  int end = int(text.size());
  auto blank = [&](int i) {
    const QChar c = text.at(i);
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
  };
  while (begin < end && blank(begin)) ++begin;
  while (end > begin && blank(end - 1)) --end;
  return text.mid(begin, end - begin);
}

// The leading decimal integer of `text` (sign allowed), 0 without one.
long LeadingInteger(const QByteArray& text) { return std::strtol(text.constData(), nullptr, 10); }

}  // namespace

QString GetPortName(uint8_t port) {
  // The position in the table is the port number, so the order must not change. The bound check
  // below turns larger numbers into "Unknown".
  static const char* const kNames[] = {"None", "Cubrelay", "C (RS-232)", "A (RS-422)", "B (RS-422)", "MIDI"};
  const char* name = port < std::size(kNames) ? kNames[port] : "Unknown";
  return QCoreApplication::translate("SysexSubcueEditor", name);
}

QString GetTrackFromTopModeName(int32_t mode) {
  switch (mode) {
    case SysexEntry::kTrackFromTopYes: return EntryItemTr("Yes");
    case SysexEntry::kTrackFromTopNo: return EntryItemTr("No");
    case SysexEntry::kTrackFromTopByKey: return EntryItemTr("Key");
    default: return QStringLiteral("???");
  }
}

QString GetTrackFromTopText(const SysexEntry& entry) {
  QString text = GetTrackFromTopModeName(entry.GetTrackFromTopMode());
  if (entry.GetTrackFromTopMode() == SysexEntry::kTrackFromTopByKey) {
    text += QStringLiteral(": ") + FromUtf8(entry.GetTrackFromTopKey());
  }
  return text;
}

SysexEntryItem::SysexEntryItem(ISysexEntryItemOwner* owner, OrvListWidget* list) : OrvListItem(list), owner_(owner) {}

bool SysexEntryItem::IsColumnReadOnly(int column) const {
  if (OrvListItem::IsColumnReadOnly(column)) return true;
  // Relies on the order of the column enum: handle, type and command come first and are locked for
  // editing.
  return column <= int(SysexEntryColumn::kCommand);
}

void SysexEntryItem::SetItemEnabled(bool enabled) {
  // The colours depend on the flag as well as the text, so the whole row is refreshed.
  entry_.SetEnabled(enabled);
  UpdateTexts();
}

// Must be called after the entry is changed through the non-const GetEntry, since nothing else
// refreshes the row then.
void SysexEntryItem::UpdateTexts() {
  const auto* list = static_cast<const OrvListWidget*>(treeWidget());
  // The handle text comes from the list, so a row that is in no list keeps its old one.
  if (list != nullptr) setText(int(SysexEntryColumn::kHandle), list->GetHandleText());
  setText(int(SysexEntryColumn::kType), FromUtf8(entry_.GetType()));
  setText(int(SysexEntryColumn::kCommand), FromUtf8(entry_.GetCommand()));
  const uint8_t frame = entry_.GetFrame();
  // The two special values are tested first; other frames are stored from 0 and shown from 1, so a
  // stored 2 reads "3".
  setText(int(SysexEntryColumn::kFrame), frame == SysexEntry::kFrameCueEngine     ? EntryItemTr("zizirer")
                                         : frame == SysexEntry::kFrameAllTargets ? EntryItemTr("All")
                                                                                 : QStringLiteral("%1").arg(frame + 1));
  setText(int(SysexEntryColumn::kWait), QString::asprintf("%.02fs", double(entry_.GetWaitTimeMillis()) / 1000.0));
  setText(int(SysexEntryColumn::kPort), GetPortName(entry_.GetPort()));
  QString track = GetTrackFromTopText(entry_);
  // Parentheses mark a mode the user did not set; SetFromEditedText strips them again.
  if (!entry_.IsTrackFromTopSetByUser()) track = QStringLiteral("(") + track + QStringLiteral(")");
  setText(int(SysexEntryColumn::kTrackFromTop), track);
  setText(int(SysexEntryColumn::kComment), FromUtf8(entry_.GetComment()));
  setText(int(SysexEntryColumn::kEnabled), entry_.IsEnabled() ? EntryItemTr("Enabled") : EntryItemTr("Disabled"));

  const QColor background =
      entry_.IsEnabled() ? QApplication::palette().color(QPalette::Active, QPalette::Base) : GetMarkedRowColor();
  // Derived from the background just chosen, so the text stays readable in both states and under
  // any palette.
  const QColor foreground = GetContrastingTextColor(background);
  for (int column = 0; column < kSysexEntryColumnCount; ++column) {
    setBackground(column, background);
    setForeground(column, foreground);
  }
}

bool SysexEntryItem::operator<(const QTreeWidgetItem& other) const {
  const auto* row = dynamic_cast<const SysexEntryItem*>(&other);
  const QTreeWidget* list = treeWidget();
  // Falls back to Qt's text comparison when there is no second entry to compare with or no list to
  // give the sort column.
  if (row == nullptr || list == nullptr) return QTreeWidgetItem::operator<(other);
  const SysexEntry& a = entry_;
  const SysexEntry& b = row->entry_;
  switch (SysexEntryColumn(list->sortColumn())) {
    case SysexEntryColumn::kType: return CompareBytes(a.GetType(), b.GetType()) < 0;
    case SysexEntryColumn::kCommand: return CompareBytes(a.GetCommand(), b.GetCommand()) < 0;
    case SysexEntryColumn::kFrame: return a.GetFrame() < b.GetFrame();
    // Compared as a number: as text, "10.00s" would sort before "9.00s".
    case SysexEntryColumn::kWait: return a.GetWaitTimeMillis() < b.GetWaitTimeMillis();
    case SysexEntryColumn::kPort: return a.GetPort() < b.GetPort();
    case SysexEntryColumn::kTrackFromTop: return GetTrackFromTopText(a) < GetTrackFromTopText(b);
    case SysexEntryColumn::kComment: return CompareBytes(a.GetComment(), b.GetComment()) < 0;
    // Disabled rows come first in ascending order; two rows in the same state count as equal.
    case SysexEntryColumn::kEnabled: return !a.IsEnabled() && b.IsEnabled();
    default: return QTreeWidgetItem::operator<(other);
  }
}

void SysexEntryItem::SetFromEditedText(int column, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  const QString lower = LowerAscii(text);
  switch (SysexEntryColumn(column)) {
    case SysexEntryColumn::kFrame: {
      const long n = LeadingInteger(utf8);
      // Typed frames count from 1, so "3" gives 2. Text without a number parses as 0 and wraps to
      // 255, which the next line caps; that is how the displayed "zizirer" reads back as
      // kFrameCueEngine.
      uint32_t frame = uint32_t(n - 1) % 256u;
      if (frame > SysexEntry::kFrameCueEngine) frame = SysexEntry::kFrameCueEngine;
      // Tested after the number so that a leading letter overrides it. An empty cell means all
      // targets.
      if (lower.isEmpty() || lower.startsWith(QLatin1Char('a'))) frame = SysexEntry::kFrameAllTargets;
      else if (lower.startsWith(QLatin1Char('c'))) frame = SysexEntry::kFrameCueEngine;
      entry_.SetFrame(uint8_t(frame));
      break;
    }
    case SysexEntryColumn::kWait: {
      // atof stops at the first character it can't use, so "0.50s" reads as 0.5 and is stored as
      // 500.
      float seconds = float(std::atof(utf8.constData()));
      if (!(seconds >= 0.0f)) seconds = 0.0f;  // negative or not a number
      // The cap also keeps the conversion to unsigned milliseconds within range, even for "inf".
      if (seconds > kMaxWaitSeconds) seconds = kMaxWaitSeconds;
      entry_.SetWaitTimeMillis(uint32_t(double(seconds) * 1000.0));
      break;
    }
    case SysexEntryColumn::kPort: {
      // The order decides ambiguous prefixes: with the untranslated names, "c" fits both port 2
      // and port 1 and picks 2, while "cu" reaches 1. Text that matches none of them leaves the
      // port unchanged.
      static const uint8_t kPortsTried[] = {5, 2, 4, 3, 1};
      for (uint8_t port : kPortsTried) {
        if (GetPortName(port).startsWith(text, Qt::CaseInsensitive)) {
          entry_.SetPort(port);
          break;
        }
      }
      break;
    }
    case SysexEntryColumn::kTrackFromTop: {
      // Works on the lower-cased text, so a key is stored with its ASCII letters in lower case.
      QString mode = lower;
      while (mode.startsWith(QLatin1Char('('))) mode = TrimBlanks(mode.mid(1));
      while (mode.endsWith(QLatin1Char(')'))) mode = TrimBlanks(mode.left(mode.size() - 1));
      // An empty cell, or just "()", drops the user's choice and asks the owner to apply its
      // remembered settings. The flag is cleared before the call, so the owner sees the entry as
      // not set by the user.
      if (mode.isEmpty()) {
        entry_.SetTrackFromTopSetByUser(false);
        if (owner_ != nullptr) owner_->EntryEdited(this, true, true);
        break;
      }
      if (mode == QLatin1String("no")) {
        entry_.SetTrackFromTopMode(SysexEntry::kTrackFromTopNo);
      } else if (mode == QLatin1String("yes")) {
        entry_.SetTrackFromTopMode(SysexEntry::kTrackFromTopYes);
      } else {
        // Anything other than "yes" or "no" is a key, with or without the prefix: "(Key: abc)" and
        // "abc" both store "abc".
        const QString key = mode.startsWith(QLatin1String("key:")) ? TrimBlanks(mode.mid(4)) : mode;
        entry_.SetTrackFromTopMode(SysexEntry::kTrackFromTopByKey);
        entry_.SetTrackFromTopKey(ToUtf8(key));
      }
      entry_.SetTrackFromTopSetByUser(true);
      break;
    }
    case SysexEntryColumn::kComment: entry_.SetComment(ToUtf8(text)); break;
    case SysexEntryColumn::kEnabled: {
      const QString disabled = QCoreApplication::translate("AddressSetItem", "disabled");
      // Any beginning of the translated word disables the entry, so "d" or "dis" is enough; text
      // that is not such a beginning, like "enabled", enables it.
      entry_.SetEnabled(!disabled.startsWith(lower, Qt::CaseInsensitive));
      break;
    }
    default: break;
  }
  // Runs for each column, even when the text was not accepted, so the cell returns to the stored
  // value.
  UpdateTexts();
}

String SysexEntryItem::GetDescription() const {
  QString text = FromUtf8(entry_.GetType()) + QStringLiteral(" : ") + FromUtf8(entry_.GetCommand()) +
                 QStringLiteral(" -- ");
  const uint8_t frame = entry_.GetFrame();
  if (frame == SysexEntry::kFrameCueEngine) {
    text += EntryItemTr("zizirer");
  } else if (frame == SysexEntry::kFrameAllTargets) {
    text += EntryItemTr("All Frames");
  } else {
    text += EntryItemTr("Frame") + QString::asprintf(" %u", unsigned(frame) + 1);
  }
  text += QStringLiteral(" ") + EntryItemTr("Wait") +
          QString::asprintf("=%.02fs", double(entry_.GetWaitTimeMillis()) / 1000.0);
  text += QStringLiteral(" ") + EntryItemTr("Port") + QStringLiteral("=") + GetPortName(entry_.GetPort());
  // The brackets appear only with a comment, so an empty one leaves no trailing "[]".
  if (entry_.GetComment().Length() > 0) text += QStringLiteral(" [") + FromUtf8(entry_.GetComment()) + QStringLiteral("]");
  return ToUtf8(text);
}

}  // namespace msgkit
