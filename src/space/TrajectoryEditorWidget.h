// TrajectoryEditorWidget.h — the trajectory editor of a bus page: one trajectory's levels, pans or divergences over time.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/IAutomationSubscriber.h"
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "db/OrvTrajectory.h"
#include "db/OrvTrajectoryNode.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvListWidget.h"
#include "widgets/AxisLabelsWidget.h"
#include "widgets/OrvSimpleWidget.h"
#endif

#include <QColor>
#include <QRect>
#include <QScrollBar>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;

namespace msgkit {

class IAutomationUpdateGateway;
class IControlPointValueUpdateGateway;
class IPageController;

/// One node as the editor holds it: the stored node, its key (n of its label "I<n>") and
/// whether the operator selected it.
class TrajectoryEditorNodeItem : public OrvTrajectoryNode {
 public:
  explicit TrajectoryEditorNodeItem(int32_t key) : key_(key) {}
  [[nodiscard]] int32_t GetKey() const { return key_; }
  [[nodiscard]] bool IsSelected() const { return selected_; }
  /// True when the flag changed.
  bool SetSelected(bool selected) {
    if (selected_ == selected) return false;
    selected_ = selected;
    return true;
  }

 private:
  int32_t key_;
  bool selected_ = false;
};

/// The table the editor and the map exchange selections in: key to node (not owned).
using TrajectoryNodeTable = Hashtable<int32_t, OrvTrajectoryNode*>;

/// The editor's horizontal scroll bar: follows the editor's HorizontalScaleOffsetChanged
/// and hides while the whole trajectory fits.
class TrajectoryEditorWidgetScrollBar : public QScrollBar {
  Q_OBJECT
 public:
  explicit TrajectoryEditorWidgetScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {}

