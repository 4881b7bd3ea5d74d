// ReelixDeckEntryItem.cpp — deck entry rows: cell texts, kind colours, typed texts back into the entry, sorting.
#include "editors/ReelixDeckEntryItem.h"

#include "db/ReelixGainEnvelope.h"
#include "db/ReelixGainEnvelopeList.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPalette>

#include <algorithm>
#include <limits>
#include <new>
#include <string_view>

namespace msgkit {

namespace {

// Stands for a length without end. Sums that would pass it are held at this value, and
// PlayLengthText() shows it as "(Infinite)".
constexpr int64_t kDeckEndless = std::numeric_limits<int64_t>::max();

// Indexed by entry kind. The strings are only marked for translation here and translated at each
// lookup by DeckItemTr(), so its context has to be the one named in these macros.
const char* const kDeckKindNames[kDeckEntryKindCount] = {
    QT_TRANSLATE_NOOP("ReelixDeckEntryItem", "Playback"),      QT_TRANSLATE_NOOP("ReelixDeckEntryItem", "Record"),
    QT_TRANSLATE_NOOP("ReelixDeckEntryItem", "Voice Detect"),  QT_TRANSLATE_NOOP("ReelixDeckEntryItem", "Train Speech"),
    QT_TRANSLATE_NOOP("ReelixDeckEntryItem", "Train Music"),   QT_TRANSLATE_NOOP("ReelixDeckEntryItem", "Sine Wave"),
    QT_TRANSLATE_NOOP("ReelixDeckEntryItem", "Pink Noise"),    QT_TRANSLATE_NOOP("ReelixDeckEntryItem", "White Noise"),
    QT_TRANSLATE_NOOP("ReelixDeckEntryItem", "Square Wave"),   QT_TRANSLATE_NOOP("ReelixDeckEntryItem", "Recall Cue"),
    QT_TRANSLATE_NOOP("ReelixDeckEntryItem", "Recall Subcue"), QT_TRANSLATE_NOOP("ReelixDeckEntryItem", "Train Silence"),
    QT_TRANSLATE_NOOP("ReelixDeckEntryItem", "Triangle Wave"), QT_TRANSLATE_NOOP("ReelixDeckEntryItem", "Sawtooth Wave"),
};

QString DeckItemTr(const char* text) { return QCoreApplication::translate("ReelixDeckEntryItem", text); }
QString DeckEditorTr(const char* text) { return QCoreApplication::translate("ReelixDeckSubcueEditor", text); }

QString DeckString(const String& text) { return QString::fromUtf8(text.Cstr(), int(text.Length())); }
String DeckUtf8(const QString& text) { return String(text.toUtf8().constData()); }

// Orders by UTF-8 bytes, not by the user's language: "B" comes before "a". The explicit lengths
// keep the comparison from relying on a terminating zero.
int DeckCompareBytes(const String& a, const String& b) {
  return std::string_view(a.Cstr(), a.Length()).compare(std::string_view(b.Cstr(), b.Length()));
}

/// Enabled-row colour of each kind other than playback.
QColor DeckKindColor(uint8_t kind) {
  // Playback rows are coloured by BackgroundColor() itself. A kind with no case here, such as one
  // beyond the known range, takes white, darkened under a dark colour scheme.
  switch (kind) {
    case 1: return QColor(255, 200, 200);
    case 2: case 3: case 4: case 9: case 10: case 11: return QColor(200, 255, 200);
    case 5: case 6: case 7: case 8: case 12: case 13: return QColor(200, 200, 255);
    default: return IsDarkColorSchemeEnabled() != 0 ? QColor(Qt::white).darker(140) : QColor(Qt::white);
  }
}

/// -1 (whole file / end of file) for an empty text or one holding e or f, as the
/// "(File Length)" and "(End of File)" texts do.
bool DeckMeansFileEnd(const QString& text) {
  return text.isEmpty() || text.contains(QLatin1Char('e'), Qt::CaseInsensitive) ||
         text.contains(QLatin1Char('f'), Qt::CaseInsensitive);
}

/// Leading non-digits skipped, each "-" among them flipping the sign; saturates.
int64_t DeckLoopsOf(const QString& text) {
  // "-12" gives -12, "--12x" gives 12, and a text without digits gives 0.
  bool negative = false;
  int i = 0;
  for (; i < text.size() && !text[i].isDigit(); ++i) {
    if (text[i] == QLatin1Char('-')) negative = !negative;
  }
  int64_t value = 0;
  // isDigit() also accepts digits of other scripts, while this loop takes only 0 to 9; a text
  // whose first digit is of another script therefore reads as 0.
  for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
    const int digit = text[i].unicode() - '0';
    // Tested before the multiplication, so neither the product nor the sum can overflow. The
    // largest value also has a valid negative, so the sign can be applied afterwards.
    if (value > (kDeckEndless - digit) / 10) {
      value = kDeckEndless;
      break;
    }
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

/// The typed ID (one-based) as an ID, or -1 unless it is a whole number naming 1 to 128.
/// Larger numbers are refused rather than cut to eight bits, so 257 does not become 1.
int32_t DeckIDOf(const QString& text) {
  // The text is read in 64 bits and checked before it is narrowed: "1" gives 0, "128" gives 127,
  // while "0", "129" and "2x" give -1.
  bool ok = false;
  const qlonglong typed = text.trimmed().toLongLong(&ok);
  if (!ok || typed < 1 || typed > qlonglong(kDeckEntryIDStride)) return -1;
  return int32_t(typed - 1);
}

}  // namespace

void MarkDeckEntryConflicts(const std::vector<const ReelixDeckEntry*>& entries, const std::vector<int64_t>& lengths,
                            std::vector<uint8_t>& out) {
  // Every flag starts at 0, so `out` has the size of `entries` even when no pair is tested.
  // `lengths` must hold a value for each entry, as it is read by the same index.
  out.assign(entries.size(), 0);
  // Most pairs of a deck lie apart in time: a span test on values read once per entry
  // turns them away before the exact test. The spans here are at least one sample long,
  // so they reject only pairs the exact test rejects too.
  struct Span {
    int64_t start;
    int64_t end;
    bool eligible;
  };
  std::vector<Span> spans;
  spans.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const ReelixDeckEntry& e = *entries[i];
    const int64_t start = e.GetPlayAt();
    const int64_t length = std::max<int64_t>(lengths[i], 1);
    // An endless length, or a start so late that the sum would overflow, ends the span at the
    // largest value; a wrapped, negative end would make the span test turn away real overlaps.
    const int64_t end = lengths[i] == kDeckEndless || start > kDeckEndless - length ? kDeckEndless : start + length;
    spans.push_back({start, end, e.IsEnabled() && IsDeckPlaybackMode(e.GetKind())});
  }
  // Each pair is tested once and marks both sides: the test is symmetric.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!spans[i].eligible) continue;
    for (size_t j = i + 1; j < entries.size(); ++j) {
      // A pair is skipped once both sides are marked, since the exact test could add nothing. With
      // only one side marked it still has to run, because the other may get its first mark from
      // it.
      if (!spans[j].eligible || (out[i] != 0 && out[j] != 0)) continue;
      // The end is exclusive: spans 0 to 100 and 100 to 200 do not meet, as the second start is
      // not below the first end.
      if (spans[i].start >= spans[j].end || spans[j].start >= spans[i].end) continue;
      if (entries[i]->ConflictsWith(*entries[j], lengths[i], lengths[j])) out[i] = out[j] = 1;
    }
  }
}

