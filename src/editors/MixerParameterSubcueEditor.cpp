// MixerParameterSubcueEditor.cpp — the mixer-settings subcue editor: layout, rows to data and back, state, drags and buttons.
#include "editors/MixerParameterSubcueEditor.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/CaptureTimesAddressSet.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "db/OrvDBObject.h"
#include "editors/OrvTemplateNumericRange.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/EditMenuHook.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/OrvMessageBox.h"
#include "qtsupport/SV4DragDropHeader.h"

#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QEvent>
#include <QHideEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <new>
#include <utility>
#include <vector>

namespace msgkit {

namespace {

// SaveEditorState and RestoreEditorState both use this prefix and the field name below; changing
// either makes states stored earlier unreadable to the restore.
constexpr const char* kListStatePrefix = "mp2";
constexpr const char* kDisplayModeField = "displaymode";

// The translation context is spelled out so that the free functions here share one set of
// translations with the class.
QString MixerTr(const char* text) { return QCoreApplication::translate("MixerParameterSubcueEditor", text); }

QString MixerText(const String& s) { return QString::fromUtf8(s.Cstr(), qsizetype(s.Length())); }

String MixerString(const QString& s) { return String(s.toUtf8().constData()); }

// The texts are translated once, at the first call, and kept; a translator installed later does
// not change them. Their order is the column order and must match the sizing texts below.
const QString* MixerColumnHeaders() {
  static const QString headers[kAddressSetColumnCount] = {QString(),          MixerTr("Control Points"),
                                                          MixerTr("Value"),   MixerTr("Wait"),
                                                          MixerTr("Fade"),    MixerTr("Enabled")};
  return headers;
}

// Sample texts handed to the list for its column widths. "Disabled" is translated because its
// length depends on the language; the digit patterns do not.
const QString* MixerColumnSizingTexts() {
  static const QString texts[kAddressSetColumnCount] = {QString(),
                                                        QStringLiteral("Input 88 Dynamics 88 Frequency"),
                                                        QStringLiteral("88888888"),
                                                        QStringLiteral("888.88s"),
                                                        QStringLiteral("888.88s"),
                                                        MixerTr("Disabled")};
  return texts;
}

// Gives back two things: the row widget as the result, to be placed in the outer layout, and its
// layout through the reference, to be filled with buttons.
QWidget* NewButtonRow(QWidget* parent, QHBoxLayout*& layout) {
  auto* row = new QWidget(parent);
  layout = NewHBoxLayout(row, 2, 2);
  return row;
}

// A new entry of `addresses` and `target` appended to `data`; -1 (logged) on out of memory.
int32_t AppendEntry(MixerParameterSubcueData& data, const IndexedBlockAddressSet& addresses,
                    const MixerParameterTarget& target) {
  MixerParameterAddressesEntryRef entry(NewObject<MixerParameterAddressesEntry>());
  if (!entry || entry->SetAddresses(addresses) != 0 || data.GetEntries().AppendItem(entry) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  // The target can be set after the append because entry still refers to the object that the queue
  // now holds.
  entry->GetTarget() = target;
  return 0;
}

// Moves every index after a single-range name component equal to `code` by `delta`, unless
// a range of that index starts below 0 (a wildcard has no ranges and stays). True on a change.
bool ShiftIndicesAfter(IndexedBlockAddressSet& set, int16_t code, int32_t delta) {
  Queue<IndexRangeSet>& components = set.GetComponents();
  bool changed = false;
  // Written as i + 1 < count so that an empty set does not wrap around and each name has a
  // component after it to shift.
  for (uint32_t i = 0; i + 1 < components.GetNumItems(); ++i) {
    const Queue<IndexRange>& name = components[i].GetRanges();
    // A component counts as the wanted name only when it is one range whose two ends both equal
    // code. With delta 3, an index range 5..7 behind that name becomes 8..10.
    if (name.GetNumItems() != 1 || name[0].GetFirst() != code || name[0].GetLast() != code) continue;
    IndexRangeSet& next = components[i + 1];
    if (next.IsEmpty() || next.HasNegativeRange()) continue;
    Queue<IndexRange>& ranges = next.GetRanges();
    for (uint32_t r = 0; r < ranges.GetNumItems(); ++r) {
      // The sum is formed in 32 bits and clamped before narrowing, so 32700 plus 100 stops at
      // 32767 instead of wrapping to a negative number.
      const int32_t first = std::clamp<int32_t>(ranges[r].GetFirst() + delta, INT16_MIN, INT16_MAX);
      const int32_t last = std::clamp<int32_t>(ranges[r].GetLast() + delta, INT16_MIN, INT16_MAX);
      ranges[r] = IndexRange(int16_t(first), int16_t(last));
    }
    changed = true;
  }
  return changed;
}

// Packing orders the entries by their targets, so an edited fade moved its entry behind
// all the others: every window that loaded the stored data showed another order than the
// window it was edited in, and a click at the same place there hit another channel. Each run
// of packed entries goes back into the order of the rows their first addresses come from;
// entries that name no address keep their places, and so does the order that decides which
// of two overlapping entries wins (the packed ones between them no longer overlap).
void PutPackedEntriesInRowOrder(MixerParameterEntryQueue& entries, const std::vector<AddressSetItem*>& rows) {
  // Maps the first address of each row to that row's position. When several rows start at the same
  // address the topmost one keeps it.
  Hashtable<ControlPointAddress, uint32_t> rowOfAddress;
  for (uint32_t r = 0; r < rows.size(); ++r) {
    const ControlPointAddress first = rows[r]->GetFirstAddress();
    // Out of memory leaves an address without its row: its entries stay behind the others.
    if (!rowOfAddress.ContainsKey(first)) (void)rowOfAddress.PutValue(first, r);
  }
  std::vector<std::pair<uint32_t, MixerParameterAddressesEntryRef>> run;
  // The collected run occupies the slots just before end, so it is written back over itself: three
  // entries flushed at 7 go to slots 4, 5 and 6. The sort is stable, which keeps the packed order
  // among entries with the same row number.
  auto flush = [&](uint32_t end) {
    std::stable_sort(run.begin(), run.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (uint32_t i = 0; i < run.size(); ++i) entries[end - uint32_t(run.size()) + i] = run[i].second;
    run.clear();
  };
  for (uint32_t i = 0; i < entries.GetNumItems(); ++i) {
    // An empty slot or an entry that names no address closes the run, so no entry ever moves
    // across it.
    if (!entries[i] || entries[i]->NamesNoAddress()) {
      flush(i);
      continue;
    }
    const uint32_t* row = rowOfAddress.GetValuePointer(entries[i]->GetLeadingAddress());
    // An entry whose leading address starts no row gets the largest number and lands at the end of
    // its run.
    run.emplace_back(row != nullptr ? *row : UINT32_MAX, entries[i]);
  }
  flush(entries.GetNumItems());
}

}  // namespace

// The base class needs a gateway at once and gets the default for null, but valueGateway_ keeps
// the null, so ValueGateway() looks the default up at each call. The layout must be built before
// UpdateButtons, which reads and sets its widgets.
MixerParameterSubcueEditor::MixerParameterSubcueEditor(IControlPointValueUpdateGateway* valueGateway, QWidget* parent)
    : OrvSubcueEditor(parent),
      IControlPointValueSubscriber(valueGateway != nullptr ? valueGateway : GetDefaultControlPointValueUpdateGateway()),
      valueGateway_(valueGateway) {
  BuildLayout();
  ControlPointAddress systemConfig;
  systemConfig.SetComponent(0, component::kSystem);
  systemConfig.SetComponent(1, component::kConfig);
  (void)ValueGateway()->AddMixerSubscription(SingleAddressSet(systemConfig), this);  // the default gateway refuses
  UpdateButtons();
}

// A pending recapture is cancelled and the subscriptions are removed while the object still
// exists, so the gateway is not left with a pointer to a destroyed subscriber. The filter dialog
// has no parent widget to destroy it and is deleted here; deleting null does nothing if it was
// never opened.
MixerParameterSubcueEditor::~MixerParameterSubcueEditor() {
  if (!(pendingKey_.Length() == 0)) (void)ValueGateway()->CancelKeyedValues(pendingKey_, this);
  (void)ValueGateway()->RemoveAllMixerSubscriptions(this);
  delete filterDialog_.data();
}

// Builds the rows from top to bottom and connects the signals last, once all the widgets they
// refer to exist and have their starting values.
void MixerParameterSubcueEditor::BuildLayout() {
  QVBoxLayout* layout = NewVBoxLayout(this, -1, -1);
  QHBoxLayout* row = nullptr;
  QWidget* editRow = NewButtonRow(this, row);
  add_ = new QPushButton(MixerTr("&Add Entry"), editRow);
  resolve_ = new QPushButton(MixerTr("Res&olve Duplicates"), editRow);
  delete_ = new QPushButton(MixerTr("&Delete Selected"), editRow);
  row->addWidget(add_);
  row->addWidget(resolve_);
  row->addWidget(delete_);
  layout->addWidget(editRow);

  QWidget* captureRow = NewButtonRow(this, row);
  recaptureAll_ = new QPushButton(MixerTr("&Recapture All Rows"), captureRow);
  recaptureSelected_ = new QPushButton(MixerTr("Recapture Selected Rows"), captureRow);
  cancel_ = new QPushButton(MixerTr("Cancel Recapture In Progress"), captureRow);
  // Shares its row with the two recapture buttons; UpdateButtons shows either those or this one,
  // depending on pendingKey_.
  cancel_->hide();
  row->addWidget(recaptureAll_);
  row->addWidget(recaptureSelected_);
  row->addWidget(cancel_);
  layout->addWidget(captureRow);

  QWidget* modeRow = NewButtonRow(this, row);
  auto* modeLabel = new QLabel(MixerTr("D&isplay:"), modeRow);
  displayMode_ = new OrvComboBox(modeRow);
  displayMode_->addItem(MixerTr("Compact"));
  displayMode_->addItem(MixerTr("Semicompact"));
  displayMode_->addItem(MixerTr("Expanded"));
  displayMode_->setCurrentIndex(kMixerDisplaySemicompact);
  modeLabel->setBuddy(displayMode_);
  auto* selectsLabel = new QLabel(MixerTr("Channel Selec&ts:"), modeRow);
  channelSelects_ = new OrvLineEdit(modeRow);
  selectsLabel->setBuddy(channelSelects_);
  row->addWidget(modeLabel);
  row->addSpacing(3);
  row->addWidget(displayMode_);
  row->addSpacing(3);
  row->addWidget(selectsLabel);
  row->addSpacing(3);
  row->addWidget(channelSelects_, 1);
  layout->addWidget(modeRow);

  auto* list = new OrvListWidget(true, kAddressSetColumnCount, MixerColumnHeaders(), MixerColumnSizingTexts(), this, this);
  layout->addWidget(list, 1);
  SetListWidget(list);

  adjustRow_ = new QWidget(this);
  QHBoxLayout* adjust = NewHBoxLayout(adjustRow_, 5, -1);
  adjust->addWidget(new QLabel(MixerTr("Adjust"), adjustRow_));
  adjust->addSpacing(4);
  component_ = new OrvComboBox(adjustRow_);
  adjust->addWidget(component_);
  adjust->addWidget(new QLabel(MixerTr("by"), adjustRow_));
  // Its slider is hidden below but still holds the amount: UpdateButtons and DataFromRows read the
  // value from the slider, not from the number field.
  adjustRange_ = new OrvTemplateNumericRange(Qt::Horizontal, -512, 512, 0, 0.0f, adjustRow_);
  adjustRange_->GetSlider()->hide();
  adjust->addWidget(adjustRange_);
  adjustButton_ = new QPushButton(MixerTr("Adjust Selected Indices"), adjustRow_);
  adjust->addWidget(adjustButton_);
  adjust->addStretch(1);
  layout->addWidget(adjustRow_);

  connect(add_, &QPushButton::clicked, this, &MixerParameterSubcueEditor::AddNewItem);
  connect(resolve_, &QPushButton::clicked, this, &MixerParameterSubcueEditor::ResolveDuplicates);
  connect(delete_, &QPushButton::clicked, list, &OrvListWidget::RemoveSelected);
  connect(recaptureAll_, &QPushButton::clicked, this, &MixerParameterSubcueEditor::RecaptureAll);
  connect(recaptureSelected_, &QPushButton::clicked, this, &MixerParameterSubcueEditor::RecaptureSelected);
  connect(cancel_, &QPushButton::clicked, this, &MixerParameterSubcueEditor::CancelRecapture);
  // The activated signal comes only from a user's choice, not from setCurrentIndex. Code that sets
  // the mode itself, as RestoreEditorState does, therefore has to call DisplayModeChanged on its
  // own.
  connect(displayMode_, qOverload<int>(&OrvComboBox::activated), this, &MixerParameterSubcueEditor::UserChangedDisplayMode);
  connect(displayMode_, qOverload<int>(&OrvComboBox::activated), this, &MixerParameterSubcueEditor::EmitLayoutChanged);
  connect(channelSelects_, &OrvLineEdit::TextUpdated, this, &MixerParameterSubcueEditor::ChannelSelectsChanged);
  connect(adjustRange_, &OrvTemplateNumericRange::ValueChanged, this, &MixerParameterSubcueEditor::UpdateButtons);
  connect(adjustButton_, &QPushButton::clicked, this, &MixerParameterSubcueEditor::DoBatchProcess);
}

IControlPointValueUpdateGateway* MixerParameterSubcueEditor::ValueGateway() const {
  return valueGateway_ != nullptr ? valueGateway_ : GetDefaultControlPointValueUpdateGateway();
}

// Matches both the type code of the data object and the code of the subcue kind.
bool MixerParameterSubcueEditor::MatchesTypeCode(uint32_t typeCode) const {
  return typeCode == kMixerParameterSubcueDataTypeCode || typeCode == kSubcueKindMixerSettings;
}

String MixerParameterSubcueEditor::GetItemTypeName(bool plural) const {
  return MixerString(plural ? MixerTr("Mixer Parameters") : MixerTr("Mixer Parameter"));
}

String MixerParameterSubcueEditor::KeyFor(char letter) const {
  char key[32];
  // The letter followed by the subcue's ID, so 'r' in subcue 42 gives "r42". A 64-bit number needs
  // at most 20 characters, which fits the buffer along with the letter and the final zero.
  std::snprintf(key, sizeof(key), "%c%li", letter, long(GetSubcueID()));
  return String(key);
}

// ---- rows ----

std::vector<AddressSetItem*> MixerParameterSubcueEditor::GetRows() const {
  std::vector<AddressSetItem*> rows;
  OrvListWidget* list = GetListWidget();
  rows.reserve(size_t(list->topLevelItemCount()));
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (auto* row = dynamic_cast<AddressSetItem*>(list->topLevelItem(i))) rows.push_back(row);
  }
  return rows;
}

AddressSetItem* MixerParameterSubcueEditor::RowAt(int position) const {
  OrvListWidget* list = GetListWidget();
  if (position < 0 || position >= list->topLevelItemCount()) return nullptr;
  return dynamic_cast<AddressSetItem*>(list->topLevelItem(position));
}

bool MixerParameterSubcueEditor::IsEntrySelected(uint32_t position) const {
  // The position is compared with INT32_MAX before the cast, so a huge unsigned value cannot turn
  // into a negative or a wrong row number.
  const AddressSetItem* row = position <= uint32_t(INT32_MAX) ? RowAt(int(position)) : nullptr;
  return row != nullptr && row->isSelected();
}

// The item is created directly on the list widget and found again through topLevelItem, so callers
// may ignore the returned pointer.
AddressSetItem* MixerParameterSubcueEditor::NewRow(const IndexedBlockAddressSet& addresses,
                                                   const MixerParameterTarget& target) {
  auto* row = new AddressSetItem(this, GetListWidget());
  row->SetFromEntry(addresses, target);
  return row;
}

// Goes by the mode the rows were last filled in, which can differ from the combo box. With compact
// in effect the combo box decides: still on compact gives false, already moved to another mode
// gives true.
bool MixerParameterSubcueEditor::MergesByDisplayMode() const {
  if (displayModeInEffect_ == kMixerDisplaySemicompact) return true;
  if (displayModeInEffect_ == kMixerDisplayExpanded) return false;
  return displayMode_->currentIndex() != kMixerDisplayCompact;
}

// The data of `rows` in order: channel selections from the line edit; with `adjust` and a
// non-zero amount, the selected rows' indices after the chosen component are shifted;
// packed into the stored form when `merge`.
MixerParameterSubcueDataRef MixerParameterSubcueEditor::DataFromRows(const std::vector<AddressSetItem*>& rows,
                                                                     bool adjust, bool merge) {
  MixerParameterSubcueDataRef data(NewObject<MixerParameterSubcueData>());
  if (!data) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return MixerParameterSubcueDataRef();
  }
  data->SetFromString(MixerString(channelSelects_->text().trimmed()));
  int16_t nameCode = 0;
  bool shift = false;
  const int32_t delta = adjustRange_->GetSlider()->value();
  if (adjust && delta != 0) {
    // A component name that the translator does not know leaves shift false, and the rows are then
    // taken over unshifted.
    shift = GetAddressProtocolTranslator().GetComponentCode(MixerString(component_->currentText()), nameCode) == 0;
  }
  for (AddressSetItem* row : rows) {
    // A copy, so the shift does not touch the row itself; the new indices reach the list only when
    // a caller refills it from the returned data.
    IndexedBlockAddressSet addresses = row->GetAddresses();
    if (shift && row->isSelected()) {
      // The index of a name follows it in display order (Input 5 Level); stored names first.
      IndexedBlockAddressSet display;
      if (addresses.GetCanonicalOrder(display) != 0) return MixerParameterSubcueDataRef();
      // When nothing was shifted, the addresses stay exactly as the row stores them and the
      // conversion back is skipped.
      if (ShiftIndicesAfter(display, nameCode, delta) && display.GetNamesFirst(addresses) != 0) {
        return MixerParameterSubcueDataRef();
      }
    }
    if (AppendEntry(*data, addresses, row->GetTarget()) != 0) return MixerParameterSubcueDataRef();
  }
  if (merge) {
    if (data->Compact() != 0) return MixerParameterSubcueDataRef();
    PutPackedEntriesInRowOrder(data->GetEntries(), rows);
  }
  return data;
}

// Turns data into rows. An entry of two blocks with four addresses each gives one row in compact
// mode, two in semicompact and eight in expanded. On a failure the loop stops with -1, but the
// batch is still closed and the rows made so far stay in the list.
int32_t MixerParameterSubcueEditor::FillList(const MixerParameterSubcueData& data, bool clearFirst,
                                             bool setChannelSelects, uint32_t limit) {
  // An open edit belongs to a row that clear() is about to destroy, so it has to end first.
  FinishPendingEdit(false);
  OrvListWidget* list = GetListWidget();
  // Taken before the rows go and put back after the new ones are in, so that a refill after an
  // edit does not jump to the top.
  const int vertical = list->verticalScrollBar()->value();
  const int horizontal = list->horizontalScrollBar()->value();
  list->BeginBatchUpdate();
  if (clearFirst) list->clear();
  if (setChannelSelects) channelSelects_->setText(MixerText(data.AutoSelectState::ToString()));
  int32_t mode = displayMode_->currentIndex();
  // Too many addresses for single rows fall back to one row per block. The combo box keeps showing
  // expanded, which is why the mode really used is recorded separately in displayModeInEffect_.
  if (mode == kMixerDisplayExpanded && data.GetNumAddresses() > limit) mode = kMixerDisplaySemicompact;
  displayModeInEffect_ = mode;
  int32_t result = 0;
  Queue<BlockAddressSet> blocks;
  const MixerParameterEntryQueue& entries = data.GetEntries();
  for (uint32_t i = 0; i < entries.GetNumItems() && result == 0; ++i) {
    if (!entries[i]) continue;
    const MixerParameterAddressesEntry& entry = *entries[i];
    const IndexedBlockAddressSet& addresses = entry.GetAddresses();
    // A wildcard pattern has no blocks or addresses of its own: it stays one row.
    if (mode == kMixerDisplayCompact || entry.NamesNoAddress()) {
      (void)NewRow(addresses, entry.GetTarget());
      continue;
    }
    // The queue is reused for each entry, so the blocks of the entry before must go or they would
    // be listed again with this one's target.
    blocks.RemoveAllItems();
    if (addresses.GetBlockAddressSets(blocks) != 0) {
      result = -1;
      break;
    }
    for (uint32_t b = 0; b < blocks.GetNumItems() && result == 0; ++b) {
      IndexedBlockAddressSet part;
      // Here a block becomes a row as a whole; past this branch only expanded mode is left, which
      // walks the block address by address.
      if (mode == kMixerDisplaySemicompact) {
        if (part.SetFromBlock(blocks[b]) != 0) result = -1;
        if (result == 0) (void)NewRow(part, entry.GetTarget());
        continue;
      }
      AddressIteratorRef it;
      if (blocks[b].GetIterator(it) != 0) {
        result = -1;
        break;
      }
      while (const ControlPointAddress* address = it->GetNextAddress()) {
        if (part.SetFromAddress(*address) != 0) {
          result = -1;
          break;
        }
        (void)NewRow(part, entry.GetTarget());
      }
    }
  }
  (void)list->EndBatchUpdate(true);
  // The new rows have no duplicate marks yet, and UpdateButtons reads those marks, so they are
  // worked out first.
  UpdateAllAddressSets();
  UpdateButtons();
  list->verticalScrollBar()->setValue(vertical);
  list->horizontalScrollBar()->setValue(horizontal);
  return result;
}

// The blocks of every row as plain corner pairs, so that the pairwise pass compares
// small arrays rather than walking sets.
struct MixerRowBlock {
  int16_t low[ControlPointAddress::kNumComponents];
  int16_t high[ControlPointAddress::kNumComponents];
  // Position of the owning row in the GetRows() snapshot; blocks with the same number are not
  // compared with each other.
  uint32_t row;
};

void MixerParameterSubcueEditor::UpdateAllAddressSets() { MarkDuplicates(false); }

// Every row recuts its blocks; enabled rows whose blocks overlap are marked duplicated.
// Rows are drawn when their mark changes (every edit of a row draws it already), or all
// of them with `redrawAll`.
void MixerParameterSubcueEditor::MarkDuplicates(bool redrawAll) {
  const std::vector<AddressSetItem*> rows = GetRows();
  std::vector<MixerRowBlock> blocks;
  for (uint32_t r = 0; r < rows.size(); ++r) {
    (void)rows[r]->UpdateBlocks();  // a set too big to cut meets nothing
    // A disabled row still has its blocks recut but contributes none here, so it is never marked
    // and loses a mark it had.
    if (!rows[r]->GetTarget().enabled) continue;
    const Queue<BlockAddressSet>& own = rows[r]->GetBlocks();
    for (uint32_t b = 0; b < own.GetNumItems(); ++b) {
      MixerRowBlock block;
      for (uint32_t c = 0; c < ControlPointAddress::kNumComponents; ++c) {
        const int16_t a = own[b].GetCorner0()[c];
        const int16_t z = own[b].GetCorner1()[c];
        // The two corners may come in either order; sorting each component lets the overlap test
        // rely on low <= high.
        block.low[c] = std::min(a, z);
        block.high[c] = std::max(a, z);
      }
      block.row = r;
      blocks.push_back(block);
    }
  }
  std::vector<char> duplicated(rows.size(), 0);
  // Each pair of blocks is compared once, so the work grows with the square of the number of
  // blocks. Both rows of an overlapping pair are marked.
  for (size_t i = 0; i < blocks.size(); ++i) {
    const MixerRowBlock& x = blocks[i];
    for (size_t j = i + 1; j < blocks.size(); ++j) {
      const MixerRowBlock& y = blocks[j];
      if (x.row == y.row) continue;
      bool meets = true;
      for (uint32_t c = 0; c < ControlPointAddress::kNumComponents && meets; ++c) {
        // Two blocks share an address only if their ranges meet in every component; the first that
        // does not ends the check. Ranges 1..4 and 4..8 meet at 4, while 1..4 and 5..8 do not.
        meets = x.low[c] <= y.high[c] && y.low[c] <= x.high[c];
      }
      if (meets) duplicated[x.row] = duplicated[y.row] = 1;
    }
  }
  OrvListWidget* list = GetListWidget();
  list->BeginBatchUpdate();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (redrawAll || rows[i]->IsDuplicated() != (duplicated[i] != 0)) rows[i]->UpdateDisplay(duplicated[i] != 0);
  }
  (void)list->EndBatchUpdate(false);
  list->viewport()->update();
}