 public Q_SLOTS:
  /// A maximum of 0 hides the bar; otherwise the range, steps and value are set and it shows.
  void ScaleChanged(int offset, int page, int maximum);
};

/// "I<key>" for a key of at least 0, else the empty text.
[[nodiscard]] String MakeNodeLabel(int32_t key);
/// The number after a leading "I" (0 without digits); -1 for any other text.
[[nodiscard]] int32_t ParseNodeLabel(const char* label);

/// Shows the trajectory that a bus's trajectory player holds ("default/traj/<id>") as a
/// curve over time and lets the operator edit its nodes. It follows the player's ID
/// control point, keeps its own copy of the nodes from the cue server's updates, and
/// writes every edit as node data inside one undoable batch; its picture changes only
/// when the server's echo arrives. Gateways and page source are not owned and must
/// outlive it (null: the process-wide defaults). GUI thread only; refused or failed
/// writes are not reported, the data simply does not change.
class TrajectoryEditorWidget : public OrvSimpleWidget,
                               public ProxyClipboardTarget,
                               public ILabelInfoProvider,
                               public IAutomationSubscriber {
  Q_OBJECT

 public:
  /// The longest visible span, one week in ms.
  static constexpr float kMaximumDisplaySpanMillis = 604800000.0f;
  /// Rows 0 .. 12 are the playhead strip; the plot starts at this row.
  static constexpr int32_t kPlotTopRow = 13;
  /// Pick radius of nodes in pixels.
  static constexpr int32_t kNodePickRadius = 6;
  /// The scroll bar's value range.
  static constexpr int32_t kScrollBarRange = 100000;
  /// Nodes one paste may add; larger clipboard contents are refused whole.
  static constexpr uint32_t kDefaultMaxPastedNodes = 4096;

  TrajectoryEditorWidget(IAutomationUpdateGateway* automationGateway,
                         IControlPointValueUpdateGateway* controlPointGateway, IPageController* pageSource,
                         QWidget* parent);
  ~TrajectoryEditorWidget() override;

  // Texts for the bus page's combo boxes.
  [[nodiscard]] static QString GetEditModeName(int mode);
  [[nodiscard]] static QString GetViewModeName(int mode, bool plural);

  /// A new scroll bar under `parent`, wired to this editor's range both ways.
  TrajectoryEditorWidgetScrollBar* CreateScrollBar(QWidget* parent);
  [[nodiscard]] static float GetMaximumDisplaySpan() { return kMaximumDisplaySpanMillis; }
  /// min(total duration, one week) + span / 80.
  [[nodiscard]] float GetDisplayEndLimit(float span) const;

  [[nodiscard]] float GetViewStart() const { return viewStart_; }
  [[nodiscard]] float GetViewEnd() const { return viewEnd_; }
  [[nodiscard]] float GetTotalDuration() const { return totalDuration_; }
  [[nodiscard]] int32_t GetViewMode() const { return viewMode_; }
  [[nodiscard]] int32_t GetEditMode() const { return editMode_; }
  [[nodiscard]] int32_t GetTrajectoryId() const { return trajectoryId_; }
  [[nodiscard]] int32_t GetPlayheadMillis() const { return playheadMs_; }
  [[nodiscard]] float GetLiveModeValue() const { return liveModeValue_; }
  [[nodiscard]] bool IsTrajectoryLoaded() const { return trajectoryLoaded_; }
  [[nodiscard]] int64_t GetServerId() const { return serverId_; }
  [[nodiscard]] int32_t GetHoverKey() const { return hoverKey_; }
  [[nodiscard]] int32_t GetDragMode() const { return dragMode_; }
  /// The node keys in trajectory order.
  [[nodiscard]] const std::vector<int32_t>& GetNodeOrder() const { return nodeOrder_; }
  /// The record of `key`, or null.
  [[nodiscard]] const TrajectoryEditorNodeItem* GetNode(int32_t key) const;
  [[nodiscard]] uint32_t GetNumNodeRecords() const { return uint32_t(nodes_.size()); }
  /// Most nodes one paste may add (refused whole beyond).
  void SetMaxPastedNodes(uint32_t limit) { maxPastedNodes_ = limit; }

  // Saved window state ("tje_range": start and end of the visible range).
  [[nodiscard]] virtual int32_t RestoreState(const Message& state);
  [[nodiscard]] virtual int32_t SaveState(Message& state) const;

  /// False only while the trajectory is loaded, its "o_per" allows editing and the
  /// user holds "Edit Trajectories" on it.
  [[nodiscard]] bool IsReadOnly() const;
  [[nodiscard]] bool HasSelectedNodes() const;
  [[nodiscard]] uint32_t CountSelectedNodes() const;
  void SelectAllNodes(bool selected);
  void SelectOnlyNode(int32_t key);

  // Axes.
  [[nodiscard]] int32_t TimeToX(float millis) const { return TimeToX(millis, width()); }
  [[nodiscard]] int32_t TimeToX(float millis, int32_t width) const;
  [[nodiscard]] float XToTime(int32_t x) const { return XToTime(x, width()); }
  [[nodiscard]] float XToTime(int32_t x, int32_t width) const;
  [[nodiscard]] int32_t ValueToY(float value) const;
  [[nodiscard]] float YToValue(int32_t y) const;
  /// Largest of ms, s, min, h, day, week, year not above `span`; 1 when none is.
  [[nodiscard]] static float GetGridStep(float span);
  void SetDisplayRange(float start, float end, bool layoutChanged);
  void UpdateScrollBar();
  [[nodiscard]] QRect GetRubberBandRect() const;

  // Editing.
  /// The node nearest `point` within `radius` pixels (ties: the earlier), or -1.
  [[nodiscard]] int32_t FindNearestNode(const QPoint& point, int32_t radius) const;
  void SetHoverNode(int32_t key);
  /// Writes a finished node drag in one "Modify Trajectory" batch.
  void ApplyNodeDrag();
  /// Sets (key >= 0), inserts before `beforeKey` or at the end (key < 0), or removes
  /// (null node) one node; -1 when nothing could be sent.
  [[nodiscard]] int32_t UploadNode(int32_t trajectoryId, int32_t key, int32_t beforeKey, const OrvTrajectoryNode* node);
  /// The "dboh" clipboard payload of every node in order; null without nodes.
  [[nodiscard]] MessageRef MakeClipboardMessage() const;
  /// Moves the playhead by setting the player's position; nothing without permission.
  void SetPlaybackPosition(float millis);

  // IClipboardTarget, answered alike through both clipboard bases.
  [[nodiscard]] uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) override;
  [[nodiscard]] int32_t New() override { return -1; }
  [[nodiscard]] int32_t Duplicate() override;
  [[nodiscard]] int32_t Delete(bool force) override;
  [[nodiscard]] int32_t Cut() override {
    if (Copy() != 0) return -1;
    return Delete(false);
  }
  [[nodiscard]] int32_t Copy() override;
  [[nodiscard]] int32_t Paste() override;
  [[nodiscard]] int32_t SelectAll() override {
    SelectAllNodes(true);
    return 0;
  }
  [[nodiscard]] int32_t Select() override { return -1; }
  [[nodiscard]] String GetItemTypeName(bool plural) const override;

