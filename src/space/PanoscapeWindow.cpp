// PanoscapeWindow.cpp — window type 'ovw;': the bus pages of every Panoscape bus, their display switches and grid spacings.
#include "space/PanoscapeWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "space/PanoscapeBusesView.h"
#include "space/PanoscapeGridSpacingDialog.h"
#include "widgets/PageGroupView.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QMenu>
#include <QVBoxLayout>

#include <cstdio>

namespace msgkit {
namespace {

using namespace component;

// These negative markers steer BuildDisplayMenu and are not stored in the menu's actions: a
// spacing entry is added with -1 as its data. Being below 0, they cannot collide with a display
// bit, which runs from 0 to 31.
constexpr int kSeparator = -2;
constexpr int kCartesianSpacingEntry = -3;
constexpr int kPolarSpacingEntry = -4;

// A row's text stays an untranslated literal until BuildDisplayMenu passes it through tr().
// Separator rows have a null text, so the id has to be tested before the text is read.
struct DisplayEntry {
  const char* text;
  int id;                          // the bit, or one of the markers above
  const char* shortcutContext;     // null: no shortcut
  // BuildDisplayMenu tests this pointer and not the context, so a row sets both or neither.
  const char* shortcut;
};

// Menu order; the defaults of the word are the entries' initial check marks.
constexpr DisplayEntry kDisplayEntries[] = {
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Show Matrix Rows"), 9, nullptr, nullptr},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Show Panoscapes"), 12, nullptr, nullptr},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Show Transport Buttons"), 13, nullptr, nullptr},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Show Trajectory Editor"), 17, nullptr, nullptr},
    {nullptr, kSeparator, nullptr, nullptr},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Show Playback Settings"), 8, nullptr, nullptr},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Show Playback Details"), 14, nullptr, nullptr},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Show Mouse Coordinates"), 18, nullptr, nullptr},
    {nullptr, kSeparator, nullptr, nullptr},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Show All Bus Positions"), 7, nullptr, nullptr},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Show Bus Labels"), 11, nullptr, nullptr},
    {nullptr, kSeparator, nullptr, nullptr},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Show Labels"), 6, nullptr, nullptr},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Show Links"), 4, nullptr, nullptr},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Show Nodes"), 1, nullptr, nullptr},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Show Trajectories"), 5, nullptr, nullptr},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Show Trisets"), 2, nullptr, nullptr},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Show Images"), 10, nullptr, nullptr},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Fill Trisets"), 3, nullptr, nullptr},
    {nullptr, kSeparator, nullptr, nullptr},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Show Cartesian Grid"), 0, nullptr, nullptr},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Snap to Cartesian Grid"), 19, "Display|SnapToCartesianGrid", "Ctrl+G"},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Set Cartesian Grid Spacing"), kCartesianSpacingEntry, nullptr, nullptr},
    {nullptr, kSeparator, nullptr, nullptr},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Show Polar Grid"), 15, nullptr, nullptr},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Snap to Polar Grid"), 20, "Display|SnapToPolarGrid", "Ctrl+Shift+G"},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Set Polar Grid Spacing"), kPolarSpacingEntry, nullptr, nullptr},
    {nullptr, kSeparator, nullptr, nullptr},
    {QT_TRANSLATE_NOOP("PanoscapeWindow", "Show Page Group Controls"), int(kPanoscapeDisplayPageGroupBit), nullptr,
     nullptr},
};

// Names of the saved fields. A state that lacks one of them restores to defaults, so renaming a
// field drops that part of the layouts already stored.
constexpr const char* kDisplayBitsField = "pnw_display2";
constexpr const char* kBusesField = "pnw_buses";
constexpr const char* kPageGroupField = "pnw_pg";
// One name holds two booleans: index 0 for the cartesian grid, index 1 for the polar one.
// SaveState appends them in that order and RestoreState reads them by index.
constexpr const char* kDualField = "pnw_adc";

// Gives "pnw_gs0" or "pnw_gs1". SaveState and RestoreState both build their keys here, which keeps
// the two in step.
void SpacingKey(uint32_t which, char (&key)[16]) { std::snprintf(key, sizeof(key), "pnw_gs%u", unsigned(which)); }

// States also come from layouts stored on the cue server: a byte above its slider's
// range would draw thousands of lines, so it takes the slider's maximum. 0 stays (no lines).
PanoscapeGridSpacing ClampToSliderRanges(PanoscapeGridSpacing spacing) {
  // The limits alternate: index 0 is held to kMaxDivisions, index 1 to kMaxSubdivisions, and so
  // on.
  for (uint32_t i = 0; i < PanoscapeGridSpacing::kNumValues; ++i) {
    const int maximum =
        (i % 2) == 1 ? PanoscapeGridSpacingDialog::kMaxSubdivisions : PanoscapeGridSpacingDialog::kMaxDivisions;
    // The cast loses nothing: a byte was above the maximum, so the maximum itself fits into a
    // byte.
    if (spacing[i] > maximum) spacing.Set(i, uint8_t(maximum));
  }
  return spacing;
}

