// ZebEightChannelView.cpp — channel rows: layout, row message, DSP entries, load and execute-on.
#include "windows/frame/ZebEightChannelView.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvLineEdit.h"
#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebChannel.h"
#include "windows/frame/ZebChannelView.h"
#include "windows/frame/ZebIndexSet.h"
#include "windows/frame/ZebPlugInConfigList.h"
#include "windows/frame/ZebSlot.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace msgkit {

namespace {

constexpr QColor kExecuteOnMissingColor(255, 230, 230);
constexpr int32_t kRowColorBoost = 45;
// Load units of a row beside its plug-ins: per eight mix points, and the base and transport
// costs on the executing and on the home DSP, for input and output rows.
constexpr int32_t kMixPointLoadPerEight = 104;
// In these three tables index 0 is for input rows and index 1 for output rows, as `side` in
// GetDSPLoadEstimate picks them.
constexpr int32_t kHomeBaseLoad[2] = {1108, 1436};
constexpr int32_t kForeignBaseLoad[2] = {1103, 1620};
constexpr int32_t kTransportLoad[2] = {1108, 848};
constexpr int32_t kProcessingEntryType = 7;
constexpr int32_t kTransportEntryType = 3;
constexpr int32_t kTransportEntryPriority = 4;

QString TrRow(const char* text) { return QCoreApplication::translate("ZebEightChannelView", text); }

// DSPs are numbered from 0 inside and from 1 on screen, so 0 reads "1". The value -1, for no DSP,
// reads "0".
QString DSPText(int32_t dsp) { return QStringLiteral("%1").arg(uint32_t(dsp + 1)); }

}  // namespace

// There are 48 samples to a millisecond, so 10 ms give 480. The product is formed in 64 bits and
// saturates for delays above 44739242 ms.
int32_t DelaySamples(int32_t delayMS) {
  // A restored delay reaches the list unchecked: saturate rather than wrap.
  return int32_t(std::clamp<int64_t>(int64_t(delayMS) * 48, INT32_MIN, INT32_MAX));
}

namespace {

int32_t RowInt32Or(const Message& in, const char* name, int32_t fallback) {
  int32_t value = fallback;
  return in.ReadInt32(name, value) == 0 ? value : fallback;
}

}  // namespace

// The row calls this from its own constructor, so only members it has already set, such as its
// card, may be used through `row` here.
ExecuteOnComboBox::ExecuteOnComboBox(QWidget* parent, ZebEightChannelView* row)
    : OrvQuickComboBox(parent), row_(row) {
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(2);
  if (ZebIndexSet* dspIDs = row_->GetWindowIndexSet(kIndexKindDSPIDs)) {
    connect(dspIDs, &ZebIndexSet::ValidIndexSetChanged, this, &ExecuteOnComboBox::RequestUpdateContents);
  }
  // The list has no items yet, so this stores the number and sets the colour; the selection
  // follows when the list is filled.
  SetDSP(row_->GetHomeDSP(), false);
}

// `dsp_` holds the choice and the selected item only mirrors it. When no item matches, the number
// is kept and the selection stays where it was. With `storeOnly` the widget is not touched at all.
void ExecuteOnComboBox::SetDSP(int32_t dsp, bool storeOnly) {
  dsp_ = dsp;
  if (storeOnly) return;
  const QString text = DSPText(dsp);
  for (int32_t item = count() - 1; item >= 0; --item) {
    if (itemText(item) == text) {
      setCurrentIndex(item);
      break;
    }
  }
  QPalette colours = palette();
  // The tint marks a row with no DSP; any other value puts the application's normal base colour
  // back, so the tint doesn't linger.
  colours.setColor(QPalette::Base, dsp == -1 ? kExecuteOnMissingColor : QApplication::palette().color(QPalette::Base));
  setPalette(colours);
}

void ExecuteOnComboBox::RequestUpdateContents() {
  // While `pending_` is set, further requests are dropped. For a hidden box it stays set, and
  // showEvent does the rebuild.
  if (pending_) return;
  pending_ = true;
  // A burst of claims rebuilds the list once; a hidden box waits until it is shown.
  if (isVisible()) QTimer::singleShot(0, this, &ExecuteOnComboBox::UpdateContents);
}

