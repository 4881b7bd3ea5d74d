// MetersView.cpp — the meters window's paged meters: columns, peak labels, tablet colours and label refits.
#include "windows/mixing/MetersView.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/system/TimeUtility.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/ValueNormalizerFactory.h"
#include "widgets/AxisLabelsWidget.h"
#include "widgets/LabelledDecibelsMeterWidget.h"
#include "windows/mixing/MetersHeaderStrip.h"
#include "windows/mixing/PeakHoldDuration.h"

#include <QBoxLayout>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace msgkit {
namespace {

// Builds a paged row of channel meters and keeps each column's peak text, tablet colour and label
// size in step with the view's display flags. The view creates the columns and the dB scale; a
// column reads its settings from the view when it is initialized, and later flag changes are
// pushed to the columns that exist. Mute and isolate updates come in through two proxy
// subscribers, which each column holds back with separate inactive bits for tablet mode and
// visibility. Label refits are gathered behind one deadline, so a burst of text, page or size
// changes leads to a single pass over the columns.
constexpr int32_t kMetersInactiveTablet = 0;  // tablet mode off
constexpr int32_t kMetersInactiveHidden = 1;  // column hidden

// The kind a column meters: Listen meters are aux meters at the Listen entry's indices.
int16_t MetersColumnKind(const ControlPointAddress& meterAddress) {
  return meterAddress[0] == component::kListen ? component::kAux : meterAddress[0];
}

// Binds `cell` to `base` with the page index in the first component after it.
void BindMetersCell(SingleAddressSubscriber& cell, const ControlPointAddress& base) {
  cell.SetBaseAddress(base);
  // Finds the first zero component, which is where the channel index goes. For a base of two
  // non-zero components, used stops at 2 and the step is 1 in the third, so moving one cell along
  // the pager moves one channel. A full address gets an empty step.
  uint32_t used = 0;
  while (used < ControlPointAddress::kNumComponents && base[used] != 0) ++used;
  ControlPointAddress step;
  if (used < ControlPointAddress::kNumComponents) step.SetComponent(used, 1);
  cell.SetOffsetAddress(0, step);
}

}  // namespace

