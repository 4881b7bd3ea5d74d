// TrajectoryEditorWidget.cpp — the trajectory editor's data: following the player, node updates, selection, state, keys.
#include "space/TrajectoryEditorWidget.h"

#include "automation/IAutomationUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IAccessPolicyProvider.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/regex/PathMatcher.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/EditMenuHook.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "space/TrajectoryEditorNormalizers.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace msgkit {
namespace {

// One name holds two floats: index 0 is the start of the visible range, index 1 its end, both in
// milliseconds.
constexpr const char* kRangeField = "tje_range";
constexpr float kDefaultViewEndMillis = 10000.0f;
// Keeps a restored range from collapsing to zero width.
constexpr float kShortestRestoredSpanMillis = 0.1f;
constexpr int32_t kPrivilegeSetControlPoints = 0;
constexpr int32_t kPrivilegeEditTrajectories = 31;
// Bit of "o_per" that lets a trajectory be edited.
constexpr int32_t kTrajectoryEditableBit = 1;

// Where the attributes of the view modes may lie; a non-finite value from the server is
// pulled to an edge so it is drawn there and never written back as it came.
float FiniteOr(float value, float low, float high) {
  // Finite values pass through even outside the range: a level of 20 stays 20. Positive infinity
  // gives the high edge; negative infinity and NaN, which fails the comparison, give the low one.
  if (std::isfinite(value)) return value;
  return value > 0.0f ? high : low;
}

// Runs on each node from the database before it is stored. With durations finite and not negative,
// the start times summed in OrderedRecords never run backwards.
void SanitizeNode(OrvTrajectoryNode& node) {
  // A segment cannot run backwards: a negative duration counts as 0, as a drag makes it.
  const float duration = FiniteOr(node.GetDuration(), 0.0f, 0.0f);
  node.SetDuration(duration > 0.0f ? duration : 0.0f);
  node.SetLevel(FiniteOr(node.GetLevel(), -90.0f, 10.0f));
  node.SetPan(FiniteOr(node.GetPan(), -1.0f, 1.0f));
  node.SetDivergence(FiniteOr(node.GetDivergence(), 0.0f, 1.0f));
}

QString TranslatedEditor(const char* text) { return QCoreApplication::translate("TrajectoryEditorWidget", text); }

}  // namespace

// Key 12 becomes "I12", the form ParseNodeLabel reads back. A negative key means no node and gives
// an empty label.
String MakeNodeLabel(int32_t key) {
  if (key < 0) return String();
  char text[16];
  (void)snprintf(text, sizeof(text), "I%li", long(key));
  return String(text);
}

// Returns -1 for a null label or one without the leading I, which IndexEntryInserted uses to skip
// foreign entries.
int32_t ParseNodeLabel(const char* label) {
  if (label == nullptr || label[0] != 'I') return -1;
  return int32_t(atol(label + 1));
}

void TrajectoryEditorWidgetScrollBar::ScaleChanged(int offset, int page, int maximum) {
  // A maximum of 0 means that there is nothing to scroll, so the bar disappears and its old values
  // stay unused.
  if (maximum == 0) {
    hide();
    return;
  }
  // Set before the value, because Qt limits a scroll bar's value to its present range: an offset
  // beyond the old maximum would be cut short.
  setMaximum(maximum);
  setPageStep(page);
  setSingleStep(page / 10);
  setValue(offset);
  show();
}

TrajectoryEditorWidget::TrajectoryEditorWidget(IAutomationUpdateGateway* automationGateway,
                                               IControlPointValueUpdateGateway* controlPointGateway,
                                               IPageController* pageSource, QWidget* parent)
    : OrvSimpleWidget(controlPointGateway, pageSource, parent),
      ProxyClipboardTarget(nullptr),
      ILabelInfoProvider(this),
      IAutomationSubscriber(automationGateway) {
  setFocusPolicy(Qt::StrongFocus);
  // Lets move events arrive with no button pressed.
  setMouseTracking(true);
  // paintEvent fills every pixel itself; a background fill first would be wasted.
  setAttribute(Qt::WA_OpaquePaintEvent);
  SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
  // The base address names the control point whose value is the trajectory's id; RefreshDisplay
  // follows it. The mode and position addresses are derived from the effective address by
  // replacing the third component.
  SetBaseAddress(ControlPointAddress(component::kBus, component::kTrajectory, component::kID, 0));
  // Set here because SetViewModeInt returns early when asked for the mode already in use.
  positionNormalizer_ = GetTrajectoryPositionNormalizer(viewMode_);
}