void ExecuteOnComboBox::UpdateContents() {
  // Cleared before the work starts, so a request that arrives during the rebuild is scheduled
  // rather than dropped.
  pending_ = false;
  ZebIndexSet* dspIDs = row_->GetWindowIndexSet(kIndexKindDSPIDs);
  if (dspIDs != nullptr) {
    QStringList texts;
    int32_t stored = -1;
    for (int32_t id : dspIDs->GetClaimedIndices()) {
      // The size before the append is the position this DSP is about to get in the list.
      if (id == dsp_) stored = int32_t(texts.size());
      texts.append(DSPText(id));
    }
    // An unchanged list is left alone, which spares the rebuild and keeps the selection.
    bool same = texts.size() == count();
    for (int32_t item = 0; same && item < texts.size(); ++item) same = itemText(item) == texts[item];
    if (!same) {
      ++rebuilds_;
      clear();
      addItems(texts);
      // Refilling an emptied box makes Qt select the first item, so the stored choice has to be
      // selected again.
      if (stored >= 0) setCurrentIndex(stored);
    }
    if (stored >= 0) return;
  }
  // The chosen DSP is gone: the row takes what the box shows now, or none.
  Q_EMIT activated(itemText(currentIndex()));
}

void ExecuteOnComboBox::showEvent(QShowEvent* event) {
  // The rebuild comes before the base class handles the event, so the box doesn't appear with an
  // outdated list.
  if (pending_) UpdateContents();
  OrvQuickComboBox::showEvent(event);
}

ZebEightChannelView::ZebEightChannelView(QWidget* parent, ZebChannelCard* card, int32_t rowNumber, bool hasSubType,
                                         const QString& caption, int32_t plugInFlags, ZebEightChannelView* previous,
                                         int32_t meterChoice, int32_t kind, int32_t defaultOnMask)
    : ZebChannelRow(parent), card_(card), rowNumber_(rowNumber), kind_(kind), meterChoice_(meterChoice) {
  // All channels are created before any is linked, because the loop below hands out pointers to
  // later cells. Their views are not made here but in ShowChannelViews.
  for (int32_t cell = 0; cell < kRowChannels; ++cell) {
    channels_[size_t(cell)] = std::make_unique<ZebChannel>(this, cell, hasSubType, kind);
  }
  // Joins the last channel of the row before to the first of this one, so the chain runs on across
  // rows.
  if (previous != nullptr) previous->GetChannel(kRowChannels - 1)->SetNext(GetChannel(0));
  for (int32_t cell = 0; cell < kRowChannels; ++cell) {
    ZebChannel* channel = GetChannel(cell);
    if (cell + 1 < kRowChannels) channel->SetNext(GetChannel(cell + 1));
    // Flipping the lowest bit pairs cells 0 and 1, 2 and 3, and so on; the flag is true for the
    // odd cell, the right half of the pair.
    channel->SetStereoPartner(GetChannel(cell ^ 1), (cell & 1) != 0);
    connect(channel, &ZebChannel::SubTypeChangeAll, this, &ZebEightChannelView::SubTypeChangeAll);
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  header_ = new QWidget(this);
  auto* headerLayout = new QHBoxLayout(header_);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  headerLayout->addWidget(new QLabel(caption, header_));
  headerLayout->addStretch(1);
  if (IsOutputRow()) {
    mixPointField_ = NewLabelledLineEdit(TrRow("Mix Point Limit"), QStringLiteral("9999"), header_, headerLayout);
    // The default is entered before the signals are connected, so building a row doesn't report a
    // change.
    mixPointField_->setText(QStringLiteral("256"));
    connect(mixPointField_, &OrvLineEdit::TextUpdated, this, &ZebEightChannelView::UpdateDSPLoadEstimates);
    // Qt sends textChanged for setText as well as for typing, so a limit set from code also
    // reports a change when the text differs.
    connect(mixPointField_, &QLineEdit::textChanged, this, &ZebEightChannelView::StateChanged);
  }
  // A negative choice builds no box; GetMeterOn then returns -1. Otherwise the choice is the item
  // index: 0 for none, 1 to 3 for the panels.
  if (meterChoice_ >= 0) {
    headerLayout->addWidget(new QLabel(TrRow("Meter On"), header_));
    meterBox_ = new OrvQuickComboBox(header_);
    meterBox_->addItem(TrRow("None"));
    for (int32_t panel = 1; panel <= 3; ++panel) meterBox_->addItem(TrRow("Panel") + QStringLiteral(" %1").arg(panel));
    meterBox_->setCurrentIndex(meterChoice_);
    headerLayout->addWidget(meterBox_);
    connect(meterBox_, qOverload<int>(&OrvQuickComboBox::activated), this, &ZebEightChannelView::StateChanged);
  }
  layout->addWidget(header_);

  channelStrip_ = new QWidget(this);
  channelLayout_ = new QHBoxLayout(channelStrip_);
  channelLayout_->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(channelStrip_);

  auto* bottom = new QWidget(this);
  auto* bottomLayout = new QHBoxLayout(bottom);
  bottomLayout->setContentsMargins(0, 0, 0, 0);
  plugIns_ = new ZebPlugInConfigList(bottom, this, plugInFlags, defaultOnMask);
  bottomLayout->addWidget(plugIns_);
  auto* dspPanel = new QFrame(bottom);
  dspPanel->setFrameShape(QFrame::Panel);
  dspPanel->setFrameShadow(QFrame::Sunken);
  dspPanel->setLineWidth(1);
  auto* dspLayout = new QHBoxLayout(dspPanel);
  dspLayout->setContentsMargins(1, 1, 1, 1);
  dspLayout->addWidget(new QLabel(TrRow("DSP:"), dspPanel));
  executeOn_ = new ExecuteOnComboBox(dspPanel, this);
  dspLayout->addWidget(executeOn_);
  bottomLayout->addWidget(dspPanel);
  layout->addWidget(bottom);
  // Connected before StateChanged because Qt runs slots in connection order: the new DSP is stored
  // by the time the card hears of the change.
  connect(executeOn_, qOverload<const QString&>(&OrvQuickComboBox::activated), this,
          &ZebEightChannelView::SetExecuteOn);
  connect(executeOn_, qOverload<const QString&>(&OrvQuickComboBox::activated), this,
          &ZebEightChannelView::StateChanged);

  // Each channel starts at 192 and the boost makes 237, which still fits in 255. Kinds other than
  // 0 and 1 stay grey.
  QColor background(192, 192, 192);
  if (kind_ == 0) background.setGreen(background.green() + kRowColorBoost);
  if (kind_ == 1) background.setBlue(background.blue() + kRowColorBoost);
  if (IsDarkColorSchemeEnabled() != 0) background = background.darker(140);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, background);
  // The text colour is taken from the row's own background, after any darkening, and not from the
  // application's scheme.
  const int32_t largest = std::max({background.red(), background.green(), background.blue()});
  colours.setColor(QPalette::WindowText, largest < 128 ? Qt::white : Qt::black);
  setPalette(colours);
  // A plain child widget doesn't paint its own Window colour unless this is set.
  setAutoFillBackground(true);
}

