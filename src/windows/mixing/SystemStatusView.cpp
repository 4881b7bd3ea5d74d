// SystemStatusView.cpp — frame and playback-unit rows of the system status window, their cells and normalizers.
#include "windows/mixing/SystemStatusView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/MultiStageControlPointValueNormalizer.h"
#include "util/StringControlPointValueNormalizer.h"
#include "widgets/OrvLabelWidgets.h"
#include "widgets/OrvSimpleWidget.h"
#include "widgets/ProjectChecksumWidget.h"
#include "windows/mixing/LoadMeter.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>

#include <iterator>
#include <tuple>

namespace msgkit {
namespace {

using namespace component;

// Frame Voltage rails in the order the row shows them; the last one is the negative rail.
constexpr int16_t kStatusVoltageRails[] = {3, 4, 0, 1, 2};

// Builds the offset that moves a base address along with the page index: 1 at the zero-based
// component `position`. Position 2 turns (kind, kEnable) into (kind, kEnable, n); position 3
// serves addresses whose third component is already taken, such as (kFrame, kSubscription, kCount,
// n).
ControlPointAddress StatusIndexStep(uint32_t position) {
  ControlPointAddress step;
  step.SetComponent(position, 1);
  return step;
}

// Null after a failed allocation, which is logged here so that callers need not log it again.
ControlPointValueNormalizerRef MakeStatusTextNormalizer(const char* format) {
  Ref<StringControlPointValueNormalizer> text(NewObject<StringControlPointValueNormalizer>(String(format)));
  if (!text) MSGKIT_WARN_OUT_OF_MEMORY;
  return text;
}

// The input range comes first and the output range second: (0, 10000, 0, 100) turns 2500 into 25.
// Null after a failed allocation, logged here.
ControlPointValueNormalizerRef MakeStatusLinear(float minimum, float maximum, float low, float high) {
  Ref<LinearFloatControlPointValueNormalizer> linear(NewObject<LinearFloatControlPointValueNormalizer>(
      ControlPointValue(minimum), ControlPointValue(maximum), low, high));
  if (!linear) MSGKIT_WARN_OUT_OF_MEMORY;
  return linear;
}

// Passes floats only: the scaled texts show a frame's float readings, and any other value
// (an integer, or none yet) must show nothing rather than a scaled 0 or the range's end.
class StatusFloatGate : public IControlPointValueNormalizer {
 public:
  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override {
    // The type test is strict: an integer 5 is not converted to 5.0 but replaced by an empty
    // value.
    return raw.GetType() == kValueTypeFloat ? raw : ControlPointValue();
  }
  // The gate changes no float on the way in, so there is nothing to undo on the way back.
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override { return userForm; }
};

// Takes the Active group of the application palette rather than the widget's own colours, so a row
// that is disabled or in an inactive window gets the same background.
void PaintStatusPanelBackground(QWidget* widget) {
  SetWidgetBackgroundColor(widget, QApplication::palette().color(QPalette::Active, QPalette::Button), true);
}

}  // namespace

// Chains three stages: the float gate, the linear mapping and the text format. With (0, 1, 0, 100,
// "%.0f%%") a raw 0.25 becomes 25 and prints as "25%". The caller gets either the complete chain
// or null, not a chain that lacks a stage.
ControlPointValueNormalizerRef MakeScaledTextNormalizer(float minimum, float maximum, float low, float high,
                                                        const char* format) {
  Ref<MultiStageControlPointValueNormalizer> chain(NewObject<MultiStageControlPointValueNormalizer>());
  Ref<StatusFloatGate> gate(NewObject<StatusFloatGate>());
  const ControlPointValueNormalizerRef linear = MakeStatusLinear(minimum, maximum, low, high);
  const ControlPointValueNormalizerRef text = MakeStatusTextNormalizer(format);
  if (!chain || !gate || !linear || !text) {
    // Only these two allocations are reported here; the helpers have already logged a missing
    // linear or text stage.
    if (!chain || !gate) MSGKIT_WARN_OUT_OF_MEMORY;
    return ControlPointValueNormalizerRef();
  }
  // The order matters: the gate has to see the raw value before the linear stage turns it into a
  // float, and the text stage must come last because its output is no longer a number to scale.
  if (chain->AddStage(gate) != 0 || chain->AddStage(linear) != 0 || chain->AddStage(text) != 0) {
    return ControlPointValueNormalizerRef();  // logged
  }
  return chain;
}

QLabel* NewStatusTitleLabel(QWidget* parent, const QString& prefix) {
  auto* label = new QLabel(parent);
  SetWidgetFontPixelSize(label, 24);
  label->setAlignment(Qt::AlignCenter);
  // Measured after the font size is set, since the metrics depend on it. Being a minimum, it keeps
  // the contents of rows 9 and 10 aligned while a longer title can still widen the label.
  label->setMinimumWidth(label->fontMetrics().horizontalAdvance(prefix + QStringLiteral("88I")));
  return label;
}

StatusBackgroundWidget::StatusBackgroundWidget(int16_t kind, QWidget* parent, IControlPointValueUpdateGateway* gateway,
                                               IPageController* pageSource)
    : QWidget(parent), SingleAddressSubscriber(gateway, pageSource, int32_t(1u << kHiddenFlagBit), false) {
  // The page index lands in the third component, so the row on page index 4 follows (kind,
  // kEnable, 4).
  SetBaseAddress(ControlPointAddress(kind, kEnable));
  SetOffsetAddress(0, StatusIndexStep(2));
  // Sets the enabled state at once instead of waiting for a first value; without a true boolean
  // the contents start out greyed.
  RefreshDisplay();
}

// Qt disables child widgets along with their parent, so this one subscription greys all cells of
// the row. A missing value or an integer 1 counts as switched off, because only a boolean true
// enables.
void StatusBackgroundWidget::RefreshDisplay() {
  const ControlPointValue& raw = GetRawValue();
  setEnabled(raw.GetType() == kValueTypeBool && raw.GetBool());
}

// Must stay paired with hideEvent: one reports the widget as shown to the subscriber side, the
// other as hidden, and the subscription follows these reports.
void StatusBackgroundWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ControlWidgetShown(*this);
}

