// SignalTraceDialog.cpp — one channel's signal path, one row per channel kind.
#include "windows/mixing/SignalTraceDialog.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvPageView.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QStringList>

namespace msgkit {
namespace {

// Pixels of a title bar beside its text: the window icon, three buttons and their gaps.
constexpr int kSignalTraceTitleBarExtra = 150;

// One table entry ties the letter used in the path text to a channel kind and its two captions.
// The dialog builds its rows from the table, subscribes while shown, and on an update uses the
// letter to find the row to fill.
struct SignalTraceKind {
  char letter;
  int16_t kind;
  const char* singular;
  const char* plural;
};

// The position in this table is the row number, used alike for cells_, labels_ and the grid.
// Reordering entries reorders the display; adding one means raising kNumSignalTraceRows as well.
constexpr SignalTraceKind kSignalTraceKinds[kNumSignalTraceRows] = {
    {'A', component::kAux, "Aux", "Auxes"},
    {'I', component::kInput, "Input", "Inputs"},
    {'B', component::kBus, "Bus", "Buses"},
    {'O', component::kOutput, "Output", "Outputs"},
};

// The label sits in a plain widget without margins, so that a background set on the cell reaches
// its edges. The parent owns the cell and the cell owns the label; the caller just gets pointers.
QWidget* MakeSignalTraceCell(QWidget* parent, QLabel** label) {
  auto* cell = new QWidget(parent);
  auto* grid = new QGridLayout(cell);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  *label = new QLabel(cell);
  (*label)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(*label, 0, 0);
  return cell;
}

}  // namespace

// The range check comes before the table is indexed, so the result 4 of GetChannelKindRow can be
// passed in and gives "Unknown".
QString GetChannelKindName(int32_t row, bool plural) {
  if (row < 0 || row >= kNumSignalTraceRows) return plural ? QStringLiteral("Unknowns") : QStringLiteral("Unknown");
  return QString::fromLatin1(plural ? kSignalTraceKinds[row].plural : kSignalTraceKinds[row].singular);
}

// The match is case-sensitive. The result for no match is one past the last row, so test it before
// using it as an index.
int32_t GetChannelKindRow(char letter) {
  for (int32_t row = 0; row < kNumSignalTraceRows; ++row) {
    if (kSignalTraceKinds[row].letter == letter) return row;
  }
  return kNumSignalTraceRows;
}

SignalTraceDialog::SignalTraceDialog(const QColor& background, IControlPointValueUpdateGateway* gateway,
                                     const ControlPointAddress& address, QWidget* parent)
    : QFrame(parent, Qt::Dialog), IControlPointValueSubscriber(gateway, false), address_(address) {
  // Closing deletes the object, so it has to be created with new and not used after it closes.
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::NoFocus);
  normalFont_ = font();
  boldFont_ = font();
  boldFont_.setWeight(QFont::Bold);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(3, 3, 3, 3);
  grid->setSpacing(0);
  SetWidgetBackgroundColor(this, background, true);
  String kind;
  (void)GetAddressProtocolTranslator().AddressToString(kind, true, ControlPointAddress(address[0]));
  // Channel indices count from 0 and the title from 1: index 4 is shown as channel 5.
  setWindowTitle(tr("%1 %2 Signal Path").arg(QString::fromUtf8(kind.Cstr())).arg(int(address[4]) + 1));
  // The rows alone make a dialog too narrow for its title bar: the title, which names the
  // channel, would be cut off entirely. Leave room for it and the frame's buttons.
  // Title bars commonly draw the title in bold.
  setMinimumWidth(QFontMetrics(boldFont_).horizontalAdvance(windowTitle()) + kSignalTraceTitleBarExtra);
  // Column 2 holds empty widgets. They are cells all the same, so the highlight of the channel's
  // own row runs on through them.
  grid->setColumnMinimumWidth(2, 10);
  for (int32_t row = 0; row < kNumSignalTraceRows; ++row) {
    cells_[row][0] = MakeSignalTraceCell(this, &labels_[row][0]);
    cells_[row][1] = MakeSignalTraceCell(this, &labels_[row][1]);
    cells_[row][2] = new QWidget(this);
    labels_[row][0]->setText(GetChannelKindName(row, true) + QStringLiteral(": "));
    for (int32_t column = 0; column < 3; ++column) grid->addWidget(cells_[row][column], row, column);
  }
}