ZebEightChannelView::~ZebEightChannelView() {
  // The views live in the channel strip and go with the widgets; the channels go first.
  for (auto& channel : channels_) channel.reset();
}

ZebCard* ZebEightChannelView::GetCard() const { return card_; }

// Null without a card, and possibly with one, so every caller has to test the result.
ZebIndexSet* ZebEightChannelView::GetWindowIndexSet(int32_t kind) const {
  return card_ != nullptr ? card_->FindIndexSet(kind) : nullptr;
}

// The answer is -1 without a card. RestoreFromMessage then looks for another DSP, and
// GenerateDSPPlugins writes no entries.
int32_t ZebEightChannelView::GetHomeDSP() const { return card_ != nullptr ? card_->GetFrameIndex(false) : -1; }

int32_t ZebEightChannelView::GetExecuteOnDSP() const { return executeOn_->GetDSP(); }

// Asks only about the widgets between the box and this row, so a disabled window or card around
// the row doesn't change the answer.
bool ZebEightChannelView::IsExecuteOnEnabled() const {
  return executeOn_->isEnabledTo(const_cast<ZebEightChannelView*>(this));
}

// Rows of another class, the row itself and rows already listed are ignored, so each follower is
// updated once per change.
void ZebEightChannelView::AddFollower(ZebChannelRow* row) {
  auto* follower = qobject_cast<ZebEightChannelView*>(row);
  if (follower != nullptr && follower != this && !followers_.contains(follower)) followers_.append(follower);
}

void ZebEightChannelView::UpdateDSPLoadEstimates() {
  if (card_ != nullptr) card_->UpdateDSPLoadEstimates();
}

