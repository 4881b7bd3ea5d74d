// FakeButtonWidget.cpp — a software module's lit push buttons: a text label lit in one colour, or in red and green levels, steady or blinking.
#include "simframe/FakeButtonWidget.h"

#include "msgkit/util/Hashtable.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvSimpleWidget.h"  // kHiddenFlagBit: subscribed only while shown

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <memory>

namespace msgkit {

namespace {

constexpr int kBlinkIntervalMillis = 500;
// The initial flags hold the hidden bit, so a new button counts as hidden until showEvent clears
// it.
constexpr int32_t kButtonStartsHidden = 1 << kHiddenFlagBit;
constexpr int kHintExtraWidth = 4;
// The bevel takes two pixels of each edge; one more keeps the text off it.
constexpr int kTextMarginPixels = 3;

// The one timer of every blinking button; exists only while some button blinks.
class ButtonBlinkMaster : public QTimer {
 public:
  ButtonBlinkMaster() {
    connect(this, &QTimer::timeout, this, &ButtonBlinkMaster::BlinkAll);
    start(kBlinkIntervalMillis);
  }
  void BlinkAll() {
    // Blink itself swaps colours and neither adds nor removes a table entry, so the table does not
    // change under this iterator.
    for (HashtableIterator<FakeButtonWidget*, bool> it(buttons); it.HasMoreEntries();) {
      FakeButtonWidget* button = nullptr;
      if (it.GetNextKey(button) != 0) break;
      button->Blink();
    }
  }
  Hashtable<FakeButtonWidget*, bool> buttons;
};

// Handed out by reference so that SetBlinking can create and reset the one owner; a null pointer
// means that no button blinks.
std::unique_ptr<ButtonBlinkMaster>& BlinkMaster() {
  static std::unique_ptr<ButtonBlinkMaster> master;
  return master;
}

QColor WindowColor() { return QApplication::palette().color(QPalette::Active, QPalette::Window); }

}  // namespace

uint32_t CountBlinkingButtons() { return BlinkMaster() ? BlinkMaster()->buttons.GetNumItems() : 0; }

FakeButtonWidget::FakeButtonWidget(const QString& text, IControlPointValueUpdateGateway* gateway, QWidget* parent)
    : QLabel(text, parent), SingleAddressSubscriber(gateway, nullptr, kButtonStartsHidden, false) {
  // No colour is set here: GetLedColor is pure virtual and cannot be reached from this
  // constructor. Both colours stay invalid until a state, a connection change or an unconnected
  // show sets them.
  setAlignment(Qt::AlignCenter);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Picture keys (no text) paint their whole face themselves.
  if (!text.isEmpty()) setContentsMargins(kTextMarginPixels, kTextMarginPixels, kTextMarginPixels, kTextMarginPixels);
}

// Takes the button out of the shared table before its memory goes; the next timer step would
// otherwise call Blink on a dead pointer.
FakeButtonWidget::~FakeButtonWidget() { SetBlinking(false); }

QSize FakeButtonWidget::sizeHint() const {
  const QSize label = QLabel::minimumSizeHint();
  return QSize(label.width() + kHintExtraWidth, label.height());
}

void FakeButtonWidget::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address != GetSubscribedAddress()) return;
  // A value of another type counts as state 0: both phases dark, no blinking.
  ApplyLedState(value.GetType() == kValueTypeInt32 ? uint32_t(value.GetInt32()) : 0);
}

void FakeButtonWidget::ApplyLedState(uint32_t state) {
  // The mask leaves v >> 6 with only two bits. State 0x43 gives phase A red 3, green 0 and phase B
  // red 0, green 1, so a colour button blinks between (250, 100, 100) and (100, 150, 100).
  const uint32_t v = state & 0xFF;
  SetColors(GetLedColor(v & 3, (v >> 2) & 3), GetLedColor((v >> 4) & 3, v >> 6));
  // Compares colours, not levels, so it must follow SetColors. State 0x12 has red 2 and red 1: a
  // mono button is lit in both phases and stays steady, while a colour button blinks.
  SetBlinking(current_ != alternate_);
}

void FakeButtonWidget::SetColors(const QColor& current, const QColor& alternate) {
  current_ = current;
  alternate_ = alternate;
  SetWidgetBackgroundColor(this, current_, true);
}

void FakeButtonWidget::SetBlinking(bool blinking) {
  if (blinking == blinking_) return;
  blinking_ = blinking;
  std::unique_ptr<ButtonBlinkMaster>& master = BlinkMaster();
  if (blinking) {
    if (!master) master = std::make_unique<ButtonBlinkMaster>();
    (void)master->buttons.PutValue(this, true);
    return;
  }
  if (!master) return;
  (void)master->buttons.RemoveEntry(this);
  if (master->buttons.IsEmpty()) master.reset();  // the timer stops with it
}

void FakeButtonWidget::Blink() {
  std::swap(current_, alternate_);
  SetWidgetBackgroundColor(this, current_, true);
}

void FakeButtonWidget::GatewayConnectionChanged() {
  SetNormalizedValue(ControlPointValue(false), 0);
  // Stopped explicitly, because SetColors leaves the blinking state as it is even when both
  // colours are equal.
  SetBlinking(false);
  const QColor dark = GetLedColor(0, 0);
  SetColors(dark, dark);
}

void FakeButtonWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    QLabel::mousePressEvent(event);
    return;
  }
  event->accept();
  SetNormalizedValue(ControlPointValue(true), 0);
}

void FakeButtonWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    QLabel::mouseReleaseEvent(event);
    return;
  }
  event->accept();
  SetNormalizedValue(ControlPointValue(false), 0);
}

void FakeButtonWidget::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  QPainter painter(this);
  DrawBevel(painter);
}

void FakeButtonWidget::DrawBevel(QPainter& painter) const {
  const int w = width() - 1;
  const int h = height() - 1;
  painter.setPen(Qt::white);
  painter.drawLine(0, 0, w, 0);
  painter.drawLine(0, 0, 0, h);
  painter.drawLine(1, 1, w - 1, 1);
  painter.drawLine(1, 1, 1, h - 1);
  // Drawn after the white lines, black wins the pixels they share, such as (0, h) and (w - 1, 1).
  painter.setPen(Qt::black);
  painter.drawLine(w, 1, w, h);
  painter.drawLine(0, h, w, h);
  painter.drawLine(w - 1, 1, w - 1, h);
  painter.drawLine(1, h - 1, w - 1, h - 1);
}

void FakeButtonWidget::showEvent(QShowEvent* event) {
  // Without a connection, colours kept from before the button was hidden could be out of date, so
  // it comes up dark.
  if (GetGateway() == nullptr || !GetGateway()->IsConnected()) {
    const QColor dark = GetLedColor(0, 0);
    SetColors(dark, dark);
  }
  QLabel::showEvent(event);
  ClearFlagBit(kHiddenFlagBit);
}

void FakeButtonWidget::hideEvent(QHideEvent* event) {
  QLabel::hideEvent(event);
  SetFlagBit(kHiddenFlagBit);
}

QColor FakeMonoButtonWidget::GetLedColor(uint32_t red, uint32_t green) const {
  return red == 0 && green == 0 ? WindowColor() : lit_;
}

QColor FakeColorButtonWidget::GetLedColor(uint32_t red, uint32_t green) const {
  if (red == 0 && green == 0) return WindowColor();
  // Levels of at most 3 keep red and green within 100 to 250; red 3 with green 1 gives (250, 150,
  // 100).
  return QColor(int(100 + 50 * red), int(100 + 50 * green), 100);
}

}  // namespace msgkit
