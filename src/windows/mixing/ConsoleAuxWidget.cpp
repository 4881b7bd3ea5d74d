// ConsoleAuxWidget.cpp — one console cell: an input channel's send to one aux, with its pre-fader indicator.
#include "windows/mixing/ConsoleAuxWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "windows/mixing/ConsoleMastersColumn.h"
#include "windows/mixing/ConsoleMastersView.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

namespace msgkit {
namespace {

using namespace component;

// The indicator's width at the cell's right edge.
constexpr int kIndicatorPixels = 12;
// A mask: 2 is bit 1, the bit that showEvent clears and hideEvent sets by number. The two have to
// be changed together.
constexpr uint32_t kPreArchiveFlag = 2;  // the hidden bit: subscribes only while shown

ControlPointAddress PreAddress() { return ControlPointAddress(kInput, kAux, kEffectPre); }

// The number of leading non-zero components.
uint32_t UsedComponents(const ControlPointAddress& address) {
  // UpdateAuxCell uses the count as the position of the first index: (Input, Aux, Level) gives 3,
  // (Input, Level) gives 2.
  uint32_t n = 0;
  while (n < ControlPointAddress::kNumComponents && address[n] != 0) ++n;
  return n;
}

// An offset with a 1 at the given component, so that a page index lands there. A component out of
// range gives the zero address, which adds nothing.
ControlPointAddress Unit(uint32_t component) {
  ControlPointAddress unit;
  if (component < ControlPointAddress::kNumComponents) unit.SetComponent(component, 1);
  return unit;
}

}  // namespace

ConsoleAuxWidget::ConsoleAuxWidget(ConsoleMastersColumn* strip, QWidget* parent)
    : SelectWatcherTextWidget(strip->GetView()->GetMixerGateway(), strip->GetView()->GetHostGateway(), strip, parent),
      strip_(strip),
      pre_(this, strip->GetView()->GetMixerGateway(), strip, int32_t(kPreArchiveFlag)) {
  // The pre-fader address always has three names, so the channel is at component 3 and the aux at
  // 4. These offsets stay fixed, while those of the cell itself move in UpdateAuxCell.
  pre_.SetOffsetAddress(0, Unit(3));
  pre_.SetOffsetAddress(1, Unit(4));
  // Shift links the channels' sends through the view; Shift+Ctrl the strip's auxes.
  for (SingleAddressSubscriber* subscriber : {static_cast<SingleAddressSubscriber*>(this),
                                              static_cast<SingleAddressSubscriber*>(&pre_)}) {
    // The cell and its indicator get the same link settings, so linked edits reach the pre-fader
    // switches as they reach the sends.
    subscriber->SetParentStripeProvider(strip->GetView()->GetStripeIndexProvider());
    subscriber->SetStripeLinkFlag(true);
  }
  SetParentBlend(0.5f);
  GetFirstWatcher().WatchAddress(ControlPointAddress(kInput, kSelect), 0);
  GetSecondWatcher().WatchAddress(ControlPointAddress(kAux, kSelect), 1);
  // Runs last, as it needs strip_ and pre_ and gives the cell its address, format and colour.
  UpdateAuxCell();
}

// Brings format, colour and address in line with the aux the cell is on now and with the strip's
// flip state. It must run again when either of them changes.
void ConsoleAuxWidget::UpdateAuxCell() {
  const auto* view = static_cast<const ConsoleMastersView*>(strip_->GetView());
  const int16_t aux = GetAux();
  const int32_t kind = view->GetAuxKind(aux);
  // The text format depends on the kind alone, so it is set up again only when the kind differs.
  // Kind 2 is a pan; the others are shown as signed levels.
  if (kind != shownKind_) {
    shownKind_ = kind;
    if (kind == 2) {
      ConfigurePanTextWidget(this);
    } else {
      ConfigureSignedValueTextWidget(this, true, 1, "");
    }
    update();
  }
  // On a flipped strip the cell of the flip aux shows the channel's own level or pan instead of
  // the send. Kinds 1 and 3 compare with flip aux 0, the pan kind with flip aux 1.
  bool flagged = false;
  if (strip_->IsFlipped()) {
    if (kind == 1 || kind == 3) flagged = aux == view->GetFlipAux(0);
    if (kind == 2) flagged = aux == view->GetFlipAux(1);
  }
  ControlPointAddress base(kInput, kAux, kLevel);
  int32_t color = view->GetAuxColor(aux);
  if (kind == 2) {
    base = flagged ? ControlPointAddress(kInput, kPan) : ControlPointAddress(kInput, kAux, kPan);
    if (flagged) color = 3;
  } else if (flagged) {
    base = ControlPointAddress(kInput, kLevel);
    color = 1;
  }
  const QColor fill = GetStripColor(color, 1);
  if (fill != GetFillColor()) {
    SetExplicitColor(fill);
    update();
  }
  // The indices follow the names. An ordinary send has n = 3, so channel 2 and aux 5 give (Input,
  // Aux, Level, 2, 5). A flipped level has n = 2 and gives (Input, Level, 2); it has no aux
  // component, so the second offset is zero.
  const uint32_t n = UsedComponents(base);
  SetBaseAddress(base);
  SetOffsetAddress(0, Unit(n));
  SetOffsetAddress(1, flagged ? ControlPointAddress() : Unit(n + 1));
}

void ConsoleAuxWidget::SetBaseAddress(const ControlPointAddress& address) {
  SelectWatcherTextWidget::SetBaseAddress(address);
  // Only a send level has a pre-fader switch. For a pan or a flipped cell pre_ gets the zero
  // address, so the indicator does not stay bound to the former send.
  const bool send = address[0] == kInput && address[1] == kAux && address[2] == kLevel;
  pre_.SetBaseAddress(send ? PreAddress() : ControlPointAddress());
}

void ConsoleAuxWidget::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  // Updates for the send and for its pre-fader switch both arrive here; the address tells them
  // apart, and a pre-fader value must not reach the base as if it were the level.
  if (address[0] == kInput && address[1] == kAux && address[2] == kEffectPre) {
    // The send's text is made only once both values are known: a send that came first
    // is shown now (the cells of auxes a new configuration adds meet that order).
    if (IsValueKnown()) RefreshDisplay();
    return;
  }
  SelectWatcherTextWidget::ControlPointValueUpdated(address, value);
}