void ZebEightChannelView::StateChanged() {
  if (card_ != nullptr) card_->StateChanged();
}

// Followers are called with `propagate` false, so a change travels one step only and two rows that
// follow each other don't call back and forth forever.
void ZebEightChannelView::SetExecuteOnDSP(int32_t dsp, bool storeOnly, bool propagate) {
  executeOn_->SetDSP(dsp, storeOnly);
  if (!propagate) return;
  for (ZebEightChannelView* follower : followers_) follower->SetExecuteOnDSP(dsp, storeOnly, false);
}

// The box counts DSPs from 1, hence the subtraction: "3" stores DSP 2. The estimates are refreshed
// once, after the followers have moved too.
void ZebEightChannelView::SetExecuteOn(const QString& text) {
  SetExecuteOnDSP(ReadLeadingNumber(text, kMaxExecuteOnCode + 1, false) - 1, false, true);
  UpdateDSPLoadEstimates();
}

// One letter stands for the DSP: 2 gives 'C'. No DSP is clamped to 0 and gives 'A', so the code
// can't express a missing choice.
void ZebEightChannelView::AppendExecuteOnCode(String& code) {
  (void)code.AppendChar(char('A' + std::clamp(GetExecuteOnDSP(), 0, kMaxExecuteOnCode)));
}

// Reads one letter and moves `cursor` past it, so rows must be applied in the order in which their
// codes were appended. A code that has run out leaves the row unchanged.
void ZebEightChannelView::ApplyExecuteOnCode(const String& code, uint32_t& cursor, bool storeOnly) {
  if (cursor >= code.Length()) return;
  // The unsigned cast keeps bytes above 127 positive, so they clamp to the highest DSP and not to
  // 0.
  const int32_t letter = int32_t(uint8_t(code.Cstr()[cursor++]));
  SetExecuteOnDSP(std::clamp(letter - 'A', 0, kMaxExecuteOnCode), storeOnly, true);
}

int32_t ZebEightChannelView::GetMeterOn() const { return meterBox_ != nullptr ? meterBox_->currentIndex() : -1; }

// Choices outside the list, and rows without a box, are ignored, which lets RestoreFromMessage
// pass -1 or an unchecked stored value.
void ZebEightChannelView::SetMeterOn(int32_t choice) {
  if (meterBox_ != nullptr && choice >= 0 && choice < meterBox_->count()) meterBox_->setCurrentIndex(choice);
}

// Without the field the limit is 0, so such a row has no mix point share in its load estimate.
int32_t ZebEightChannelView::GetMixPointLimit() const {
  return mixPointField_ != nullptr ? ReadLeadingNumber(mixPointField_->text(), 1000000, false) : 0;
}

// The parameter is unsigned so that one upper bound covers both ends: -1 arrives as 4294967295 and
// becomes kMaxMixPointLimit.
void ZebEightChannelView::SetMixPointLimit(uint32_t limit) {
  if (mixPointField_ == nullptr) return;
  mixPointField_->setText(QStringLiteral("%1").arg(std::min<uint32_t>(limit, kMaxMixPointLimit)));
}

// Frame and row are shown from 1; without a card the frame reads 0 and the slot is blank.
QString ZebEightChannelView::GetRowDescription() const {
  const int32_t frame = card_ != nullptr ? card_->GetFrameIndex(true) : -1;
  ZebSlot* slot = card_ != nullptr ? card_->GetSlot() : nullptr;
  return TrRow("Frame %1, Slot %2, Row %3")
      .arg(frame + 1)
      .arg(slot != nullptr ? slot->GetSlotText() : QString())
      .arg(rowNumber_ + 1);
}

// A disabled row adds nothing. An output row run by DSP 2 of another frame reads "(DSP 3: ", the
// channels separated by commas, ",mixpoints=256) : " and then its plug-ins.
void ZebEightChannelView::AppendReportText(String& report) {
  if (disabled_) return;
  QString text = QStringLiteral("(");
  const int32_t dsp = GetExecuteOnDSP();
  // The DSP is named only when it differs from the card's frame, which keeps the usual case short.
  if (card_ != nullptr && dsp != card_->GetFrameIndex(true)) text += QStringLiteral("DSP %1: ").arg(dsp + 1);
  (void)report.AppendChars(text.toUtf8().constData());
  for (int32_t cell = 0; cell < kRowChannels; ++cell) {
    if (cell > 0) (void)report.AppendChar(',');
    GetChannel(cell)->AppendReportText(report);
  }
  text.clear();
  if (mixPointField_ != nullptr) text += QStringLiteral(",mixpoints=%1").arg(uint32_t(GetMixPointLimit()));
  text += QStringLiteral(") : ");
  (void)report.AppendChars(text.toUtf8().constData());
  plugIns_->AppendReportText(report);
}

