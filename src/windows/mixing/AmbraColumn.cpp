// AmbraColumn.cpp — one Ambra unit of the Ambra view: name, mode, the reverberation or early-reflection controls and graphs.
#include "windows/mixing/AmbraColumn.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/ValueNormalizerFactory.h"
#include "widgets/AxisLabelsWidget.h"
#include "widgets/BorderLayout.h"
#include "widgets/ChannelLabelTextWidget.h"
#include "widgets/MasterSectionToggleButtons.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvComboBoxWidget.h"
#include "widgets/OrvPageLabelToggleButtonWidget.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/OrvWidgetGroups.h"
#include "windows/mixing/AmbraChannelsView.h"
#include "windows/mixing/AmbraDisplayWidget.h"
#include "windows/mixing/AmbraERDampingDisplayWidget.h"
#include "windows/mixing/AmbraTextWidget.h"
#include "windows/mixing/AmbraZones.h"
#include "windows/mixing/ERRegion.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QTimer>

namespace msgkit {

using namespace component;

namespace {

// Gives free functions and the tables below the same translation context. The tables hold plain
// source text, which is translated here when a widget is filled.
QString AmbraColumnText(const char* text) { return QCoreApplication::translate("AmbraColumn", text); }

// The value behind the "Disabled" item. UpdateModeVisibility does not test for it: a mode other
// than the two known ones shows the disabled panel.
constexpr int32_t kModeDisabled = -1;
constexpr int32_t kArrowRightSymbol = 8;
// Sets the number of linked channel indices, and is divided by the zone count to get the channels
// of one region.
constexpr int32_t kTapsPerUnit = 16;

// One choice of a matrix combo box. `value` is what the control point holds, not the position in
// the list; a null `toolTip` means none.
struct MatrixEntry {
  int32_t value;
  const char* label;
  const char* toolTip;
};
constexpr const char* kFullTip = "Direct energy from inputs fully cross-coupled to outputs";
constexpr const char* kZoned8Tip = "Direct energy cross-coupled in two sets of 8 channels (1-8, 9-16)";
constexpr const char* kOddEvenTip = "Direct energy cross-coupled in two sets of 8 channels (odd,even)";
constexpr const char* kZoned4Tip = "Direct energy cross-coupled in four sets of 4 channels (1-4, 5-8, 9-12, 13-16)";
constexpr const char* kIdentityTip = "Direct energy from input 1 cross-coupled to output 1, input 2 to output 2, etc.";
// The order here is the order on screen, so 7 comes last although 12 and 13 are larger. Entries
// can be moved freely, but a changed value would select another matrix.
const MatrixEntry kReverbInputs[] = {{4, "Inputs 1-16", kFullTip},
                                     {5, "Inputs 1-16 (zoned 8/8)", kZoned8Tip},
                                     {12, "Inputs 1-16 (zoned 8/8 o/e)", kOddEvenTip},
                                     {13, "Inputs 1-16 (zoned 4/4/4/4)", kZoned4Tip},
                                     {7, "Inputs Identity 16", kIdentityTip}};
// The reverberation choices plus values 2 and 6, which take inputs 1-8 only.
const MatrixEntry kERInputs[] = {{2, "Inputs 1-8 (ER delays 1-8)", nullptr},
                                 {4, "Inputs 1-16", kFullTip},
                                 {5, "Inputs 1-16 (zoned 8/8)", kZoned8Tip},
                                 {6, "Inputs 1-8 (ER delays 1-16)", nullptr},
                                 {12, "Inputs 1-16 (zoned 8/8 o/e)", kOddEvenTip},
                                 {13, "Inputs 1-16 (zoned 4/4/4/4)", kZoned4Tip},
                                 {7, "Inputs Identity 16", kIdentityTip}};
const MatrixEntry kOutputs[] = {{0, "Outputs 16", nullptr},
                                {1, "Outputs 12/4", nullptr},
                                {2, "Outputs 8/8", nullptr},
                                {3, "Outputs Identity 16", nullptr},
                                {4, "Outputs 1-16 (zoned 4/4/4/4)", nullptr}};

ControlPointAddress UnitAddress(int16_t c1, int16_t c2 = 0, int16_t c3 = 0) {
  return ControlPointAddress(kAmbra, c1, c2, c3);
}

// Components up to the last non-zero one: the unit goes right after them.
uint32_t LeadingComponents(const ControlPointAddress& a) {
  // (Ambra, Reverb, Duration) gives 3, so the unit goes into component 3; (Ambra, Reverb, Channel,
  // Count) gives 4. A zero between non-zero components is counted, but a zero at the end is not,
  // so an address that already has something after the unit's place needs an explicit position.
  uint32_t n = 0;
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    if (a[i] != 0) n = i + 1;
  }
  return n;
}

QWidget* AxisLabels(AmbraDisplayWidget* graph, bool horizontal, int32_t axis, QWidget* parent) {
  return new AxisLabelsWidget(graph, horizontal, axis, parent);
}

}  // namespace