TrajectoryEditorWidget::~TrajectoryEditorWidget() {
  // The database subscriptions go with the automation base; the records with nodes_.
  (void)SubscribeToTrajectory(false);
}

QString TrajectoryEditorWidget::GetEditModeName(int mode) {
  switch (mode) {
    case 0: return TranslatedEditor("Drag to Adjust Values");
    case 1: return TranslatedEditor("Drag to Adjust Timing");
    case 2: return TranslatedEditor("Drag to Adjust Either");
    default: return QStringLiteral("???");
  }
}

QString TrajectoryEditorWidget::GetViewModeName(int mode, bool plural) {
  switch (mode) {
    case kTrajectoryViewLevels: return plural ? TranslatedEditor("Levels") : TranslatedEditor("Level");
    case kTrajectoryViewPans: return plural ? TranslatedEditor("Pans") : TranslatedEditor("Pan");
    case kTrajectoryViewDivergences:
      return plural ? TranslatedEditor("Divergences") : TranslatedEditor("Divergence");
    default: return QStringLiteral("???");
  }
}

String TrajectoryEditorWidget::GetItemTypeName(bool plural) const {
  const QString name = plural ? TranslatedEditor("Trajectory Nodes") : TranslatedEditor("Trajectory Node");
  return String(name.toUtf8().constData());
}

IAutomationUpdateGateway* TrajectoryEditorWidget::AutomationGateway() const {
  // The base forgets a gateway that lets go of its subscribers, so this never dangles.
  IAutomationUpdateGateway* gateway = IAutomationSubscriber::GetGateway();
  return gateway != nullptr ? gateway : GetDefaultAutomationUpdateGateway();
}

const TrajectoryEditorNodeItem* TrajectoryEditorWidget::GetNode(int32_t key) const { return FindRecord(key); }

// Rebuilds on demand three vectors that share one index: records, start times and snapshots.
// Durations of 500, 300 and 200 give starts of 0, 500 and 800. Code that changes the order, a
// record or its selection must clear orderedValid_, or the old picture stays. The returned
// reference shows the new content after a rebuild.
const std::vector<TrajectoryEditorNodeItem*>& TrajectoryEditorWidget::OrderedRecords() const {
  if (orderedValid_) return ordered_;
  ordered_.clear();
  starts_.clear();
  snapshots_.clear();
  ordered_.reserve(nodeOrder_.size());
  starts_.reserve(nodeOrder_.size());
  snapshots_.reserve(nodeOrder_.size());
  float start = 0.0f;
  for (const int32_t key : nodeOrder_) {
    // The order and the records arrive as separate updates. A listed key whose record is not there
    // yet is skipped and adds no time.
    if (TrajectoryEditorNodeItem* record = FindRecord(key)) {
      ordered_.push_back(record);
      starts_.push_back(start);
      snapshots_.push_back({record->GetDuration(),
                            {record->GetLevel(), record->GetPan(), record->GetDivergence(), 0.0f},
                            record->IsSelected(),
                            record->GetName().Length() > 0});
      start += record->GetDuration();
    }
  }
  orderedValid_ = true;
  return ordered_;
}

// The pointer is good until the node is updated or removed, as NodeDataUpdated replaces the whole
// record object.
TrajectoryEditorNodeItem* TrajectoryEditorWidget::FindRecord(int32_t key) const {
  const auto found = nodes_.find(key);
  return found != nodes_.end() ? found->second.get() : nullptr;
}

void TrajectoryEditorWidget::SetAttribute(OrvTrajectoryNode& node, float value) const {
  switch (viewMode_) {
    case kTrajectoryViewLevels: node.SetLevel(value); break;
    case kTrajectoryViewPans: node.SetPan(value); break;
    case kTrajectoryViewDivergences: node.SetDivergence(value); break;
    default: break;
  }
}

// --- Following the player ---------------------------------------------------------

void TrajectoryEditorWidget::RefreshDisplay() {
  const ControlPointValue& value = GetRawValue();
  // A value of another type counts as no trajectory, written as -1.
  SetTrajectoryId(value.GetType() == kValueTypeInt32 ? value.GetInt32() : -1);
  update();
}