PeakValueLabel::PeakValueLabel(MetersView* view, QWidget* parent) : QLabel(parent), view_(view) {
  SetWidgetBackgroundColor(this, QColor(Qt::black), true);
  setAlignment(Qt::AlignCenter);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void PeakValueLabel::SetHintWidth(int width) {
  const uint32_t columns = view_ != nullptr ? view_->GetNumStrips() : 0;
  const QWidget* container = view_ != nullptr ? view_->GetStripContainer() : nullptr;
  // Works from the container and column count, not the passed width, so the columns of a row share
  // one font size. 400 px over 8 columns gives 50, halved to 25; 80 px gives 5, raised to 8. No
  // columns or no container also ends at 8.
  const uint32_t quotient = columns > 0 && container != nullptr ? uint32_t(std::max(0, container->width())) / columns : 0;
  const int pixel = std::clamp(int(quotient / 2), 8, 35);
  QFont font = this->font();
  font.setPixelSize(pixel);
  setFont(font);
  hintWidth_ = width;
  hintHeight_ = pixel;
  // The layout caches size hints, so it must be told that both have changed.
  updateGeometry();
}

MetersColumn::MetersColumn(MetersView* view, QWidget* parent)
    : OrvPageStrip(ControlPointAddress(MetersColumnKind(view->GetMeterAddress()), component::kSelect), 0, nullptr,
                   view->GetGateway(), view, parent),
      view_(view),
      muteSubscriber_(this, view->GetGateway(), view, (1 << kMetersInactiveTablet) | (1 << kMetersInactiveHidden)),
      isolateSubscriber_(this, view->GetGateway(), view, (1 << kMetersInactiveTablet) | (1 << kMetersInactiveHidden)) {
  setAutoFillBackground(true);
}

MetersColumn::~MetersColumn() {
  // The scale reads this column's meter and peak label: let go before they are deleted.
  // (The view may be half destroyed by now, so ask the header, not the view.)
  if (scaleHeader_ != nullptr && scaleHeader_->GetExample() == this) scaleHeader_->SetExample(nullptr);
  // Unhooks both proxies while the column is still whole, before its members and base class are
  // destroyed.
  muteSubscriber_.SetTarget(nullptr);
  isolateSubscriber_.SetTarget(nullptr);
}

void MetersColumn::InitializeStrip() {
  const int16_t kind = MetersColumnKind(view_->GetMeterAddress());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  peakLabel_ = new PeakValueLabel(view_, this);
  layout->addWidget(peakLabel_, 0);
  meter_ = new LabelledDecibelsMeterWidget(true, view_->GetGateway(), view_, this);
  // Labels start at size 0; the view's next refit gives them their real size.
  meter_->SetLabelPixelSize(0);
  meter_->SetRangeInfo(GetDefaultMeterColorRanges());
  connect(meter_, &OrvMeterWidget::MeterClicked, view_, &MetersView::MeterClickedSlot);
  connect(meter_, &DecibelsMeterWidget::PeakValueChanged, this, &MetersColumn::PeakValueChanged);
  connect(meter_, &LabelledDecibelsMeterWidget::TextChanged, this, &MetersColumn::TextChanged);
  meter_->SetNormalizer(GetMeterLevelNormalizer());
  BindMetersCell(*meter_, ControlPointAddress(kind, component::kMeter));
  BindMetersCell(muteSubscriber_, ControlPointAddress(kind, component::kMute));
  BindMetersCell(isolateSubscriber_, ControlPointAddress(kind, component::kIsolate));
  layout->addWidget(meter_, 20);
  // From here on the column copies the view's current settings. SetDisplayFlags() reaches only
  // existing columns and only sends what changed, so a column made later has to pick up the rest
  // itself.
  meter_->SetMeteringEnabled(view_->ShowsLevels());
  meter_->SetMarkersEnabled(view_->ShowsCompression());
  meter_->SetPeakHoldEnabled(view_->ShowsPeakHold());
  showPeakText_ = view_->ShowsPeakText();
  // Must follow SetPeakHoldEnabled() and showPeakText_, since the label's visibility is worked out
  // from both.
  UpdatePeakLabelVisibility();
  meter_->SetLabelEnabled(view_->ShowsLabels());
  ApplyTabletMode(view_->IsTabletMode());
  meter_->SetPeakHoldTime(view_->GetPeakHoldDuration());
}

void MetersColumn::ApplyTabletMode(bool on) {
  // The 3 px margin leaves a frame of the column's own background visible around its children;
  // without it they cover the colour.
  if (layout() != nullptr) layout()->setContentsMargins(on ? 3 : 0, on ? 3 : 0, on ? 3 : 0, on ? 3 : 0);
  // Switching on paints nothing here: the colour follows when a mute or isolate value arrives in
  // ControlPointValueUpdated().
  if (on) {
    muteSubscriber_.ClearFlagBit(kMetersInactiveTablet);
    isolateSubscriber_.ClearFlagBit(kMetersInactiveTablet);
    return;
  }
  // Updates no longer paint once tablet mode is off, so the last colour has to be removed here.
  ClearWidgetColors(this);
  muteSubscriber_.SetFlagBit(kMetersInactiveTablet);
  isolateSubscriber_.SetFlagBit(kMetersInactiveTablet);
}

void MetersColumn::SetShowPeakText(bool on) {
  showPeakText_ = on;
  UpdatePeakLabelVisibility();
}

void MetersColumn::UpdatePeakLabelVisibility() {
  // Both widgets exist only after InitializeStrip(); before that there is nothing to show or hide.
  if (peakLabel_ == nullptr || meter_ == nullptr) return;
  const bool shown = showPeakText_ && meter_->IsPeakHoldEnabled();
  peakLabel_->setVisible(shown);
  // PeakValueChanged() ignores peaks while the label is hidden, so its text may be stale. The
  // label has to be made visible first, or this call would be ignored too.
  if (shown) PeakValueChanged(meter_->GetPeakValue());
}

void MetersColumn::PeakValueChanged(float peak) {
  // isHidden() reports an explicit hide, so a label whose window is not on screen yet still gets
  // its text.
  if (peakLabel_ == nullptr || peakLabel_->isHidden()) return;
  // A peak of -90 or below shows as blank, and so does the 666 marker; -89.6 passes and is rounded
  // to "-90".
  if (peak <= -90.0f || peak > 600.0f) {  // 666: nothing held yet
    peakLabel_->setText(QString());
    return;
  }
  char text[32];
  std::snprintf(text, sizeof(text), "%.0f", double(peak));
  peakLabel_->setText(QString::fromLatin1(text));
  SetWidgetForegroundColor(peakLabel_, meter_->GetPeakColor());
}

void MetersColumn::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address == muteSubscriber_.GetSubscribedAddress()) {
    // Mute counts only as a bool and isolate only as an int32 above 0. A value of another type
    // reads as off, so an odd or emptied value clears the state instead of keeping the old one.
    mute_ = value.GetType() == kValueTypeBool && value.GetBool();
  } else if (address == isolateSubscriber_.GetSubscribedAddress()) {
    isolated_ = value.GetType() == kValueTypeInt32 && value.GetInt32() > 0;
  } else {
    return;
  }
  // The flags above are stored even when nothing is painted, so each colour is chosen from the
  // latest known state of both.
  if (!view_->IsTabletMode()) return;
  const QColor color = mute_ && isolated_ ? QColor(Qt::white)
                       : mute_            ? QColor(Qt::red)
                       : isolated_        ? QColor(Qt::yellow)
                                          : QColor(Qt::black);
  SetWidgetBackgroundColor(this, color, true);
}