/// Watches the unit's mode and has the column show the frames of it on every update.
class AmbraColumn::ModeWatcher : public SingleAddressSubscriber {
 public:
  // The column is its page source, so the watched mode follows the unit the column shows.
  ModeWatcher(AmbraColumn* column, IControlPointValueUpdateGateway* gateway)
      : SingleAddressSubscriber(gateway, column, 0, false), column_(column) {}
  // Passes no value on: the column reads the mode back from this watcher through GetMode.
  void RefreshDisplay() override { column_->UpdateModeVisibility(); }

 private:
  AmbraColumn* column_;
};

// Builds the panels of both modes at once; changing the mode later only shows and hides them. The
// early-reflection regions are the exception: UpdateERZoneConfig makes them when the zone count is
// known. The mode watcher and the page source come last, because their callbacks touch widgets
// made here.
AmbraColumn::AmbraColumn(const ControlPointValueNormalizerRef& inputNormalizer, const AmbraShowSettings& show,
                         IControlPointValueUpdateGateway* hostGateway, IControlPointValueUpdateGateway* mixerGateway,
                         IPageController* pageSource, QWidget* parent)
    : OrvPageStrip(ControlPointAddress(kAmbra, kSelect), 0, hostGateway, mixerGateway, pageSource, parent),
      inputNormalizer_(inputNormalizer),
      show_(show),
      hostGateway_(hostGateway),
      mixerGateway_(mixerGateway) {
  // Holds 0 to 15 and is not changed afterwards; GetLinkedStripeIndices hands out a pointer to it.
  for (int32_t c = 0; c < kTapsPerUnit; ++c) (void)channelIndices_.AppendItem(c);
  QVBoxLayout* top = NewVBoxLayout(this, 0, 0);
  auto* outer = new OrvWidgetFrame(AmbraColumnText("Ambra Control Points"), this);
  QVBoxLayout* outerLayout = NewVBoxLayout(outer, 5, 5);
  auto* inner = new OrvWidgetFrame(AmbraColumnText("Ambra Control Points"), outer);
  QVBoxLayout* stack = NewVBoxLayout(inner, 5, 5);

  // The unit's page label; a right drag on it carries the whole column.
  auto* pageLabel = static_cast<OrvPageLabelToggleButtonWidget*>(CreatePageLabelButton(inner, false, -1));
  pageLabel->SetWidgetGroup(outer);
  stack->addWidget(pageLabel);

  // Header: a select of every configured unit, the unit's name and mode.
  auto* header = new QWidget(inner);
  QHBoxLayout* headerLayout = NewHBoxLayout(header, 2, 5);
  auto* selectAll = new MasterSelectToggleButtonWidget(
      mixerGateway, AmbraColumnText("Units Selected") + GetSymbolText(kArrowRightSymbol, fontMetrics()), hostGateway,
      this, header);
  // Has no offset address, so it stays the same whichever unit the column shows.
  selectAll->SetBaseAddress(ControlPointAddress(kMaster, kAmbra, kSelect));
  selectAll->SetStateColors(IsDarkColorSchemeEnabled() > 0 ? QColor(Qt::green).darker(140) : QColor(Qt::green),
                            GetDefaultButtonColor());
  headerLayout->addWidget(selectAll);
  auto* name = new ChannelLabelTextWidget(false, mixerGateway, this, header);
  name->SetTextAlignment(Qt::AlignCenter);
  name->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("123456789")));
  name->SetBaseAddress(UnitAddress(kLabel));
  // Adds the unit to component 2: unit 3 reads (Ambra, Label, 3).
  name->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
  headerLayout->addWidget(name, 10);
  modeCombo_ = new OrvComboBoxWidget(AmbraColumnText("Unset"), mixerGateway, this, header);
  (void)modeCombo_->AddItem(AmbraColumnText("Disabled"), ControlPointValue(int32_t(kModeDisabled)), QString());
  (void)modeCombo_->AddItem(AmbraColumnText("Reverberation"), ControlPointValue(int32_t(kReverb)), QString());
  (void)modeCombo_->AddItem(AmbraColumnText("Early Reflection"), ControlPointValue(int32_t(kEarlyReflection)), QString());
  // The item values are the component codes that UpdateModeVisibility compares with, so the combo
  // box and the mode watcher agree on one address and one set of values.
  modeCombo_->SetBaseAddress(UnitAddress(kType));
  modeCombo_->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
  headerLayout->addWidget(modeCombo_);
  stack->addWidget(header);

  // Reverberation: the reverb-time graph and the parameters.
  reverbFrame_ = new OrvWidgetFrame(AmbraColumnText("Reverb Control Points"), inner);
  QVBoxLayout* reverbLayout = NewVBoxLayout(reverbFrame_, 5, 5);
  reverbGraphArea_ = new QWidget(reverbFrame_);
  reverbGraphArea_->setAutoFillBackground(true);
  reverbGraphArea_->setBackgroundRole(QPalette::Base);
  auto* graphBorder = new BorderLayout(reverbGraphArea_, 0, 0);
  reverbGraph_ = new AmbraDisplayWidget(mixerGateway, this, reverbGraphArea_);
  reverbGraph_->setMinimumSize(40, 80);
  graphBorder->AddWidget(reverbGraph_, BorderLayout::kCenter);
  // Kept in a variable for the connection below.
  QWidget* timeLabels = AxisLabels(reverbGraph_, false, 1, reverbGraphArea_);
  graphBorder->AddWidget(timeLabels, BorderLayout::kLeft);
  graphBorder->AddWidget(AxisLabels(reverbGraph_, true, 0, reverbGraphArea_), BorderLayout::kBottom);
  // The time labels draw from the graph's axis, so they must be repainted when it changes. The
  // overload is named because QWidget::update has several.
  connect(reverbGraph_, &AmbraDisplayWidget::VerticalAxisChanged, timeLabels, qOverload<>(&QWidget::update));
  reverbLayout->addWidget(reverbGraphArea_, 100);

  auto* parameters = new QWidget(reverbFrame_);
  auto* parametersGrid = new QGridLayout(parameters);
  parametersGrid->setContentsMargins(2, 2, 2, 2);
  parametersGrid->setSpacing(2);
  auto* matrixRow = new QWidget(parameters);
  QHBoxLayout* matrixLayout = NewHBoxLayout(matrixRow, 2, 2);
  matrixLayout->addStretch(1);
  matrixLayout->addWidget(new QLabel(AmbraColumnText("Input Matrix Type") + QLatin1Char(':'), matrixRow));
  matrixLayout->addWidget(CreateMatrixTypeComboBox(ControlPointAddress(kAmbra, kReverb, kInput, kConfig), matrixRow));
  matrixLayout->addStretch(1);
  // Spans the five grid columns, centred above the two parameter boxes in columns 1 and 3.
  parametersGrid->addWidget(matrixRow, 0, 0, 1, 5);
  auto* leftBox = new QWidget(parameters);
  auto* left = new QGridLayout(leftBox);
  left->setContentsMargins(1, 1, 1, 1);
  left->setSpacing(1);
  auto* rightBox = new QWidget(parameters);
  auto* right = new QGridLayout(rightBox);
  right->setContentsMargins(1, 1, 1, 1);
  right->setSpacing(1);
  // A running position that AddParameterRow takes by reference and advances. With two columns, a
  // label and its cells fill a row, so each call leaves c at 0 and r one further.
  int32_t r = 0, c = 0;
  // The -1 has the unit's component worked out from the address, here 3.
  AddParameterRow(left, 2, r, c, AmbraColumnText("Max Reverb Time"), 1, ControlPointAddress(kAmbra, kReverb, kDuration), -1,
                  GetCategory19Normalizer(), {}, leftBox);
  AddParameterRow(left, 2, r, c, AmbraColumnText("Unitary Level"), 1, ControlPointAddress(kAmbra, kReverb, kLevel), -1,
                  GetCategory18Normalizer(), {}, leftBox);
  // Gets the same light yellow as the channel strips it counts, which links the number to the
  // marked channels below.
  AddParameterRow(left, 2, r, c, AmbraColumnText("# Diffusion Chans"), 1,
                  ControlPointAddress(kAmbra, kReverb, kChannel, kCount), -1, GetCategory1Normalizer(), {}, leftBox);
  // Two cells: the second reads the next index after the unit and is marked in light yellow.
  AddParameterRow(left, 2, r, c, AmbraColumnText("Delta Maximum"), 2, ControlPointAddress(kAmbra, kReverb, kDeltaMax), -1,
                  GetCategory20Normalizer(), {}, leftBox);
  AddParameterRow(left, 2, r, c, AmbraColumnText("Shape Factor"), 2, ControlPointAddress(kAmbra, kReverb, kShapeFactor), -1,
                  GetCategory21Normalizer(), {}, leftBox);
  // The right-hand grid starts again at its own first row.
  r = 0;
  c = 0;
  AddParameterRow(right, 2, r, c, AmbraColumnText("High Freq. Damping Freq."), 1,
                  ControlPointAddress(kAmbra, kReverb, kDamping, kFrequency), 4, GetFrequencyNormalizer(), {},
                  rightBox);
  AddParameterRow(right, 2, r, c, AmbraColumnText("High Freq. Damping %"), 1,
                  ControlPointAddress(kAmbra, kReverb, kDamping, kLevel), 4, GetCategory18Normalizer(), {}, rightBox);
  // Placed by hand, since the row holds a combo box and not text cells. It uses the current r and
  // moves it on below, so the rows after it continue in order.
  right->addWidget(new QLabel(AmbraColumnText("Mid/Low Freq. Damping Type") + QLatin1Char(':'), rightBox), r, 0);
  auto* dampingType = new OrvComboBoxWidget(AmbraColumnText("Unset"), mixerGateway, this, rightBox);
  (void)dampingType->AddItem(AmbraColumnText("Mid"), ControlPointValue(int32_t(1)), QString());
  (void)dampingType->AddItem(AmbraColumnText("Low"), ControlPointValue(int32_t(0)), QString());
  ControlPointAddress typeBase(kAmbra, kReverb, kDamping, kType);
  // Component 5 tells the two damping sets apart: 0 for the high-frequency rows above, 1 for
  // mid/low.
  typeBase.SetComponent(5, 1);
  dampingType->SetBaseAddress(typeBase);
  // The unit goes into component 4, before the set number: unit 2 gives (Ambra, Reverb, Damping,
  // Type, 2, 1).
  dampingType->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 0, 1));
  dampingType->SetStripeLinkMode(2);
  right->addWidget(dampingType, r++, 1);
  ControlPointAddress midFrequency(kAmbra, kReverb, kDamping, kFrequency), midLevel(kAmbra, kReverb, kDamping, kLevel);
  // With component 5 set, LeadingComponents would return 6 and put the unit after the set number,
  // so the rows below pass position 4 themselves.
  midFrequency.SetComponent(5, 1);
  midLevel.SetComponent(5, 1);
  AddParameterRow(right, 2, r, c, AmbraColumnText("Mid/Low Freq. Damping Freq."), 1, midFrequency, 4,
                  GetFrequencyNormalizer(), {}, rightBox);
  AddParameterRow(right, 2, r, c, AmbraColumnText("Mid/Low Freq. Damping %"), 1, midLevel, 4, GetCategory18Normalizer(), {},
                  rightBox);
  parametersGrid->addWidget(leftBox, 1, 1);
  parametersGrid->addWidget(rightBox, 1, 3);
  reverbLayout->addWidget(parameters);
  stack->addWidget(reverbFrame_, 100);

  // Early reflections: zones, matrices, damping and its graph.
  erFrame_ = new OrvWidgetFrame(AmbraColumnText("Early Reflections Control Points"), inner);
  erGrid_ = new QGridLayout(erFrame_);
  erGrid_->setContentsMargins(5, 5, 5, 5);
  erGrid_->setSpacing(5);
  const auto plainLabel = [&](const char* text, int row) {
    auto* label = new QLabel(AmbraColumnText(text), erFrame_);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    erGrid_->addWidget(label, row, 0);
  };
  plainLabel("ER Zone Config", 0);
  // Not bound to a control point. Its choice is derived from the input and output matrices, and
  // picking an item writes those two.
  zoneCombo_ = new OrvComboBox(erFrame_);
  // The position of an item is its meaning: it goes to ERZoneMatrices as the choice and is set
  // from the layout's choice, so the order must match theirs.
  for (const char* item : {"One 16-Channel Zone", "Two 8-Channel Zones", "Four 4-Channel Zones"}) {
    zoneCombo_->addItem(AmbraColumnText(item));
  }
  zoneCombo_->addItem(AmbraColumnText("Custom Zone Configuration"));
  // Only greys the text, with the palette colour of this moment; the item itself stays enabled.
  zoneCombo_->setItemData(kERZoneChoiceCustom, QApplication::palette().color(QPalette::Disabled, QPalette::Text),
                          Qt::ForegroundRole);
  erGrid_->addWidget(zoneCombo_, 0, 1);
  plainLabel("Input Matrix", 1);
  erInput_ = CreateMatrixTypeComboBox(ControlPointAddress(kAmbra, kEarlyReflection, kInput, kConfig), erFrame_);
  erGrid_->addWidget(erInput_, 1, 1);
  plainLabel("Output Matrix", 2);
  erOutput_ = CreateMatrixTypeComboBox(ControlPointAddress(kAmbra, kEarlyReflection, kOutput, kConfig), erFrame_);
  erGrid_->addWidget(erOutput_, 2, 1);
  // Rows 0 to 2 were filled by hand above.
  r = 3;
  c = 0;
  AddParameterRow(erGrid_, 2, r, c, AmbraColumnText("Cutoff Frequency"), 1,
                  ControlPointAddress(kAmbra, kEarlyReflection, kFrequency), -1, GetFrequencyNormalizer(), {}, erFrame_);
  AddParameterRow(erGrid_, 2, r, c, AmbraColumnText("High Frequency Attenuation"), 1,
                  ControlPointAddress(kAmbra, kEarlyReflection, kAttenuation), -1, GetCategory18Normalizer(), {},
                  erFrame_);
  dampingBox_ = new QWidget(erFrame_);
  QPalette black = dampingBox_->palette();
  black.setColor(QPalette::Window, Qt::black);
  black.setColor(QPalette::WindowText, QColor(100, 255, 100));
  dampingBox_->setPalette(black);
  dampingBox_->setAutoFillBackground(true);
  auto* dampingBorder = new BorderLayout(dampingBox_, 3, 0);
  dampingGraph_ = new AmbraERDampingDisplayWidget(mixerGateway, 0, dampingBox_);
  dampingGraph_->setPalette(black);
  dampingGraph_->setMinimumSize(40, 60);
  dampingBorder->AddWidget(dampingGraph_, BorderLayout::kCenter);
  dampingBorder->AddWidget(new AxisLabelsWidget(dampingGraph_, false, 1, dampingBox_), BorderLayout::kLeft);
  dampingBorder->AddWidget(new AxisLabelsWidget(dampingGraph_, true, 0, dampingBox_), BorderLayout::kBottom);
  // Spans rows 0 to 4: the three combo boxes and the two parameter rows.
  erGrid_->addWidget(dampingBox_, 0, 2, 5, 1);
  erGrid_->setColumnStretch(2, 1);
  // `activated` is emitted for a user's choice and not for setCurrentIndex, so UpdateERZoneConfig
  // can set the combo box without starting this again.
  connect(zoneCombo_, &QComboBox::activated, this, &AmbraColumn::UserChangedERZoneConfig);
  // `currentIndexChanged` also fires when the index is set by code, so the zones follow a matrix
  // change that did not come from the user.
  connect(erInput_, &QComboBox::currentIndexChanged, this, &AmbraColumn::ScheduleUpdateERZoneConfig);
  connect(erOutput_, &QComboBox::currentIndexChanged, this, &AmbraColumn::ScheduleUpdateERZoneConfig);
  stack->addWidget(erFrame_, 1);

  reverbChannelsBox_ = new OrvWidgetGroupBox(AmbraColumnText("Channel Assignments"), inner);
  QVBoxLayout* channelsLayout = NewVBoxLayout(reverbChannelsBox_, 0, 0);
  // The first channel of -1 makes the view list the channels from the configuration, so the count
  // of 0 is not used.
  channelsLayout->addWidget(new AmbraChannelsView(true, -1, 0, inputNormalizer_, this, hostGateway, mixerGateway, this,
                                                  reverbChannelsBox_));
  stack->addWidget(reverbChannelsBox_, 0);

  // Stays empty until UpdateERZoneConfig adds the regions. It sits beside the early-reflection
  // frame and not inside it, so it has to be shown and hidden separately.
  regionContainer_ = new QWidget(inner);
  regionLayout_ = NewVBoxLayout(regionContainer_, 2, 0);
  stack->addWidget(regionContainer_, 10);
  disabledPanel_ = NewSunkenPanelFrame(inner);
  stack->addWidget(disabledPanel_, 1);
  // Measured before UpdateModeVisibility hides the panels of the other modes, so their heights
  // still count and a mode change does not alter the minimum.
  inner->setMinimumHeight(inner->sizeHint().height());
  outerLayout->addWidget(inner, 1);
  top->addWidget(outer);

  // Made after the frames, since its refresh shows and hides them.
  modeWatcher_ = std::make_unique<ModeWatcher>(this, mixerGateway);
  modeWatcher_->SetBaseAddress(UnitAddress(kType));
  modeWatcher_->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
  SimplePageController::SetPageSource(pageSource);
  // Sets a first state, so that the panels are right even if no value or page has arrived yet.
  UpdateModeVisibility();
}

