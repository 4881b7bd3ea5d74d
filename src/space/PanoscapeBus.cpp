// PanoscapeBus.cpp — the page of one Panoscape bus: construction, layout, display bits, map B visibility and saved state.
#include "space/PanoscapeBus.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvSplitter.h"
#include "space/IPanoscapeSceneHost.h"
#include "space/PanoscapeBusIcons.h"
#include "space/PanoscapeGraphicsScene.h"
#include "space/PanoscapeGraphicsView.h"
#include "space/PanoscapeGridSpacing.h"
#include "space/TrajectoryEditorWidget.h"
#include "space/TrajectoryTransportButton.h"
#include "space/WatchSelectedItemIDFrame.h"
#include "util/DisplayNormalizerForCategory.h"
#include "util/ValueNormalizerFactory.h"
#include "widgets/AxisLabelsWidget.h"
#include "widgets/BorderLayout.h"
#include "widgets/OrvChooserWidget.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "widgets/OrvPageLabelToggleButtonWidget.h"
#include "widgets/OrvPageView.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "widgets/OrvWidgetGroups.h"
#include "widgets/SelectWatcherTextWidget.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>

namespace msgkit {
namespace {

// Builds and runs the page of one bus: two map scenes with their views, a row of tools and
// transport controls, a settings panel and a trajectory editor. Most controls are bound to a base
// address plus an offset that follows the bus index of the page. The constructor makes the scenes
// first, then the widgets that take them, then the connections, and last the calls that set a
// first state. Afterwards changes come in through Qt signals, the watcher on map B and
// SetDisplayBits, which decides what is visible. SaveState and RestoreState carry the editor
// modes, the splitter and the view layout.
QString TrBus(const char* text) { return QCoreApplication::translate("PanoscapeBus", text); }

// Below this the map cannot be edited; the page scrolls instead of squeezing it.
constexpr int kMinimumMapViewHeight = 150;

// A negative margin or spacing leaves that value as the style sets it: (row, 3, -1) gives margins
// of 3 on all four sides and keeps the default spacing.
void SetMargins(QLayout* layout, int margin, int spacing) {
  if (margin >= 0) layout->setContentsMargins(margin, margin, margin, margin);
  if (spacing >= 0) layout->setSpacing(spacing);
}

struct ToolSpec {
  const char* text;
  const char* toolTip;
  BusIcon icon;
};
// The row number is the button's index in toolButtons_, and kEditModeRecord is used as such an
// index, so the order here must agree with the edit mode constants. The texts stay untranslated in
// the table and go through TrBus when BuildToolRow makes the buttons.
constexpr ToolSpec kToolSpecs[kPanoscapeBusToolButtons] = {
    {"Select", "Select objects", BusIcon::kSelect},
    {"Add Speaker Nodes", "Add Speaker Nodes", BusIcon::kSpeakerNode},
    {"Add Virtual Nodes", "Add Virtual Nodes", BusIcon::kVirtualNode},
    {"Add Derived Nodes", "Add Derived Nodes", BusIcon::kDerivedNode},
    {"Add Silent Nodes", "Add Silent Nodes", BusIcon::kSilentNode},
    {"Add Trisets", "Add Trisets", BusIcon::kTrisets},
    {"Test", "Test", BusIcon::kTest},
    {"Record", "Record", BusIcon::kRecord},
};

// One playback detail: its label, address (the bus index goes in the last used
// component), value normalizer category and display normalizer category.
struct DetailSpec {
  const char* label;
  ControlPointAddress address;
  // Goes to ValueNormalizerOfCategory; the -1 of the Pan row has no case there and takes the
  // default.
  int32_t valueCategory;
  int32_t displayCategory;  // 0: none
  float dragScale;          // 0: the text widget's default
  // True makes BuildSettingsPanel create a SetTextWidget in place of an OrvTextWidget; it is set
  // for the two rows whose address begins with kSet.
  bool setKind;
};
using namespace component;
// The row number is the index GetDetail takes and also decides the place in the settings grid. The
// table must have GetNumDetails() rows: the compiler accepts fewer, but would fill the rest with
// null labels and zero categories.
const DetailSpec kDetailSpecs[PanoscapeBus::GetNumDetails()] = {
    {"Scale X", ControlPointAddress(kBus, kTrajectory, kScale, kX), 14, 0, 1000000.0f, false},
    {"Scale Y", ControlPointAddress(kBus, kTrajectory, kScale, kY), 14, 0, 1000000.0f, false},
    {"Offset X", ControlPointAddress(kBus, kTrajectory, kOffset, kX), 14, 0, 100000.0f, false},
    {"Offset Y", ControlPointAddress(kBus, kTrajectory, kOffset, kY), 14, 0, 100000.0f, false},
    {"Divergence", ControlPointAddress(kBus, kTrajectory, kDivergence), 15, 15, 0.0f, false},
    {"Level", ControlPointAddress(kBus, kTrajectory, kLevel), 15, 45, 0.0f, false},
    {"Pan", ControlPointAddress(kBus, kTrajectory, kPan), -1, 32, 0.0f, false},
    {"Rate", ControlPointAddress(kBus, kTrajectory, kRate), 8, 8, 10000.0f, false},
    {"Rotation", ControlPointAddress(kBus, kTrajectory, kRotation), 9, 9, 10000.0f, false},
    {"Repetitions", ControlPointAddress(kSet, kBus, kTrajectory, kRepetitions), 27, 27, 10000.0f, true},
    {"Position", ControlPointAddress(kSet, kBus, kTrajectory, kPositionPercent), 15, 15, 0.0f, true},
};

// A number without a case silently gets the pan normalizer, so a new value category in
// kDetailSpecs needs its own case here as well.
ControlPointValueNormalizerRef ValueNormalizerOfCategory(int32_t category) {
  switch (category) {
    case 8: return GetCategory8Normalizer();
    case 9: return GetCategory9Normalizer();
    case 14: return GetCategory14Normalizer();
    case 15: return GetCategory15Normalizer(false);
    case 27: return GetCategory27Normalizer();
    default: return GetPanNormalizer();
  }
}

// The offset that puts the page's bus index into the first free component of `address`.
ControlPointAddress BusOffsetFor(const ControlPointAddress& address) {
  ControlPointAddress offset;
  uint32_t used = 0;
  while (used < ControlPointAddress::kNumComponents && address.GetComponent(used) != 0) ++used;
  // Counts the leading nonzero components and sets the next one. The Level address (kBus,
  // kTrajectory, kLevel) has three, so its offset is (0, 0, 0, 1); Scale X has four, so its offset
  // is (0, 0, 0, 0, 1). The address must therefore leave a component free after its last used one.
  offset.SetComponent(used, 1);
  return offset;
}

// A template because the widgets and the map B watcher share the two setters by name. Offset slot
// 0 is the one that follows the bus on this page; CreateCell adds slot 1 for the output.
template <typename Widget>
void BindToBus(Widget* widget, const ControlPointAddress& address) {
  widget->SetBaseAddress(address);
  widget->SetOffsetAddress(0, BusOffsetFor(address));
}

// Sets no icon: the caller does that through SetButtonIcon, which also enters the button in the
// list that is redrawn when the colour scheme changes.
QToolButton* MakeIconToolButton(const QString& text, const QString& toolTip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(toolTip);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  return button;
}

}  // namespace

// The automation gateway goes to the IAutomationSubscriber base, from which GetAutomation reads it
// back for the choosers and the editor. The body depends on its order: the views need the scenes,
// the tool row needs the first view, and the transport controls need parts of the tool row. Moving
// a Build call up would hand null or unset pointers to the widgets it creates.
PanoscapeBus::PanoscapeBus(IPanoscapeSceneHost* host, IAutomationUpdateGateway* automation,
                           IControlPointValueUpdateGateway* watcherGateway,
                           IControlPointValueUpdateGateway* stripGateway, IPageController* pageSource,
                           const ConfigRef& configuration, QWidget* parent)
    : OrvIndexedPageStrip(ControlPointAddress(component::kPanoscape, component::kBus, component::kSelect), 0,
                          watcherGateway, stripGateway, pageSource, parent),
      IAutomationSubscriber(automation),
      host_(host),
      configuration_(configuration) {
  for (int32_t slot = 0; slot < 2; ++slot) {
    auto* scene = new PanoscapeGraphicsScene(slot == 0 ? kMapSlotA : kMapSlotB, host_, automation, stripGateway_, this);
    // The third component takes the bus index, directly after the two of the base address below;
    // BusOffsetFor would give the same offset for an address of two components.
    scene->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
    scene->SetBaseAddress(ControlPointAddress(component::kBus, component::kPosition));
    scene->SetPageSource(OrvPageStrip::pageSource_);
    scenes_[size_t(slot)] = scene;
  }
  // Map B is watched by the page itself because its value decides whether the second view is shown
  // at all. The address is the one the Panoscape B chooser is bound to, so a choice made there
  // arrives in ControlPointValueUpdated.
  mapBWatcher_ = std::make_unique<ProxySingleAddressSubscriber>(this, stripGateway_, OrvPageStrip::pageSource_,
                                                                kInactiveBitArchivable);
  BindToBus(mapBWatcher_.get(), ControlPointAddress(component::kBus, component::kPanoscape, component::kB));

  // The page: the splitter; its upper pane the maps and controls, its lower the editor.
  // The upper pane scrolls: its rows of controls are wider and taller than the window's
  // default size, and without scrolling they would widen the window and squeeze the map.
  auto* pageLayout = new QVBoxLayout(this);
  splitter_ = new OrvSplitter(Qt::Vertical, this);
  pageLayout->addWidget(splitter_);
  upperScroll_ = new QScrollArea(splitter_);
  upperScroll_->setFrameShape(QFrame::NoFrame);
  // Lets the content grow with the pane; otherwise it would stay at its own preferred size and
  // leave the extra room empty. Scroll bars appear only once the pane is smaller than the
  // content's minimum.
  upperScroll_->setWidgetResizable(true);
  auto* upper = new OrvWidgetFrame(TrBus("Trajectory Control Points"), upperScroll_);
  auto* upperLayout = new QHBoxLayout(upper);
  SetMargins(upperLayout, 2, 0);
  auto* label = CreatePageLabelButton(upper, false, -1);
  pageLabelButton_ = label;
  label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
  upperLayout->addWidget(label);
  auto* content = new QWidget(upper);
  upperLayout->addWidget(content, 10);
  auto* contentLayout = new QVBoxLayout(content);
  cellArea_ = new QWidget(content);
  cellArea_->setObjectName(QStringLiteral("cells"));
  auto* cellLayout = new QHBoxLayout(cellArea_);
  SetMargins(cellLayout, 0, -1);
  contentLayout->addWidget(cellArea_);
  SetPageWidget(cellArea_, cellLayout);
  auto* group = new OrvWidgetGroup(content);
  // The cast is unchecked and relies on CreatePageLabelButton returning this widget type. If that
  // function ever returns another type, this line still compiles but is undefined behaviour.
  static_cast<OrvPageLabelToggleButtonWidget*>(label)->SetWidgetGroup(group);
  contentLayout->addWidget(group);
  // Takes up the spare height while the maps are hidden. SetDisplayBits shows it exactly when the
  // map bit is off, so the remaining controls stay together at the top.
  filler_ = new QWidget(content);
  contentLayout->addWidget(filler_, 10);

  auto* groupLayout = new QVBoxLayout(group);
  auto* viewsRow = new QHBoxLayout();
  for (int32_t slot = 0; slot < 2; ++slot) {
    auto* view = new PanoscapeGraphicsView(scenes_[size_t(slot)], group);
    view->setMinimumHeight(kMinimumMapViewHeight);
    // With Ignored the size of the scene has no say in the layout: the two views share the room
    // the row gets, and the minimum height set above is the only floor.
    view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    scenes_[size_t(slot)]->SetView(view);
    viewsRow->addWidget(view);
    views_[size_t(slot)] = view;
  }
  // Each view is the other's master, so both must exist before either link is made, which is why
  // this stands after the loop. The zoom buttons and SaveState address only the first view.
  views_[0]->SetMasterView(views_[1]);
  views_[1]->SetMasterView(views_[0]);
  groupLayout->addLayout(viewsRow, 10);
  BuildToolRow(group, groupLayout);
  BuildSettingsPanel(group, groupLayout);
  // Done once the content has its layout, because a scroll area does not show a widget whose
  // layout is added later.
  upperScroll_->setWidget(upper);
  splitter_->addWidget(upperScroll_);
  // The editor's tool row is wider than the default window too.
  editorScroll_ = new QScrollArea(splitter_);
  editorScroll_->setFrameShape(QFrame::NoFrame);
  editorScroll_->setWidgetResizable(true);
  editorScroll_->setWidget(BuildEditorArea());
  splitter_->addWidget(editorScroll_);
  // Neither pane collapses to nothing under the handle; the Display menu hides the editor.
  splitter_->setCollapsible(0, false);
  splitter_->setCollapsible(1, false);
  // Extra height from a larger window goes to the upper pane, while the editor keeps the height it
  // has.
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 0);
  // From here on every part exists. ConnectParts uses the views, the editor and both mode boxes,
  // and the calls after it bring the new widgets to a first state; ApplySchemeColors, for one,
  // uses positionText_ and both axis label strips.
  ConnectParts();
  ApplySchemeColors();
  UpdateMousePositionDisplay(Point(kOffScenePointCoordinate, kOffScenePointCoordinate));
  ZoomFactorChanged();
  UpdateButtonsStatus();
  UpdateRecallOnRecordState();
  TrajectoryEditorFocusStateChanged();
}

