// ConsoleHeaderStrip.cpp — the console's header: row captions, aux name labels that flip the faders, the flip row and HOLD.
#include "windows/mixing/ConsoleHeaderStrip.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/MasterSectionToggleButtons.h"
#include "widgets/OrvPageLabelToggleButtonWidget.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "windows/mixing/ConsoleMastersView.h"
#include "windows/mixing/MastersColumn.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>

namespace msgkit {
namespace {

using namespace component;

// Looks captions up in the base header's translation context, "MastersHeaderStrip", so translated
// texts for this file's captions have to be filed there and not under the name of this class.
QString CaptionTr(const char* text) { return QCoreApplication::translate("MastersHeaderStrip", text); }

}  // namespace

// Page index 1 is added to component 2 of the base address, so a label paged to aux 5 subscribes
// to (kAux, kLabel, 5). GetFlipRole and the view's AuxLabelDoubleClicked both read the aux back
// from component 2 and depend on this layout.
ConsoleAuxLabel::ConsoleAuxLabel(ConsoleHeaderStrip* header, bool headerCell, IControlPointValueUpdateGateway* gateway,
                                 IPageController* pageSource, QWidget* parent)
    : ChannelLabelTextWidget(true, gateway, pageSource, parent), header_(header), headerCell_(headerCell) {
  setObjectName(QStringLiteral("cal"));
  SetBaseAddress(ControlPointAddress(kAux, kLabel));
  SetOffsetAddress(1, ControlPointAddress(0, 0, 1));
}

// The aux comes from the current subscription, so the answer changes with paging. A label
// subscribed to nothing gives aux -1 and role 2. Otherwise the aux's kind picks the slot to
// compare: if aux 4 is kind 2 and GetFlipAux(1) is 4, the role is 1.
int32_t ConsoleAuxLabel::GetFlipRole(int16_t& aux) const {
  const ControlPointAddress& address = GetSubscribedAddress();
  aux = address == ControlPointAddress() ? int16_t(-1) : address[2];
  if (aux < 0) return 2;
  const ConsoleMastersView* view = header_->GetConsoleView();
  const bool pan = view->GetAuxKind(aux) == 2;
  if (view->GetFlipAux(pan ? 1 : 0) != aux) return 2;
  return pan ? 1 : 0;
}

QString ConsoleAuxLabel::FormatValue(const ControlPointValue& value) const {
  const MastersView* view = header_->GetMastersView();
  // The argument of AnyStripFlipped picks the question: true asks whether at least one strip is
  // flipped, false whether all are. A header cell changes its text once all are flipped, a flip
  // row label while none is.
  const bool state = headerCell_ ? view->AnyStripFlipped(false) : !view->AnyStripFlipped(true);
  int16_t aux = -1;
  const int32_t role = GetFlipRole(aux);
  if (state && role == 0) return QCoreApplication::translate("ConsoleAuxLabel", "LEVELS");
  if (state && role == 1) return QCoreApplication::translate("ConsoleAuxLabel", "PANS");
  return ChannelLabelTextWidget::FormatValue(value);
}

// An aux component of -1 means no aux, so the default address goes to the base class instead,
// which GetFlipRole also reads as no aux. The look is refreshed after the base call because role
// and colour come from the stored subscription.
void ConsoleAuxLabel::SetSubscribedAddress(const ControlPointAddress& address) {
  ChannelLabelTextWidget::SetSubscribedAddress(address[2] == -1 ? ControlPointAddress() : address);
  UpdateAuxLabel();
}

void ConsoleAuxLabel::UpdateAuxLabel() {
  if (header_ == nullptr) return;
  const ConsoleMastersView* view = header_->GetConsoleView();
  int16_t aux = -1;
  const int32_t role = GetFlipRole(aux);
  const int32_t colour = view->GetAuxColor(aux);
  const bool any = view->AnyStripFlipped(true);
  const bool all = view->AnyStripFlipped(false);
  const bool lit = headerCell_ ? any : !any;
  const bool taken = headerCell_ ? all : !all;
  int32_t index = colour;
  bool suppressed = false;
  if (role == 0 || role == 1) {
    // A lit label leaves its aux colour for 1 (level role) or 3 (pan role); 3 is also what the
    // strips use for their own pan. A label with role 2 keeps the aux colour and is never
    // suppressed.
    index = lit ? (role == 0 ? 1 : 3) : colour;
    suppressed = taken;
  }
  const QColor fill = GetStripColor(index, 1);
  if (fill != GetFillColor()) SetExplicitColor(fill);
  // Text depends on the flip state as well as on the received name, so it is redrawn even when the
  // fill stayed the same.
  RefreshDisplay();
  if (suppressed) CancelEdit();
  SetSuppressed(suppressed);
}

void ConsoleAuxLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  ChannelLabelTextWidget::mouseDoubleClickEvent(event);
  Q_EMIT DoubleClicked();
}

