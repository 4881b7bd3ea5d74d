// MastersColumn.cpp — the strip of one channel in a masters view: trim, buttons, meter, fader, level and its wait and fade times.
#include "windows/mixing/MastersColumn.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/ChannelPositionNormalizer.h"
#include "util/ValueNormalizerFactory.h"
#include "widgets/AnalogScaleSpinBoxWidget.h"
#include "widgets/DecibelsMeterWidget.h"
#include "widgets/MasterSectionToggleButtons.h"
#include "widgets/IndexTextWidget.h"
#include "widgets/OrvFader.h"
#include "widgets/OrvKnob.h"
#include "widgets/OrvLabelWidgets.h"
#include "widgets/OrvSetValueButtonWidget.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "widgets/OrvVGroupBarDecibelFaderWidget.h"
#include "widgets/OrvWidgetGroups.h"
#include "windows/mixing/EQButtonWidget.h"
#include "windows/mixing/MastersView.h"
#include "windows/mixing/PhantomPowerToggleButtonWidget.h"
#include "windows/mixing/SoloToggleButtonWidget.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>

namespace msgkit {
namespace {

using namespace component;

// Builds the widgets of one channel strip from the view's flag bits and keeps them bound to the
// channel its page selects. InitializeStrip creates the cells from top to bottom, with
// CreateFaderBox and the view's button frame supplying the inner parts, and stores those whose
// address depends on the flip state. UpdateFlipBindings gives the stored cells their addresses at
// the end of InitializeStrip and again on page changes. Visibility, locks and peak hold act on the
// same widgets later, through object names or stored pointers, so a name set here must match the
// one looked up there.
QString ColumnTr(const char* text) { return QCoreApplication::translate("MastersColumn", text); }

// The strip's channel index lands at the first free component of `base` (before an
// index the base already fixes, such as an aux).
void BindToChannel(SingleAddressSubscriber* cell, const ControlPointAddress& base) {
  cell->SetBaseAddress(base);
  // For the base (kind, kVGroup, 0, 1) the scan stops at component 2, so the channel goes there
  // and the 1 in component 3 survives. A base without a zero component gets an empty step and
  // stays the same for every channel.
  uint32_t used = 0;
  while (used < ControlPointAddress::kNumComponents && base[used] != 0) ++used;
  ControlPointAddress step;
  if (used < ControlPointAddress::kNumComponents) step.SetComponent(used, 1);
  cell->SetOffsetAddress(0, step);
}

// A cell's binding with the channel offset in place; the empty address unbinds it.
void Rebind(SingleAddressSubscriber* cell, const ControlPointAddress& base) {
  if (cell == nullptr) return;
  // The empty address must not reach BindToChannel: its first free component is 0, so the step
  // would land there and the cell would follow an address made of the channel index alone.
  if (base == ControlPointAddress()) {
    cell->SetBaseAddress(base);
    cell->SetOffsetAddress(0, ControlPointAddress());
    return;
  }
  BindToChannel(cell, base);
}

// One row of the button table: the view flag that asks for the button, its caption, the address
// component after the kind, and the colour when checked. The flip row has 0 as its component
// because the view creates that button and no address is bound here.
struct ButtonSpec {
  uint32_t flag;
  const char* text;
  int16_t what;
  QColor checked;
};

}  // namespace

// The position in this list is the button's number everywhere: it matches the rows of the spec
// table, the bits of the lock mask and the index given to SetMasterButton. The strings are also
// the object names that SetMasterButtonsSuppressed searches for, so order and spelling have to
// change together.
const char* const kMastersButtonNames[6] = {"mute", "invert", "flip", "solo", "eqbypass", "isolate"};

// Serves both the channel strips and the master section. With `master` set, the buttons other than
// flip address the master of the whole kind and are registered with the view; otherwise they
// follow the channel of `pageSource`. `flipOut` may be null; if given, it is cleared first and
// stays null when the flags ask for no flip button.
QWidget* CreateMastersButtonsFrame(MastersView* view, QWidget* parent, IPageController* pageSource, uint32_t flags,
                                   OrvToggleButtonWidget** flipOut, bool master) {
  if (flipOut != nullptr) *flipOut = nullptr;
  auto* frame = new OrvWidgetFrame(ColumnTr("Masters Buttons"), parent);
  frame->setObjectName(QStringLiteral("buttons"));
  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setSpacing(1);
  const ButtonSpec specs[6] = {
      {0x8, "M", kMute, QColor(Qt::red)},
      {0x10, "+", kInvert, QColor(Qt::black)},
      {0x20, "F", 0, QColor(Qt::blue).lighter(150)},
      {0x40, "S", kSolo, QColor(Qt::green)},
      {0x80, "B", kEQ, QColor(Qt::red)},
      {0x100, "I", kIsolate, QColor(Qt::yellow)},
  };
  const int16_t kind = view->GetBindingKind();
  const bool dark = IsDarkColorSchemeEnabled() != 0;
  for (int i = 0; i < 6; ++i) {
    const ButtonSpec& spec = specs[i];
    if ((flags & spec.flag) == 0) continue;
    const QColor checked = dark && i != 1 ? spec.checked.darker(140) : spec.checked;
    OrvToggleButtonWidget* button = nullptr;
    if (i == 2) {
      button = view->CreateFlipButton(pageSource, frame);
      if (flipOut != nullptr) *flipOut = button;
    } else if (master) {
      // A master address holds no channel, so this button gets no page source and no offset, and
      // paging leaves it where it is.
      auto* guarded = new GuardedMasterToggleButtonWidget(QString::fromLatin1(spec.text), view->GetMixerGateway(),
                                                          nullptr, frame);
      guarded->SetBaseAddress(i == 4 ? ControlPointAddress(kMaster, kind, kEQ, kEnable)
                                     : ControlPointAddress(kMaster, kind, spec.what));
      view->SetMasterButton(uint32_t(i), guarded);
      button = guarded;
    } else if (i == 3) {
      button = new SoloToggleButtonWidget(QString::fromLatin1(spec.text), view->GetMixerGateway(), pageSource, frame);
      BindToChannel(button, ControlPointAddress(kind, spec.what));
      // The lock mask is indexed by button number, not by view flag: solo is number 3, so its lock
      // bit is 1 << 3 = 8, while its view flag is 0x40.
      if ((view->GetMasterLockMask() & (1 << i)) != 0) button->SetSuppressed(true);
    } else {
      button = new OrvToggleButtonWidget(QString::fromLatin1(spec.text), view->GetMixerGateway(), pageSource, frame);
      BindToChannel(button, i == 4 ? ControlPointAddress(kind, kEQ, kEnable) : ControlPointAddress(kind, spec.what));
      // The address holds whether the EQ is enabled but the button stands for bypass, so the
      // inverter makes it read as checked while the EQ is off.
      if (i == 4) button->SetNormalizer(GetBoolInverterNormalizer());
      if (i == 5) button->SetNormalizer(GetIsolateNormalizer());
      if ((view->GetMasterLockMask() & (1 << i)) != 0) button->SetSuppressed(true);
    }
    button->setObjectName(QString::fromLatin1(kMastersButtonNames[i]));
    const QColor unchecked = i < 3 ? GetDefaultButtonColor()
                             : dark ? QColor(83, 83, 83)
                                    : frame->palette().color(QPalette::Active, QPalette::Button);
    button->SetStateColors(checked, unchecked);
    button->setMinimumWidth(17);
    // The cell comes from the button's number, not from how many were created: number 4 sits in
    // row 1, column 1 even if the buttons before it were skipped.
    grid->addWidget(button, i / 3, i % 3);
  }
  return frame;
}

MastersColumn::MastersColumn(MastersView* view, int32_t mode, QWidget* parent)
    : MastersColumn(view, mode, true, parent) {}

// Only translates view flags into strip flags for the base class. The cells do not exist until
// InitializeStrip runs, which is why the methods that touch them test for null.
MastersColumn::MastersColumn(MastersView* view, int32_t mode, bool pageLabel, QWidget* parent)
    : MatrixStrip(view,
                  (pageLabel ? kMatrixStripFlagPageLabel : 0u) |
                      ((view->GetViewFlags() & 0x200000) != 0 ? kMatrixStripFlagPatchable : 0) |
                      ((view->GetViewFlags() & 0x400000) != 0 ? kMatrixStripFlagReportsKind : 0) |
                      ((view->GetViewFlags() & 0x800000) != 0 ? 0x200u : 0u),
                  parent),
      mode_(mode) {}

// CreateFaderBox overwrites meter_, fader_ and entries of faderCells_ as it builds, so they are
// saved and put back around the call. The new box returns with its meter already bound, but its
// fader and the two preset buttons have no address yet: UpdateFlipBindings reaches only the
// restored cells, so the caller has to bind them.
QWidget* MastersColumn::CreateSpareFaderBox(QWidget* parent) {
  // The box's cells are another strip's: this column keeps binding and flipping its own.
  DecibelsMeterWidget* meter = meter_;
  QWidget* fader = fader_;
  SingleAddressSubscriber* faderCells[4] = {faderCells_[0], faderCells_[1], faderCells_[2], faderCells_[3]};
  QWidget* box = CreateFaderBox(parent);
  meter_ = meter;
  fader_ = fader;
  for (int i = 0; i < 4; ++i) faderCells_[i] = faderCells[i];
  return box;
}

// The unchecked cast holds because both constructors accept nothing but a MastersView as the
// strip's view.
MastersView* MastersColumn::GetMastersView() const { return static_cast<MastersView*>(view_); }

// Gives -1 for a blank page, so callers must test the sign before using the result as an index.
int16_t MastersColumn::GetChannelIndex() const {
  const PageIndexOffsets& page = GetBase();
  return page.BlankFlag() != 0 ? int16_t(-1) : page.Primary();
}

// A blank strip counts as not flipped, and the view is never asked about channel -1.
bool MastersColumn::IsFlipped() const {
  const int16_t channel = GetChannelIndex();
  return channel >= 0 && GetMastersView()->GetFlipMode(channel) != 0;
}

void MastersColumn::AddStripWidget(QWidget* widget, QBoxLayout* layout) {
  if (widget != nullptr) layout->addWidget(widget);
}

// The order of the blocks is the order on screen, and a part whose flag is clear is not created at
// all. The CreateExtraWidget calls mark the three places where further widgets can go between the
// standard ones.
void MastersColumn::InitializeStrip() {
  MatrixStrip::InitializeStrip();
  MastersView* view = GetMastersView();
  const uint32_t flags = view->GetViewFlags();
  const int16_t kind = view->GetBindingKind();
  IControlPointValueUpdateGateway* gateway = view->GetMixerGateway();
  IPageController* page = GetStripPageSource();  // the view: its page is this strip's channel
  QWidget* area = GetCellContainer();
  // The cast is unchecked: the cell container must already have a layout, and it must be a box
  // layout.
  auto* layout = static_cast<QBoxLayout*>(area->layout());

  if ((flags & 0x100000) != 0) {
    auto* phantom = new PhantomPowerToggleButtonWidget(QStringLiteral("+48v"), gateway, page, area);
    phantom->setObjectName(QStringLiteral("phantom"));
    BindToChannel(phantom, ControlPointAddress(kAnalog, kind, kPhantom, kEnable));
    phantom->SetSuppressed(view->IsPhantomPowerLocked());
    layout->addWidget(phantom, 0, Qt::AlignHCenter);
  }
  if ((flags & 0x8000) != 0) {
    auto* scale = new AnalogScaleSpinBoxWidget(gateway, page, area);
    scale->setObjectName(QStringLiteral("anascale"));
    BindToChannel(scale, ControlPointAddress(kAnalog, kind, kScale));
    AddStripWidget(scale, layout);
  }
  if ((flags & 0x1) != 0) {
    auto* trimArea = new OrvWidgetFrame(ColumnTr("Trim Control Points"), area);
    trimArea->setObjectName(QStringLiteral("trimarea"));
    auto* trimLayout = new QVBoxLayout(trimArea);
    trimLayout->setContentsMargins(2, 2, 2, 2);
    auto* row = new QWidget(trimArea);
    row->setObjectName(QStringLiteral("trimandunity"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(1, 1, 1, 1);
    auto* knob = new OrvKnobWidget(gateway, page, row);
    knob->setObjectName(QStringLiteral("trim"));
    auto* unity = new OrvSetValueButtonWidget(false, QStringLiteral("U"), ControlPointValue(0.0f), gateway, page, row);
    auto* text = new OrvTextWidget(gateway, page, trimArea);
    ConfigureSignedValueTextWidget(text, false, 1, "");
    // The unity button's preset is a level in dB, not a knob position: it takes no normalizer.
    knob->SetNormalizer(GetFaderLevelNormalizer());
    text->SetNormalizer(GetFaderLevelNormalizer());
    // These three cells edit one value and are always rebound as a group. They get no address
    // here; UpdateFlipBindings supplies trim or, for a flipped channel, level.
    trimCells_[0] = knob;
    trimCells_[1] = unity;
    trimCells_[2] = text;
    trimKnob_ = knob;
    trimText_ = text;
    rowLayout->addWidget(knob);
    rowLayout->addWidget(unity);
    trimLayout->addWidget(row);
    trimLayout->addWidget(text);
    AddStripWidget(trimArea, layout);
  }
  CreateExtraWidgetAboveButtons(area, layout);
  // The six button flags 0x8 to 0x100 add up to 0x1F8; the remaining bit, 0x2000, opens the frame
  // even when none of them is set.
  if ((flags & 0x21F8) != 0) {
    QWidget* buttons = view->CreateButtonsFrame(area, page, flags, &flip_, false);
    // flip_ stays null when the view supplies no flip button, so there may be nothing to connect.
    if (flip_ != nullptr) connect(flip_, &QAbstractButton::clicked, this, &MastersColumn::FlipButtonClicked);
    AddStripWidget(buttons, layout);
  }
  CreateExtraWidgetBelowButtons(area, layout);
  if ((flags & 0x6) != 0) {
    auto* faderAll = new QWidget(area);
    faderAll->setObjectName(QStringLiteral("faderall"));
    auto* faderLayout = new QVBoxLayout(faderAll);
    faderLayout->setContentsMargins(0, 0, 0, 0);
    faderLayout->addWidget(CreateFaderBox(faderAll), 1);
    if ((flags & 0x2) != 0) {
      auto* level = new OrvTextWidget(gateway, page, faderAll);
      level->setObjectName(QStringLiteral("level"));
      ConfigureSignedValueTextWidget(level, false, 1, "");
      // Slot 1 is filled here, while CreateFaderBox fills slots 0, 2 and 3, so all four follow the
      // same address when the channel is flipped.
      faderCells_[1] = level;
      levelText_ = level;
      const char* names[2] = {"level_wait", "level_fade"};
      for (int k = 0; k < 2; ++k) {
        auto* time = new OrvTextWidget(gateway, page, faderAll);
        time->setObjectName(QString::fromLatin1(names[k]));
        ConfigureWaitFadeTextWidget(time);
        (k == 0 ? waitText_ : fadeText_) = time;
        faderLayout->addWidget(time);
      }
      // The box is at index 0 and the two time fields at 1 and 2 by now; inserting at 1 gives box,
      // level, wait, fade from top to bottom.
      faderLayout->insertWidget(1, level);
    }
    AddStripWidget(faderAll, layout);
  }
  CreateExtraWidgetAtBottom(area, layout);
  (void)kind;
  // These calls work on finished cells, so they come after everything has been created. A widget
  // added below this point would miss its visibility and, if it depends on the flip state, its
  // first address.
  ApplyVisibleRegions();
  UpdateFlipBindings();
  SetPeakHoldDuration(view->GetPeakHoldMicros());
}

// Lays out a grid of nine rows: the meter in column 0 and the fader in column 1 span all of them,
// and column 2 holds the small cells. Their rows are fixed: channel number 0, EQ 1, unity 2,
// listen 3 and 4, VGroups 5 and 6, loopback 7, lowest level 8. A missing cell therefore does not
// move the others.
QWidget* MastersColumn::CreateFaderBox(QWidget* parent) {
  MastersView* view = GetMastersView();
  const uint32_t flags = view->GetViewFlags();
  const int16_t kind = view->GetBindingKind();
  IControlPointValueUpdateGateway* gateway = view->GetMixerGateway();
  IPageController* page = GetStripPageSource();
  auto* box = new OrvWidgetFrame(ColumnTr("Fader Control Points"), parent);
  box->setObjectName(QStringLiteral("faderbox"));
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(3, 3, 3, 3);
  grid->setSpacing(1);
  grid->setColumnStretch(1, 1);
  // The cells in this column ignore their own width hint (see addButton), so this minimum, three
  // digits plus 4 pixels, is what keeps them from collapsing.
  grid->setColumnMinimumWidth(2, QFontMetrics(box->font()).horizontalAdvance(QStringLiteral("555")) + 4);
  if ((flags & 0x1) != 0) grid->setColumnMinimumWidth(0, 8);
  if ((flags & 0x4) != 0) {
    meter_ = new DecibelsMeterWidget(true, gateway, page, box);
    meter_->setObjectName(QStringLiteral("meter"));
    meter_->SetNormalizer(GetMeterLevelNormalizer());
    // Bound once here and not in UpdateFlipBindings: flipping swaps trim and level, while the
    // meter keeps its address.
    BindToChannel(meter_, ControlPointAddress(kind, kMeter));
    grid->addWidget(meter_, 0, 0, 9, 1);
  }
  auto addButton = [&](QWidget* widget, const char* name, int row) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    grid->addWidget(widget, row, 2);
  };
  if ((flags & 0x2) != 0) {
    // With VGroup selectors the fader also shows the level the channel gets through them.
    auto* fader = (flags & 0x600) != 0 ? new OrvVGroupBarDecibelFaderWidget(false, gateway, page, box)
                                       : new OrvDecibelFaderWidget(false, gateway, page, box);
    fader->setObjectName(QStringLiteral("fader"));
    fader->setMinimumHeight(200);
    fader->SetNormalizer(GetFaderLevelNormalizer());
    fader_ = fader;
    // The fader and the preset buttons are only stored; their address depends on the flip state
    // and comes from UpdateFlipBindings.
    faderCells_[0] = fader;
    grid->addWidget(fader, 0, 1, 9, 1);
    // Both presets are levels in dB; through the fader's normalizer they were read as fader
    // positions, and 0.0 (unity) went out as the bottom of the fader.
    auto* unity = new OrvSetValueButtonWidget(false, QStringLiteral("U"), ControlPointValue(0.0f), gateway, page, box);
    faderCells_[2] = unity;
    addButton(unity, "unity", 2);
    // Falls back to two letters "oo" when the box's font has no infinity sign.
    const QString infinity = QFontMetrics(box->font()).inFont(QChar(0x221E)) ? QString(QChar(0x221E))
                                                                             : QStringLiteral("oo");
    auto* nada = new OrvSetValueButtonWidget(false, infinity, ControlPointValue(-90.0f), gateway, page, box);
    faderCells_[3] = nada;
    addButton(nada, "nada", 8);
  }
  if ((flags & 0x4000) != 0) {
    // 0x4000 asks for the top cell and 0x40000 chooses what fills it: a toggle instead of the
    // channel number. Without 0x4000 the second bit has no effect.
    if ((flags & 0x40000) != 0) {
      // Checked while the channel is switched off.
      auto* enable = new OrvToggleButtonWidget(QStringLiteral("EQ"), gateway, page, box);
      BindToChannel(enable, ControlPointAddress(kind, kChannel, kEnable));
      enable->SetNormalizer(GetBoolInverterNormalizer());
      enable->SetStateColors(IsDarkColorSchemeEnabled() != 0 ? QColor(Qt::red).darker(140) : QColor(Qt::red),
                             GetDefaultButtonColor());
      addButton(enable, "channum", 0);
    } else {
      auto* number = new OrvPageLabelWidget(0, page, box);
      number->setAlignment(Qt::AlignCenter);
      addButton(number, "channum", 0);
    }
  }
  if ((flags & 0x800) != 0) {
    auto* eq = new EQButtonWidget(gateway, page, box);
    BindToChannel(eq, ControlPointAddress(kind, kEQ, kStatus));
    connect(eq, &EQButtonWidget::UserClickedEQ, this, &MastersColumn::LaunchEQWindow);
    addButton(eq, "eq", 1);
  }
  if ((flags & 0x1000) != 0) {
    auto* pfl = new PFLToggleButtonWidget((flags & 0x20000) != 0 ? QStringLiteral("L1") : QStringLiteral("L"),
                                          kind == kInput, 0, 0, gateway, page, box);
    pfl->SetBaseAddress(ControlPointAddress(kind, kListen, kEnable));
    pfl->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
    addButton(pfl, "pfl1", 3);
  }
  if ((flags & 0x20000) != 0) {
    auto* pfl = new PFLToggleButtonWidget(QStringLiteral("L2"), kind == kInput, 0, 1, gateway, page, box);
    // The channel goes into component 3 through the offset, and the 1 in component 4 tells this
    // button's address from the first one's, where that component is 0.
    pfl->SetBaseAddress(ControlPointAddress(kind, kListen, kEnable, 0, 1));
    pfl->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
    addButton(pfl, "pfl2", 4);
  } else {
    addButton(new QWidget(box), "pfl2", 4);  // keeps row 4's height
  }
  const bool dark = IsDarkColorSchemeEnabled() != 0;
  for (int group = 0; group < 2; ++group) {
    // Each selector has its own bit, so the second can exist without the first and still sits in
    // row 6.
    if ((flags & (group == 0 ? 0x200u : 0x400u)) == 0) continue;
    auto* selector = new IndexTextWidget(gateway, page, box);
    selector->SetFixedSizingText(QStringLiteral("88"));
    selector->SetExplicitColor(dark ? QColor(102, 96, 114) : QColor(205, 175, 255));
    selector->SetNormalizer(view->GetVGroupNormalizer());
    BindToChannel(selector, group == 0 ? ControlPointAddress(kind, kVGroup) : ControlPointAddress(kind, kVGroup, 0, 1));
    addButton(selector, group == 0 ? "vgroupA" : "vgroupB", 5 + group);
  }
  if ((flags & 0x10000) != 0) {
    auto* loop = new OrvLabelWidget(gateway, page, box);
    loop->setAlignment(Qt::AlignCenter);
    QPalette palette = loop->palette();
    palette.setColor(QPalette::WindowText, dark ? QColor(Qt::blue).darker(140) : QColor(Qt::blue));
    loop->setPalette(palette);
    loop->SetNormalizer(GetLoopbackChannelNormalizer());
    BindToChannel(loop, ControlPointAddress(kind, kChannel, kLoopback));
    addButton(loop, "loop", 7);
  }
  return box;
}

// Flipping exchanges the addresses of the trim cells and the fader cells. The colour number
// follows the value, not the widget: level has 1 and trim has 2 in both states, so a flipped fader
// shows trim's 2. Wait and fade times are addressed for level only, so both become empty while the
// fader cells control trim.
void MastersColumn::ComputeFlipAddresses(FlipAddresses& out) const {
  const int16_t kind = GetMastersView()->GetBindingKind();
  const bool flipped = IsFlipped();
  const ControlPointAddress trim(kind, kTrim);
  const ControlPointAddress level(kind, kLevel);
  out.trim = flipped ? level : trim;
  out.fader = flipped ? trim : level;
  out.trimColor = flipped ? 1 : 2;
  out.faderColor = flipped ? 2 : 1;
  out.wait = flipped ? ControlPointAddress() : ControlPointAddress(kWaitTime, kind, kLevel);
  out.fade = flipped ? ControlPointAddress() : ControlPointAddress(kFadeTime, kind, kLevel);
}

// Works everything out afresh from the current channel and the view's flip mode, so it can be
// called at any time and repeated without harm. Cells that were never created are null; Rebind
// returns at once for them and the casts below yield null.
void MastersColumn::UpdateFlipBindings() {
  FlipAddresses a;
  ComputeFlipAddresses(a);
  for (SingleAddressSubscriber* cell : trimCells_) Rebind(cell, a.trim);
  for (SingleAddressSubscriber* cell : faderCells_) Rebind(cell, a.fader);
  Rebind(waitText_, a.wait);
  Rebind(fadeText_, a.fade);
  // A time field without an address is suppressed as well as unbound, and becomes usable again
  // once the channel is no longer flipped.
  if (waitText_ != nullptr) waitText_->SetSuppressed(a.wait == ControlPointAddress());
  if (fadeText_ != nullptr) fadeText_->SetSuppressed(a.fade == ControlPointAddress());
  if (auto* text = dynamic_cast<OrvTextWidget*>(trimText_); text != nullptr) {
    text->SetExplicitColor(GetStripColor(a.trimColor, 1));
  }
  if (auto* text = dynamic_cast<OrvTextWidget*>(levelText_); text != nullptr) {
    text->SetExplicitColor(GetStripColor(a.faderColor, 1));
  }
  for (OrvTextWidget* text : {dynamic_cast<OrvTextWidget*>(waitText_), dynamic_cast<OrvTextWidget*>(fadeText_)}) {
    // Testing the wait address covers both fields, because ComputeFlipAddresses empties wait and
    // fade together.
    if (text != nullptr) text->SetExplicitColor(GetStripColor(a.wait == ControlPointAddress() ? 0 : 1, 1));
  }
  if (auto* knob = dynamic_cast<OrvKnobWidget*>(trimKnob_); knob != nullptr) {
    knob->SetKnobColor(GetStripColor(a.trimColor, 0));
  }
  if (auto* fader = dynamic_cast<OrvFaderWidget*>(fader_); fader != nullptr) {
    fader->SetThumbColor(GetStripColor(a.faderColor, 0));
  }
  // setChecked does not emit clicked, so matching the button to the state does not run
  // FlipButtonClicked again.
  if (flip_ != nullptr) flip_->setChecked(IsFlipped());
}

// The flip mode belongs to the channel, not the strip: paging from a flipped channel to an
// unflipped one has to swap the addresses and colours back.
void MastersColumn::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  MatrixStrip::PageChanged(index0, index1, empty);
  UpdateFlipBindings();
}

// Searches all descendants, so cells nested in the trim area or fader box are found too. A name
// that matches nothing gives null, which ShowCell ignores, so a misspelt name goes unnoticed.
QWidget* MastersColumn::FindCell(const char* name) const { return findChild<QWidget*>(QString::fromLatin1(name)); }

void MastersColumn::ShowCell(const char* name, bool shown) {
  if (QWidget* cell = FindCell(name); cell != nullptr) cell->setVisible(shown);
}

// Can only hide or show what the flags created. The meter shows for region 4 or 6, but it is a
// child of the fader box, so it also disappears when region 2 is hidden.
void MastersColumn::ApplyVisibleRegions() {
  const MastersView* view = GetMastersView();
  ShowCell("anascale", view->IsRegionVisible(5));
  ShowCell("phantom", view->IsRegionVisible(10));
  ShowCell("trimarea", view->IsRegionVisible(0));
  ShowCell("buttons", view->IsRegionVisible(1));
  ShowCell("faderbox", view->IsRegionVisible(2));
  ShowCell("level", view->IsRegionVisible(8));
  ShowCell("level_wait", view->IsRegionVisible(3));
  ShowCell("level_fade", view->IsRegionVisible(3));
  if (meter_ != nullptr) {
    meter_->setVisible(view->IsRegionVisible(4) || view->IsRegionVisible(6));
    meter_->SetPeakHoldEnabled(view->IsRegionVisible(9));
  }
}

// The mask replaces the earlier state and adds nothing to it: 9 (1 + 8) suppresses mute and solo
// and releases the other four.
void MastersColumn::SetMasterButtonsSuppressed(int32_t mask) {
  for (int i = 0; i < 6; ++i) {
    auto* button = findChild<OrvToggleButtonWidget*>(QString::fromLatin1(kMastersButtonNames[i]));
    if (button != nullptr) button->SetSuppressed((mask & (1 << i)) != 0);
  }
}

// Does nothing on a strip built without the phantom button. InitializeStrip reads the lock itself,
// so this is for changes after that.
void MastersColumn::SetPhantomPowerSuppressed(bool suppressed) {
  auto* phantom = findChild<OrvToggleButtonWidget*>(QStringLiteral("phantom"));
  if (phantom != nullptr) phantom->SetSuppressed(suppressed);
}

// The time is in microseconds. InitializeStrip passes the view's current value, so a new strip
// starts with the same hold time.
void MastersColumn::SetPeakHoldDuration(uint64_t micros) {
  if (meter_ != nullptr) meter_->SetPeakHoldTime(micros);
}

void MastersColumn::resizeEvent(QResizeEvent* event) {
  MatrixStrip::resizeEvent(event);
  // Emitted after the base class has handled the event, so a directly connected receiver runs once
  // that work is done.
  Q_EMIT Resized();
}

}  // namespace msgkit
