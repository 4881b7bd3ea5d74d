// ReelixDeckSubcueEditor.cpp — the Reelix deck editor: options, load and write, entry operations, menus, conflicts, drags.
#include "editors/ReelixDeckSubcueEditor.h"

#include "db/OrvDBObject.h"
#include "db/ReelixGainEnvelope.h"
#include "editors/ReplaceDialog.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/OrvPopupMenu.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <new>

namespace msgkit {

namespace {

// Marks a recall position that is not to be changed. RecallPositionOf() returns it, the deck data
// stores it, and the field shows it as "(Leave Unchanged)".
constexpr int64_t kLeaveUnchanged = std::numeric_limits<int64_t>::max();
constexpr const char* kDeckListStatePrefix = "rldse";
constexpr const char* kDeckTimeSizing = "888h 88m 88s 88888u";
// The lock time is read and written in this format whatever the display format is. It is the entry
// "30" of kDeckFormatNames.
constexpr uint32_t kLockTimeFormat = 5;
// Differs from -1, which ContextMenuItemChosen() takes for a menu closed without a choice, and
// from the item IDs, which start at 0.
constexpr int kDeckMenuSeparator = -2;
// The highest send channel handed out; the tables of used channels have one more element, as
// numbering starts at 0.
constexpr int16_t kDeckLastChannel = 511;

QString DeckEditTr(const char* text) { return QCoreApplication::translate("ReelixDeckSubcueEditor", text); }
QString DeckQString(const String& text) { return QString::fromUtf8(text.Cstr(), int(text.Length())); }
String DeckEditUtf8(const QString& text) { return String(text.toUtf8().constData()); }

// Built and translated at the first call and kept, so a language change while the program runs
// does not reach them. The order is that of DeckColumn, and the handle column has no title.
const QString* DeckColumnTitles() {
  static const QString titles[kDeckColumnCount] = {
      QString(),
      DeckEditTr("Type"),
      DeckEditTr("File Name"),
      DeckEditTr("Sends"),
      DeckEditTr("Play At"),
      DeckEditTr("Play Length"),
      DeckEditTr("Loops"),
      DeckEditTr("Level"),
      DeckEditTr("Loop Start"),
      DeckEditTr("Loop End"),
      DeckEditTr("File Offset"),
      DeckEditTr("File Format"),
      DeckEditTr("ID"),
      DeckEditTr("Enabled"),
  };
  return titles;
}

// Sample texts handed to the list beside the titles, in the same column order. A new column needs
// an entry in both arrays, or the ones after it shift.
const QString* DeckSizingTexts() {
  static const QString time = QStringLiteral("888:88:88:88.88");
  static const QString texts[kDeckColumnCount] = {
      QString(), QStringLiteral("Sawtooth Wave"), QStringLiteral("Reelix Directory/File Name.wav"),
      QStringLiteral("88-89,90"), time, time, QStringLiteral("88"), QStringLiteral("888.88dB"), time, time, time,
      QStringLiteral("AIFF / 32bit"), QStringLiteral("8888"), DeckEditTr("Disabled"),
  };
  return texts;
}

/// Format names the time columns' headers end with.
const char* const kDeckFormatNames[] = {"Samples", "24", "25", "29.97", "29.97DF", "30", "30DF"};

/// Kind menu order; a separator goes before 5, 9 and 11.
constexpr uint8_t kDeckKindMenuOrder[] = {0, 1, 5, 6, 7, 8, 12, 13, 9, 10, 11, 3, 4, 2};

// One choice of a combo box: its untranslated name and the number kept in the deck data. The
// number is not the position in the box; "Play from Top" is second in its list but has the value
// 6.
struct DeckAction {
  const char* name;
  int32_t value;
};
const DeckAction kRecallActions[] = {{QT_TRANSLATE_NOOP("ReelixDeckSubcueEditor", "Stop"), 1},
                                     {QT_TRANSLATE_NOOP("ReelixDeckSubcueEditor", "Play from Top"), 6},
                                     {QT_TRANSLATE_NOOP("ReelixDeckSubcueEditor", "Play"), 2},
                                     {QT_TRANSLATE_NOOP("ReelixDeckSubcueEditor", "Record from Top"), 7},
                                     {QT_TRANSLATE_NOOP("ReelixDeckSubcueEditor", "Record"), 4},
                                     {QT_TRANSLATE_NOOP("ReelixDeckSubcueEditor", "Continue"), 0}};
const DeckAction kCompleteActions[] = {{QT_TRANSLATE_NOOP("ReelixDeckSubcueEditor", "Stop"), 0},
                                       {QT_TRANSLATE_NOOP("ReelixDeckSubcueEditor", "Pause"), 1},
                                       {QT_TRANSLATE_NOOP("ReelixDeckSubcueEditor", "Reset Deck"), 5},
                                       {QT_TRANSLATE_NOOP("ReelixDeckSubcueEditor", "Clear Deck"), 2},
                                       {QT_TRANSLATE_NOOP("ReelixDeckSubcueEditor", "Disable Deck"), 3},
                                       {QT_TRANSLATE_NOOP("ReelixDeckSubcueEditor", "Continue"), 4}};

QHBoxLayout* DeckRow(QWidget* row, int spacing) {
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(spacing);
  return layout;
}

/// A label, 4 pixels and the line edit, in a child widget of `parent` added to `row`.
QWidget* DeckLabelled(QWidget* parent, QHBoxLayout* row, const QString& label, OrvLineEdit* edit, int stretch = 1) {
  auto* holder = new QWidget(parent);
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* text = new QLabel(label, holder);
  text->setBuddy(edit);
  // The edit was created in the row and moves into the holder, so hiding the returned widget hides
  // label and edit together, as is done for the recall position.
  edit->setParent(holder);
  text->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  layout->addWidget(text);
  layout->addSpacing(4);
  layout->addWidget(edit, 1);
  // An edit sized for its text keeps beside its label; the room it does not take stays
  // after it instead of opening a gap between the two.
  layout->addStretch(0);
  row->addWidget(holder, stretch);
  return holder;
}

// Fills both directions at once, since the values do not follow the order shown. For the recall
// list, index 1 maps to value 6 and value 6 back to index 1.
void FillDeckCombo(OrvComboBox* combo, const DeckAction* actions, size_t count, std::map<int32_t, int32_t>& byValue,
                   std::map<int32_t, int32_t>& byIndex) {
  for (size_t i = 0; i < count; ++i) {
    combo->addItem(DeckEditTr(actions[i].name), actions[i].value);
    byValue[actions[i].value] = int32_t(i);
    byIndex[int32_t(i)] = actions[i].value;
  }
}

/// A one-based index range text as a set with overlapping ranges merged.
IndexRangeSet DeckRangesOf(const QString& text) {
  IndexRangeSet set;
  if (set.SetFromString(DeckEditUtf8(text.trimmed()), true) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
  set.MergeOverlappingRanges();
  return set;
}

// `emptyAsStar` is set for decks, where an empty set means any deck and shows as a star, and left
// off for units.
QString DeckRangesText(const IndexRangeSet& set, bool emptyAsStar) { return DeckQString(set.ToString(emptyAsStar, true)); }

}  // namespace

ReelixDeckSubcueEditor::ReelixDeckSubcueEditor(bool subcueMode, IControlPointValueUpdateGateway* valueGateway,
                                               IAutomationUpdateGateway* automationGateway,
                                               const Message* subscriberArchive, QWidget* parent)
    : OrvSubcueEditor(parent),
      SingleAddressSubscriber(nullptr, nullptr, kInactiveBitArchivable, false),
      IAutomationSubscriber(automationGateway != nullptr ? automationGateway : GetDefaultAutomationUpdateGateway()),
      subcueMode_(subcueMode) {
  // Hidden until shown: a deck-mode editor subscribes only while it is on screen.
  // Without a base address the archive has nothing to apply to yet: a refusal is expected.
  if (subscriberArchive != nullptr) (void)SingleAddressSubscriber::RestoreFromMessage(*subscriberArchive, 0);
  // Updates-done tells when a burst of duration values is over.
  SingleAddressSubscriber::SetGateway(valueGateway != nullptr ? valueGateway : GetDefaultControlPointValueUpdateGateway(), true);
  // The calls after this one read the list and the edits, which exist only once the layout is
  // built.
  BuildLayout();
  GetListWidget()->sortByColumn(int(DeckColumn::kID), Qt::AscendingOrder);
  UpdateMainControls();
  UpdateButtons();
}

ReelixDeckSubcueEditor::~ReelixDeckSubcueEditor() {
  // The rows point back to this editor as their owner. Clearing the list here deletes them while
  // the editor is still whole; otherwise they would go with the child widgets, in the QWidget
  // destructor, after the editor's own members.
  if (OrvListWidget* list = GetListWidget()) list->clear();
}

// Builds the rows from top to bottom, sets the first values, then the list, and connects the
// signals last, so that none of the first values counts as a user's change. Both modes create the
// same controls and only hide those they do not use, so the other methods need not test for null.
void ReelixDeckSubcueEditor::BuildLayout() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const QString ellipsis = QStringLiteral("\u2026");

