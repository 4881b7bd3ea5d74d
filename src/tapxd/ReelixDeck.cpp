// ReelixDeck.cpp — one playback deck's strip: timeline with navigation, label, position, transport, hold, isolate and playlist editor.
#include "tapxd/ReelixDeck.h"

#include "controlpoints/ComponentCodes.h"
#include "editors/ReelixDeckSubcueEditor.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvSplitter.h"
#include "tapxd/PositionTextWidget.h"
#include "tapxd/RedBracketsTextWidget.h"
#include "tapxd/ReelixDecksView.h"
#include "tapxd/TapxDisplayWidget.h"
#include "tapxd/TapxDisplayWidgetScrollBar.h"
#include "tapxd/TapxTimeAxis.h"
#include "tapxd/TapxVisibleRange.h"
#include "util/SMPTEDisplayNormalizer.h"
#include "widgets/AxisLabelsWidget.h"
#include "widgets/OrvLabelWidgets.h"
#include "widgets/OrvPageLabelToggleButtonWidget.h"
#include "widgets/OrvSetValueButtonWidget.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "widgets/OrvWidgetGroups.h"
#include "windows/standard/OrvStandardWindow.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QToolButton>

namespace msgkit {

using namespace component;

namespace {

// The timeline scrolls right and zooms out up to this end time.
constexpr int64_t kLatestVisibleEnd = (int64_t(1) << 62) - 1;
constexpr int kTransportPadding = 6;
constexpr int kMinimumCellPixelSize = 17;
constexpr int kPageLabelPadding = 16;

// Visible-region bits the deck follows.
constexpr uint32_t kRegionEditor = 1u << 1;
// Bits 1 and 2 show or hide whole panes of the deck; the ones below change how the timeline draws
// or behaves.
constexpr uint32_t kRegionGraphics = 1u << 2;
constexpr uint32_t kRegionPerTrackMode = 1u << 4;
constexpr uint32_t kRegionTrackLabels = 1u << 5;
constexpr uint32_t kRegionGainEnvelopes = 1u << 6;
constexpr uint32_t kRegionEnvelopeHandles = 1u << 7;
constexpr uint32_t kRegionPositionDragging = 1u << 8;
// Bits 9 to 12 are left out here because the channel strips read them for their meters.
constexpr uint32_t kRegionTrackIDs = 1u << 14;

// DeckIcon switches on this twice, for the size and for the drawing. A new value without a drawing
// case yields a fully transparent 23 by 25 icon.
enum class Icon { kScrollToStart, kScrollLeft, kScrollRight, kScrollToEnd, kZoomIn, kZoomToFit, kZoomOut,
                  kPlay, kPause, kStop, kRecord };

QColor SchemeColor(const QColor& color) { return AdjustColorForScheme(color); }

// The deck's built-in icons, drawn on a transparent background in the button text colour.
QPixmap DeckIcon(Icon icon) {
  QSize size(23, 25);
  switch (icon) {
    case Icon::kScrollToStart:
    case Icon::kScrollToEnd: size = QSize(32, 16); break;
    case Icon::kScrollLeft:
    case Icon::kScrollRight: size = QSize(27, 16); break;
    case Icon::kRecord: size = QSize(27, 25); break;
    default: break;
  }
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The colour is read when the icon is drawn, so a later palette change does not recolour buttons
  // that already exist.
  const QColor ink = QApplication::palette().color(QPalette::Active, QPalette::ButtonText);
  p.setPen(QPen(ink, 2));
  p.setBrush(ink);
  const int w = size.width(), h = size.height();
  // Points to the right; the icons that point left draw it mirrored.
  const auto triangle = [&](int left, int right, int top, int bottom) {
    QPainterPath path;
    path.moveTo(left, top);
    path.lineTo(right, (top + bottom) / 2.0);
    path.lineTo(left, bottom);
    path.closeSubpath();
    p.drawPath(path);
  };
  // A plus sign needs both strokes, so the horizontal one is shared by zoom in and zoom out and
  // the vertical one is drawn for plus only.
  const auto magnifier = [&](bool plus, bool minus, bool fit) {
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(3, 3, 13, 13));
    p.drawLine(QPointF(14, 14), QPointF(20, 21));
    if (plus || minus) p.drawLine(QPointF(6.5, 9.5), QPointF(12.5, 9.5));
    if (plus) p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 12.5));
    if (fit) p.drawRect(QRectF(6.5, 7, 6, 5));
  };
  switch (icon) {
    case Icon::kScrollToStart:
      p.drawLine(5, 3, 5, h - 3);
      // The transform maps x to w - x. With w = 32 the triangle from 3 to 24 lands on 29 to 8, its
      // tip just right of the bar at 5. The restore keeps the mirroring from later drawing.
      p.save(); p.translate(w, 0); p.scale(-1, 1); triangle(3, w - 8, 3, h - 3); p.restore();
      break;
    case Icon::kScrollLeft:
      p.save(); p.translate(w, 0); p.scale(-1, 1); triangle(6, w - 6, 3, h - 3); p.restore();
      break;
    case Icon::kScrollRight: triangle(6, w - 6, 3, h - 3); break;
    case Icon::kScrollToEnd:
      triangle(3, w - 8, 3, h - 3);
      p.drawLine(w - 5, 3, w - 5, h - 3);
      break;
    case Icon::kZoomIn: magnifier(true, true, false); break;
    case Icon::kZoomToFit: magnifier(false, false, true); break;
    case Icon::kZoomOut: magnifier(false, true, false); break;
    case Icon::kPlay: triangle(6, w - 5, 5, h - 5); break;
    case Icon::kPause:
      p.drawRect(QRectF(6, 5, 3.5, h - 10));
      p.drawRect(QRectF(w - 9.5, 5, 3.5, h - 10));
      break;
    case Icon::kStop: p.drawRect(QRectF(6, 7, w - 12, h - 14)); break;
    case Icon::kRecord: {
      // Record is the one icon that does not use the button text colour, so pen and brush are both
      // replaced before drawing.
      const QColor red = SchemeColor(QColor(Qt::red));
      p.setPen(QPen(red, 2));
      p.setBrush(red);
      p.drawEllipse(QRectF(w / 2.0 - 6.5, h / 2.0 - 6.5, 13, 13));
      break;
    }
  }
  return pixmap;
}