void StatusBackgroundWidget::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  ControlWidgetHidden(*this);
}

// The building order is fixed: the title and background_ come first because the Build methods make
// their cells as descendants of background_, which is what lets its enabled state reach them.
SystemStatusRow::SystemStatusRow(int16_t kind, SystemStatusView* view, QWidget* parent)
    : OrvPageStrip(ControlPointAddress(), 0, view->GetWatcherGateway(), view->GetValueGateway(), view, parent),
      kind_(kind),
      view_(view),
      prefix_(kind == kReelix ? QStringLiteral("RL") : QString()) {
  setAutoFillBackground(true);
  PaintStatusPanelBackground(this);
  QVBoxLayout* outer = NewVBoxLayout(this, 0, 0);
  QFrame* panel = NewSunkenPanelFrame(this);
  outer->addWidget(panel);
  QHBoxLayout* line = NewHBoxLayout(panel, 2, 0);
  title_ = NewStatusTitleLabel(panel, prefix_);
  title_->setObjectName(QStringLiteral("title"));
  line->addWidget(title_);
  background_ = new StatusBackgroundWidget(kind, panel, view->GetValueGateway(), view);
  background_->setObjectName(QStringLiteral("contents"));
  // The title has no stretch factor, so the contents take the spare width of the row.
  line->addWidget(background_, 10);
  QVBoxLayout* contents = NewVBoxLayout(background_, 0, 0);
  if (kind == kReelix) {
    BuildReelixContents(contents);
  } else {
    BuildFrameContents(contents);
  }
  // Comes last because PageChanged writes to title_ without a null test; by now the title and the
  // cells exist.
  SetPageSource(view);
}