  auto* buttonRow = new QWidget(this);
  QHBoxLayout* buttons = DeckRow(buttonRow, 2);
  w_.addButton = new QPushButton(tr("&Add Entry"), buttonRow);
  w_.chooseFilesButton = new QPushButton(tr("Choose &Files") + ellipsis, buttonRow);
  w_.replaceButton = new QPushButton(tr("&Replace File Names") + ellipsis, buttonRow);
  w_.updateButton = new QPushButton(tr("&Update Subcue"), buttonRow);
  w_.deleteButton = new QPushButton(tr("&Delete Selected"), buttonRow);
  for (QPushButton* b : {w_.addButton, w_.chooseFilesButton, w_.replaceButton, w_.updateButton, w_.deleteButton}) {
    buttons->addWidget(b);
  }
  layout->addWidget(buttonRow);

  auto* offsetRow = new QWidget(this);
  QHBoxLayout* offsets = DeckRow(offsetRow, 2);
  w_.playOffsetEdit = new OrvLineEdit(QString::fromLatin1(kDeckTimeSizing), offsetRow);
  DeckLabelled(offsetRow, offsets, tr("Deck Play &Offset:"), w_.playOffsetEdit);
  offsets->addStretch();
  w_.lockBox = new QCheckBox(tr("Lock to T&ime Code: "), offsetRow);
  w_.lockTimeEdit = new OrvLineEdit(QString::fromLatin1(kDeckTimeSizing), offsetRow);
  offsets->addWidget(w_.lockBox);
  offsets->addWidget(w_.lockTimeEdit);
  offsets->addStretch();
  w_.enabledBox = new QCheckBox(tr("Deck Ena&bled"), offsetRow);
  offsets->addWidget(w_.enabledBox);
  layout->addWidget(offsetRow);

  auto* recallRow = new QWidget(this);
  QHBoxLayout* recall = DeckRow(recallRow, 4);
  w_.anyDeckBox = new QCheckBox(tr("An&y Deck"), recallRow);
  recall->addWidget(w_.anyDeckBox);
  w_.keyEdit = new OrvLineEdit(recallRow);
  // The key is matched as a pattern against other decks' keys: it holds none of its own.
  w_.keyEdit->setValidator(new DisallowRegexCharsValidator(w_.keyEdit));
  DeckLabelled(recallRow, recall, tr("Deck &Key:"), w_.keyEdit);
  w_.recallPositionEdit = new OrvLineEdit(QString::fromLatin1(kDeckTimeSizing), recallRow);
  w_.recallPositionWidget = DeckLabelled(recallRow, recall, tr("Deck Recall Position:"), w_.recallPositionEdit);
  w_.onRecallCombo = new OrvComboBox(recallRow);
  FillDeckCombo(w_.onRecallCombo, kRecallActions, std::size(kRecallActions), recallIndexByValue_, recallValueByIndex_);
  auto* recallLabel = new QLabel(tr("On Recall: "), recallRow);
  recallLabel->setBuddy(w_.onRecallCombo);
  recall->addWidget(recallLabel);
  recall->addWidget(w_.onRecallCombo);
  layout->addWidget(recallRow);

  w_.targetRow = new QWidget(this);
  QHBoxLayout* target = DeckRow(w_.targetRow, 2);
  w_.unitsEdit = new OrvLineEdit(QStringLiteral("8-8"), w_.targetRow);
  w_.decksEdit = new OrvLineEdit(QStringLiteral("88-88"), w_.targetRow);
  w_.channelSelectsEdit = new OrvLineEdit(w_.targetRow);
  DeckLabelled(w_.targetRow, target, tr("Tapx:"), w_.unitsEdit);
  DeckLabelled(w_.targetRow, target, tr("Deck:"), w_.decksEdit);
  DeckLabelled(w_.targetRow, target, tr("Channel Selec&ts:"), w_.channelSelectsEdit, 10);
  layout->addWidget(w_.targetRow);