// Channels are written in cell order, since RestoreFromMessage finds them by position. On -1 the
// row holds the fields appended so far and must not be used.
int32_t ZebEightChannelView::SaveToMessage(Message& row, Message* sendSide) {
  (void)sendSide;
  for (int32_t cell = 0; cell < kRowChannels; ++cell) {
    MessageRef channel = GetMessageFromPool();
    if (!channel.IsValid() || GetChannel(cell)->SaveToMessage(*channel) != 0) return -1;
    if (row.AppendMessage("channel", channel) != 0) return -1;
  }
  MessageRef plugins = GetMessageFromPool();
  if (!plugins.IsValid() || plugIns_->SaveToMessage(*plugins) != 0) return -1;
  if (row.AppendMessage("plugins", plugins) != 0) return -1;
  if (row.AppendInt32("inputoncardbias", inputOnCardBias_) != 0) return -1;
  // A row with no DSP leaves the field out, and RestoreFromMessage takes a missing field as a
  // request for the fallback.
  if (GetExecuteOnDSP() >= 0 && row.AppendInt32("executeon", GetExecuteOnDSP()) != 0) return -1;
  if (row.AppendInt32("meteron", GetMeterOn()) != 0) return -1;
  if (row.AppendInt32("mixpointlimit", GetMixPointLimit()) != 0) return -1;
  // The DSP entries are worked out from the row's current settings at each save;
  // RestoreFromMessage doesn't read them back.
  return GenerateDSPPlugins(row);
}

// Cells and plug-ins without stored data are restored from an empty message, so that they don't
// simply keep what the row showed before.
void ZebEightChannelView::RestoreFromMessage(const Message& row, bool keepMeterChoice) {
  for (int32_t cell = 0; cell < kRowChannels; ++cell) {
    MessageRef channel;
    if (row.ReadMessage("channel", uint32_t(cell), channel) == 0 && channel.IsValid()) {
      GetChannel(cell)->RestoreFromMessage(*channel);
    } else {
      GetChannel(cell)->RestoreFromMessage(Message());
    }
  }
  MessageRef plugins;
  if (row.ReadMessage("plugins", plugins) == 0 && plugins.IsValid()) {
    plugIns_->RestoreFromMessage(*plugins);
  } else {
    plugIns_->RestoreFromMessage(Message());
  }

  int32_t dsp = RowInt32Or(row, "executeon", -1);
  // The order of preference is the stored DSP, the card's own, then the lowest one claimed in the
  // window. If there is none either, -1 remains and the box is tinted.
  if (dsp < 0) dsp = GetHomeDSP();
  if (dsp < 0) {
    ZebIndexSet* dspIDs = GetWindowIndexSet(kIndexKindDSPIDs);
    const std::vector<int32_t> claimed = dspIDs != nullptr ? dspIDs->GetClaimedIndices() : std::vector<int32_t>();
    dsp = claimed.empty() ? -1 : *std::min_element(claimed.begin(), claimed.end());
  }
  executeOn_->SetDSP(dsp, false);
  for (ZebEightChannelView* follower : followers_) follower->executeOn_->SetDSP(dsp, false);

  // Keeping the choice means the one given to the constructor, not what the box shows at this
  // moment.
  SetMeterOn(keepMeterChoice ? meterChoice_ : RowInt32Or(row, "meteron", 0));
  int32_t limit = 0;
  // Read unsigned: a negative limit is as out of range as a large one.
  if (row.ReadInt32("mixpointlimit", limit) == 0) SetMixPointLimit(uint32_t(limit));
}