void MixerParameterSubcueEditor::changeEvent(QEvent* event) {
  OrvSubcueEditor::changeEvent(event);
  // Row colours come from the palette: a new colour scheme draws every row again.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) MarkDuplicates(true);
}

// ---- subcue data and state ----

int32_t MixerParameterSubcueEditor::SetSubcueData(const Message& data) {
  if (OrvSubcueEditor::SetSubcueData(data) != 0) return -1;
  // A recapture still under way was asked for the rows that are about to be replaced.
  CancelRecapture();
  // Parsed into a local object first, so data that cannot be read returns -1 with the rows still
  // as they were.
  MixerParameterSubcueData loaded;
  if (loaded.SetFromMessage(data) != 0) return -1;
  return FillList(loaded, true, true, kMixerExpandedAddressLimit);
}

int32_t MixerParameterSubcueEditor::GetSubcueData(Message& out) {
  // The data is rebuilt from the rows at each call, since the editor keeps no second copy of it.
  // The base class then adds its part to the message that already holds the entries.
  const MixerParameterSubcueDataRef data = DataFromAllRows(false);
  if (!data || data->SaveToMessage(out) != 0) return -1;
  return OrvSubcueEditor::GetSubcueData(out);
}

int32_t MixerParameterSubcueEditor::RestoreEditorState(const Message& state) {
  (void)OrvSubcueEditor::RestoreEditorState(state);
  if (GetListWidget()->RestoreState(state, kListStatePrefix) != 0) return -1;
  int32_t mode = 0;
  // A missing, out of range or unchanged mode leaves the list alone, which saves a needless
  // refill. Setting the index sends no activated signal, hence the direct call below.
  if (state.ReadInt32(kDisplayModeField, 0, mode) == 0 && mode >= kMixerDisplayCompact &&
      mode <= kMixerDisplayExpanded && mode != displayMode_->currentIndex()) {
    displayMode_->setCurrentIndex(mode);
    DisplayModeChanged();
  }
  return 0;
}