// The bit must be below 32, as a wider shift is undefined; callers check the range or pass a
// constant. In the default word 0xFFE47F7F bit 18 is set and bit 16 is clear, so mouse coordinates
// start shown and the page group bar hidden.
[[nodiscard]] bool HasBit(uint32_t bits, uint32_t bit) { return (bits & (1u << bit)) != 0; }

}  // namespace

// The order matters: the page group view is given the buses view, and UpdateDisplayMenu at the end
// uses both the menu and the buses view. The mixer subscription comes last, so a configuration
// that arrives finds the notifier connected.
PanoscapeWindow::PanoscapeWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent) {
  BuildDisplayMenu();

  QVBoxLayout* layout = NewVBoxLayout(GetClientArea(), 5, 5);
  busesView_ = new PanoscapeBusesView(this, &GetAutomationGateway(), &GetHostControlPointGateway(),
                                      &GetMixerGateway(), GetClientArea());
  connect(busesView_, &OrvPageView::VisiblePagesChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  busesView_->InstallPagingKeyFilter(this);
  layout->addWidget(busesView_, 10);

  pageGroupView_ = new PageGroupView(&GetMixerGateway(), busesView_, false, GetClientArea());
  connect(pageGroupView_, &PageGroupView::PageGroupSettingsChanged, this,
          &OrvStandardWindow::RequestDelayedWindowStateUpload);
  layout->addWidget(pageGroupView_);
  // Matches displayBits_, which starts at 0. ApplyDisplayBits returns early for an unchanged word,
  // so a bar left visible here would stay visible if a word of 0 were restored.
  pageGroupView_->setVisible(false);

  // Scenes follow the configuration through the notifier the host interface hands out.
  connect(this, &PanoscapeWindow::ConfigChanged, &notifier_, &PanoscapeSceneHostNotifier::ConfigChanged);

  UpdateDisplayMenu();
  (void)GetMixerGateway().AddMixerSubscription(SingleAddressSet(ControlPointAddress(kSystem, kConfig)), this);
}

PanoscapeWindow::~PanoscapeWindow() {
  // The loop variable refers to the member itself, so setting it to null makes IsDualControls fall
  // back to storedDual_ instead of reading a deleted dialog.
  for (PanoscapeGridSpacingDialog*& dialog : dialogs_) {
    delete dialog;  // a child of the window; deleted first so that it sends nothing later
    dialog = nullptr;
  }
  validBuses_.clear();
  validOutputs_.clear();
}

uint32_t PanoscapeWindow::GetWindowType() const { return MakeTypeCode("ovw;"); }

// Turns the table into three kinds of items: separators, spacing entries that open a dialog, and
// checkable entries that carry their bit number as action data. DisplayItemChanged and
// UpdateDisplayMenu find the bit through that data, so a new display bit needs just a new row.
void PanoscapeWindow::BuildDisplayMenu() {
  displayMenu_ = new QMenu(tr("&Display"), this);
  const QString ellipsis = GetSymbolText(11, fontMetrics());
  for (const DisplayEntry& entry : kDisplayEntries) {
    if (entry.id == kSeparator) {
      displayMenu_->addSeparator();
      continue;
    }
    if (entry.id == kCartesianSpacingEntry || entry.id == kPolarSpacingEntry) {
      // The data value -1 lies outside 0 to 31, so UpdateDisplayMenu passes over this action.
      QAction* action = AddMenuAction(displayMenu_, tr(entry.text) + ellipsis, QKeySequence(), -1);
      connect(action, &QAction::triggered, this,
              entry.id == kCartesianSpacingEntry ? &PanoscapeWindow::ShowCartesianSpacingDialog
                                                 : &PanoscapeWindow::ShowPolarSpacingDialog);
      continue;
    }
    // The key text is itself translatable under its own context. Without a translation Qt returns
    // the source text, such as "Ctrl+G".
    const QKeySequence shortcut = entry.shortcut != nullptr
                                      ? QKeySequence(QCoreApplication::translate(entry.shortcutContext, entry.shortcut))
                                      : QKeySequence();
    QAction* action = AddMenuAction(displayMenu_, tr(entry.text), shortcut, entry.id, -1, true);
    connect(action, &QAction::triggered, this, &PanoscapeWindow::DisplayItemChanged);
  }
  InsertMenu(displayMenu_->title(), displayMenu_);
}

// Copies the word into the check marks. setChecked does not emit triggered, so this cannot run
// DisplayItemChanged again.
void PanoscapeWindow::UpdateDisplayMenu() {
  const QList<QAction*> actions = displayMenu_->actions();
  for (qsizetype i = actions.size() - 1; i >= 0; --i) {
    const int id = GetActionDataInt(actions[i]);
    // Also keeps the shift in HasBit defined.
    if (id < 0 || id > 31) continue;
    actions[i]->setChecked(HasBit(displayBits_, uint32_t(id)));
  }
  // Sent even when nothing changed, because the constructor relies on this call to give the view
  // its first word.
  busesView_->SetDisplayBits(displayBits_);
}

void PanoscapeWindow::ApplyDisplayBits(uint32_t bits) {
  if (bits == displayBits_) return;
  displayBits_ = bits;
  pageGroupView_->setVisible(HasBit(bits, kPanoscapeDisplayPageGroupBit));
  busesView_->SetDisplayBits(bits);
}

// Works only as a slot, since the entry is found through sender(). The bit is flipped in the word
// instead of being read from the check mark, so the word stays the authority: with id 4, a word of
// 0 becomes 0x10 and the next click makes it 0 again.
void PanoscapeWindow::DisplayItemChanged() {
  const int id = GetActionDataInt(qobject_cast<const QAction*>(sender()));
  if (id < 0 || id > 31) return;
  ApplyDisplayBits(displayBits_ ^ (1u << uint32_t(id)));
  RequestDelayedWindowStateUpload();
  UpdateDisplayMenu();
}

// storedDual_ is written only by RestoreState, so once a dialog exists its check box alone knows
// the user's latest choice. Ask through this method instead of reading the flag.
bool PanoscapeWindow::IsDualControls(uint32_t which) const {
  which &= 1;
  if (dialogs_[which] != nullptr) return dialogs_[which]->IsDualChecked();
  return storedDual_[which];
}

PanoscapeGridSpacing PanoscapeWindow::GetEffectiveGridSpacing(uint32_t which) const {
  // MakeDual works on this copy. The stored values of the second axis survive while the axes are
  // joined and come back when they are set apart.
  PanoscapeGridSpacing spacing = spacings_[which & 1];
  if (!IsDualControls(which)) spacing.MakeDual();
  return spacing;
}

void PanoscapeWindow::SetGridSpacings(const PanoscapeGridSpacing& cartesian, const PanoscapeGridSpacing& polar) {
  if (!(spacings_[0] == cartesian)) spacings_[0] = cartesian;
  if (!(spacings_[1] == polar)) spacings_[1] = polar;
  // Runs even if both spacings are unchanged, since a changed dual flag alone gives the pages
  // different effective spacings.
  busesView_->SetGridSpacings(GetEffectiveGridSpacing(0), GetEffectiveGridSpacing(1));
}

// Receives the changes of both dialogs. The other grid's spacing is passed on as it stands,
// because SetGridSpacings takes the two together.
void PanoscapeWindow::UpdateGridSpacing(uint32_t which, const PanoscapeGridSpacing& spacing) {
  PanoscapeGridSpacing next[2] = {spacings_[0], spacings_[1]};
  next[which & 1] = spacing;
  SetGridSpacings(next[0], next[1]);
  RequestDelayedWindowStateUpload();
}

// The dialog is made at the first opening, starting from the restored dual flag, and is then kept
// until the window goes.
void PanoscapeWindow::ShowSpacingDialog(uint32_t which) {
  which &= 1;
  PanoscapeGridSpacingDialog*& dialog = dialogs_[which];
  if (dialog == nullptr) {
    dialog = new PanoscapeGridSpacingDialog(storedDual_[which], which, this, Qt::Dialog);
    connect(dialog, &PanoscapeGridSpacingDialog::StateChanged, this, &PanoscapeWindow::UpdateGridSpacing);
  }
  // Each opening makes the present spacing the one to revert to. The sliders are loaded anew as
  // well, because RestoreState can replace spacings_ without moving them.
  dialog->SetRevertState(spacings_[which], dialog->IsDualChecked());
  dialog->SetSlidersQuietly(spacings_[which]);
  (void)ShowAndRaiseWindow(dialog);
}

void PanoscapeWindow::SetSecondaryPageIndex(int32_t index) {
  IPagerAxis* pager = busesView_->GetPrimaryPager();
  // Without a pager the index is dropped, not kept for later.
  if (pager == nullptr) return;
  // Without a configuration the pager has no cells yet; it applies the index when they come.
  pager->JumpToIndexValue(index, !busesView_->HasConfiguration());
}

void PanoscapeWindow::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  OrvStandardWindow::ControlPointValueUpdated(address, value);
  // The base class sees each update first; here just the system configuration matters.
  if (address[0] != kSystem || address[1] != kConfig) return;
  RebuildValidTables(value);
}

