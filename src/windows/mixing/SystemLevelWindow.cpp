// SystemLevelWindow.cpp — the system level window: the system fader, mute and isolate, aux mute, master solo release, MASTER STOP and system trim.
#include "windows/mixing/SystemLevelWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/ValueNormalizerFactory.h"
#include "widgets/OrvFader.h"
#include "widgets/OrvSetValueButtonWidget.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "widgets/OrvWidgetGroups.h"
#include "windows/mixing/MasterSoloButton.h"
#include "windows/mixing/MastersColumn.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

namespace msgkit {
namespace {

using namespace component;

// Looks texts up in the "SystemLevelWindow" translation context, shared by the view, header and
// footer classes here. The window creates the view, and the view creates the header, the footer
// and the buttons frame. These bind their controls to system addresses on the mixer gateway, while
// MASTER STOP goes through the enclosing window.
QString SystemTr(const char* text) { return QCoreApplication::translate("SystemLevelWindow", text); }

// The privilege that lets a user stop everything at once.
constexpr int32_t kMasterStopPrivilege = 9;

// In a dark scheme the brightness is divided by 1.4, so a full red of 255 becomes about 182.
QColor SchemeColor(const QColor& color) { return IsDarkColorSchemeEnabled() != 0 ? color.darker(140) : color; }

}  // namespace

// The binding address is the system component alone, with no channel index.
SystemMastersView::SystemMastersView(IControlPointValueUpdateGateway* hostGateway,
                                     IControlPointValueUpdateGateway* mixerGateway, QWidget* parent)
    : MastersView(ControlPointAddress(kSystem), hostGateway, mixerGateway, kSystemLevelViewFlags,
                  kMastersKnownRegions, parent) {}

// The minimum width of 62 pixels is set here because the system view has its own narrow needs
// apart from the column class.
MastersColumn* SystemMastersView::CreateColumn(QWidget* parent) {
  auto* column = new MastersColumn(this, 0, false, parent);
  column->setMinimumWidth(62);
  return column;
}

MastersHeaderStrip* SystemMastersView::CreateMastersHeaderStrip(QWidget* parent) {
  return new SystemLevelHeaderStrip(this, parent);
}

// The corner of the page view serves as a second strip, holding the trim controls. Both count
// signals ask it for new labels, so its cells are placed again when strips or cells per strip
// change. The container is its parent and owns it; footer_ just refers to it.
OrvPageStrip* SystemMastersView::CreateCornerWidget(QWidget* container) {
  auto* footer = new SystemLevelFooterStrip(this, container);
  footer->setObjectName(QStringLiteral("systemfooter"));
  connect(this, &OrvPageView::NumStripsChanged, footer, &MastersHeaderStrip::RequestDelayedLabelUpdates);
  connect(this, &OrvPageView::NumCellsPerStripChanged, footer, &MastersHeaderStrip::RequestDelayedLabelUpdates);
  footer_ = footer;
  return footer;
}

QMenu* SystemMastersView::CreateDisplayMenu(QWidget* parent) {
  (void)parent;
  // Null stands for no display menu.
  return nullptr;
}

// Builds the frame from the view flags: bit 0x8 adds the mute button and bit 0x100 the isolate
// button. With neither bit set the frame is still returned, but empty.
QWidget* SystemMastersView::CreateButtonsFrame(QWidget* parent, IPageController* pageSource, uint32_t flags,
                                               OrvToggleButtonWidget** flipOut, bool master) {
  (void)pageSource;  // the system has one mute and one isolate: no page offset
  (void)master;
  // There is no flip button here, so the caller's pointer is cleared rather than left with an old
  // value.
  if (flipOut != nullptr) *flipOut = nullptr;
  auto* frame = new OrvWidgetFrame(SystemTr("System Masters Control Points"), parent);
  frame->setObjectName(QStringLiteral("buttons"));
  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(3, 3, 3, 3);
  grid->setSpacing(2);
  const int16_t kind = GetBindingKind();
  if ((flags & 0x8) != 0) {
    // The null page source matches the address (kind, Mute), which has no index for a page to
    // shift. The same holds for isolate below.
    auto* mute = new OrvToggleButtonWidget(SystemTr("Mute"), GetMixerGateway(), nullptr, frame);
    mute->setObjectName(QStringLiteral("mute"));
    mute->SetBaseAddress(ControlPointAddress(kind, kMute));
    mute->SetStateColors(SchemeColor(QColor(Qt::red)), GetDefaultButtonColor());
    grid->addWidget(mute, 0, 0);
  }
  if ((flags & 0x100) != 0) {
    auto* isolate = new OrvToggleButtonWidget(SystemTr("Isolate"), GetMixerGateway(), nullptr, frame);
    isolate->setObjectName(QStringLiteral("isolate"));
    isolate->SetBaseAddress(ControlPointAddress(kind, kIsolate));
    isolate->SetNormalizer(GetIsolateNormalizer());
    isolate->SetStateColors(SchemeColor(QColor(Qt::yellow)), GetDefaultButtonColor());
    grid->addWidget(isolate, 1, 0);
  }
  return frame;
}

SystemLevelHeaderStrip::SystemLevelHeaderStrip(MastersView* view, QWidget* parent) : MastersHeaderStrip(view, 0, parent) {}

// Keeps the base class's cells and adds two. The names passed here are the ones CreateHeaderCell
// tests, so change both together.
void SystemLevelHeaderStrip::DoLabelUpdates() {
  MastersHeaderStrip::DoLabelUpdates();
  PlaceHeaderCell(SystemTr("Aux Mute"), QStringLiteral("mute"));
  PlaceHeaderCell(SystemTr("Master Stop"), QStringLiteral("faderbox"));
}

// Chooses the cell by its name. "mute" becomes a toggle for (System, Aux, Mute), which is separate
// from the system's own mute at (System, Mute). "faderbox" becomes a box with the solo button
// above MASTER STOP and does not use the text. Other names go to the base class.
QWidget* SystemLevelHeaderStrip::CreateHeaderCell(const QString& text, const QString& name, QWidget* parent) {
  IControlPointValueUpdateGateway* gateway = GetMastersView()->GetMixerGateway();
  if (name == QLatin1String("mute")) {
    auto* mute = new OrvToggleButtonWidget(text, gateway, nullptr, parent);
    mute->setObjectName(name);
    mute->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    mute->SetStateColors(SchemeColor(QColor(Qt::red)), GetDefaultButtonColor());
    mute->SetBaseAddress(ControlPointAddress(kSystem, kAux, kMute));
    return mute;
  }
  if (name != QLatin1String("faderbox")) return MastersHeaderStrip::CreateHeaderCell(text, name, parent);
  auto* cell = new QWidget(parent);
  cell->setObjectName(name);
  auto* layout = new QVBoxLayout(cell);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(40);
  auto* solo = new MasterSoloButton(gateway, nullptr, cell);
  // The cell and both buttons carry the same object name, so a search by name alone cannot tell
  // them apart. Use masterSolo_ and masterStop_ to reach the buttons.
  solo->setObjectName(name);
  layout->addWidget(solo, 0, Qt::AlignHCenter);
  auto* stop = new QToolButton(cell);
  stop->setObjectName(name);
  stop->setText(SystemTr("MASTER\nSTOP"));
  // Without focus the button cannot be pressed from the keyboard, so a stray space bar does not
  // trigger a stop.
  stop->setFocusPolicy(Qt::NoFocus);
  connect(stop, &QToolButton::clicked, this, &SystemLevelHeaderStrip::MasterStopClicked);
  layout->addWidget(stop, 0, Qt::AlignHCenter);
  // Both pointers are stored before the update, which returns at once while masterStop_ is null.
  masterSolo_ = solo;
  masterStop_ = stop;
  UpdateMasterStopButton();
  return cell;
}

// The order matters: the gateway is tested for null before it is used, and permission is asked
// only on a live connection. Any failure means not allowed.
bool SystemLevelHeaderStrip::IsMasterStopAllowed() const {
  IControlPointValueUpdateGateway* gateway = GetMastersView()->GetMixerGateway();
  return gateway != nullptr && gateway->IsConnected() && gateway->IsActionPermitted(kMasterStopPrivilege, nullptr);
}

void SystemLevelHeaderStrip::UpdateMasterStopButton() {
  // The window can call this before the faderbox cell exists. Nothing is lost then, as
  // CreateHeaderCell calls it again once the button is there.
  if (masterStop_ == nullptr) return;
  SetButtonColors(masterStop_, SchemeColor(QColor(Qt::red)));
  masterStop_->setEnabled(IsMasterStopAllowed());
}

void SystemLevelHeaderStrip::MasterStopClicked() {
  // The policy may have changed since the button was last enabled: ask again.
  if (!IsMasterStopAllowed()) {
    UpdateMasterStopButton();
    return;
  }
  // The stop itself is the job of the enclosing top-level window. If that is not an
  // OrvStandardWindow, the click has no effect.
  if (auto* standard = qobject_cast<OrvStandardWindow*>(window()); standard != nullptr) standard->MasterStop();
}

SystemLevelFooterStrip::SystemLevelFooterStrip(MastersView* view, QWidget* parent) : MastersHeaderStrip(view, 0, parent) {}

// Unlike the header, this does not call the base version, so the footer has just these three
// cells. The texts are empty because CreateHeaderCell supplies the contents.
void SystemLevelFooterStrip::DoLabelUpdates() {
  PlaceHeaderCell(QString(), QStringLiteral("buttons"));
  PlaceHeaderCell(QString(), QStringLiteral("faderbox"));
  PlaceHeaderCell(QString(), QStringLiteral("level"));
}

QWidget* SystemLevelFooterStrip::CreateHeaderCell(const QString& text, const QString& name, QWidget* parent) {
  IControlPointValueUpdateGateway* gateway = GetMastersView()->GetMixerGateway();
  // One address, (System, Trim), serves both the level text and the fader box, so the two follow
  // the same value.
  const ControlPointAddress trim(kSystem, kTrim);
  // The footer has no buttons of its own: this cell holds the caption for the trim controls.
  if (name == QLatin1String("buttons")) {
    auto* label = new QLabel(SystemTr("Trim"), parent);
    QFont font = label->font();
    font.setPixelSize(20);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(name);
    return label;
  }
  if (name == QLatin1String("level")) {
    auto* level = new OrvTextWidget(gateway, nullptr, parent);
    ConfigureSignedValueTextWidget(level, false, 1, "");
    level->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    level->setObjectName(name);
    level->SetExplicitColor(GetStripColor(2, 1));
    level->SetBaseAddress(trim);
    return level;
  }
  // The fader box is made by an example column. While there is none, or for a name not handled
  // here, the base class makes the cell.
  MastersColumn* example = GetExampleColumn();
  if (name != QLatin1String("faderbox") || example == nullptr) {
    return MastersHeaderStrip::CreateHeaderCell(text, name, parent);
  }
  QWidget* box = example->CreateSpareFaderBox(parent);
  box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The box comes from a column, so its parts are pointed at the trim address one by one. The
  // dynamic_cast goes from the widget to its subscriber base; it gives null for a missing child as
  // well as for one that is no subscriber, and both are skipped.
  for (const char* cellName : {"fader", "unity", "nada"}) {
    auto* cell = dynamic_cast<SingleAddressSubscriber*>(box->findChild<QWidget*>(QString::fromLatin1(cellName)));
    if (cell == nullptr) continue;
    cell->SetBaseAddress(trim);
    // An empty offset address keeps paging from shifting the trim address, which has no channel
    // index.
    cell->SetOffsetAddress(0, ControlPointAddress());
  }
  if (auto* fader = box->findChild<OrvFaderWidget*>(QStringLiteral("fader")); fader != nullptr) {
    fader->SetThumbColor(GetStripColor(2, 0));
  }
  return box;
}

SystemLevelWindow::SystemLevelWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : MastersWindow(kSystem, args, permissionMask, kSystemLevelViewFlags, parent) {}

uint32_t SystemLevelWindow::GetWindowType() const { return MakeTypeCode("ovwC"); }

// Supplying this view is what gives the window its system header, footer and buttons, since the
// view's own Create methods build them.
MastersView* SystemLevelWindow::CreateMastersView(QWidget* parent) {
  return new SystemMastersView(&GetHostControlPointGateway(), ViewMixerGateway(), parent);
}

// Brings the stop button in line with the current connection and permission on a status update.
// The view can still be null at that point, and the cast skips a header of another type.
void SystemLevelWindow::UpdateWindowStatus() {
  MastersWindow::UpdateWindowStatus();
  if (view_ == nullptr) return;
  if (auto* header = qobject_cast<SystemLevelHeaderStrip*>(view_->GetHeader()); header != nullptr) {
    header->UpdateMasterStopButton();
  }
}

}  // namespace msgkit
