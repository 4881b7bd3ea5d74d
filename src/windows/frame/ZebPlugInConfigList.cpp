// ZebPlugInConfigList.cpp — plug-in check items, their message, flag word and load.
#include "windows/frame/ZebPlugInConfigList.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "windows/frame/ZebChannel.h"
#include "windows/frame/ZebEightChannelView.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>

namespace msgkit {

namespace {

// Builds a row's plug-in check items from a bit mask and turns their state into a flag word, a
// load figure, a message and report text. Each item ties a check box to its message field name,
// its bit and an optional extra widget, and most methods walk that list. A changed check box first
// updates the extras and the load, then tells the row its state changed. The EQ, delay and
// compressor widgets exist only if their bits were given, so code that uses them tests for null.
constexpr int32_t kMaxEQs = 10;
constexpr int32_t kDefaultEQItem = 3;  // 4 EQs
constexpr int32_t kDefaultCompTypeItem = 1;
constexpr int32_t kNumCompTypes = 3;

// Load units on an input row and on an output row.
constexpr int32_t kDelayLoad[2] = {3644, 3592};
// One pair per compressor type, in the order of the box's items; within a pair, the input row's
// load comes first and the output row's second.
constexpr int32_t kDynamicsLoad[kNumCompTypes][2] = {{804, 808}, {1580, 1592}, {3124, 3128}};
constexpr int32_t kEQLoad[2] = {597, 590};

QString TrPlugIn(const char* text) { return QCoreApplication::translate("ZebPlugInConfigList", text); }

QString CompTypeText(int32_t index) {
  switch (index) {
    case 0: return TrPlugIn("Original");
    case 1: return TrPlugIn("Type 2 (Single)");
    case 2: return TrPlugIn("Type 2 (Dual)");
    default: return QStringLiteral("???");
  }
}

void SetBoxItemIfPresent(OrvQuickComboBox* box, int32_t index) {
  // An index the box does not have leaves the current choice in place, so an out-of-range value
  // from a message is ignored.
  if (index >= 0 && index < box->count()) box->setCurrentIndex(index);
}

}  // namespace

ZebPlugInConfigList::ZebPlugInConfigList(QWidget* parent, ZebEightChannelView* row, int32_t plugInFlags,
                                         int32_t defaultOnMask)
    : QWidget(parent), row_(row), defaultOnMask_(defaultOnMask) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(5);
  if ((plugInFlags & kPlugInEQ) != 0) {
    // Made without a parent because AddItem moves it into the item's own panel.
    eqBox_ = new OrvQuickComboBox(nullptr);
    for (int32_t count = 1; count <= kMaxEQs; ++count) eqBox_->addItem(QStringLiteral("%1").arg(count));
    eqBox_->setCurrentIndex(kDefaultEQItem);
    AddItem(TrPlugIn("EQ"), QStringLiteral("eq"), kPlugInEQ, eqBox_);
    connect(eqBox_, qOverload<int>(&OrvQuickComboBox::activated), this, &ZebPlugInConfigList::UpdateDSPLoadEstimates);
    connect(eqBox_, qOverload<int>(&OrvQuickComboBox::activated), this, &ZebPlugInConfigList::StateChanged);
  }
  if ((plugInFlags & kPlugInDelay) != 0) {
    delayField_ = new OrvLineEdit(QStringLiteral("8888"), QStringLiteral("100"), nullptr);
    AddItem(TrPlugIn("Delay"), QStringLiteral("delay"), kPlugInDelay, delayField_);
    connect(delayField_, &OrvLineEdit::TextUpdated, this, qOverload<>(&ZebPlugInConfigList::SetDelayMS));
  }
  if ((plugInFlags & kPlugInDynamics) != 0) {
    compBox_ = new OrvQuickComboBox(nullptr);
    for (int32_t index = 0; index < kNumCompTypes; ++index) compBox_->addItem(CompTypeText(index));
    compBox_->setCurrentIndex(kDefaultCompTypeItem);
    AddItem(TrPlugIn("Dynamics"), QStringLiteral("dynamics"), kPlugInDynamics, compBox_);
    connect(compBox_, qOverload<int>(&OrvQuickComboBox::activated), this,
            &ZebPlugInConfigList::UpdateDSPLoadEstimates);
    connect(compBox_, qOverload<int>(&OrvQuickComboBox::activated), this, &ZebPlugInConfigList::StateChanged);
  }
  if ((plugInFlags & kPlugInMeters) != 0) AddItem(TrPlugIn("Meters"), QStringLiteral("meter"), kPlugInMeters, nullptr);
  // Boxes start unchecked, so this disables the extra widgets. It also calls into the row, which
  // must be able to answer while this list is still being constructed.
  UpdatePluginEntries();
}