// The watcher goes before the views, since an update for map B would end in
// UpdatePanoscapesVisible, which uses both views and both scenes. The timer is stopped before the
// parts go as well. The loops take the pointers by reference, so the members themselves become
// null and do not keep pointing at deleted objects.
PanoscapeBus::~PanoscapeBus() {
  mapBWatcher_.reset();
  blinkTimer_.stop();
  // Scenes first: their items and subscriptions must go while the gateways still serve them.
  for (PanoscapeGraphicsView*& view : views_) {
    // Deleting a child takes it out of its Qt parent, so the later teardown of the parent widgets
    // does not delete the view a second time.
    delete view;
    view = nullptr;
  }
  for (PanoscapeGraphicsScene*& scene : scenes_) {
    delete scene;
    scene = nullptr;
  }
}

// Places, from left to right, the mouse readout, the edit tools, the zoom buttons and the
// transport controls, with stretches between them. BuildTransport is called last because it takes
// over the record button made in the loop here and copies the font of the mouse readout.
void PanoscapeBus::BuildToolRow(QWidget* group, QBoxLayout* groupLayout) {
  toolRow_ = new QWidget(group);
  auto* row = new QHBoxLayout(toolRow_);
  SetMargins(row, 3, -1);

  mouseFrame_ = NewSunkenPanelFrame(toolRow_);
  auto* mouseLayout = new QHBoxLayout(mouseFrame_);
  SetMargins(mouseLayout, 2, 0);
  mouseLabel_ = new QLabel(mouseFrame_);
  SetWidgetFontPixelSize(mouseLabel_, 16);
  mouseLabel_->setAlignment(Qt::AlignCenter);
  // The width is fixed to that of a long coordinate pair, so the row does not shift as the numbers
  // change under the moving mouse.
  mouseLabel_->setFixedWidth(GetCachedTextWidth(mouseLabel_->fontMetrics(), QStringLiteral("(-888.8,-888.8)")));
  mouseLayout->addWidget(mouseLabel_);
  row->addWidget(mouseFrame_);
  row->addStretch();

  toolsFrame_ = new WatchSelectedItemIDFrame(stripGateway_, OrvPageStrip::pageSource_, toolRow_);
  // This is the address the Panoscape A chooser is bound to, so the frame follows the map chosen
  // for this bus. The transport frame is tied to the trajectory chooser in the same way.
  BindToBus(toolsFrame_, ControlPointAddress(component::kBus, component::kPanoscape, component::kA));
  auto* toolsLayout = new QHBoxLayout(toolsFrame_);
  SetMargins(toolsLayout, 3, -1);
  for (int32_t i = 0; i < kPanoscapeBusToolButtons; ++i) {
    const ToolSpec& spec = kToolSpecs[i];
    QToolButton* button = MakeIconToolButton(TrBus(spec.text), TrBus(spec.toolTip), toolRow_);
    SetButtonIcon(button, uint8_t(spec.icon));
    button->setCheckable(true);
    // Index 0, Select, is the tool that starts out checked.
    button->setChecked(i == 0);
    connect(button, &QToolButton::clicked, this, &PanoscapeBus::ToolButtonClicked);
    toolButtons_[size_t(i)] = button;
    // The record button is created here with the others, so it shares their click handler and
    // index, but it gets no place in this row; BuildTransport puts it beside the play buttons.
    if (i < kEditModeRecord) toolsLayout->addWidget(button);
  }
  row->addWidget(toolsFrame_);
  row->addStretch();

  zoomFrame_ = NewSunkenPanelFrame(toolRow_);
  auto* zoomLayout = new QHBoxLayout(zoomFrame_);
  SetMargins(zoomLayout, 3, -1);
  const char* zoomTexts[3] = {"Zoom In", "Zoom Default", "Zoom Out"};
  const BusIcon zoomIcons[3] = {BusIcon::kZoomIn, BusIcon::kZoomDefault, BusIcon::kZoomOut};
  for (int32_t i = 0; i < 3; ++i) {
    zoomButtons_[size_t(i)] = MakeIconToolButton(TrBus(zoomTexts[i]), TrBus(zoomTexts[i]), zoomFrame_);
    SetButtonIcon(zoomButtons_[size_t(i)], uint8_t(zoomIcons[i]));
    zoomLayout->addWidget(zoomButtons_[size_t(i)]);
  }
  connect(zoomButtons_[0], &QToolButton::clicked, views_[0], &PanoscapeGraphicsView::ZoomIn);
  connect(zoomButtons_[1], &QToolButton::clicked, views_[0], &PanoscapeGraphicsView::ZoomDefault);
  connect(zoomButtons_[2], &QToolButton::clicked, views_[0], &PanoscapeGraphicsView::ZoomOut);
  row->addWidget(zoomFrame_);
  row->addStretch();

  BuildTransport();
  row->addWidget(transportFrame_);
  groupLayout->addWidget(toolRow_);
}

