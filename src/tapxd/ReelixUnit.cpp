// ReelixUnit.cpp — one playback unit of the Reelix window: its own control points above its channels and decks.
#include "tapxd/ReelixUnit.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvSplitter.h"
#include "tapxd/BlinkingTextWidget.h"
#include "tapxd/ReelixChannelsView.h"
#include "tapxd/ReelixDecksView.h"
#include "tapxd/ReelixView.h"
#include "util/LabelDisplayNormalizers.h"
#include "util/StringControlPointValueNormalizer.h"
#include "widgets/CurrentMaxTextWidget.h"
#include "widgets/MasterSectionToggleButtons.h"
#include "widgets/OrvLineEdit.h"
#include "widgets/OrvPagerWidget.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "widgets/OrvWidgetGroups.h"
#include "windows/standard/OrvStandardWindow.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace msgkit {

using namespace component;

namespace {

// Looks texts up under the translation context "ReelixUnit"; a text with no translation comes back
// unchanged.
QString ReelixUnitText(const char* text) { return QCoreApplication::translate("ReelixUnit", text); }

// Part of the saved layout format: SaveState and RestoreState must use the same prefix, and
// changing it orphans splitter positions already stored.
constexpr const char* kSplitterPrefix = "rlu_spl";

// Offsets that put the unit index at one address component.
ControlPointAddress UnitAt(uint32_t component) {
  // The 1 is a step per unit. With component 2, the base address (kReelix, kLabel) becomes
  // (kReelix, kLabel, 3) for unit 3. The component passed in therefore has to be the first one
  // after the base address's own parts.
  ControlPointAddress offset;
  offset.SetComponent(component, 1);
  return offset;
}

// Scrolls the decks up and down only: it is as wide as the decks need, so the window's
// width still follows them, and only their height may exceed the pane.
class DecksScrollArea : public QScrollArea {
 public:
  // With the widget resizable, the decks view is stretched to fill the pane and scrolls only once
  // its minimum height exceeds it. The horizontal bar can stay off because the size hints below
  // already ask for the full width.
  explicit DecksScrollArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  // Only the width is replaced; the height stays the scroll area's own small minimum, which is
  // what allows the pane to be shorter than the decks.
  [[nodiscard]] QSize minimumSizeHint() const override {
    return {DecksWidth(), QScrollArea::minimumSizeHint().height()};
  }
  [[nodiscard]] QSize sizeHint() const override {
    return {DecksWidth(), QScrollArea::sizeHint().height()};
  }

 protected:
  // QScrollArea installs itself as event filter on the widget given to setWidget, so the layout
  // requests of the decks view arrive here. Without updateGeometry the surrounding layouts would
  // go on using the old width.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Decks added or removed change the width the pane needs.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    // The base class still has to see the event, as it uses the same filter to resize the widget
    // and update the scroll range.
    return QScrollArea::eventFilter(watched, event);
  }

 private:
  // Room for the vertical bar is counted even while it is hidden, so the bar appearing does not
  // cover the decks or change the width asked for. Decks needing 600, a bar of 16 and a frame of 0
  // give 616.
  [[nodiscard]] int DecksWidth() const {
    const int decks = widget() != nullptr ? widget()->minimumSizeHint().width() : 0;
    return decks + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
  }
};

// These take the active colour group, whatever state the window is in. They are read while a strip
// is being built, so the widgets receive the colours of that moment.
QColor ActiveBaseColor() { return QApplication::palette().color(QPalette::Active, QPalette::Base); }
QColor ActiveButtonColor() { return QApplication::palette().color(QPalette::Active, QPalette::Button); }

}  // namespace

// Built on the first call and then shared by all strips. If the allocation fails, the stored
// reference is null and stays null for later calls.
ControlPointValueNormalizerRef GetReelixProcessorLoadNormalizer() {
  static ControlPointValueNormalizerRef shared = [] {
    Ref<StringControlPointValueNormalizer> load(NewObject<StringControlPointValueNormalizer>(
        String("%.0f%% CPU"), ControlPointValue(0.0f), ControlPointValue(1.0f)));
    // Loads arrive as fractions from 0 to 1 while the format prints whole percents, hence the
    // factor of 100. The doubled percent sign in the format prints as one.
    if (load) load->SetMultiplier(ControlPointValue(100.0f));
    return ControlPointValueNormalizerRef(load);
  }();
  return shared;
}