QFont CellFont(bool fixedPitch) {
  QFont font = QApplication::font();
  // Qt reports a pixel size of -1 for a font set in points, so such a font also gets 17 pixels;
  // only a larger pixel size is kept.
  if (font.pixelSize() < kMinimumCellPixelSize) font.setPixelSize(kMinimumCellPixelSize);
  if (fixedPitch) MakeFixedPitchFont(font);
  return font;
}

void SetTransportLook(OrvSetValueButtonWidget* button, const QPixmap& pixmap, const QString& tip) {
  button->setText(QString());
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setIcon(QIcon(pixmap));
  // A 23 by 25 pixmap gives a minimum of 29 by 31.
  button->setMinimumSize(pixmap.size() + QSize(kTransportPadding, kTransportPadding));
  // The hint is asked for after the text is cleared and the style set, so no label counts in it.
  // QIcon does not enlarge a pixmap, so a larger icon size leaves the drawing at its own size.
  button->setIconSize(button->sizeHint());
  button->setToolTip(tip);
}

}  // namespace

// The deck sits between two levels of paging: it follows the view as a page subscriber and is
// itself the page source of its controls. The build order matters, as the tool row, the axis
// labels and the scroll bars all need display_, and the page source is attached only when every
// control exists.
ReelixDeck::ReelixDeck(ReelixDecksView* view, IChannelStripeIndexProvider* stripeProvider,
                       IControlPointValueUpdateGateway* watcherGateway, IControlPointValueUpdateGateway* deckGateway,
                       IAutomationUpdateGateway* automationGateway, IPageController* pageSource, QWidget* parent)
    : OrvPageStrip(ControlPointAddress(kReelix, kDeck, kSelect), 1, watcherGateway, deckGateway, pageSource, parent),
      view_(view),
      stripeProvider_(stripeProvider) {
  QHBoxLayout* strip = NewHBoxLayout(this, 0, 0);
  auto* frame = new OrvWidgetFrame(tr("Reelix Deck Control Points"), this);
  // The view pages decks by its first index, but the deck's controls (its select too)
  // take (u, d) from the strip: the head button and the select watcher follow the strip.
  auto* pageLabel = new OrvPageLabelToggleButtonWidget(-1, 4, watcherGateway, this, this);
  pageLabel->setObjectName(QStringLiteral("stripsel"));
  Bind(pageLabel, kSelect);
  pageLabel->SetStateColors(QColor(Qt::green), GetDefaultButtonColor());
  pageLabel->SetWidgetGroup(frame);
  connect(pageLabel, &OrvPageLabelToggleButtonWidget::PageLabelContextMenuRequested, this,
          &OrvPageStrip::PageLabelContextMenuRequested);
  pageLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
  strip->addWidget(pageLabel);
  pageLabelButton_ = pageLabel;
  Bind(&selectWatcher_, kSelect);
  selectWatcher_.SetPageSource(this);
  strip->addWidget(frame, 100);
  QVBoxLayout* frameBox = NewVBoxLayout(frame, 3, 1);
  splitter_ = new OrvSplitter(Qt::Vertical, frame);
  frameBox->addWidget(splitter_);

  graphics_ = new QWidget(splitter_);
  QVBoxLayout* graphicsBox = NewVBoxLayout(graphics_, 0, 0);
  displayContainer_ = new QWidget(graphics_);
  display_ = new TapxDisplayWidget(automationGateway, deckGateway, this, displayContainer_);
  axisLabels_ = new AxisLabelsWidget(display_, true, 0, displayContainer_);
  SetWidgetBackgroundColor(axisLabels_, QColor(Qt::black), true);
  // Called here so that the buttons land above the graph area in the layout. It needs display_ for
  // its connections and the box layout already set on graphics_.
  BuildToolRow(graphics_);
  auto* graphArea = new QHBoxLayout();
  graphArea->setContentsMargins(0, 0, 0, 0);
  graphArea->setSpacing(0);
  QVBoxLayout* containerBox = NewVBoxLayout(displayContainer_, 4, 0);
  containerBox->addWidget(axisLabels_);
  containerBox->addWidget(display_, 1);
  graphArea->addWidget(displayContainer_, 1);
  graphArea->addWidget(display_->CreateScrollBar(graphics_, Qt::Vertical));
  graphicsBox->addLayout(graphArea, 100);
  graphicsBox->addWidget(display_->CreateScrollBar(graphics_, Qt::Horizontal));

  auto* info = new QWidget(splitter_);
  QVBoxLayout* infoBox = NewVBoxLayout(info, 0, -1);
  // A hidden editor takes no room in the layout, so this stretch then gets the spare height and
  // keeps the info row at the bottom of the pane. With the editor shown, its factor of 100
  // outweighs the 1 here.
  infoBox->addStretch(1);
  BuildInfoRow(info, deckGateway);
  editor_ = new ReelixDeckSubcueEditor(false, deckGateway, automationGateway, nullptr, info);
  // The editor works on the deck's media address and, unlike the controls that get the deck in
  // their constructor, needs its page source set separately.
  Bind(editor_, kMedia);
  editor_->SetPageSource(this);
  infoBox->addWidget(editor_, 100);
  // The order of these two calls puts the timeline above the info row and editor.
  splitter_->addWidget(graphics_);
  splitter_->addWidget(info);

  connect(display_, &TapxDisplayWidget::HorizontalAxisChanged, this, &ReelixDeck::UpdateGraphButtons);
  connect(display_, &TapxDisplayWidget::FocusStateChanged, this, &ReelixDeck::GraphFocusStateChanged);
  connect(display_, &TapxDisplayWidget::TogglePlayPause, this, &ReelixDeck::TogglePlayPause);
  connect(display_, &TapxDisplayWidget::Stop, this, &ReelixDeck::StopPlayback);
  connect(display_, &TapxDisplayWidget::TimeCodeLockOffsetChanged, this, &ReelixDeck::TimeCodeLockOffsetChanged);
  connect(axisLabels_, &AxisLabelsWidget::Clicked, display_, &TapxDisplayWidget::GrabFocus);
  // Track selection is mirrored in both directions between timeline and editor. A setter that
  // signalled an unchanged selection would send the two round in a loop.
  connect(editor_, &ReelixDeckSubcueEditor::SelectedTracksChanged, display_, &TapxDisplayWidget::SetSelectedTrackIDs);
  connect(display_, &TapxDisplayWidget::SelectedTracksChanged, editor_,
          [this](const Hashtable<uint8_t, bool>& ids) { editor_->SetSelectedTrackIDs(ids); });
  display_->SetClipboardDelegate(editor_);

  // The connections above report later changes only, so the frame colour and button states are set
  // once by hand.
  GraphFocusStateChanged();
  UpdateGraphButtons();
  // Must stay last: PageChanged can run from here on, and it uses the timeline and the tool
  // buttons.
  SimplePageController::SetPageSource(view);
}