// Covers destruction while still subscribed; after a hideEvent the flag is false and nothing is
// left to do. It cannot be left to hideEvent, because once this destructor has run, virtual calls
// no longer reach that override.
SignalTraceDialog::~SignalTraceDialog() {
  if (subscribed_ && GetGateway() != nullptr) {
    (void)GetGateway()->RemoveMixerSubscription(SingleAddressSet(address_), this);
  }
}

void SignalTraceDialog::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  // Show events can repeat, and the flag prevents a second subscription. It is set only if the
  // gateway returns 0, so a failed attempt is tried again at the next show.
  if (subscribed_ || GetGateway() == nullptr) return;
  subscribed_ = GetGateway()->AddMixerSubscription(SingleAddressSet(address_), this) == 0;
}

void SignalTraceDialog::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  if (!subscribed_ || GetGateway() == nullptr) return;
  subscribed_ = false;
  (void)GetGateway()->RemoveMixerSubscription(SingleAddressSet(address_), this);
}

// Splits the text at semicolons and fills the row named by each entry's first letter.
// "I5;A1-4;O1,3" gives "Input: 5", "Auxes: 1-4" and "Outputs: 1,3", in table order whatever the
// order in the text, and the Bus value is blanked.
void SignalTraceDialog::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address != address_) return;
  const QString text = value.GetType() == kValueTypeString ? QString::fromUtf8(value.GetString()) : QString();
  bool present[kNumSignalTraceRows] = {};
  const QColor highlight = QApplication::palette().color(QPalette::Highlight);
  for (const QString& entry : text.split(QLatin1Char(';'))) {
    if (entry.isEmpty()) continue;
    // A character outside Latin-1 becomes 0 here, which matches no letter, so such an entry is
    // skipped too.
    const int32_t row = GetChannelKindRow(entry.at(0).toLatin1());
    if (row >= kNumSignalTraceRows) continue;  // an unknown letter
    present[row] = true;
    const QString list = entry.mid(1);
    // A comma or a dash means more than one channel: "5" is singular, "1,3" and "1-4" are plural.
    // A letter with nothing after it also takes the plural.
    const bool plural = list.isEmpty() || list.contains(QLatin1Char(',')) || list.contains(QLatin1Char('-'));
    labels_[row][0]->setText(GetChannelKindName(row, plural) + QStringLiteral(": "));
    labels_[row][1]->setText(list);
    const bool own = kSignalTraceKinds[row].kind == address_[0];
    for (QLabel* label : labels_[row]) label->setFont(own ? boldFont_ : normalFont_);
    for (QWidget* cell : cells_[row]) {
      if (own) {
        cell->setAutoFillBackground(true);
        SetWidgetBackgroundColor(cell, highlight, true);
      } else {
        ClearWidgetColors(cell);
      }
    }
  }
  // The text describes the whole path, so a kind it leaves out must not keep its previous list.
  // The caption stays.
  for (int32_t row = 0; row < kNumSignalTraceRows; ++row) {
    if (!present[row]) labels_[row][1]->setText(QString());
  }
  // Fixes the greatest height to what the rows need and leaves the width free. It follows the text
  // changes so that the size hint takes them into account.
  setMaximumSize(QWIDGETSIZE_MAX, sizeHint().height());
}

// The dialog gets the view as its parent and so is destroyed with it at the latest. A view without
// a gateway falls back to the default one.
void SignalTraceDialog::InstallAsSignalPathOpener() {
  OrvPageView::SetSignalPathOpener([](OrvPageView* view, const ControlPointAddress& address) -> QWidget* {
    IControlPointValueUpdateGateway* gateway =
        view->GetGateway() != nullptr ? view->GetGateway() : GetDefaultControlPointValueUpdateGateway();
    return new SignalTraceDialog(QApplication::palette().color(QPalette::Window), gateway, address, view);
  });
}

}  // namespace msgkit
