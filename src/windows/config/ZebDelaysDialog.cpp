// ZebDelaysDialog.cpp — delays from the converters, the processing and the hops between frames.
#include "windows/config/ZebDelaysDialog.h"

#include "msgkit/util/String.h"
#include "windows/config/ZebConfigWindow.h"
#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebCardTypes.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebEightChannelView.h"
#include "windows/frame/ZebSlot.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <limits>

namespace msgkit {
namespace {

// Works out how many milliseconds a signal needs from each input row to each output row and shows
// the result as a coloured table or as report text. RecalculateDisplay and AppendDelaysTable both
// start with CollectRows, which refills the DSP-to-frame map and sorts the rows, and then call
// ComputeDelay for every pair. ComputeDelay reads that map, so the map has to be filled first. The
// formatted text of a delay drives the rest: it decides whether a table cell has changed and which
// background it gets. Requests for a new display are gathered into one pass that runs from the
// event loop.
constexpr float kLoopbackInputMillis = 0.5f;
constexpr float kMicLineInputMillis = 0.4195f;
constexpr float kOtherInputMillis = 0.9375f;
constexpr float kRemoteDSPMillis = 0.5f;
constexpr float kFrameHopMillis = 2.0f / 3.0f;
// Float literals matter here: 61 / 48 in integers would give 1 instead of about 1.271.
constexpr float kOutputMillis = 61.0f / 48.0f;
constexpr int32_t kMicLineCardType = 30;
constexpr int kColourCandidates = 500;
// Matches the six characters of the "Delays" heading and of the "------" rule pieces, so these
// fill a cell exactly.
constexpr int kDelaysCellWidth = 6;

// qobject_cast gives null for a null row as well as for a row of another class, so callers need to
// handle only a missing card.
ZebCard* DelaysRowCard(ZebChannelRow* row) {
  auto* view = qobject_cast<ZebEightChannelView*>(row);
  return view != nullptr ? view->GetCard() : nullptr;
}

int32_t DelaysRowNumber(ZebChannelRow* row) {
  auto* view = qobject_cast<ZebEightChannelView*>(row);
  return view != nullptr ? view->GetRowNumber() : 0;
}

int32_t DelaysDisplayFrame(ZebChannelRow* row) {
  ZebCard* card = DelaysRowCard(row);
  return card != nullptr ? card->GetFrameIndex(true) : -1;
}

int32_t DelaysSlotIndex(ZebChannelRow* row) {
  ZebCard* card = DelaysRowCard(row);
  return card != nullptr && card->GetSlot() != nullptr ? card->GetSlot()->GetIndex() : 0;
}

// Frames in order, rows off the frames (index -1) last, then by slot and row.
bool DelaysRowSortsBefore(ZebChannelRow* a, ZebChannelRow* b) {
  // The cast turns -1 into 4294967295, the largest value, which puts rows without a frame behind
  // every real frame index.
  const auto frameA = static_cast<uint32_t>(DelaysDisplayFrame(a));
  const auto frameB = static_cast<uint32_t>(DelaysDisplayFrame(b));
  if (frameA != frameB) return frameA < frameB;
  if (DelaysSlotIndex(a) != DelaysSlotIndex(b)) return DelaysSlotIndex(a) < DelaysSlotIndex(b);
  return DelaysRowNumber(a) < DelaysRowNumber(b);
}

// Rounds to three decimals: 2.20833 becomes "2.208". Delays that differ only beyond the third
// decimal therefore count as equal for the colours and for the change check.
QString DelaysCellText(float delay) { return QString::number(double(delay), 'f', 3); }

// Cuts the text to six characters before padding it on the left, so a long label cannot push later
// columns out of line. "2.208" becomes " 2.208".
void AppendDelaysCell(QString& line, const QString& text) {
  line += text.left(kDelaysCellWidth).rightJustified(kDelaysCellWidth, QLatin1Char(' '));
}

}  // namespace

ZebDelaysDialog::ZebDelaysDialog(ZebConfigWindow* window, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags),
      window_(window),
      random_(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())) {
  setWindowTitle(tr("Zeb-9 Signal Processing Delays (ms)"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  table_ = new QTableWidget(this);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(table_);
  resize(400, 300);
}

ZebDelaysDialog::~ZebDelaysDialog() = default;

// Several requests before control returns to the event loop lead to one recalculation. The dialog
// is the timer's context object, so a dialog destroyed in the meantime is not called.
void ZebDelaysDialog::RequestRecalculateDisplay() {
  if (recalculationPending_) return;
  recalculationPending_ = true;
  QTimer::singleShot(0, this, &ZebDelaysDialog::RecalculateDisplay);
}

ZebDelaysDialog::Rows ZebDelaysDialog::CollectRows() {
  Rows rows;
  // Cleared ahead of the null check, so without a window the map is as empty as the rows.
  dspFrames_.clear();
  if (window_ == nullptr) return rows;
  window_->MapDSPsToFrames(dspFrames_);
  window_->CollectRowsByKind(rows.inputs, rows.outputs);
  // The sort is stable: rows with equal frame, slot and row number keep the order in which the
  // window delivered them.
  std::stable_sort(rows.inputs.begin(), rows.inputs.end(), DelaysRowSortsBefore);
  std::stable_sort(rows.outputs.begin(), rows.outputs.end(), DelaysRowSortsBefore);
  return rows;
}

// Adds up input, processing, hop and output parts. Both rows are dereferenced and must not be
// null. For example, a loopback input to a loopback output takes 0.5 ms when both execute in the
// same frame, and 0.5 + 0.6667 = 1.1667 ms, shown as "1.167", when they execute in different
// frames.
float ZebDelaysDialog::ComputeDelay(ZebChannelRow* in, ZebChannelRow* out) const {
  auto frameOfDSP = [this](int32_t dsp) {
    auto found = dspFrames_.find(dsp);
    // A DSP that is not in the map gives -1, so two unknown DSPs compare as the same frame and add
    // no hop between them.
    return found != dspFrames_.end() ? found->second : -1;
  };
  ZebCard* inCard = DelaysRowCard(in);
  ZebCard* outCard = DelaysRowCard(out);
  // Delays use GetFrameIndex(false), whereas the sort order and the labels use
  // GetFrameIndex(true).
  const int32_t inHome = inCard != nullptr ? inCard->GetFrameIndex(false) : -1;
  const int32_t outHome = outCard != nullptr ? outCard->GetFrameIndex(false) : -1;
  const int32_t inExec = in->GetExecuteOnDSP();
  const int32_t outExec = out->GetExecuteOnDSP();
  const int32_t inFrame = frameOfDSP(inExec);
  const int32_t outFrame = frameOfDSP(outExec);
  const auto loopback = static_cast<int32_t>(ZebCardKind::kLoopback);

  float delay = 0;
  if (inCard != nullptr && inCard->GetCardKind() == loopback) {
    delay = kLoopbackInputMillis;
  } else {
    delay = inCard != nullptr && inCard->GetCardType() == kMicLineCardType ? kMicLineInputMillis : kOtherInputMillis;
    if (inExec != inHome) {
      delay += kRemoteDSPMillis;
      if (inFrame != inHome) delay += kFrameHopMillis;
    }
  }
  if (inFrame != outFrame) delay += kFrameHopMillis;
  // A missing card is treated like a card that is not loopback and still gets the output time.
  if (outCard == nullptr || outCard->GetCardKind() != loopback) {
    delay += kOutputMillis;
    if (outExec != outHome) {
      delay += kRemoteDSPMillis;
      if (outHome != outFrame) delay += kFrameHopMillis;
    }
  }
  return delay;
}

// A row that is not a ZebEightChannelView has no card and row number 0, so an input of that sort
// reads "IM,a".
QString ZebDelaysDialog::GetRowLabel(ZebChannelRow* row) {
  QString label = row->GetRowKind() == 0 ? QStringLiteral("I") : QStringLiteral("O");
  const int32_t frame = DelaysDisplayFrame(row);
  label += frame >= 0 ? QStringLiteral("%1,").arg(frame + 1) : QStringLiteral("M,");
  ZebCard* card = DelaysRowCard(row);
  if (card != nullptr && card->GetSlot() != nullptr) label += card->GetSlot()->GetSlotText();
  label += QChar(QLatin1Char('a').unicode() + DelaysRowNumber(row));
  return label;
}

void ZebDelaysDialog::RecalculateDisplay() {
  // Reset before the work starts, so a request made during the recalculation schedules another
  // pass instead of being swallowed.
  recalculationPending_ = false;
  const Rows rows = CollectRows();
  const int numLines = int(rows.inputs.size());
  const int numColumns = int(rows.outputs.size());
  bool changed = false;
  // Resizing keeps the cells that remain. Added cells have no item yet, and the loop below creates
  // one for each.
  if (table_->rowCount() != numLines) {
    table_->setRowCount(numLines);
    changed = true;
  }
  if (table_->columnCount() != numColumns) {
    table_->setColumnCount(numColumns);
    changed = true;
  }
  QStringList lineLabels;
  for (ZebChannelRow* row : rows.inputs) lineLabels.append(GetRowLabel(row));
  QStringList columnLabels;
  for (ZebChannelRow* row : rows.outputs) columnLabels.append(GetRowLabel(row));
  table_->setVerticalHeaderLabels(lineLabels);
  table_->setHorizontalHeaderLabels(columnLabels);

  for (int line = 0; line < numLines; ++line) {
    for (int column = 0; column < numColumns; ++column) {
      const QString text = DelaysCellText(ComputeDelay(rows.inputs[line], rows.outputs[column]));
      QTableWidgetItem* item = table_->item(line, column);
      // An unchanged cell keeps its item and colour and does not count as a change, so a pass with
      // the same delays leaves the column widths alone.
      if (item != nullptr && item->text() == text) continue;
      if (item != nullptr) {
        item->setText(text);
      } else {
        item = new QTableWidgetItem(text);
        // The table takes ownership of the item.
        table_->setItem(line, column, item);
      }
      ColourItem(item);
      changed = true;
    }
  }
  if (changed) {
    table_->resizeColumnsToContents();
    ++resizeCount_;
  }
}

// A text seen before gets its stored colour. A new text gets the one of up to 500 random colours
// whose nearest used colour is farthest away. With only (200, 200, 200) in use, (210, 200, 200)
// scores 100 and (180, 255, 200) scores 400 + 3025 = 3425, so the second wins.
void ZebDelaysDialog::ColourItem(QTableWidgetItem* item) {
  const QString text = item->text();
  auto found = colours_.constFind(text);
  QColor colour;
  if (found != colours_.constEnd()) {
    colour = *found;
  } else {
    // The lower bound of 180 keeps each background light enough for the black text set below.
    std::uniform_int_distribution<int> component(180, 255);
    // Below any possible distance, so the first candidate is accepted even if it equals a used
    // colour and its distance is 0.
    int64_t bestDistance = -1;
    for (int candidate = 0; candidate < kColourCandidates; ++candidate) {
      const QColor drawn(component(random_), component(random_), component(random_));
      int64_t nearest = std::numeric_limits<int64_t>::max();
      for (const QColor& used : colours_) {
        const int64_t dr = drawn.red() - used.red();
        const int64_t dg = drawn.green() - used.green();
        const int64_t db = drawn.blue() - used.blue();
        nearest = std::min(nearest, dr * dr + dg * dg + db * db);
      }
      if (nearest > bestDistance) {
        bestDistance = nearest;
        colour = drawn;
      }
      if (colours_.isEmpty()) break;  // nothing to keep apart from: the first draw serves
    }
    // Stored by text, so the same delay keeps its colour in later passes, even after it has
    // vanished from the table for a while.
    colours_.insert(text, colour);
  }
  item->setBackground(colour);
  item->setForeground(QColor(Qt::black));
}

// Collects the rows afresh and does not read the table widget, so the report is current even while
// a recalculation is pending. A line for one output looks like " I2,Ab |  2.208".
void ZebDelaysDialog::AppendDelaysTable(String& report) {
  const Rows rows = CollectRows();
  QString text;
  AppendDelaysCell(text, QStringLiteral("Delays"));
  text += QStringLiteral(" | ");
  for (ZebChannelRow* row : rows.outputs) AppendDelaysCell(text, GetRowLabel(row));
  text += QLatin1Char('\n');
  AppendDelaysCell(text, QStringLiteral("------"));
  // Three characters wide like the " | " of the other lines, which keeps the crossing under the
  // bar.
  text += QStringLiteral("-+-");
  for (qsizetype i = 0; i < rows.outputs.size(); ++i) AppendDelaysCell(text, QStringLiteral("------"));
  text += QLatin1Char('\n');
  for (ZebChannelRow* in : rows.inputs) {
    AppendDelaysCell(text, GetRowLabel(in));
    text += QStringLiteral(" | ");
    for (ZebChannelRow* out : rows.outputs) AppendDelaysCell(text, DelaysCellText(ComputeDelay(in, out)));
    text += QLatin1Char('\n');
  }
  (void)report.AppendChars(text.toUtf8().constData());
}

}  // namespace msgkit