// Builds the strip from top to bottom: the control rows, the splitter with channels above decks,
// then the path frame. The page sources are linked first, so the widgets created afterwards with
// this strip as their source find it already connected to the owner.
ReelixUnit::ReelixUnit(bool adopt, IControlPointValueUpdateGateway* watcherGateway,
                       IControlPointValueUpdateGateway* gateway, IAutomationUpdateGateway* automationGateway,
                       ReelixView* owner, QWidget* parent)
    : OrvPageStrip(ControlPointAddress(kReelix, kSelect), 0, watcherGateway, gateway, owner, parent),
      adopt_(adopt),
      owner_(owner),
      stripeProvider_(gateway, nullptr) {
  // Page changes flow from the owner to this strip and from here to its widgets and the stripe
  // provider. The destructor undoes both links.
  SimplePageController::SetPageSource(owner);
  stripeProvider_.SetOffsetAddress(0, UnitAt(3));
  stripeProvider_.SetPageSource(this);

  QVBoxLayout* outer = NewVBoxLayout(this, 2, 2);
  frame_ = new OrvWidgetFrame(ReelixUnitText("Reelix Control Points"), this);
  outer->addWidget(frame_);
  QVBoxLayout* stack = NewVBoxLayout(frame_, 3, -1);
  stack->addWidget(BuildTopRows(gateway, frame_));

  // The order of the addWidget calls fixes the pane indexes: 0 is the channels and 1 the decks.
  // The stretch factors and any saved splitter state depend on it.
  splitter_ = new OrvSplitter(Qt::Vertical, frame_);
  channelsPane_ = new QWidget(splitter_);
  QVBoxLayout* channelsLayout = NewVBoxLayout(channelsPane_, 0, 0);
  decksPane_ = new QWidget(splitter_);
  QVBoxLayout* decksLayout = NewVBoxLayout(decksPane_, 0, 0);
  splitter_->addWidget(channelsPane_);
  splitter_->addWidget(decksPane_);
  // The channels keep their meters' height; room the window gains or loses goes to the decks.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  // The window is looked up once, at construction. In a window of another type the cast gives
  // null, and moving the splitter then asks for no state upload.
  if (auto* window = qobject_cast<OrvStandardWindow*>(this->window())) {
    connect(splitter_, &QSplitter::splitterMoved, window, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  }
  // The splitter's 100 against the 1 of the stretch added later gives it nearly all spare height;
  // the stretch above the path frame takes up the room the splitter leaves.
  stack->addWidget(splitter_, 100);

  // Each deck keeps the height its timeline needs, so a few of them are taller than a
  // screen: the decks scroll in their pane rather than growing the window past it.
  decksScroll_ = new DecksScrollArea(decksPane_);
  // The decks view comes before the channels view, which is given a pointer to it further down.
  decksView_ = new ReelixDecksView(&stripeProvider_, watcherGateway, gateway, automationGateway, this, decksScroll_);
  decksScroll_->setWidget(decksView_);
  decksLayout->addWidget(decksScroll_);
  // Any change of the visible decks, from the user or from code, goes out through
  // EmitSynchronizeDeckViews. The pager connection below differs: it reports only the user's own
  // paging to the owner.
  connect(decksView_, &OrvPageView::VisiblePagesChanged, this, &ReelixUnit::EmitSynchronizeDeckViews);
  if (OrvPagerWidget* decks = decksView_->GetDecksPager()) {
    connect(decks, &OrvPagerWidget::UserChangedFirstVisibleIndex, owner, &ReelixView::UserChangedFirstDeckIndex);
  }
  channelsView_ = new ReelixChannelsView(watcherGateway, gateway, this, channelsPane_);
  channelsView_->SetDecksView(decksView_);
  channelsLayout->addWidget(channelsView_);
  stack->addStretch(1);
  // This call creates pathFrame_, so it must come before the line that adds the frame to the
  // stack.
  BuildPathFrame(gateway, frame_);
  stack->addWidget(pathFrame_);
}

// Both links are cut while the members are still alive; after this body the stripe provider and
// the controller base are destroyed.
ReelixUnit::~ReelixUnit() {
  stripeProvider_.SetPageSource(nullptr);
  SimplePageController::SetPageSource(nullptr);
}

// The first row holds the unit selection, the page label and the drive setup button; the second
// holds the deck selection, label, load, memory, and the hold and isolate buttons. The lambdas add
// or return widgets in exactly that order, which is also the order on screen.
QWidget* ReelixUnit::BuildTopRows(IControlPointValueUpdateGateway* gateway, QWidget* parent) {
  auto* rows = new QWidget(parent);
  QVBoxLayout* rowsLayout = NewVBoxLayout(rows, 0, 2);
  const QColor green = AdjustColorForScheme(QColor(Qt::green));
  const QColor yellow = AdjustColorForScheme(QColor(Qt::yellow));

  auto masterSelect = [&](const QString& text, const ControlPointAddress& address, QWidget* row) {
    auto* button = new MasterSelectToggleButtonWidget(watcherGateway_, text, gateway, this, row);
    button->SetBaseAddress(address);
    button->SetStateColors(green, GetDefaultButtonColor());
    return button;
  };

  auto* first = new QWidget(rows);
  QHBoxLayout* firstLayout = NewHBoxLayout(first, 0, 2);
  firstLayout->addWidget(masterSelect(ReelixUnitText("Units Selected") + GetSymbolText(8, fontMetrics()),
                                      ControlPointAddress(kMaster, kReelix, kSelect), first));
  firstLayout->addWidget(CreatePageLabelButton(first, false, -1), 10);
  driveSetup_ = new QToolButton(first);
  driveSetup_->setText(ReelixUnitText("Drive Setup"));
  connect(driveSetup_, &QToolButton::clicked, this, &ReelixUnit::ShowSetupDriveDialog);
  firstLayout->addWidget(driveSetup_);
  rowsLayout->addWidget(first);

  auto* second = new QWidget(rows);
  QHBoxLayout* secondLayout = NewHBoxLayout(second, 0, 2);
  secondLayout->addWidget(masterSelect(ReelixUnitText("Decks Selected") + GetSymbolText(6, fontMetrics()),
                                       ControlPointAddress(kMaster, kReelix, kDeck, kSelect), second));
  label_ = new BlinkingTextWidget(gateway, this, second);
  label_->SetBaseAddress(ControlPointAddress(kReelix, kLabel));
  label_->SetOffsetAddress(0, UnitAt(2));
  label_->SetTextAlignment(Qt::AlignCenter);
  secondLayout->addWidget(label_, 10);

  // Each cell shows a current value of the unit, with the unit index at component 2. The text
  // colour is derived from the fill colour so that it stays readable on green and on yellow.
  auto displayCell = [&](const ControlPointAddress& address, const ControlPointValueNormalizerRef& normalizer,
                         const QColor& color, const char* sizing) {
    auto* cell = new CurrentMaxTextWidget(true, true, gateway, this, second);
    cell->SetBaseAddress(address);
    cell->SetOffsetAddress(0, UnitAt(2));
    cell->SetDisplayNormalizer(normalizer);
    cell->SetExplicitColor(color);
    cell->SetBaseColor(ActiveBaseColor());
    SetWidgetForegroundColor(cell, GetContrastingTextColor(color));
    cell->SetFixedSizingText(QString::fromLatin1(sizing));
    cell->SetSuppressed(true);
    secondLayout->addWidget(cell);
    return cell;
  };
  processorLoad_ = displayCell(ControlPointAddress(kReelix, kDSP), GetReelixProcessorLoadNormalizer(), green, "100% CPU");
  memory_ = displayCell(ControlPointAddress(kReelix, kMemory), GetShowMegabytesDisplayNormalizer(), yellow,
                        "888.8MB / 888.8MB");
  // The maximum has an address of its own, one part longer than the current value's, so the unit
  // index moves from component 2 to 3.
  memory_->GetMaximumSubscriber().SetBaseAddress(ControlPointAddress(kReelix, kMaximum, kMemory));
  memory_->GetMaximumSubscriber().SetOffsetAddress(0, UnitAt(3));

  // These addresses have four parts, so the unit index goes to component 4. The master address
  // makes one button act for all decks of the unit.
  auto deckToggle = [&](const QString& text, int16_t what) {
    auto* button = new OrvToggleButtonWidget(text, gateway, this, second);
    button->SetBaseAddress(ControlPointAddress(kMaster, kReelix, kDeck, what));
    button->SetOffsetAddress(0, UnitAt(4));
    button->SetStateColors(yellow, ActiveButtonColor());
    secondLayout->addWidget(button);
    return button;
  };
  hold_ = deckToggle(ReelixUnitText("Hold"), kHold);
  isolate_ = deckToggle(ReelixUnitText("Isolate"), kIsolate);
  rowsLayout->addWidget(second);
  return rows;
}

void ReelixUnit::BuildPathFrame(IControlPointValueUpdateGateway* gateway, QWidget* parent) {
  pathFrame_ = new OrvWidgetFrame(ReelixUnitText("Reelix Path Control Points"), parent);
  QGridLayout* grid = NewGridLayout(pathFrame_, 5, 2);
  // Each row is a label in column 0 and an edit in column 1. The address differs only in its
  // middle part, kMedia or kRecording, with the unit index at component 3.
  auto pathRow = [&](int row, const QString& text, int16_t what) {
    auto* label = new QLabel(text, pathFrame_);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(label, row, 0);
    auto* edit = new OrvLineEditWidget(gateway, this, pathFrame_);
    edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    edit->SetBaseAddress(ControlPointAddress(kReelix, what, kPath));
    edit->SetOffsetAddress(0, UnitAt(3));
    grid->addWidget(edit, row, 1);
    return edit;
  };
  mediaPath_ = pathRow(0, ReelixUnitText("File Search Path:"), kMedia);
  recordingPath_ = pathRow(1, ReelixUnitText("Recording Path:"), kRecording);
  grid->setColumnStretch(1, 1);
}

void ReelixUnit::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  // Stored before the base class passes the change on, so code that runs as a result already reads
  // the new index. A strip without a page gets -1, which also disables the drive setup button's
  // action.
  unit_ = empty != 0 ? int16_t(-1) : index0;
  SimplePageController::PageChanged(index0, index1, empty);
}