AmbraColumn::~AmbraColumn() {
  // The children outlive this part of the column: their signals must not reach it.
  for (QObject* sender : {static_cast<QObject*>(zoneCombo_), static_cast<QObject*>(erInput_),
                          static_cast<QObject*>(erOutput_)}) {
    // Cuts each connection from this sender to the column, whatever the signal.
    disconnect(sender, nullptr, this, nullptr);
  }
  // Goes before the page source is dropped. From here on GetMode finds no watcher and returns 0,
  // so a late visibility update does not touch a deleted object.
  modeWatcher_.reset();
  SimplePageController::SetPageSource(nullptr);
}

// Adds a label and a box of `numCells` cells, then moves `row` and `column` on for the next call.
// A negative `unitAt` puts the unit right after the last non-zero component. The cells are bound
// to the column, so they follow its unit.
void AmbraColumn::AddParameterRow(QGridLayout* grid, int32_t columns, int32_t& row, int32_t& column,
                                  const QString& label, int32_t numCells, const ControlPointAddress& base,
                                  int32_t unitAt, const ControlPointValueNormalizerRef& normalizer,
                                  const ControlPointValueNormalizerRef& display, QWidget* parent) {
  grid->addWidget(new QLabel(label + QLatin1Char(':'), parent), row, column);
  ++column;
  const uint32_t at = unitAt >= 0 ? uint32_t(unitAt) : LeadingComponents(base);
  auto* box = new QWidget(parent);
  QHBoxLayout* boxLayout = NewHBoxLayout(box, 0, 0);
  const QFontMetrics metrics(font());
  for (int32_t i = 0; i < numCells; ++i) {
    // Damping frequencies and levels get the Ambra cell type, for the high and the mid/low set
    // alike; other parameters use the plain one.
    const bool damping = base[2] == kDamping && (base[3] == kFrequency || base[3] == kLevel);
    OrvTextWidget* cell = damping ? new AmbraTextWidget(mixerGateway_, this, box) : new OrvTextWidget(mixerGateway_, this, box);
    ControlPointAddress address = base;
    // Further cells count up in the component after the unit. For the second "Delta Maximum" cell
    // and unit 2 this gives (Ambra, Reverb, DeltaMax, 2, 1).
    if (i > 0) address.SetComponent(at + 1, int16_t(address[at + 1] + i));
    cell->SetBaseAddress(address);
    ControlPointAddress step;
    step.SetComponent(at, 1);
    cell->SetOffsetAddress(0, step);
    if (normalizer) cell->SetNormalizer(normalizer);
    if (display) cell->SetDisplayNormalizer(display);
    cell->SetStripeLinkMode(2);
    cell->setMinimumSize(metrics.horizontalAdvance(QStringLiteral("8888.8888")) + 5, cell->sizeHint().height());
    // Marks each cell after the first in its row, and the diffusion count.
    if (i > 0 || base[3] == kCount) SetAmbraHighlight(cell, true);
    boxLayout->addWidget(cell);
    // Not owned here: the box is the cell's parent and deletes it.
    cells_.push_back(cell);
  }
  grid->addWidget(box, row, column);
  ++column;
  // Wraps to the next row once the grid's columns are used up; with 2 columns that is after each
  // call.
  if (column >= columns) {
    column = 0;
    ++row;
  }
}