// Each entry has 21 "param" values whose order is fixed: five for the settings, then the numbers 0
// to 7, each written twice.
int32_t ZebEightChannelView::AddDSPPlugin(Message& row, int32_t priority, int32_t flags, int32_t delayMS, int32_t eqs,
                                          int32_t compType, int32_t p3, int32_t p4, bool remoteFrame) {
  MessageRef entry = GetMessageFromPool();
  if (!entry.IsValid()) return -1;
  if (entry->AppendInt32("type", kProcessingEntryType) != 0 || entry->AppendInt32("priority", priority) != 0) return -1;
  // Two settings share one number: 5 EQs with compressor type 2 give 37. The EQ count has to stay
  // below 16, or it would run into the type.
  const int32_t head[5] = {flags, DelaySamples(delayMS), eqs + compType * 16, p3, p4};
  for (int32_t value : head) {
    if (entry->AppendInt32("param", value) != 0) return -1;
  }
  for (int32_t pair = 0; pair < 8; ++pair) {
    if (entry->AppendInt32("param", pair) != 0 || entry->AppendInt32("param", pair) != 0) return -1;
  }
  // The field names the DSP that executes the entry; entries for the card's own DSP go without it.
  if (remoteFrame && entry->AppendInt32("remoteframe", GetExecuteOnDSP()) != 0) return -1;
  return row.AppendMessage("dspplugins", entry);
}

int32_t ZebEightChannelView::AddRemoteDSPPlugin(Message& row, bool remote) {
  MessageRef entry = GetMessageFromPool();
  if (!entry.IsValid()) return -1;
  if (entry->AppendInt32("type", kTransportEntryType) != 0 ||
      entry->AppendInt32("priority", kTransportEntryPriority) != 0) {
    return -1;
  }
  if (remote && entry->AppendInt32("remoteframe", GetExecuteOnDSP()) != 0) return -1;
  return row.AppendMessage("dspplugins", entry);
}

int32_t ZebEightChannelView::GenerateDSPPlugins(Message& row) {
  const int32_t home = GetHomeDSP();
  // A card without a home DSP gets no entries, and this counts as success, so the row can still be
  // saved.
  if (home < 0) return 0;
  const bool remote = GetExecuteOnDSP() != home;
  // The first channel of this row on its card: each row before it takes kRowChannels, counted from
  // the card's input bias.
  const int32_t base = inputOnCardBias_ + rowNumber_ * kRowChannels;
  const int32_t flags = plugIns_->GetFlags();
  const int32_t delay = plugIns_->GetDelayMS(false);
  const int32_t eqs = plugIns_->GetNumEQs();
  const int32_t comp = plugIns_->GetCompType();
  if (!IsOutputRow()) {
    // An input row that runs elsewhere needs two entries. The one at home takes `base` and passes
    // on through -4; the second, on the other DSP, starts from that -4. Its 136 is the 8 + 128 of
    // the local case without plug-in flags, delay or EQs, as those belong to the second entry.
    if (remote && AddDSPPlugin(row, 2, 136, 0, 0, 0, base, -4, false) != 0) return -1;
    // A local row puts everything in this one entry, with `base` as its start and 8 where a remote
    // row has 16.
    return AddDSPPlugin(row, 2, flags + (remote ? 16 : 8) + 128, delay, eqs, comp, remote ? -4 : base, -2, remote);
  }
  // Output rows go the other way: the home entry takes -4 and ends at `base`, while the main entry
  // below ends at -4. A local row has no home entry, and its main entry ends at `base` itself.
  if (remote && AddDSPPlugin(row, 2, 80, 0, 0, 0, -4, base, false) != 0) return -1;
  // Written for each output row, local or not; only the DSP it names differs.
  if (AddRemoteDSPPlugin(row, remote) != 0) return -1;
  return AddDSPPlugin(row, 6, flags + (remote ? 128 : 64) + 32, delay, eqs, comp, 0, remote ? -4 : base, remote);
}

// The two counts overlap: an input row that runs away from home adds its channels to both, an
// output row only to `remote`, and only when it is away.
void ZebEightChannelView::CountChannels(int32_t& inputs, int32_t& remote) {
  if (!IsOutputRow()) inputs += kRowChannels;
  if (GetExecuteOnDSP() != GetHomeDSP()) remote += kRowChannels;
}

void ZebEightChannelView::StereoMessage(QString& report, const char* text, int32_t cell) const {
  report += TrRow(text).arg(cell + 1).arg(GetRowDescription());
}