// When the decks view fails, the splitter is not written, but the message may already hold part of
// the state; callers should drop it on -1.
int32_t ReelixUnit::SaveState(Message& state) const {
  if (decksView_->SaveState(state) != 0) return -1;
  return splitter_->SaveState(String(kSplitterPrefix), state);
}

// The decks view decides whether the state applies at all, so it goes first and a refusal leaves
// the splitter alone. ReelixView::CreateStrip relies on the -1 to try another saved state.
int32_t ReelixUnit::RestoreState(const Message& state) {
  if (decksView_->RestoreDecksState(state) != 0) return -1;
  (void)splitter_->RestoreState(String(kSplitterPrefix), state, false);  // a missing layout keeps the panes
  return 0;
}

// The whole mask goes to both views, which look after their own parts. Here bit 0 shows the
// channels pane and bit 3 the path frame: 9 shows both, 8 only the path frame of the two. The
// decks pane is not hidden by any bit.
void ReelixUnit::SetVisibleRegions(uint32_t mask) {
  decksView_->SetVisibleRegions(mask);
  channelsView_->SetVisibleRegions(mask);
  channelsPane_->setVisible((mask & 1u) != 0);
  pathFrame_->setVisible((mask & (1u << 3)) != 0);
}

void ReelixUnit::SetPeakHoldDuration(uint64_t micros) { channelsView_->SetPeakHoldDuration(micros); }

void ReelixUnit::SetTrackDisplayHeight(int32_t percent) { decksView_->SetTrackDisplayHeight(percent); }

void ReelixUnit::SetSMPTEDisplayFormat(uint32_t format) { decksView_->SetSMPTEDisplayFormat(format); }

void ReelixUnit::InstallPagingKeyFilter(QWidget* widget) {
  channelsView_->InstallPagingKeyFilter(widget);
  decksView_->InstallPagingKeyFilter(widget);
}

void ReelixUnit::EmitSynchronizeDeckViews() {
  // The flag is cleared only after the emit, so during directly connected handlers IsAdoptPending
  // still answers true. From the second emit on, this strip's paging is passed to the others
  // instead of being taken from them.
  const bool adopt = adopt_;
  Q_EMIT SynchronizeDeckViews(*this, adopt);
  adopt_ = false;
}

void ReelixUnit::ShowSetupDriveDialog() {
  // With no page there is no unit to set up, so the click does nothing.
  if (owner_ != nullptr && unit_ >= 0) owner_->ShowSetupDriveDialog(unit_);
}

}  // namespace msgkit
