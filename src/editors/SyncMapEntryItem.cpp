// SyncMapEntryItem.cpp — sync-map rows: cell texts, typed-text limits, colours and sorting.
#include "editors/SyncMapEntryItem.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "util/TimeCodeConversions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPalette>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace msgkit {

namespace {

// Keeps one sync-map entry per list row and converts it both ways: UpdateTexts writes every cell
// and colour from the entry, and SetFromEditedText parses typed text, limits it to the column's
// range and stores it when it differs. The entry is the only source of truth, since cell texts are
// never read back. Sorting therefore compares entry values too, so trajectory 9 comes before 10.
// Whoever changes the entry directly must call UpdateTexts afterwards, or the row keeps its old
// texts.
QString SyncMapItemTr(const char* text) { return QCoreApplication::translate("SyncMapEntryItem", text); }

QString SyncMapTimeText(int32_t frames) {
  const String text = FrameCountToTimecodeString(frames);
  return QString::fromUtf8(text.Cstr(), int(text.Length()));
}

int32_t SyncMapFramesOf(const QString& text) { return TimecodeStringToFrameCount(text.toUtf8().constData()); }

/// Lowest and highest value of each shaping column (XScale … Level).
struct ShapingRange {
  float lowest;
  float highest;
};
// Indexed by column minus kXScale, so the order must follow the columns: index 0 is column 8 and
// index 7 is kLevel, column 15. A typed 100 in column 8 is stored as 81.91.
constexpr ShapingRange kShapingRanges[kSyncMapShapingValueCount] = {
    {-81.91f, 81.91f}, {-81.91f, 81.91f}, {-1000.0f, 1000.0f}, {-1000.0f, 1000.0f},
    {0.0f, 1.0f},      {0.0f, 1.0f},      {0.0f, 1.0f},        {0.0f, 1.0f},
};

// The limit is applied in 64 bits before the narrowing cast, so a typed 3000000000 becomes
// 2147483647 instead of wrapping to a negative id.
int32_t ClampToInt32(int64_t value, int32_t lowest, int32_t highest) {
  return int32_t(std::clamp<int64_t>(value, lowest, highest));
}

}  // namespace

int64_t ParseEditedInteger(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  const char* p = bytes.constData();
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  bool negative = false;
  // Takes one sign at most. In "--5" the second minus is not a digit, so the loop below ends at
  // once and the result is 0.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Accumulate toward the sign so that the lowest value is reachable, and stop at the
  // limit instead of wrapping: a long run of nines is "as large as can be", not garbage.
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const int digit = *p - '0';
    if (negative) {
      // Tested before multiplying, because signed overflow is undefined. Division rounds toward
      // zero: after -922337203685477580 a digit 8 still fits and gives exactly the lowest value,
      // while 9 moves the bound to -922337203685477579 and returns the limit.
      if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) return std::numeric_limits<int64_t>::min();
      value = value * 10 - digit;
    } else {
      if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::numeric_limits<int64_t>::max();
      value = value * 10 + digit;
    }
  }
  return value;
}

double ParseEditedDecimal(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  const char* p = bytes.constData();
  while (*p == ' ' || *p == '\t') ++p;
  // Copy only the sign, digits and point: strtod alone would also take "inf", "nan" and
  // hexadecimal forms, which no user means in a level or scale cell.
  std::string number;
  if (*p == '+' || *p == '-') number += *p++;
  bool point = false;
  bool digits = false;
  // A second point, a comma or an exponent letter ends the number, so "1.2.3" passes on "1.2" and
  // "1e5" passes on "1".
  for (; (*p >= '0' && *p <= '9') || (*p == '.' && !point); ++p) {
    point = point || *p == '.';
    digits = digits || *p != '.';
    number += *p;
  }
  if (!digits) return 0.0;
  return std::strtod(number.c_str(), nullptr);
}

QString FormatIdAndName(int32_t id, const QString& name) {
  if (id < 0) return SyncMapItemTr("(None)");
  // The name goes in last, so a name that itself contains "%1" is not taken for a placeholder.
  return QStringLiteral("%1. %2").arg(id).arg(name);
}

// Sets only the alignment; the cells have no texts until UpdateTexts runs, which lets the caller
// fill the entry first. The name source is not owned and must outlive the row's use of it.
SyncMapEntryItem::SyncMapEntryItem(const ISyncMapNameSource* names, OrvListWidget* list)
    : OrvListItem(list), names_(names) {
  for (int column = int(SyncMapColumn::kBus); column < kSyncMapColumnCount; ++column) {
    setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  }
}

