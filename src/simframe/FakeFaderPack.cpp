// FakeFaderPack.cpp — the software fader pack: sixteen strips of Edit key, LCD button, fader and PFL key under a row with the View key, a knob and the four IP buttons.
#include "simframe/FakeFaderPack.h"

#include "simframe/FakeButtonWidget.h"
#include "simframe/FakeFaderWidget.h"
#include "simframe/FakeKnobWidget.h"
#include "simframe/FakeLCDButtonWidget.h"
#include "simframe/FakeModuleInternal.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>

namespace msgkit {

// Builds the panel once, in the constructor, as a fixed top row over a grid of strips. Each
// control gets this window as its gateway and `central` as its parent, and goes through
// WithControlId with an id from the header's constants and functions, so ids and layout stay in
// step through the strip index. The four IP buttons are also handed to SetIPButton, because the
// window addresses them by index as well as by id.
FakeFaderPack::FakeFaderPack(QWidget* parent) : FakeModule(parent) {
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(5, 5, 5, 5);
  column->setSpacing(5);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  top->addSpacing(50);
  auto* view = WithControlId(new FakeMonoButtonWidget(Qt::green, tr("VIEW"), this, central), kViewKeyId);
  view->setMaximumHeight(view->sizeHint().height());
  top->addWidget(view);
  top->addStretch(10);
  auto* knob = WithControlId(new FakeKnobWidget(false, true, QColor(0, 200, 0), this, central), kKnobId);
  top->addWidget(knob);
  for (int32_t i = 0; i < 4; ++i) {
    auto* ip = WithControlId(new FakeLCDButtonWidget(this, central), uint16_t(kFirstIPButtonId + i));
    top->addWidget(ip);
    SetIPButton(i, ip);
  }
  // Read only after the IP buttons are in the row, since the row's height hint depends on them;
  // earlier it would miss them.
  knob->setMinimumWidth(top->sizeHint().height());
  column->addLayout(top);

  auto* strips = new QGridLayout;
  strips->setContentsMargins(0, 0, 0, 0);
  strips->setSpacing(0);
  // Row 3 holds the faders and is the one row with stretch, so extra window height goes to them.
  strips->setRowStretch(3, 10);
  for (int32_t i = 0; i < kNumStrips; ++i) {
    strips->addWidget(WithControlId(new FakeMonoButtonWidget(Qt::green, tr("Edit"), this, central), EditKeyId(i)), 0, i,
                      Qt::AlignCenter);
    auto* number = new QLabel(QString::number(i + 1), central);
    number->setAlignment(Qt::AlignCenter);
    strips->addWidget(number, 1, i);
    strips->addWidget(WithControlId(new FakeLCDButtonWidget(this, central), LCDButtonId(i)), 2, i);
    auto* fader = WithControlId(new FakeFaderWidget(false, this, this, central), FaderId(i));
    fader->setMinimumHeight(200);
    strips->addWidget(fader, 3, i);
    if (i == 0) {
      // One spacer in column 0 is enough: a grid row is as high as its tallest cell, so this sets
      // the gap for all strips.
      auto* gap = new QWidget(central);
      gap->setFixedHeight(5);
      strips->addWidget(gap, 4, 0);
    }
    strips->addWidget(WithControlId(new FakeMonoButtonWidget(Qt::green, tr("PFL"), this, central), PFLKeyId(i)), 5, i,
                      Qt::AlignHCenter | Qt::AlignBottom);
  }
  column->addLayout(strips);
  setCentralWidget(central);
}

}  // namespace msgkit