// Both values have to be there, so the cell does not show a level before its pre-fader state is
// known.
bool ConsoleAuxWidget::IsValueKnown() const { return SelectWatcherTextWidget::IsValueKnown() && pre_.IsValueKnown(); }

void ConsoleAuxWidget::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  // The base takes the new indices first; a different aux can then mean another kind, colour and
  // address form.
  SelectWatcherTextWidget::PageChanged(index0, index1, empty);
  UpdateAuxCell();
}

QRect ConsoleAuxWidget::GetTextRect() const { return rect().adjusted(0, 0, -kIndicatorPixels, 0); }

// Four letters: 'p', enabled 'p' or 'd', pressed 'd' or 'u', dark scheme 'n' or 'r'. An enabled,
// pressed indicator in the dark scheme is "ppdn". A value that is not a bool counts as not
// pressed. GeneratePixmap reads the letters by position, so both must change together.
String ConsoleAuxWidget::GetIndicatorKey() const {
  const ControlPointValue& pre = pre_.GetRawValue();
  const bool down = pre.GetType() == kValueTypeBool && pre.GetBool(false);
  char key[5] = {'p', pre_.IsEnabled() ? 'p' : 'd', down ? 'd' : 'u', IsDarkColorSchemeEnabled() != 0 ? 'n' : 'r', 0};
  return String(key);
}

int32_t ConsoleAuxWidget::GeneratePixmap(const String& key, QPixmap& pixmap) {
  const char* k = key.Cstr();
  // A length of 4 and a leading 'p' mark the indicator's own keys; other keys belong to the base
  // class.
  if (key.Length() != 4 || k[0] != 'p') return SelectWatcherTextWidget::GeneratePixmap(key, pixmap);
  const bool down = k[2] == 'd';
  const bool dark = k[3] == 'n';
  QPainter painter(&pixmap);
  painter.setFont(font());
  const QRect all(0, 0, pixmap.width(), pixmap.height());
  // The 1-pixel frame is sunken when pressed; the fill below is inset by 1 so as not to cover it.
  qDrawShadeRect(&painter, all, palette(), down, 1, 0, nullptr);
  QColor field;
  if (k[1] != 'p') {
    field = down ? QColor(Qt::darkGray) : QColor(Qt::lightGray);
  } else {
    field = down ? QColor(50, 50, 150) : dark ? QColor(132, 132, 165) : QColor(205, 205, 255);
  }
  painter.fillRect(all.adjusted(1, 1, -1, -1), field);
  painter.setPen(down ? QColor(Qt::white) : QColor(Qt::black));
  painter.drawText(all.adjusted(2, 2, -2, -2), Qt::AlignCenter, QCoreApplication::translate("ConsoleAuxWidget", "P"));
  return 0;
}