int32_t MixerParameterSubcueEditor::SaveEditorState(Message& out) const {
  if (OrvSubcueEditor::SaveEditorState(out) != 0) return -1;
  if (GetListWidget()->SaveState(out, kListStatePrefix) != 0) return -1;
  // Saves the mode chosen in the combo box and not the one in effect, so a choice of expanded
  // survives even while a large subcue is shown as semicompact.
  return out.AppendInt32(kDisplayModeField, displayMode_->currentIndex());
}

void MixerParameterSubcueEditor::NewSubcueCreated() { Recapture(true, 'r', true); }

void MixerParameterSubcueEditor::SetReadOnly(bool readOnly) {
  if (readOnly == IsReadOnly()) return;
  // The base class must store the flag first, because UpdateButtons asks IsReadOnly() to decide
  // what to enable.
  OrvSubcueEditor::SetReadOnly(readOnly);
  UpdateAllAddressSets();
  UpdateButtons();
}

void MixerParameterSubcueEditor::SetSMPTEDisplayFormat(uint32_t format) {
  if (format == GetSMPTEDisplayFormat()) return;
  // The rows are read while the old format is still in force and filled again under the new one.
  // If reading fails, the format changes all the same and the rows stay.
  const MixerParameterSubcueDataRef data = DataFromAllRows(false);
  OrvSubcueEditor::SetSMPTEDisplayFormat(format);
  if (data) (void)FillList(*data, true, false, kMixerExpandedAddressLimit);
}