// Chooses the list of entries from the address alone, so the caller does not name the matrix. The
// unit goes after the last component: (Ambra, Reverb, Input, Config) takes it in component 4.
OrvComboBoxWidget* AmbraColumn::CreateMatrixTypeComboBox(const ControlPointAddress& address, QWidget* parent) {
  auto* combo = new OrvComboBoxWidget(AmbraColumnText("Unset"), mixerGateway_, this, parent);
  bool input = false, reverb = false;
  // Looks for the codes at any position. An address with the input code but no reverberation code
  // is taken as early reflection, and one without the input code as an output matrix.
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    input = input || address[i] == kInput;
    reverb = reverb || address[i] == kReverb;
  }
  // Takes the tables by reference to their array type, because their lengths differ and the loop
  // needs the length.
  const auto add = [&](const auto& entries) {
    for (const MatrixEntry& e : entries) {
      (void)combo->AddItem(AmbraColumnText(e.label), ControlPointValue(e.value),
                           e.toolTip != nullptr ? AmbraColumnText(e.toolTip) : QString());
    }
  };
  if (input && reverb) {
    add(kReverbInputs);
  } else if (input) {
    add(kERInputs);
  } else {
    add(kOutputs);
  }
  combo->SetBaseAddress(address);
  ControlPointAddress step;
  step.SetComponent(LeadingComponents(address), 1);
  combo->SetOffsetAddress(0, step);
  combo->SetStripeLinkMode(2);
  return combo;
}

