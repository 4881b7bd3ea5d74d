// FakeTransporter.cpp — the software transport module: four cue-list groups, the two cue displays, the LCD row with GO, output mutes, console keys and a fader.
#include "simframe/FakeTransporter.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "simframe/FakeButtonWidget.h"
#include "simframe/FakeFaderWidget.h"
#include "simframe/FakeKnobWidget.h"
#include "simframe/FakeLCDButtonWidget.h"
#include "simframe/FakeModuleInternal.h"
#include "simframe/FakeTextWidget.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>

namespace msgkit {

// Builds the whole panel in one pass: nested layouts place the controls, and a control id is tied
// to each one that takes part in the module's traffic. The left side holds the cue-list groups,
// cue displays and LCD row, the right side the mutes, keys and fader. Sub-layouts start without a
// parent and get one when added to an enclosing layout, so each must end in an addLayout call. The
// controls are given the module itself as their gateway.
FakeTransporter::FakeTransporter(QWidget* parent) : FakeModule(parent) {
  auto* central = new QWidget(this);
  QHBoxLayout* panels = NewHBoxLayout(central, 0, 0);
  // The two helpers parent their controls to the central widget. Group controls are built by hand
  // below because their parent is the group's own widget.
  const auto mono = [this, central](const QColor& lit, const QString& text, uint16_t id) {
    return WithControlId(new FakeMonoButtonWidget(lit, text, this, central), id);
  };
  const auto lcd = [this, central](uint16_t id) { return WithControlId(new FakeLCDButtonWidget(this, central), id); };

  // Left panel: cue-list groups, cue displays, the LCD row.
  QVBoxLayout* left = NewVBoxLayout(nullptr, 5, 5);
  QHBoxLayout* groups = NewHBoxLayout(nullptr, 5, 5);
  for (int32_t g = 0; g < kNumGroups; ++g) {
    auto* group = new QWidget(central);
    QGridLayout* grid = NewGridLayout(group, 3, 3);
    // Ids run on without gaps: group 1 has Enable at 3077 and Update at 3078-3081, and group 3's
    // last Update key, 3091, ends just below the first group LCD, 3092.
    grid->addWidget(WithControlId(new FakeMonoButtonWidget(Qt::red, tr("Enable"), this, group), EnableKeyId(g)), 0, 0,
                    Qt::AlignCenter);
    for (int32_t k = 0; k < 4; ++k) {
      // Each k takes two grid rows. The LCD button spans both in column 1 and its Update key sits
      // in the lower one: k = 1 puts the LCD in rows 2-3 and Update in row 3. Row 0 of column 0 is
      // thus left free for Enable.
      grid->addWidget(WithControlId(new FakeMonoButtonWidget(Qt::yellow, tr("Update"), this, group), UpdateKeyId(g, k)),
                      2 * k + 1, 0, Qt::AlignCenter);
      auto* button = WithControlId(new FakeLCDButtonWidget(this, group), GroupLCDId(g, k));
      grid->addWidget(button, 2 * k, 1, 2, 1, Qt::AlignCenter);
      // Only the first group's four LCD buttons, ids 3092-3095, are registered as IP buttons, with
      // k as the index.
      if (g == 0) SetIPButton(k, button);
    }
    groups->addWidget(group);
  }
  left->addLayout(groups);

  QGridLayout* cues = NewGridLayout(nullptr, 0, 0);
  // Column 1, with the two text displays, takes the spare width; the other columns have no
  // stretch.
  cues->setColumnStretch(1, 10);
  auto* active = new QLabel(tr("Active Cue"), central);
  active->setAlignment(Qt::AlignCenter);
  cues->addWidget(active, 0, 0);
  cues->addWidget(WithControlId(new FakeTextWidget(32, this, central), kActiveCueDisplayId), 0, 1);
  cues->addWidget(mono(Qt::red, QStringLiteral("A"), kAKeyId), 0, 2, Qt::AlignLeft);
  cues->addWidget(mono(Qt::red, QStringLiteral("B"), kBKeyId), 1, 0, Qt::AlignRight);
  cues->addWidget(WithControlId(new FakeTextWidget(32, this, central), kSecondCueDisplayId), 1, 1);
  QHBoxLayout* standby = NewHBoxLayout(nullptr, 0, 0);
  auto* knob = WithControlId(new FakeKnobWidget(false, true, Qt::green, this, central), kCueKnobId);
  standby->addWidget(knob);
  standby->addWidget(mono(Qt::green, QStringLiteral("Standby Cue"), kStandbyCueId));
  standby->addWidget(mono(Qt::yellow, QStringLiteral("Cue List"), kCueListId));
  // Makes the knob at least as wide as its row is tall. This has to follow the addWidget calls,
  // since the size hint covers only what the row already holds.
  knob->setMinimumWidth(standby->sizeHint().height());
  cues->addLayout(standby, 1, 2);
  left->addLayout(cues);

  QHBoxLayout* row = NewHBoxLayout(nullptr, 0, 0);
  row->addStretch(5);
  // Places 3596-3599 side by side; the fifth button, 3600, follows after a gap of 15 pixels that
  // sets it apart.
  for (uint16_t id = kFirstRowLCDId; id < kFirstRowLCDId + 4; ++id) row->addWidget(lcd(id));
  row->addSpacing(15);
  row->addWidget(lcd(kFirstRowLCDId + 4));
  row->addStretch(5);
  left->addLayout(row);
  left->addStretch(10);
  panels->addLayout(left);

  // Right panel: output mutes over the key column beside the fader.
  QVBoxLayout* right = NewVBoxLayout(nullptr, 0, 0);
  QGridLayout* mutes = NewGridLayout(nullptr, 0, 0);
  mutes->addWidget(new QLabel(tr("Mute Outputs"), central), 0, 0, 1, 2, Qt::AlignCenter);
  mutes->addWidget(mono(Qt::red, tr("MAIN"), kMainMuteId), 1, 0, Qt::AlignCenter);
  mutes->addWidget(mono(Qt::red, tr("AUX"), kAuxMuteId), 1, 1, Qt::AlignCenter);
  // Spans both rows, so it stands beside the heading as well as the MAIN and AUX keys.
  mutes->addWidget(lcd(kMuteLCDId), 0, 2, 2, 1);
  right->addLayout(mutes);

  QHBoxLayout* lower = NewHBoxLayout(nullptr, 0, 0);
  QVBoxLayout* keyColumn = NewVBoxLayout(nullptr, 0, 0);
  QGridLayout* keys = NewGridLayout(nullptr, 2, 2);
  keys->addWidget(mono(Qt::red, tr("Console\nLOCK"), kConsoleLockId), 0, 0, Qt::AlignCenter);
  keys->addWidget(mono(Qt::yellow, tr("LOG\nALERT"), kLogAlertId), 0, 1, Qt::AlignCenter);
  // The two brightness keys share a single grid cell through this nested column, which keeps the
  // key grid at two by two.
  QVBoxLayout* brightness = NewVBoxLayout(nullptr, 3, 3);
  brightness->addWidget(mono(Qt::yellow, tr("bright +"), kBrightId));
  brightness->addWidget(mono(Qt::yellow, tr("dim -"), kDimId));
  keys->addLayout(brightness, 1, 0, Qt::AlignCenter);
  keys->addWidget(mono(Qt::green, tr("Tactora\nstatus"), kStatusId), 1, 1, Qt::AlignCenter);
  keyColumn->addLayout(keys);
  QHBoxLayout* knobBox = NewHBoxLayout(nullptr, 5, 5);
  knobBox->addStretch(5);
  QVBoxLayout* muteAndKnob = NewVBoxLayout(nullptr, 0, 5);
  muteAndKnob->addWidget(mono(Qt::green, tr("mute"), kMuteId));
  // No control id: it turns, but sends nothing.
  muteAndKnob->addWidget(new FakeKnobWidget(false, true, Qt::black, this, central));
  knobBox->addLayout(muteAndKnob);
  keyColumn->addLayout(knobBox);
  // The stretch takes up spare height below the knob, so the keys stay at the top while the fader
  // beside them can use the full height.
  keyColumn->addStretch(5);
  lower->addLayout(keyColumn);
  auto* fader = WithControlId(new FakeFaderWidget(false, this, this, central), kFaderId);
  fader->setMinimumWidth(35);
  lower->addWidget(fader);
  right->addLayout(lower);
  panels->addLayout(right);
  setCentralWidget(central);
}

}  // namespace msgkit