// The page index is added to `address` at `indexPosition`, so the base must leave that component
// at zero. For "Back", (kFrame, kTemperature, 0, 1) with position 2 reads (kFrame, kTemperature,
// 4, 1) on page index 4.
QWidget* SystemStatusRow::AddStatusCell(QWidget* parent, QBoxLayout* layout, const QString& caption,
                                        const ControlPointAddress& address,
                                        const ControlPointValueNormalizerRef& normalizer, uint32_t indexPosition,
                                        bool trailingStretch) {
  // An empty caption adds no label at all, which lets several cells follow one caption as a single
  // list.
  if (!caption.isEmpty()) layout->addWidget(new QLabel(caption + QLatin1Char(':'), parent));
  auto* cell = new OrvLabelWidget(view_->GetValueGateway(), view_, parent);
  cell->SetBaseAddress(address);
  cell->SetOffsetAddress(0, StatusIndexStep(indexPosition));
  cell->SetNormalizer(normalizer);
  layout->addWidget(cell);
  // The stretch separates this cell from the next group; cells added without it stay close
  // together.
  if (trailingStretch) {
    layout->addSpacing(3);
    layout->addStretch(1);
  }
  return cell;
}

void SystemStatusRow::BuildReelixContents(QBoxLayout* layout) {
  auto* grid = new QGridLayout();
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(3);
  layout->addLayout(grid);
  // Both meters are children of background_, so they grey out with the rest when the unit is not
  // enabled.
  auto* cpu = new LoadMeter(tr("Zeb-CPX CPU Load"), view_->GetValueGateway(), view_, background_, 1.0f, 1.1f);
  cpu->setObjectName(QStringLiteral("cpu"));
  cpu->SetBaseAddress(ControlPointAddress(kReelix, kDSP));
  cpu->SetOffsetAddress(0, StatusIndexStep(2));
  auto* ram = new LoadMeter(tr("RAM Usage"), view_->GetValueGateway(), view_, background_, 0.85f, 0.97f);
  ram->setObjectName(QStringLiteral("ram"));
  ram->SetBaseAddress(ControlPointAddress(kReelix, kMemory));
  ram->SetOffsetAddress(0, StatusIndexStep(2));
  grid->addWidget(cpu, 0, 0);
  grid->addWidget(ram, 1, 0);
  grid->setColumnStretch(0, 1);
}