void PanoscapeWindow::RebuildValidTables(const ControlPointValue& value) {
  // Cleared before the value is checked, so an invalid or absent configuration leaves empty tables
  // and not those of the previous one.
  validBuses_.clear();
  validOutputs_.clear();
  if (value.GetType() == kValueTypeConfig && value.GetConfig().IsValid()) {
    const Config& config = *value.GetConfig();
    const struct {
      ControlPointAddress address;
      std::vector<int16_t>* table;
    } tables[] = {{ControlPointAddress(kPanoscape, kBus), &validBuses_}, {ControlPointAddress(kOutput), &validOutputs_}};
    for (const auto& t : tables) {
      const Ref<IndexRangeSet> set = config.GetSingleMapping(t.address);
      Queue<int16_t> indices;
      // A mapping that is missing or fails to list its indices leaves its own table empty; the
      // other one is still filled.
      if (!set.IsValid() || set->GetIndexQueue(indices) != 0) continue;
      t.table->reserve(indices.GetNumItems());
      for (uint32_t i = 0; i < indices.GetNumItems(); ++i) t.table->push_back(indices[i]);
    }
  }
  // Emitted for an invalid configuration too. The spans handed out by GetValidPanoscapeBuses and
  // GetValidOutputs point into these vectors, so a rebuild can invalidate them and users must
  // fetch them again on this signal.
  Q_EMIT ConfigChanged();
}