void ZebPlugInConfigList::AddItem(const QString& label, const QString& name, int32_t bit, QWidget* extra) {
  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  panel->setLineWidth(1);
  auto* panelLayout = new QHBoxLayout(panel);
  panelLayout->setContentsMargins(1, 1, 1, 1);
  panelLayout->setSpacing(3);
  auto* box = new QCheckBox(label, panel);
  panelLayout->addSpacing(3);
  panelLayout->addWidget(box);
  panelLayout->addSpacing(3);
  if (extra != nullptr) {
    panelLayout->addStretch(1);
    extra->setParent(panel);
    panelLayout->addWidget(extra);
  }
  static_cast<QHBoxLayout*>(layout())->addWidget(panel);
  // The item is stored before its signals are connected, so the slots find it in the list.
  items_.push_back(Item{name, box, bit, extra});
  // Qt runs slots in the order they were connected, so the extras and the load are up to date
  // before the row hears of the change.
  connect(box, &QCheckBox::stateChanged, this, &ZebPlugInConfigList::UpdatePluginEntries);
  connect(box, &QCheckBox::stateChanged, this, &ZebPlugInConfigList::StateChanged);
}

QCheckBox* ZebPlugInConfigList::GetCheckBox(const QString& name) const {
  for (const Item& item : items_) {
    if (item.name == name) return item.box;
  }
  return nullptr;
}

int32_t ZebPlugInConfigList::GetFlags() const {
  int32_t flags = 0;
  for (const Item& item : items_) {
    if (item.box->isChecked()) flags |= item.bit;
  }
  // Dynamics and EQ with a "Type 2" compressor give 0x206; the same items with "Original" give
  // 0x6.
  if ((flags & kPlugInDynamics) != 0 && GetCompTypeIndex() != 0) flags |= kPlugInNewCompressor;
  return flags;
}

int32_t ZebPlugInConfigList::GetNumEQs() const { return eqBox_ != nullptr ? eqBox_->currentIndex() + 1 : 0; }

int32_t ZebPlugInConfigList::GetCompType() const {
  if (compBox_ == nullptr) return 0;
  // "Original" and "Type 2 (Single)" both give 1; the 0x200 bit in GetFlags is what tells them
  // apart.
  return compBox_->currentIndex() == 2 ? 2 : 1;
}

int32_t ZebPlugInConfigList::GetDelayMS(bool evenIfDisabled) const {
  if (delayField_ == nullptr) return 0;
  // Being enabled is judged only up to this list, so disabling the list or something around it
  // does not turn the delay into 0; unchecking the delay item does.
  if (!evenIfDisabled && !delayField_->isEnabledTo(const_cast<ZebPlugInConfigList*>(this))) return 0;
  return ReadLeadingNumber(delayField_->text(), INT32_MAX, true);
}

int32_t ZebPlugInConfigList::GetCompTypeIndex() const { return compBox_ != nullptr ? compBox_->currentIndex() : 0; }

void ZebPlugInConfigList::SetCompTypeIndex(int32_t index) {
  if (compBox_ != nullptr) SetBoxItemIfPresent(compBox_, index);
}

void ZebPlugInConfigList::SetItemChecked(const QString& name, bool on) {
  for (const Item& item : items_) {
    if (item.name != name) continue;
    item.box->setChecked(on);
    // Setting a box to the state it already has emits no signal, so the extra widget is set here
    // as well.
    if (item.extra != nullptr) item.extra->setEnabled(on);
    return;
  }
}

bool ZebPlugInConfigList::IsItemChecked(const QString& name) const {
  const QCheckBox* box = GetCheckBox(name);
  return box != nullptr && box->isChecked();
}

// An input row with delay, "Original" dynamics and four EQs costs 3644 + 804 + 4 * 597 = 6836; on
// an output row it is 3592 + 808 + 4 * 590 = 6760. Meters add nothing.
int32_t ZebPlugInConfigList::GetPluginLoad(bool outputRow) const {
  const int32_t side = outputRow ? 1 : 0;
  const int32_t flags = GetFlags();
  int32_t load = 0;
  if ((flags & kPlugInDelay) != 0) load += kDelayLoad[side];
  if ((flags & kPlugInDynamics) != 0) {
    const int32_t index = GetCompTypeIndex();
    if (index >= 0 && index < kNumCompTypes) load += kDynamicsLoad[index][side];
  }
  if ((flags & kPlugInEQ) != 0) load += GetNumEQs() * kEQLoad[side];
  return load;
}