  w_.onCompleteCombo = new OrvComboBox(this);
  FillDeckCombo(w_.onCompleteCombo, kCompleteActions, std::size(kCompleteActions), completeIndexByValue_,
                completeValueByIndex_);
  // The box sits in the target row for a subcue and in the recall row for a deck: the target row
  // is hidden in deck mode and would take the box with it.
  QHBoxLayout* completeRow = subcueMode_ ? target : recall;
  QWidget* completeParent = subcueMode_ ? w_.targetRow : recallRow;
  w_.onCompleteCombo->setParent(completeParent);
  auto* completeLabel = new QLabel(tr("On Complete: "), completeParent);
  completeLabel->setBuddy(w_.onCompleteCombo);
  completeRow->addWidget(completeLabel);
  completeRow->addWidget(w_.onCompleteCombo);

  for (QWidget* w : std::initializer_list<QWidget*>{w_.lockBox, w_.enabledBox, w_.anyDeckBox, w_.onRecallCombo,
                                                    w_.onCompleteCombo, w_.lockTimeEdit}) {
    MakeWidgetBackgroundSolid(w);
  }
  w_.updateButton->setVisible(subcueMode_);
  w_.recallPositionWidget->setVisible(subcueMode_);
  w_.targetRow->setVisible(subcueMode_);
  w_.anyDeckBox->setVisible(!subcueMode_);
  w_.lockTimeEdit->setText(TimeText(0, kLockTimeFormat));
  w_.playOffsetEdit->setText(TimeText(0, GetSMPTEDisplayFormat()));
  w_.enabledBox->setChecked(true);
  // The map gives the position of the action's value, so this must come after FillDeckCombo() has
  // filled it.
  w_.onRecallCombo->setCurrentIndex(recallIndexByValue_[kRecallPlay]);
  // A star is the text an empty deck set is shown as, so a new subcue starts out aimed at any
  // deck.
  if (subcueMode_) w_.decksEdit->setText(QStringLiteral("*"));

  auto* list = new OrvListWidget(true, kDeckColumnCount, DeckColumnTitles(), DeckSizingTexts(), this, this);
  layout->addWidget(list, 1);
  // Has to come before SetSMPTEDisplayFormat(), which writes the format's name into this list's
  // headers and leaves them alone when no list is set.
  SetListWidget(list);
  SetSMPTEDisplayFormat(GetSMPTEDisplayFormat());  // the headers carry the format's name