// Each cell is checked from its own side, so a left and right pair whose indices don't follow each
// other gives two lines, one for each cell.
void ZebEightChannelView::CheckStereoPairs(QString& report) {
  for (int32_t cell = 0; cell < kRowChannels; ++cell) {
    const ZebChannel* channel = GetChannel(cell);
    int32_t left = 0;
    int32_t right = 0;
    // Subtypes that aren't half of a stereo pair need no partner and are passed over.
    if (!GetChannelSubTypePair(channel->GetSubType(), left, right)) continue;
    if (channel->GetSubType() == left) {
      // A left channel in the last cell has no right neighbour in this row. The test also keeps
      // the lookup below inside the row.
      if (cell == kRowChannels - 1) {
        report += TrRow("Left stereo channel can't be specified as the last channel-cell of %1\n")
                      .arg(GetRowDescription());
        continue;
      }
      const ZebChannel* next = GetChannel(cell + 1);
      if (next->GetSubType() != right) {
        // Indices are compared only once the types match, so a wrong partner gives the type
        // message alone. A left channel at index 4 needs its right one at 5.
        StereoMessage(report, "Stereo channels pair type mismatch at channel-cell %1 of %2\n", cell);
      } else if (next->GetIndex() != channel->GetIndex() + 1) {
        StereoMessage(report, "Stereo channels indices aren't adjacent and increasing at channel-cell %1 of %2\n",
                      cell);
      }
      continue;
    }
    // The mirror case: a right channel in the first cell has nothing before it to look at.
    if (cell == 0) {
      report += TrRow("Right stereo channel can't be specified as the first channel-cell of %1\n")
                    .arg(GetRowDescription());
      continue;
    }
    const ZebChannel* previous = GetChannel(cell - 1);
    if (previous->GetSubType() != left) {
      StereoMessage(report, "Stereo channels pair type mismatch at channel-cell %1 of %2\n", cell);
    } else if (channel->GetIndex() != previous->GetIndex() + 1) {
      StereoMessage(report, "Stereo channels indices aren't adjacent and increasing at channel-cell %1 of %2\n", cell);
    }
  }
}

// The executing DSP bears plug-ins, mix points and a base cost; a home DSP that doesn't execute
// the row bears only the transport cost. All other DSPs, and negative numbers, get 0.
int32_t ZebEightChannelView::GetDSPLoadEstimate(int32_t dsp) {
  if (dsp < 0) return 0;
  const int32_t executing = GetExecuteOnDSP();
  const int32_t home = GetHomeDSP();
  const int32_t side = IsOutputRow() ? 1 : 0;
  if (dsp == executing) {
    const int32_t mixPoints = GetMixPointLimit();
    // Mix points are charged in started groups of eight: 20 count as 3 groups, or 312 units, and
    // the default 256 as 32 groups, or 3328.
    const int32_t load = plugIns_->GetPluginLoad(IsOutputRow()) + (mixPoints + 7) / 8 * kMixPointLoadPerEight;
    return load + (executing == home ? kHomeBaseLoad[side] : kForeignBaseLoad[side]);
  }
  return dsp == home ? kTransportLoad[side] : 0;
}

void ZebEightChannelView::AddDSPLoads(ZebLoadSums& sums) {
  // Every estimate of a row is zero but on these two DSPs; the subclasses' own estimates
  // stay in GetDSPLoadEstimate.
  const int32_t executing = GetExecuteOnDSP();
  const int32_t home = GetHomeDSP();
  sums.AddDSPLoad(executing, GetDSPLoadEstimate(executing));
  // Without this test a row that runs at home would be added twice to the same DSP.
  if (home != executing) sums.AddDSPLoad(home, GetDSPLoadEstimate(home));
}

int32_t ZebEightChannelView::GetMixPoints(int32_t dsp) { return dsp == GetExecuteOnDSP() ? GetMixPointLimit() : 0; }

void ZebEightChannelView::Renumber(int32_t counters[3], bool monitorPass) {
  for (auto& channel : channels_) channel->Renumber(counters, monitorPass);
}

// The search stops at the first channel without an index. The result is -1 when all have one, when
// the row is disabled, or when that channel has no index set.
int32_t ZebEightChannelView::GetFirstUnnumberedKind() {
  if (disabled_) return -1;
  for (auto& channel : channels_) {
    if (channel->GetIndex() >= 0) continue;
    return channel->GetIndexSet() != nullptr ? channel->GetIndexSet()->GetKind() : -1;
  }
  return -1;
}

bool ZebEightChannelView::IsExecuteOnMissing(const ZebIndexSet& dspIDs) {
  return dspIDs.GetClaimCount(GetExecuteOnDSP()) == 0;
}