// Lays out three parts from left to right: the DSP status text, a block with two lines of
// readings, and the link lights. Only the block has a stretch factor, so it alone takes up extra
// width.
void SystemStatusRow::BuildFrameContents(QBoxLayout* layout) {
  IControlPointValueUpdateGateway* gateway = view_->GetValueGateway();
  auto* lineWidget = new QWidget(background_);
  layout->addWidget(lineWidget);
  QHBoxLayout* line = NewHBoxLayout(lineWidget, 2, 2);

  auto* status = new OrvLabelWidget(gateway, view_, lineWidget);
  status->setObjectName(QStringLiteral("dspstatus"));
  QFont font = status->font();
  font.setPixelSize(16);
  font.setWeight(QFont::Bold);
  status->setFont(font);
  status->setAlignment(Qt::AlignCenter);
  // Fixed at the width of four capital O plus 5 pixels, measured in the bold 16 px font set above,
  // so a change of status text does not shift the cells beside it.
  status->setFixedWidth(status->fontMetrics().horizontalAdvance(QStringLiteral("OOOO")) + 5);
  SetWidgetBackgroundColor(status, QColor(Qt::black), false);
  SetWidgetForegroundColor(status, AdjustColorForScheme(QColor(Qt::red)));
  status->setAutoFillBackground(true);
  status->SetBaseAddress(ControlPointAddress(kDSP, kStatus, kLabel));
  // Position 3, because kLabel already occupies the third component: the label reads (kDSP,
  // kStatus, kLabel, n).
  status->SetOffsetAddress(0, StatusIndexStep(3));
  line->addWidget(status);

  auto* block = new QWidget(lineWidget);
  line->addWidget(block, 2);
  QVBoxLayout* blockLayout = NewVBoxLayout(block, 0, 0);
  auto* first = new QWidget(block);
  QHBoxLayout* firstLine = NewHBoxLayout(first, 0, 0);
  blockLayout->addWidget(first);
  firstLine->addStretch();
  struct Cell {
    const char* caption;
    ControlPointAddress address;
    ControlPointValueNormalizerRef normalizer;
    const char* name;
  };
  // The temperature addresses keep the third component at 0 for the page index and use the fourth
  // to tell front (0) from back (1).
  const Cell cells[] = {
      {"Front", ControlPointAddress(kFrame, kTemperature, 0, 0), view_->GetTemperatureNormalizer(), "front"},
      {"Back", ControlPointAddress(kFrame, kTemperature, 0, 1), view_->GetTemperatureNormalizer(), "back"},
      {"Control Lag", ControlPointAddress(kFrame, kControlLag), view_->GetLagNormalizer(), "lag"},
      {"Mix Points", ControlPointAddress(kFrame, kMixPoints), view_->GetCountNormalizer(), "mixpoints"},
      {"DSP", ControlPointAddress(kFrame, kDSP), view_->GetPercentNormalizer(), "dsp"},
      {"Mem", ControlPointAddress(kFrame, kMemory), view_->GetPercentNormalizer(), "mem"},
  };
  for (const Cell& cell : cells) {
    AddStatusCell(first, firstLine, tr(cell.caption), cell.address, cell.normalizer, 2, true)
        ->setObjectName(QString::fromLatin1(cell.name));
  }
  firstLine->addStretch();

  auto* second = new QWidget(block);
  QHBoxLayout* secondLine = NewHBoxLayout(second, 0, 0);
  blockLayout->addWidget(second);
  secondLine->addStretch();
  // The rails form one list: only the first cell has the caption, only the last has the trailing
  // stretch and the negative normalizer. Object names carry the rail number, not the place in the
  // row, so the first cell is "volt3" and the last "volt2".
  for (size_t i = 0; i < std::size(kStatusVoltageRails); ++i) {
    const int16_t rail = kStatusVoltageRails[i];
    const bool last = i + 1 == std::size(kStatusVoltageRails);
    AddStatusCell(second, secondLine, i == 0 ? tr("Vcc") : QString(), ControlPointAddress(kFrame, kVoltage, 0, rail),
                  last ? view_->GetNegativeVoltageNormalizer() : view_->GetVoltageNormalizer(), 2, last)
        ->setObjectName(QStringLiteral("volt%1").arg(rail));
  }
  secondLine->addStretch();
  auto* checksum = new ProjectChecksumWidget(gateway, view_, tr("OK"), tr("MISMATCH"), tr("Unknown"), second, -1);
  checksum->setObjectName(QStringLiteral("checksum"));
  checksum->SetBaseAddress(ControlPointAddress(kDSP, kChecksum));
  checksum->SetOffsetAddress(0, StatusIndexStep(2));
  secondLine->addWidget(checksum);
  secondLine->addStretch();
  // kCount fills the third component, so the page index goes to position 3 here, unlike in the
  // other cells made by AddStatusCell.
  AddStatusCell(second, secondLine, tr("Subscriptions"), ControlPointAddress(kFrame, kSubscription, kCount),
                view_->GetCountNormalizer(), 3, true)
      ->setObjectName(QStringLiteral("subscriptions"));

  auto* links = new QWidget(lineWidget);
  links->setAutoFillBackground(true);
  SetWidgetBackgroundColor(links, QColor(Qt::black), false);
  QVBoxLayout* linkLayout = NewVBoxLayout(links, 1, 1);
  // `side` is the fourth component, 0 for PREV and 1 for NEXT; the third stays 0 for the page
  // index, giving (kFrame, kLink, n, side).
  for (const auto& [label, side, name] : {std::tuple{"PREV", int16_t(0), "prev"}, std::tuple{"NEXT", int16_t(1), "next"}}) {
    auto* light = new LinkMeter(tr(label), gateway, view_, links);
    light->setObjectName(QString::fromLatin1(name));
    light->SetBaseAddress(ControlPointAddress(kFrame, kLink, 0, side));
    light->SetOffsetAddress(0, StatusIndexStep(2));
    light->SetNormalizer(view_->GetLinkNormalizer());
    linkLayout->addWidget(light);
  }
  line->addWidget(links);
}

