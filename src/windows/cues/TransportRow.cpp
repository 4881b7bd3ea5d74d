// TransportRow.cpp — one cue-list player of the transport window: its list, active and on-deck cues, and GO, STOP and moves.
#include "windows/cues/TransportRow.h"

#include "automation/IAutomationUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexRangeSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/SingleValueSet.h"
#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/SMPTEDisplayNormalizer.h"
#include "widgets/OrvCheckBoxWidget.h"
#include "widgets/OrvChooserWidget.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/OrvWidgetGroups.h"
#include "windows/cues/TimeLeftButton.h"
#include "windows/cues/TransportTableWidget.h"
#include "windows/cues/TransportView.h"
#include "windows/standard/OrvStandardWindow.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace msgkit {
namespace {

using namespace component;

// After a double click the table keeps still this long, so the row clicked stays put
// while the on-deck change it caused comes back.
constexpr uint64_t kDoubleClickScrollPauseMicros = 200000;

// Puts the player in the fifth field, behind kID. ControlPointValueUpdated tests those same two
// fields, so both have to change together.
ControlPointAddress PlayerIdAddress(int16_t second, int16_t third, int16_t player) {
  return ControlPointAddress(kAutomation, second, third, kID, player);
}

// The five per-player points a row follows, in the order they are handled.
ListAddressSet PlayerAddresses(int16_t player) {
  // Resubscribe uses this one list for adding and for removing, so the two stay matched when a
  // point is added here.
  ListAddressSet set(PlayerIdAddress(kActive, kCueList, player), PlayerIdAddress(kActive, kCueEntry, player));
  Queue<ControlPointAddress>& list = set.GetAddresses();
  (void)list.AppendItem(PlayerIdAddress(kNext, kCueEntry, player));
  (void)list.AppendItem(PlayerIdAddress(kActive, kCue, player));
  (void)list.AppendItem(PlayerIdAddress(kStatus, kCueEntry, player));
  return set;
}

QToolButton* NewTransportButton(QWidget* parent, QToolButton* button, const QString& text, const QString& tip,
                                const QColor& colour) {
  // GO passes in its own TimeLeftButton to get the same look; the others pass null and get a plain
  // tool button owned by the parent.
  if (button == nullptr) button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(tip);
  button->setFocusPolicy(Qt::NoFocus);
  SetButtonColors(button, AdjustColorForScheme(colour));
  return button;
}

}  // namespace

