// FakeMeterModule.cpp — the software meter module: sixteen strips of LCD buttons, a meter with its dyn, iso and mute keys, two knobs and an Edit key.
#include "simframe/FakeMeterModule.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "simframe/FakeButtonWidget.h"
#include "simframe/FakeKnobWidget.h"
#include "simframe/FakeLCDButtonWidget.h"
#include "simframe/FakeMeterWidget.h"
#include "simframe/FakeModuleInternal.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>

namespace msgkit {

namespace {

constexpr int32_t kMeterModuleSegments = 32;
constexpr int32_t kMeterModuleSegmentPixels = 4;

}  // namespace

FakeMeterModule::FakeMeterModule(QWidget* parent) : FakeModule(parent) {
  auto* central = new QWidget(this);
  QGridLayout* strips = NewGridLayout(central, 0, 0);
  strips->setRowStretch(1, 10);
  for (int32_t i = 0; i < kNumStrips; ++i) {
    auto* upper = WithControlId(new FakeLCDButtonWidget(this, central), uint16_t(kFirstUpperLCDId + i));
    strips->addWidget(upper, 0, i);
    if (i < 4) SetIPButton(i, upper);

    QHBoxLayout* strip = NewHBoxLayout(nullptr, 2, 2);
    auto* meter = WithControlId(new FakeMeterWidget(true, kMeterModuleSegments, this, central), BankedControlId(kMeterBase, i));
    // The program keeps the window at its packed size: without a height of its own the
    // meter gets only the keys' height beside it, two pixels a segment, too little to read.
    meter->setMinimumSize(5, kMeterModuleSegments * kMeterModuleSegmentPixels);
    strip->addWidget(meter);
    QVBoxLayout* keys = NewVBoxLayout(nullptr, 2, 2);
    keys->addWidget(WithControlId(new FakeColorButtonWidget(tr("dyn"), this, central), BankedControlId(kDynKeyBase, i)));
    auto* number = new QLabel(QString::number(i + 1), central);
    number->setAlignment(Qt::AlignCenter);
    keys->addWidget(number);
    keys->addWidget(WithControlId(new FakeColorButtonWidget(tr("iso"), this, central), BankedControlId(kIsoKeyBase, i)));
    keys->addWidget(
        WithControlId(new FakeColorButtonWidget(tr("mute"), this, central), BankedControlId(kMuteKeyBase, i)));
    keys->addStretch();  // the keys stay together at the meter's top
    strip->addLayout(keys);
    strips->addLayout(strip, 1, i);

    strips->addWidget(WithControlId(new FakeLCDButtonWidget(this, central), uint16_t(kFirstLowerLCDId + i)), 2, i,
                      Qt::AlignCenter);
    strips->addWidget(WithControlId(new FakeKnobWidget(false, true, Qt::green, this, central),
                                    BankedControlId(kCoarseKnobBase, i)),
                      3, i, Qt::AlignCenter);
    strips->addWidget(
        WithControlId(new FakeKnobWidget(true, false, Qt::blue, this, central), BankedControlId(kFineKnobBase, i)), 4,
        i, Qt::AlignCenter);
    auto* lowerNumber = new QLabel(QString::number(i + 1), central);
    lowerNumber->setAlignment(Qt::AlignCenter);
    strips->addWidget(lowerNumber, 5, i, Qt::AlignCenter);
    strips->addWidget(
        WithControlId(new FakeMonoButtonWidget(Qt::green, tr("Edit"), this, central), BankedControlId(kEditKeyBase, i)),
        6, i, Qt::AlignCenter);
  }
  setCentralWidget(central);
}

}  // namespace msgkit