// The marks come first because UpdateButtons reads them, and the signal comes last so that
// listeners find rows and buttons already up to date.
void MixerParameterSubcueEditor::EmitDataChanged() {
  UpdateAllAddressSets();
  UpdateButtons();
  Q_EMIT DataChanged();
}

uint32_t MixerParameterSubcueEditor::GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) {
  uint32_t flags = OrvSubcueEditor::GetEditOperationFlags(selectedItems, markedItems);
  // Batch changes are offered exactly when deleting is, on top of what the base class already
  // allows.
  if ((flags & kEditDelete) != 0) flags |= kEditBatchModify;
  return flags;
}

int32_t MixerParameterSubcueEditor::FilterCPsItems() {
  // The dialog is made on first use and kept for later calls. It has no parent, so hideEvent has
  // to hide it along with the editor and the destructor has to delete it.
  if (!filterDialog_) {
    filterDialog_ = new FilterCPsDialog(MixerText(GetItemTypeName(true)), nullptr);
    filterDialog_->setFixedHeight(filterDialog_->sizeHint().height());
    connect(filterDialog_.data(), &FilterCPsDialog::DoFilterCPs, this, &MixerParameterSubcueEditor::DoFilterCPsOperation);
    filterDialog_->PlaceUnder(this);
  }
  filterDialog_->GetPatternEdit()->selectAll();
  filterDialog_->GetPatternEdit()->setFocus();
  (void)ShowAndRaiseWindow(filterDialog_);
  return 0;
}