// Reads toolRow_, mouseLabel_ and the record entry of toolButtons_, so BuildToolRow has to fill
// those first. The finished frame is not placed here; the caller adds it to the row.
void PanoscapeBus::BuildTransport() {
  transportFrame_ = new WatchSelectedItemIDFrame(stripGateway_, OrvPageStrip::pageSource_, toolRow_);
  BindToBus(transportFrame_, ControlPointAddress(component::kBus, component::kTrajectory, component::kID));
  auto* layout = new QHBoxLayout(transportFrame_);
  SetMargins(layout, 3, -1);

  positionText_ = new TrajectoryPositionTextWidget(scenes_[0], stripGateway_, OrvPageStrip::pageSource_, transportFrame_);
  BindToBus(positionText_, ControlPointAddress(component::kBus, component::kTrajectory, component::kPositionPercent));
  positionText_->SetDisplayFlags(0);
  positionText_->SetDisplayFont(mouseLabel_->font());
  // Sizes the field for a long time text, so that its neighbours stay in place while the position
  // runs.
  positionText_->SetFixedSizingText(QStringLiteral("999999ms"));
  layout->addWidget(positionText_);

  const char* texts[3] = {"Play Trajectory", "Pause Trajectory", "Stop Trajectory"};
  const BusIcon icons[3] = {BusIcon::kPlay, BusIcon::kPause, BusIcon::kStop};
  for (int32_t kind = 0; kind < 3; ++kind) {
    auto* button = new TrajectoryTransportButton(kind, stripGateway_, OrvPageStrip::pageSource_, transportFrame_);
    // All three buttons are bound to the same address, the repetitions of the trajectory. Only
    // `kind` tells them apart: 0 is play, 1 is pause and 2 is stop, which is also the index for
    // GetTransportButton.
    BindToBus(button, ControlPointAddress(component::kBus, component::kTrajectory, component::kRepetitions));
    button->setText(TrBus(texts[kind]));
    button->setToolTip(TrBus(texts[kind]));
    SetButtonIcon(button, uint8_t(icons[kind]));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    transport_[size_t(kind)] = button;
    layout->addWidget(button);
  }
  layout->addSpacing(10);
  QToolButton* record = toolButtons_[size_t(kEditModeRecord)];
  // Until now the button was a child of the tool row. As a child of the transport frame it is
  // hidden and shown together with the other transport controls.
  record->setParent(transportFrame_);
  layout->addWidget(record);

  // Page 0 is the duration and page 1 the recall controls, so the two take turns in one place.
  recordPane_ = new QStackedWidget(transportFrame_);
  durationLabel_ = new QLabel(recordPane_);
  SetWidgetFontPixelSize(durationLabel_, 16);
  durationLabel_->setAlignment(Qt::AlignCenter);
  recordPane_->addWidget(durationLabel_);
  recallFrame_ = NewSunkenPanelFrame(recordPane_);
  auto* recallLayout = new QHBoxLayout(recallFrame_);
  SetMargins(recallLayout, 2, 0);
  autoBox_ = new QCheckBox(TrBus("&Auto"), recallFrame_);
  connect(autoBox_, &QCheckBox::toggled, this, &PanoscapeBus::UpdateRecallOnRecordState);
  recallLayout->addWidget(autoBox_);
  auto* cueLabel = new QLabel(TrBus("&Cue:"), recallFrame_);
  cueField_ = new OrvLineEdit(QStringLiteral("888"), QStringLiteral("888"), recallFrame_);
  MakeWidgetBackgroundSolid(cueField_);
  cueField_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The ampersand in the label works as a shortcut only through the buddy: it moves the focus to
  // the cue field.
  cueLabel->setBuddy(cueField_);
  connect(cueField_, &OrvLineEdit::TextUpdated, this, [this](const QString&) { UpdateRecallOnRecordState(); });
  recallLayout->addWidget(cueLabel);
  recallLayout->addWidget(cueField_);
  recordPane_->addWidget(recallFrame_);
  // The wider of the two pages sets the width, so switching between them does not move the buttons
  // beside the pane: a recall frame of 90 pixels and a duration text of 70 give 90. The height is
  // taken from the record button to keep the row even.
  const int width = std::max(recallFrame_->minimumSizeHint().width(),
                             GetCachedTextWidth(durationLabel_->fontMetrics(), QStringLiteral("55555ms")));
  recordPane_->setFixedSize(width, record->minimumSizeHint().height());
  layout->addWidget(recordPane_);

  hold_ = new OrvToggleButtonWidget(TrBus("Hold"), stripGateway_, OrvPageStrip::pageSource_, transportFrame_);
  BindToBus(hold_, ControlPointAddress(component::kBus, component::kTrajectory, component::kHold));
  isolate_ = new OrvToggleButtonWidget(TrBus("Isolate"), stripGateway_, OrvPageStrip::pageSource_, transportFrame_);
  BindToBus(isolate_, ControlPointAddress(component::kBus, component::kTrajectory, component::kIsolate));
  isolate_->SetNormalizer(GetIsolateNormalizer());
  for (OrvToggleButtonWidget* toggle : {hold_, isolate_}) {
    toggle->SetStateColors(QColor(Qt::yellow), GetDefaultButtonColor());
    // The toggles fill the height of the row but do not add to it.
    toggle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    layout->addWidget(toggle);
  }
}