QString GetDeckEntryKindName(uint8_t kind) {
  return kind < kDeckEntryKindCount ? DeckItemTr(kDeckKindNames[kind]) : QStringLiteral("???");
}

ReelixDeckEntryItem::ReelixDeckEntryItem(IReelixDeckEntryOwner* owner, OrvListWidget* list, uint8_t id)
    : OrvListItem(list), owner_(owner), id_(id) {}

// The base class may lock further columns, so its answer comes first. SetFromEditedText() still
// handles the two columns named here for callers that hand it a text directly.
bool ReelixDeckEntryItem::IsColumnReadOnly(int column) const {
  if (OrvListItem::IsColumnReadOnly(column)) return true;
  return column == int(DeckColumn::kType) || column == int(DeckColumn::kFileFormat);
}

void ReelixDeckEntryItem::SetItemEnabled(bool enabled) {
  entry_.SetEnabled(enabled);
  UpdateTexts();
}

// A stored length of 0 counts as a length; only a negative one falls through to the track. The
// result feeds the conflict test, so it turns an unknown hint into 0 instead of returning a
// negative length.
int64_t ReelixDeckEntryItem::EffectivePlayLength() const {
  if (entry_.GetPlayLength() >= 0) return entry_.GetPlayLength();
  const int64_t duration = owner_ != nullptr ? owner_->TrackDuration(id_) : -1;
  if (duration >= 0) return duration;
  const int64_t hint = entry_.GetLengthHint();
  return entry_.GetExpandedLength(hint < 0 ? 0 : hint);
}