bool SyncMapEntryItem::IsColumnReadOnly(int column) const {
  return column == int(SyncMapColumn::kHandle) || OrvListItem::IsColumnReadOnly(column);
}

// Unlike SetFromEditedText, this does not call EmitDataChanged itself.
void SyncMapEntryItem::SetItemEnabled(bool enabled) {
  entry_.SetEnabled(enabled);
  UpdateTexts();
}

void SyncMapEntryItem::UpdateTexts() {
  const auto* list = static_cast<const OrvListWidget*>(treeWidget());
  // A row outside a list has no handle text to ask for; its other cells are still filled.
  if (list != nullptr) setText(int(SyncMapColumn::kHandle), list->GetHandleText());
  const auto name = [this](bool map, int32_t id) {
    return names_ != nullptr && id >= 0 ? names_->GetSyncMapObjectName(map, id) : QString();
  };
  setText(int(SyncMapColumn::kTime), SyncMapTimeText(entry_.GetTime()));
  setText(int(SyncMapColumn::kTrajectory), FormatIdAndName(entry_.GetTrajectory(), name(false, entry_.GetTrajectory())));
  setText(int(SyncMapColumn::kMapA), FormatIdAndName(entry_.GetMap(0), name(true, entry_.GetMap(0))));
  setText(int(SyncMapColumn::kMapB), FormatIdAndName(entry_.GetMap(1), name(true, entry_.GetMap(1))));
  // Buses are stored from 0 and shown from 1, so stored bus 0 reads "1". SetFromEditedText
  // subtracts the 1 again.
  setText(int(SyncMapColumn::kBus), QString::number(int32_t(entry_.GetBus()) + 1));
  setText(int(SyncMapColumn::kDuration),
          entry_.GetDuration() < 0 ? SyncMapItemTr("(Default)") : SyncMapTimeText(entry_.GetDuration()));
  setText(int(SyncMapColumn::kRepetitions),
          entry_.GetRepetitions() == 0 ? SyncMapItemTr("(Infinite)") : QString::number(entry_.GetRepetitions()));
  for (uint32_t i = 0; i < kSyncMapShapingValueCount; ++i) {
    setText(int(SyncMapColumn::kXScale) + int(i), QString::asprintf("%.02f", double(entry_.GetShapingValue(i))));
  }
  setText(int(SyncMapColumn::kEnabled), entry_.IsEnabled() ? SyncMapItemTr("Enabled") : SyncMapItemTr("Disabled"));

  const QColor background =
      entry_.IsEnabled() ? QApplication::palette().color(QPalette::Active, QPalette::Base) : GetMarkedRowColor();
  // The brightest channel decides: a background of (40, 40, 90) gets white text, while (40, 40,
  // 200) gets black because its blue reaches 128.
  const QColor foreground = std::max({background.red(), background.green(), background.blue()}) < 128
                                ? QColor(Qt::white)
                                : QColor(Qt::black);
  for (int column = 0; column < kSyncMapColumnCount; ++column) {
    setBackground(column, background);
    setForeground(column, foreground);
  }
}

bool SyncMapEntryItem::operator<(const QTreeWidgetItem& other) const {
  const auto* row = dynamic_cast<const SyncMapEntryItem*>(&other);
  const QTreeWidget* list = treeWidget();
  if (row == nullptr || list == nullptr) return false;
  const SyncMapEntry& a = entry_;
  const SyncMapEntry& b = row->entry_;
  const int column = list->sortColumn();
  switch (SyncMapColumn(column)) {
    // Compared as unsigned, so a negative time would sort after every other one. Durations below
    // are compared signed, which puts the negative "(Default)" first.
    case SyncMapColumn::kTime: return uint32_t(a.GetTime()) < uint32_t(b.GetTime());
    case SyncMapColumn::kTrajectory: return a.GetTrajectory() < b.GetTrajectory();
    case SyncMapColumn::kMapA: return a.GetMap(0) < b.GetMap(0);
    case SyncMapColumn::kMapB: return a.GetMap(1) < b.GetMap(1);
    case SyncMapColumn::kBus: return a.GetBus() < b.GetBus();
    case SyncMapColumn::kDuration: return a.GetDuration() < b.GetDuration();
    case SyncMapColumn::kRepetitions: return uint32_t(a.GetRepetitions()) < uint32_t(b.GetRepetitions());
    // Disabled rows sort before enabled ones. Equal states give false both ways, as a strict
    // ordering requires.
    case SyncMapColumn::kEnabled: return !a.IsEnabled() && b.IsEnabled();
    default: break;
  }
  if (column >= int(SyncMapColumn::kXScale) && column <= int(SyncMapColumn::kLevel)) {
    const uint32_t i = uint32_t(column - int(SyncMapColumn::kXScale));
    return a.GetShapingValue(i) < b.GetShapingValue(i);
  }
  return false;  // the handle column and anything beyond the last never order rows
}