void MixerParameterSubcueEditor::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (filterDialog_) filterDialog_->hide();
}

// ---- buttons ----

void MixerParameterSubcueEditor::UpdateButtons() {
  const bool editable = !IsReadOnly();
  channelSelects_->setReadOnly(!editable);
  OrvListWidget* list = GetListWidget();
  bool anySelected = false;
  bool anyDuplicated = false;
  std::map<QString, int16_t> names;  // sorted by text
  const IAddressProtocolTranslator& translator = GetAddressProtocolTranslator();
  for (AddressSetItem* row : GetRows()) {
    if (!row->isSelected()) continue;
    anySelected = true;
    anyDuplicated = anyDuplicated || row->IsDuplicated();
    IndexedBlockAddressSet display;
    if (row->GetAddresses().GetCanonicalOrder(display) != 0) continue;
    const Queue<IndexRangeSet>& components = display.GetComponents();
    for (uint32_t i = 0; i + 1 < components.GetNumItems(); ++i) {
      const Queue<IndexRange>& name = components[i].GetRanges();
      // Names are stored as negative codes and indices from 0 up, so a name is a single range with
      // equal, negative ends.
      if (name.GetNumItems() != 1 || name[0].GetFirst() != name[0].GetLast() || name[0].GetFirst() >= 0) continue;
      if (components[i + 1].GetSmallestFirst(0) < 0 && !components[i + 1].IsEmpty()) continue;  // no index follows
      String text;
      // The text is the map's key, so a name found in many selected rows appears once in the combo
      // box.
      if (translator.GetComponentName(name[0].GetFirst(), text) == 0) names[MixerText(text)] = name[0].GetFirst();
    }
  }
  // A non-empty key means that a recapture is under way: the cancel button takes the place of the
  // recapture buttons, and the adjust row is locked until it ends.
  const bool pending = !(pendingKey_.Length() == 0);
  recaptureAll_->setVisible(!pending);
  recaptureSelected_->setVisible(!pending);
  cancel_->setVisible(pending);
  if (pending) {
    adjustRow_->setEnabled(false);
  } else {
    // Recapturing stays disabled until a configuration is there, whatever is selected.
    const bool configured = static_cast<bool>(configuration_);
    recaptureAll_->setEnabled(editable && configured && list->topLevelItemCount() > 0);
    recaptureSelected_->setEnabled(editable && configured && anySelected);
    const bool adjustable = editable && anySelected && !names.empty();
    adjustRow_->setEnabled(adjustable);
    if (adjustable) {
      // The list of names is rebuilt at each call, so the shown one is remembered and chosen
      // again. If the new selection no longer has it, the first name is taken.
      const QString shown = component_->currentText();
      component_->clear();
      for (const auto& [text, code] : names) {
        (void)code;
        component_->addItem(text);
      }
      const int keep = component_->findText(shown);
      component_->setCurrentIndex(keep >= 0 ? keep : 0);
      // An amount of 0 would shift nothing, so the button stays disabled for it.
      adjustButton_->setEnabled(component_->count() > 0 && adjustRange_->GetSlider()->value() != 0);
    }
  }
  add_->setEnabled(editable);
  resolve_->setEnabled(editable && anyDuplicated);
  delete_->setEnabled(editable && anySelected);
  UpdateEditMenuSlot(list);
}