// The brackets tell where the number comes from: none for a stored length, round ones for the
// duration the track reports, square ones for an estimate from the length hint. "(File Length)"
// appears when none of the three is known.
QString ReelixDeckEntryItem::PlayLengthText() const {
  const auto time = [this](int64_t samples) {
    if (samples == kDeckEndless) return DeckItemTr("(Infinite)");
    return owner_ != nullptr ? owner_->DeckTimeText(samples) : QString::number(samples);
  };
  const int64_t length = entry_.GetPlayLength();
  if (length >= 0) return time(length);
  const int64_t duration = owner_ != nullptr ? owner_->TrackDuration(id_) : -1;
  if (duration == kDeckEndless) return DeckItemTr("(Infinite)");
  if (duration >= 0) return QStringLiteral("(") + time(duration) + QStringLiteral(")");
  const int64_t hinted = entry_.GetExpandedLength(entry_.GetLengthHint());
  if (hinted == -1) return DeckItemTr("(File Length)");
  // Round brackets brought along by the time text are stripped, so that the square ones alone mark
  // the estimate.
  QString text = time(hinted);
  while (text.startsWith(QLatin1Char('('))) text.remove(0, 1);
  while (text.endsWith(QLatin1Char(')'))) text.chop(1);
  return QStringLiteral("[") + text + QStringLiteral("]");
}

// The order decides which state shows: disabled hides everything else, then the kind's colour
// applies, and only enabled playback rows can turn yellow for a conflict or a track of zero
// length. A conflicting row that is disabled therefore keeps the disabled colour.
QColor ReelixDeckEntryItem::BackgroundColor() const {
  if (!entry_.IsEnabled()) return GetMarkedRowColor();
  if (entry_.GetKind() != kReelixEntryPlayback) return DeckKindColor(entry_.GetKind());
  const bool emptyTrack = owner_ != nullptr && owner_->TrackDuration(id_) == 0;
  if (conflict_ || emptyTrack) return QColor(255, 255, 200);
  return QApplication::palette().color(QPalette::Active, QPalette::Base);
}