  connect(w_.addButton, &QPushButton::clicked, this, &ReelixDeckSubcueEditor::AddNewItem);
  connect(w_.chooseFilesButton, &QPushButton::clicked, this, &ReelixDeckSubcueEditor::ChooseFilesRequester);
  connect(w_.updateButton, &QPushButton::clicked, this, &ReelixDeckSubcueEditor::UpdateSubcue);
  connect(w_.replaceButton, &QPushButton::clicked, this, &ReelixDeckSubcueEditor::SearchAndReplaceFileNamesRequester);
  connect(w_.deleteButton, &QPushButton::clicked, list, &OrvListWidget::RemoveSelected);
  for (OrvLineEdit* edit : {w_.playOffsetEdit, w_.lockTimeEdit, w_.keyEdit, w_.recallPositionEdit}) {
    connect(edit, &OrvLineEdit::TextUpdated, this, &ReelixDeckSubcueEditor::EmitDataChanged);
  }
  // These two also decide whether the update button is available, which asks for exactly one unit
  // and one deck.
  for (OrvLineEdit* edit : {w_.unitsEdit, w_.decksEdit}) {
    connect(edit, &OrvLineEdit::TextUpdated, this, &ReelixDeckSubcueEditor::EmitDataChanged);
    connect(edit, &OrvLineEdit::TextUpdated, this, &ReelixDeckSubcueEditor::UpdateButtons);
  }
  connect(w_.channelSelectsEdit, &OrvLineEdit::TextUpdated, this, &ReelixDeckSubcueEditor::ChannelSelectsChanged);
  connect(w_.lockBox, &QCheckBox::clicked, this, &ReelixDeckSubcueEditor::UpdateButtons);
  connect(w_.lockBox, &QCheckBox::clicked, this, &ReelixDeckSubcueEditor::EmitDataChanged);
  connect(w_.enabledBox, &QCheckBox::clicked, this, &ReelixDeckSubcueEditor::EmitDataChanged);
  connect(w_.anyDeckBox, &QCheckBox::clicked, this, &ReelixDeckSubcueEditor::EmitDataChanged);
  // QComboBox emits activated() for a user's choice only, and clicked() does not follow from
  // setChecked(). LoadDeckData() can therefore set the boxes without reporting a change.
  for (OrvComboBox* combo : {w_.onRecallCombo, w_.onCompleteCombo}) {
    connect(combo, &QComboBox::activated, this, &ReelixDeckSubcueEditor::EmitDataChanged);
    connect(combo, &QComboBox::activated, this, &ReelixDeckSubcueEditor::UpdateButtons);
  }
}

// ---- times and options ----

int64_t ReelixDeckSubcueEditor::ReadTime(const QString& text, uint32_t format) {
  // Numbers above 6 name no known format and are read as format 0, samples. TimeText() and the
  // headers fall back the same way, so all three agree.
  return TimeTextToSamples(DeckEditUtf8(text), int32_t(format <= 6 ? format : 0));
}

QString ReelixDeckSubcueEditor::TimeText(int64_t samples, uint32_t format) {
  return DeckQString(SamplesToTimeText(samples, int32_t(format <= 6 ? format : 0)));
}

// The offset the rows add to their times: the typed offset, plus the lock time while the deck is
// locked to time code. An offset of 1000 samples with a lock time of 48000 gives 49000 when locked
// and 1000 otherwise.
int64_t ReelixDeckSubcueEditor::DeckPlayOffset() const {
  if (playOffsetPinned_) return pinnedPlayOffset_;
  int64_t offset = ReadTime(w_.playOffsetEdit->text().trimmed(), GetSMPTEDisplayFormat());
  if (w_.lockBox->isChecked()) offset += ReadTime(w_.lockTimeEdit->text().trimmed(), kLockTimeFormat);
  return offset;
}

int64_t ReelixDeckSubcueEditor::RecallPositionOf(const QString& text) const {
  const QString trimmed = text.trimmed();
  // Any l will do, so "(Leave Unchanged)" read back from the field, or just "leave", gives the
  // marker and not a time. An empty field means the same.
  if (trimmed.isEmpty() || trimmed.contains(QLatin1Char('l'), Qt::CaseInsensitive)) return kLeaveUnchanged;
  return ReadTime(trimmed, GetSMPTEDisplayFormat());
}

int32_t ReelixDeckSubcueEditor::ComboValue(const OrvComboBox* combo, const std::map<int32_t, int32_t>& byIndex,
                                           int32_t none) const {
  // A box without a selection has the index -1, which is in no map; the caller's `none` tells that
  // case apart from the real actions.
  const auto found = byIndex.find(combo->currentIndex());
  return found != byIndex.end() ? found->second : none;
}

bool ReelixDeckSubcueEditor::AcceptsSubcueType(uint32_t code) const {
  return code == kSubcueKindReelixDeck || code == kReelixDeckDataTypeCode;
}

bool ReelixDeckSubcueEditor::MatchesTypeCode(uint32_t typeCode) const { return AcceptsSubcueType(typeCode); }

String ReelixDeckSubcueEditor::GetItemTypeName(bool plural) const {
  return DeckEditUtf8(plural ? tr("Reelix Items") : tr("Reelix Item"));
}

int32_t ReelixDeckSubcueEditor::SetSubcueData(const Message& data) {
  if (!AcceptsSubcueType(data.what)) return -1;
  ReelixDeckData deck;
  // The message is read into a separate object first, so one that cannot be read leaves the
  // controls and rows as they are.
  if (deck.SetFromMessage(data) != 0) return -1;
  return LoadDeckData(deck, true, true, true);
}

int32_t ReelixDeckSubcueEditor::GetSubcueData(Message& out) {
  ReelixDeckData deck;
  if (WriteDeckData(deck, GetRows()) != 0) return -1;
  // `out` is emptied only after the deck was collected, so a failure above leaves it untouched.
  // The base class adds its fields last, as clearing after it would drop them.
  out.ClearFields();
  if (deck.SaveToMessage(out) != 0) return -1;
  return OrvSubcueEditor::GetSubcueData(out);
}

// Works in two ways. With `replaceAll` the options, rows and IDs become those of `data`; without
// it the options stay, and the entries are added to the rows already there under free IDs. The
// last two flags keep the target fields as they are when only the times have to be written anew.
int32_t ReelixDeckSubcueEditor::LoadDeckData(const ReelixDeckData& data, bool replaceAll, bool setUnitsAndDecks,
                                             bool setChannelSelects) {
  const uint32_t format = GetSMPTEDisplayFormat();
  // The options go first: the rows drawn further down add the play offset, which DeckPlayOffset()
  // reads from these very controls.
  if (replaceAll) {
    int32_t recall = data.GetOnRecall();
    if (recall == 3) recall = 2;  // the "now" forms show as their plain action
    if (recall == 5) recall = 4;
    // A value the box does not offer leaves its choice as it was. The check also keeps operator[]
    // from adding that value to the map with index 0.
    if (recallIndexByValue_.count(recall) != 0) w_.onRecallCombo->setCurrentIndex(recallIndexByValue_[recall]);
    if (completeIndexByValue_.count(data.GetOnComplete()) != 0) {
      w_.onCompleteCombo->setCurrentIndex(completeIndexByValue_[data.GetOnComplete()]);
    }
    if (setChannelSelects) w_.channelSelectsEdit->setText(DeckQString(data.AutoSelectState::ToString()));
    w_.lockBox->setChecked(data.IsLockedToTimeCode());
    w_.anyDeckBox->setChecked(data.IsAnyDeck());
    w_.lockTimeEdit->setText(TimeText(data.GetLockTime(), kLockTimeFormat));
    w_.keyEdit->setText(DeckQString(data.GetDeckKey()));
    w_.playOffsetEdit->setText(TimeText(data.GetPlayOffset(), format));
    w_.recallPositionEdit->setText(data.GetRecallPosition() == kLeaveUnchanged ? tr("(Leave Unchanged)")
                                                                              : TimeText(data.GetRecallPosition(), format));
    w_.enabledBox->setChecked(data.IsEnabled());
    if (setUnitsAndDecks && subcueMode_) {
      w_.unitsEdit->setText(DeckRangesText(data.GetUnits(), false));
      w_.decksEdit->setText(DeckRangesText(data.GetDecks(), true));
    }
  }
  OrvListWidget* list = GetListWidget();
  // Rows come and go below, so the scroll position is noted here and put back at the end.
  const int horizontal = list->horizontalScrollBar()->value();
  const int vertical = list->verticalScrollBar()->value();
  // The selection is kept as IDs and not as row pointers, since rows may be deleted or given
  // another entry before it is restored.
  Hashtable<uint8_t, bool> selected;
  for (ReelixDeckEntryItem* row : SelectedRows()) (void)selected.PutValue(row->GetID(), true);
  list->BeginBatchUpdate();
  const ReelixDeckData::EntryTable& entries = data.GetEntries();
  ReelixDeckData::EntryTable::Iterator it(entries);
  const uint8_t* key = nullptr;
  ReelixDeckEntryRef* value = nullptr;
  // A whole deck reuses the rows it replaces and builds the rest apart from the list,
  // handing them over at once: a cell set inside the list tells its view, and an echo
  // of the shown deck then changes no cell at all.
  const std::vector<ReelixDeckEntryItem*> reused = replaceAll ? GetRows() : std::vector<ReelixDeckEntryItem*>();
  size_t nextReused = 0;
  std::vector<ReelixDeckEntryItem*> detached;
  while (it.GetNextKeyAndValue(key, value) == 0) {
    uint8_t id = *key;
    if (value == nullptr || !*value) continue;
    const ReelixDeckEntryRef& entry = *value;
    // When adding, an entry whose ID is taken moves to the lowest free one: with rows 0 and 1
    // present, an incoming 1 becomes 2. Rows made in this loop are already in the list, so the
    // next search counts them.
    if (!replaceAll && FindRow(id) != nullptr) id = FirstFreeEntryId();
    // Catches both a full deck and an ID in the data that is beyond the stride. The loop is left
    // by a break, because the batch opened above must still be closed.
    if (id == kNoFreeEntryID || id >= kDeckEntryIDStride) {
      (void)WriteLogLine(kLogError, "ReelixDeckSubcueEditor: the deck holds %u entries, the most it can; further entries are not added\n",
                         unsigned(kMaxReelixEntryID) + 1);
      break;
    }
    ReelixDeckEntryItem* row = nullptr;
    if (nextReused < reused.size()) {
      row = reused[nextReused++];
      row->SetID(id);
    } else {
      // A row made with the list as parent joins it at once, as adding needs; a row for a whole
      // new deck starts without a parent and is collected in `detached`.
      row = new ReelixDeckEntryItem(this, replaceAll ? nullptr : list, id);
      if (replaceAll) detached.push_back(row);
    }
    // Copies the entry itself, not the reference, so later edits of the row do not reach the
    // caller's data.
    row->GetEntry() = *entry;
  }
  if (replaceAll) {
    for (size_t i = nextReused; i < reused.size(); ++i) delete reused[i];  // rows are not widgets: the list lets go
    // Only the rows that took an entry; the pointers behind nextReused have just been deleted and
    // must not be used again.
    std::vector<ReelixDeckEntryItem*> rows(reused.begin(), reused.begin() + ptrdiff_t(nextReused));
    rows.insert(rows.end(), detached.begin(), detached.end());
    // Sets texts and colours while the new rows are still outside the list. Conflicts need the
    // full set, so the reused rows are passed along with the new ones.
    MarkRowConflicts(rows);
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(detached.size()));
    for (ReelixDeckEntryItem* row : detached) items.append(row);
    list->addTopLevelItems(items);
    // UpdateTexts() asks the row's list for the handle text, and these rows had none when they
    // were drawn, so it is filled in now.
    for (ReelixDeckEntryItem* row : detached) row->setText(int(DeckColumn::kHandle), list->GetHandleText());
  }
  const bool selectionChanged = list->EndBatchUpdate(false);
  // Reused rows may hold other IDs now: the selection follows the IDs.
  if (selectionChanged || replaceAll) SetSelectedTrackIDs(selected, false);
  // A replaced deck was drawn above. Added entries may conflict with rows that were there before,
  // so here every row is checked again.
  if (!replaceAll) UpdateAllReelixDeckEntries();
  UpdateMainControls();
  UpdateButtons();
  list->horizontalScrollBar()->setValue(horizontal);
  list->verticalScrollBar()->setValue(vertical);
  return 0;
}

