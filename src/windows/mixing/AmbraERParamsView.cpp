// AmbraERParamsView.cpp — one early-reflection zone's taps as strips of delay and level cells, following the unit column's page.
#include "windows/mixing/AmbraERParamsView.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/DurationDisplayNormalizers.h"
#include "util/LevelDisplayNormalizers.h"
#include "util/ValueNormalizerFactory.h"
#include "widgets/OrvTextWidget.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>

namespace msgkit {

using namespace component;

namespace {

// Fine enough to drag a delay sample by sample over the 0 .. 32767 range.
constexpr float kERDelayDragPixels = 10000.0f;

}  // namespace

// --- AmbraERParamsView ---

AmbraERParamsView::AmbraERParamsView(int16_t firstTap, int32_t tapCount, IControlPointValueUpdateGateway* hostGateway,
                                     IControlPointValueUpdateGateway* mixerGateway, IPageController* column,
                                     QWidget* parent)
    : OrvPageView(hostGateway, mixerGateway, false, false, 0, 0, false, 0, 0, parent),
      firstTap_(firstTap),
      tapCount_(tapCount),
      hostGateway_(hostGateway),
      mixerGateway_(mixerGateway) {
  // Attached in the constructor body, when the tap range and unit_ are already initialized, so a
  // page change from the column finds them ready.
  SetPageSource(column);
}

// Detaches while this class's PageChanged override is still in force; once this body ends, virtual
// calls reach only the base class.
AmbraERParamsView::~AmbraERParamsView() { SetPageSource(nullptr); }

// Only axis 0 exists here. Other axes get an empty address and a sub-index of -1.
ControlPointAddress AmbraERParamsView::GetAxisAddress(int32_t axis, int32_t& subIndex) const {
  subIndex = -1;
  if (axis != 0) return ControlPointAddress();
  subIndex = 0;
  return ControlPointAddress(kAmbra, kEarlyReflection);
}

void AmbraERParamsView::FillIndexList(int32_t axis, Queue<int32_t>& list) {
  // A zone's taps are fixed by the column's zone layout, not by the configuration.
  if (axis != 0 || !HasConfiguration()) return;
  // Lists absolute tap numbers: a first tap of 8 and a count of 4 give 8 to 11. These are the
  // indices that the strips later receive as their page.
  for (int32_t d = 0; d < tapCount_; ++d) (void)list.AppendItem(firstTap_ + d);
}

// The number of strips already present serves as the offset of the new one, so strips have to be
// created in tap order. With a first tap of 8 and two strips present, the next one gets tap 10.
OrvPageStrip* AmbraERParamsView::CreateStrip(QWidget* container) {
  return new AmbraERParam(this, int16_t(firstTap_ + int32_t(GetNumStrips())), container);
}

void AmbraERParamsView::PageChanged(int16_t index0, int16_t, int16_t empty) {
  const int16_t unit = empty != 0 ? int16_t(-1) : index0;
  if (unit == unit_) return;
  // Has to be stored before the subscribers are told, because each strip's PageChanged reads the
  // unit back through GetUnit. An unchanged unit returns above without notifying anyone.
  unit_ = unit;
  NotifyAllPageSubscribers();
}

// --- AmbraERParam ---

AmbraERParam::AmbraERParam(AmbraERParamsView* view, int16_t tap, QWidget* parent)
    : OrvPageStrip(ControlPointAddress(kAmbra, kSelect), 0, view->GetHostGateway(), view->GetMixerGateway(),
                   view->GetPageSource(), parent),
      view_(view),
      tap_(tap) {
  IControlPointValueUpdateGateway* gateway = view->GetMixerGateway();
  QHBoxLayout* row = NewHBoxLayout(this, 0, 3);
  const QFontMetrics metrics(font());
  number_ = new QLabel(GetNumberText(), this);
  number_->setAlignment(Qt::AlignCenter);
  // Measured for two digits and a point, so the cells of all strips line up whatever their number.
  number_->setFixedWidth(metrics.horizontalAdvance(QStringLiteral("88.")) + 3);
  row->addWidget(number_, 0);

  // The unit lands in component 4 and the tap in 5.
  const auto bind = [&](OrvTextWidget* cell, int16_t kind) {
    // Offset 0 is driven by the unit and offset 1 by the tap, the order in which
    // AmbraERParam::PageChanged passes them on. Unit 2 and tap 7 end up as 2 in component 4 and 7
    // in component 5.
    cell->SetBaseAddress(ControlPointAddress(kAmbra, kChannel, kEarlyReflection, kind));
    cell->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 0, 1));
    ControlPointAddress tapStep;
    tapStep.SetComponent(5, 1);
    cell->SetOffsetAddress(1, tapStep);
    cell->SetStripeLinkMode(1);
  };
  delay_ = new OrvTextWidget(gateway, this, this);
  delay_->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("888888.888888mS")) + 10);
  delay_->SetDragPixelsPerRange(kERDelayDragPixels);
  delay_->SetNormalizer(GetCategory22Normalizer());
  delay_->SetDisplayNormalizer(GetAmbraERDelayDisplayNormalizer());
  bind(delay_, kDelay);
  row->addWidget(delay_, 1);

  level_ = new OrvTextWidget(gateway, this, this);
  level_->SetNormalizer(GetFaderLevelNormalizer());
  level_->SetDisplayNormalizer(GetDecibelsDisplayNormalizer(1, "dB"));
  bind(level_, kLevel);
  row->addWidget(level_, 1);

  // Attached last, when both cells exist and are bound. The source is the view and not the column,
  // because the view's pages are taps.
  SimplePageController::SetPageSource(view);
}

AmbraERParam::~AmbraERParam() { SimplePageController::SetPageSource(nullptr); }

QString AmbraERParam::GetNumberText() const { return QStringLiteral("%1.").arg(tap_ + 1); }

void AmbraERParam::PageChanged(int16_t index0, int16_t, int16_t empty) {
  // The view gives the tap (index0); the unit comes from the column through the view.
  const int16_t unit = view_->GetUnit();
  const bool blank = empty != 0 || unit < 0;
  // Reorders the page for the cells: unit first, tap second. Without a tap or a unit, both indices
  // become 0 and the empty flag is set, so the -1 of a missing unit never reaches an address.
  SimplePageController::PageChanged(blank ? int16_t(0) : unit, blank ? int16_t(0) : index0, blank ? 1 : 0);
}

}  // namespace msgkit
