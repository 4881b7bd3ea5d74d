// EQColumnDynamics.cpp — the two dynamics units of an EQ column: bypass, modes, channel link and parameter cells.
#include "windows/mixing/EQColumn.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/DisplayNormalizerForCategory.h"
#include "util/LevelDisplayNormalizers.h"
#include "util/ValueNormalizerFactory.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "windows/mixing/DynamicsHoldTextWidget.h"
#include "windows/mixing/DynamicsModeButton.h"
#include "windows/mixing/EnableLinkButton.h"
#include "windows/mixing/ExtrasFrame.h"
#include "windows/mixing/MakeupGainLabelWidget.h"
#include "windows/mixing/RangeNormalizer.h"
#include "windows/mixing/RatioTextWidget.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>

namespace msgkit {

using namespace component;

namespace {

// Uses the same translation context as the column's other texts, so the strings of both sources
// are looked up together.
QString DynamicsText(const char* text) { return QCoreApplication::translate("EQColumn", text); }

QColor DarkerInDarkScheme(const QColor& color) { return IsDarkColorSchemeEnabled() > 0 ? color.darker(140) : color; }

// A mode's range over the ratio and the ratio a press writes.
ControlPointValueNormalizerRef Mode(float set, float low, float high, bool lowInclusive, bool highInclusive) {
  // The ratio to write comes first, then the two bounds, then whether each bound belongs to the
  // range.
  return ControlPointValueNormalizerRef(new RangeNormalizer(set, low, high, lowInclusive, highInclusive));
}

// The modes of a unit, in button order. Channels with the second dynamics type (listed)
// gate up to 0.1 and limit from 10; the others expand below 1 and compress from 1.
struct DynamicsModeScheme {
  // Kept untranslated because the table is static; BuildDynamicsUnit translates it each time it
  // makes the buttons.
  const char* caption;
  ControlPointValueNormalizerRef normal;
  ControlPointValueNormalizerRef listed;
};

const std::vector<DynamicsModeScheme>& DynamicsModeSchemes() {
  static const std::vector<DynamicsModeScheme> schemes = {
      {"Gate", {}, Mode(0.1f, 0.0f, 0.1f, true, true)},
      {"Expander", Mode(0.99f, 0.0f, 1.0f, true, false), Mode(0.99f, 0.1f, 1.0f, false, false)},
      {"Compressor", Mode(1.0f, 1.0f, 100.0f, true, true), Mode(1.0f, 1.0f, 10.0f, true, false)},
      {"Limiter", {}, Mode(10.0f, 10.0f, 100.0f, true, true)},
  };
  return schemes;
}

}  // namespace

// Called from the constructor once for each unit with a frame that has no layout yet. It relies on
// section_, mixerGateway_ and the strip's page source, which are set before the constructor body
// starts.
void EQColumn::BuildDynamicsUnit(ExtrasFrame* frame, int32_t unit) {
  const int16_t u = int16_t(unit);
  IPageController* page = GetStripPageSource();
  QVBoxLayout* rows = NewVBoxLayout(frame, 5, 3);
  auto* modes = new QWidget(frame);
  QHBoxLayout* modeRow = NewHBoxLayout(modes, 0, 5);
  rows->addWidget(modes);
  auto* parameters = new QWidget(frame);
  QHBoxLayout* parameterRow = NewHBoxLayout(parameters, 0, 5);
  rows->addWidget(parameters);

  // A checked bypass means the unit is off.
  auto* bypass = new OrvToggleButtonWidget(DynamicsText("Bypass %1").arg(unit + 1), mixerGateway_, page, modes);
  bypass->SetNormalizer(GetBoolInverterNormalizer());
  bypass->SetStateColors(DarkerInDarkScheme(Qt::red), GetDefaultButtonColor());
  // The unit sits at component 4 and the offset puts the channel at component 3: the second unit
  // of channel index 5 is (section, kDynamics, kBandEnable, 5, 1).
  bypass->SetBaseAddress(ControlPointAddress(section_, kDynamics, kBandEnable, 0, u));
  bypass->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
  bypass->SetStripeLinkMode(2);
  modeRow->addWidget(bypass);
  // Table order is button order. All four buttons are made whatever the channel's dynamics type,
  // because the page can later move to a channel of the other type.
  for (const DynamicsModeScheme& scheme : DynamicsModeSchemes()) {
    (void)AddDynamicsModeButton(modes, modeRow, DynamicsText(scheme.caption), scheme.normal, scheme.listed, unit);
  }

  auto* link = new EnableLinkButton(mixerGateway_, page, parameters);
  link->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  // The link address is one component longer than the others: kEnable takes component 3, which
  // moves the channel to 4 and the unit to 5. For channel index 5, unit 1 it reads (section,
  // kDynamics, kLink, kEnable, 5, 1), hence the offset one place further along.
  ControlPointAddress linkAddress(section_, kDynamics, kLink, kEnable, 0);
  linkAddress.SetComponent(5, u);
  link->SetBaseAddress(linkAddress);
  link->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 0, 1));
  link->SetStripeLinkMode(2);
  parameterRow->addWidget(link);

  // The 0 at component 3 is the slot that the channel offset fills in.
  const auto at = [this, u](int16_t attribute) { return ControlPointAddress(section_, kDynamics, attribute, 0, u); };
  (void)AddDynamicsParameter(parameterRow, parameters, DynamicsText("Threshold"), "dB", at(kThreshold),
                             GetFaderLevelNormalizer(), {}, 100);
  (void)AddDynamicsParameter(parameterRow, parameters, DynamicsText("Attack"), nullptr, at(kAttackTime),
                             GetCategory34Normalizer(), GetDisplayNormalizerForCategory(34, 0, false), 1000);
  (void)AddDynamicsParameter(parameterRow, parameters, DynamicsText("Hold"), nullptr, at(kHold),
                             GetCategory44Normalizer(), GetDisplayNormalizerForCategory(44, 0, false), 1000);
  (void)AddDynamicsParameter(parameterRow, parameters, DynamicsText("Release"), nullptr, at(kReleaseTime),
                             GetCategory34Normalizer(), GetDisplayNormalizerForCategory(34, 0, false), 1000);
  (void)AddDynamicsParameter(parameterRow, parameters, DynamicsText("Ratio"), nullptr, at(kRatio), {}, {}, 100);
  OrvTextWidget* makeup =
      AddDynamicsParameter(parameterRow, parameters, DynamicsText("Makeup Gain"), nullptr, at(kLevel),
                           GetCategory42Normalizer(), GetOneDecimalDecibelsDisplayNormalizer(), 100);
  makeup->SetNormalizer(GetCategory42Normalizer());
  makeup->SetDisplayNormalizer(GetOneDecimalDecibelsDisplayNormalizer());
}