void MetersColumn::resizeEvent(QResizeEvent* event) {
  // The label is sized before the base class handles the resize, and the layout is invalidated
  // afterwards because the label's height may have changed with its font.
  if (peakLabel_ != nullptr) peakLabel_->SetHintWidth(event->size().width());
  OrvPageStrip::resizeEvent(event);
  if (layout() != nullptr) layout()->invalidate();
}

void MetersColumn::showEvent(QShowEvent* event) {
  OrvPageStrip::showEvent(event);
  // Clears only the hidden bit. The tablet bit is kept apart, so showing a column outside tablet
  // mode does not start its subscriptions.
  muteSubscriber_.ClearFlagBit(kMetersInactiveHidden);
  isolateSubscriber_.ClearFlagBit(kMetersInactiveHidden);
}

void MetersColumn::hideEvent(QHideEvent* event) {
  OrvPageStrip::hideEvent(event);
  muteSubscriber_.SetFlagBit(kMetersInactiveHidden);
  isolateSubscriber_.SetFlagBit(kMetersInactiveHidden);
}

MetersView::MetersView(const ControlPointAddress& meterAddress, IControlPointValueUpdateGateway* hostGateway,
                       IControlPointValueUpdateGateway* mixerGateway, QWidget* parent)
    : OrvPageView(hostGateway, mixerGateway, false, true, 8, 128, false, 0, 0, parent), meterAddress_(meterAddress) {
  // Both signals mean that the width available to a label may have changed.
  connect(this, &OrvPageView::NumStripsChanged, this, &MetersView::InvalidateCellFontSize);
  connect(this, &OrvPageView::NumCellsPerStripChanged, this, &MetersView::InvalidateCellFontSize);
}

MetersView::~MetersView() = default;

QWidget* MetersView::GetStripContainer() const {
  const OrvPageStrip* first = GetStrip(0);
  // The columns' parent is the real container; until a first column exists the view stands in, so
  // callers get a usable width.
  return first != nullptr && first->parentWidget() != nullptr ? first->parentWidget() : const_cast<MetersView*>(this);
}

// Null when the index has no strip or the strip is not a MetersColumn, which is why callers test
// the result.
MetersColumn* MetersView::GetColumn(uint32_t i) const { return qobject_cast<MetersColumn*>(GetStrip(i)); }

ControlPointAddress MetersView::GetAxisAddress(int32_t axis, int32_t& subIndex) const {
  subIndex = -1;
  // Only axis 0 pages over channels; other axes get an empty address.
  return axis == 0 ? meterAddress_ : ControlPointAddress();
}