// The caller picks the rows: all of them for the deck, only some for a drag. On failure `data` may
// hold a part of the entries, so callers drop it.
int32_t ReelixDeckSubcueEditor::WriteDeckData(ReelixDeckData& data, const std::vector<ReelixDeckEntryItem*>& rows) const {
  const uint32_t format = GetSMPTEDisplayFormat();
  data.AutoSelectState::SetFromString(DeckEditUtf8(w_.channelSelectsEdit->text().trimmed()));
  // The fallbacks 8 and 6 lie outside the values of the two action lists, so a box without a
  // choice is not stored as one of the actions.
  data.SetOnRecall(ComboValue(w_.onRecallCombo, recallValueByIndex_, 8));
  data.SetOnComplete(ComboValue(w_.onCompleteCombo, completeValueByIndex_, 6));
  data.SetLockedToTimeCode(w_.lockBox->isChecked());
  data.SetLockTime(ReadTime(w_.lockTimeEdit->text().trimmed(), kLockTimeFormat));
  data.SetDeckKey(DeckEditUtf8(w_.keyEdit->text().trimmed()));
  data.SetPlayOffset(ReadTime(w_.playOffsetEdit->text().trimmed(), format));
  data.SetRecallPosition(RecallPositionOf(w_.recallPositionEdit->text()));
  data.SetEnabled(w_.enabledBox->isChecked());
  data.SetUnits(DeckRangesOf(w_.unitsEdit->text()));
  data.SetDecks(DeckRangesOf(w_.decksEdit->text()));
  // A subcue has no box for this: an empty deck set says it. A deck takes it from the box, which
  // only that mode shows.
  data.SetAnyDeck(subcueMode_ ? data.GetDecks().IsEmpty() : w_.anyDeckBox->isChecked());
  for (const ReelixDeckEntryItem* row : rows) {
    // Each entry is stored as a copy of its own, so the data stays as it is when the user goes on
    // editing the row.
    ReelixDeckEntryRef copy(new (std::nothrow) ReelixDeckEntry(row->GetEntry()));
    if (!copy || data.GetEntries().PutValue(row->GetID(), copy) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
  }
  return 0;
}

// Reads each field and writes back what was understood, so the user sees the value that will be
// stored. The channel selects are left out, as ChannelSelectsChanged() does the same for them.
void ReelixDeckSubcueEditor::UpdateMainControls() {
  const auto rewrite = [](OrvLineEdit* edit, const QString& text) {
    // Setting a line edit's text moves its cursor to the end and drops its undo steps, so a text
    // that is already right is left alone.
    if (edit->text() != text) edit->setText(text);
  };
  const uint32_t format = GetSMPTEDisplayFormat();
  rewrite(w_.lockTimeEdit, TimeText(ReadTime(w_.lockTimeEdit->text().trimmed(), kLockTimeFormat), kLockTimeFormat));
  w_.lockTimeEdit->setEnabled(w_.lockBox->isChecked());
  rewrite(w_.keyEdit, w_.keyEdit->text().trimmed());
  rewrite(w_.playOffsetEdit, TimeText(ReadTime(w_.playOffsetEdit->text().trimmed(), format), format));
  const int64_t position = RecallPositionOf(w_.recallPositionEdit->text());
  rewrite(w_.recallPositionEdit, position == kLeaveUnchanged ? tr("(Leave Unchanged)") : TimeText(position, format));
  rewrite(w_.unitsEdit, DeckRangesText(DeckRangesOf(w_.unitsEdit->text()), false));
  rewrite(w_.decksEdit, DeckRangesText(DeckRangesOf(w_.decksEdit->text()), true));
}

// Writes the channel selects back as AutoSelectState spells them, so the field and the text stored
// by WriteDeckData() agree before the change is reported.
void ReelixDeckSubcueEditor::ChannelSelectsChanged() {
  AutoSelectState state;
  state.SetFromString(DeckEditUtf8(w_.channelSelectsEdit->text().trimmed()));
  const QString text = DeckQString(state.ToString());
  if (w_.channelSelectsEdit->text() != text) w_.channelSelectsEdit->setText(text);
  EmitDataChanged();
}

void ReelixDeckSubcueEditor::UpdateButtons() {
  const bool writable = !IsReadOnly();
  w_.deleteButton->setEnabled(writable && !GetListWidget()->selectedItems().isEmpty());
  for (QWidget* w : std::initializer_list<QWidget*>{w_.addButton, w_.chooseFilesButton, w_.replaceButton, w_.anyDeckBox,
                                                    w_.lockBox, w_.enabledBox}) {
    w->setEnabled(writable);
  }
  // Updating needs a single source: units "1" with decks "3" allow it, while decks "1-2" give two
  // indices and an empty field or a star names no one deck.
  w_.updateButton->setEnabled(writable && subcueMode_ && DeckRangesOf(w_.unitsEdit->text()).GetNumIndices() == 1 &&
                            DeckRangesOf(w_.decksEdit->text()).GetNumIndices() == 1);
  // A deck locked to time code leaves no choice of action on recall.
  w_.onRecallCombo->setEnabled(writable && !w_.lockBox->isChecked());
  const int32_t recall = ComboValue(w_.onRecallCombo, recallValueByIndex_, 8);
  // Values 6 and 7 are the two "from Top" actions, which fix the position themselves.
  w_.recallPositionEdit->setEnabled(recall != 6 && recall != 7);
  // Read-only rather than disabled, so the texts can still be selected and copied.
  w_.unitsEdit->setReadOnly(!writable || !subcueMode_);
  w_.decksEdit->setReadOnly(!writable || !subcueMode_);
  for (OrvLineEdit* edit : {w_.keyEdit, w_.playOffsetEdit, w_.channelSelectsEdit, w_.recallPositionEdit}) {
    edit->setReadOnly(!writable);
  }
}

void ReelixDeckSubcueEditor::SetReadOnly(bool readOnly) {
  if (readOnly == IsReadOnly()) return;
  // The base class stores the flag first, because UpdateButtons() reads it through IsReadOnly().
  OrvSubcueEditor::SetReadOnly(readOnly);
  UpdateAllReelixDeckEntries();
  UpdateButtons();
}

// Handles three cases. An unchanged format whose name is in the headers ends at once; a new format
// has every time rewritten; the first call from BuildLayout(), with the format unchanged but the
// headers still bare, only adds the name to them.
void ReelixDeckSubcueEditor::SetSMPTEDisplayFormat(uint32_t format) {
  OrvListWidget* list = GetListWidget();
  if (list != nullptr && format == GetSMPTEDisplayFormat() && list->headerItem()->text(int(DeckColumn::kPlayAt)).contains(QLatin1Char('('))) {
    return;
  }
  if (list != nullptr && format != GetSMPTEDisplayFormat()) {
    ReelixDeckData data;
    // The fields hold their times as text in the old format, so they are read into samples before
    // the format changes. Read afterwards, the same text could mean another time. If this fails,
    // the old format stays in force.
    if (WriteDeckData(data, GetRows()) != 0) return;
    OrvSubcueEditor::SetSMPTEDisplayFormat(format);
    (void)LoadDeckData(data, true, false, false);
  } else {
    OrvSubcueEditor::SetSMPTEDisplayFormat(format);
  }
  if (list == nullptr) return;
  const char* name = format <= 6 ? kDeckFormatNames[format] : kDeckFormatNames[0];
  for (DeckColumn column : {DeckColumn::kPlayAt, DeckColumn::kPlayLength, DeckColumn::kFileOffset}) {
    QString title = list->headerItem()->text(int(column));
    // Cuts off the name of the format before. "Play At" becomes "Play At (Samples)" and later
    // "Play At (25)"; the space before the bracket stays, so it is added only once.
    const int cut = title.indexOf(QLatin1Char('('));
    title = cut >= 0 ? title.left(cut) : title + QLatin1Char(' ');
    list->headerItem()->setText(int(column), title + QLatin1Char('(') + QString::fromLatin1(name) + QLatin1Char(')'));
  }
}

// ---- rows ----

std::vector<ReelixDeckEntryItem*> ReelixDeckSubcueEditor::GetRows() const {
  std::vector<ReelixDeckEntryItem*> rows;
  const OrvListWidget* list = GetListWidget();
  // Rows come in the order the list shows them, which follows the sort column. An item of another
  // type is passed over.
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (auto* row = dynamic_cast<ReelixDeckEntryItem*>(list->topLevelItem(i))) rows.push_back(row);
  }
  return rows;
}