void SyncMapEntryItem::SetFromEditedText(int column, const QString& text) {
  bool changed = false;
  // Compares the value after limiting, so a text that ends up at the stored value does not count
  // as a change.
  const auto store = [&changed](auto current, auto wanted, auto setter) {
    if (current != wanted) {
      setter(wanted);
      changed = true;
    }
  };
  SyncMapEntry& e = entry_;
  switch (SyncMapColumn(column)) {
    case SyncMapColumn::kTime: {
      const int32_t frames = SyncMapFramesOf(text);
      store(e.GetTime(), frames < 1 ? 0 : frames, [&e](int32_t v) { e.SetTime(v); });
      break;
    }
    case SyncMapColumn::kTrajectory:
      // Parsing stops at the first non-digit, so the shown form "12. Name" reads back as id 12. A
      // negative id is kept and shows as "(None)".
      store(e.GetTrajectory(), ClampToInt32(ParseEditedInteger(text), INT32_MIN, INT32_MAX),
            [&e](int32_t v) { e.SetTrajectory(v); });
      break;
    case SyncMapColumn::kMapA:
    case SyncMapColumn::kMapB: {
      const uint32_t which = column == int(SyncMapColumn::kMapA) ? 0 : 1;
      store(e.GetMap(which), ClampToInt32(ParseEditedInteger(text), INT32_MIN, INT32_MAX),
            [&e, which](int32_t v) { e.SetMap(which, v); });
      break;
    }
    case SyncMapColumn::kBus: {
      const int64_t shown = ParseEditedInteger(text);
      // Subtracting 1 from the lowest int64 would overflow, so that value goes straight to bus 0.
      // Otherwise a typed 1 gives 0, a typed 0 gives -1 and is raised to 0, and 20000 is cut to
      // 16383.
      const int64_t bus = shown == std::numeric_limits<int64_t>::min() ? 0 : shown - 1;
      store(e.GetBus(), int16_t(std::clamp<int64_t>(bus, 0, kSyncMapMaxBus)), [&e](int16_t v) { e.SetBus(v); });
      break;
    }
    case SyncMapColumn::kDuration:
      // Clearing the cell is how the user returns to the default duration, stored as -1.
      store(e.GetDuration(), text.isEmpty() ? -1 : SyncMapFramesOf(text), [&e](int32_t v) { e.SetDuration(v); });
      break;
    case SyncMapColumn::kRepetitions: {
      const int64_t count = ParseEditedInteger(text);
      // Both -5 and 20000 store 16382. The shown "(Infinite)" has no leading digits, so it reads
      // as 0 and stays infinite.
      const int32_t stored = count < 0 || count > kSyncMapMaxRepetitions ? kSyncMapMaxRepetitions : int32_t(count);
      store(e.GetRepetitions(), stored, [&e](int32_t v) { e.SetRepetitions(v); });
      break;
    }
    case SyncMapColumn::kEnabled: {
      const QString word = SyncMapItemTr("disabled");
      // Any beginning of the translated word disables, such as "d" or "Dis". Other text enables,
      // even "disabled now", because it is longer than the word.
      store(e.IsEnabled(), !word.startsWith(text.toLower()), [&e](bool v) { e.SetEnabled(v); });
      break;
    }
    default:
      if (column >= int(SyncMapColumn::kXScale) && column <= int(SyncMapColumn::kLevel)) {
        const uint32_t i = uint32_t(column - int(SyncMapColumn::kXScale));
        const double value = std::clamp(ParseEditedDecimal(text), double(kShapingRanges[i].lowest),
                                        double(kShapingRanges[i].highest));
        // Narrowed to float before the comparison, so typing 0.1 over a stored 0.1f is no change.
        store(e.GetShapingValue(i), float(value), [&e, i](float v) { e.SetShapingValue(i, v); });
      }
      break;
  }
  // Sent before the cells are rewritten: a listener that reads the entry gets the new value, but
  // the cell texts are not yet in normal form.
  if (changed) {
    if (auto* list = dynamic_cast<OrvListWidget*>(treeWidget())) list->EmitDataChanged();
  }
  UpdateTexts();
}

}  // namespace msgkit