// The arguments are ignored: the answer is the same 16 channels for each cell that asks. The
// pointer is to a member, so it is valid as long as the column lives.
const Queue<int32_t>* AmbraColumn::GetLinkedStripeIndices(int32_t, int32_t& dimension, const ControlPointAddress*,
                                                          uint32_t) const {
  dimension = 1;  // channel cells count channels in their second page offset
  return &channelIndices_;
}

// The column has no list of its own and passes the question to the page source of its strip;
// without one the result is null.
const Queue<int32_t>* AmbraColumn::GetIndexList(bool selectedOnly) const {
  const IPageController* view = GetStripPageSource();
  return view != nullptr ? view->GetIndexList(selectedOnly) : nullptr;
}

// Returns 0 while there is no watcher, which is the case early in the constructor and late in the
// destructor.
int32_t AmbraColumn::GetMode() const { return modeWatcher_ ? modeWatcher_->GetRawValue().GetInt32(0) : 0; }

// Brings the panels in line with the mode and the show settings. It can be called at any time
// after construction, as it reads both afresh and keeps no state.
void AmbraColumn::UpdateModeVisibility() {
  const int32_t mode = GetMode();
  reverbFrame_->setVisible(mode == kReverb);
  erFrame_->setVisible(mode == kEarlyReflection);
  regionContainer_->setVisible(mode == kEarlyReflection);
  // Covers an unset or unknown mode as well as "Disabled", so the column is not left without a
  // panel.
  disabledPanel_->setVisible(mode != kReverb && mode != kEarlyReflection);
  reverbChannelsBox_->setVisible(mode == kReverb && show_.channels);
  // Needs no test of the mode, because the area lies inside the reverberation frame and disappears
  // with it.
  reverbGraphArea_->setVisible(show_.graphs);
}