std::vector<ReelixDeckEntryItem*> ReelixDeckSubcueEditor::SelectedRows() const {
  std::vector<ReelixDeckEntryItem*> rows;
  for (ReelixDeckEntryItem* row : GetRows()) {
    if (row->isSelected()) rows.push_back(row);
  }
  return rows;
}

ReelixDeckEntryItem* ReelixDeckSubcueEditor::FindRow(uint8_t id) const {
  for (ReelixDeckEntryItem* row : GetRows()) {
    if (row->GetID() == id) return row;
  }
  return nullptr;
}

// Gaps are filled first: with IDs 0, 1 and 3 in use the result is 2. A full deck gives
// kNoFreeEntryID, which callers must test before making a row.
uint8_t ReelixDeckSubcueEditor::FirstFreeEntryId() const {
  bool used[kMaxReelixEntryID + 1] = {};
  for (const ReelixDeckEntryItem* row : GetRows()) {
    if (row->GetID() <= kMaxReelixEntryID) used[row->GetID()] = true;
  }
  for (uint8_t id = 0; id <= kMaxReelixEntryID; ++id) {
    if (!used[id]) return id;
  }
  return kNoFreeEntryID;
}

// Looks upwards from `first` for channels that no row sends to. The result may be shorter than
// `count`, even empty, when few are left; a negative `first` starts at 0.
Queue<int16_t> ReelixDeckSubcueEditor::FindFreeSendChannels(int32_t count, int16_t first) const {
  bool used[kDeckLastChannel + 1] = {};
  for (const ReelixDeckEntryItem* row : GetRows()) {
    const Queue<int16_t>& channels = row->GetEntry().GetChannels();
    for (uint32_t i = 0; i < channels.GetNumItems(); ++i) {
      // Channels outside 0 to 511 are skipped, as they would write beyond the table.
      if (channels[i] >= 0 && channels[i] <= kDeckLastChannel) used[channels[i]] = true;
    }
  }
  Queue<int16_t> out;
  for (int16_t c = first < 0 ? 0 : first; c <= kDeckLastChannel && int32_t(out.GetNumItems()) < count; ++c) {
    if (!used[c] && out.AppendItem(c) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      break;
    }
  }
  return out;
}