// The old subscription has to end before trajectoryId_ changes, because SubscribeToTrajectory
// builds its paths from that member. Records and order are emptied in between, so nodes of two
// trajectories never mix.
void TrajectoryEditorWidget::SetTrajectoryId(int32_t id) {
  if (id == trajectoryId_) return;
  (void)SubscribeToTrajectory(false);
  ClearNodeItems();
  ClearNodeOrder();
  totalDuration_ = 0.0f;
  trajectoryId_ = id;
  // Makes IsReadOnly return true until the new trajectory's own data has arrived.
  trajectoryLoaded_ = false;
  hoverKey_ = -1;
  hoverStartTime_ = -1.0f;
  UpdateScrollBar();
  // A failed subscription shows as an empty editor; there is no retry.
  (void)SubscribeToTrajectory(true);
}

int32_t TrajectoryEditorWidget::SubscribeToTrajectory(bool subscribe) {
  if (trajectoryId_ < 0) return 0;
  char path[48];
  (void)snprintf(path, sizeof(path), "default/traj/%li", long(trajectoryId_));
  const String nodePath(path);
  (void)snprintf(path, sizeof(path), "default/traj/%li/*", long(trajectoryId_));
  const String childPath(path);
  IAutomationUpdateGateway* gateway = AutomationGateway();
  const ConstQueryFilterRef noFilter;
  if (subscribe) {
    if (gateway->SubscribeToNodes(nodePath, noFilter, this, false) != 0) return -1;
    return gateway->SubscribeToNodes(childPath, noFilter, this, false) == 0 ? 0 : -1;
  }
  if (gateway->UnsubscribeFromNodes(nodePath, noFilter, this) != 0) return -1;
  return gateway->UnsubscribeFromNodes(childPath, noFilter, this) == 0 ? 0 : -1;
}

ControlPointAddress TrajectoryEditorWidget::GetModeAddress(const ControlPointAddress& address) const {
  // A first component of 0 means that there is no effective address; the empty result tells
  // SubscribeModeAddress to stop.
  if (address.GetComponent(0) == 0) return ControlPointAddress();
  int16_t kind = -1;
  if (viewMode_ == kTrajectoryViewLevels) kind = component::kLevel;
  if (viewMode_ == kTrajectoryViewPans) kind = component::kPan;
  if (viewMode_ == kTrajectoryViewDivergences) kind = component::kDivergence;
  return ControlPointAddress(component::kBus, component::kTrajectory, kind, address.GetComponent(3));
}

ControlPointAddress TrajectoryEditorWidget::PositionAddress(const ControlPointAddress& address) const {
  return ControlPointAddress(component::kBus, component::kTrajectory, component::kPosition, address.GetComponent(3));
}

// Uses the current viewMode_, so a subscription must be removed while the mode it was made with is
// still set.
int32_t TrajectoryEditorWidget::SubscribeModeAddress(const ControlPointAddress& address, bool subscribe) {
  const ControlPointAddress mode = GetModeAddress(address);
  if (mode == ControlPointAddress()) return -1;
  const ListAddressSet addresses(mode);
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  return subscribe ? gateway->AddMixerSubscription(addresses, this) : gateway->RemoveMixerSubscription(addresses, this);
}

// Three control points are followed: the attribute of the view mode, the trajectory id through the
// base class, and the playback position. UnsubscribeAddress has to mirror this list.
int32_t TrajectoryEditorWidget::SubscribeAddress(const ControlPointAddress& address) {
  if (SubscribeModeAddress(address, true) != 0) return -1;
  if (SingleAddressSubscriber::SubscribeAddress(address) != 0) return -1;
  return GetGatewayInUse()->AddMixerSubscription(ListAddressSet(PositionAddress(address)), this);
}

int32_t TrajectoryEditorWidget::UnsubscribeAddress(const ControlPointAddress& address) {
  if (SubscribeModeAddress(address, false) != 0) return -1;
  if (SingleAddressSubscriber::UnsubscribeAddress(address) != 0) return -1;
  return GetGatewayInUse()->RemoveMixerSubscription(ListAddressSet(PositionAddress(address)), this);
}