int32_t ZebPlugInConfigList::SaveToMessage(Message& out) {
  for (const Item& item : items_) {
    if (out.AppendBool(item.name.toLatin1().constData(), item.box->isChecked()) != 0) return -1;
  }
  // The delay is saved even while its item is off, so the number survives switching the item off.
  // The compressor type is saved as an item index from 0, but the EQ number as a count from 1.
  if (delayField_ != nullptr && out.AppendInt32("delayms", GetDelayMS(true)) != 0) return -1;
  if (compBox_ != nullptr && out.AppendInt32("comptype", compBox_->currentIndex()) != 0) return -1;
  if (eqBox_ != nullptr && out.AppendInt32("numeqs", eqBox_->currentIndex() + 1) != 0) return -1;
  return 0;
}

void ZebPlugInConfigList::RestoreFromMessage(const Message& in) {
  for (const Item& item : items_) {
    bool on = false;
    // A missing field falls back to this item's bit in the default mask, so each item has its own
    // default.
    if (in.ReadBool(item.name.toLatin1().constData(), on) != 0) on = (defaultOnMask_ & item.bit) != 0;
    SetItemChecked(item.name, on);
  }
  int32_t value = 0;
  if (compBox_ != nullptr) {
    // An older list without a compressor choice ran the original compressor; only a list
    // that says nothing at all takes the newer default.
    if (in.ReadInt32("comptype", value) != 0) value = in.GetNumFields() == 0 ? kDefaultCompTypeItem : 0;
    SetBoxItemIfPresent(compBox_, value);
  }
  if (delayField_ != nullptr) {
    if (in.ReadInt32("delayms", value) != 0) value = kMaxDelayMS;
    SetDelayMS(value);
  }
  if (eqBox_ != nullptr) {
    // A missing count becomes 4. A count outside 1 to 10 matches no item and keeps the present
    // choice.
    if (in.ReadInt32("numeqs", value) != 0) value = kDefaultEQItem + 1;
    SetNumSelectedEQs(value);
  }
}

void ZebPlugInConfigList::AppendReportText(String& report) {
  QStringList parts;
  for (const Item& item : items_) {
    // Lists only checked items, in the order they were added, for example
    // "(eq=4,delay=100,meter)".
    if (!item.box->isEnabledTo(this) || !item.box->isChecked()) continue;
    QString part = item.name;
    if (item.bit == kPlugInEQ) part += QStringLiteral("=%1").arg(GetNumEQs());
    if (item.bit == kPlugInDelay) part += QStringLiteral("=%1").arg(uint32_t(GetDelayMS(false)));
    if (item.bit == kPlugInDynamics) part += QStringLiteral("=%1").arg(CompTypeText(GetCompTypeIndex()));
    parts.append(part);
  }
  const QString text = QStringLiteral("(") + parts.join(QLatin1Char(',')) + QStringLiteral(")");
  (void)report.AppendChars(text.toUtf8().constData());
}

void ZebPlugInConfigList::SetNumSelectedEQs(int count) {
  // The count starts at 1 and the box's items at 0, so 4 selects item 3.
  if (eqBox_ != nullptr) SetBoxItemIfPresent(eqBox_, count - 1);
}

void ZebPlugInConfigList::SetDelayMS(int milliseconds) {
  if (delayField_ != nullptr) delayField_->setText(QStringLiteral("%1").arg(milliseconds));
}

void ZebPlugInConfigList::UpdateDSPLoadEstimates() { row_->UpdateDSPLoadEstimates(); }

void ZebPlugInConfigList::SetDelayMS() {
  // Compared unsigned, so a negative entry is as out of range as a long one.
  if (uint32_t(GetDelayMS(true)) > uint32_t(kMaxDelayMS)) SetDelayMS(kMaxDelayMS);
  StateChanged();
}

// The extras are switched before the load update and the signal, because GetDelayMS(false) reads 0
// from a disabled field and listeners would otherwise see the old state.
void ZebPlugInConfigList::UpdatePluginEntries() {
  for (const Item& item : items_) {
    if (item.extra != nullptr) item.extra->setEnabled(item.box->isChecked());
  }
  UpdateDSPLoadEstimates();
  Q_EMIT PluginsEnabledChanged();
}

void ZebPlugInConfigList::StateChanged() { row_->StateChanged(); }

}  // namespace msgkit
