// PanoscapeGraphicsScene.h — the live, editable picture of one Panoscape map and trajectory for one map slot of one bus.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/IAutomationSubscriber.h"
#include "db/OrvPanoscape.h"
#include "db/OrvTrajectory.h"
#include "db/OrvTrajectoryNode.h"
#include "db/OrvTriset.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Point.h"
#include "msgkit/util/Queue.h"
#include "util/IClipboardTarget.h"
#include "util/SingleAddressSubscriber.h"
#endif
// Its slots carry MessageRef: the type must be declared before moc's code instantiates it.
#include "msgkit/qtsupport/MessageMetaTypes.h"
#include "space/MapItemKind.h"
#include "space/PanoscapeItemScene.h"
#include "space/PanoscapeMapGrid.h"

#include <QList>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QTimer>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class QGraphicsItem;
class QGraphicsLineItem;
class QGraphicsRectItem;
class QGraphicsView;

namespace msgkit {

class AllBusesSubscriber;
class IPanoscapeSceneHost;
class OrvBusPositionItem;
class OrvHilightTrisetItem;
class OrvNumericMenu;
class OrvSpaceLinkItem;
class OrvSpaceNodeItem;
class OrvSpacePicItem;
class OrvTrajectoryNodeItem;
class OrvTrisetItem;

/// Bits of the display flags word.
namespace display_bit {
constexpr uint32_t kCartesianGrid = 0x1;
constexpr uint32_t kNodes = 0x2;
constexpr uint32_t kTrisets = 0x4;
constexpr uint32_t kFillTrisets = 0x8;
constexpr uint32_t kLinks = 0x10;
constexpr uint32_t kTrajectory = 0x20;
constexpr uint32_t kLabels = 0x40;
constexpr uint32_t kAllBuses = 0x80;
constexpr uint32_t kPictures = 0x400;
constexpr uint32_t kBusNames = 0x800;
constexpr uint32_t kPolarGrid = 0x8000;
}  // namespace display_bit
constexpr uint32_t kDefaultMapDisplayFlags = 0xFFE47F7F;

/// Editing modes: select; insert a node of type 1..4; trisets; place the bus; record.
constexpr int32_t kEditModeSelect = 0;
constexpr int32_t kEditModeTrisets = 5;
constexpr int32_t kEditModeBusPosition = 6;
constexpr int32_t kEditModeRecord = 7;

/// Access actions that gate editing.
constexpr int32_t kActionEditPanoscapes = 30;
constexpr int32_t kActionEditTrajectories = 31;

/// Map slot A follows the bus's first map, B its second.
constexpr int16_t kMapSlotA = -49;
constexpr int16_t kMapSlotB = -48;

/// The map `mapId` and the trajectory `trajectoryId` as one scene for map slot A or B
/// of a bus. It subscribes to their nodes through the automation gateway and keeps one
/// item per stored object; it follows its bus's control points (and, with display bit
/// 7, every valid bus's positions). Edits never change items: they are sent as one
/// titled batch of database commands, and the items follow the node updates that come
/// back. Dependent geometry (links, trisets, trajectory segments) is laid out once per
/// burst. Gateways and host are not owned; items are. GUI thread only.
class PanoscapeGraphicsScene : public PanoscapeItemScene,
                               public IClipboardTarget,
                               public SingleAddressSubscriber,
                               public IAutomationSubscriber {
  Q_OBJECT
 public:
  PanoscapeGraphicsScene(int16_t mapSlotKind, IPanoscapeSceneHost* host, IAutomationUpdateGateway* automation,
                         IControlPointValueUpdateGateway* values, QObject* parent = nullptr);
  ~PanoscapeGraphicsScene() override;

  // Editability.
  [[nodiscard]] bool IsMapEditingLocked() const override;
  [[nodiscard]] bool IsTrajectoryEditingLocked() const override;

  // What is shown.
  void SetPanoscapeID(int32_t id);
  void SetTrajectoryID(int32_t id);
  [[nodiscard]] int32_t GetPanoscapeID() const { return panoscapeId_; }
  [[nodiscard]] int32_t GetTrajectoryID() const { return trajectoryId_; }
  void SetDisplayFlags(uint32_t flags);
  [[nodiscard]] uint32_t GetDisplayFlags() const { return displayFlags_; }
  void ApplyGridSpacings(const PanoscapeGridSpacing& cartesian, const PanoscapeGridSpacing& polar);
  [[nodiscard]] const PanoscapeMapGrid& GetGrid() const { return grid_; }
  [[nodiscard]] bool IsGridVisible() const { return gridVisible_; }
  void SetView(QGraphicsView* view) { view_ = view; }
  [[nodiscard]] QGraphicsView* GetView() const { return view_; }
  void ViewShown();
  void ViewHidden();
  void UpdateAllBusesSubscription();
  void UpdateBusPosition(int16_t bus, const ControlPointValue& value, bool send);
  void ApplyPendingUpdates();
  void UpdateTrajectoryNodeItems();
  void RefreshViews();
  void ClearPanoscapeItems();
  void ClearTrajectoryItems();
  /// 0: this bus's item; 1: every other bus's; 2: all.
  void RemoveBusPositionItems(int32_t mode);
  /// The bus the scene's page shows (its base address with the page offsets); -1 when it shows none.
  [[nodiscard]] int16_t GetOwnBus() const;

  // Items.
  [[nodiscard]] OrvSpaceNodeItem* FindNode(int32_t id) const;
  [[nodiscard]] OrvTrisetItem* FindTriset(int32_t id) const;
  [[nodiscard]] OrvSpacePicItem* FindPicture(int32_t id) const;
  [[nodiscard]] OrvSpaceLinkItem* FindLinkFromTo(int32_t sourceId, int32_t linkId) const;
  [[nodiscard]] OrvTrajectoryNodeItem* FindTrajectoryNode(int32_t id) const;
  [[nodiscard]] OrvBusPositionItem* FindBusPosition(int16_t bus) const;
  [[nodiscard]] size_t GetNumNodes() const { return nodes_.size(); }
  [[nodiscard]] size_t GetNumTrisets() const { return trisets_.size(); }
  [[nodiscard]] size_t GetNumLinks() const { return links_.size(); }
  [[nodiscard]] size_t GetNumPictures() const { return pictures_.size(); }
  [[nodiscard]] size_t GetNumTrajectoryNodes() const { return trajectoryNodes_.size(); }
  [[nodiscard]] size_t GetNumBusPositions() const { return busPositions_.size(); }
  [[nodiscard]] const std::vector<int32_t>& GetTrajectoryNodeOrder() const { return trajectoryOrder_; }
  [[nodiscard]] OrvHilightTrisetItem* GetHilightTriset() const { return hilightTriset_; }
  [[nodiscard]] OrvTrisetItem* GetInsertTriset() const { return insertTriset_.get(); }
  [[nodiscard]] QGraphicsLineItem* GetRecordLine() const { return recordLine_; }
  /// How many times dependent geometry was laid out (once per burst).
  [[nodiscard]] uint32_t GetLayoutCount() const { return layoutCount_; }
  [[nodiscard]] bool IsLinkBetween(int32_t a, int32_t b) const;
  [[nodiscard]] int32_t FindTrisetWithNodes(const OrvTriset& triset) const;
  [[nodiscard]] bool IsNewTrisetValid(const OrvTriset& triset) const;
  [[nodiscard]] bool IsOutputInUse(int16_t output) const;
  /// The first valid output at or above `first` that no node uses; 0 when none.
  [[nodiscard]] int16_t FindFreeOutput(int16_t first) const;
  /// The trajectory nodes before `item` in playing order and the sum of their durations.
  [[nodiscard]] float CollectTrajectoryNodesBefore(const OrvTrajectoryNodeItem* item,
                                                   QList<OrvTrajectoryNodeItem*>& before) const;
  void ShowHilightTriset(const OrvTrisetItem* item);
  void UpdateLinkItemGeometry(OrvSpaceLinkItem* item);
  void UpdateTrisetItemGeometry(OrvTrisetItem* item, bool withVisibility);

  // Selection.
  [[nodiscard]] static QList<QGraphicsItem*> GetItemsBySelection(const QList<QGraphicsItem*>& items, bool selected);
  [[nodiscard]] static QList<QGraphicsItem*> GetTopItemsOfKinds(const QList<QGraphicsItem*>& items, uint32_t mask);
  [[nodiscard]] int32_t GetSelectedNodeTriple(int32_t& a, int32_t& b, int32_t& c) const;
  bool DeselectLockedItems(bool announce);
  bool SelectItems(const QList<QGraphicsItem*>& items, bool select, bool announce);
  void AnnounceTrajectoryNodeSelection();
  void NotifySelectionChanged();
  [[nodiscard]] bool IsOutputEntryPending() const;
  [[nodiscard]] QRectF VisibleItemsBoundingRect() const;

  // Edits (each one titled batch).
  void DeleteItems(const QList<QGraphicsItem*>& items);
  [[nodiscard]] bool CanPaste(uint32_t kindMask) const;
  [[nodiscard]] int32_t PasteObjects(const Message& drag, bool pasteMode);
  bool MoveItems(const QList<QGraphicsItem*>& items, const QPointF& sceneOffset);
  bool ScaleItems(const QList<QGraphicsItem*>& items, const QRectF& oldRect, const QRectF& newRect);
  void SetSegmentDurations(const QList<OrvTrajectoryNodeItem*>& items, float oldTotal, float newTotal,
                           const QString& undoTitle);
  [[nodiscard]] MessageRef CreateSelectionDragMessage() const;
  /// Stores the image file as a new picture of map `mapId`, centred; -1 when unreadable.
  [[nodiscard]] int32_t LoadPictureFile(int32_t mapId, const QString& filePath);

  // Triset search.
  [[nodiscard]] int32_t FindTrisetForPoint(const QPointF& scenePoint, OrvTrisetItem& item);
  [[nodiscard]] int32_t SearchBestTriset(const Point& mapPoint, OrvTrisetItem& item, uint64_t budgetMicros,
                                         const std::vector<const OrvSpaceNodeItem*>& sorted) const;

  // Recording.
  void RecordNode(const Point& mapPoint);
  void StopRecording();
  [[nodiscard]] bool IsRecording() const { return recordStartTime_ != 0; }
  void SetRecordingDuration(float millis);
  [[nodiscard]] int32_t GetEditingMode() const { return editingMode_; }
  /// The shown trajectory's duration in milliseconds, as last announced.
  [[nodiscard]] float GetTrajectoryDuration() const { return lastTrajectoryDuration_; }

  /// The pointer as the view passes it on: `type` 1 press, 0 move, -1 release, 2 double
  /// click, at `scenePos`; `button` caused the event, `buttons` are held. A left action
  /// does what the editing mode says (select, drag or scale, rubber band; insert a node;
  /// add or remove a triset; place the bus; record).
  virtual void HandleMouseEvent(int32_t type, Qt::MouseButton button, Qt::MouseButtons buttons,
                                Qt::KeyboardModifiers modifiers, const QPointF& scenePos);
  /// HandleMouseEvent without modifiers, the held buttons being `button`.
  void HandleSceneMouse(int32_t type, Qt::MouseButton button, const QPointF& scenePos) {
    HandleMouseEvent(type, button, button, Qt::NoModifier, scenePos);
  }
  /// A key the view did not take: Space toggles play and pause, Backspace and Delete delete
  /// the selection, digits, Escape and Return type the selected nodes' output number.
  /// False when the scene does not take the key either.
  virtual bool HandleSceneKey(int key, Qt::KeyboardModifiers modifiers);
  /// Opens the menu of the first item under `scenePos` that the editing rules allow.
  virtual void ShowContextMenu(const QPointF& scenePos);
  [[nodiscard]] bool IsDragging() const { return dragging_; }
  [[nodiscard]] bool IsScaling() const { return scaling_; }
  [[nodiscard]] QGraphicsRectItem* GetRubberBand() const { return rubberBand_; }

  // Context menus: each builds its target list (the selection of the clicked item's kind
  // when the item is selected, else the item) and answers through its slot.
  void ShowTrajectoryNodeContextMenu(OrvTrajectoryNodeItem* item);
  void ShowSpaceNodeContextMenu(OrvSpaceNodeItem* item);
  void ShowTrisetContextMenu(OrvTrisetItem* item);
  void ShowSpaceLinkContextMenu(OrvSpaceLinkItem* item);
  void ShowSpacePicContextMenu(OrvSpacePicItem* item);

  // IClipboardTarget.
  [[nodiscard]] uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) override;
  [[nodiscard]] int32_t New() override { return -1; }
  [[nodiscard]] int32_t Duplicate() override;
  [[nodiscard]] int32_t Delete(bool interactive) override;
  [[nodiscard]] int32_t Copy() override;
  [[nodiscard]] int32_t Paste() override;
  [[nodiscard]] int32_t SelectAll() override;
  [[nodiscard]] int32_t Select() override { return -1; }
  [[nodiscard]] String GetItemTypeName(bool plural) const override;

