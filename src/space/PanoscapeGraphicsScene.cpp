// PanoscapeGraphicsScene.cpp — the scene's subscriptions, node updates, layout, display flags, bus positions and selection.
#include "space/PanoscapeGraphicsScene.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "space/AllBusesSubscriber.h"
#include "space/IPanoscapeSceneHost.h"
#include "space/MapGeometry.h"
#include "space/MapStorage.h"
#include "space/OrvBusPositionItem.h"
#include "space/OrvSpaceLinkItem.h"
#include "space/OrvSpaceNodeItem.h"
#include "space/OrvSpacePicItem.h"
#include "space/OrvTrajectoryNodeItem.h"
#include "space/OrvTrisetItem.h"
#include "space/PanoscapeColors.h"
#include "space/PanoscapeGraphicsSceneInternal.h"

#include <QApplication>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QPalette>
#include <QPen>

#include <algorithm>
#include <charconv>
#include <new>
#include <string>
#include <string_view>

namespace msgkit {

using scene_internal::LinkKey;
using scene_internal::SameNodeSet;

namespace {

// Shared by the rubber band and the recording line. Items with a lower Z value are drawn beneath
// them.
constexpr double kOverlayZValue = 60.0;
constexpr QColor kDarkConnectedBackground{47, 47, 60};

// The path split at '/', a leading '/' ignored.
std::vector<std::string_view> SplitNodePath(const String& path) {
  // The views point into the path's own buffer, so the result must not outlive `path`.
  std::string_view rest(path.Cstr(), path.Length());
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  std::vector<std::string_view> parts;
  while (true) {
    const size_t slash = rest.find('/');
    // Without a slash, substr runs to the end and gives the last part. At least one part is always
    // pushed, even for an empty path, which is why callers may use back() unchecked.
    // "/default/maps/7" gives "default", "maps", "7".
    parts.push_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return parts;
}

// The leading decimal number of `text`; -1 when it has none.
int32_t ParseId(std::string_view text) {
  // Trailing text is tolerated but a sign is not: "12" and "12x" give 12, while "x", "-3" and a
  // number too large for int32_t give -1.
  int32_t id = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  (void)end;
  return error == std::errc() && id >= 0 ? id : -1;
}

// A plain substring test, not a match of a whole path part, so the word may sit anywhere in the
// path.
bool Contains(const String& path, const char* word) {
  return std::string_view(path.Cstr(), path.Length()).find(word) != std::string_view::npos;
}

bool IsZeroAddress(const ControlPointAddress& address) { return address == ControlPointAddress(); }

// Objects restore leniently, so a Message of another kind would restore as a blank
// object: the scene refuses it and keeps what it shows.
bool Restores(OrvDBObject& item, const Message& data, uint32_t typeCode) {
  // A `what` of 0 counts as untyped and is let through to SetFromMessage.
  if (data.what != 0 && data.what != typeCode) return false;
  return item.SetFromMessage(data) == 0;
}

// Allocation failure is logged and returned as null, so each caller has to test the result before
// using it.
template <typename T, typename... Args>
std::unique_ptr<T> MakeItem(Args&&... args) {
  std::unique_ptr<T> item(new (std::nothrow) T(std::forward<Args>(args)...));
  if (!item) MSGKIT_WARN_OUT_OF_MEMORY;
  return item;
}

// A scene item of kind `T` made from `data`, in the scene's light colours; null (logged
// with `kind` and `path` when the data is of another kind or does not restore) otherwise.
template <typename T, typename... Args>
std::unique_ptr<T> RestoreItem(const Message& data, uint32_t typeCode, const char* kind, const String& path,
                               Args&&... args) {
  std::unique_ptr<T> item = MakeItem<T>(std::forward<Args>(args)...);
  if (!item) return item;
  item->UpdateColors(false);
  if (!Restores(*item, data, typeCode)) {
    (void)WriteLogLine(kLogError, "Couldn't restore %s [%s]\n", kind, path.Cstr());
    // Returning here destroys the new item, and a QGraphicsItem takes itself out of its scene when
    // destroyed. The caller's map has not been changed yet, so the previous item stays on show.
    return nullptr;
  }
  return item;
}

}  // namespace

PanoscapeGraphicsScene::PanoscapeGraphicsScene(int16_t mapSlotKind, IPanoscapeSceneHost* host,
                                               IAutomationUpdateGateway* automation,
                                               IControlPointValueUpdateGateway* values, QObject* parent)
    : PanoscapeItemScene(0.0, 0.0, PanoscapeMapGrid::kDefaultExtent, PanoscapeMapGrid::kDefaultExtent, parent),
      SingleAddressSubscriber(values, nullptr, kInactiveBitArchivable, false),
      IAutomationSubscriber(automation),
      mapSlotKind_(mapSlotKind),
      host_(host) {
  const QPalette palette = host_ != nullptr ? host_->GetScenePalette() : QApplication::palette();
  ApplyMapColorScheme(palette, IsDarkColorSchemeEnabled() != 0);
  // Built with a null scene and id -1, so the scene does not own it as it does the items below.
  // The unique_ptr holds it until the destructor resets it.
  insertTriset_ = MakeItem<OrvTrisetItem>(nullptr, -1);
  rubberBand_ = new QGraphicsRectItem();
  // addItem hands ownership to the QGraphicsScene, so the raw pointer needs no delete. The same
  // goes for the recording line.
  addItem(rubberBand_);
  rubberBand_->setZValue(kOverlayZValue);
  rubberBand_->setVisible(false);
  hilightTriset_ = new OrvHilightTrisetItem(this);
  hilightTriset_->setVisible(false);
  recordLine_ = new QGraphicsLineItem();
  addItem(recordLine_);
  recordLine_->setPen(QPen(Qt::red));
  recordLine_->setZValue(kOverlayZValue);
  recordLine_->setVisible(false);
  allBuses_ = std::make_unique<AllBusesSubscriber>(GetGatewayInUse(), this);
  recordTimer_.setInterval(100);
  connect(&recordTimer_, &QTimer::timeout, this, &PanoscapeGraphicsScene::UpdateRecordingDurationDisplay);
  if (host_ != nullptr && host_->GetSceneHostNotifier() != nullptr) {
    connect(host_->GetSceneHostNotifier(), &PanoscapeSceneHostNotifier::ConfigChanged, this,
            &PanoscapeGraphicsScene::ConfigChanged);
  }
  // The scene starts in the disabled look; GatewayConnectionChanged switches to the active
  // background once the gateway reports a connection.
  setBackgroundBrush(QApplication::palette().color(QPalette::Disabled, QPalette::Base));
  // The project root: nothing of it is shown, but its updates bracket every burst.
  (void)Automation()->SubscribeToNodes(String("default"), ConstQueryFilterRef(), this, false);
}

PanoscapeGraphicsScene::~PanoscapeGraphicsScene() {
  // Recording stops first, while the trajectory and its items still exist. The items are then
  // removed here, while the scene and the maps they are looked up through are still whole, rather
  // than during member destruction.
  StopRecording();
  RemoveBusPositionItems(2);
  ClearPanoscapeItems();
  ClearTrajectoryItems();
  insertTriset_.reset();
  allBuses_.reset();
}

// Falls back to the process default when no gateway was given, so the subscription calls share one
// rule for which gateway they use.
IAutomationUpdateGateway* PanoscapeGraphicsScene::Automation() const {
  IAutomationUpdateGateway* gateway = IAutomationSubscriber::GetGateway();
  return gateway != nullptr ? gateway : GetDefaultAutomationUpdateGateway();
}

// Locked unless three things hold: the map object has been received, it carries its own editable
// bit, and the user may edit this map id. A map that is still loading therefore counts as locked.
bool PanoscapeGraphicsScene::IsMapEditingLocked() const {
  if (!panoscapeLoaded_ || !panoscape_.HasPermissionBit(kPermissionEditable)) return true;
  return !CheckPermissionForIndex(*Automation(), kActionEditPanoscapes, panoscapeId_);
}

// Follows the same three conditions as IsMapEditingLocked, applied to the trajectory object and
// its id.
bool PanoscapeGraphicsScene::IsTrajectoryEditingLocked() const {
  if (!trajectoryLoaded_ || !trajectory_.HasPermissionBit(kPermissionEditable)) return true;
  return !CheckPermissionForIndex(*Automation(), kActionEditTrajectories, trajectoryId_);
}

// Gives -1 unless the effective address is a bus position. RemoveBusPositionItems relies on this
// to tell the page's own marker from those of other buses.
int16_t PanoscapeGraphicsScene::GetOwnBus() const {
  // With the page's offsets: a bus page's base address names no bus of its own.
  const ControlPointAddress own = ComputeEffectiveAddress(true);
  if (own.GetComponent(0) != component::kBus || own.GetComponent(1) != component::kPosition) return -1;
  return own.GetComponent(2);
}

// ---- Subscriptions ----

void PanoscapeGraphicsScene::SetPanoscapeID(int32_t id) {
  // Repeated values for the same map arrive here from the mixer, and returning early avoids
  // dropping and reloading the whole map.
  if (id == panoscapeId_) return;
  IAutomationUpdateGateway* gateway = Automation();
  if (panoscapePath_.Length() > 0) {
    // The suffixes must match those used when subscribing below, or part of the old map would go
    // on sending updates into this scene.
    for (const char* suffix : {"", "/*/*", "/*/*/*"}) {
      (void)gateway->UnsubscribeFromNodes(panoscapePath_ + suffix, ConstQueryFilterRef(), this);
    }
    panoscapePath_ = String();
  }
  panoscapeId_ = id;
  panoscapeLoaded_ = false;
  ClearPanoscapeItems();
  grid_.SetDisplayOptions(displayFlags_);
  // The grid is shown just while a map is chosen, so gridVisible_ has to be worked out after
  // panoscapeId_ has changed.
  const bool wasVisible = gridVisible_;
  gridVisible_ = (displayFlags_ & (display_bit::kCartesianGrid | display_bit::kPolarGrid)) != 0 && panoscapeId_ >= 0;
  if (wasVisible != gridVisible_) ResetViewBackground();
  if (id >= 0) {
    panoscapePath_ = String(("default/maps/" + std::to_string(id)).c_str());
    for (const char* suffix : {"", "/*/*", "/*/*/*"}) {
      (void)gateway->SubscribeToNodes(panoscapePath_ + suffix, ConstQueryFilterRef(), this, false);
    }
  }
  // Clearing the items marked the geometry dirty, and this settles it at once instead of waiting
  // for the next burst of updates.
  ApplyPendingUpdates();
  RefreshViews();
}

void PanoscapeGraphicsScene::SetTrajectoryID(int32_t id) {
  if (id == trajectoryId_) return;
  IAutomationUpdateGateway* gateway = Automation();
  if (trajectoryPath_.Length() > 0) {
    (void)gateway->UnsubscribeFromNodes(trajectoryPath_, ConstQueryFilterRef(), this);
    (void)gateway->UnsubscribeFromNodes(trajectoryPath_ + "/*", ConstQueryFilterRef(), this);
    trajectoryPath_ = String();
  }
  trajectoryId_ = id;
  trajectoryLoaded_ = false;
  ClearTrajectoryItems();
  // The order and the position table describe the old trajectory's index, so both go together.
  // They must always mirror each other, since layout looks up positions in one and neighbours in
  // the other.
  if (!trajectoryOrder_.empty()) trajectoryDirty_ = true;
  trajectoryOrder_.clear();
  trajectoryPositions_.clear();
  SetRecordingDuration(0.0f);
  if (id >= 0) {
    trajectoryPath_ = String(("default/traj/" + std::to_string(id)).c_str());
    (void)gateway->SubscribeToNodes(trajectoryPath_, ConstQueryFilterRef(), this, false);
    (void)gateway->SubscribeToNodes(trajectoryPath_ + "/*", ConstQueryFilterRef(), this, false);
  }
  ApplyPendingUpdates();
  RefreshViews();
}

int32_t PanoscapeGraphicsScene::SubscribeAddress(const ControlPointAddress& address) {
  // With All Buses off, the markers of other buses have no subscription behind them, so they are
  // dropped before the address changes.
  if ((displayFlags_ & display_bit::kAllBuses) == 0) RemoveBusPositionItems(1);
  ListAddressSet set(address);
  // Component 2 is the bus number. For a real bus the set grows from one address to four, adding
  // the trajectory id, the map chosen in this scene's slot and the label, which
  // ControlPointValueUpdated then sorts. A negative bus subscribes to the plain address alone.
  const int16_t bus = address.GetComponent(2);
  if (bus >= 0) {
    Queue<ControlPointAddress>& list = set.GetAddresses();
    if (list.AppendItem(ControlPointAddress(component::kBus, component::kTrajectory, component::kID, bus)) != 0 ||
        list.AppendItem(ControlPointAddress(component::kBus, component::kPanoscape, mapSlotKind_, bus)) != 0 ||
        list.AppendItem(ControlPointAddress(component::kBus, component::kLabel, bus)) != 0) {
      return -1;  // logged by the queue
    }
  }
  return GetGatewayInUse()->AddMixerSubscription(set, this);
}

int32_t PanoscapeGraphicsScene::UnsubscribeAddress(const ControlPointAddress& address) {
  if ((displayFlags_ & display_bit::kAllBuses) == 0) RemoveBusPositionItems(1);
  // Has to build the same set as SubscribeAddress, otherwise some of the subscriptions would be
  // left behind.
  ListAddressSet set(address);
  const int16_t bus = address.GetComponent(2);
  if (bus >= 0) {
    Queue<ControlPointAddress>& list = set.GetAddresses();
    if (list.AppendItem(ControlPointAddress(component::kBus, component::kTrajectory, component::kID, bus)) != 0 ||
        list.AppendItem(ControlPointAddress(component::kBus, component::kPanoscape, mapSlotKind_, bus)) != 0 ||
        list.AppendItem(ControlPointAddress(component::kBus, component::kLabel, bus)) != 0) {
      return -1;
    }
  }
  return GetGatewayInUse()->RemoveMixerSubscription(set, this);
}

void PanoscapeGraphicsScene::SetSubscribedAddress(const ControlPointAddress& address) {
  const bool wasZero = IsZeroAddress(GetSubscribedAddress());
  SingleAddressSubscriber::SetSubscribedAddress(address);
  // UpdateAllBusesSubscription depends on whether an address is set, not on which one, so moving
  // from one bus to another does not call it.
  if (wasZero != IsZeroAddress(GetSubscribedAddress())) UpdateAllBusesSubscription();
}

void PanoscapeGraphicsScene::UpdateAllBusesSubscription() {
  // Other buses are followed while all of these hold: an address is set, the All Buses flag is on,
  // the scene is not marked inactive and there is a host to list the buses. When one of them
  // changes, this has to run again; otherwise an empty list ends the following.
  const bool follow = !IsZeroAddress(GetSubscribedAddress()) && (displayFlags_ & display_bit::kAllBuses) != 0 &&
                      (GetFlags() & kInactiveBitArchivable) == 0 && host_ != nullptr;
  if (follow) {
    (void)allBuses_->SetBuses(host_->GetValidPanoscapeBuses());  // a failure is logged by the gateway
  } else {
    (void)allBuses_->SetBuses({});
  }
}

void PanoscapeGraphicsScene::ViewShown() {
  // Several views can show one scene, so just the change from 0 to 1 activates it. A second view
  // raises the count to 2 and returns.
  if (++shownViewCount_ != 1) return;
  ClearFlagBit(1);
  UpdateAllBusesSubscription();
}

void PanoscapeGraphicsScene::ViewHidden() {
  // An extra hide at count 0 is ignored instead of taking the count below zero. Work is done when
  // the last view goes, for example from 1 to 0 but not from 2 to 1.
  if (shownViewCount_ == 0 || --shownViewCount_ != 0) return;
  SetFlagBit(1);
  UpdateAllBusesSubscription();
  // Mode 2 removes the own marker too. UpdateBusPosition creates markers again when values arrive.
  RemoveBusPositionItems(2);
}

void PanoscapeGraphicsScene::ControlPointValueUpdated(const ControlPointAddress& address,
                                                      const ControlPointValue& value) {
  if (address.GetComponent(0) != component::kBus) return;
  switch (address.GetComponent(1)) {
    case component::kPanoscape:
      // The address names a map slot, and a value for a slot other than this scene's is ignored.
      if (address.GetComponent(2) == mapSlotKind_) SetPanoscapeID(value.GetInt32(0));
      break;
    case component::kTrajectory:
      if (address.GetComponent(2) == component::kID) SetTrajectoryID(value.GetInt32(0));
      break;
    case component::kPosition:
    case component::kLabel: {
      const int16_t bus = address.GetComponent(2);
      UpdateBusPosition(bus, value, false);
      // Labels share this case, so both the value type and the component are checked. A node is
      // recorded just for a position point on the page's own bus, while recording from the bus is
      // on and an editable trajectory is chosen. Other buses followed through All Buses move their
      // markers but record nothing.
      if (value.GetType() == kValueTypePoint && address.GetComponent(1) == component::kPosition && recordFromBus_ &&
          trajectoryId_ >= 0 && IsTrajectoryEditable() && bus >= 0 && bus == GetOwnBus()) {
        RecordNode(value.GetPoint());
      }
      break;
    }
    default:
      break;
  }
}

// ---- Node updates ----

void PanoscapeGraphicsScene::NodeDataUpdated(const String& path, const MessageRef& data) {
  // The path decides what an update means: its words pick the family and its number of parts the
  // level. "default/maps/7/nodes/2" has 5 parts and is node 2, while "default/maps/7/nodes/2/5"
  // has 6 and is link 5 starting at node 2. The root "default" matches neither family and is
  // ignored.
  const std::vector<std::string_view> parts = SplitNodePath(path);
  const size_t count = parts.size();
  const int32_t lastId = ParseId(parts.back());
  if (Contains(path, "maps")) {
    if (!Contains(path, "nodes")) {
      if (Contains(path, "sets")) {
        UpdateTriset(lastId, data, path);
      } else if (Contains(path, "pics")) {
        UpdatePicture(lastId, data, path);
      } else if (count == 3) {
        UpdatePanoscapeObject(data);
      }
    } else if (count == 5) {
      UpdateNode(lastId, data, path);
    } else if (count == 6) {
      UpdateLink(ParseId(parts[4]), lastId, data, path);
    }
    return;
  }
  if (!Contains(path, "traj")) return;
  if (count == 3) {
    UpdateTrajectoryObject(data);
  } else if (count == 4) {
    const std::string_view name = parts.back();
    // Trajectory nodes are named with a leading 'I', as in the index, so ParseId would fail on
    // them. A name without it gets id -1.
    const int32_t id = !name.empty() && name.front() == 'I' ? ParseTrajectoryNodeName(name) : -1;
    UpdateTrajectoryNode(id, data, path);
  }
}

void PanoscapeGraphicsScene::UpdatePanoscapeObject(const MessageRef& data) {
  // Editability is read before and after the new object is taken in, because the lock and
  // permission bits may change with it. Selection is touched just when the answer differs.
  const bool wasEditable = IsMapEditable();
  const bool wasLoaded = panoscapeLoaded_;
  panoscapeLoaded_ = data && panoscape_.SetFromMessage(*data) == 0;
  // Remembers the change from not loaded to loaded. NodeUpdatesDone reports it after the rest of
  // the burst has been applied, so listeners find the map's items in place.
  if (panoscapeLoaded_ && !wasLoaded) panoscapeJustLoaded_ = true;
  if (wasEditable == IsMapEditable()) return;
  bool trajectoryDeselected = DeselectLockedItems(false);
  if (!IsMapEditable()) trajectoryDeselected |= DeselectItemsOfKind(false);
  if (trajectoryDeselected) AnnounceTrajectoryNodeSelection();
}

void PanoscapeGraphicsScene::UpdateTrajectoryObject(const MessageRef& data) {
  const bool wasEditable = IsTrajectoryEditable();
  trajectoryLoaded_ = data && trajectory_.SetFromMessage(*data) == 0;
  if (wasEditable == IsTrajectoryEditable()) return;
  bool trajectoryDeselected = DeselectLockedItems(false);
  if (!IsTrajectoryEditable()) {
    // A trajectory that has become locked or has gone away must not receive further recorded
    // nodes, so recording ends before its nodes are deselected.
    StopRecording();
    trajectoryDeselected |= DeselectItemsOfKind(true);
  }
  if (trajectoryDeselected) AnnounceTrajectoryNodeSelection();
}

// Splits items two ways: trajectory nodes, and everything else. The result tells whether a
// trajectory node lost its selection, so a call with false returns false.
bool PanoscapeGraphicsScene::DeselectItemsOfKind(bool trajectoryNodes) {
  bool trajectoryDeselected = false;
  // selectedItems() returns a separate list, so deselecting items inside the loop does not disturb
  // the iteration.
  const QList<QGraphicsItem*> selected = selectedItems();
  for (QGraphicsItem* item : selected) {
    const bool isTrajectoryNode = GetItemKind(item) == MapItemKind::kTrajectoryNode;
    if (isTrajectoryNode != trajectoryNodes) continue;
    item->setSelected(false);
    trajectoryDeselected |= isTrajectoryNode;
  }
  return trajectoryDeselected;
}

void PanoscapeGraphicsScene::UpdateTriset(int32_t id, const MessageRef& data, const String& path) {
  // Triset shapes are derived from nodes that may arrive later in the same burst, so updates just
  // mark the geometry dirty and leave the layout to ApplyPendingUpdates.
  panoscapeGeometryDirty_ = true;
  if (!data) {
    trisets_.erase(id);
    // The highlight is its own item and outlives the triset it marks; id -1 says that it no longer
    // stands for a stored one.
    if (hilightTriset_->isVisible() && hilightTriset_->GetId() == id) hilightTriset_->SetId(-1, true, false);
    return;
  }
  std::unique_ptr<OrvTrisetItem> item = RestoreItem<OrvTrisetItem>(*data, kOrvTrisetTypeCode, "triset", path, this, id);
  if (!item) return;
  item->SetLabelVisible((displayFlags_ & display_bit::kLabels) != 0);
  item->setVisible(false);  // laid out (and shown) by ApplyPendingUpdates
  // The reverse case: when a triset with the same corners arrives, a visible highlight takes over
  // its id.
  if (hilightTriset_->isVisible() && SameNodeSet(*hilightTriset_, *item)) hilightTriset_->SetId(id, true, false);
  trisets_[id] = std::move(item);
}

void PanoscapeGraphicsScene::UpdatePicture(int32_t id, const MessageRef& data, const String& path) {
  // Pictures take no corners or ends from nodes, so unlike the other map items they do not mark
  // the geometry dirty.
  if (!data) {
    pictures_.erase(id);
    return;
  }
  std::unique_ptr<OrvSpacePicItem> item = MakeItem<OrvSpacePicItem>(this, id);
  if (!item) return;
  if (!Restores(*item, *data, kOrvSpacePicTypeCode)) {
    (void)WriteLogLine(kLogError, "Couldn't restore background image [%s]\n", path.Cstr());
    return;
  }
  const auto old = pictures_.find(id);
  const bool wasSelected = old != pictures_.end() && old->second->isSelected();
  if ((displayFlags_ & display_bit::kPictures) != 0) {
    item->setVisible(true);
    // The new item replaces a selected one, so selection is carried over, but just while pictures
    // are shown, the image is unlocked and the map is editable. The update itself may have locked
    // it.
    if (wasSelected && !item->IsImageLocked() && IsMapEditable()) item->setSelected(true);
  } else {
    item->setVisible(false);
  }
  pictures_[id] = std::move(item);
}

void PanoscapeGraphicsScene::UpdateNode(int32_t id, const MessageRef& data, const String& path) {
  // Links and trisets are placed from node positions, so moving or deleting one node has to lay
  // them out again.
  panoscapeGeometryDirty_ = true;
  if (!data) {
    nodes_.erase(id);
    return;
  }
  std::unique_ptr<OrvSpaceNodeItem> item = RestoreItem<OrvSpaceNodeItem>(*data, kOrvSpaceNodeTypeCode, "spacenode", path, this, id);
  if (!item) return;
  const auto old = nodes_.find(id);
  const bool wasSelected = old != nodes_.end() && old->second->isSelected();
  item->setVisible((displayFlags_ & display_bit::kNodes) != 0);
  item->SetLabelVisible((displayFlags_ & display_bit::kLabels) != 0);
  // Visibility is set first because Qt refuses to select a hidden item. The assignment below then
  // destroys the old item, so its selection had to be read before.
  if (wasSelected) item->setSelected(true);
  nodes_[id] = std::move(item);
}

void PanoscapeGraphicsScene::UpdateLink(int32_t sourceId, int32_t linkId, const MessageRef& data,
                                        const String& path) {
  panoscapeGeometryDirty_ = true;
  // A link id is taken together with its source node, so two nodes may each have a link with the
  // same id.
  const int64_t key = LinkKey(sourceId, linkId);
  if (!data) {
    links_.erase(key);
    return;
  }
  std::unique_ptr<OrvSpaceLinkItem> item = RestoreItem<OrvSpaceLinkItem>(*data, kOrvSpaceLinkTypeCode, "spacelink", path, this, linkId, sourceId);
  if (!item) return;
  const auto old = links_.find(key);
  const bool wasSelected = old != links_.end() && old->second->isSelected();
  item->SetLabelVisible((displayFlags_ & display_bit::kLabels) != 0);
  item->setVisible(false);  // until both of its nodes are laid out
  if (wasSelected) item->setSelected(true);
  links_[key] = std::move(item);
}

void PanoscapeGraphicsScene::UpdateTrajectoryNode(int32_t id, const MessageRef& data, const String& path) {
  // Node data and the index entry that orders it may come in either sequence. A node without an
  // index entry is kept but stays hidden, and it does not cause a layout until IndexEntryInserted
  // places it.
  const bool ordered = trajectoryPositions_.count(id) != 0;
  if (!data) {
    trajectoryNodes_.erase(id);
    if (ordered) trajectoryDirty_ = true;
    return;
  }
  std::unique_ptr<OrvTrajectoryNodeItem> item = RestoreItem<OrvTrajectoryNodeItem>(*data, kOrvTrajectoryNodeTypeCode, "trajectory node", path, this, id);
  if (!item) return;
  item->SetLabelVisible((displayFlags_ & display_bit::kLabels) != 0);
  item->setVisible(false);
  const auto old = trajectoryNodes_.find(id);
  if (ordered) {
    item->setVisible((displayFlags_ & display_bit::kTrajectory) != 0);
    if (old != trajectoryNodes_.end() && old->second->isSelected()) item->setSelected(true);
    trajectoryDirty_ = true;
  }
  trajectoryNodes_[id] = std::move(item);
}

void PanoscapeGraphicsScene::ClearPanoscapeItems() {
  pictures_.clear();
  // Tested before the containers are emptied, since afterwards there would be no sign that
  // something had been removed. Clearing an already empty map causes no layout.
  if (!nodes_.empty() || !trisets_.empty() || !links_.empty()) panoscapeGeometryDirty_ = true;
  links_.clear();
  trisets_.clear();
  nodes_.clear();
}

void PanoscapeGraphicsScene::ClearTrajectoryItems() {
  if (!trajectoryNodes_.empty()) trajectoryDirty_ = true;
  trajectoryNodes_.clear();
}

void PanoscapeGraphicsScene::RenumberTrajectoryOrder(size_t from) {
  // Entries before `from` keep their place, so renumbering starts where the list changed.
  for (size_t i = from; i < trajectoryOrder_.size(); ++i) trajectoryPositions_[trajectoryOrder_[i]] = uint32_t(i);
}

bool PanoscapeGraphicsScene::IsTrajectoryIndex(const String& path) const {
  return trajectoryPath_.Length() > 0 && path == trajectoryPath_;
}

void PanoscapeGraphicsScene::IndexCleared(const String& path) {
  if (!IsTrajectoryIndex(path)) return;
  if (!trajectoryOrder_.empty()) trajectoryDirty_ = true;
  trajectoryOrder_.clear();
  trajectoryPositions_.clear();
}

void PanoscapeGraphicsScene::IndexEntryInserted(const String& path, int32_t position, const String& entryId) {
  if (!IsTrajectoryIndex(path)) return;
  const std::string_view name(entryId.Cstr(), entryId.Length());
  // Needs the 'I' and at least one character after it; entries named otherwise are not trajectory
  // nodes.
  if (name.size() < 2 || name.front() != 'I') return;
  const int32_t id = ParseTrajectoryNodeName(name);
  if (id < 0 || position < 0) return;
  // A position past the end is clamped to an append. With order {4, 7}, inserting 9 at position 1
  // gives {4, 9, 7}: renumbering from 1 stores 9 at 1 and 7 at 2, while 4 stays at 0.
  const size_t at = std::min(size_t(position), trajectoryOrder_.size());
  trajectoryOrder_.insert(trajectoryOrder_.begin() + ptrdiff_t(at), id);
  RenumberTrajectoryOrder(at);
  trajectoryDirty_ = true;
}

void PanoscapeGraphicsScene::IndexEntryRemoved(const String& path, int32_t position, const String& entryId) {
  (void)entryId;
  if (!IsTrajectoryIndex(path)) return;
  if (position < 0 || size_t(position) >= trajectoryOrder_.size()) return;
  // The position decides what goes, not the entry's name. The table entry must be erased first,
  // while the order still tells which id stands there. Removing position 0 from {4, 9, 7} leaves 9
  // at 0 and 7 at 1.
  trajectoryPositions_.erase(trajectoryOrder_[size_t(position)]);
  trajectoryOrder_.erase(trajectoryOrder_.begin() + position);
  RenumberTrajectoryOrder(size_t(position));
  trajectoryDirty_ = true;
}

void PanoscapeGraphicsScene::NodeUpdatesDone() {
  // The end of a burst: however many nodes, links and trisets changed, they are laid out once
  // here. Selection is announced afterwards, when items have their final visibility.
  ApplyPendingUpdates();
  NotifySelectionChanged();
  if (panoscapeJustLoaded_) {
    // Cleared before the signal, so a slot that causes another burst does not get a second
    // PanoscapeLoaded for the same load.
    panoscapeJustLoaded_ = false;
    Q_EMIT PanoscapeLoaded();
  }
}

void PanoscapeGraphicsScene::GatewayConnectionChanged() {
  if (Automation()->IsConnected()) {
    setBackgroundBrush(IsDarkColorSchemeEnabled() != 0 ? kDarkConnectedBackground
                                                      : QApplication::palette().color(QPalette::Active, QPalette::Base));
  } else {
    setBackgroundBrush(QApplication::palette().color(QPalette::Disabled, QPalette::Base));
    // Without a connection the items can no longer be kept current, so the map and the trajectory
    // nodes are emptied. The chosen ids and paths are kept.
    ClearPanoscapeItems();
    ClearTrajectoryItems();
    ApplyPendingUpdates();
  }
  if (view_ != nullptr) NotifySelectionChanged();
}

void PanoscapeGraphicsScene::AccessPoliciesChanged() {
  SingleAddressSubscriber::AccessPoliciesChanged();
  // Permissions may have changed for anything selected, so both kinds are deselected. The
  // announcement waits until the end so that it is made at most once.
  bool trajectoryDeselected = DeselectItemsOfKind(true);
  (void)DeselectItemsOfKind(false);
  trajectoryDeselected |= DeselectLockedItems(false);
  if (trajectoryDeselected) AnnounceTrajectoryNodeSelection();
  ApplyPendingUpdates();
}

// ---- Layout ----

void PanoscapeGraphicsScene::ApplyPendingUpdates() {
  const bool labels = (displayFlags_ & display_bit::kLabels) != 0;
  if (panoscapeGeometryDirty_) {
    // Each dirty flag is cleared before its pass. With both set, one call counts as two layouts in
    // layoutCount_.
    panoscapeGeometryDirty_ = false;
    ++layoutCount_;
    const bool filled = (displayFlags_ & display_bit::kFillTrisets) != 0;
    for (auto& [id, item] : trisets_) {
      UpdateTrisetItemGeometry(item.get(), true);
      // UpdateTrisetItemGeometry shows a triset as soon as its three corners exist, so the display
      // flag has to be applied after it. Links below follow the same order.
      if ((displayFlags_ & display_bit::kTrisets) == 0) item->setVisible(false);
      if (item->IsFilled() != filled) {
        item->SetFilled(filled);
        // The colours depend on whether the triset is filled, so a change of fill refreshes them
        // with the present selection state.
        item->UpdateColors(item->isSelected());
      }
      item->SetLabelVisible(labels);
    }
    UpdateTrisetItemGeometry(hilightTriset_, false);
    for (auto& [key, item] : links_) {
      UpdateLinkItemGeometry(item.get());
      if ((displayFlags_ & display_bit::kLinks) == 0) item->setVisible(false);
      item->SetLabelVisible(labels);
    }
  }
  if (trajectoryDirty_) {
    trajectoryDirty_ = false;
    ++layoutCount_;
    UpdateTrajectoryNodeItems();
  }
}

void PanoscapeGraphicsScene::UpdateTrajectoryNodeItems() {
  // Sums the nodes that are in the index, so a node still waiting for its entry adds nothing to
  // the duration shown.
  float total = 0.0f;
  const bool shown = (displayFlags_ & display_bit::kTrajectory) != 0;
  const bool labels = (displayFlags_ & display_bit::kLabels) != 0;
  for (auto& [id, item] : trajectoryNodes_) {
    const auto position = trajectoryPositions_.find(id);
    if (position == trajectoryPositions_.end()) {
      item->setVisible(false);
      continue;
    }
    const size_t next = size_t(position->second) + 1;
    // The segment runs to the next entry in play order. The last node gets null, having no
    // successor.
    item->UpdateSegmentLine(next < trajectoryOrder_.size() ? FindTrajectoryNode(trajectoryOrder_[next]) : nullptr);
    item->setVisible(shown);
    item->SetLabelVisible(labels);
    total += item->GetDuration();
  }
  SetRecordingDuration(total);
}

void PanoscapeGraphicsScene::UpdateLinkItemGeometry(OrvSpaceLinkItem* item) {
  const OrvSpaceNodeItem* source = FindNode(item->GetSourceNodeId());
  const OrvSpaceNodeItem* target = FindNode(item->GetTarget());
  // A link may arrive before its target node, or outlive it. It is hidden until a later layout
  // finds both ends.
  if (source == nullptr || target == nullptr) {
    item->setVisible(false);
    return;
  }
  const QPointF a = ToSceneCoordinates(source->GetPosition());
  const QPointF b = ToSceneCoordinates(target->GetPosition());
  const QPointF middle = (a + b) / 2.0;
  // The item sits at the middle and its line is given relative to that point. Ends at (10, 10) and
  // (30, 20) give position (20, 15) and a line from (-10, -5) to (10, 5).
  item->setPos(middle);
  item->setLine(QLineF(a - middle, b - middle));
  item->setVisible(true);
}

void PanoscapeGraphicsScene::UpdateTrisetItemGeometry(OrvTrisetItem* item, bool withVisibility) {
  const OrvSpaceNodeItem* corners[3] = {nullptr, nullptr, nullptr};
  bool complete = true;
  // Stops at the first missing corner. An incomplete triset keeps its former shape and is hidden
  // when `withVisibility` is set; the highlight passes false because ShowHilightTriset controls
  // its visibility.
  for (uint32_t i = 0; i < 3 && complete; ++i) {
    corners[i] = FindNode(item->GetNodeID(i));
    complete = corners[i] != nullptr;
  }
  if (withVisibility) item->setVisible(complete);
  if (!complete) return;
  QPointF points[3];
  for (uint32_t i = 0; i < 3; ++i) points[i] = ToSceneCoordinates(corners[i]->GetPosition());
  // The polygon is stored relative to the centroid. Corners (0, 0), (3, 0) and (0, 3) give
  // position (1, 1) and points (-1, -1), (2, -1) and (-1, 2).
  const QPointF centroid = (points[0] + points[1] + points[2]) / 3.0;
  item->setPos(centroid);
  item->setPolygon(QPolygonF({points[0] - centroid, points[1] - centroid, points[2] - centroid}));
  item->UpdateLabel();
}

void PanoscapeGraphicsScene::ShowHilightTriset(const OrvTrisetItem* item) {
  if (item != nullptr) {
    hilightTriset_->SetId(item->GetId(), true, false);
    // Corners are copied and the shape recomputed just when the set of nodes differs, so
    // highlighting the same triset again costs no layout. A null item hides the highlight and
    // leaves its id and corners as they were.
    if (!SameNodeSet(*hilightTriset_, *item)) {
      for (uint32_t i = 0; i < 3; ++i) hilightTriset_->SetNodeID(i, item->GetNodeID(i));
      UpdateTrisetItemGeometry(hilightTriset_, false);
    }
  }
  hilightTriset_->setVisible(item != nullptr);
}

float PanoscapeGraphicsScene::CollectTrajectoryNodesBefore(const OrvTrajectoryNodeItem* item,
                                                           QList<OrvTrajectoryNodeItem*>& before) const {
  float sum = 0.0f;
  // Walks the play order up to `item` and returns the summed duration of the nodes passed. Index
  // entries whose node has not arrived are skipped. If `item` is null or not in the order, the
  // result covers all nodes present.
  for (const int32_t id : trajectoryOrder_) {
    OrvTrajectoryNodeItem* node = FindTrajectoryNode(id);
    if (node == item && node != nullptr) break;
    if (node == nullptr) continue;
    before.append(node);
    sum += node->GetDuration();
  }
  return sum;
}

// ---- Display flags and grids ----

void PanoscapeGraphicsScene::SetDisplayFlags(uint32_t flags) {
  if (flags == displayFlags_) return;
  const uint32_t changed = flags ^ displayFlags_;
  if ((changed & (display_bit::kTrisets | display_bit::kFillTrisets)) != 0) panoscapeGeometryDirty_ = true;
  // Stored before the calls below, because UpdateAllBusesSubscription and ApplyPendingUpdates read
  // displayFlags_ rather than the argument.
  displayFlags_ = flags;
  grid_.SetDisplayOptions(flags);
  if ((changed & display_bit::kAllBuses) != 0) {
    // Mode 1 keeps the own bus's marker, which comes from the page's own subscription and is
    // wanted with All Buses on or off.
    RemoveBusPositionItems(1);
    UpdateAllBusesSubscription();
  }
  const bool wasVisible = gridVisible_;
  gridVisible_ = (flags & (display_bit::kCartesianGrid | display_bit::kPolarGrid)) != 0 && panoscapeId_ >= 0;
  (void)wasVisible;
  const bool labels = (flags & display_bit::kLabels) != 0;
  for (auto& [id, item] : nodes_) {
    item->setVisible((flags & display_bit::kNodes) != 0);
    item->SetLabelVisible(labels);
  }
  for (auto& [id, item] : pictures_) item->setVisible((flags & display_bit::kPictures) != 0);
  for (auto& [id, item] : trisets_) item->SetLabelVisible(labels);
  for (auto& [key, item] : links_) item->SetLabelVisible(labels);
  if ((changed & (display_bit::kLinks | display_bit::kNodes)) != 0) panoscapeGeometryDirty_ = true;
  if ((changed & (display_bit::kTrajectory | display_bit::kLabels)) != 0) trajectoryDirty_ = true;
  if ((changed & display_bit::kLabels) != 0) panoscapeGeometryDirty_ = true;
  for (auto& [bus, item] : busPositions_) {
    item->setVisible(item->IsPositionSet());
    item->SetShowBusName((flags & display_bit::kBusNames) != 0);
  }
  ApplyPendingUpdates();
  // Done for any change of flags: going from the Cartesian to the polar grid leaves gridVisible_
  // the same but changes what is drawn.
  ResetViewBackground();
}

void PanoscapeGraphicsScene::ApplyGridSpacings(const PanoscapeGridSpacing& cartesian,
                                               const PanoscapeGridSpacing& polar) {
  // Both spacings are compared first, so setting the same values again does not throw away the
  // cached background.
  bool changed = false;
  if (!(grid_.GetCartesianSpacing() == cartesian)) {
    grid_.SetCartesianSpacing(cartesian);
    changed = true;
  }
  if (!(grid_.GetPolarSpacing() == polar)) {
    grid_.SetPolarSpacing(polar);
    changed = true;
  }
  if (changed) ResetViewBackground();
}

void PanoscapeGraphicsScene::ResetViewBackground() {
  if (view_ == nullptr) return;
  // A QGraphicsView can cache its background, and update() alone would then paint the old grid
  // again.
  view_->resetCachedContent();
  RefreshViews();
}

void PanoscapeGraphicsScene::RefreshViews() {
  if (view_ == nullptr) return;
  update(sceneRect());
}

void PanoscapeGraphicsScene::drawBackground(QPainter* painter, const QRectF& rect) {
  // The base class paints the background brush, so it has to run first or it would cover the grid.
  QGraphicsScene::drawBackground(painter, rect);
  grid_.DrawGridBackdrop(*painter, gridVisible_, GetMapColor(MapColor::kGridMajor), GetMapColor(MapColor::kGridMinor));
}

// ---- Bus positions ----

void PanoscapeGraphicsScene::UpdateBusPosition(int16_t bus, const ControlPointValue& value, bool send) {
  if (bus < 0) return;
  const uint8_t type = value.GetType();
  auto found = busPositions_.find(bus);
  // A bus sends its position as a point and its label as a string, in either order, and the first
  // of them creates the item. It starts hidden, so a bus known just by its label shows no marker.
  if (type == kValueTypePoint || type == kValueTypeString) {
    if (found == busPositions_.end()) {
      std::unique_ptr<OrvBusPositionItem> item = MakeItem<OrvBusPositionItem>(this, bus);
      if (!item) return;
      item->setVisible(false);
      item->SetShowBusName((displayFlags_ & display_bit::kBusNames) != 0);
      found = busPositions_.emplace(bus, std::move(item)).first;
    }
    OrvBusPositionItem* item = found->second.get();
    if (type == kValueTypePoint) {
      const Point& p = value.GetPoint();
      // A first value of (0, 0) is taken as no position yet and leaves the marker hidden. Once
      // another point such as (0.5, 0) has been set, a later (0, 0) is accepted as a real
      // position.
      if (item->IsPositionSet() || p.X() != 0.0f || p.Y() != 0.0f) {
        item->SetPosition(p);
        item->setVisible(true);
        item->UpdateLabel();
      }
    } else {
      item->SetBusName(QString::fromUtf8(value.GetString()));
    }
  } else if (found != busPositions_.end() && found->second->isVisible()) {
    // A value of another type hides the marker but keeps the item along with its bus name.
    found->second->setVisible(false);
  }
  // Values that come from the mixer pass false, so they are not sent back to it.
  if (!send) return;
  const ControlPointAddress address(component::kBus, component::kPosition, bus);
  const SingleReferenceAddressSet addresses(&address);
  const SingleReferenceValueSet values(&value);
  (void)GetGatewayInUse()->SetControlPointValues(addresses, values, this, 0);  // the gateway logs its failures
}

// Mode 0 removes the own bus's marker, 1 those of the other buses and 2 all of them. Without an
// own bus GetOwnBus gives -1, which matches no key since UpdateBusPosition rejects negative buses;
// mode 0 then removes nothing and mode 1 everything.
void PanoscapeGraphicsScene::RemoveBusPositionItems(int32_t mode) {
  const int16_t own = GetOwnBus();
  for (auto it = busPositions_.begin(); it != busPositions_.end();) {
    const bool isOwn = it->first == own;
    const bool remove = mode == 2 || (mode == 0 && isOwn) || (mode == 1 && !isOwn);
    // erase returns the following iterator, which keeps the loop valid after the current entry is
    // gone.
    it = remove ? busPositions_.erase(it) : std::next(it);
  }
}

}  // namespace msgkit