void AmbraColumn::ApplyShowSettings(const AmbraShowSettings& show) {
  // Stored first: UpdateModeVisibility reads it below, and regions made later by
  // UpdateERZoneConfig start with it.
  show_ = show;
  for (ERRegion* region : regions_) region->ApplyShowSettings(show.graphs, show.channels, show.delays);
  dampingBox_->setVisible(show.graphs);
  // Without the stretch the hidden graph's column gives its spare width back to the controls.
  erGrid_->setColumnStretch(2, show.graphs ? 1 : 0);
  UpdateModeVisibility();
}

void AmbraColumn::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  // The base goes first so that the mode watcher gets the new page; the visibility is then worked
  // out from the new unit's mode.
  SimplePageController::PageChanged(index0, index1, empty);
  UpdateModeVisibility();
  // The damping graph was made without a page source, so it has to be told its unit here, with -1
  // for an empty page.
  dampingGraph_->SetUnit(empty != 0 ? int16_t(-1) : index0);
}

void AmbraColumn::UserChangedERZoneConfig() {
  int32_t input = 0, output = 0;
  // When the choice has no matrices of its own, both keep their values. The update scheduled below
  // then sets the combo box back to the choice that the matrices really give.
  if (ERZoneMatrices(zoneCombo_->currentIndex(), input, output)) {
    erInput_->SetRawValue(ControlPointValue(input), 0);
    erOutput_->SetRawValue(ControlPointValue(output), 0);
    erInput_->RefreshDisplay();
    erOutput_->RefreshDisplay();
  }
  ScheduleUpdateERZoneConfig();
}

