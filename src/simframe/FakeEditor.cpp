// FakeEditor.cpp — the software editor module: a channel's trim, dynamics, delay, equaliser, bus, pan, level, send and listen controls.
#include "simframe/FakeEditor.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "simframe/FakeButtonWidget.h"
#include "simframe/FakeFaderWidget.h"
#include "simframe/FakeKnobWidget.h"
#include "simframe/FakeLCDButtonWidget.h"
#include "simframe/FakeMeterWidget.h"
#include "simframe/FakeModuleInternal.h"
#include "simframe/FakeTextWidget.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>

namespace msgkit {

namespace {

// Makes the editor's controls, each with its id, as children of one widget.
class EditorControlMaker {
 public:
  // Both pointers are borrowed. The module serves as the gateway of the controls; the parent owns
  // them through Qt, so the maker can go out of scope once the window is built.
  EditorControlMaker(FakeModule* module, QWidget* parent) : module_(module), parent_(parent) {}

  FakeLCDButtonWidget* LCD(uint16_t id) const { return WithControlId(new FakeLCDButtonWidget(module_, parent_), id); }
  /// A colour button; a blank one shows two spaces.
  FakeColorButtonWidget* Button(const QString& text, uint16_t id) const {
    // A truly empty text would make FakeButtonWidget skip its content margins; two spaces keep
    // them and give the key some width.
    return WithControlId(new FakeColorButtonWidget(text.isEmpty() ? QStringLiteral("  ") : text, module_, parent_), id);
  }
  FakeMonoButtonWidget* Mono(const QString& text, const QColor& lit, uint16_t id) const {
    return WithControlId(new FakeMonoButtonWidget(lit, text, module_, parent_), id);
  }
  // By default a knob is fine and has no push; a call such as Knob(colour, id, false, true) turns
  // both round.
  FakeKnobWidget* Knob(const QColor& colour, uint16_t id, bool fine = true, bool push = false) const {
    return WithControlId(new FakeKnobWidget(fine, push, colour, module_, parent_), id);
  }
  /// A knob without an id: it turns but subscribes to nothing and sends nothing.
  FakeKnobWidget* KnobWithoutId(const QColor& colour) const {
    return new FakeKnobWidget(true, false, colour, module_, parent_);
  }
  FakeTextWidget* Text(int32_t width, uint16_t id) const {
    return WithControlId(new FakeTextWidget(width, module_, parent_), id);
  }
  FakeMeterWidget* Meter(bool vertical, int32_t segments, uint16_t id) const {
    // The minimum is set across the bar, width for a vertical meter and height for a horizontal
    // one; its length is left to the widget and the layout.
    auto* meter = WithControlId(new FakeMeterWidget(vertical, segments, module_, parent_), id);
    if (vertical) {
      meter->setMinimumWidth(10);
    } else {
      meter->setMinimumHeight(10);
    }
    return meter;
  }
  /// Vertical, 40 segments: 1 red, 3 yellow.
  HardColoredFakeMeterWidget* BarMeter(uint16_t id) const {
    auto* meter = WithControlId(new HardColoredFakeMeterWidget(true, 40, 1, 3, module_, parent_), id);
    meter->setMinimumWidth(10);
    return meter;
  }
  QLabel* Label(const QString& text) const {
    auto* label = new QLabel(text, parent_);
    label->setAlignment(Qt::AlignCenter);
    return label;
  }

  /// A text of four characters over a label over a knob.
  QVBoxLayout* ValueColumn(uint16_t textId, const QString& label, FakeKnobWidget* knob) const {
    // The layout starts without a parent, so the caller must add it to another layout, which then
    // owns it. The knob comes ready made, since its flags differ between callers.
    QVBoxLayout* column = NewVBoxLayout(nullptr, 0, 2);
    column->addWidget(Text(4, textId), 0, Qt::AlignCenter);
    column->addWidget(Label(label), 0, Qt::AlignCenter);
    column->addWidget(knob, 0, Qt::AlignCenter);
    return column;
  }