void TrajectoryEditorWidget::ControlPointValueUpdated(const ControlPointAddress& address,
                                                      const ControlPointValue& value) {
  SingleAddressSubscriber::ControlPointValueUpdated(address, value);
  const ControlPointAddress effective = ComputeEffectiveAddress(false);
  // GetModeAddress returns an empty address for an empty one, so without this test an empty
  // `address` would count as a match.
  if (effective == ControlPointAddress()) return;
  if (address == PositionAddress(effective)) {
    // -1 stands for an unknown playback position.
    playheadMs_ = value.GetType() == kValueTypeInt32 ? value.GetInt32() : -1;
    update();
  } else if (address == GetModeAddress(effective)) {
    // A separate flag is needed because the fallback -1 is also a valid pan.
    liveModeKnown_ = value.GetType() == kValueTypeFloat;
    liveModeValue_ = liveModeKnown_ ? value.GetFloat() : -1.0f;
    update();
  }
}

// The old mode's address is dropped before viewMode_ changes and the new one is added after it.
// Changed any earlier, the removal would name the new address and the old subscription would
// remain.
void TrajectoryEditorWidget::SetViewModeInt(int mode) {
  if (mode == viewMode_) return;
  const ControlPointAddress effective = ComputeEffectiveAddress(false);
  // Hidden or without a player there is no live point to move; the show subscribes it.
  (void)SubscribeModeAddress(effective, false);
  viewMode_ = mode;
  positionNormalizer_ = GetTrajectoryPositionNormalizer(viewMode_);
  (void)SubscribeModeAddress(effective, true);
  update();
}

void TrajectoryEditorWidget::SetPlaybackPosition(float millis) {
  const ControlPointAddress effective = ComputeEffectiveAddress(false);
  if (effective.GetComponent(0) == 0) return;
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  // Without the permission neither the local playhead nor the mixer is touched.
  if (!gateway->IsActionPermitted(kPrivilegeSetControlPoints, &effective)) return;
  const int32_t position = RoundToInt(millis);
  // Positions are whole milliseconds, so small mouse moves that round to the same value send
  // nothing.
  if (position == playheadMs_) return;
  // Set before the write, so the playhead follows the user without waiting for the mixer's answer.
  playheadMs_ = position;
  // A write that does not go through leaves the player's next report to correct us.
  (void)gateway->SetControlPointValues(ListAddressSet(PositionAddress(effective)),
                                       ListValueSet(ControlPointValue(position)), this, 0);
  update();
}

// --- Database updates --------------------------------------------------------------

void TrajectoryEditorWidget::NodeDataUpdated(const String& path, const MessageRef& data) {
  if (path.Length() > 0 && strstr(path.Cstr(), "traj") != nullptr) {
    // Three clauses, as in "default/traj/7", are the trajectory itself; four, as in
    // "default/traj/7/I12", are one of its nodes.
    const uint32_t clauses = CountPathClauses(path.Cstr());
    if (clauses == 3) {
      const bool wasReadOnly = IsReadOnly();
      trajectoryLoaded_ = data && trajectory_.SetFromMessage(*data) == 0;
      // When the right to edit comes or goes, the selection is dropped.
      if (IsReadOnly() != wasReadOnly) SelectAllNodes(false);
    } else if (clauses == 4) {
      const char* slash = strrchr(path.Cstr(), '/');
      const int32_t key = ParseNodeLabel(slash != nullptr ? slash + 1 : path.Cstr());
      // Cleared ahead of the early returns below, because a removal changes the ordered list as
      // well.
      orderedValid_ = false;
      // No data means that the node is gone. Its place in the order is taken out separately, by
      // IndexEntryRemoved.
      if (!data) {
        nodes_.erase(key);
        return;
      }
      // The new record is filled on its own and moved in at the end, so a message that cannot be
      // read leaves the previous record in place.
      std::unique_ptr<TrajectoryEditorNodeItem> record(new (std::nothrow) TrajectoryEditorNodeItem(key));
      if (!record) {
        LogOutOfMemory(__FILE__, __LINE__);
        return;
      }
      if (record->SetFromMessage(*data) != 0) {
        (void)WriteLogLine(kLogError, "Couldn't restore trajectory node [%s]\n", path.Cstr());
        return;
      }
      SanitizeNode(*record);
      // This creates an empty slot for a new key. Nothing may return between here and the move
      // below, as the loops over nodes_ use the records without a null test.
      auto& slot = nodes_[key];
      const bool listed = nodePositions_.find(key) != nodePositions_.end();
      // The replacement would otherwise lose the user's selection at each change from the server.
      // A node not in the order starts with its own default.
      if (listed && slot) (void)record->SetSelected(slot->IsSelected());
      slot = std::move(record);
    }
    return;
  }
  if (path == "default") {
    int64_t id = 0;
    // 0 stands for an unknown server.
    serverId_ = data && data->ReadInt64("serverid", 0, id) == 0 ? id : 0;
  }
}