void ReelixDeckSubcueEditor::InsertEntries(const std::vector<ReelixDeckEntryItem*>& sources) {
  OrvListWidget* list = GetListWidget();
  std::vector<ReelixDeckEntry> copies;
  // No sources means one new entry with default values; that is how AddNewItem() uses this method.
  if (sources.empty()) copies.emplace_back();
  for (const ReelixDeckEntryItem* source : sources) copies.push_back(source->GetEntry());
  list->BeginBatchUpdate();
  for (const ReelixDeckEntry& copy : copies) {
    // A limit reached halfway ends the loop but keeps the rows made so far, and the batch below is
    // still closed.
    if (list->topLevelItemCount() >= kMaxAddedDeckEntries) break;
    const uint8_t id = FirstFreeEntryId();
    if (id == kNoFreeEntryID) {
      (void)WriteLogLine(kLogError, "ReelixDeckSubcueEditor: every entry ID of the deck is in use; no entry added\n");
      break;
    }
    auto* row = new ReelixDeckEntryItem(this, list, id);
    row->GetEntry() = copy;
    // A copy does not keep the sends of its source, which would make the two conflict. Each new
    // row is in the list before the next search: copying rows on channels 0 and 1 gives the copies
    // 2 and 3 when no other row uses them.
    row->GetEntry().GetChannels() = FindFreeSendChannels(1, 0);
    row->GetEntry().SetChannelCountMode(kChannelCountOpen);
    row->UpdateTexts(false);
    list->scrollToItem(row);
  }
  (void)list->EndBatchUpdate(true);
  UpdateAllReelixDeckEntries();
  UpdateButtons();
  EmitDataChanged();
}

void ReelixDeckSubcueEditor::AddNewItem() { InsertEntries({}); }

void ReelixDeckSubcueEditor::DuplicateSelectedItems() {
  const std::vector<ReelixDeckEntryItem*> selected = SelectedRows();
  if (!selected.empty()) InsertEntries(selected);
}

// Half of an exchange: the row asking for `newID` calls this while it still has `currentID` and
// takes the new ID itself afterwards. When no row holds `newID` nothing changes here.
void ReelixDeckSubcueEditor::SwapEntryID(uint8_t currentID, uint8_t newID) {
  OrvListWidget* list = GetListWidget();
  list->BeginBatchUpdate();
  if (ReelixDeckEntryItem* holder = FindRow(newID)) {
    holder->SetID(currentID);
    holder->UpdateTexts();
  }
  (void)list->EndBatchUpdate(true);
}

// An edit of one row can make or end a conflict on another, so the marks of all rows are worked
// out together.
void ReelixDeckSubcueEditor::UpdateAllReelixDeckEntries() {
  OrvListWidget* list = GetListWidget();
  list->BeginBatchUpdate();
  MarkRowConflicts(GetRows());
  (void)list->EndBatchUpdate(true);
}

void ReelixDeckSubcueEditor::MarkRowConflicts(const std::vector<ReelixDeckEntryItem*>& rows) {
  // Lengths once per row: each is looked up against every other row.
  std::vector<const ReelixDeckEntry*> entries;
  std::vector<int64_t> lengths;
  entries.reserve(rows.size());
  lengths.reserve(rows.size());
  for (const ReelixDeckEntryItem* row : rows) {
    // These pointers lead into the rows, so the rows must stay alive until the test is done.
    // Entries, lengths and marks share one index.
    entries.push_back(&row->GetEntry());
    lengths.push_back(row->EffectivePlayLength());
  }
  std::vector<uint8_t> conflicts;
  MarkDeckEntryConflicts(entries, lengths, conflicts);
  // Every row asks for the play offset; the texts it is read from do not change meanwhile.
  pinnedPlayOffset_ = DeckPlayOffset();
  // Set only after the offset was read, since DeckPlayOffset() returns the pinned value as soon as
  // this is true. It is cleared after the loop; left set, later edits of the offset would not
  // reach the rows.
  playOffsetPinned_ = true;
  for (size_t i = 0; i < rows.size(); ++i) rows[i]->UpdateTexts(conflicts[i] != 0);
  playOffsetPinned_ = false;
}

// Passes the selection on as entry IDs, which stay meaningful to a receiver when rows are deleted
// or reused.
void ReelixDeckSubcueEditor::SelectionChanged() {
  UpdateButtons();
  Hashtable<uint8_t, bool> ids;
  for (ReelixDeckEntryItem* row : SelectedRows()) (void)ids.PutValue(row->GetID(), true);
  Q_EMIT SelectedTracksChanged(ids);
}

// Rows whose ID is not in `ids` are deselected. Loading passes false, so putting the selection
// back is not announced as the user's doing.
void ReelixDeckSubcueEditor::SetSelectedTrackIDs(const Hashtable<uint8_t, bool>& ids, bool emitSelectionChanged) {
  OrvListWidget* list = GetListWidget();
  list->BeginBatchUpdate();
  for (ReelixDeckEntryItem* row : GetRows()) {
    // Only rows whose state changes: each selection call costs the selection model a merge.
    const bool wanted = ids.ContainsKey(row->GetID());
    if (row->isSelected() != wanted) row->setSelected(wanted);
  }
  (void)list->EndBatchUpdate(emitSelectionChanged);
  UpdateButtons();
}

// ---- menus ----

std::vector<ReelixDeckSubcueEditor::MenuItem> ReelixDeckSubcueEditor::GetMenuItems(int column, int position) const {
  std::vector<MenuItem> items;
  const auto* row = dynamic_cast<const ReelixDeckEntryItem*>(GetListWidget()->topLevelItem(position));
  if (row == nullptr) return items;
  const ReelixDeckEntry& entry = row->GetEntry();
  switch (DeckColumn(column)) {
    case DeckColumn::kType:
      for (uint8_t kind : kDeckKindMenuOrder) {
        if (kind == 5 || kind == 9 || kind == 11) items.push_back({QString(), kDeckMenuSeparator, false});
        items.push_back({GetDeckEntryKindName(kind), kind, kind == entry.GetKind()});
      }
      break;
    case DeckColumn::kFileFormat:
      // Only a record entry has a format to choose; the cell of any other kind shows "(N/A)".
      if (entry.GetKind() != kReelixEntryRecord) break;
      for (uint8_t format = 0; format < 2; ++format) {
        for (uint8_t depth = 0; depth < 5; ++depth) {
          // Format and depth share one ID: format 1 with depth 2 gives 7, and 7 / 5 and 7 % 5 give
          // them back. The 5 must match the number of depths in the loop.
          items.push_back({QString::fromLatin1(GetFileFormatName(format)) + QStringLiteral(" / ") +
                               QString::fromLatin1(GetBitDepthName(depth)),
                           format * 5 + depth, format == entry.GetFileFormat() && depth == entry.GetBitDepth()});
        }
      }
      break;
    case DeckColumn::kEnabled:
      items.push_back({tr("Enabled"), 1, entry.IsEnabled()});
      items.push_back({tr("Disabled"), 0, !entry.IsEnabled()});
      break;
    default: break;
  }
  return items;
}