void ConsoleAuxWidget::paintEvent(QPaintEvent* event) {
  {
    // This painter lives in its own block so that it has ended before the base paints: Qt allows
    // one active painter on a widget at a time.
    QPainter painter(this);
    painter.fillRect(rect(), GetStripColor(static_cast<const ConsoleMastersView*>(strip_->GetView())->GetAuxColor(GetAux()), 1));
  }
  SelectWatcherTextWidget::paintEvent(event);
  if (shownKind_ == 2) return;
  const QRect text = GetTextRect();
  // QRect::right() is the last pixel inside. In a cell 60 wide the text covers 0 to 47, so the
  // indicator starts at 48 and is 60 - 47 - 1 = 12 wide.
  const QRect indicator(text.right() + 1, text.top(), width() - text.right() - 1, text.height());
  QPixmap picture;
  if (indicator.width() <= 0 || GetCachedPixmap(GetIndicatorKey(), indicator.width(), indicator.height(), picture) != 0) {
    return;  // no picture: the cell shows without its indicator
  }
  QPainter painter(this);
  painter.drawPixmap(indicator.topLeft(), picture);
}

void ConsoleAuxWidget::mousePressEvent(QMouseEvent* event) {
  if (GetTextRect().contains(event->position().toPoint())) {
    SelectWatcherTextWidget::mousePressEvent(event);
    return;
  }
  // A press on the indicator is accepted even if nothing comes of it, so it does not pass on to
  // the parent widget.
  event->accept();
  if (shownKind_ == 2) return;
  const ControlPointAddress& address = pre_.GetSubscribedAddress();
  // Without an address there is nothing to switch, and a switch the gateway does not permit keeps
  // its state.
  if (address == ControlPointAddress() || !GetGatewayInUse()->IsActionPermitted(0, &address)) return;
  const ControlPointValue& current = pre_.GetRawValue();
  // A value that is not a bool counts as off, so the click then switches it on.
  const bool on = current.GetType() == kValueTypeBool && current.GetBool(false);
  pre_.SetRawValue(ControlPointValue(!on), 0);
  update();
}

void ConsoleAuxWidget::showEvent(QShowEvent* event) {
  SelectWatcherTextWidget::showEvent(event);
  // Clearing the hidden bit lets pre_ subscribe while the cell is visible; hideEvent sets it
  // again.
  pre_.ClearFlagBit(1);
}

void ConsoleAuxWidget::hideEvent(QHideEvent* event) {
  SelectWatcherTextWidget::hideEvent(event);
  pre_.SetFlagBit(1);
}

int32_t ConsoleAuxWidget::SaveToMessage(Message& archive, uint32_t flags) const {
  if (SelectWatcherTextWidget::SaveToMessage(archive, flags) != 0) return -1;
  // A pan cell has no pre-fader state to store, so the base data is complete for it.
  if (shownKind_ == 2) return 0;
  MessageRef pre = GetMessageFromPool(0);
  if (!pre.IsValid() || pre_.SaveToMessage(*pre, flags) != 0) return -1;
  return archive.AppendMessage("ppp", pre);
}

int32_t ConsoleAuxWidget::RestoreFromMessage(const Message& archive, uint32_t flags) {
  if (SelectWatcherTextWidget::RestoreFromMessage(archive, flags) != 0) return -1;
  // The kind shown now decides, not the one at the time of saving: a pan cell ignores a stored
  // pre-fader entry.
  if (shownKind_ == 2) return 0;
  MessageRef pre;
  if (archive.ReadMessage("ppp", pre) == 0 && pre.IsValid()) (void)pre_.RestoreFromMessage(*pre, flags);  // optional
  return 0;
}

}  // namespace msgkit