// Builds the row from top to bottom: page label, the two cue displays, the table, then the
// controls. gateway_ falls back to the default gateway when none is given, and the methods below
// use it without a null test.
TransportRow::TransportRow(TransportView* view, IControlPointValueUpdateGateway* hostGateway,
                           IControlPointValueUpdateGateway* controlPointGateway,
                           IAutomationUpdateGateway* hostAutomationGateway, IAutomationUpdateGateway* automationGateway,
                           QWidget* parent)
    : OrvPageStrip(ControlPointAddress(kAutomation, kSelect), 0, hostGateway, controlPointGateway, view, parent),
      view_(view),
      gateway_(controlPointGateway != nullptr ? controlPointGateway : GetDefaultControlPointValueUpdateGateway()),
      activeAndOnDeck_(view->GetColors().ActiveAndOnDeck()) {
  QHBoxLayout* layout = NewHBoxLayout(this, 0, 0);
  pageLabel_ = CreatePageLabelButton(this, false, -1);
  layout->addWidget(pageLabel_);
  auto* frame = new OrvWidgetFrame(tr("Cue List Player"), this);
  layout->addWidget(frame, 10);
  QVBoxLayout* column = NewVBoxLayout(frame, 3, -1);
  for (auto [display, panel, name] : {std::tuple{&activeDisplay_, &activePanel_, "active"},
                                      std::tuple{&onDeckDisplay_, &onDeckPanel_, "ondeck"}}) {
    *panel = NewSunkenPanelFrame(frame);
    (*panel)->setObjectName(QString::fromLatin1(name));
    QHBoxLayout* inside = NewHBoxLayout(*panel, 2, 0);
    *display = new QLabel(QStringLiteral(" "), *panel);
    inside->addWidget(*display);
    column->addSpacing(3);
    column->addWidget(*panel);
  }
  table_ = new TransportTableWidget(this, automationGateway, controlPointGateway, hostAutomationGateway, frame);
  table_->InitializeTable();
  table_->ResetColumnWidths(true);
  // Stretched columns (the cue's name and comment) give up width first when the row is
  // narrower than its columns, down to a clipped title: make room for every column shown at first.
  table_->setMinimumWidth(table_->GetPreferredWidth());
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  column->addWidget(table_, 10);
  column->addStretch();

  controlsGroup_ = new QWidget(frame);
  QHBoxLayout* controls = NewHBoxLayout(controlsGroup_, 3, -1);
  auto* left = new QWidget(controlsGroup_);
  QVBoxLayout* leftLayout = NewVBoxLayout(left, 0, -1);
  timeCodeGroup_ = new QWidget(left);
  QHBoxLayout* timeCode = NewHBoxLayout(timeCodeGroup_, 0, 3);
  switchFrame_ = new QFrame(timeCodeGroup_);
  switchFrame_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  QHBoxLayout* switchLayout = NewHBoxLayout(switchFrame_, 2, 0);
  switch_ = new OrvCheckBoxWidget(tr("Enable Time Code Triggers"), controlPointGateway, view, switchFrame_);
  // Just the offset is set here; the switch gets its base address in UpdateSwitchColors.
  switch_->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
  MakeWidgetBackgroundSolid(switch_);
  switchLayout->addWidget(switch_);
  timeCode->addWidget(switchFrame_);
  auto* stab = new QToolButton(timeCodeGroup_);
  stab->setText(tr("Stab >"));
  stab->setFocusPolicy(Qt::NoFocus);
  connect(stab, &QToolButton::clicked, this, &TransportRow::StabTimeCode);
  timeCode->addWidget(stab);
  stabDisplay_ = new OrvTextWidget(controlPointGateway, nullptr, timeCodeGroup_);
  stabDisplay_->setFocusPolicy(Qt::NoFocus);
  // This display is not bound to an address here. It holds a copy of the time code that
  // StabTimeCode puts into it.
  stabDisplay_->SetSuppressed(true);
  stabDisplay_->SetNormalizer(GetSMPTEDisplayNormalizer(true, false));
  stabDisplay_->SetDisplayNormalizer(GetSMPTEDisplayNormalizer(true, false));
  stabDisplay_->SetFixedSizingText(QStringLiteral("188:88:88.88"));
  timeCode->addWidget(stabDisplay_);
  leftLayout->addWidget(timeCodeGroup_);
  const QString none = tr("None");
  chooser_ = new OrvChooserWidget("default/cuelists/*", automationGateway, controlPointGateway, view, &none, left);
  chooser_->setFocusPolicy(Qt::NoFocus);
  chooser_->SetBaseAddress(ControlPointAddress(kAutomation, kActive, kCueList, kID));
  // The chooser's base address already fills four fields, so its player offset goes into the
  // fifth; the switch has three and uses the fourth.
  chooser_->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 0, 1));
  leftLayout->addWidget(chooser_);
  controls->addWidget(left);

  transportControls_ = new QWidget(controlsGroup_);
  QFont font = transportControls_->font();
  font.setWeight(QFont::Black);
  font.setPixelSize(20);
  // The font is set on the parent before the buttons exist, so they inherit it and the widths
  // measured below are those of the large bold text.
  transportControls_->setFont(font);
  QHBoxLayout* buttons = NewHBoxLayout(transportControls_, 0, 1);
  buttons_[0] = NewTransportButton(transportControls_, nullptr, tr("STOP"),
                                   tr("Stop Auto Follows, Fades, and Trajectories"), Qt::red);
  buttons_[1] = NewTransportButton(transportControls_, nullptr, tr("|<-"), tr("Return to Start of Cue List"), Qt::yellow);
  buttons_[2] = NewTransportButton(transportControls_, nullptr, tr("<<"), tr("Skip to Previous Cue Entry"), Qt::yellow);
  buttons_[3] = NewTransportButton(transportControls_, nullptr, tr(">>"), tr("Skip to Next Cue Entry"), Qt::yellow);
  go_ = new TimeLeftButton(tr("GO"), controlPointGateway, view, transportControls_);
  (void)NewTransportButton(transportControls_, go_, tr("GO"), tr("Execute Cue Entry On Deck"), Qt::green);
  connect(buttons_[0], &QToolButton::clicked, this, &TransportRow::StopPressed);
  connect(buttons_[1], &QToolButton::clicked, this, &TransportRow::TopPressed);
  connect(buttons_[2], &QToolButton::clicked, this, &TransportRow::PrevPressed);
  connect(buttons_[3], &QToolButton::clicked, this, &TransportRow::NextPressed);
  connect(go_, &QToolButton::clicked, this, &TransportRow::GoPressed);
  // One size for all five, wide enough for a five-digit time left: a fixed size keeps a
  // new GO text from laying the row out again ten times a second.
  int width = go_->fontMetrics().horizontalAdvance(QStringLiteral("88888")) + 16;
  int height = 0;
  for (int32_t i = 0; i < 5; ++i) {
    // The size hints are taken in a first pass and applied in a second, because the largest one is
    // known only after the last button.
    width = std::max(width, GetButton(i)->sizeHint().width());
    height = std::max(height, GetButton(i)->sizeHint().height());
  }
  for (int32_t i = 0; i < 5; ++i) {
    GetButton(i)->setFixedSize(width, height);
    buttons->addWidget(GetButton(i));
  }
  controls->addWidget(transportControls_);
  column->addWidget(controlsGroup_);

  if (OrvStandardWindow* window = view_->GetWindow(); window != nullptr) {
    connect(table_, &OrvTableWidget::TableLayoutChanged, window, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  }
  // Names and comments in both displays are looked up through the table, so they are filled in
  // again when its contents arrive or change after the ids.
  connect(table_, &OrvTableWidget::TableContentsChanged, this, &TransportRow::UpdateCueOnDeckDisplay);
  connect(table_, &OrvTableWidget::TableContentsChanged, this, &TransportRow::UpdateActiveCueDisplay);
  connect(table_, &QAbstractItemView::doubleClicked, this, &TransportRow::TableRowDoubleClicked);
  // Comes last because a page source can lead to PageChanged, which uses the table, the displays
  // and the buttons made above.
  SetPageSource(view);
}