void ReelixDeckSubcueEditor::ShowContextMenu(const OrvListItem& item, const QModelIndex& index) {
  OrvListWidget* list = GetListWidget();
  const int position = list->indexOfTopLevelItem(const_cast<OrvListItem*>(&item));
  if (position < 0) return;
  // The handle column starts a drag instead of opening a menu. QDrag takes over the data, and a
  // null result from collecting the selection starts nothing.
  if (index.column() == int(DeckColumn::kHandle)) {
    QMimeData* data = CreateMimeDataFromSelection(&item);
    if (data != nullptr) {
      auto* drag = new QDrag(list);
      drag->setMimeData(data);
      drag->exec(Qt::CopyAction);
    }
    return;
  }
  auto* menu = new OrvPopupMenu(true, this);
  connect(menu, &OrvPopupMenu::PopupMenuResult, this, &ReelixDeckSubcueEditor::ContextMenuItemChosen);
  for (const MenuItem& entry : GetMenuItems(index.column(), position)) {
    if (entry.id == kDeckMenuSeparator) {
      menu->addSeparator();
    } else {
      (void)menu->AddItem(entry.text, entry.id, true, entry.checked);
    }
  }
  // The column and row position travel with the menu and come back with the result, where the row
  // is looked up again.
  menu->Go(index.column(), position);
}

void ReelixDeckSubcueEditor::ContextMenuItemChosen(int column, int position, int id, QAction* action) {
  OrvListWidget* list = GetListWidget();
  auto* clicked = dynamic_cast<ReelixDeckEntryItem*>(list->topLevelItem(position));
  if (id == -1 || clicked == nullptr) return;
  std::vector<ReelixDeckEntryItem*> targets = SelectedRows();
  // The clicked row is always changed, along with the selected ones; the search keeps it from
  // being handled twice when it is selected itself.
  if (std::find(targets.begin(), targets.end(), clicked) == targets.end()) targets.push_back(clicked);
  bool changed = false;
  for (ReelixDeckEntryItem* row : targets) {
    ReelixDeckEntry& entry = row->GetEntry();
    switch (DeckColumn(column)) {
      case DeckColumn::kType:
        // Both tests come before the kind is stored, so an ID outside 0 to 13 changes nothing.
        if (uint8_t(id) == entry.GetKind() || id < 0 || id >= kDeckEntryKindCount) break;
        row->ChangeKind(uint8_t(id));
        changed = true;
        if (!ReelixEntryKindTakesChannels(uint8_t(id))) {
          // A recall names a cue or subcue, not a file, and plays on no channel.
          entry.GetChannels().RemoveAllItems();
          entry.SetChannelCountMode(kChannelCountOpen);
          // ChangeKind() has already brought back a name remembered for this kind, so "0" is used
          // only when there was none.
          if (entry.GetFileName().Length() == 0) entry.SetFileName("0");
        }
        break;
      case DeckColumn::kFileFormat:
        if (entry.GetKind() == kReelixEntryRecord) {
          // The text of the chosen item is read as if it had been typed; without an action the
          // same text is put together from the ID.
          const QString text = action != nullptr ? action->text()
                                                 : QString::fromLatin1(GetFileFormatName(uint8_t(id / 5))) +
                                                       QStringLiteral(" / ") +
                                                       QString::fromLatin1(GetBitDepthName(uint8_t(id % 5)));
          // The call stands first on purpose. With `changed` in front, the || would skip the call
          // for every row after the first one that changed.
          changed = row->SetFileFormatFromText(text) || changed;
        }
        break;
      case DeckColumn::kEnabled:
        // Compared before the setter below, which would make both sides equal.
        changed = changed || entry.IsEnabled() != (id != 0);
        entry.SetEnabled(id != 0);
        break;
      default: break;
    }
  }
  if (changed) EmitDataChanged();
}

// ---- drags, drops and state ----

QMimeData* ReelixDeckSubcueEditor::CreateMimeDataFromSelection(const OrvListItem* item) {
  std::vector<ReelixDeckEntryItem*> rows;
  auto* given = dynamic_cast<ReelixDeckEntryItem*>(const_cast<OrvListItem*>(item));
  if (given != nullptr && !given->isSelected()) {
    rows.push_back(given);
  } else {
    rows = SelectedRows();
  }
  ReelixDeckData data;
  if (WriteDeckData(data, rows) != 0) return nullptr;
  // The dragged data names no decks of its own; the decks appear only in the readable text below.
  data.GetDecks().Clear();
  Message payload;
  if (data.SaveToMessage(payload) != 0) return nullptr;
  const String description = DeckEditUtf8(tr("Reelix Deck Data"));
  if (SetDragDescription(payload, description, description) != 0) return nullptr;
  QString text = QStringLiteral("Tapx=[%1] ").arg(w_.unitsEdit->text()) + QStringLiteral("Decks=[%1]").arg(w_.decksEdit->text()) +
                 QLatin1Char('\n');
  for (const ReelixDeckEntryItem* row : rows) {
    // IDs are written one-based, as in the list's ID column: the entry with ID 0 reads "#1".
    text += QStringLiteral(" #%1: ").arg(int(row->GetID()) + 1) + DeckQString(row->GetEntry().ToString(0)) +
            QLatin1Char('\n');
  }
  return NewDragMimeData(0, String("ReelixDeckData"), payload, text);
}

int32_t ReelixDeckSubcueEditor::SaveEditorState(Message& out) const {
  // A failure of the base class ends the save, so the list's state is not written after an
  // incomplete start.
  if (OrvSubcueEditor::SaveEditorState(out) != 0) return -1;
  return GetListWidget()->SaveState(out, kDeckListStatePrefix);
}

int32_t ReelixDeckSubcueEditor::RestoreEditorState(const Message& state) {
  (void)OrvSubcueEditor::RestoreEditorState(state);
  // The prefix has to be the one used for saving, or the list would not find its fields. Only the
  // list's result is returned; that of the base class does not stop the restore.
  return GetListWidget()->RestoreState(state, kDeckListStatePrefix);
}

}  // namespace msgkit