OrvPageStrip* MetersView::CreateStrip(QWidget* container) {
  auto* column = new MetersColumn(this, container);
  connect(column, &MetersColumn::TextChanged, this, &MetersView::InvalidateCellFontSize);
  return column;
}

OrvPageStrip* MetersView::CreateSecondaryIndexStrip(QWidget* container) {
  header_ = new MetersHeaderStrip(this, container);
  // The header is made after the view, so it takes the current tablet state here;
  // SetDisplayFlags() covers later changes.
  header_->SetTabletMargin(tabletMode_);
  return header_;
}

void MetersView::NumStripsChangedAux() {
  OrvPageView::NumStripsChangedAux();
  if (header_ == nullptr) return;
  // Only fills an empty place: a column that is the example clears itself in its destructor, and
  // the next change of strips picks column 0 again.
  if (header_->GetExample() == nullptr) header_->SetExample(GetColumn(0));
  header_->GetScale()->update();
}

QLayout* MetersView::CreateStripLayout(QWidget* container, bool vertical) {
  auto* layout = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, container);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  return layout;
}

void MetersView::SetDisplayFlags(bool levels, bool compression, bool peakHold, bool peakText, bool labels,
                                 bool tabletMode) {
  // The comparison has to come before the members are overwritten. The members in turn are set
  // before the loop, because column code such as ControlPointValueUpdated() asks the view for its
  // tablet mode.
  const bool changed[6] = {levels != showLevels_, compression != showCompression_, peakHold != showPeakHold_,
                           peakText != showPeakText_, labels != showLabels_, tabletMode != tabletMode_};
  showLevels_ = levels;
  showCompression_ = compression;
  showPeakHold_ = peakHold;
  showPeakText_ = peakText;
  showLabels_ = labels;
  tabletMode_ = tabletMode;
  for (uint32_t i = GetNumStrips(); i-- > 0;) {
    MetersColumn* column = GetColumn(i);
    if (column == nullptr || column->GetMeter() == nullptr) continue;
    LabelledDecibelsMeterWidget* meter = column->GetMeter();
    if (changed[0]) meter->SetMeteringEnabled(levels);
    if (changed[1]) meter->SetMarkersEnabled(compression);
    if (changed[2]) {
      meter->SetPeakHoldEnabled(peakHold);
      // The peak label needs both peak hold and peak text, so it is checked again once the meter
      // has its new hold state.
      column->UpdatePeakLabelVisibility();
    }
    if (changed[3]) column->SetShowPeakText(peakText);
    if (changed[4]) meter->SetLabelEnabled(labels);
    if (changed[5]) column->ApplyTabletMode(tabletMode);
  }
  if (header_ == nullptr) return;
  if (changed[5]) header_->SetTabletMargin(tabletMode);
  // These three flags alter the peak label or the margins, and so where the meter sits beside the
  // scale.
  if (changed[2] || changed[3] || changed[5]) header_->GetScale()->update();
}

void MetersView::SetMeterAddress(const ControlPointAddress& address) {
  if (address == meterAddress_) return;
  meterAddress_ = address;
  // Replays the present configuration as if it had just arrived, so the view is worked out again
  // with the new address. Without a configuration the address is just kept for when one comes.
  if (HasConfiguration()) {
    const ConfigRef config = GetConfiguration();
    ControlPointValueUpdated(ControlPointAddress(component::kSystem, component::kConfig), ControlPointValue(config));
  }
}

void MetersView::SetPeakHoldDuration(uint64_t micros) {
  // Kept in the view as well, since columns created later read it in InitializeStrip(). No range
  // check is made here; RestoreState() clamps before it calls.
  peakHoldMicros_ = micros;
  ApplyPeakHoldDuration();
}

void MetersView::ApplyPeakHoldDuration() {
  for (uint32_t i = GetNumStrips(); i-- > 0;) {
    if (MetersColumn* column = GetColumn(i); column != nullptr && column->GetMeter() != nullptr) {
      column->GetMeter()->SetPeakHoldTime(peakHoldMicros_);
    }
  }
}