TransportRow::~TransportRow() {
  // The page source goes first so that no page change can subscribe a new player behind the
  // removal below. If letting go already set player_ to -1, Resubscribe has nothing left to do.
  SetPageSource(nullptr);
  Resubscribe(player_, -1);
}

// Gives the constructor's sizing loops one index over both kinds of button: 0 to 3 are STOP and
// the moves, 4 is GO, and other numbers give null.
QToolButton* TransportRow::GetButton(int32_t i) const {
  if (i == 4) return go_;
  return i >= 0 && i < 4 ? buttons_[i] : nullptr;
}

void TransportRow::ConfigurationChanged(const ConfigRef& configuration) {
  OrvPageStrip::ConfigurationChanged(configuration);
  pageLabelWidth_ = GetIndexLabelWidth(view_);
  pageLabel_->setFixedWidth(pageLabelWidth_ + 16);
}

int32_t TransportRow::SaveState(Message& message) const { return table_->SaveState(message); }

int32_t TransportRow::RestoreState(const Message& message) { return table_->RestoreState(message); }

uint64_t TransportRow::Now() const { return clock_ != nullptr ? clock_() : CurrentRunTimeMicros(); }

// Reading clears the mark, so a second call returns false until the row is marked again.
bool TransportRow::TakeDisplayRefreshMark() {
  const bool marked = refreshMarked_;
  refreshMarked_ = false;
  return marked;
}

// --- Player and values ---

void TransportRow::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  (void)index1;
  // An empty page counts as no player, written as -1 throughout this class.
  const int16_t player = empty != 0 ? int16_t(-1) : index0;
  if (player == player_) return;
  const int16_t old = player_;
  // Set before subscribing, because ControlPointValueUpdated drops values for other players; a
  // value delivered during the subscription would otherwise be lost.
  player_ = player;
  Resubscribe(old, player);
  UpdateButtonsEnabled();
}

