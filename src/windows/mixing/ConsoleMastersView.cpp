// ConsoleMastersView.cpp — the console's masters view: input strips with aux-send cells, and the aux flip that puts one aux (or pair) on the faders.
#include "windows/mixing/ConsoleMastersView.h"

#include "controlpoints/ComponentCodes.h"
#include "widgets/OrvPagerWidget.h"
#include "windows/mixing/FlipButtonWidget.h"
#include "windows/mixing/ConsoleHeaderStrip.h"
#include "windows/mixing/ConsoleMastersColumn.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>

#include <map>

namespace msgkit {
namespace {

using namespace component;

// Aux type numbers of the first and the second side of a stereo pair.
bool IsFirstOfPair(int32_t type) {
  // Each number here has its second side one higher in IsSecondOfPair, as 2 and 3 or 16 and 17;
  // the two lists must be kept in step.
  return type == 2 || type == 5 || type == 8 || type == 11 || type == 16 || type == 19;
}
bool IsSecondOfPair(int32_t type) {
  return type == 3 || type == 6 || type == 9 || type == 12 || type == 17 || type == 20;
}

// Every aux the configuration types, with its type number, in ascending aux order.
std::map<int16_t, int32_t> AuxTypes(const ConfigRef& config) {
  // An invalid configuration or a missing type mapping gives an empty map, so callers see each aux
  // as unknown. BuildAuxTable and GetAuxType both rely on the ascending key order.
  std::map<int16_t, int32_t> types;
  if (!config.IsValid()) return types;
  const DoubleValueRangeMappingRef mapping = config->GetValueRangeMapping(ControlPointAddress(kAux, kType));
  if (!mapping.IsValid()) return types;
  DoubleValueRangeMapping::Iterator it = mapping->MakeIterator();
  const IndexRangeSet* auxes = nullptr;
  MessageRef* entry = nullptr;
  while (it.GetNextKeyAndValue(auxes, entry) == 0) {
    // The type number is the entry message's what-code.
    if (entry == nullptr || !entry->IsValid()) continue;
    for (uint32_t r = 0; r < auxes->GetNumRanges(); ++r) {
      const IndexRange& range = auxes->GetRanges()[r];
      // Ranges include their last index. The counter is 32 bits wide so that a range ending at
      // 32767 still terminates.
      for (int32_t a = range.GetFirst(); a <= range.GetLast(); ++a) types[int16_t(a)] = int32_t((*entry)->what);
    }
  }
  return types;
}

QString ConsoleTr(const char* text) { return QCoreApplication::translate("ConsoleMastersView", text); }

}  // namespace

ConsoleMastersView::ConsoleMastersView(IControlPointValueUpdateGateway* hostGateway,
                                       IControlPointValueUpdateGateway* mixerGateway, uint32_t viewFlags,
                                       uint32_t initialRegions, QWidget* parent)
    : MastersView(ControlPointAddress(kInput, kAux), hostGateway, mixerGateway, viewFlags, initialRegions, parent) {
  // Paging gives the header labels other auxes, so the flip display has to be worked out again.
  connect(this, &OrvPageView::VisiblePagesChanged, this, &MastersView::FlipModeUpdated);
  SetStripeIndexComponent(3);  // the channel's place in an aux-send address
}

// Hides while the object is still a ConsoleMastersView; once the base destructor runs, virtual
// calls no longer reach this class.
ConsoleMastersView::~ConsoleMastersView() { hide(); }

void ConsoleMastersView::ConfigurationApplied() {
  MastersView::ConfigurationApplied();
  BuildAuxTable();
}

// Gives each aux a kind and one of four colours, 4 to 7, in turn. The counter starts at 3 so that
// the first aux wraps to 0 and gets colour 4. Types 2, 3 and then a single aux give colours 4, 4
// and 5.
void ConsoleMastersView::BuildAuxTable() {
  auxTable_.Clear();
  int32_t counter = 3;
  int32_t previousKind = 1;
  for (const auto& [aux, type] : AuxTypes(GetConfiguration())) {
    int32_t kind = 1;
    if (type == 2) {
      counter = (counter + 1) % 4;
      kind = 2;
    } else if (type == 3) {
      // A second side that does not directly follow a first side has no colour to share and takes
      // the next one.
      if (previousKind != 2) counter = (counter + 1) % 4;  // a pair shares its first aux's colour
      kind = 3;
    } else {
      counter = (counter + 1) % 4;
    }
    // Out of memory leaves the aux out: it then shows as unknown (colour 4, kind 4).
    (void)auxTable_.PutValue(aux, (uint32_t(counter + 4) << 16) | uint32_t(kind));
    previousKind = kind;
  }
}

int32_t ConsoleMastersView::GetAuxColor(int16_t aux) const {
  const uint32_t* entry = auxTable_.GetValuePointer(aux);
  return entry != nullptr ? int32_t(*entry >> 16) : 4;
}

int32_t ConsoleMastersView::GetAuxKind(int16_t aux) const {
  const uint32_t* entry = auxTable_.GetValuePointer(aux);
  return entry != nullptr ? int32_t(*entry & 0xFFFF) : 4;
}

// Returns -1 for an aux without a type, and leaves partner at -1 for a single aux or when no other
// side is found. The types are read from the configuration on each call, not from auxTable_.
int32_t ConsoleMastersView::GetAuxType(int16_t aux, int16_t& partner) const {
  partner = -1;
  const std::map<int16_t, int32_t> types = AuxTypes(GetConfiguration());
  auto it = types.find(aux);
  if (it == types.end()) return -1;
  const int32_t type = it->second;
  const bool first = IsFirstOfPair(type);
  if (!first && !IsSecondOfPair(type)) return type;
  // Search away from the aux, towards the side its partner lies on.
  if (first) {
    for (auto next = std::next(it); next != types.end(); ++next) {
      // The nearest second side is taken, even if other auxes lie between. With aux 4 of type 2
      // and aux 5 of type 3, each finds the other.
      if (IsSecondOfPair(next->second)) {
        partner = next->first;
        break;
      }
    }
  } else {
    // Steps back before reading, so the search ends cleanly at the first entry.
    for (auto previous = it; previous != types.begin();) {
      --previous;
      if (IsFirstOfPair(previous->second)) {
        partner = previous->first;
        break;
      }
    }
  }
  return type;
}

// Slot 0 is for the faders, slot 1 for the pans. A stored aux counts only while its kind suits the
// slot: 1 or 3 for the faders, 2 for the pans. Otherwise the result is -1, but the stored value
// stays and can count again after a configuration change.
int16_t ConsoleMastersView::GetFlipAux(int32_t which) const {
  if (which != 0 && which != 1) return -1;
  const int16_t aux = flipAux_[which];
  if (aux < 0) return -1;
  const int32_t kind = GetAuxKind(aux);
  if (kind == 1 || kind == 3) return which == 0 ? aux : int16_t(-1);
  if (kind == 2) return which == 1 ? aux : int16_t(-1);
  return -1;
}

void ConsoleMastersView::AuxLabelDoubleClicked() {
  // sender() is set only while a signal is calling this slot, so a direct call returns without
  // doing anything.
  auto* label = dynamic_cast<SingleAddressSubscriber*>(sender());
  if (label == nullptr) return;
  const int16_t aux = label->GetSubscribedAddress()[2];
  AuxLabelDoubleClicked(aux);
}

// A pair fills both slots whichever side is clicked: with 4 and 5 as first and second side, 4 goes
// to the pans and 5 to the faders. A single aux leaves partner at -1, which empties the pan slot
// and returns the pans to the channels.
void ConsoleMastersView::AuxLabelDoubleClicked(int16_t aux) {
  int16_t partner = -1;
  const bool first = IsFirstOfPair(GetAuxType(aux, partner));
  flipAux_[first ? 1 : 0] = aux;
  flipAux_[first ? 0 : 1] = partner;
  // Comes after both slots are written, because the strips read them through GetFlipAux when they
  // rebind.
  SetAllFlipModes(1);
}

void ConsoleMastersView::FlipAllToTrims() {
  // Without a level aux ComputeFlipAddresses keeps the base class's trim flip, so both slots are
  // emptied before the strips are flipped.
  flipAux_[0] = -1;
  flipAux_[1] = -1;
  MastersView::FlipAllToTrims();
}

void ConsoleMastersView::StepFlipAux(int32_t delta) {
  const ConfigRef& config = GetConfiguration();
  if (!config.IsValid()) return;
  const IndexRangeSet* set = config->GetSingleMappingPointer(ControlPointAddress(kAux));
  if (set == nullptr) return;
  std::vector<int16_t> auxes;
  for (uint32_t r = 0; r < set->GetNumRanges(); ++r) {
    for (int32_t a = set->GetRanges()[r].GetFirst(); a <= set->GetRanges()[r].GetLast(); ++a) auxes.push_back(int16_t(a));
  }
  std::sort(auxes.begin(), auxes.end());
  const int32_t n = int32_t(auxes.size());
  if (n == 0) return;
  int16_t current = flipAux_[0];
  // A flipped pair takes up two entries, so stepping starts from its far side. From the pair 4 and
  // 5, a step up goes on from 5 to 6 and a step down from 4 to 3; starting at 4 going up would
  // select the same pair again.
  if (flipAux_[1] >= 0) current = delta > 0 ? std::max(flipAux_[0], flipAux_[1]) : std::min(flipAux_[0], flipAux_[1]);
  int32_t position = -1;
  for (int32_t i = 0; i < n; ++i) {
    if (auxes[size_t(i)] == current) position = i;
  }
  int32_t next = position + delta;
  // Wraps at both ends: with eight auxes, one step down from position 0 gives -1 and then 7, and
  // one step up from 7 gives 8 and then 0.
  if (next < 0) next += n;
  next %= n;
  AuxLabelDoubleClicked(auxes[size_t(next)]);
}

bool ConsoleMastersView::eventFilter(QObject* object, QEvent* event) {
  if (event->type() == QEvent::KeyPress && window()->isActiveWindow()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // F9 steps to the previous aux and F10 to the next. The key is consumed even when there is no
    // aux to step to, but only while this view's window is active.
    if (key == Qt::Key_F9 || key == Qt::Key_F10) {
      StepFlipAux(key == Qt::Key_F9 ? -1 : 1);
      return true;
    }
  }
  return MastersView::eventFilter(object, event);
}

void ConsoleMastersView::showEvent(QShowEvent* event) {
  MastersView::showEvent(event);
  if (OrvPagerWidget* pager = GetPagerWidget(true); pager != nullptr) pager->SetMinVisibleCells(0);
}

QMenu* ConsoleMastersView::CreateDisplayMenu(QWidget* parent) {
  QMenu* menu = MastersView::CreateDisplayMenu(parent);
  auto insert = [&](const char* text, int bit, int position) {
    auto* action = new QAction(ConsoleTr(text), menu);
    action->setCheckable(true);
    action->setData(bit);
    action->setChecked(IsRegionVisible(uint32_t(bit)));
    connect(action, &QAction::triggered, this, &MastersView::RegionDisplayToggled);
    const QList<QAction*> actions = menu->actions();
    // Positions count the menu as it stands at that moment, earlier insertions included, so the
    // calls below must keep their order. A position past the end passes null, which makes Qt
    // append the action.
    menu->insertAction(position < actions.size() ? actions[position] : nullptr, action);
  };
  auto separatorBefore = [&](int position) {
    const QList<QAction*> actions = menu->actions();
    menu->insertSeparator(position < actions.size() ? actions[position] : nullptr);
  };
  insert("Show Aux Sends", 31, 0);
  insert("Show Bus Assigns", 30, 4);
  separatorBefore(5);
  insert("Show Pans", 29, 6);
  insert("Show Pan Wait/Fades", 28, 7);
  separatorBefore(8);
  insert("Show Extra Labels", 27, 10);
  return menu;
}

// GetConsoleMastersView casts elsewhere aside, strips and header get this view itself, which their
// unchecked GetConsoleView casts depend on.
MastersColumn* ConsoleMastersView::CreateColumn(QWidget* parent) { return new ConsoleMastersColumn(this, parent); }

MastersHeaderStrip* ConsoleMastersView::CreateMastersHeaderStrip(QWidget* parent) {
  return new ConsoleHeaderStrip(this, parent);
}

OrvToggleButtonWidget* ConsoleMastersView::CreateFlipButton(IPageController* pageSource, QWidget* parent) {
  return new ConsoleFlipButtonWidget(pageSource, parent);
}

int32_t ConsoleMastersView::SaveState(Message& message) const {
  if (MastersView::SaveState(message) != 0) return -1;
  // Both slots go under one field name, the faders' aux first and the pans' second; RestoreState
  // reads them back by that index. The raw values are saved, not those filtered by GetFlipAux.
  if (message.AppendInt16("cmv_fi", flipAux_[0]) != 0) return -1;
  return message.AppendInt16("cmv_fi", flipAux_[1]);
}

void ConsoleMastersView::RestoreState(const Message& message) {
  MastersView::RestoreState(message);
  for (uint32_t i = 0; i < 2; ++i) {
    // A message without the entry leaves that slot empty instead of keeping the aux from before
    // the restore.
    if (message.ReadInt16("cmv_fi", i, flipAux_[i]) != 0) flipAux_[i] = -1;
  }
  // Called once both slots are set, so the display never mixes an old aux with a restored one.
  FlipModeUpdated();
}

}  // namespace msgkit