// Leaves the view before any member is destroyed, so no page change can reach a half-destroyed
// deck.
ReelixDeck::~ReelixDeck() { SimplePageController::SetPageSource(nullptr); }

// Gives a control the address (Reelix, Deck, kind, u, d), with the unit added in component 3 and
// the deck in component 4. Unit 1, deck 3 with kStatus gives (Reelix, Deck, Status, 1, 3). It sets
// no page source: a subscriber not constructed with one needs SetPageSource as well, as
// selectWatcher_ does.
void ReelixDeck::Bind(SingleAddressSubscriber* widget, int16_t kind) {
  widget->SetBaseAddress(ControlPointAddress(kReelix, kDeck, kind));
  ControlPointAddress unitStep, deckStep;
  unitStep.SetComponent(3, 1);
  deckStep.SetComponent(4, 1);
  widget->SetOffsetAddress(0, unitStep);
  widget->SetOffsetAddress(1, deckStep);
  widget->SetParentStripeProvider(stripeProvider_);
}

void ReelixDeck::BuildToolRow(QWidget* graphics) {
  // One row ties a button to its tip, icon and timeline slot, and the table order is the order on
  // screen. UpdateGraphButtons uses all seven entries without a null check, so each needs a row
  // here.
  struct Tool {
    ReelixDeckToolButton which;
    const char* tip;
    Icon icon;
    void (TapxDisplayWidget::*slot)();
  };
  static const Tool kTools[] = {
      {ReelixDeckToolButton::kScrollToStart, QT_TR_NOOP("Scroll to Start"), Icon::kScrollToStart, &TapxDisplayWidget::MoveDisplayToStart},
      {ReelixDeckToolButton::kScrollLeft, QT_TR_NOOP("Scroll Left"), Icon::kScrollLeft, &TapxDisplayWidget::MoveDisplayBackward},
      {ReelixDeckToolButton::kScrollRight, QT_TR_NOOP("Scroll Right"), Icon::kScrollRight, &TapxDisplayWidget::MoveDisplayForward},
      {ReelixDeckToolButton::kScrollToEnd, QT_TR_NOOP("Scroll to End"), Icon::kScrollToEnd, &TapxDisplayWidget::MoveDisplayToEnd},
      {ReelixDeckToolButton::kZoomIn, QT_TR_NOOP("Zoom In"), Icon::kZoomIn, &TapxDisplayWidget::ZoomDisplayIn},
      {ReelixDeckToolButton::kZoomToFit, QT_TR_NOOP("Zoom to Fit"), Icon::kZoomToFit, &TapxDisplayWidget::ZoomDisplayAll},
      {ReelixDeckToolButton::kZoomOut, QT_TR_NOOP("Zoom Out"), Icon::kZoomOut, &TapxDisplayWidget::ZoomDisplayOut},
  };
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (const Tool& tool : kTools) {
    auto* button = new QToolButton(graphics);
    const QPixmap pixmap = DeckIcon(tool.icon);
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
    icon.addPixmap(pixmap, QIcon::Normal, QIcon::On);
    button->setIcon(icon);
    button->setIconSize(pixmap.size());
    // The table is static and holds the untranslated text that QT_TR_NOOP marks; the translation
    // is looked up for each deck built.
    button->setToolTip(tr(tool.tip));
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    connect(button, &QToolButton::clicked, display_, tool.slot);
    row->addWidget(button);
    tools_[int(tool.which)] = button;
  }
  // The cast relies on the caller having given the widget a vertical box layout; BuildInfoRow
  // relies on the same.
  static_cast<QVBoxLayout*>(graphics->layout())->addLayout(row);
}