void TransportRow::Resubscribe(int16_t oldPlayer, int16_t newPlayer) {
  if (oldPlayer < 0 && newPlayer < 0) return;
  // The removal and the addition are sent to the gateway as one batch when the row moves from one
  // player to another.
  gateway_->BeginBatch(nullptr);
  // A refused subscription leaves the row blank; the gateway logs it.
  if (oldPlayer >= 0) (void)gateway_->RemoveMixerSubscription(PlayerAddresses(oldPlayer), this);
  if (newPlayer >= 0) (void)gateway_->AddMixerSubscription(PlayerAddresses(newPlayer), this);
  (void)gateway_->EndBatch();
}

// Keeps the row's copies of its player's values and redraws what depends on them. A key marks
// table rows, while the displays resolve that key to a cue through the table.
void TransportRow::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address[0] != kAutomation || address[3] != kID || player_ < 0 || address[4] != player_) return;
  // A value that is not an int32 becomes -1, which is how an unset point clears its key and blanks
  // the display.
  const int32_t v = value.GetType() == kValueTypeInt32 ? value.GetInt32() : -1;
  const int16_t which = address[1];
  const int16_t what = address[2];
  if (which == kActive && what == kCueList) {
    // The table needs the new list before anything below, since key lookups, the scroll position
    // and both displays go by its rows.
    table_->SetCueListID(v);
    table_->InvalidateKey(activeKey_);
    table_->InvalidateKey(onDeckKey_);
    ScrollToOnDeckEntry();
    UpdateActiveCueDisplay();
    UpdateCueOnDeckDisplay();
  } else if (which == kActive && what == kCueEntry) {
    UpdateKey(activeKey_, v);
    UpdateActiveCueDisplay();
  } else if (which == kActive && what == kCue) {
    // A fallback for RefreshDisplay: it names the active cue when the active entry has no row in
    // the table.
    activeCueId_ = v;
    UpdateActiveCueDisplay();
  } else if (which == kNext && what == kCueEntry) {
    UpdateKey(onDeckKey_, v);
    UpdateCueOnDeckDisplay();
    ScrollToOnDeckEntry();
  } else if (which == kStatus && what == kCueEntry) {
    const int32_t old = statusKey_;
    statusKey_ = v;
    // The on-deck panel shows just whether a status entry exists. Going from -1 to a key changes
    // its colour, going from one key to another does not, though both rows are still redrawn.
    if ((old < 0) != (v < 0)) UpdateCueOnDeckDisplay();
    table_->InvalidateKey(old);
    table_->InvalidateKey(v);
  }
}

void TransportRow::UpdateKey(int32_t& key, int32_t value) {
  if (key == value) return;
  const int32_t old = key;
  // Stored before the two rows are invalidated, so a repaint of either one sees the new key.
  key = value;
  table_->InvalidateKey(old);
  table_->InvalidateKey(value);
}

void TransportRow::ScrollToOnDeckEntry() {
  const int32_t row = table_->GetRowOfKey(onDeckKey_);
  if (row < 0) return;
  // The flag is tested first, so the time stamp has no say before the first double click.
  if (hasDoubleClicked_ && Now() - lastDoubleClickMicros_ < kDoubleClickScrollPauseMicros) return;
  const int rowHeight = table_->verticalHeader()->defaultSectionSize();
  // The fallback avoids dividing by a row height of 0; it is large enough to give the full margin
  // of 2.
  const int visible = rowHeight < 1 ? 666 : table_->viewport()->height() / rowHeight;
  // Up to two earlier rows stay visible above the on-deck one, fewer in a short table: 10 visible
  // rows give 2, 3 give 1, and 2 give 0. With a margin of 2, row 7 scrolls row 5 to the top.
  const int margin = std::clamp(visible - 2, 0, 2);
  const int first = std::max(0, row - margin);
  table_->scrollTo(table_->model()->index(first, 0), QAbstractItemView::PositionAtTop);
}

// --- Displays ---