// Puts the three choosers on the left and the table of playback details on the right. The details
// frame has its own display bit, so it can be hidden while the choosers stay; hiding the panel
// hides both.
void PanoscapeBus::BuildSettingsPanel(QWidget* group, QBoxLayout* groupLayout) {
  settingsPanel_ = new QWidget(group);
  settingsPanel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  auto* panelLayout = new QHBoxLayout(settingsPanel_);

  chooserFrame_ = NewSunkenPanelFrame(settingsPanel_);
  auto* chooserLayout = new QGridLayout(chooserFrame_);
  SetMargins(chooserLayout, 3, 2);
  const QString none = TrBus("None");
  trajectoryMenuButton_ = new QPushButton(TrBus("Trajectory"), chooserFrame_);
  trajectoryChooser_ = new OrvChooserWidget(String("default/traj/*"), GetAutomation(), stripGateway_, OrvPageStrip::pageSource_,
                                            &none, chooserFrame_);
  BindToBus(trajectoryChooser_, ControlPointAddress(component::kBus, component::kTrajectory, component::kID));
  chooserLayout->addWidget(trajectoryMenuButton_, 0, 0);
  chooserLayout->addWidget(trajectoryChooser_, 0, 1);
  for (int32_t slot = 0; slot < 2; ++slot) {
    auto* button = new QPushButton(TrBus(slot == 0 ? "Panoscape A" : "Panoscape B"), chooserFrame_);
    auto* chooser = new OrvChooserWidget(String("default/maps/*"), GetAutomation(), stripGateway_, OrvPageStrip::pageSource_, &none,
                                         chooserFrame_);
    BindToBus(chooser, ControlPointAddress(component::kBus, component::kPanoscape,
                                           slot == 0 ? component::kA : component::kB));
    // Row 0 belongs to the trajectory, so map slots 0 and 1 take rows 1 and 2.
    chooserLayout->addWidget(button, slot + 1, 0);
    chooserLayout->addWidget(chooser, slot + 1, 1);
    mapMenuButtons_[size_t(slot)] = button;
    mapChoosers_[size_t(slot)] = chooser;
  }
  panelLayout->addWidget(chooserFrame_);

  detailsFrame_ = NewSunkenPanelFrame(settingsPanel_);
  auto* detailsLayout = new QGridLayout(detailsFrame_);
  SetMargins(detailsLayout, 3, 5);
  for (int32_t i = 0; i < GetNumDetails(); ++i) {
    const DetailSpec& spec = kDetailSpecs[i];
    OrvTextWidget* widget = spec.setKind ? new SetTextWidget(stripGateway_, OrvPageStrip::pageSource_, detailsFrame_)
                                         : new OrvTextWidget(stripGateway_, OrvPageStrip::pageSource_, detailsFrame_);
    BindToBus(widget, spec.address);
    widget->SetNormalizer(ValueNormalizerOfCategory(spec.valueCategory));
    // Category 0, used by the Scale and Offset rows, leaves the widget's own display normalizer in
    // place.
    if (spec.displayCategory > 0) {
      widget->SetDisplayNormalizer(GetDisplayNormalizerForCategory(spec.displayCategory, 0, false));
    }
    if (spec.dragScale > 0.0f) widget->SetDragPixelsPerRange(spec.dragScale);
    widget->setMinimumWidth(GetCachedTextWidth(widget->fontMetrics(), QStringLiteral("999.999")) + 10);
    auto* text = new QLabel(TrBus(spec.label), detailsFrame_);
    // Four details make a row, each using two columns. Pan has index 6, so its label goes to row
    // 1, column 4 and its field to column 5.
    detailsLayout->addWidget(text, i / 4, (i % 4) * 2);
    detailsLayout->addWidget(widget, i / 4, (i % 4) * 2 + 1);
    details_[size_t(i)] = widget;
  }
  panelLayout->addWidget(detailsFrame_, 10);
  groupLayout->addWidget(settingsPanel_);
}