// Sums the listed records after a batch of updates, so the signal and the scroll bar change once
// per batch and not once per node.
void TrajectoryEditorWidget::NodeUpdatesDone() {
  // Node start times may have moved, so the remembered hover time no longer fits.
  hoverStartTime_ = -1.0f;
  float total = 0.0f;
  for (const TrajectoryEditorNodeItem* record : OrderedRecords()) total += record->GetDuration();
  const bool changed = total != totalDuration_;
  totalDuration_ = total;
  if (changed) {
    // The bar's page is a share of the total: it would go stale until the next scroll.
    UpdateScrollBar();
    Q_EMIT TrajectoryDurationChanged(totalDuration_);
  }
  update();
}

void TrajectoryEditorWidget::GatewayConnectionChanged() {
  // Stays 0 until the "default" node is reported again.
  serverId_ = 0;
  UpdateEditMenuSlot(static_cast<ProxyClipboardTarget*>(this));
}

// nodePositions_ is the inverse of nodeOrder_, so the two are emptied together.
void TrajectoryEditorWidget::ClearNodeOrder() {
  orderedValid_ = false;
  nodeOrder_.clear();
  nodePositions_.clear();
}

// Entries before `from` keep their positions. Inserting 5 at position 1 of 4, 7, 9 gives 4, 5, 7,
// 9, and just 5, 7 and 9 are renumbered to 1, 2 and 3.
void TrajectoryEditorWidget::RenumberPositions(size_t from) {
  orderedValid_ = false;
  for (size_t i = from; i < nodeOrder_.size(); ++i) nodePositions_[nodeOrder_[i]] = int32_t(i);
}

void TrajectoryEditorWidget::IndexCleared(const String& path) {
  (void)path;
  ClearNodeOrder();
}

void TrajectoryEditorWidget::IndexEntryInserted(const String& path, int32_t position, const String& entryId) {
  (void)path;
  const int32_t key = ParseNodeLabel(entryId.Cstr());
  if (key < 0) return;
  // The server never names a position past the end; clamp rather than trust it.
  const size_t at = position < 0 ? 0 : std::min(size_t(position), nodeOrder_.size());
  nodeOrder_.insert(nodeOrder_.begin() + ptrdiff_t(at), key);
  RenumberPositions(at);
}

void TrajectoryEditorWidget::IndexEntryRemoved(const String& path, int32_t position, const String& entryId) {
  (void)path;
  (void)entryId;
  if (position < 0 || size_t(position) >= nodeOrder_.size()) return;
  // The key has to be read from the order before its entry is erased there. The record stays in
  // nodes_ until its own removal is reported.
  nodePositions_.erase(nodeOrder_[size_t(position)]);
  nodeOrder_.erase(nodeOrder_.begin() + position);
  RenumberPositions(size_t(position));
}

// --- Read-only state and selection ---------------------------------------------------

bool TrajectoryEditorWidget::IsReadOnly() const {
  // Editing needs loaded data, the trajectory's own permission bit and the user's privilege for
  // this id. Until the data arrives the answer is read-only.
  if (!trajectoryLoaded_ || !trajectory_.HasPermissionBit(kTrajectoryEditableBit)) return true;
  return !CheckPermissionForIndex(*AutomationGateway(), kPrivilegeEditTrajectories, trajectoryId_);
}

bool TrajectoryEditorWidget::HasSelectedNodes() const { return CountSelectedNodes() > 0; }

uint32_t TrajectoryEditorWidget::CountSelectedNodes() const {
  uint32_t count = 0;
  for (const auto& [key, record] : nodes_) count += record->IsSelected() ? 1 : 0;
  return count;
}

void TrajectoryEditorWidget::SelectAllNodes(bool selected) {
  bool changed = false;
  // The |= operator still calls SetSelected once `changed` is true; a short-circuiting || would
  // leave later records untouched. Listeners get one signal for the whole change.
  for (auto& [key, record] : nodes_) changed |= record->SetSelected(selected);
  if (changed) EmitNodeSelectionChanged();
}