void ReelixDeckEntryItem::UpdateTexts(bool conflict) {
  conflict_ = conflict;
  const auto time = [this](int64_t samples) {
    return owner_ != nullptr ? owner_->DeckTimeText(samples) : QString::number(samples);
  };
  const auto* list = static_cast<const OrvListWidget*>(treeWidget());
  // Reloading a deck redraws every row; most are drawn from what they showed already,
  // and formatting their times again took most of a load.
  const int64_t playOffset = owner_ != nullptr ? owner_->DeckPlayOffset() : 0;
  const int64_t duration = owner_ != nullptr ? owner_->TrackDuration(id_) : -1;
  const uint32_t drawnFormat = owner_ != nullptr ? owner_->DeckTimeFormat() : 0;
  const QRgb drawnBackground = BackgroundColor().rgba();
  // Set ahead of the comparison below, because the handle text is no part of it: a row drawn
  // before it joined a list has no handle text yet.
  if (list != nullptr) setText(int(DeckColumn::kHandle), list->GetHandleText());
  // Everything the cells are made from has to be compared here and kept in DrawnFrom. A new input
  // to a cell that is left out would let the row go on showing its old text.
  if (drawn_ && drawn_->id == id_ && drawn_->conflict == conflict &&
      drawn_->playOffset == playOffset && drawn_->duration == duration && drawn_->format == drawnFormat &&
      drawn_->background == drawnBackground && drawn_->entry == entry_) {
    return;
  }
  if (!drawn_) drawn_ = std::make_unique<DrawnFrom>();
  drawn_->entry = entry_;
  drawn_->id = id_;
  drawn_->conflict = conflict;
  drawn_->playOffset = playOffset;
  drawn_->duration = duration;
  drawn_->format = drawnFormat;
  drawn_->background = drawnBackground;
  const ReelixDeckEntry& e = entry_;
  setText(int(DeckColumn::kType), GetDeckEntryKindName(e.GetKind()));
  setText(int(DeckColumn::kFileName), DeckString(e.GetFileName()));
  setText(int(DeckColumn::kSends), DeckString(e.GetChannelsText()));
  // The entry keeps its time relative to the deck; the offset is added for display only and taken
  // off again in SetFromEditedText().
  setText(int(DeckColumn::kPlayAt), time(e.GetPlayAt() + (owner_ != nullptr ? owner_->DeckPlayOffset() : 0)));
  setText(int(DeckColumn::kPlayLength), PlayLengthText());
  setText(int(DeckColumn::kLoops), e.GetLoops() < 0 ? DeckItemTr("(Infinite)") : QString::number(e.GetLoops()));
  const ReelixGainEnvelopeListRef envelopes = e.GetGainEnvelopeList();
  const uint32_t format = owner_ != nullptr ? owner_->DeckTimeFormat() : 0;
  setText(int(DeckColumn::kLevel), envelopes ? DeckString(envelopes->ToString(int32_t(format))) : QStringLiteral("0.0dB"));
  setText(int(DeckColumn::kLoopStart), time(e.GetLoopStart()));
  setText(int(DeckColumn::kLoopEnd), e.GetLoopEnd() < 0 ? DeckItemTr("(End of File)") : time(e.GetLoopEnd()));
  setText(int(DeckColumn::kFileOffset), time(e.GetFileOffset()));
  setText(int(DeckColumn::kFileFormat),
          e.GetKind() == kReelixEntryRecord
              ? QString::fromLatin1(GetFileFormatName(e.GetFileFormat())) + QStringLiteral(" / ") +
                    QString::fromLatin1(GetBitDepthName(e.GetBitDepth()))
              : DeckItemTr("(N/A)"));
  setText(int(DeckColumn::kID), QString::number(int(id_) + 1));
  setText(int(DeckColumn::kEnabled), e.IsEnabled() ? DeckEditorTr("Enabled") : DeckEditorTr("Disabled"));

  const QColor background = BackgroundColor();
  // Goes by the brightest of the three channels: (255, 200, 200) gives 255 and so black text,
  // while a dark base such as (40, 40, 40) gives 40 and white text.
  const QColor foreground = std::max({background.red(), background.green(), background.blue()}) < 128
                                ? QColor(Qt::white)
                                : QColor(Qt::black);
  for (int column = 0; column < kDeckColumnCount; ++column) {
    setBackground(column, background);
    setForeground(column, foreground);
  }
}