  // Control points.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  [[nodiscard]] int32_t SubscribeAddress(const ControlPointAddress& address) override;
  [[nodiscard]] int32_t UnsubscribeAddress(const ControlPointAddress& address) override;

  // Database nodes.
  void NodeDataUpdated(const String& path, const MessageRef& data) override;
  void NodeUpdatesDone() override;
  void GatewayConnectionChanged() override;
  void IndexCleared(const String& path) override;
  void IndexEntryInserted(const String& path, int32_t position, const String& entryId) override;
  void IndexEntryRemoved(const String& path, int32_t position, const String& entryId) override;
  void AccessPoliciesChanged() override;

 Q_SIGNALS:
  void TrajectoryDurationChanged(float millis);
  void TrajectoryNodeSelectionChanged(const Hashtable<int32_t, OrvTrajectoryNode*>& nodes);
  void TrajectoryRecordingBegins();
  /// A burst that loaded the map object ended (the view then applies its saved scroll
  /// offsets, whose range needed the map).
  void PanoscapeLoaded();
  /// The pointer moved to `mapPoint` (snapped).
  void SceneMouseMoved(const Point& mapPoint);
  void TogglePlayPause();
  void StopTrajectoryPlayback();

 public Q_SLOTS:
  void SetEditingMode(int mode, bool recordFromBus);
  void SetSelectedTrajectoryNodes(const Hashtable<int32_t, OrvTrajectoryNode*>& nodes);
  void RenameComplete(int accepted, const QString& name, const MessageRef& request, int itemType, int unused);
  void ReOffsetComplete(int accepted, const QString& text, const MessageRef& request, int nodeId, int unused);
  void ConfigChanged() { UpdateAllBusesSubscription(); }
  void UpdateRecordingDurationDisplay();
  /// Removes the triset of the three selected nodes, or stores it when there is none.
  void AddRemoveTriset();
  /// A trajectory node menu's answer: `nodeId` is looked up again; a negative `id` (no
  /// choice) does nothing.
  void TrajectoryNodeContextMenuItemChosen(int echo, int nodeId, int id);
  /// A speaker node menu's answer (ids 1-4 set the type).
  void SpaceNodeContextMenuItemChosen(int echo, int nodeId, int id);
  void TrisetContextMenuItemChosen(int echo, int trisetId, int id);
  void SpaceLinkContextMenuItemChosen(int sourceId, int linkId, int id);
  void SpacePicContextMenuItemChosen(int kind, int pictureId, int id);
  /// A derived link's gain in dB ("3" is -3 dB), a virtual link's weight; 0..163.83.
  void SetLinkWeightComplete(int accepted, const QString& text, const MessageRef& request, int sourceId, int linkId);
  void SetImageDisplayPriorityComplete(int accepted, const QString& text, const MessageRef& request, int unused,
                                       int pictureId);
  /// The output menu's answer: an index into the offered outputs, -1 for none.
  void NodeOutputSelected(int index);
  /// The trim dialog's answer: "6" is an attenuation (-6 dB), "+6" a boost; -90..+10 dB.
  void SetAttenuationComplete(int accepted, const QString& text, const MessageRef& request, int unused, int nodeId);
  /// The duration dialog's answer: the targets' durations scaled to the typed total.
  void ReTimeComplete(int accepted, const QString& text, const MessageRef& request, int unused, int nodeId);