void TrajectoryEditorWidget::SelectOnlyNode(int32_t key) {
  bool changed = false;
  // A key that matches no record, such as -1, clears the selection.
  for (auto& [k, record] : nodes_) changed |= record->SetSelected(k == key);
  if (changed) EmitNodeSelectionChanged();
}

// Does not emit NodeSelectionChanged, unlike the methods above, so applying a selection that came
// from a listener does not send it straight back.
void TrajectoryEditorWidget::SetSelectedNodes(const TrajectoryNodeTable& table) {
  bool changed = false;
  for (auto& [key, record] : nodes_) changed |= record->SetSelected(table.ContainsKey(key));
  if (changed) {
    orderedValid_ = false;
    update();
  }
  UpdateEditMenuSlot(static_cast<SimpleClipboardTarget*>(this));
}

void TrajectoryEditorWidget::EmitNodeSelectionChanged() {
  orderedValid_ = false;  // the snapshots hold the flags
  // The table holds plain pointers to records owned by nodes_, so a receiver must not keep them
  // past the next node update.
  TrajectoryNodeTable selected;
  for (auto& [key, record] : nodes_) {
    if (record->IsSelected() && selected.PutValue(key, record.get()) != 0) {
      LogOutOfMemory(__FILE__, __LINE__);
      // Receivers still get the part of the selection collected so far.
      break;
    }
  }
  Q_EMIT NodeSelectionChanged(selected);
  UpdateEditMenuSlot(static_cast<SimpleClipboardTarget*>(this));
  update();
}

// --- Saved state ----------------------------------------------------------------------

int32_t TrajectoryEditorWidget::SaveState(Message& state) const {
  // The start goes first, since RestoreState tells the two floats apart by index.
  if (state.AppendFloat(kRangeField, viewStart_) != 0) return -1;
  return state.AppendFloat(kRangeField, viewEnd_);
}

int32_t TrajectoryEditorWidget::RestoreState(const Message& state) {
  float start = 0.0f;
  float end = kDefaultViewEndMillis;
  if (state.ReadFloat(kRangeField, 0, start) != 0) start = 0.0f;
  if (state.ReadFloat(kRangeField, 1, end) != 0) end = kDefaultViewEndMillis;
  // A saved state is outside input: a non-finite or reversed range falls back to the
  // default rather than leaving the axes unusable.
  if (!std::isfinite(start) || !std::isfinite(end)) {
    start = 0.0f;
    end = kDefaultViewEndMillis;
  }
  // A view saved further along is moved to the beginning with its width kept: 2000 to 5000 becomes
  // 0 to 3000. A reversed range such as 5000 to 2000 ends up 0.1 ms wide.
  if (start > 0.0f) {
    end = std::max(end - start, kShortestRestoredSpanMillis);
    start = 0.0f;
  }
  // Catches ranges that start at 0 or below, which the shift above leaves alone.
  if (end <= start) end = start + kShortestRestoredSpanMillis;
  end = std::min(end, kMaximumDisplaySpanMillis);
  if (start != viewStart_ || end != viewEnd_) ApplyDisplayRange(start, end, false);
  return 0;
}

// --- Keyboard and focus --------------------------------------------------------------

void TrajectoryEditorWidget::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space: Q_EMIT TogglePlayPause(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: Q_EMIT StopTrajectoryPlayback(); return;
    case Qt::Key_Left:
    // The arrows are swallowed: returning without the base handler leaves the event accepted, so
    // it does not travel on to the parent widget.
    case Qt::Key_Right: return;
    default: QWidget::keyPressEvent(event);
  }
}

void TrajectoryEditorWidget::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  UpdateEditMenuSlot(static_cast<SimpleClipboardTarget*>(this));
  Q_EMIT FocusStateChanged(true);
  // The widget plays two clipboard roles. This one is refreshed after the signal, when directly
  // connected listeners have already reacted to the focus.
  UpdateEditMenuSlot(static_cast<ProxyClipboardTarget*>(this));
}

void TrajectoryEditorWidget::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  Q_EMIT FocusStateChanged(false);
}

void TrajectoryEditorWidget::GrabFocus() {
  if (hasFocus()) return;
  setFocus(Qt::OtherFocusReason);
  // Qt delivers the focus event only while the window is active, so the signal is also sent here.
  // In an active window listeners can therefore get true twice in a row.
  Q_EMIT FocusStateChanged(true);
}

}  // namespace msgkit