void ReelixDeck::BuildInfoRow(QWidget* info, IControlPointValueUpdateGateway* gateway) {
  auto* row = new QHBoxLayout();
  row->setContentsMargins(3, 3, 3, 3);
  row->setSpacing(3);
  const ControlPointValueNormalizerRef timeText = GetSampleSMPTEDisplayNormalizer(int32_t(kDefaultReelixTimeCodeFormat));

  // Starts without a window, as the deck may not be inside one yet. Until ConnectToWindow supplies
  // it, a double-click on the label opens nothing.
  label_ = new RedBracketsTextWidget(nullptr, gateway, this, info);
  label_->setFocusPolicy(Qt::NoFocus);
  label_->SetSuppressed(true);
  label_->SetTextAlignment(Qt::AlignCenter);
  label_->SetDisplayFont(CellFont(false));
  Bind(label_, kLabel);
  row->addWidget(label_, 2);

  position_ = new PositionTextWidget(gateway, this, info);
  position_->SetDisplayFont(CellFont(true));
  position_->SetDisplayNormalizer(timeText);
  position_->SetFixedSizingText(QStringLiteral("555:55:55:55.55555"));
  Bind(position_, kPosition);
  // The duration is the maximum of the position cell: it scales the progress bar, and ClampToRange
  // refuses typed positions by looking at it. This inner subscriber needs its own page source to
  // follow the deck.
  Bind(&position_->GetMaximumSubscriber(), kDuration);
  position_->GetMaximumSubscriber().SetPageSource(this);
  row->addWidget(position_, 1);

  struct Transport {
    ReelixDeckTransport which;
    const char* tip;
    Icon icon;
    int32_t status;
  };
  // The last number is the deck status a button sends: 0 stop, 1 pause, 2 play, 3 record.
  // TogglePlayPause tests the same numbers, so the two must change together.
  static const Transport kTransport[] = {
      {ReelixDeckTransport::kPlay, QT_TR_NOOP("Play Audio"), Icon::kPlay, 2},
      {ReelixDeckTransport::kPause, QT_TR_NOOP("Pause Audio"), Icon::kPause, 1},
      {ReelixDeckTransport::kStopAndRewind, QT_TR_NOOP("Stop and Rewind Audio"), Icon::kStop, 0},
      {ReelixDeckTransport::kRecord, QT_TR_NOOP("Record Audio"), Icon::kRecord, 3},
  };
  for (const Transport& t : kTransport) {
    if (t.which == ReelixDeckTransport::kRecord) row->addSpacing(10);
    auto* button = new OrvSetValueButtonWidget(false, QString(), ControlPointValue(t.status), gateway, this, info);
    SetTransportLook(button, DeckIcon(t.icon), tr(t.tip));
    Bind(button, kStatus);
    row->addWidget(button);
    transport_[int(t.which)] = button;
  }

  auto* panel = NewSunkenPanelFrame(info);
  QHBoxLayout* panelBox = NewHBoxLayout(panel, 2, -1);
  duration_ = new OrvLabelWidget(gateway, this, panel);
  duration_->setFont(CellFont(false));
  duration_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  duration_->SetNormalizer(timeText);
  const ControlPointValue zero = timeText ? timeText->Normalize(ControlPointValue(int64_t(0))) : ControlPointValue();
  // The zero time is put in first so that the size hint below measures a complete time text. The
  // label then keeps at least that width when its content gets shorter.
  duration_->setText(QString::fromUtf8(zero.GetString()));
  duration_->setMinimumWidth(duration_->sizeHint().width());
  Bind(duration_, kDuration);
  panelBox->addWidget(duration_);
  row->addWidget(panel);

  const QColor held = SchemeColor(QColor(Qt::yellow));
  const QColor plain = QApplication::palette().color(QPalette::Active, QPalette::Button);
  hold_ = new OrvToggleButtonWidget(tr("Hold"), gateway, this, info);
  hold_->SetStateColors(held, plain);
  Bind(hold_, kHold);
  row->addWidget(hold_);
  isolate_ = new OrvToggleButtonWidget(tr("Isolate"), gateway, this, info);
  isolate_->SetStateColors(held, plain);
  Bind(isolate_, kIsolate);
  row->addWidget(isolate_);
  static_cast<QVBoxLayout*>(info->layout())->addLayout(row);
}