// ---- editing ----

void MixerParameterSubcueEditor::AddNewItem() {
  if (IsReadOnly()) return;
  // The new row starts with an empty address set and a default target, to be filled in by the
  // user.
  AddressSetItem* row = NewRow(IndexedBlockAddressSet(), MixerParameterTarget());
  GetListWidget()->scrollToItem(row);
  UpdateButtons();
  EmitDataChanged();
}

void MixerParameterSubcueEditor::DuplicateSelectedItems() {
  std::vector<AddressSetItem*> selected;
  for (AddressSetItem* row : GetRows()) {
    if (row->isSelected()) selected.push_back(row);
  }
  if (selected.empty() || IsReadOnly()) return;
  for (AddressSetItem* row : selected) {
    // An enabled copy with addresses overlaps its original completely, so EmitDataChanged below
    // marks both as duplicates until one of them is edited.
    AddressSetItem* copy = NewRow(row->GetAddresses(), row->GetTarget());
    GetListWidget()->scrollToItem(copy);
  }
  UpdateButtons();
  EmitDataChanged();
}

// Splits the rows into selected and other ones, merges the addresses and values of the selected
// into the data of the others, and refills the list from the result. Up to that refill only
// separate data objects are changed, so an early return leaves the rows as they were.
void MixerParameterSubcueEditor::ResolveDuplicates() {
  if (IsReadOnly()) return;
  std::vector<AddressSetItem*> selected;
  std::vector<AddressSetItem*> others;
  for (AddressSetItem* row : GetRows()) (row->isSelected() ? selected : others).push_back(row);
  const MixerParameterSubcueDataRef chosen = DataFromRows(selected, false, MergesByDisplayMode());
  const MixerParameterSubcueDataRef rest = DataFromRows(others, false, MergesByDisplayMode());
  if (!chosen || !rest) return;
  const ControlPointAddressSetRef addresses = chosen->GetAddressSet(false, false, false);
  const ControlPointValueSetRef values = chosen->GetValueSet(false, false);
  if (!addresses || !values) return;
  bool changed = false;
  if (rest->MergeValues(*addresses, *values, true, configuration_.GetItem(), &changed) != 0) return;
  if (FillList(*rest, true, false, kMixerExpandedAddressLimit) == 0) EmitDataChanged();
}