// The entry holds the name of its current kind and the table those of the others. Changing a
// playback entry "a.wav" to another kind and back brings "a.wav" back.
void ReelixDeckEntryItem::ChangeKind(uint8_t kind) {
  Hashtable<uint8_t, String>& names = entry_.GetNamesByKind();
  if (entry_.GetFileName().Length() > 0) {
    if (names.PutValue(entry_.GetKind(), entry_.GetFileName()) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
  } else {
    (void)names.RemoveEntry(entry_.GetKind());
  }
  String remembered;
  // Taking the name out of the table moves it into the entry. As the old name was stored first,
  // passing the current kind returns the same name; a kind without a remembered name gets an empty
  // one.
  if (names.RemoveEntry(kind, &remembered) != 0) remembered = String();
  entry_.SetFileName(remembered);
  entry_.SetKind(kind);
}

bool ReelixDeckEntryItem::SetFileFormatFromText(const QString& text) {
  const String words = DeckUtf8(text);
  const uint8_t format = GuessFileFormat(words, entry_.GetFileFormat());
  const uint8_t depth = GuessBitDepth(words, entry_.GetBitDepth());
  // Compared before the setters run, since afterwards both sides would be equal.
  const bool changed = format != entry_.GetFileFormat() || depth != entry_.GetBitDepth();
  entry_.SetFileFormat(format);
  entry_.SetBitDepth(depth);
  return changed;
}

// Each case turns the text into the column's value and sets `changed` only when that differs from
// the entry. The row is redrawn in either case, so a refused or oddly written text gives way to
// the stored value; the owner hears only of real changes.
void ReelixDeckEntryItem::SetFromEditedText(int column, const QString& text) {
  drawn_.reset();  // the cell holds what was typed: it is drawn again whatever is kept
  ReelixDeckEntry& e = entry_;
  const auto readTime = [this](const QString& t) { return owner_ != nullptr ? owner_->DeckReadTime(t) : 0; };
  bool changed = false;
  const auto store = [&changed](int64_t current, int64_t wanted, auto setter) {
    if (current != wanted) {
      setter(wanted);
      changed = true;
    }
  };
  switch (DeckColumn(column)) {
    case DeckColumn::kType: {
      int32_t kind = -1;
      // Names that begin with the text win over names that merely contain it, and the lowest kind
      // wins within each pass. With English names, "Rec" gives Record (1), and "Wave", which
      // begins no name, gives Sine Wave (5).
      for (uint8_t k = 0; k < kDeckEntryKindCount && kind < 0; ++k) {
        if (GetDeckEntryKindName(k).startsWith(text)) kind = k;
      }
      for (uint8_t k = 0; k < kDeckEntryKindCount && kind < 0; ++k) {
        if (GetDeckEntryKindName(k).contains(text)) kind = k;
      }
      if (kind >= 0 && uint8_t(kind) != e.GetKind()) {
        ChangeKind(uint8_t(kind));
        changed = true;
      }
      break;
    }
    case DeckColumn::kFileName: {
      const String name = DeckUtf8(text);
      if (!(name == e.GetFileName())) {
        e.SetFileName(name);
        changed = true;
      }
      break;
    }
    case DeckColumn::kSends: {
      // The text is read into a scratch entry, so the row's sends change only when the parsed list
      // differs. For a kind that takes no channels the scratch list stays as constructed, whatever
      // was typed.
      ReelixDeckEntry typed;
      if (ReelixEntryKindTakesChannels(e.GetKind())) typed.SetChannelsFromText(DeckUtf8(text), e.GetChannelCountMode());
      if (!(typed.GetChannels() == e.GetChannels())) {
        e.GetChannels() = typed.GetChannels();
        changed = true;
      }
      break;
    }
    case DeckColumn::kPlayAt:
      // The cell shows the time with the play offset, so the offset comes off again: with an
      // offset of 48000 samples, a typed time of 96000 stores 48000.
      store(e.GetPlayAt(), readTime(text) - (owner_ != nullptr ? owner_->DeckPlayOffset() : 0),
            [&e](int64_t v) { e.SetPlayAt(v); });
      break;
    case DeckColumn::kPlayLength:
      store(e.GetPlayLength(), DeckMeansFileEnd(text) ? -1 : readTime(text), [&e](int64_t v) { e.SetPlayLength(v); });
      break;
    case DeckColumn::kLoops: {
      // An empty text means one pass. A text holding an i, as "(Infinite)" does, stores -1, which
      // UpdateTexts() shows as "(Infinite)" again.
      int64_t loops = 1;
      if (!text.isEmpty()) loops = text.contains(QLatin1Char('i'), Qt::CaseInsensitive) ? -1 : DeckLoopsOf(text);
      store(e.GetLoops(), loops, [&e](int64_t v) { e.SetLoops(v); });
      break;
    }
    case DeckColumn::kLevel: {
      const ReelixGainEnvelopeListRef current = e.GetGainEnvelopeList();
      // The typed text is read with the type of the first envelope in use, so editing the level
      // keeps that type; type 1 serves when the entry has no envelope.
      uint8_t type = 1;
      if (current && current->GetNumItems() > 0 && (*current)[0]) type = (*current)[0]->GetType();
      ReelixGainEnvelopeListRef typed(new (std::nothrow) ReelixGainEnvelopeList);
      if (!typed) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        break;
      }
      if (typed->SetFromString(DeckUtf8(text), int32_t(owner_ != nullptr ? owner_->DeckTimeFormat() : 0), type) != 0) {
        break;  // logged where it failed; the level stays
      }
      if (!GainEnvelopeListsEqual(typed, current)) {
        e.SetGainEnvelopeList(typed);
        changed = true;
      }
      break;
    }
    case DeckColumn::kLoopStart: store(e.GetLoopStart(), readTime(text), [&e](int64_t v) { e.SetLoopStart(v); }); break;
    case DeckColumn::kLoopEnd:
      store(e.GetLoopEnd(), DeckMeansFileEnd(text) ? -1 : readTime(text), [&e](int64_t v) { e.SetLoopEnd(v); });
      break;
    case DeckColumn::kFileOffset:
      store(e.GetFileOffset(), readTime(text), [&e](int64_t v) { e.SetFileOffset(v); });
      break;
    case DeckColumn::kFileFormat: changed = SetFileFormatFromText(text); break;
    case DeckColumn::kID: {
      const int32_t id = DeckIDOf(text);
      // id_ is unsigned, so the -1 for a refused text has to be caught before the cast, where it
      // would become 255.
      if (id < 0 || uint8_t(id) == id_) break;  // out of range, or the same: the row keeps its ID
      const uint8_t current = id_;
      // The owner is called while this row still has its old ID. If the row took the new one
      // first, the owner's search by ID could find this row instead of the one that has to give
      // the ID up.
      if (owner_ != nullptr) owner_->SwapEntryID(current, uint8_t(id));
      id_ = uint8_t(id);
      changed = true;
      break;
    }
    case DeckColumn::kEnabled: {
      // A beginning of the word disables, in upper or lower case: "d" and "Dis" do, "on" enables.
      // An empty text is a beginning too, so it disables.
      const bool enabled = !DeckEditorTr("disabled").startsWith(text.toLower());
      if (enabled != e.IsEnabled()) {
        e.SetEnabled(enabled);
        changed = true;
      }
      break;
    }
    default: break;
  }
  UpdateTexts();
  // Comes last, so the owner is told once the entry, the ID and the cells agree.
  if (changed && owner_ != nullptr) owner_->DeckEntryChanged();
}