void TransportRow::UpdateActiveCueDisplay() {
  const TransportColors& colors = view_->GetColors();
  const bool coloured = HasTransportBit(view_->GetDisplayFlags(), kTransportColorActiveDisplay);
  RefreshDisplay(activeDisplay_, activePanel_, activeKey_, activeCueId_, coloured ? &colors.active : nullptr, false);
}

void TransportRow::UpdateCueOnDeckDisplay() {
  const OrvCueEntry* entry = table_->GetEntryAtRow(table_->GetRowOfKey(onDeckKey_));
  // Without an entry the remembered id is reset, so the display goes blank instead of keeping the
  // previous cue.
  onDeckCueId_ = entry != nullptr ? entry->GetCueID() : -1;
  const TransportColors& colors = view_->GetColors();
  const bool coloured = HasTransportBit(view_->GetDisplayFlags(), kTransportColorOnDeckDisplay);
  RefreshDisplay(onDeckDisplay_, onDeckPanel_, onDeckKey_, onDeckCueId_, coloured ? &colors.onDeck : nullptr,
                 statusKey_ >= 0);
}

// Builds a text such as "#3: Name [comment]" and picks the panel colour. The prefix depends on a
// display flag and a known row, the brackets on a comment that is not empty.
void TransportRow::RefreshDisplay(QLabel* display, QFrame* panel, int32_t key, int32_t cueId, const QColor* colour,
                                  bool highlighted) {
  const int32_t row = table_->GetRowOfKey(key);
  const OrvCueEntry* entry = table_->GetEntryAtRow(row);
  // The table's entry wins over the id passed in, so a display follows an entry whose cue has been
  // changed.
  if (row >= 0 && entry != nullptr) cueId = entry->GetCueID();
  QString text;
  if (cueId >= 0) {
    if (row >= 0 && HasTransportBit(view_->GetDisplayFlags(), kTransportShowIndexPrefixes)) {
      text = QStringLiteral("#%1: ").arg(row);
    }
    if (const OrvCue* cue = table_->FindCue(cueId); cue != nullptr) {
      text += QString::fromUtf8(cue->GetName().Cstr());
      if (cue->GetComment().Length() > 0) text += QStringLiteral(" [%1]").arg(QString::fromUtf8(cue->GetComment().Cstr()));
    }
  }
  display->setText(text);
  // The status colour takes precedence over the display's own colour, and the palette's base
  // colour is used when neither applies.
  const QColor background = highlighted ? view_->GetColors().status
                            : colour != nullptr ? *colour
                                                : QApplication::palette().color(QPalette::Active, QPalette::Base);
  SetWidgetBackgroundColor(panel, background, true);
}

void TransportRow::ApplyDisplayFlags(int32_t flags) {
  activePanel_->setVisible(HasTransportBit(flags, kTransportShowActiveDisplay));
  onDeckPanel_->setVisible(HasTransportBit(flags, kTransportShowOnDeckDisplay));
  for (auto [display, bit] : {std::pair{activeDisplay_, kTransportEnlargeActiveDisplay},
                              std::pair{onDeckDisplay_, kTransportEnlargeOnDeckDisplay}}) {
    QFont font = display->font();
    font.setPixelSize(HasTransportBit(flags, bit) ? 40 : 20);
    display->setFont(font);
    display->setMinimumHeight(display->fontMetrics().height());  // an empty display keeps its line
  }
  transportControls_->setVisible(HasTransportBit(flags, kTransportShowControls));
  table_->setVisible(HasTransportBit(flags, kTransportShowCueList));
  chooser_->setVisible(HasTransportBit(flags, kTransportShowCueListName));
  timeCodeGroup_->setVisible(HasTransportBit(flags, kTransportShowTimeCode));
  // The surrounding group hides when its three parts are off, so its margins do not leave an empty
  // strip.
  controlsGroup_->setVisible(HasTransportBit(flags, kTransportShowTimeCode) ||
                             HasTransportBit(flags, kTransportShowControls) ||
                             HasTransportBit(flags, kTransportShowCueListName));
  // The flags also decide the index prefix and the colours, so text and background are worked out
  // again.
  UpdateActiveCueDisplay();
  UpdateCueOnDeckDisplay();
  const bool enabled = HasTransportBit(flags, kTransportEnableControls);
  // Suppression has to be set before UpdateSwitchColors, which reads it to choose a full or a
  // faded green.
  switch_->SetSuppressed(!enabled);
  chooser_->SetSuppressed(!enabled);
  UpdateSwitchColors();
  UpdateButtonsEnabled();
}