// The index is zero-based and the title one-based: index 2 shows "3" for a frame and "RL3" for a
// playback unit. A row marked empty loses its title instead of keeping the previous number.
void SystemStatusRow::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  (void)index1;
  title_->setText(empty != 0 ? QString() : prefix_ + QString::number(int32_t(index0) + 1));
}

// The base class takes the two gateways in the opposite order to this constructor's parameters.
// The normalizers are made here because rows fetch them through the getters while building their
// cells, so they must exist before CreateStrip runs.
SystemStatusView::SystemStatusView(int16_t kind, IControlPointValueUpdateGateway* valueGateway,
                                   IControlPointValueUpdateGateway* gateway, QWidget* parent)
    : OrvPageView(gateway, valueGateway, false, false, 0, 0, true, 4, 32, parent),
      kind_(kind),
      valueGateway_(valueGateway),
      gateway_(gateway) {
  onOff_ = MakeStatusLinear(0.0f, 1.0f, 0.0f, 1.0f);
  percent_ = MakeScaledTextNormalizer(0.0f, 1.0f, 0.0f, 100.0f, "%.0f%%");
  // Raw readings are hundredths: 2340 becomes 23.4 and prints as "23C".
  temperature_ = MakeScaledTextNormalizer(0.0f, 10000.0f, 0.0f, 100.0f, "%.0fC");
  Ref<StringControlPointValueNormalizer> lag(NewObject<StringControlPointValueNormalizer>(String("%.0fms")));
  if (lag) {
    // The factor is about one sixth: a raw 60 prints as "10ms".
    lag->SetMultiplier(ControlPointValue(0.16666667f));
  } else {
    MSGKIT_WARN_OUT_OF_MEMORY;
  }
  lag_ = lag;
  // Uses the plain text normalizer because the format is an integer conversion; the scaled kind
  // lets only floats through.
  count_ = MakeStatusTextNormalizer("%li");
  // The format supplies the plus sign and the comma that joins the rails: a raw 500 prints as
  // "+5.00,".
  voltage_ = MakeScaledTextNormalizer(0.0f, 10000.0f, 0.0f, 100.0f, "+%.02f,");
  // Has its own range below zero, and the number brings its own sign: -1200 prints as "-12.00".
  // There is no comma because this rail ends the list.
  negativeVoltage_ = MakeScaledTextNormalizer(-10000.0f, 0.0f, -100.0f, 0.0f, "%.02f");
  Ref<LinkLightNormalizer> link(NewObject<LinkLightNormalizer>());
  if (!link) MSGKIT_WARN_OUT_OF_MEMORY;
  link_ = link;
}

// Only axis 0 is paged, over the indices below (kind_); any other axis gets an empty address. No
// sub-index is used, hence -1 in both cases.
ControlPointAddress SystemStatusView::GetAxisAddress(int32_t axis, int32_t& subIndex) const {
  subIndex = -1;
  return axis == 0 ? ControlPointAddress(kind_) : ControlPointAddress();
}

OrvPageStrip* SystemStatusView::CreateStrip(QWidget* container) { return new SystemStatusRow(kind_, this, container); }

// Ignores the requested direction: rows are stacked from top to bottom in either case.
QLayout* SystemStatusView::CreateStripLayout(QWidget* container, bool vertical) {
  (void)vertical;
  return NewVBoxLayout(container, 0, 2);
}

}  // namespace msgkit