// The frame is created as a child of editorScroll_, so that must exist before the call. The result
// is returned for the constructor to install in the scroll area.
QWidget* PanoscapeBus::BuildEditorArea() {
  editorArea_ = new BlueSquareFrame(editorScroll_);
  editorArea_->setFrameShape(QFrame::Box);
  auto* areaLayout = new QVBoxLayout(editorArea_);
  SetMargins(areaLayout, 5, -1);
  auto* plot = new QFrame(editorArea_);
  auto* border = new BorderLayout(plot, 0, 0);
  editor_ = new TrajectoryEditorWidget(GetAutomation(), stripGateway_, OrvPageStrip::pageSource_, plot);
  // The editor comes first because each strip takes it in its constructor as the source of its
  // labels.
  axisLabels_[0] = new AxisLabelsWidget(editor_, true, 0, plot);
  axisLabels_[1] = new AxisLabelsWidget(editor_, false, 1, plot);
  for (AxisLabelsWidget* labels : axisLabels_) {
    labels->setAutoFillBackground(true);  // in the base colour, ApplySchemeColors
    connect(labels, &AxisLabelsWidget::Clicked, editor_, &TrajectoryEditorWidget::GrabFocus);
  }
  border->AddWidget(axisLabels_[0], BorderLayout::kTop);
  border->AddWidget(axisLabels_[1], BorderLayout::kLeft);
  border->AddWidget(editor_, BorderLayout::kCenter);
  areaLayout->addWidget(plot, 1);

  auto* tools = new QHBoxLayout();
  viewModeBox_ = new OrvComboBox(editorArea_);
  // The item's position in the box is the mode number itself: it is passed to the editor when the
  // user picks an entry, and SaveState stores the editor's mode as a number. Reordering the modes
  // would change the meaning of saved states. The edit mode box below works the same way.
  for (int mode = 0; mode < 3; ++mode) {
    viewModeBox_->addItem(TrBus("Show") + QLatin1Char(' ') + TrajectoryEditorWidget::GetViewModeName(mode, true));
  }
  MakeWidgetBackgroundSolid(viewModeBox_);
  tools->addWidget(viewModeBox_);
  tools->addSpacing(10);
  const char* tips[7] = {"Scroll to Start", "Scroll Left", "Scroll Right", "Scroll to End",
                         "Zoom In", "Zoom to Fit", "Zoom Out"};
  const BusIcon icons[7] = {BusIcon::kScrollToStart, BusIcon::kScrollLeft, BusIcon::kScrollRight,
                            BusIcon::kScrollToEnd, BusIcon::kEditorZoomIn, BusIcon::kEditorZoomFit,
                            BusIcon::kEditorZoomOut};
  // Runs parallel to `tips` and `icons`: entry i of all three describes one button, and i is also
  // the index for GetEditorButton. A new button needs an entry in each array and a larger count in
  // the loop and in the getter.
  void (TrajectoryEditorWidget::*slots[7])() = {
      &TrajectoryEditorWidget::MoveDisplayToStart, &TrajectoryEditorWidget::MoveDisplayBackward,
      &TrajectoryEditorWidget::MoveDisplayForward,  &TrajectoryEditorWidget::MoveDisplayToEnd,
      &TrajectoryEditorWidget::ZoomDisplayIn,       &TrajectoryEditorWidget::ZoomDisplayAll,
      &TrajectoryEditorWidget::ZoomDisplayOut};
  for (int32_t i = 0; i < 7; ++i) {
    auto* button = new QPushButton(editorArea_);
    SetButtonIcon(button, uint8_t(icons[i]));
    button->setToolTip(TrBus(tips[i]));
    connect(button, &QPushButton::clicked, editor_, slots[i]);
    tools->addWidget(button);
    editorButtons_[size_t(i)] = button;
  }
  tools->addSpacing(10);
  editModeBox_ = new OrvComboBox(editorArea_);
  for (int mode = 0; mode < 3; ++mode) editModeBox_->addItem(TrajectoryEditorWidget::GetEditModeName(mode));
  MakeWidgetBackgroundSolid(editModeBox_);
  tools->addWidget(editModeBox_);
  tools->addStretch();
  areaLayout->addLayout(tools);
  TrajectoryEditorWidgetScrollBar* bar = editor_->CreateScrollBar(editorArea_);
  areaLayout->addWidget(bar);
  return editorArea_;
}