 protected:
  void drawBackground(QPainter* painter, const QRectF& rect) override;
  /// Opens the context menu of one item (a speaker node, triset, link, picture or
  /// trajectory node) at `scenePos`; false when the item has no menu.
  virtual bool OpenItemContextMenu(QGraphicsItem* item, MapItemKind kind, const QPointF& scenePos);
  /// Opens the duration dialog of a trajectory node (a double click on it).
  virtual void EditTrajectoryNodeDuration(OrvTrajectoryNodeItem* item);

 private:
  [[nodiscard]] IAutomationUpdateGateway* Automation() const;
  [[nodiscard]] bool IsMapEditable() const { return !IsMapEditingLocked(); }
  [[nodiscard]] bool IsTrajectoryEditable() const { return !IsTrajectoryEditingLocked(); }
  void ResetViewBackground();
  void UpdateTrajectoryObject(const MessageRef& data);
  void UpdatePanoscapeObject(const MessageRef& data);
  void UpdateTriset(int32_t id, const MessageRef& data, const String& path);
  void UpdatePicture(int32_t id, const MessageRef& data, const String& path);
  void UpdateNode(int32_t id, const MessageRef& data, const String& path);
  void UpdateLink(int32_t sourceId, int32_t linkId, const MessageRef& data, const String& path);
  void UpdateTrajectoryNode(int32_t id, const MessageRef& data, const String& path);
  void RenumberTrajectoryOrder(size_t from);
  /// Only the shown trajectory's index orders trajectory nodes.
  [[nodiscard]] bool IsTrajectoryIndex(const String& path) const;
  void BeginEdit(const char* title);
  void EndEdit();
  [[nodiscard]] bool DeselectItemsOfKind(bool trajectoryNodes);
  [[nodiscard]] uint32_t PickMask(uint32_t always) const;
  [[nodiscard]] QList<QGraphicsItem*> MenuTargets(QGraphicsItem* clicked, uint32_t mask) const;
  void SplitTrajectorySegments(const QList<QGraphicsItem*>& targets);
  /// Removes every link to and from the node, inside the open batch.
  void RemoveLinksOf(int32_t nodeId);
  void ShowOutputMenu(OrvSpaceNodeItem* item);
  void SelectModeMouse(int32_t type, bool shift, const QPointF& p);
  void StartDrag(const QList<QGraphicsItem*>& candidates, bool shift, const QPointF& p);
  void FinishSelectGesture(bool shift, const QPointF& p);
  void InsertNodeAt(const QPointF& p);
  void ToggleHilightedTriset();
  void HoverTrisets(const QPointF& p);
  /// The items the user may change now: trajectory nodes of an editable trajectory, the
  /// other kinds of an editable map.
  [[nodiscard]] QList<QGraphicsItem*> EditableItems(const QList<QGraphicsItem*>& items) const;