ConsoleHeaderStrip::ConsoleHeaderStrip(ConsoleMastersView* view, QWidget* parent)
    : MastersHeaderStrip(view, 0x306, parent) {}

// The cast holds because the constructor accepts nothing but a ConsoleMastersView.
ConsoleMastersView* ConsoleHeaderStrip::GetConsoleView() const { return static_cast<ConsoleMastersView*>(view_); }

void ConsoleHeaderStrip::InitializeStrip() {
  // The base call has to come first: the spacer and the layout used below are looked up after it,
  // and each is skipped if absent.
  MastersHeaderStrip::InitializeStrip();
  if (spacer_ != nullptr) {
    auto* top = static_cast<QBoxLayout*>(spacer_->layout());
    top->insertWidget(1, CreateSelectButton(kAux, false, spacer_));
  }
  if (auto* strip = qobject_cast<QBoxLayout*>(layout()); strip != nullptr) strip->addSpacing(2);
}

// The header itself is the page source, so these labels follow its paging, unlike those in the
// flip row. Qt runs slots in the order they were connected: AuxLabelDoubleClicked stores the new
// flip auxes before FlipModeChanged runs.
QWidget* ConsoleHeaderStrip::CreateRowLabel(QWidget* parent) {
  auto* label = new ConsoleAuxLabel(this, true, view_->GetMixerGateway(), this, parent);
  connect(label, &ConsoleAuxLabel::DoubleClicked, GetConsoleView(),
          qOverload<>(&ConsoleMastersView::AuxLabelDoubleClicked));
  connect(label, &ConsoleAuxLabel::DoubleClicked, GetConsoleView(), &MastersView::FlipModeChanged);
  return label;
}

void ConsoleHeaderStrip::DoLabelUpdates() {
  // Row order follows call order, so the flip row goes in ahead of the base rows and the console's
  // own rows come after them. The keys "eq", "pan" and "pfl2" must match those tested in
  // CreateRowWidget.
  AddLabelRow(QString(), QStringLiteral("eq"));
  MastersHeaderStrip::DoLabelUpdates();
  AddLabelRow(CaptionTr("Assigns"), QStringLiteral("assigns"));
  AddLabelRow(CaptionTr("Pan"), QStringLiteral("pan"));
  AddLabelRow(CaptionTr("Wait (sec)"), QStringLiteral("pan_wait"));
  AddLabelRow(CaptionTr("Fade (sec)"), QStringLiteral("pan_fade"));
  AddLabelRow(CaptionTr("HOLD"), QStringLiteral("pfl2"));
  // The aux labels stand over the strips' aux sends and go with them: left shown, they lay
  // over the captions that moved up into their place.
  const MastersColumn* example = GetExampleColumn();
  SetCellsHidden(example == nullptr || example->AreCellsHidden());
  // Runs last because the flip row and the pan caption must exist before their aux, text and
  // colours can be set.
  FlipModeUpdated();
}