void MixerParameterSubcueEditor::DoBatchProcess() {
  // Refused during a recapture as well, in keeping with the locked adjust row.
  if (IsReadOnly() || !(pendingKey_.Length() == 0)) return;
  // A number still being typed is committed first, so that the shift uses the amount the user sees
  // in the field.
  if (adjustRange_->GetNumberField()->IsEditing()) adjustRange_->GetNumberField()->CommitEditText(true);
  const MixerParameterSubcueDataRef data = DataFromAllRows(true);
  if (data && FillList(*data, true, false, kMixerExpandedAddressLimit) == 0) EmitDataChanged();
}

void MixerParameterSubcueEditor::DoFilterCPsOperation() {
  if (!filterDialog_ || IsReadOnly()) return;
  const int32_t operation = filterDialog_->GetOperation();
  // A negative operation means there is nothing to carry out.
  if (operation < 0) return;
  // Taken without merging, so the operation works on the entries as the rows show them; packing
  // follows afterwards.
  const MixerParameterSubcueDataRef data = DataFromRows(GetRows(), false, false);
  if (!data) return;
  // The first choice in the combo box applies the patterns as they are, and another choice inverts
  // the match.
  const bool invert = filterDialog_->GetMatchCombo()->currentIndex() != 0;
  const String operand = MixerString(filterDialog_->GetValueEdit()->text());
  // -1 also means "nothing matched": the rows are refilled either way.
  (void)data->ApplyBatchOperation(uint32_t(operation), invert, filterDialog_->GetAddressPatterns(), operand,
                                  int32_t(GetSMPTEDisplayFormat()), this);
  // A failed packing drops the changed data, and the list keeps its rows.
  if (data->Compact() != 0) return;
  if (FillList(*data, true, false, kMixerExpandedAddressLimit) == 0) EmitDataChanged();
}