  // SingleAddressSubscriber.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void RefreshDisplay() override;
  [[nodiscard]] int32_t SubscribeAddress(const ControlPointAddress& address) override;
  [[nodiscard]] int32_t UnsubscribeAddress(const ControlPointAddress& address) override;
  [[nodiscard]] bool AllowsLinkedChanges() const override { return false; }
  [[nodiscard]] QString GetToolTipText(const QPoint& position) const override {
    (void)position;
    return QString();
  }
  [[nodiscard]] bool IsValueDragAllowed() const override { return false; }

  // IAutomationSubscriber.
  void NodeDataUpdated(const String& path, const MessageRef& data) override;
  void NodeUpdatesDone() override;
  void GatewayConnectionChanged() override;
  void IndexCleared(const String& path) override;
  void IndexEntryInserted(const String& path, int32_t position, const String& entryId) override;
  void IndexEntryRemoved(const String& path, int32_t position, const String& entryId) override;
  void AccessPoliciesChanged() override { update(); }

  // ILabelInfoProvider.
  [[nodiscard]] int32_t GetLabelInfoImpl(int32_t axis, int32_t index, int32_t length, QString& text,
                                         int32_t& position) const override;

 Q_SIGNALS:
  void LayoutChanged();
  void TrajectoryDurationChanged(float duration);
  void StopTrajectoryPlayback();
  void TogglePlayPause();
  void FocusStateChanged(bool focused);
  void HorizontalAxisChanged();
  void HorizontalScaleOffsetChanged(int offset, int page, int maximum);
  void NodeSelectionChanged(const msgkit::TrajectoryNodeTable& nodes);

 public Q_SLOTS:
  void MoveDisplayToStart();
  void MoveDisplayBackward();
  void MoveDisplayForward();
  void MoveDisplayToEnd();
  void ZoomDisplayIn();
  void ZoomDisplayAll();
  void ZoomDisplayOut();
  void GrabFocus();
  /// Selects exactly the keys of `nodes` (from the map); emits nothing.
  void SetSelectedNodes(const msgkit::TrajectoryNodeTable& nodes);
  void SetViewMode(uint32_t mode) { SetViewModeInt(int(mode)); }
  void SetEditMode(uint32_t mode) { editMode_ = int32_t(mode); }
  void SetViewModeInt(int mode);
  void SetEditModeInt(int mode) { editMode_ = mode; }
  void HorizontalSliderChanged(int value);
  void MenuItemChosen(int value1, int value2, int id);
  void AdjustSelectedAttributes(int result, const QString& text, const msgkit::MessageRef& message, int mode);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  enum class NodePass : uint8_t { kLive = 0, kDragged = 1, kStored = 2 };
  // New duration and value of one node after a drag, for the write of a finished drag.
  struct DraggedNode {
    int32_t key;
    float duration;
    float value;
  };