void TransportRow::UpdateSwitchColors() {
  const QPalette palette = QApplication::palette();
  SetWidgetForegroundColor(switch_, palette.color(QPalette::WindowText));
  QColor on = AdjustColorForScheme(QColor(Qt::green));
  // A suppressed switch shows its green mixed with the disabled button colour, so its state can
  // still be told while it cannot be operated.
  if (switch_->IsSuppressed()) on = BlendColors(palette.color(QPalette::Disabled, QPalette::Button), on, 0.2f);
  switch_->SetIndicator(on, palette.color(QPalette::Button), switch_);
  switch_->SetBaseAddress(ControlPointAddress(kAutomation, kTimeCode, kEnable));
}

// The privilege is asked for this row's player, so one row may be operable while another is not.
bool TransportRow::MayOperate() const {
  if (player_ < 0) return false;
  const ControlPointAddress player{player_};
  return gateway_->IsActionPermitted(kOperateTransportControlsPrivilege, &player);
}

void TransportRow::UpdateButtonsEnabled() {
  const bool enabled = player_ >= 0 && HasTransportBit(view_->GetDisplayFlags(), kTransportEnableControls) && MayOperate();
  for (int32_t i = 0; i < 4; ++i) buttons_[i]->setEnabled(enabled);
  // GO goes through SetAllowed rather than setEnabled, because its binding would otherwise have no
  // record of the row's decision to restore.
  go_->SetAllowed(enabled);
}

// --- Commands ---

std::vector<int16_t> TransportRow::GetTargetPlayers() const {
  ListAddressSet addresses;
  ListValueSet values;
  // The GO button's binding decides which players a command reaches, which can be more than this
  // row's own.
  go_->BuildOutgoingSets(addresses, values, 0);
  std::vector<int16_t> players;
  const Queue<ControlPointAddress>& list = addresses.GetAddresses();
  for (uint32_t i = 0; i < list.GetNumItems(); ++i) {
    // GO's address carries the player in its fourth field, unlike the id addresses above, which
    // have it in the fifth. Negative fields name no definite player and are left out.
    if (list[i][3] >= 0) players.push_back(list[i][3]);
  }
  // Without a bound address (no page yet) the row's own player is the one.
  if (list.IsEmpty() && player_ >= 0) players.push_back(player_);
  // std::unique removes just adjacent repeats, so the list is sorted first: 3, 1, 3 becomes 1, 3.
  std::sort(players.begin(), players.end());
  players.erase(std::unique(players.begin(), players.end()), players.end());
  return players;
}

// Sends a command for the target players in one message. If the message or one of its fields
// cannot be made, nothing is sent, so a partly filled command does not go out.
void TransportRow::SendPlayerCommand(uint32_t code, int32_t delta, bool withDelta) {
  MessageRef message = GetMessageFromPool(code);
  if (!message) return;
  IndexRangeSet players;
  for (const int16_t player : GetTargetPlayers()) {
    if (players.AppendRange(IndexRange(player, player)) != 0) return;
  }
  if (players.AddToMessage(String("irs"), *message) != 0) return;
  if (withDelta && message->AppendInt32("delta", delta) != 0) return;
  (void)gateway_->SendMessageToServer(message, nullptr);  // a refused send is the gateway's to log
}

void TransportRow::GoPressed() { SendPlayerCommand(MakeTypeCode("ovt9"), 0, false); }

void TransportRow::StopPressed() { SendPlayerCommand(MakeTypeCode("ovt8"), 0, false); }

// For a single player MoveBy clamps the step to the table's rows, so going to the start needs no
// position of its own.
void TransportRow::TopPressed() { MoveBy(-kTransportMoveToEnd); }

void TransportRow::BottomPressed() { MoveBy(kTransportMoveToEnd); }