void MixerParameterSubcueEditor::ChannelSelectsChanged() {
  MixerParameterSubcueData parsed;
  parsed.SetFromString(MixerString(channelSelects_->text().trimmed()));
  // The text is parsed and written back in the form the parser produces, so the field shows what
  // will be stored rather than what was typed.
  channelSelects_->setText(MixerText(parsed.AutoSelectState::ToString()));
  EmitDataChanged();
}

// ---- display modes ----

void MixerParameterSubcueEditor::UserChangedDisplayMode() {
  if (displayMode_->currentIndex() == kMixerDisplayExpanded) {
    const MixerParameterSubcueDataRef data = DataFromRows(GetRows(), false, true);
    // Only a switch to expanded mode above the limit asks first. If the data cannot be built there
    // is no count to warn about, and the change goes ahead.
    if (data && data->GetNumAddresses() > kMixerExpandedAddressLimit) {
      auto* box = new OrvMessageBox(
          true, MixerTr("Display Mode Warning"),
          MixerTr("This Subcue contains %1 control points.\nDisplaying them all separately may be painfully slow.\n"
                  "Are you sure you wish to view this subcue in Expanded Mode?")
              .arg(data->GetNumAddresses()),
          QMessageBox::Warning, QMessageBox::Yes, QMessageBox::No, 0, this);
      box->setObjectName(QStringLiteral("DisplayModeWarning"));
      // The answer arrives later through this signal, while the method returns at once. Until then
      // the combo box already says expanded, but the rows and displayModeInEffect_ keep the old
      // mode.
      connect(box, &OrvMessageBox::OptionChosen, this,
              [this](int result, const MessageRef&, int, int) { OverrideDisplayModeWarning(result); });
      box->Go(0, 0, MessageRef());
      return;
    }
  }
  DisplayModeChanged();
}

void MixerParameterSubcueEditor::OverrideDisplayModeWarning(int button) {
  if (button == QMessageBox::Yes) {
    // No address count can exceed UINT32_MAX, so FillList does not fall back to semicompact.
    DisplayModeChangedWithLimit(UINT32_MAX);
    return;
  }
  // Any other answer puts the combo box back to the mode the rows are really in.
  displayMode_->setCurrentIndex(displayModeInEffect_);
  DisplayModeChanged();
}

void MixerParameterSubcueEditor::DisplayModeChangedWithLimit(uint32_t limit) {
  // Merging packs the rows again, so that going from expanded back to a denser mode regroups
  // single addresses. The channel selections are left alone and no DataChanged is sent, since a
  // change of view is not an edit.
  const MixerParameterSubcueDataRef data = DataFromRows(GetRows(), false, true);
  if (data) (void)FillList(*data, true, false, limit);
}

}  // namespace msgkit