  [[nodiscard]] IAutomationUpdateGateway* AutomationGateway() const;
  void SetTrajectoryId(int32_t id);
  [[nodiscard]] int32_t SubscribeToTrajectory(bool subscribe);
  void ClearNodeItems() {
    nodes_.clear();
    orderedValid_ = false;
  }
  [[nodiscard]] const std::vector<TrajectoryEditorNodeItem*>& OrderedRecords() const;
  void ClearNodeOrder();
  void RenumberPositions(size_t from);
  [[nodiscard]] ControlPointAddress GetModeAddress(const ControlPointAddress& address) const;
  [[nodiscard]] int32_t SubscribeModeAddress(const ControlPointAddress& address, bool subscribe);
  [[nodiscard]] ControlPointAddress PositionAddress(const ControlPointAddress& address) const;
  void EmitNodeSelectionChanged();
  [[nodiscard]] TrajectoryEditorNodeItem* FindRecord(int32_t key) const;
  // The shown attribute: level, pan or divergence (0 for another mode).
  [[nodiscard]] float GetAttribute(const OrvTrajectoryNode& node) const {
    switch (viewMode_) {
      case 0: return node.GetLevel();
      case 1: return node.GetPan();
      case 2: return node.GetDivergence();
      default: return 0.0f;
    }
  }
  void SetAttribute(OrvTrajectoryNode& node, float value) const;
  [[nodiscard]] float LiveOffset() const;
  void ApplyDisplayRange(float start, float end, bool layoutChanged);

  // One walk over the nodes in order: draws (with a painter) and, in the dragged
  // variant, computes the drag geometry; `dragged` (may be null) collects it.
  void DrawNodes(QPainter* painter, NodePass pass, std::vector<DraggedNode>* dragged);
  void DrawPlayhead(QPainter& painter, int32_t millis, const QColor& color, int32_t height) const;
  void DrawValueTip(QPainter& painter);
  void DrawNodeName(QPainter& painter, const QString& name, int32_t x, int32_t y, const QColor& color) const;

  void ShowContextMenu();
  [[nodiscard]] bool ClipboardHasPastableNodes() const;
  [[nodiscard]] bool IsShiftAtPress() const { return (pressModifiers_ & Qt::ShiftModifier) != 0; }
  [[nodiscard]] bool IsAltAtPress() const { return (pressModifiers_ & Qt::AltModifier) != 0; }
  [[nodiscard]] bool IsCtrlAtPress() const { return (pressModifiers_ & Qt::ControlModifier) != 0; }
  void PinDragAxis();

  int32_t viewMode_ = kDefaultViewMode;
  int32_t editMode_ = 0;
  int32_t trajectoryId_ = -1;
  int32_t playheadMs_ = -1;
  float totalDuration_ = 0.0f;
  std::map<int32_t, std::unique_ptr<TrajectoryEditorNodeItem>> nodes_;
  std::unordered_map<int32_t, int32_t> nodePositions_;
  std::vector<int32_t> nodeOrder_;
  OrvTrajectory trajectory_;
  bool trajectoryLoaded_ = false;
  float viewStart_ = 0.0f;
  float viewEnd_ = 10000.0f;
  bool tracking_ = false;
  int32_t pressX_ = 0;
  int32_t pressY_ = 0;
  int32_t mouseX_ = 0;
  int32_t mouseY_ = 0;
  uint32_t pressModifiers_ = 0;
  int32_t dragMode_ = 0;
  bool sliderDriving_ = false;
  bool rangeUpdating_ = false;
  int64_t serverId_ = 0;
  int32_t hoverKey_ = -1;
  float hoverStartTime_ = -1.0f;
  float liveModeValue_ = -1.0f;
  // A float arrived for the live control point (the live curve is drawn only then).
  bool liveModeKnown_ = false;
  uint32_t maxPastedNodes_ = kDefaultMaxPastedNodes;
  // The records of nodeOrder_ that exist, in order: rebuilt on first use after any change
  // of records or order, so paint and mouse moves do not look each key up.
  mutable std::vector<TrajectoryEditorNodeItem*> ordered_;
  // Start time of each of ordered_, never decreasing (durations are at least 0).
  mutable std::vector<float> starts_;
  // What the node pass reads of each of ordered_: duration, level, pan, divergence (and
  // 0 for another view), selection and whether it has a name. Any change of records,
  // order or selection invalidates it with the order.
  struct NodeSnapshot {
    float duration;
    float values[4];
    bool selected;
    bool named;
  };
  mutable std::vector<NodeSnapshot> snapshots_;
  mutable bool orderedValid_ = false;
  // The view mode's position normalizer, read per node by ValueToY.
  ControlPointValueNormalizerRef positionNormalizer_;

  static constexpr int32_t kDefaultViewMode = 0;
};

}  // namespace msgkit