// Must run once only, after all parts are built. Qt keeps duplicate connections, so a second run
// would make every slot fire twice, and TogglePlayPause would be called twice for one signal.
void PanoscapeBus::ConnectParts() {
  for (PanoscapeGraphicsScene* scene : scenes_) {
    connect(scene, &PanoscapeGraphicsScene::TrajectoryDurationChanged, this, &PanoscapeBus::TrajectoryDurationChanged);
    connect(scene, &PanoscapeGraphicsScene::TogglePlayPause, this, &PanoscapeBus::TogglePlayPause);
    connect(scene, &PanoscapeGraphicsScene::StopTrajectoryPlayback, this, &PanoscapeBus::StopTrajectoryPlayback);
    connect(scene, &PanoscapeGraphicsScene::SceneMouseMoved, this, &PanoscapeBus::UpdateMousePositionDisplay);
    // Direct connections run in the order they were made, so RecallOnRecord runs before the call
    // to UpdateRecallOnRecordState connected below.
    connect(scene, &PanoscapeGraphicsScene::TrajectoryRecordingBegins, this, &PanoscapeBus::RecallOnRecord);
    // The duration takes the recall pane's place at once, not only when the duration first
    // changes: a recording that begins within the microsecond reports 0 ms, as before.
    connect(scene, &PanoscapeGraphicsScene::TrajectoryRecordingBegins, this, &PanoscapeBus::UpdateRecallOnRecordState);
    // A loaded map tells its editability; the chooser menus report the other changes.
    connect(scene, &PanoscapeGraphicsScene::PanoscapeLoaded, this, &PanoscapeBus::UpdateButtonsStatus);
  }
  connect(&blinkTimer_, &QTimer::timeout, this, &PanoscapeBus::RecordBlinky);
  // The splitter, the views, the editor layout and both mode boxes each ask for an upload of the
  // window state when they change. These are the parts SaveState writes; a further saved value
  // needs a connection like this, or a change to it alone would not request an upload.
  connect(splitter_, &QSplitter::splitterMoved, this, &PanoscapeBus::RequestDelayedWindowStateUpload);
  for (PanoscapeGraphicsView* view : views_) {
    for (QScrollBar* bar : {view->horizontalScrollBar(), view->verticalScrollBar()}) {
      connect(bar, &QScrollBar::valueChanged, this, &PanoscapeBus::RequestDelayedWindowStateUpload);
    }
    connect(view, &PanoscapeGraphicsView::ZoomFactorChanged, this, &PanoscapeBus::RequestDelayedWindowStateUpload);
    connect(view, &PanoscapeGraphicsView::ZoomFactorChanged, this, &PanoscapeBus::ZoomFactorChanged);
    connect(view, &PanoscapeGraphicsView::MouseLeftSceneView, this, &PanoscapeBus::MouseLeftSceneView);
  }
  connect(editor_, &TrajectoryEditorWidget::LayoutChanged, this, &PanoscapeBus::RequestDelayedWindowStateUpload);
  connect(editor_, &TrajectoryEditorWidget::TrajectoryDurationChanged, this,
          &PanoscapeBus::UpdateTrajectoryEditorButtons);
  connect(editor_, &TrajectoryEditorWidget::HorizontalAxisChanged, this, &PanoscapeBus::UpdateTrajectoryEditorButtons);
  // The node selection is linked in both directions, between the editor and the first scene only.
  // The two setters must not signal again for a selection that has not changed, or they would call
  // each other without end.
  connect(editor_, &TrajectoryEditorWidget::NodeSelectionChanged, scenes_[0],
          &PanoscapeGraphicsScene::SetSelectedTrajectoryNodes);
  connect(scenes_[0], &PanoscapeGraphicsScene::TrajectoryNodeSelectionChanged, editor_,
          &TrajectoryEditorWidget::SetSelectedNodes);
  connect(editor_, &TrajectoryEditorWidget::FocusStateChanged, this, &PanoscapeBus::TrajectoryEditorFocusStateChanged);
  connect(editor_, &TrajectoryEditorWidget::TogglePlayPause, this, &PanoscapeBus::TogglePlayPause);
  connect(editor_, &TrajectoryEditorWidget::StopTrajectoryPlayback, this, &PanoscapeBus::StopTrajectoryPlayback);
  // `activated` fires only when the user picks an entry, not on setCurrentIndex, which is why
  // RestoreState calls the editor itself. This connection must stay ahead of the next one: the
  // strip has to measure its labels after the editor has changed its mode.
  connect(viewModeBox_, &QComboBox::activated, editor_, &TrajectoryEditorWidget::SetViewModeInt);
  // Each view mode has its own widest value label: the strip measures again.
  connect(viewModeBox_, &QComboBox::activated, axisLabels_[1], [this] { axisLabels_[1]->SetLabelProvider(editor_); });
  connect(viewModeBox_, &QComboBox::activated, this, &PanoscapeBus::UpdateTrajectoryEditorButtons);
  connect(viewModeBox_, &QComboBox::activated, this, &PanoscapeBus::RequestDelayedWindowStateUpload);
  connect(editModeBox_, &QComboBox::activated, editor_, &TrajectoryEditorWidget::SetEditModeInt);
  connect(editModeBox_, &QComboBox::activated, this, &PanoscapeBus::RequestDelayedWindowStateUpload);
}

void PanoscapeBus::InitializeStrip() {}

// Remembers the button with its icon number besides drawing it, so that ApplySchemeColors can draw
// it again. The list holds plain pointers, so a button entered here has to live as long as the
// page can still receive palette changes.
void PanoscapeBus::SetButtonIcon(QAbstractButton* button, uint8_t icon) {
  iconButtons_.emplace_back(button, icon);
  button->setIcon(GetBusIcon(BusIcon(icon), darkIcons_));
}