// Compares stored values, not cell texts, for most columns: as text, 10 loops would sort before 9.
// Items of another type, or rows outside a list, fall back to the base class.
bool ReelixDeckEntryItem::operator<(const QTreeWidgetItem& other) const {
  const auto* row = dynamic_cast<const ReelixDeckEntryItem*>(&other);
  const QTreeWidget* list = treeWidget();
  if (row == nullptr || list == nullptr) return QTreeWidgetItem::operator<(other);
  const ReelixDeckEntry& a = entry_;
  const ReelixDeckEntry& b = row->entry_;
  switch (DeckColumn(list->sortColumn())) {
    case DeckColumn::kType: return a.GetKind() < b.GetKind();
    case DeckColumn::kID: return id_ < row->id_;
    // True only for a disabled row against an enabled one, so disabled rows come first in
    // ascending order and two rows of the same state count as equal.
    case DeckColumn::kEnabled: return !a.IsEnabled() && b.IsEnabled();
    case DeckColumn::kFileName: return DeckCompareBytes(a.GetFileName(), b.GetFileName()) < 0;
    case DeckColumn::kSends: return a.CompareChannels(b) < 0;
    case DeckColumn::kPlayAt: return a.GetPlayAt() < b.GetPlayAt();
    case DeckColumn::kPlayLength: return a.GetPlayLength() < b.GetPlayLength();
    case DeckColumn::kLoops: return a.GetLoops() < b.GetLoops();
    case DeckColumn::kLoopStart: return a.GetLoopStart() < b.GetLoopStart();
    case DeckColumn::kLoopEnd: return a.GetLoopEnd() < b.GetLoopEnd();
    case DeckColumn::kFileOffset: return a.GetFileOffset() < b.GetFileOffset();
    // With envelopes before without; two rows with envelopes keep their order.
    case DeckColumn::kLevel: return bool(a.GetGainEnvelopeList()) && !b.GetGainEnvelopeList();
    case DeckColumn::kFileFormat: return text(int(DeckColumn::kFileFormat)) < row->text(int(DeckColumn::kFileFormat));
    default: return QTreeWidgetItem::operator<(other);
  }
}

}  // namespace msgkit