  // Filled by brace lists in member order: label, id, colour. An empty list {} leaves the id at 0,
  // and LCDColumn then leaves the knob out.
  struct KnobUnder {
    QString label;
    uint16_t id = 0;  // 0: none
    QColor colour;
  };
  /// A heading over an LCD over up to two labelled knobs, all centred.
  QGridLayout* LCDColumn(const QString& heading, uint16_t lcdId, const KnobUnder& first, const KnobUnder& second) const {
    QGridLayout* column = NewGridLayout(nullptr, 0, 2);
    column->addWidget(Label(heading), 0, 0, Qt::AlignCenter);
    column->addWidget(LCD(lcdId), 1, 0, Qt::AlignCenter);
    // Rows 0 and 1 hold the heading and the LCD. Two knobs fill rows 2 to 5, label above knob; a
    // skipped one leaves no gap, as row advances only for a knob that is made.
    int row = 2;
    for (const KnobUnder* knob : {&first, &second}) {
      if (knob->id == 0) continue;
      column->addWidget(Label(knob->label), row, 0, Qt::AlignCenter);
      column->addWidget(Knob(knob->colour, knob->id), row + 1, 0, Qt::AlignCenter);
      row += 2;
    }
    return column;
  }

 private:
  FakeModule* module_;
  QWidget* parent_;
};

// The copy-and-paste panel's section names, translated once for the process.
const QString* EditorSectionNames() {
  // The order must match the rows of the panel: name r labels the keys 0x1023 + r and 0x102B + r.
  // The array is built at the first call, so the translation in force then stays for later
  // editors.
  static const QString kNames[8] = {FakeModule::tr("trim"),  FakeModule::tr("dyn"), FakeModule::tr("delay"),
                                    FakeModule::tr("eq"),    FakeModule::tr("bus"), FakeModule::tr("pan"),
                                    FakeModule::tr("fader"), FakeModule::tr("aux/matrix")};
  return kNames;
}

// `bandTypes` receives the type LCDs of bands 1-4.
QLayout* EditorLeftColumn(const EditorControlMaker& make, QWidget* parent, FakeLCDButtonWidget* (&bandTypes)[4]) {
  // Stacks four blocks from top to bottom: input with copy and paste, dynamics with delay, a row
  // of LCDs, and the equaliser. The layout returned has no parent yet. Taking a reference to an
  // array of exactly four pointers lets the compiler reject any other size.
  QVBoxLayout* column = NewVBoxLayout(nullptr, 5, -1);

  // The top LCD row and the input controls, with copy and paste to their right.
  QHBoxLayout* top = NewHBoxLayout(nullptr, 0, 5);
  QVBoxLayout* topRows = NewVBoxLayout(nullptr, 0, 5);
  QHBoxLayout* lcds = NewHBoxLayout(nullptr, 0, 5);
  lcds->addWidget(make.LCD(0x1000));
  lcds->addWidget(make.LCD(0x1001));
  lcds->addWidget(make.LCD(0x1002));
  lcds->addSpacing(5);
  lcds->addWidget(make.LCD(0x1003));
  topRows->addLayout(lcds);
  QHBoxLayout* input = NewHBoxLayout(nullptr, 0, 5);
  input->addLayout(make.ValueColumn(0x1013, FakeModule::tr("scale"), make.Knob(Qt::red, 0x1015, false, true)));
  input->addLayout(make.ValueColumn(0x1014, FakeModule::tr("trim"), make.Knob(Qt::red, 0x1016)));
  QVBoxLayout* polarity = NewVBoxLayout(nullptr, 0, 2);
  polarity->addWidget(make.Label(FakeModule::tr("+ / -")), 0, Qt::AlignCenter);
  polarity->addWidget(make.Button(FakeModule::tr("polarity"), 0x101F), 0, Qt::AlignCenter);
  input->addLayout(polarity);
  topRows->addLayout(input);
  top->addLayout(topRows);
  QFrame* copyPaste = NewSunkenPanelFrame(parent);
  // The maker gives these controls the central widget as parent; adding them to the layout of the
  // frame makes Qt move them into the frame, which then owns them.
  QGridLayout* copyGrid = NewGridLayout(copyPaste, 5, 3);
  copyGrid->addWidget(make.Label(FakeModule::tr("COPY")), 0, 0, Qt::AlignCenter);
  copyGrid->addWidget(make.Label(FakeModule::tr("PASTE")), 0, 4, Qt::AlignCenter);
  copyGrid->addWidget(make.Button(QStringLiteral("A"), 0x1020), 2, 0, Qt::AlignCenter);
  copyGrid->addWidget(make.Button(QStringLiteral("B"), 0x1021), 4, 0, Qt::AlignCenter);
  copyGrid->addWidget(make.Button(FakeModule::tr("EDIT"), 0x1022), 7, 0, Qt::AlignCenter);
  copyGrid->addWidget(make.Button(QStringLiteral("A"), 0x1033), 2, 4, Qt::AlignCenter);
  copyGrid->addWidget(make.Button(QStringLiteral("B"), 0x1034), 4, 4, Qt::AlignCenter);
  const QString* sections = EditorSectionNames();
  // Copy keys take 0x1023 to 0x102A and paste keys 0x102B to 0x1032. For r = 3, eq, these are
  // 0x1026 and 0x102E. The ranges touch, so a ninth row would give its copy key the id of the
  // first paste key.
  for (int r = 0; r < 8; ++r) {
    copyGrid->addWidget(make.Button(QString(), uint16_t(0x1023 + r)), r, 1, Qt::AlignCenter);
    copyGrid->addWidget(make.Label(sections[r]), r, 2, Qt::AlignCenter);
    copyGrid->addWidget(make.Button(QString(), uint16_t(0x102B + r)), r, 3, Qt::AlignCenter);
  }
  top->addWidget(copyPaste, 10);
  column->addLayout(top);

  // Dynamics meters, keys, LCDs and knobs, with the delay column to their right.
  QHBoxLayout* dynamics = NewHBoxLayout(nullptr, 0, 0);
  dynamics->addSpacing(5);
  dynamics->addWidget(make.Meter(true, 32, 0x1038));
  dynamics->addSpacing(5);
  dynamics->addWidget(make.Meter(true, 32, 0x1039));
  QVBoxLayout* dynamicsControls = NewVBoxLayout(nullptr, 5, 0);
  QHBoxLayout* keys = NewHBoxLayout(nullptr, 0, 0);
  keys->addStretch();
  keys->addWidget(make.Button(FakeModule::tr("in/out"), 0x1035));
  keys->addStretch();
  keys->addWidget(make.Button(FakeModule::tr("pre/post eq"), 0x1036));
  keys->addStretch();
  keys->addWidget(make.Button(FakeModule::tr("isolate"), 0x1037));
  keys->addStretch();
  dynamicsControls->addLayout(keys);
  QGridLayout* dynamicsGrid = NewGridLayout(nullptr, 0, 2);
  // LCDs 0x1004 to 0x1009 sit over knobs 0x1017 to 0x101C, one pair per column; the next ids of
  // both runs, 0x100A and 0x101D, go to the delay column below.
  for (int k = 0; k < 6; ++k) {
    dynamicsGrid->addWidget(make.LCD(uint16_t(0x1004 + k)), 0, k, Qt::AlignCenter);
    dynamicsGrid->addWidget(make.Knob(Qt::black, uint16_t(0x1017 + k)), 1, k, Qt::AlignCenter);
  }
  dynamicsControls->addLayout(dynamicsGrid);
  dynamics->addLayout(dynamicsControls);
  dynamics->addLayout(make.LCDColumn(QString(), 0x100A, {FakeModule::tr("delay (ms)"), 0x101D, Qt::blue},
                                     {FakeModule::tr("delay wait/\nfade time"), 0x101E, Qt::yellow}));
  column->addLayout(dynamics);

  QHBoxLayout* second = NewHBoxLayout(nullptr, 0, 0);
  // Eight LCDs, 0x100B to 0x1012; the gap before the fifth, 0x100F, splits them into two groups of
  // four.
  for (uint16_t id = 0x100B; id <= 0x1012; ++id) {
    if (id == 0x100F) second->addSpacing(5);
    second->addWidget(make.LCD(id));
  }
  column->addLayout(second);

  QVBoxLayout* eq = NewVBoxLayout(nullptr, 0, 2);
  QHBoxLayout* eqKeys = NewHBoxLayout(nullptr, 0, 0);
  eqKeys->addStretch();
  eqKeys->addWidget(make.Button(FakeModule::tr("in/out"), 0x111E));
  eqKeys->addStretch();
  eqKeys->addWidget(make.Label(FakeModule::tr("EQ")));
  eqKeys->addStretch();
  eqKeys->addWidget(make.Button(FakeModule::tr("isolate"), 0x111F));
  eqKeys->addStretch();
  eq->addLayout(eqKeys);
  QGridLayout* bands = NewGridLayout(nullptr, 0, 2);
  // Each band is a column, and each kind of control a run of six ids. The third band, k = 2, gets
  // bandwidth knob 0x110E, LCD 0x1108, frequency knob 0x1114 and gain knob 0x111A.
  for (int k = 0; k < 6; ++k) {
    bands->addWidget(make.Label(FakeModule::tr("type")), 0, k, Qt::AlignCenter);
    FakeLCDButtonWidget* type = make.LCD(uint16_t(FakeEditor::kFirstBandTypeLCDId + k));
    // The array has four places for six bands, so bands 5 and 6 must not be stored.
    if (k < 4) bandTypes[k] = type;
    bands->addWidget(type, 1, k, Qt::AlignCenter);
    bands->addWidget(make.Label(FakeModule::tr("bandwidth")), 2, k, Qt::AlignCenter);
    bands->addWidget(make.Knob(Qt::yellow, uint16_t(0x110C + k)), 3, k, Qt::AlignCenter);
    bands->addWidget(make.LCD(uint16_t(0x1106 + k)), 4, k, Qt::AlignCenter);
    bands->addWidget(make.Label(FakeModule::tr("frequency")), 5, k, Qt::AlignCenter);
    bands->addWidget(make.Knob(Qt::blue, uint16_t(0x1112 + k)), 6, k, Qt::AlignCenter);
    bands->addWidget(make.Label(FakeModule::tr("gain")), 7, k, Qt::AlignCenter);
    bands->addWidget(make.Knob(Qt::white, uint16_t(0x1118 + k)), 8, k, Qt::AlignCenter);
  }
  eq->addLayout(bands);
  column->addLayout(eq);
  return column;
}

QLayout* EditorMiddleColumn(const EditorControlMaker& make, FakeModule* module, QWidget* parent) {
  QVBoxLayout* column = NewVBoxLayout(nullptr, 5, -1);
  QHBoxLayout* bus = NewHBoxLayout(nullptr, 0, 5);
  bus->addWidget(make.Button(FakeModule::tr("Edit bus assigns"), 0x1401));
  bus->addWidget(make.Knob(Qt::green, 0x1410));
  bus->addWidget(make.Mono(FakeModule::tr("VIEW"), Qt::blue, 0x1400));
  column->addLayout(bus);

  QGridLayout* assigns = NewGridLayout(nullptr, 0, 2);
  // The two sides mirror each other, text outside and key inside, so the ids do not run left to
  // right: r = 3 has 0x1203, 0x1213, 0x121B and 0x120B.
  for (int r = 0; r < 8; ++r) {
    assigns->addWidget(make.Text(4, uint16_t(0x1200 + r)), r, 0, Qt::AlignCenter);
    assigns->addWidget(make.Button(QString(), uint16_t(0x1210 + r)), r, 1, Qt::AlignCenter);
    assigns->addWidget(make.Button(QString(), uint16_t(0x1218 + r)), r, 2, Qt::AlignCenter);
    assigns->addWidget(make.Text(4, uint16_t(0x1208 + r)), r, 3, Qt::AlignCenter);
  }
  column->addLayout(assigns);

  QVBoxLayout* pan = NewVBoxLayout(nullptr, 0, 2);
  pan->addWidget(make.Meter(false, 31, 0x1225));
  pan->addWidget(make.Label(FakeModule::tr("pan")), 0, Qt::AlignCenter);
  pan->addWidget(make.Knob(Qt::green, 0x1224), 0, Qt::AlignCenter);
  column->addLayout(pan);

  QHBoxLayout* lower = NewHBoxLayout(nullptr, 0, 5);
  QVBoxLayout* solo = NewVBoxLayout(nullptr, 5, -1);
  solo->addWidget(make.Button(FakeModule::tr("isolate"), 0x1220), 0, Qt::AlignCenter);
  solo->addWidget(make.Button(FakeModule::tr("solo\nin\nplace"), 0x1221), 0, Qt::AlignCenter);
  solo->addWidget(make.Button(FakeModule::tr("clear\npeak\nhold"), 0x1222), 0, Qt::AlignCenter);
  QHBoxLayout* bars = NewHBoxLayout(nullptr, 0, 0);
  bars->addSpacing(5);
  bars->addWidget(make.BarMeter(0x1226));
  bars->addSpacing(5);
  bars->addWidget(make.BarMeter(0x1227));
  bars->addSpacing(5);
  // The stretch of 10 hands spare height to the bars; the keys above have a fixed size policy and
  // stay as they are.
  solo->addLayout(bars, 10);
  solo->addWidget(make.Label(FakeModule::tr("main alt")));
  lower->addLayout(solo, 10);
  // An LCD sits over the fader and a key under it, both at their own height. The fader is centred
  // only across, so with its stretch of 10 it fills the height left; a full Qt::AlignCenter would
  // hold it to its size hint.
  QVBoxLayout* faderColumn = NewVBoxLayout(nullptr, 0, 2);
  faderColumn->addWidget(make.LCD(0x1300), 0, Qt::AlignCenter);
  // Built with the module: its touches reach the window's FaderTouch.
  faderColumn->addWidget(WithControlId(new FakeFaderWidget(false, module, module, parent), FakeEditor::kFaderId), 10,
                         Qt::AlignHCenter);
  faderColumn->addWidget(make.Mono(FakeModule::tr("PFL/AFL"), Qt::green, 0x1223), 0, Qt::AlignCenter);
  lower->addLayout(faderColumn);
  QVBoxLayout* ramps = NewVBoxLayout(nullptr, 0, 5);
  ramps->addLayout(make.LCDColumn(FakeModule::tr("pan"), 0x1301, {FakeModule::tr("wait"), 0x1340, Qt::white},
                                  {FakeModule::tr("fade"), 0x1341, Qt::yellow}));
  // The empty second list makes this column end at row 3, while its neighbours run to row 5.
  ramps->addLayout(make.LCDColumn(FakeModule::tr("vgroup"), 0x1302, {QString(), 0x1342, Qt::black}, {}));
  ramps->addLayout(make.LCDColumn(FakeModule::tr("level"), 0x1303, {FakeModule::tr("wait"), 0x1343, Qt::white},
                                  {FakeModule::tr("fade"), 0x1344, Qt::yellow}));
  lower->addLayout(ramps);
  column->addLayout(lower, 10);
  return column;
}

QLayout* EditorRightColumn(const EditorControlMaker& make) {
  QVBoxLayout* column = NewVBoxLayout(nullptr, 0, 0);
  QGridLayout* mainAlt = NewGridLayout(nullptr, 3, 3);
  mainAlt->addWidget(make.Text(32, 0x1420), 0, 0);
  mainAlt->addWidget(make.Text(32, 0x1421), 1, 0);
  mainAlt->addWidget(make.LCD(0x1305), 0, 1);
  mainAlt->addWidget(make.LCD(0x1306), 1, 1);
  QLabel* mainLabel = make.Label(FakeModule::tr("main"));
  QLabel* altLabel = make.Label(FakeModule::tr("alt"));
  // Overrides the centring from Label, so that both words start at the left edge, next to their
  // LCDs.
  mainLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  altLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  mainAlt->addWidget(mainLabel, 0, 2);
  mainAlt->addWidget(altLabel, 1, 2);
  mainAlt->addWidget(make.Knob(Qt::green, 0x1411, false, true), 0, 3, Qt::AlignCenter);
  mainAlt->addWidget(make.Button(FakeModule::tr("lock alt\nselection"), 0x140C), 1, 3, Qt::AlignCenter);
  column->addLayout(mainAlt);

  struct Selector {
    const char* text;
    uint16_t id;
  };
  // The ids follow no single step, so a formula cannot simply replace this table: the first four
  // columns pair 0x1402 with 0x1403 up to 0x1408 with 0x1409, the last two 0x140A with 0x140D and
  // 0x140B with 0x140E. The lock key above has 0x140C.
  static constexpr Selector kSelectors[2][6] = {
      {{"input", 0x1402}, {"aux master", 0x1404}, {"bus", 0x1406}, {"output", 0x1408}, {"vgroup", 0x140A},
       {"system level", 0x140B}},
      {{"aux column", 0x1403}, {"aux row", 0x1405}, {"matrix row", 0x1407}, {"matrix column", 0x1409},
       {"solo enable", 0x140D}, {"solo clear all", 0x140E}}};
  QGridLayout* selectors = NewGridLayout(nullptr, 3, 3);
  for (int row = 0; row < 2; ++row) {
    for (int i = 0; i < 6; ++i) {
      // The table holds plain C strings, translated here for each editor built, unlike the section
      // names, which are translated once.
      selectors->addWidget(make.Button(FakeModule::tr(kSelectors[row][i].text), kSelectors[row][i].id), row, i);
    }
  }
  column->addLayout(selectors);

  QHBoxLayout* sendsRow = NewHBoxLayout(nullptr, 0, 5);
  QVBoxLayout* pagingAndSends = NewVBoxLayout(nullptr, 0, 5);
  QGridLayout* paging = NewGridLayout(nullptr, 0, 2);
  paging->addWidget(make.Label(FakeModule::tr("push to page")), 0, 0);
  // Spans rows 1 and 2 of column 0. The four keys form a cross around the empty cell at row 1,
  // column 3.
  paging->addWidget(make.LCD(0x1304), 1, 0, 2, 1, Qt::AlignCenter);
  paging->addWidget(make.Label(FakeModule::tr("AUX/MATRIX")), 1, 1);
  paging->addWidget(make.Button(FakeModule::tr("left"), 0x1331), 1, 2, Qt::AlignCenter);
  paging->addWidget(make.Button(FakeModule::tr("up"), 0x1330), 0, 3, Qt::AlignCenter);
  paging->addWidget(make.Button(FakeModule::tr("down"), 0x1333), 2, 3, Qt::AlignCenter);
  paging->addWidget(make.Button(FakeModule::tr("right"), 0x1332), 1, 4, Qt::AlignCenter);
  paging->setColumnStretch(1, 2);
  pagingAndSends->addLayout(paging);

  QGridLayout* sends = NewGridLayout(nullptr, 0, 2);
  sends->addWidget(make.Label(FakeModule::tr("edit")), 0, 1);
  sends->addWidget(make.Label(FakeModule::tr("control value")), 0, 2);
  sends->addWidget(make.Label(FakeModule::tr("mute")), 0, 4);
  sends->addWidget(make.Label(FakeModule::tr("level/pan")), 0, 6);
  // Rows count from 1 because row 0 holds the headings, so each id base here is one below the
  // first id used. Row 1 has edit 0x1310, meter 0x1380, pp 0x1368, mute 0x1320 and knob 0x1345;
  // row 16 has 0x131F, 0x138F, 0x1377, 0x132F and 0x1354.
  for (int r = 1; r <= 16; ++r) {
    sends->addWidget(make.Label(QString::number(r)), r, 0);
    sends->addWidget(make.Button(FakeModule::tr("edit"), uint16_t(0x130F + r)), r, 1, Qt::AlignCenter);
    // Meter sets a minimum height of 10; the lines below lower it to 5 and cap the height at 10,
    // so the bar stays 5 to 10 pixels high.
    FakeMeterWidget* meter = make.Meter(false, 16, uint16_t(0x137F + r));
    // A thin bar, as the hardware's row of LEDs: filling the row it read as a black block.
    meter->setMinimumSize(225, 5);
    meter->setMaximumHeight(10);
    sends->addWidget(meter, r, 2, Qt::AlignVCenter);
    sends->addWidget(make.Button(FakeModule::tr("pp"), uint16_t(0x1367 + r)), r, 3, Qt::AlignCenter);
    sends->addWidget(make.Button(FakeModule::tr("mute"), uint16_t(0x131F + r)), r, 4, Qt::AlignCenter);
    // One pan key per pair of rows.
    if (r % 2 == 1) sends->addWidget(make.Button(FakeModule::tr("pan"), uint16_t(0x1378 + (r - 1) / 2)), r, 5);
    // Each row has a knob, white on odd rows and grey on even ones, while the pan key comes once
    // per pair: rows 5 and 6 have knobs 0x1349 and 0x134A and share pan key 0x137A, from (5 - 1) /
    // 2 = 2.
    sends->addWidget(make.Knob(r % 2 == 1 ? QColor(Qt::white) : QColor(Qt::darkGray), uint16_t(0x1344 + r)), r, 6,
                     Qt::AlignCenter);
  }
  pagingAndSends->addLayout(sends, 10);
  sendsRow->addLayout(pagingAndSends);

  QVBoxLayout* beside = NewVBoxLayout(nullptr, 0, 5);
  beside->addLayout(make.LCDColumn(FakeModule::tr("pan"), 0x1307, {FakeModule::tr("wait"), 0x1355, Qt::white},
                                   {FakeModule::tr("fade"), 0x1356, Qt::yellow}));
  // This stretch and the one below share the spare height equally, which keeps the middle group
  // between the two LCD columns.
  beside->addStretch();
  beside->addWidget(make.Button(FakeModule::tr("pre/post"), 0x1334), 0, Qt::AlignCenter);
  beside->addWidget(make.LCD(0x1308), 0, Qt::AlignCenter);
  beside->addWidget(make.Button(FakeModule::tr("isolate"), 0x1335), 0, Qt::AlignCenter);
  beside->addStretch();
  beside->addLayout(make.LCDColumn(FakeModule::tr("level"), 0x1309, {FakeModule::tr("wait"), 0x1357, Qt::white},
                                   {FakeModule::tr("fade"), 0x1358, Qt::yellow}));
  sendsRow->addLayout(beside);

  QVBoxLayout* listen = NewVBoxLayout(nullptr, 5, -1);
  listen->addWidget(make.Label(FakeModule::tr("LISTEN")));
  listen->addWidget(make.Button(FakeModule::tr("hold"), 0x1336), 0, Qt::AlignCenter);
  listen->addWidget(make.Button(FakeModule::tr("clear all\nPFL/AFL"), 0x1337), 0, Qt::AlignCenter);
  listen->addWidget(make.Button(FakeModule::tr("L to L+R"), 0x1338), 0, Qt::AlignCenter);
  listen->addWidget(make.Button(FakeModule::tr("R to L+R"), 0x1339), 0, Qt::AlignCenter);
  listen->addWidget(make.Label(FakeModule::tr("clip clip")));
  QHBoxLayout* bars = NewHBoxLayout(nullptr, 0, 0);
  bars->addSpacing(5);
  bars->addWidget(make.BarMeter(0x1390));
  bars->addSpacing(5);
  bars->addWidget(make.BarMeter(0x1391));
  bars->addSpacing(5);
  listen->addLayout(bars, 10);
  listen->addWidget(make.Mono(FakeModule::tr("mute"), Qt::red, 0x133A), 0, Qt::AlignCenter);
  listen->addWidget(make.Label(FakeModule::tr("phones\nlevel")));
  // The phones level is the hardware's own: no id, so it sends nothing.
  listen->addWidget(make.KnobWithoutId(Qt::black), 0, Qt::AlignCenter);
  sendsRow->addLayout(listen);
  // Takes the spare width at the right; the columns before it have no stretch and stay close
  // together.
  sendsRow->addStretch(10);
  column->addLayout(sendsRow, 10);
  return column;
}

}  // namespace

// Builds the three columns side by side in one central widget. The maker lives only for this
// constructor; the controls are given the module and the parent widget, not the maker, so nothing
// refers to it afterwards.
FakeEditor::FakeEditor(QWidget* parent) : FakeModule(parent) {
  auto* central = new QWidget(this);
  const EditorControlMaker make(this, central);
  QHBoxLayout* columns = NewHBoxLayout(central, 2, -1);
  // Starts as null pointers; EditorLeftColumn fills all four while the bands are built, so it has
  // to run before the SetIPButton loop.
  FakeLCDButtonWidget* bandTypes[4] = {};
  columns->addLayout(EditorLeftColumn(make, central, bandTypes));
  columns->addLayout(EditorMiddleColumn(make, this, central));
  columns->addLayout(EditorRightColumn(make));
  for (int32_t i = 0; i < 4; ++i) SetIPButton(i, bandTypes[i]);
  setCentralWidget(central);
}

}  // namespace msgkit