void TransportRow::PrevPressed() { MoveBy(-1); }

void TransportRow::NextPressed() { MoveBy(1); }

// Works in two ways. With two or more bound addresses the step itself is sent, because this row
// knows the on-deck entry of its own player alone. Otherwise the target row is worked out here and
// written as the new on-deck entry.
void TransportRow::MoveBy(int32_t delta) {
  ListAddressSet addresses;
  ListValueSet values;
  go_->BuildOutgoingSets(addresses, values, 0);
  if (addresses.GetAddresses().GetNumItems() >= 2) {
    SendPlayerCommand(MakeTypeCode("ovt?"), delta, true);
    return;
  }
  const int32_t list = table_->GetCueListID();
  const int32_t rows = table_->GetNumRows();
  // From here on rows is at least 1, so rows - 1 is a real row and the -1 of a missing active
  // entry cannot equal it.
  if (list < 0 || rows <= 0) return;
  int32_t current = -1;
  if (onDeckKey_ < 0 && table_->GetRowOfKey(activeKey_) == rows - 1) {
    // The last entry played and nothing is on deck: the player stands past the end, so
    // Previous brings back the last entry and Top the first; forward there is nothing.
    if (delta > 0) return;
    // One past the last row: with 5 rows this is 5, so a step of -1 lands on row 4, the last
    // entry.
    current = rows;
  } else {
    // The upper 16 bits of a key are its cue list. Key 131077 is 2 * 65536 + 5 and belongs to list
    // 2; with another list in the table its row would mean nothing here.
    if (onDeckKey_ < 0 || (uint32_t(onDeckKey_) >> 16) != uint32_t(list)) return;
    current = table_->GetRowOfKey(onDeckKey_);
  }
  // Added in 64 bits so that a very large step cannot overflow, then held within the rows. With 10
  // rows, row 8 plus 1 gives 9; a further step gives 9 again and writes nothing.
  const int32_t target = int32_t(std::clamp<int64_t>(int64_t(current) + delta, 0, rows - 1));
  if (target != current) SetOnDeckEntry(table_->GetRowID(target));
}

// Writes the player's next entry without touching onDeckKey_. The display and the table follow
// when the value comes back through ControlPointValueUpdated.
void TransportRow::SetOnDeckEntry(int32_t entryId) {
  const int32_t list = table_->GetCueListID();
  if (list < 0 || player_ < 0) return;
  const ListAddressSet address(PlayerIdAddress(kNext, kCueEntry, player_));
  const SingleValueSet value(ControlPointValue(MakeCueEntryKey(list, entryId)));
  (void)gateway_->SetControlPointValues(address, value, nullptr, 0);  // a refused write is the gateway's to log
}

void TransportRow::StabTimeCode() {
  // Takes the value the gateway already holds. If it has none, the display keeps the last time
  // code taken.
  const ControlPointValue* value = gateway_->GetCachedValue(ControlPointAddress(kTimeCode));
  if (value == nullptr) return;
  // The flag asks for storing alone, so the display is refreshed explicitly afterwards.
  stabDisplay_->SetRawValue(*value, kSendFlagStoreOnly);
  stabDisplay_->RefreshDisplay();
}

void TransportRow::TableRowDoubleClicked(const QModelIndex& index) {
  if (!transportControls_->isEnabled() || !MayOperate()) return;
  const int32_t id = table_->GetRowID(index.row());
  if (id < 0) return;
  // Noted before the write, because the on-deck change may come back during that call and
  // ScrollToOnDeckEntry must already see the pause.
  lastDoubleClickMicros_ = Now();
  hasDoubleClicked_ = true;
  SetOnDeckEntry(id);
}

// Asks for another cue list for this player. The table changes when the new list id arrives as a
// value, so a refused write leaves the old list in view.
void TransportRow::UserSelectedCueList(int32_t id) {
  if (player_ < 0) return;
  const ListAddressSet address(PlayerIdAddress(kActive, kCueList, player_));
  const SingleValueSet value{ControlPointValue(id)};
  (void)gateway_->SetControlPointValues(address, value, nullptr, 0);
}

}  // namespace msgkit