void ZebEightChannelView::AssignFreeIndices() {
  for (auto& channel : channels_) channel->TakeFirstFreeIndex();
}

void ZebEightChannelView::ClearDuplicateIndices() {
  // The last claimant met keeps the index: each earlier one sees a count above one.
  for (auto& channel : channels_) channel->ClearIndexIfDuplicate();
}

void ZebEightChannelView::SubTypeChangeAll(int subType) {
  // The channels' SubTypeChangeAll signals lead here, so a signal raised by the changes below
  // would start the whole pass again without this guard.
  if (changeGuard_) return;
  changeGuard_ = true;
  // Both halves start as the chosen type. For a stereo type the lookup supplies the pair, so
  // choosing either half sets even cells to left and odd cells to right.
  int32_t left = subType;
  int32_t right = subType;
  (void)GetChannelSubTypePair(subType, left, right);
  // Release all first; then the channels that keep their kind take their numbers back, and
  // only after them do the others move, each to a number nobody holds. Moving cell by cell
  // in place would let an early mover take a number that a later cell still had to re-claim.
  int32_t saved[kRowChannels];
  for (int32_t cell = 0; cell < kRowChannels; ++cell) {
    saved[cell] = GetChannel(cell)->GetIndex();
    GetChannel(cell)->SetIndex(-1);
  }
  bool moves[kRowChannels];
  for (int32_t cell = 0; cell < kRowChannels; ++cell) {
    ZebChannel* channel = GetChannel(cell);
    const int32_t target = (cell & 1) != 0 ? right : left;
    ZebIndexSet* set = channel->GetIndexSetOfSubType(target);
    // A cell moves only when both index sets exist and differ. Otherwise its number stays
    // meaningful and can be claimed again at once.
    moves[cell] = channel->GetIndexSet() != nullptr && set != nullptr && channel->GetIndexSet() != set;
    if (moves[cell]) continue;
    channel->SetIndex(saved[cell]);
    channel->SetSubType(target, true);
  }
  for (int32_t cell = 0; cell < kRowChannels; ++cell) {
    // The old number is handed over as well, because the cell's own index was already reset to -1
    // above.
    if (moves[cell]) GetChannel(cell)->MoveReleasedToSubType((cell & 1) != 0 ? right : left, saved[cell]);
  }
  changeGuard_ = false;
}

// The channels' indices are switched here, but the widget isn't hidden until UpdateVisibility is
// called.
void ZebEightChannelView::SetRowDisabled(bool disabled) {
  disabled_ = disabled;
  for (auto& channel : channels_) channel->SetIndexEnabled(!disabled);
}

void ZebEightChannelView::UpdateVisibility() { setVisible(!disabled_); }

// Views exist only while they are shown. Cells already in the wanted state are left alone, so
// calling this again with the same value creates and deletes nothing.
void ZebEightChannelView::ShowChannelViews(bool show) {
  ZebChannelView* previous = nullptr;
  for (auto& channel : channels_) {
    ZebChannelView* view = channel->GetView();
    if (show && view == nullptr) {
      view = CreateChannelView(channel.get(), channelStrip_);
      view->show();
      channelLayout_->addWidget(view);
      // Each new view joins the tab order after the view of the cell before it; the first cell
      // passes null.
      view->ChainTabOrder(previous);
    } else if (!show && view != nullptr) {
      channelLayout_->removeWidget(view);
      // The view lets go of its channel before it is deleted, because the channel lives on and may
      // get a new view later.
      view->AttachChannel(nullptr, nullptr);
      delete view;
      view = nullptr;
    }
    previous = view;
  }
  // Both layouts are brought up to date at once, inner before outer, so that the size hint read
  // below reflects the views just added or removed.
  channelLayout_->activate();
  layout()->activate();
  setMinimumSize(minimumSizeHint());
}

// One child that isn't deliberately hidden keeps the whole header. This method only ever hides it,
// so a child shown again later doesn't bring the header back from here.
void ZebEightChannelView::UpdateHeaderVisibility() {
  for (QWidget* child : header_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Only widgets hidden on purpose count: the rest have merely not been shown yet.
    if (!child->isHidden() || !child->testAttribute(Qt::WA_WState_ExplicitShowHide)) return;
  }
  header_->hide();
}

}  // namespace msgkit