// The four buttons of a unit share one address, the unit's ratio. The mode is therefore not stored
// separately but follows from the ratio, and editing the Ratio cell can change which mode applies.
DynamicsModeButton* EQColumn::AddDynamicsModeButton(QWidget* parent, QBoxLayout* layout, const QString& caption,
                                                    const ControlPointValueNormalizerRef& normal,
                                                    const ControlPointValueNormalizerRef& listed, int32_t unit) {
  auto* button = new DynamicsModeButton(caption, normal, listed, mixerGateway_, GetStripPageSource(), parent);
  button->SetStateColors(DarkerInDarkScheme(QColor(255, 192, 96)), GetDefaultButtonColor());
  button->SetBaseAddress(ControlPointAddress(section_, kDynamics, kRatio, 0, int16_t(unit)));
  button->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
  button->SetStripeLinkMode(2);
  layout->addWidget(button);
  return button;
}

// The kind of value widget is chosen from the attribute found in the address, the kind of caption
// from the normalizer. The cell goes into the given layout, and the returned widget belongs to the
// cell through its Qt parent.
OrvTextWidget* EQColumn::AddDynamicsParameter(QBoxLayout* layout, QWidget* parent, const QString& caption,
                                              const char* unitSuffix, const ControlPointAddress& base,
                                              const ControlPointValueNormalizerRef& normalizer,
                                              const ControlPointValueNormalizerRef& display, int32_t steps) {
  IPageController* page = GetStripPageSource();
  auto* cell = new QWidget(parent);
  QVBoxLayout* box = NewVBoxLayout(cell, 0, -1);
  const auto contains = [&base](int16_t attribute) {
    for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
      if (base[i] == attribute) return true;
    }
    return false;
  };
  OrvTextWidget* value = nullptr;
  // Ratio and Hold get widgets of their own, and the normalizer argument is not applied to them
  // here; a display normalizer, if given, still is.
  if (contains(kRatio)) {
    value = new RatioTextWidget(mixerGateway_, page, cell);
  } else if (contains(kHold)) {
    value = new DynamicsHoldTextWidget(mixerGateway_, page, cell);
  } else {
    value = new OrvTextWidget(mixerGateway_, page, cell);
    // A unit suffix takes precedence over the normalizer: Threshold passes both and is configured
    // through its "dB" suffix alone.
    if (unitSuffix != nullptr) {
      ConfigureSignedValueTextWidget(value, true, 0, unitSuffix);
    } else if (normalizer) {
      value->SetNormalizer(normalizer);
    }
  }
  if (display) value->SetDisplayNormalizer(display);
  value->SetBaseAddress(base);
  value->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
  value->setMinimumHeight(value->fontMetrics().height() + 5);
  value->SetStripeLinkMode(2);
  // The lower limit of 1 keeps a zero or negative step count from giving an empty drag range. The
  // time cells pass 1000 and the others 100, so a time needs ten times the drag for its full
  // range.
  value->SetDragPixelsPerRange(float(std::max(steps, 1)));
  box->addWidget(value);

  QLabel* label = nullptr;
  // Compares object identity, so it depends on GetCategory42Normalizer returning the same object
  // on each call. Makeup Gain is the cell that passes it; Ratio passes an empty reference, which
  // the first test catches.
  if (normalizer && normalizer.GetItem() == GetCategory42Normalizer().GetItem()) {
    auto* makeup = new MakeupGainLabelWidget(mixerGateway_, page, cell);
    // Keeps the section and unit of the cell and swaps only the attribute: (section, kDynamics,
    // kLevel, 0, 1) becomes (section, kDynamics, kRatio, 0, 1). The caption is thus bound to the
    // ratio of the same unit and channel as the value above it.
    ControlPointAddress ratio = base;
    ratio.SetComponent(2, kRatio);
    makeup->SetBaseAddress(ratio);
    makeup->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
    label = makeup;
  } else {
    label = new QLabel(caption, cell);
  }
  label->setAlignment(Qt::AlignCenter);
  box->addWidget(label);
  layout->addWidget(cell);
  return value;
}

}  // namespace msgkit