// The index is checked at both ends, so kCount or a value cast from outside the enum gives null
// instead of reading past the array.
QToolButton* ReelixDeck::GetToolButton(ReelixDeckToolButton which) const {
  const int i = int(which);
  return i >= 0 && i < int(ReelixDeckToolButton::kCount) ? tools_[i] : nullptr;
}

OrvSetValueButtonWidget* ReelixDeck::GetTransportButton(ReelixDeckTransport which) const {
  const int i = int(which);
  return i >= 0 && i < int(ReelixDeckTransport::kCount) ? transport_[i] : nullptr;
}

// The view pages by deck, so index0 is the deck and the unit has to be asked for. With unit 1 and
// index0 = 3 the controls receive (1, 3), which fits the two offsets set in Bind.
void ReelixDeck::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  (void)index1;
  unit_ = view_->GetUnitIndex();
  deck_ = index0;
  // An empty page is passed on as deck 0 together with the empty flag, while deck_ keeps the index
  // received. The qualified call runs the controller's version, which serves the controls, and not
  // this override again.
  SimplePageController::PageChanged(unit_, empty != 0 ? int16_t(0) : deck_, empty);
  UpdateGraphButtons();
}

void ReelixDeck::ConfigurationChanged(const ConfigRef& configuration) {
  (void)configuration;
  // The width stays at -1 when there is no head button to measure for.
  pageLabelWidth_ = -1;
  if (pageLabelButton_ == nullptr) return;
  pageLabelWidth_ = GetIndexLabelWidth(view_);
  // A label width of 24 makes the button 40 wide. Measuring through the view gives decks of the
  // same view the same width.
  pageLabelButton_->setFixedWidth(pageLabelWidth_ + kPageLabelPadding);
}