int32_t PanoscapeWindow::SaveState(Message& out) const {
  if (OrvStandardWindow::SaveState(out) != 0) return -1;
  if (busesView_->SaveState(out) != 0) return -1;
  // The cast keeps the bit pattern: 0xFFE47F7F is stored as -1802369 and RestoreState casts it
  // back to the same word.
  if (out.AppendInt32(kDisplayBitsField, int32_t(displayBits_)) != 0) return -1;
  // The view's state goes out twice, flat above and nested here. RestoreState reads both in the
  // same order, the nested one last.
  MessageRef buses = ObtainNestedMessageFromPool(out);
  if (!buses || busesView_->SaveState(*buses) != 0 || out.AppendMessage(kBusesField, buses) != 0) return -1;
  MessageRef group = ObtainNestedMessageFromPool(out);
  if (!group || pageGroupView_->SaveState(*group) != 0 || out.AppendMessage(kPageGroupField, group) != 0) return -1;
  for (uint32_t which = 0; which < 2; ++which) {
    char key[16];
    SpacingKey(which, key);
    if (spacings_[which].SaveToMessage(out, key) != 0) return -1;
    // Saves the flag in effect, which may come from the dialog's check box, not storedDual_ alone.
    if (out.AppendBool(kDualField, IsDualControls(which)) != 0) return -1;
  }
  return 0;
}

int32_t PanoscapeWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  busesView_->RestoreState(state);
  MessageRef buses;
  if (state.ReadMessage(kBusesField, buses) != 0 || !buses) buses = SharedEmptyMessage();
  busesView_->RestoreState(*buses);
  MessageRef group;
  if (state.ReadMessage(kPageGroupField, group) != 0 || !group) group = SharedEmptyMessage();
  (void)pageGroupView_->RestoreState(*group);  // always 0

  PanoscapeGridSpacing restored[2];
  for (uint32_t which = 0; which < 2; ++which) {
    char key[16];
    SpacingKey(which, key);
    restored[which].RestoreFromMessage(state, key);
    restored[which] = ClampToSliderRanges(restored[which]);
    bool dual = false;
    if (state.ReadBool(kDualField, which, dual) != 0) dual = false;
    storedDual_[which] = dual;
    PanoscapeGridSpacingDialog* dialog = dialogs_[which];
    // An open or hidden dialog has to follow the restored flag, because IsDualControls reads its
    // check box in preference to storedDual_.
    if (dialog != nullptr && dialog->IsDualChecked() != dual) {
      dialog->SetDualCheckedQuietly(dual);
      dialog->UpdateDualControlState();
      dialog->SendChangeUpdate();
    }
  }
  // Comes after the loop because it needs both flags in place to work out the effective spacings.
  // It also lets the restored values win over any that a dialog's change update brought in.
  SetGridSpacings(restored[0], restored[1]);

  int32_t bits = int32_t(kPanoscapeDefaultDisplayBits);
  if (state.ReadInt32(kDisplayBitsField, bits) != 0) bits = int32_t(kPanoscapeDefaultDisplayBits);
  ApplyDisplayBits(uint32_t(bits));
  // Needed besides ApplyDisplayBits, which does not touch the check marks and returns early when
  // the word is unchanged.
  UpdateDisplayMenu();
  return 0;
}

}  // namespace msgkit