// Text and background colours are set on each call, since a palette can change without a switch
// between light and dark. The constructor calls this after the Build methods because it uses
// widgets they create.
void PanoscapeBus::ApplySchemeColors() {
  const bool dark = IsDarkColorSchemeEnabled() != 0;
  positionText_->SetExplicitColor(dark ? QColor(0, 125, 0) : QColor(Qt::green));
  for (AxisLabelsWidget* labels : axisLabels_) {
    QPalette palette;  // the scheme's; only the background is the base colour
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Base));
    labels->setPalette(palette);
  }
  // Icons differ only between dark and light, so redrawing stops here if that has not changed.
  // Buttons built before the first call were drawn with the initial value of darkIcons_ and are
  // corrected below if the scheme differs.
  if (dark == darkIcons_) return;
  darkIcons_ = dark;
  for (const auto& [button, icon] : iconButtons_) button->setIcon(GetBusIcon(BusIcon(icon), dark));
}

// ApplySchemeColors sets palettes on child widgets only, so it does not send this page another
// PaletteChange and the handler does not call itself again.
void PanoscapeBus::changeEvent(QEvent* event) {
  OrvIndexedPageStrip::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
    ApplySchemeColors();
  }
}

IAutomationUpdateGateway* PanoscapeBus::GetAutomation() const { return IAutomationSubscriber::GetGateway(); }

// An index outside the table gives null, so callers must check the result. The four getters that
// follow keep the same rule with their own upper limits.
QToolButton* PanoscapeBus::GetToolButton(int32_t index) const {
  return index >= 0 && index < kPanoscapeBusToolButtons ? toolButtons_[size_t(index)] : nullptr;
}

QToolButton* PanoscapeBus::GetZoomButton(int32_t index) const {
  return index >= 0 && index < 3 ? zoomButtons_[size_t(index)] : nullptr;
}

TrajectoryTransportButton* PanoscapeBus::GetTransportButton(int32_t kind) const {
  return kind >= 0 && kind < 3 ? transport_[size_t(kind)] : nullptr;
}

QPushButton* PanoscapeBus::GetEditorButton(int32_t index) const {
  return index >= 0 && index < 7 ? editorButtons_[size_t(index)] : nullptr;
}

OrvTextWidget* PanoscapeBus::GetDetail(int32_t index) const {
  return index >= 0 && index < GetNumDetails() ? details_[size_t(index)] : nullptr;
}

// Gives -1 for a blank page or a negative index. Callers have to test for a negative result and
// not for zero, because 0 is a bus like the others.
int32_t PanoscapeBus::GetShownBus() const {
  const PageIndexOffsets& page = GetBase();
  if (page.BlankFlag() != 0 || page.Primary() < 0) return -1;
  return page.Primary();
}

// ---- Cells ----

QWidget* PanoscapeBus::CreateCell(QWidget* pageWidget) {
  auto* cell = new OrvWidgetGroup(pageWidget);
  auto* layout = new QVBoxLayout(cell);
  auto* select = new OrvPageLabelToggleButtonWidget(component::kOutput, 2, watcherGateway_, this, cell);
  select->setObjectName(QStringLiteral("stripsel"));
  select->SetBaseAddress(ControlPointAddress(component::kOutput, component::kSelect));
  // Uses slot 1, the output of the cell, where the page's own controls use slot 0 for the bus.
  select->SetOffsetAddress(1, ControlPointAddress(0, 0, 1));
  select->SetStateColors(QColor(Qt::green), GetDefaultButtonColor());
  select->SetWidgetGroup(cell);
  connect(select, &OrvPageLabelToggleButtonWidget::PageLabelContextMenuRequested, this,
          &OrvPageStrip::PageLabelContextMenuRequested);
  layout->addWidget(select);
  auto* level = new SelectWatcherTextWidget(stripGateway_, watcherGateway_, this, cell);
  ConfigureSignedValueTextWidget(level, false, 1, "");
  level->SetBaseAddress(ControlPointAddress(component::kBus, component::kOutput, component::kLevel));
  // The level belongs to a pair of bus and output. The bus index goes into the fourth component
  // and the output index into the fifth, so the two do not disturb each other or the three fixed
  // ones.
  level->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
  level->SetOffsetAddress(1, ControlPointAddress(0, 0, 0, 0, 1));
  // The two watchers mirror the two offsets: the first follows the selection of the bus through
  // slot 0, the second the selection of the output through slot 1. A mismatch would tie the level
  // to the selection of another strip.
  level->GetFirstWatcher().WatchAddress(ControlPointAddress(component::kPanoscape, component::kBus, component::kSelect),
                                        0);
  level->GetSecondWatcher().WatchAddress(ControlPointAddress(component::kOutput, component::kSelect), 1);
  level->SetParentBlend(1.0f);
  level->SetDisplayFlags(2);
  layout->addWidget(level);
  return cell;
}

// ---- Display bits, maps shown, configuration ----

void PanoscapeBus::SetDisplayBits(uint32_t bits) {
  // Both scenes get the bits before anything else, because UpdatePanoscapesVisible at the end
  // reads the flags back from the scenes and not from the argument.
  displayBits_ = bits;
  for (PanoscapeGraphicsScene* scene : scenes_) scene->SetDisplayFlags(bits);
  const bool maps = (bits & bus_display_bit::kPanoscapes) != 0;
  toolsFrame_->setVisible(maps);
  zoomFrame_->setVisible(maps);
  filler_->setVisible(!maps);
  transportFrame_->setVisible((bits & bus_display_bit::kTransport) != 0);
  settingsPanel_->setVisible((bits & bus_display_bit::kSettingsPanel) != 0);
  detailsFrame_->setVisible((bits & bus_display_bit::kDetails) != 0);
  const bool editor = (bits & bus_display_bit::kTrajectoryEditor) != 0;
  // Has to be read before setVisible changes it. Room is given only when the pane goes from hidden
  // to shown, so setting the same bits again leaves a handle position chosen by the user alone.
  // isHidden reports the pane's own state, even while the whole page is not on screen.
  const bool editorShown = editor && editorScroll_->isHidden();
  editorScroll_->setVisible(editor);
  if (editorShown) GiveEditorRoom();
  mouseFrame_->setVisible((bits & bus_display_bit::kMouseCoordinates) != 0);
  SetCellsHidden((bits & bus_display_bit::kMatrixRows) == 0);
  UpdatePanoscapesVisible();
}