// Hidden panes are not destroyed, so their settings still apply and SaveState still includes them.
// A mask of 0x2 shows the editor without the timeline, and 0x6 shows both.
void ReelixDeck::ApplyVisibleRegions(uint32_t mask) {
  editor_->setVisible((mask & kRegionEditor) != 0);
  graphics_->setVisible((mask & kRegionGraphics) != 0);
  display_->SetPerTrackModeEnabled((mask & kRegionPerTrackMode) != 0);
  display_->SetShowTrackIDs((mask & kRegionTrackIDs) != 0);
  display_->SetShowTrackLabels((mask & kRegionTrackLabels) != 0);
  display_->SetShowGainEnvelopes((mask & kRegionGainEnvelopes) != 0);
  display_->SetShowGainEnvelopeDragHandles((mask & kRegionEnvelopeHandles) != 0);
  display_->SetEnableTrackPositionDragging((mask & kRegionPositionDragging) != 0);
}

// The timeline gets the format first because the axis labels are drawn from it; they are repainted
// only afterwards.
void ReelixDeck::SetSMPTEDisplayFormat(uint32_t format) {
  display_->SetTimeCodeFormat(int32_t(format));
  editor_->SetSMPTEDisplayFormat(format);
  axisLabels_->update();
  const ControlPointValueNormalizerRef timeText = GetSampleSMPTEDisplayNormalizer(int32_t(format));
  position_->SetDisplayNormalizer(timeText);
  // A new normalizer needs this refresh to bring the value already shown into the new format, and
  // the duration needs the same.
  position_->RefreshDisplay();
  duration_->SetNormalizer(timeText);
  duration_->RefreshDisplay();
}

// Stops at the first part that fails and returns -1; what earlier parts wrote stays in the
// message, so a failed state is incomplete.
int32_t ReelixDeck::SaveState(Message& state) const {
  if (splitter_->SaveState(String("rld_spl"), state) != 0) return -1;
  if (display_->SaveState(state) != 0) return -1;
  return editor_->SaveEditorState(state) != 0 ? -1 : 0;
}

// Only the editor's result is returned. A failed splitter restore does not keep the timeline and
// editor from being restored.
int32_t ReelixDeck::RestoreState(const Message& state) {
  (void)splitter_->RestoreState(String("rld_spl"), state, false);
  display_->RestoreState(state);
  return editor_->RestoreEditorState(state);
}

