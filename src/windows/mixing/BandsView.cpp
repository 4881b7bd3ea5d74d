// BandsView.cpp — the band table of an EQ column: one column per configured band of the column's channel, captions that sort.
#include "windows/mixing/BandsView.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/LabelDisplayNormalizers.h"
#include "util/LevelDisplayNormalizers.h"
#include "util/ValueNormalizerFactory.h"
#include "widgets/OrvComboBoxWidget.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "widgets/OrvWidgetGroups.h"
#include "windows/mixing/BandwidthTextWidget.h"
#include "windows/mixing/EQBandSort.h"
#include "windows/mixing/EQView.h"
#include "windows/mixing/FrequencyTextWidget.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>

namespace msgkit {

using namespace component;

namespace {

QString BandsText(const char* text) { return QCoreApplication::translate("BandsView", text); }

// The chooser's captions of the offered band types, in kEQBandTypeOrder.
constexpr const char* kBandTypeCaptions[] = {"Paramt", "LoShlf", "HiShlf", "Notch", "LoPass", "HiPass", "Band"};
static_assert(std::size(kBandTypeCaptions) == std::size(kEQBandTypeOrder));

// Rows of a band column, top to bottom, and the attribute each edits.
constexpr int16_t kBandRowAttributes[] = {kBandEnable, kLabel, kType, kLevel, kFrequency, kQ};

QColor BandBypassColor() { return IsDarkColorSchemeEnabled() > 0 ? QColor(Qt::red).darker(140) : QColor(Qt::red); }

}  // namespace

// --- BandsView ---

BandsView::BandsView(int16_t kind, IChannelStripeIndexProvider* stripeProvider,
                     IControlPointValueUpdateGateway* hostGateway, IControlPointValueUpdateGateway* mixerGateway,
                     IPageController* column, QWidget* parent)
    : OrvPageView(hostGateway, mixerGateway, false, false, 0, 0, false, 0, 0, parent),
      kind_(kind),
      stripeProvider_(stripeProvider),
      hostGateway_(hostGateway),
      mixerGateway_(mixerGateway) {
  SetPageSource(column);
}

BandsView::~BandsView() { SetPageSource(nullptr); }

ControlPointAddress BandsView::GetAxisAddress(int32_t axis, int32_t& subIndex) const {
  subIndex = -1;
  if (axis != 0 || channel_ < 0) return ControlPointAddress();
  subIndex = channel_;
  return ControlPointAddress(kind_, kEQ);
}

OrvPageStrip* BandsView::CreateStrip(QWidget* container) {
  return new BandsColumn(this, int32_t(GetNumStrips()), container);
}

OrvPageStrip* BandsView::CreateSecondaryIndexStrip(QWidget* container) {
  return new BandsViewHeaderStrip(this, container);
}

void BandsView::PageChanged(int16_t index0, int16_t, int16_t empty) {
  // The base page stays (0, 0, 0): band columns get their band alone and add the
  // channel themselves, so the band lands in component 4 and the channel in 3.
  const int16_t channel = empty != 0 ? int16_t(-1) : index0;
  if (channel == channel_) return;
  channel_ = channel;
  if (HasConfiguration()) {
    // A channel with the same bands keeps the band columns: they only take the new
    // channel below. Otherwise the same configuration again rebuilds them for it.
    Queue<int32_t> bands;
    FillIndexList(0, bands);
    if (bands != *GetAxisIndexList(0)) {
      const ConfigRef config = GetConfiguration();
      ControlPointValueUpdated(ControlPointAddress(kSystem, kConfig), ControlPointValue(config));
    }
  }
  // Columns kept by a deferred update must not go on showing the old channel's bands.
  NotifyAllPageSubscribers();
}

void BandsView::SortEQs(int component) {
  if (channel_ < 0) return;
  // Refused (something uncached or not writable) means nothing was sent: the bands keep
  // their order, which is what the operator sees.
  (void)SortEQBands(mixerGateway_, kind_, channel_, GetNumStrips(), int16_t(component));
}

// --- BandsColumn ---

BandsColumn::BandsColumn(BandsView* view, int32_t position, QWidget* parent)
    : OrvPageStrip(ControlPointAddress(view->GetKind(), kSelect), 0, view->GetHostGateway(), view->GetMixerGateway(),
                   view->GetPageSource(), parent),
      view_(view) {
  const int16_t kind = view->GetKind();
  IControlPointValueUpdateGateway* gateway = view->GetMixerGateway();
  QVBoxLayout* outer = NewVBoxLayout(this, 0, -1);
  auto* frame = new OrvWidgetFrame(BandsText("EQ Band Control Points"), this);
  outer->addWidget(frame);
  QVBoxLayout* rows = NewVBoxLayout(frame, 0, -1);
  const auto bind = [&](SingleAddressSubscriber* control, int16_t attribute) {
    control->SetBaseAddress(ControlPointAddress(kind, kEQ, attribute));
    control->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
    control->SetOffsetAddress(1, ControlPointAddress(0, 0, 0, 0, 1));
    control->SetStripeLinkMode(1);
    control->SetParentStripeProvider(view->GetStripeProvider());
  };

  auto* bypass = new OrvToggleButtonWidget(BandsText("Bypass #%1").arg(position + 1), gateway, this, frame);
  bypass->SetWidgetGroup(frame);
  bypass->SetStateColors(BandBypassColor(), GetDefaultButtonColor());
  bypass->SetNormalizer(GetBoolInverterNormalizer());
  bind(bypass, kBandEnable);
  rows->addWidget(bypass, 1);
  bypass_ = bypass;

  auto* label = new OrvTextWidget(gateway, this, frame);
  label->SetTextAlignment(Qt::AlignCenter);
  bind(label, kLabel);
  rows->addWidget(label, 1);

  auto* type = new OrvComboBoxWidget(BandsText("Type"), gateway, this, frame);
  // A type the table does not offer (0..2, 5, 11 and up) selects no item.
  type->setPlaceholderText(BandsText("???"));
  for (size_t i = 0; i < std::size(kEQBandTypeOrder); ++i) {
    (void)type->AddItem(BandsText(kBandTypeCaptions[i]), ControlPointValue(kEQBandTypeOrder[i]), QString());
  }
  bind(type, kType);
  rows->addWidget(type, 1);
  type_ = type;

  auto* gain = new OrvTextWidget(gateway, this, frame);
  gain->SetNormalizer(GetEQGainNormalizer());
  gain->SetDisplayNormalizer(GetEQGainDisplayNormalizer());
  bind(gain, kLevel);
  rows->addWidget(gain, 1);

  auto* frequency = new FrequencyTextWidget(gateway, this, frame);
  frequency->SetNormalizer(GetFrequencyNormalizer());
  frequency->SetDisplayNormalizer(GetWholeNumberDisplayNormalizer());
  bind(frequency, kFrequency);
  rows->addWidget(frequency, 1);

  auto* q = new BandwidthTextWidget(gateway, this, frame);
  q->SetNormalizer(GetCategory6Normalizer());
  bind(q, kQ);
  rows->addWidget(q, 1);

  SimplePageController::SetPageSource(view);
}

BandsColumn::~BandsColumn() { SimplePageController::SetPageSource(nullptr); }

void BandsColumn::PageChanged(int16_t index0, int16_t, int16_t empty) {
  const int16_t channel = view_->GetChannel();
  const bool blank = empty != 0 || channel < 0;
  SimplePageController::PageChanged(blank ? int16_t(0) : channel, blank ? int16_t(0) : index0, blank ? 1 : 0);
}

QWidget* BandsColumn::GetControl(int16_t attribute) const {
  const ControlPointAddress base(view_->GetKind(), kEQ, attribute);
  for (auto* control : findChildren<QWidget*>()) {
    const auto* subscriber = dynamic_cast<const SingleAddressSubscriber*>(control);
    if (subscriber != nullptr && subscriber->GetBaseAddress() == base) {
      return control;
    }
  }
  return nullptr;
}

// --- BandsViewHeaderStrip ---

BandsViewHeaderStrip::BandsViewHeaderStrip(BandsView* view, QWidget* parent)
    : OrvPageStrip(ControlPointAddress(), 0, view->GetHostGateway(), view->GetMixerGateway(), view->GetPageSource(),
                   parent) {
  // The band columns' frames are one pixel wide: the same margin lines each caption up
  // with its row.
  QVBoxLayout* rows = NewVBoxLayout(this, 0, -1);
  rows->setContentsMargins(1, 1, 1, 1);
  const char* const captions[] = {"", "Label", "Type", "Gain", "Freq", "Q"};
  static_assert(std::size(captions) == std::size(kBandRowAttributes));
  const std::function<void(int)> sort = [view](int attribute) { view->SortEQs(attribute); };
  for (size_t i = 0; i < std::size(captions); ++i) {
    // The blank caption beside the bypass buttons sorts nothing.
    const bool sorts = kBandRowAttributes[i] != kBandEnable;
    rows->addWidget(MakeHeaderLabel(BandsText(captions[i]), sorts ? view : nullptr,
                                    sorts ? sort : std::function<void(int)>(), kBandRowAttributes[i], this),
                    1);
  }
}

BandsViewHeaderStrip::~BandsViewHeaderStrip() = default;

}  // namespace msgkit