int32_t MetersView::SaveState(Message& message) const {
  if (message.AppendInt64("mtv_pk", int64_t(peakHoldMicros_)) != 0) return -1;
  return OrvPageView::SaveState(message);
}

void MetersView::RestoreState(const Message& message) {
  OrvPageView::RestoreState(message);
  int64_t micros = int64_t(kDefaultMetersPeakHoldMicros);
  // A state without the key gives the default of 1.2 s, not the duration the view had before.
  if (message.ReadInt64("mtv_pk", micros) != 0) micros = int64_t(kDefaultMetersPeakHoldMicros);
  SetPeakHoldDuration(ClampPeakHoldMicros(micros));
}

void MetersView::MeterClickedSlot() {
  // sender() is set only while a signal is being delivered, so a direct call to this slot does
  // nothing.
  auto* meter = qobject_cast<OrvMeterWidget*>(sender());
  if (meter == nullptr) return;
  const int32_t index = meter->GetSubscribedAddress().GetIndex(0, -1);
  if (index >= 0) Q_EMIT MeterClicked(int16_t(index));
}

uint64_t MetersView::RefitNow() const { return refitClock_ ? refitClock_() : CurrentRunTimeMicros(); }

void MetersView::InvalidateCellFontSize() {
  // UINT64_MAX means that no refit is waiting. With a deadline already set, further requests are
  // dropped, and they do not push it back: a request at 0 ms sets 100 ms, and one at 30 ms joins
  // it.
  if (cellCheckDeadline_ != UINT64_MAX) return;
  cellCheckDeadline_ = RefitNow() + kMetersLabelRefitMicros;
  DoCellResizeCheck();
}

void MetersView::DoCellResizeCheckTimer() {
  if (!cellCheckTimerPending_) return;
  // Cleared before the check, so that a wake-up ahead of the deadline can start another timer.
  cellCheckTimerPending_ = false;
  DoCellResizeCheck();
}

void MetersView::DoCellResizeCheck() {
  const uint64_t now = RefitNow();
  if (cellCheckDeadline_ == UINT64_MAX) return;
  if (now < cellCheckDeadline_) {
    if (!cellCheckTimerPending_) {
      cellCheckTimerPending_ = true;
      // Dividing microseconds to milliseconds rounds down, so 1 is added to avoid waking early:
      // 99,500 left becomes 100 ms, not 99.
      QTimer::singleShot(int((cellCheckDeadline_ - now) / 1000) + 1, this, &MetersView::DoCellResizeCheckTimer);
    }
    return;
  }
  // Released before the fitting, so a change reported from here on can open a new deadline.
  cellCheckDeadline_ = UINT64_MAX;
  const uint32_t columns = GetNumStrips();
  if (columns == 0) return;
  ++refits_;
  // Starts from the column width less 4 px: a 560 px view with 8 columns gives 66. At 80 px it
  // gives 6, and the fitting pass is skipped because it runs only above 8.
  int32_t size = std::max(0, width() / int(columns) - 4);
  if (size > 8) {
    for (uint32_t i = columns; i-- > 0;) {
      if (MetersColumn* column = GetColumn(i); column != nullptr && column->GetMeter() != nullptr) {
        column->GetMeter()->FitLabelPixelSize(size);
      }
    }
  }
  // A second pass, after the fitting is over, hands the same size to every meter so the labels
  // match across the row.
  for (uint32_t i = columns; i-- > 0;) {
    if (MetersColumn* column = GetColumn(i); column != nullptr && column->GetMeter() != nullptr) {
      column->GetMeter()->SetLabelPixelSize(size);
    }
  }
}

void MetersView::resizeEvent(QResizeEvent* event) {
  OrvPageView::resizeEvent(event);
  // The peak label's font follows the width, so the meters' top edge may move and the scale has to
  // be redrawn.
  if (showPeakText_ && header_ != nullptr) header_->GetScale()->update();
  if (showLabels_ && cellCheckDeadline_ == UINT64_MAX) {
    cellCheckDeadline_ = RefitNow() + kMetersLabelRefitMicros;
    DoCellResizeCheck();
  }
}

}  // namespace msgkit