// Brings axis labels and tool buttons in line with the visible range. It runs on each axis change
// of the timeline and after a page change, as another deck has another duration.
void ReelixDeck::UpdateGraphButtons() {
  const int64_t start = display_->GetVisibleStart();
  const int64_t end = display_->GetVisibleEnd();
  const int64_t span = end - start;
  const int64_t length = display_->GetDeckDuration();
  // The timeline reports its axis after every relayout (a status change makes one): the
  // labels change only with the range and the timeline's label column.
  const int32_t column = display_->GetLabelColumnWidth();
  if (start != labelledStart_ || end != labelledEnd_ || column != labelledColumn_) {
    labelledStart_ = start;
    labelledEnd_ = end;
    labelledColumn_ = column;
    axisLabels_->update();
  }
  auto enable = [this](ReelixDeckToolButton which, bool on) { tools_[int(which)]->setEnabled(on); };
  // Both leftward buttons go off at time 0, the earliest start to scroll back to.
  enable(ReelixDeckToolButton::kScrollToStart, start > 0);
  enable(ReelixDeckToolButton::kScrollLeft, start > 0);
  // Off when the duration is unknown or the view already ends where the timeline does. The
  // timeline's length depends on the visible span too, so zooming can change this state.
  enable(ReelixDeckToolButton::kScrollToEnd, length != kNoTime && end != TimelineLength(length, span));
  // Does not depend on the duration: scrolling right goes on past the end of the media, up to the
  // fixed limit.
  enable(ReelixDeckToolButton::kScrollRight, end < kLatestVisibleEnd);
  // A span of 1 cannot be narrowed any further.
  enable(ReelixDeckToolButton::kZoomIn, span > 1);
  // An empty deck of length 0 and an unknown duration both leave nothing to fit.
  enable(ReelixDeckToolButton::kZoomToFit, length >= 1 && length != kNoTime);
  enable(ReelixDeckToolButton::kZoomOut, span < kLatestVisibleEnd);
}

void ReelixDeck::GraphFocusStateChanged() {
  // Asks the timeline for its focus instead of taking an argument, so the constructor can use the
  // same call for the first colour.
  SetWidgetBackgroundColor(displayContainer_, display_->hasFocus() ? QColor(Qt::blue) : QColor(Qt::black), true);
}

// Playing (2) and recording (3) both lead to pause; every other status, paused or stopped, leads
// to play.
void ReelixDeck::TogglePlayPause() {
  const int32_t status = display_->GetDeckStatus();
  const ReelixDeckTransport which =
      status == 2 || status == 3 ? ReelixDeckTransport::kPause : ReelixDeckTransport::kPlay;
  // Clicking the button instead of sending a status keeps one path for mouse and keyboard, shows
  // the press, and does nothing while the button is disabled.
  transport_[int(which)]->animateClick();
}

void ReelixDeck::StopPlayback() {
  OrvSetValueButtonWidget* stop = transport_[int(ReelixDeckTransport::kStopAndRewind)];
  if (stop->isEnabled()) stop->animateClick();
}

void ReelixDeck::TimeCodeLockOffsetChanged(qint64 offset) {
  // kNoTime stands for no lock and gives the normal black; an offset of 0 counts as a lock and
  // gets the tint.
  SetWidgetBackgroundColor(axisLabels_, offset == kNoTime ? QColor(Qt::black) : SchemeColor(QColor(100, 0, 100)), true);
  axisLabels_->update();  // the labels read the offset: a new one changes them in the same colour
}

void ReelixDeck::showEvent(QShowEvent* event) {
  OrvPageStrip::showEvent(event);
  // The window is looked up on show because a deck can be built before it is placed in one. Show
  // events repeat, so ConnectToWindow has to cope with being called again.
  ConnectToWindow();
}

void ReelixDeck::ConnectToWindow() {
  auto* window = qobject_cast<OrvStandardWindow*>(this->window());
  // Returning for a window already known prevents doubled connections, and with them several
  // uploads for one change. Under another kind of window nothing is stored, so the next show tries
  // again.
  if (window == nullptr || window == window_) return;
  window_ = window;
  label_->SetWindow(window);
  const auto upload = [window] { window->RequestDelayedWindowStateUpload(); };
  // The window is also the context object of these connections, so Qt drops them when it is
  // destroyed and the captured pointer is not used after that.
  connect(splitter_, &QSplitter::splitterMoved, window, upload);
  connect(display_, &TapxDisplayWidget::LayoutChanged, window, upload);
  connect(display_, &TapxDisplayWidget::VerticalScaleOffsetChanged, window, upload);
  connect(editor_, &OrvSubcueEditor::LayoutChanged, window, upload);
}

}  // namespace msgkit