void PanoscapeBus::GiveEditorRoom() {
  // A pane that was hidden comes back at the size the splitter last gave it, which is
  // nothing when it was hidden from the start: give it a third of the page, at least its
  // own minimum. A saved layout restored later sets its sizes again.
  const int total = splitter_->height() - splitter_->handleWidth();
  // Before the first layout the splitter has no height to share out. The zero timer tries again
  // from the event loop and gives up if the pane has been hidden meanwhile or there is still no
  // height. With `this` as its context the call is dropped if the page is deleted first.
  if (total <= 0) {
    QTimer::singleShot(0, this, [this] {
      if (!editorScroll_->isHidden() && splitter_->height() > 0) GiveEditorRoom();
    });
    return;
  }
  const QList<int> sizes = splitter_->sizes();
  // The tool row can be wider than the pane, so the height of a horizontal scroll bar is added;
  // without it the bar would cover the bottom of the editor.
  const int own = editorArea_->minimumSizeHint().height() + editorScroll_->horizontalScrollBar()->sizeHint().height();
  const int wanted = std::max(own, total / 3);
  // An editor that already has enough height is left as it is. With a total of 600 and an own
  // minimum of 180 the wanted height is max(180, 200) = 200, and the panes get 400 and 200. If the
  // total is less than the wanted height, the upper size is held at 0 and not allowed to go
  // negative.
  if (sizes.size() == 2 && sizes[1] >= wanted) return;
  splitter_->setSizes({std::max(total - wanted, 0), wanted});
}

// The first view depends on the display bit alone. The second also needs a chosen map, meaning an
// int32 value of 0 or more: -1 hides it, and so does a value of another type.
void PanoscapeBus::UpdatePanoscapesVisible() {
  views_[0]->setVisible((scenes_[0]->GetDisplayFlags() & bus_display_bit::kPanoscapes) != 0);
  const ControlPointValue& mapB = mapBWatcher_->GetNormalizedValue();
  const bool mapChosen = mapB.GetType() == kValueTypeInt32 && mapB.GetInt32() >= 0;
  views_[1]->setVisible((scenes_[1]->GetDisplayFlags() & bus_display_bit::kPanoscapes) != 0 && mapChosen);
}

void PanoscapeBus::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  (void)value;
  // Compared with the address the watcher is subscribed to at the moment, not with the base
  // address, because the offset moves it along with the bus shown.
  if (address == mapBWatcher_->GetSubscribedAddress()) UpdatePanoscapesVisible();
}

void PanoscapeBus::AccessPoliciesChanged() { UpdateButtonsStatus(); }

void PanoscapeBus::SetGridSpacings(const PanoscapeGridSpacing& cartesian, const PanoscapeGridSpacing& polar) {
  for (PanoscapeGraphicsScene* scene : scenes_) scene->ApplyGridSpacings(cartesian, polar);
}

void PanoscapeBus::ConfigurationChanged(const ConfigRef& configuration) {
  OrvIndexedPageStrip::ConfigurationChanged(configuration);
  configuration_ = configuration;
  // -1 means that no fixed width is in force and remains so unless the strip is vertical. There
  // the width is that of the index label plus 16: a label of 40 pixels makes the button 56 wide.
  pageLabelWidth_ = -1;
  if (pageLabelButton_ != nullptr && IsVertical()) {
    pageLabelWidth_ = GetIndexLabelWidth(dynamic_cast<const OrvPageView*>(OrvPageStrip::pageSource_)) + 16;
    pageLabelButton_->setFixedWidth(pageLabelWidth_);
  }
}

void PanoscapeBus::showEvent(QShowEvent* event) {
  OrvIndexedPageStrip::showEvent(event);
  // Pairs with hideEvent, which sets the same flag bit on the watcher. A change to one of the two
  // handlers has to be matched in the other, or the bit would no longer follow whether the page is
  // shown.
  mapBWatcher_->ClearFlagBit(1);
}

void PanoscapeBus::hideEvent(QHideEvent* event) {
  OrvIndexedPageStrip::hideEvent(event);
  mapBWatcher_->SetFlagBit(1);
}

// ---- Saved state ----

int32_t PanoscapeBus::SaveState(Message& state) const {
  // The first failed write ends the save with -1, and the fields already added stay in the
  // message, so a caller should discard it on failure. The keys must match those in RestoreState.
  if (state.AppendInt32("pnb_vm", editor_->GetViewMode()) != 0) return -1;
  if (state.AppendInt32("pnb_em", editor_->GetEditMode()) != 0) return -1;
  if (editor_->SaveState(state) != 0) return -1;
  if (splitter_->SaveState(String("pnb_spl"), state) != 0) return -1;
  return views_[0]->SaveState(state);
}

int32_t PanoscapeBus::RestoreState(const Message& state) {
  int32_t viewMode = 0;
  int32_t editMode = 0;
  // A state without this key, or with one that cannot be read, falls back to mode 0, so an empty
  // message still gives a defined layout.
  if (state.ReadInt32(String("pnb_vm"), viewMode) != 0) viewMode = 0;
  if (state.ReadInt32(String("pnb_em"), editMode) != 0) editMode = 0;
  viewModeBox_->setCurrentIndex(viewMode);
  // Setting the box does not signal `activated`, so the steps of the user's path are repeated
  // here: first the editor's mode, then a new measurement of the value labels on the left strip.
  editor_->SetViewModeInt(viewMode);
  axisLabels_[1]->SetLabelProvider(editor_);
  editModeBox_->setCurrentIndex(editMode);
  editor_->SetEditMode(uint32_t(editMode));
  (void)editor_->RestoreState(state);
  (void)splitter_->RestoreState(String("pnb_spl"), state, false);
  // SaveState writes the first view only, and both views are restored from that one record.
  // Failures here and in the two calls above are ignored on purpose of the cast, so the method
  // returns 0 even if a part keeps its present layout.
  for (PanoscapeGraphicsView* view : views_) (void)view->RestoreState(state);
  // Comes last because the view mode and the visible range have just been set, and user changes to
  // either also lead to this call.
  UpdateTrajectoryEditorButtons();
  return 0;
}

}  // namespace msgkit