// Several matrix changes in a row lead to one update, because the flag holds back further calls
// until it has run. The timer is tied to the column and does not fire after its deletion.
void AmbraColumn::ScheduleUpdateERZoneConfig() {
  if (zoneUpdateScheduled_) return;
  zoneUpdateScheduled_ = true;
  // From the event loop: both matrix values settle before the zones are counted.
  QTimer::singleShot(0, this, &AmbraColumn::UpdateERZoneConfig);
}

void AmbraColumn::UpdateERZoneConfig() {
  // Cleared first, so that a change arriving during the rebuild can schedule another update.
  zoneUpdateScheduled_ = false;
  const ERZoneLayout layout = ERZoneLayoutFor(erInput_->GetRawValue(), erOutput_->GetRawValue());
  zoneCombo_->setCurrentIndex(layout.choice);
  // Only the number of zones decides: a matrix change that keeps the count leaves the existing
  // regions in place.
  if (int32_t(regions_.size()) == layout.zones) return;
  // Deletion waits for the event loop, while the list is cleared at once, so ApplyShowSettings no
  // longer reaches the old regions.
  for (ERRegion* region : regions_) region->deleteLater();
  regions_.clear();
  // Keeps the division below from a zero divisor, and from a result of 0 channels with more than
  // 16 zones. The column then has no regions.
  if (layout.zones < 1 || layout.zones > kTapsPerUnit) return;
  // Four zones give 4 channels each, so the regions start at channels 0, 4, 8 and 12.
  const int32_t taps = kTapsPerUnit / layout.zones;
  for (int32_t i = 0; i < layout.zones; ++i) {
    auto* region = new ERRegion(int16_t(i * taps), taps, inputNormalizer_, this, hostGateway_, mixerGateway_, this,
                                regionContainer_);
    regions_.push_back(region);
    regionLayout_->addWidget(region);
    // The settings may have changed since the column was made, so a new region takes the stored
    // ones.
    region->ApplyShowSettings(show_.graphs, show_.channels, show_.delays);
    // A child added to a parent that is already visible starts hidden, so it has to be shown
    // explicitly.
    region->show();
    NotifyPageSubscriber(nullptr);
  }
}

}  // namespace msgkit
