// MastersView.cpp — the page view of master strips of one channel kind, with the state its strips share: regions, flips, locks.
#include "windows/mixing/MastersView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvInputDialog.h"
#include "widgets/MasterSectionToggleButtons.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "windows/mixing/FlipButtonWidget.h"
#include "windows/mixing/MastersColumn.h"
#include "windows/mixing/MastersHeaderStrip.h"
#include "windows/mixing/PeakHoldDuration.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QMenu>

#include <algorithm>
#include <memory>

namespace msgkit {
namespace {

using namespace component;

QString MastersTr(const char* text) { return QCoreApplication::translate("MastersView", text); }

uint32_t MatrixFlagsFor(const ControlPointAddress& base, uint32_t viewFlags) {
  uint32_t flags = kMatrixFlagScrolls;
  if ((viewFlags & 0x800000) != 0) flags |= 0x200;
  if (base[0] < 0 && base[0] != kSystem) flags |= kMatrixFlagHorizontalPager;
  if (base[1] < 0) flags |= kMatrixFlagVerticalPager;
  return flags;
}

// Any of these makes the buttons frame.
constexpr uint32_t kButtonFlags = 0x21F8;

}  // namespace

MastersView::MastersView(const ControlPointAddress& baseAddress, IControlPointValueUpdateGateway* hostGateway,
                         IControlPointValueUpdateGateway* mixerGateway, uint32_t viewFlags, uint32_t initialRegions,
                         QWidget* parent)
    : MatrixView(baseAddress, hostGateway, mixerGateway, MatrixFlagsFor(baseAddress, viewFlags), 8, 32, 4, 32, parent),
      viewFlags_(viewFlags),
      regions_(initialRegions),
      vgroupNormalizer_(NewObject<LinearFloatControlPointValueNormalizer>()) {}

int16_t MastersView::GetBindingKind() const { return GetKind() == kListen ? kAux : GetKind(); }

template <class Work>
void MastersView::InBothBatches(Work&& work) {
  IControlPointValueUpdateGateway* host =
      GetHostGateway() != nullptr ? GetHostGateway() : GetDefaultControlPointValueUpdateGateway();
  IControlPointValueUpdateGateway* mixer =
      GetMixerGateway() != nullptr ? GetMixerGateway() : GetDefaultControlPointValueUpdateGateway();
  host->BeginBatch(nullptr);
  mixer->BeginBatch(nullptr);
  work();
  // The gateways log a failed send; the widgets already show the new bindings.
  (void)mixer->EndBatch();
  (void)host->EndBatch();
}

MastersView::~MastersView() { hide(); }

void MastersView::ForEachColumn(const std::function<void(MastersColumn*)>& work) const {
  for (uint32_t i = 0; i < GetNumStrips(); ++i) {
    if (MastersColumn* column = GetColumn(i); column != nullptr) work(column);
  }
}

MastersColumn* MastersView::GetColumn(uint32_t i) const { return qobject_cast<MastersColumn*>(GetStrip(i)); }

MastersHeaderStrip* MastersView::GetHeader() const { return findChild<MastersHeaderStrip*>(); }

uint16_t MastersView::GetFlipMode(int16_t stripIndex) const {
  const uint16_t* mode = flips_.GetValuePointer(stripIndex);
  return mode != nullptr ? *mode : uint16_t(defaultFlip_);
}

void MastersView::SetFlipMode(int16_t stripIndex, uint16_t mode) {
  if (mode == uint16_t(defaultFlip_)) {
    (void)flips_.RemoveEntry(stripIndex);  // absent already is fine
    return;
  }
  // Out of memory leaves the strip at the default mode, which it then shows.
  (void)flips_.PutValue(stripIndex, mode);
}

bool MastersView::AnyStripFlipped(bool want) const {
  const ConfigRef& config = GetConfiguration();
  if (!config.IsValid()) return !want;
  const IndexRangeSet* set = config->GetSingleMappingPointer(ControlPointAddress(GetKind()));
  if (set == nullptr) return !want;
  const Queue<IndexRange>& ranges = set->GetRanges();
  for (uint32_t r = ranges.GetNumItems(); r-- > 0;) {
    for (int32_t i = ranges[r].GetLast(); i >= ranges[r].GetFirst(); --i) {
      const bool flipped = GetFlipMode(int16_t(i)) != 0;
      if (want && flipped) return true;
      if (!want && !flipped) return false;
    }
  }
  return !want;
}

void MastersView::SetMasterButton(uint32_t i, GuardedMasterToggleButtonWidget* button) {
  if (i >= 6) return;
  masterButtons_[i] = button;
  if (button == nullptr) return;
  button->SetMasterLocked((masterLockMask_ & (1 << i)) != 0, false);
  connect(button, &GuardedMasterToggleButtonWidget::UserChangedMasterLockState, this,
          &MastersView::UserChangedMasterLockState);
}

OrvToggleButtonWidget* MastersView::CreateFlipButton(IPageController* pageSource, QWidget* parent) {
  return new FlipButtonWidget(pageSource, parent);
}

QWidget* MastersView::CreateButtonsFrame(QWidget* parent, IPageController* pageSource, uint32_t flags,
                                        OrvToggleButtonWidget** flipOut, bool master) {
  return CreateMastersButtonsFrame(this, parent, pageSource, flags, flipOut, master);
}

MastersColumn* MastersView::CreateColumn(QWidget* parent) { return new MastersColumn(this, 0, parent); }

MastersHeaderStrip* MastersView::CreateMastersHeaderStrip(QWidget* parent) {
  uint32_t flags = 0;
  if ((viewFlags_ & 0x200000) != 0) flags |= 0x2;
  if ((viewFlags_ & 0x400000) != 0) flags |= 0x4;
  if ((viewFlags_ & 0x4000) != 0) flags |= 0x100;
  return new MastersHeaderStrip(this, flags, parent);
}

void MastersView::ConfigurationApplied() {
  MatrixView::ConfigurationApplied();
  if (vgroupNormalizer_.IsValid()) {
    const ConfigRef& config = GetConfiguration();
    const IndexRangeSet* vgroups =
        config.IsValid() ? config->GetSingleMappingPointer(ControlPointAddress(kVGroup)) : nullptr;
    const int16_t highest = vgroups != nullptr ? vgroups->GetLargestLast(-1) : int16_t(-1);
    // Unset ends leave the selectors without a range rather than with a stale one.
    const int32_t status = highest >= 0 ? vgroupNormalizer_->SetRange(ControlPointValue(int32_t{-1}),
                                                                       ControlPointValue(int32_t{highest}), 0.0f, 1.0f)
                                        : vgroupNormalizer_->SetRange(ControlPointValue(), ControlPointValue(), 0.0f, 1.0f);
    (void)status;  // only refuses ends of different types, which these are not
  }
  // Another configuration may change what the strips hold: measure again.
  minimumStripWidth_ = -1;
}

int32_t MastersView::MeasureStripWidth(QWidget* container) {
  const uint32_t regions = regions_;
  regions_ = 0xFFFFFFFFu;  // the widest the strip can get, whatever the user shows later
  int32_t width = -1;
  {
    std::unique_ptr<MastersColumn> example(CreateColumn(container));
    if (example != nullptr) {
      example->InitializeStrip();
      StripCreated(example.get());
      example->ConfigurationChanged(GetConfiguration());
      width = std::max(example->minimumWidth(), example->minimumSizeHint().width());
    }
  }
  regions_ = regions;
  return width;
}

OrvPageStrip* MastersView::CreateStrip(QWidget* container) {
  // One measurement per configuration: building a strip is the slow part of paging.
  if (minimumStripWidth_ < 0) minimumStripWidth_ = MeasureStripWidth(container);
  MastersColumn* column = CreateColumn(container);
  if (column == nullptr) return nullptr;
  if (minimumStripWidth_ > 0) column->setMinimumWidth(minimumStripWidth_);
  connect(column, &MastersColumn::LaunchEQWindow, this, &MastersView::LaunchEQWindow);
  connect(column, &MastersColumn::FlipButtonClicked, this, &MastersView::FlipButtonClicked);
  return column;
}

OrvPageStrip* MastersView::CreateSecondaryIndexStrip(QWidget* container) { return CreateHeaderStrip(container); }

MatrixHeaderStrip* MastersView::CreateHeaderStrip(QWidget* container) {
  MastersHeaderStrip* header = CreateMastersHeaderStrip(container);
  if (header == nullptr) return nullptr;
  header->SetPhantomPowerLock(phantomLock_);
  connect(this, &OrvPageView::NumStripsChanged, header, &MastersHeaderStrip::RequestDelayedLabelUpdates);
  connect(this, &OrvPageView::NumCellsPerStripChanged, header, &MastersHeaderStrip::RequestDelayedLabelUpdates);
  connect(this, &MastersView::FlipModeChanged, header, &MastersHeaderStrip::FlipModeUpdated);
  connect(header, &MastersHeaderStrip::PhantomPowerLockToggled, this, &MastersView::PhantomPowerLockToggledSlot);
  connect(header, &MastersHeaderStrip::FlipButtonClicked, this, &MastersView::SetAllFlipModes);
  connect(header, &MastersHeaderStrip::FlipButtonClicked, this, &MastersView::FlipModeChanged);
  return header;
}

QMenu* MastersView::CreateDisplayMenu(QWidget* parent) {
  auto* menu = new QMenu(MastersTr("&Display"), parent);
  auto add = [&](const char* text, uint32_t bit, bool offered) {
    if (!offered) return;
    QAction* action = menu->addAction(MastersTr(text));
    action->setCheckable(true);
    action->setData(int(bit));
    action->setChecked(IsRegionVisible(bit));
    connect(action, &QAction::triggered, this, &MastersView::RegionDisplayToggled);
  };
  const uint32_t f = viewFlags_;
  add("Show Phantom Power", 10, (f & 0x100000) != 0);
  add("Show Analog Scale", 5, (f & 0x8000) != 0);
  add("Show Trims", 0, (f & 0x1) != 0);
  add("Show Buttons", 1, (f & kButtonFlags) != 0);
  menu->addSeparator();
  add("Show Faders", 2, (f & 0x2) != 0);
  add("Show Levels", 8, (f & 0x2) != 0);
  add("Show Level Wait/Fades", 3, (f & 0x2) != 0);
  menu->addSeparator();
  add("Show Meters", 4, (f & 0x4) != 0);
  add("Show Compression", 6, (f & 0x4) != 0);
  add("Show Peak Hold", 9, (f & 0x4) != 0);
  if ((f & 0x4) != 0) {
    QAction* duration =
        menu->addAction(MastersTr("Set Peak Hold Duration") + GetSymbolText(11, QFontMetrics(menu->font())));
    connect(duration, &QAction::triggered, this, qOverload<>(&MastersView::ChangePeakHoldDuration));
  }
  menu->addSeparator();
  add("Show Page Group Controls", 7, (f & 0x80000) != 0);
  displayMenus_.emplace_back(menu);
  return menu;
}

void MastersView::SetVisibleRegions(uint32_t regions) {
  regions_ = regions;
  UpdateVisibleRegions();
  Q_EMIT VisibleRegionsChanged(regions_);
}

void MastersView::RegionDisplayToggled() {
  auto* action = qobject_cast<QAction*>(sender());
  if (action == nullptr || !action->data().isValid()) return;
  bool ok = false;
  const int bit = action->data().toInt(&ok);
  if (!ok || bit < 0 || bit > 31) return;
  regions_ ^= 1u << bit;
  UpdateVisibleRegions();
  Q_EMIT VisibleRegionsChanged(regions_);
  Q_EMIT UserChangedRegionDisplaySet();
}

void MastersView::UpdateVisibleRegions() {
  for (const QPointer<QMenu>& menu : displayMenus_) {
    if (menu.isNull()) continue;
    for (QAction* action : menu->actions()) {
      bool ok = false;
      const int bit = action->data().toInt(&ok);
      if (ok && action->data().isValid() && bit >= 0 && bit <= 31) action->setChecked(IsRegionVisible(uint32_t(bit)));
    }
  }
  InBothBatches([this] { ForEachColumn([](MastersColumn* column) { column->ApplyVisibleRegions(); }); });
  if (MastersHeaderStrip* header = GetHeader(); header != nullptr) header->RequestDelayedLabelUpdates();
}

void MastersView::ClickMasterFlipButton() {
  if (MastersHeaderStrip* header = GetHeader(); header != nullptr) header->ClickFlipButton();
}

void MastersView::FlipModeUpdated() {
  InBothBatches([this] { ForEachColumn([](MastersColumn* column) { column->UpdateFlipBindings(); }); });
  if (MastersHeaderStrip* header = GetHeader(); header != nullptr) header->FlipModeUpdated();
}

void MastersView::SetAllFlipModes(uint16_t mode) {
  flips_.Clear();
  defaultFlip_ = int16_t(mode);
  FlipModeUpdated();
}

void MastersView::FlipAllToTrims() {
  flips_.Clear();
  defaultFlip_ = 1;
  FlipModeUpdated();
  Q_EMIT FlipModeChanged();
}

void MastersView::UnflipAll() {
  flips_.Clear();
  defaultFlip_ = 0;
  FlipModeUpdated();
  Q_EMIT FlipModeChanged();
}

void MastersView::FlipButtonClicked() {
  auto* column = qobject_cast<MastersColumn*>(sender());
  if (column == nullptr) return;
  const int16_t channel = column->GetChannelIndex();
  const uint16_t mode = GetFlipMode(channel) != 0 ? 0 : 1;
  const Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers();
  const bool control = (modifiers & Qt::ControlModifier) != 0;
  if (control && (QApplication::mouseButtons() & Qt::MiddleButton) != 0) {
    ForEachColumn([this, mode](MastersColumn* c) { SetFlipMode(c->GetChannelIndex(), mode); });
  } else if (control) {
    flips_.Clear();
    defaultFlip_ = int16_t(mode);
  } else {
    SetFlipMode(channel, mode);
    if ((modifiers & Qt::ShiftModifier) != 0) {
      // The pair partner: the next column from an even list position, the previous from an odd one.
      const Queue<int32_t>* list = GetAxisIndexList(0);
      int32_t position = -1;
      for (uint32_t i = 0; i < list->GetNumItems(); ++i) {
        if (list->GetItemAt(i) == channel) position = int32_t(i);
      }
      int32_t own = -1;
      for (uint32_t i = 0; i < GetNumStrips(); ++i) {
        if (GetStrip(i) == column) own = int32_t(i);
      }
      const int32_t partner = position < 0 ? -1 : (position % 2 == 0 ? own + 1 : own - 1);
      if (MastersColumn* other = partner >= 0 ? GetColumn(uint32_t(partner)) : nullptr; other != nullptr) {
        SetFlipMode(other->GetChannelIndex(), mode);
      }
    }
  }
  FlipModeUpdated();
  Q_EMIT FlipModeChanged();
}

void MastersView::UserChangedMasterLockState() {
  int32_t mask = 0;
  for (int i = 0; i < 6; ++i) {
    if (masterButtons_[i] != nullptr && masterButtons_[i]->IsMasterLocked()) mask |= 1 << i;
  }
  masterLockMask_ = mask;
  ApplyLockMaskToColumns();
  Q_EMIT MasterLockStateChanged();
}

void MastersView::ApplyLockMaskToColumns() {
  const int32_t mask = masterLockMask_;
  ForEachColumn([mask](MastersColumn* column) { column->SetMasterButtonsSuppressed(mask); });
}

void MastersView::SetPeakHoldDuration(uint64_t micros) {
  peakHoldMicros_ = micros;
  ForEachColumn([micros](MastersColumn* column) { column->SetPeakHoldDuration(micros); });
}

void MastersView::ChangePeakHoldDuration() {
  auto* dialog = new OrvInputDialog(true, MastersTr("Set Metering Peak Hold Indicator Duration"),
                                    MastersTr("Please enter the new peak hold time in milliseconds."),
                                    QString::number(peakHoldMicros_ / 1000) + QStringLiteral("ms"), this);
  connect(dialog, &OrvInputDialog::OptionChosen, this,
          [this](int option, const QString& text) { ChangePeakHoldDuration(option, text); });
  dialog->Go(0, 0, MessageRef());
}

void MastersView::ChangePeakHoldDuration(int option, const QString& text) {
  uint64_t micros = 0;
  if (!ParsePeakHoldDuration(option, text, micros)) return;
  SetPeakHoldDuration(micros);
  Q_EMIT UserChangedRegionDisplaySet();
}

void MastersView::SetPhantomPowerLock(bool lock) {
  if (lock == phantomLock_) return;
  phantomLock_ = lock;
  ForEachColumn([lock](MastersColumn* column) { column->SetPhantomPowerSuppressed(lock); });
  if (MastersHeaderStrip* header = GetHeader(); header != nullptr) header->SetPhantomPowerLock(lock);
}

void MastersView::PhantomPowerLockToggledSlot(bool lock) {
  SetPhantomPowerLock(lock);
  Q_EMIT PhantomPowerLockToggled(lock);
}

int32_t MastersView::SaveState(Message& message) const {
  if (MatrixView::SaveState(message) != 0) return -1;
  if (message.AppendInt16("mv_dflp", defaultFlip_) != 0) return -1;
  if (message.AppendInt32("mv_vr", int32_t(regions_)) != 0) return -1;
  if (message.AppendInt32("mv_known", int32_t(GetKnownRegions())) != 0) return -1;
  if (message.AppendInt64("mv_peakdur", int64_t(peakHoldMicros_)) != 0) return -1;
  if (message.AppendBool("mv_ppl", phantomLock_) != 0) return -1;
  if (masterLockMask_ != 0 && message.AppendInt32("mv_mglc", masterLockMask_) != 0) return -1;
  for (const HashtableEntry<int16_t, uint16_t>* e = flips_.GetFirstEntry(); e != nullptr; e = e->GetNextEntry()) {
    const int32_t packed = int32_t((uint32_t(uint16_t(e->GetKey())) << 16) | e->GetValue());
    if (message.AppendInt32("mv_flip", packed) != 0) return -1;
  }
  return 0;
}

void MastersView::RestoreState(const Message& message) { (void)RestoreMastersState(message); }

int32_t MastersView::RestoreMastersState(const Message& message) {
  MatrixView::RestoreState(message);
  int16_t defaultFlip = 0;
  if (message.ReadInt16("mv_dflp", defaultFlip) != 0) defaultFlip = 0;
  defaultFlip_ = defaultFlip;
  flips_.Clear();
  int32_t packed = 0;
  for (uint32_t i = 0; message.ReadInt32("mv_flip", i, packed) == 0; ++i) {
    SetFlipMode(int16_t(uint32_t(packed) >> 16), uint16_t(packed & 0xFFFF));
  }
  int32_t saved = 0;
  int32_t known = 0;
  if (message.ReadInt32("mv_vr", saved) != 0) {
    // Nothing saved: the view's defaults, and no region counts as new.
    saved = int32_t(GetDefaultVisibleRegions());
    known = int32_t(GetKnownRegions());
  } else if (message.ReadInt32("mv_known", known) != 0) {
    known = 0;
  }
  // Regions added since the state was saved start visible.
  regions_ = (GetKnownRegions() ^ uint32_t(known)) | uint32_t(saved);
  UpdateVisibleRegions();
  Q_EMIT VisibleRegionsChanged(regions_);
  int32_t mask = 0;
  if (message.ReadInt32("mv_mglc", mask) != 0) mask = 0;
  if (mask != masterLockMask_) {
    masterLockMask_ = mask;
    for (int i = 0; i < 6; ++i) {
      if (masterButtons_[i] != nullptr) masterButtons_[i]->SetMasterLocked((mask & (1 << i)) != 0, false);
    }
    ApplyLockMaskToColumns();
  }
  int64_t peak = int64_t(kDefaultPeakHoldMicros);
  if (message.ReadInt64("mv_peakdur", peak) != 0) peak = int64_t(kDefaultPeakHoldMicros);
  // A layout is outside input: a negative duration must not become a huge unsigned one.
  SetPeakHoldDuration(ClampPeakHoldMicros(peak));
  bool lock = true;
  if (message.ReadBool("mv_ppl", lock) != 0) lock = true;
  SetPhantomPowerLock(lock);
  FlipModeUpdated();
  return 0;
}

}  // namespace msgkit