QWidget* ConsoleHeaderStrip::CreateRowWidget(const QString& text, const QString& key, QWidget* parent) {
  if (key == QLatin1String("pan")) {
    auto* label = new QLabel(GetPanLabelText(), parent);
    label->setObjectName(key);
    label->setAlignment(Qt::AlignCenter);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Held in a QPointer, which turns null when the label is deleted; FlipModeUpdated tests for
    // that before setting the text.
    panCaption_ = label;
    return label;
  }
  if (key == QLatin1String("pfl2")) {
    // HOLD is one address for the whole console, so it gets neither a page source nor an offset.
    auto* hold = new OrvToggleButtonWidget(text, view_->GetMixerGateway(), nullptr, parent);
    hold->setObjectName(key);
    hold->SetBaseAddress(ControlPointAddress(kInput, kListen, kHold));
    hold->SetStateColors(QColor(Qt::green), GetDefaultButtonColor());
    return hold;
  }
  if (key == QLatin1String("eq")) {
    auto* row = new QWidget(parent);
    row->setObjectName(key);
    row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
    auto* box = new QVBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addSpacing(5);
    for (int32_t which : {1, 0}) {  // the pan cell above the level cell
      auto* cell = new QWidget(row);
      auto* cellBox = new QHBoxLayout(cell);
      cellBox->setContentsMargins(0, 0, 0, 0);
      // No page source is given here or to the label below: the flip row shows the flipped auxes
      // whatever page the header is on, and UpdateFlipRowWidget hands each widget its aux.
      auto* select = new OrvPageLabelToggleButtonWidget(kAux, 2, view_->GetHostGateway(), nullptr, cell);
      select->setObjectName(QStringLiteral("sel"));
      select->SetBaseAddress(ControlPointAddress(kAux, kSelect));
      select->SetOffsetAddress(1, ControlPointAddress(0, 0, 1));
      select->SetStateColors(QColor(Qt::green), GetDefaultButtonColor());
      auto* label = new ConsoleAuxLabel(this, false, view_->GetMixerGateway(), nullptr, cell);
      connect(label, &ConsoleAuxLabel::DoubleClicked, GetConsoleView(),
              qOverload<>(&ConsoleMastersView::AuxLabelDoubleClicked));
      connect(label, &ConsoleAuxLabel::DoubleClicked, GetConsoleView(), &MastersView::FlipModeChanged);
      cellBox->addWidget(select);
      cellBox->addWidget(label, 1);
      // The index has the same meaning as in GetFlipAux: 0 for the faders' aux, 1 for the pans'.
      flipSelects_[which] = select;
      flipLabels_[which] = label;
      box->addWidget(cell);
    }
    return row;
  }
  return MastersHeaderStrip::CreateRowWidget(text, key, parent);
}

// Three states are told apart: no strip flipped, all flipped, and a mix, which gets a caption with
// both names. Without a level aux a flip swaps faders and trims, hence the "Trim" variants.
QString ConsoleHeaderStrip::GetLevelLabelText() const {
  const MastersView* view = GetMastersView();
  const bool levelAux = view->GetFlipAux(0) >= 0;
  if (!view->AnyStripFlipped(true)) return CaptionTr("Level (dB)");
  if (view->AnyStripFlipped(false)) return levelAux ? CaptionTr("Aux Sends") : CaptionTr("Trim (dB)");
  return levelAux ? CaptionTr("Level/Aux") : CaptionTr("Level/Trim");
}

QString ConsoleHeaderStrip::GetTrimLabelText() const {
  // With a level aux on the faders the trim controls keep the trim, as ComputeFlipAddresses sets
  // them, so the caption must not swap.
  if (GetMastersView()->GetFlipAux(0) >= 0) return CaptionTr("Trim (dB)");
  return MastersHeaderStrip::GetTrimLabelText();
}

QString ConsoleHeaderStrip::GetPanLabelText() const {
  const MastersView* view = GetMastersView();
  if (!view->AnyStripFlipped(true) || view->GetFlipAux(1) < 0) return CaptionTr("Pan");
  if (view->AnyStripFlipped(false)) return CaptionTr("Aux Pans");
  return CaptionTr("Pans/Aux");
}

void ConsoleHeaderStrip::FlipModeUpdated() {
  MastersHeaderStrip::FlipModeUpdated();
  for (ConsoleAuxLabel* label : findChildren<ConsoleAuxLabel*>()) {
    // Flip row labels are left out here because their aux may be about to change;
    // UpdateFlipRowWidget refreshes them after setting it.
    if (label->IsHeaderCell()) label->UpdateAuxLabel();
  }
  if (!panCaption_.isNull()) panCaption_->setText(GetPanLabelText());
  for (int32_t which : {0, 1}) {
    // The same object is passed twice because the helper needs both its subscriber side and its
    // QWidget side, and SingleAddressSubscriber is not itself a widget type.
    UpdateFlipRowWidget(flipLabels_[which], flipLabels_[which], which);
    UpdateFlipRowWidget(flipSelects_[which], flipSelects_[which], which);
  }
}

void ConsoleHeaderStrip::UpdateFlipRowWidget(SingleAddressSubscriber* widget, QWidget* asWidget, int32_t which) {
  if (widget == nullptr) return;
  const int16_t aux = GetMastersView()->GetFlipAux(which);
  asWidget->setEnabled(aux >= 0);
  // Page index 1 carries the aux, matching the offset set when the row was built.
  widget->PageChanged(0, aux, 0);
  if (aux < 0) {
    // With no aux there is no new value to replace the old one, so an empty value is stored to
    // clear the previous aux's name or button state.
    widget->SetNormalizedValue(ControlPointValue(), kSendFlagStoreOnly);
    widget->RefreshDisplay();
  }
  if (auto* label = dynamic_cast<ConsoleAuxLabel*>(widget); label != nullptr) label->UpdateAuxLabel();
}

}  // namespace msgkit