  int16_t mapSlotKind_;
  IPanoscapeSceneHost* host_;
  OrvPanoscape panoscape_;
  bool panoscapeLoaded_ = false;
  OrvTrajectory trajectory_;
  bool trajectoryLoaded_ = false;
  std::map<int32_t, std::unique_ptr<OrvSpaceNodeItem>> nodes_;
  std::map<int32_t, std::unique_ptr<OrvTrisetItem>> trisets_;
  std::map<int32_t, std::unique_ptr<OrvSpacePicItem>> pictures_;
  std::map<int64_t, std::unique_ptr<OrvSpaceLinkItem>> links_;
  int32_t panoscapeId_ = -1;
  String panoscapePath_;
  std::map<int32_t, std::unique_ptr<OrvTrajectoryNodeItem>> trajectoryNodes_;
  std::unordered_map<int32_t, uint32_t> trajectoryPositions_;
  std::vector<int32_t> trajectoryOrder_;
  int32_t trajectoryId_ = -1;
  String trajectoryPath_;
  std::unique_ptr<OrvTrisetItem> insertTriset_;
  QGraphicsRectItem* rubberBand_ = nullptr;
  OrvHilightTrisetItem* hilightTriset_ = nullptr;
  QGraphicsLineItem* recordLine_ = nullptr;
  std::map<int16_t, std::unique_ptr<OrvBusPositionItem>> busPositions_;
  int32_t editingMode_ = kEditModeSelect;
  bool buttonDown_ = false;
  QPointF lastMouseScenePosition_;
  bool dragging_ = false;
  bool scaling_ = false;
  QPointF dragStartPosition_;
  QRectF dragStartRect_;
  QPointF rubberBandOrigin_;
  Queue<int32_t> outputChoices_;  // each offered output + 1
  QPointer<OrvNumericMenu> outputMenu_;
  int32_t outputMenuNodeId_ = -1;
  bool gridVisible_ = false;
  bool panoscapeGeometryDirty_ = false;
  bool trajectoryDirty_ = false;
  bool recordFromBus_ = false;
  uint64_t recordStartTime_ = 0;
  uint64_t lastNodeTime_ = 0;
  Point lastRecordedPosition_;
  OrvTrajectoryNode recordNode_;
  uint32_t displayFlags_ = kDefaultMapDisplayFlags;
  QGraphicsView* view_ = nullptr;
  float lastTrajectoryDuration_ = 0.0f;
  int32_t shownViewCount_ = 0;
  std::unique_ptr<AllBusesSubscriber> allBuses_;
  QTimer recordTimer_;
  PanoscapeMapGrid grid_;
  uint32_t layoutCount_ = 0;
  bool panoscapeJustLoaded_ = false;
};

}  // namespace msgkit
