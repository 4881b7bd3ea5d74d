// PanoscapeBus.h — the page of one Panoscape bus: the two map slots' views, tool row and transport, settings, trajectory editor and output cells.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/IAutomationSubscriber.h"
#include "controlpoints/Config.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Point.h"
#include "util/SingleAddressSubscriber.h"
#endif
#include "widgets/OrvPageStrip.h"

#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace msgkit {

class AxisLabelsWidget;
class BlueSquareFrame;
class IPanoscapeSceneHost;
class OrvChooserWidget;
class OrvComboBox;
class OrvLineEdit;
class OrvSplitter;
class OrvTextWidget;
class OrvToggleButtonWidget;
class OrvTrajectoryNode;
class PanoscapeGraphicsScene;
class PanoscapeGraphicsView;
class PanoscapeGridSpacing;
class TrajectoryEditorWidget;
class TrajectoryPositionTextWidget;
class TrajectoryTransportButton;
class WatchSelectedItemIDFrame;

/// Bits of the page's display word that the page itself acts on (the scenes take the rest).
namespace bus_display_bit {
constexpr uint32_t kSettingsPanel = 1u << 8;
constexpr uint32_t kMatrixRows = 1u << 9;
constexpr uint32_t kPanoscapes = 1u << 12;
constexpr uint32_t kTransport = 1u << 13;
constexpr uint32_t kDetails = 1u << 14;
constexpr uint32_t kTrajectoryEditor = 1u << 17;
constexpr uint32_t kMouseCoordinates = 1u << 18;
}  // namespace bus_display_bit

/// Number of editing-mode tool buttons; the last is Record.
constexpr int32_t kPanoscapeBusToolButtons = 8;
/// The point a scene reports when the pointer is off the map.
constexpr float kOffScenePointCoordinate = 666666.0f;
/// Blink interval of the Record button while the record mode is on.
constexpr int32_t kRecordBlinkMillis = 350;
/// Largest cue number the recall-on-record field takes.
constexpr int32_t kMaxRecallCueNumber = 16383;

/// One Panoscape bus in the Panoscape window. Its primary page index is the bus, its
/// cells (one per visible output) the outputs. Scene and view 0 show map slot A, 1 map
/// slot B (view B only while a map is chosen there). The tool row picks the scenes'
/// editing mode; the transport drives the bus's trajectory player; the editor shows its
/// trajectory over time. Made and deleted by the buses view; the host and gateways are
/// not owned and outlive the page. GUI thread only.
class PanoscapeBus : public OrvIndexedPageStrip, public IAutomationSubscriber {
  Q_OBJECT

 public:
  /// `watcherGateway` serves the strip's selection watcher, `stripGateway` every control
  /// of the page; `pageSource` is the buses view; `configuration` may be empty.
  PanoscapeBus(IPanoscapeSceneHost* host, IAutomationUpdateGateway* automation,
               IControlPointValueUpdateGateway* watcherGateway, IControlPointValueUpdateGateway* stripGateway,
               IPageController* pageSource, const ConfigRef& configuration, QWidget* parent);
  ~PanoscapeBus() override;

  // The strip's hooks.
  void InitializeStrip() override;
  [[nodiscard]] bool IsVertical() const override { return true; }
  void ConfigurationChanged(const ConfigRef& configuration) override;
  QWidget* CreateCell(QWidget* pageWidget) override;
  /// "pnb_vm", "pnb_em", the editor's state, the splitter under "pnb_spl" and view A's
  /// state; -1 at the first failure (fields already written stay).
  [[nodiscard]] int32_t SaveState(Message& state) const;
  /// Missing fields keep their defaults; both views take the one view state. Always 0.
  int32_t RestoreState(const Message& state);

  /// The display word of the buses view (the scenes' bits and the page's own).
  void SetDisplayBits(uint32_t bits);
  [[nodiscard]] uint32_t GetDisplayBits() const { return displayBits_; }
  /// Editing mode 0..7 (7 records); others are ignored.
  void SetToolMode(int32_t mode);
  /// The checked tool button's index.
  [[nodiscard]] int32_t GetToolMode() const;
  /// The effective grid spacings for both scenes.
  void SetGridSpacings(const PanoscapeGridSpacing& cartesian, const PanoscapeGridSpacing& polar);
  /// The bus the page shows now; -1 while it shows none.
  [[nodiscard]] int32_t GetShownBus() const;

  // Parts, for the buses view, the window and tests.
  [[nodiscard]] PanoscapeGraphicsScene* GetScene(int32_t slot) const { return scenes_[size_t(slot & 1)]; }
  [[nodiscard]] PanoscapeGraphicsView* GetView(int32_t slot) const { return views_[size_t(slot & 1)]; }
  [[nodiscard]] TrajectoryEditorWidget* GetEditor() const { return editor_; }
  [[nodiscard]] QToolButton* GetToolButton(int32_t index) const;
  /// 0 Zoom In, 1 Zoom Default, 2 Zoom Out.
  [[nodiscard]] QToolButton* GetZoomButton(int32_t index) const;
  /// kTransportPlay, kTransportPause or kTransportStop.
  [[nodiscard]] TrajectoryTransportButton* GetTransportButton(int32_t kind) const;
  [[nodiscard]] TrajectoryPositionTextWidget* GetPositionText() const { return positionText_; }
  [[nodiscard]] OrvToggleButtonWidget* GetHoldButton() const { return hold_; }
  [[nodiscard]] OrvToggleButtonWidget* GetIsolateButton() const { return isolate_; }
  [[nodiscard]] QLabel* GetMouseLabel() const { return mouseLabel_; }
  [[nodiscard]] QLabel* GetDurationLabel() const { return durationLabel_; }
  [[nodiscard]] QStackedWidget* GetRecordPane() const { return recordPane_; }
  [[nodiscard]] QCheckBox* GetAutoCheckBox() const { return autoBox_; }
  [[nodiscard]] OrvLineEdit* GetCueField() const { return cueField_; }
  [[nodiscard]] WatchSelectedItemIDFrame* GetToolsFrame() const { return toolsFrame_; }
  [[nodiscard]] WatchSelectedItemIDFrame* GetTransportFrame() const { return transportFrame_; }
  [[nodiscard]] QFrame* GetZoomFrame() const { return zoomFrame_; }
  [[nodiscard]] QFrame* GetMouseFrame() const { return mouseFrame_; }
  [[nodiscard]] QWidget* GetSettingsPanel() const { return settingsPanel_; }
  [[nodiscard]] QFrame* GetChooserFrame() const { return chooserFrame_; }
  [[nodiscard]] QFrame* GetDetailsFrame() const { return detailsFrame_; }
  [[nodiscard]] QWidget* GetFiller() const { return filler_; }
  [[nodiscard]] QWidget* GetCellArea() const { return cellArea_; }
  [[nodiscard]] BlueSquareFrame* GetEditorArea() const { return editorArea_; }
  [[nodiscard]] OrvComboBox* GetViewModeBox() const { return viewModeBox_; }
  [[nodiscard]] OrvComboBox* GetEditModeBox() const { return editModeBox_; }
  /// 0..6: Scroll to Start, Scroll Left, Scroll Right, Scroll to End, Zoom In, Zoom to Fit, Zoom Out.
  [[nodiscard]] QPushButton* GetEditorButton(int32_t index) const;
  /// 0 the horizontal labels, 1 the vertical ones.
  [[nodiscard]] AxisLabelsWidget* GetAxisLabels(int32_t index) const { return axisLabels_[size_t(index & 1)]; }
  /// The detail text widgets in their order (Scale X .. Position); null past the end.
  [[nodiscard]] OrvTextWidget* GetDetail(int32_t index) const;
  [[nodiscard]] static constexpr int32_t GetNumDetails() { return 11; }
  /// The push button that opens the trajectory menu; the window gives it its menu.
  [[nodiscard]] QPushButton* GetTrajectoryMenuButton() const { return trajectoryMenuButton_; }
  /// The push button that opens the menu of map slot 0 (A) or 1 (B).
  [[nodiscard]] QPushButton* GetMapMenuButton(int32_t slot) const { return mapMenuButtons_[size_t(slot & 1)]; }
  [[nodiscard]] OrvChooserWidget* GetTrajectoryChooser() const { return trajectoryChooser_; }
  [[nodiscard]] OrvChooserWidget* GetMapChooser(int32_t slot) const { return mapChoosers_[size_t(slot & 1)]; }
  [[nodiscard]] OrvSplitter* GetSplitter() const { return splitter_; }
  /// The scroll area of the splitter's upper pane (maps, tools, settings and cells).
  [[nodiscard]] QScrollArea* GetUpperScrollArea() const { return upperScroll_; }
  [[nodiscard]] bool IsRecordBlinking() const { return blinkTimer_.isActive(); }
  /// True while the Record button shows its red phase.
  [[nodiscard]] bool IsRecordButtonRed() const { return blinkRed_; }
  [[nodiscard]] SingleAddressSubscriber& GetMapBWatcher() { return *mapBWatcher_; }
  [[nodiscard]] IAutomationUpdateGateway* GetAutomation() const;

  // Subscribers.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void GatewayConnectionChanged() override {}
  void AccessPoliciesChanged() override;

 Q_SIGNALS:
  /// The window should save its layout soon (splitter, scroll, zoom or editor changed).
  void RequestDelayedWindowStateUpload();

 public Q_SLOTS:
  void ToolButtonClicked();
  void RecordBlinky();
  void UpdateButtonsStatus();
  void TrajectoryDurationChanged(float millis);
  void ZoomFactorChanged();
  void UpdateTrajectoryEditorButtons();
  void TrajectoryEditorFocusStateChanged();
  void TogglePlayPause();
  void StopTrajectoryPlayback();
  void UpdateMousePositionDisplay(const Point& mapPoint);
  void MouseLeftSceneView();
  void UpdatePanoscapesVisible();
  void UpdateRecallOnRecordState();
  void RecallOnRecord();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  /// A colour scheme change redraws the button pictures and the position colour.
  void changeEvent(QEvent* event) override;

 private:
  void SetButtonIcon(QAbstractButton* button, uint8_t icon);
  void ApplySchemeColors();
  void BuildToolRow(QWidget* group, QBoxLayout* groupLayout);
  void BuildTransport();
  void BuildSettingsPanel(QWidget* group, QBoxLayout* groupLayout);
  QWidget* BuildEditorArea();
  void ConnectParts();
  void ApplyRecordButtonLook(bool red);
  void GiveEditorRoom();

  IPanoscapeSceneHost* host_;
  ConfigRef configuration_;
  uint32_t displayBits_ = 0;
  std::array<PanoscapeGraphicsScene*, 2> scenes_{};
  std::array<PanoscapeGraphicsView*, 2> views_{};
  std::array<QToolButton*, kPanoscapeBusToolButtons> toolButtons_{};
  std::array<QToolButton*, 3> zoomButtons_{};
  QTimer blinkTimer_;
  bool blinkRed_ = false;
  int32_t pageLabelWidth_ = -1;
  std::unique_ptr<ProxySingleAddressSubscriber> mapBWatcher_;
  QWidget* pageLabelButton_ = nullptr;
  WatchSelectedItemIDFrame* toolsFrame_ = nullptr;
  WatchSelectedItemIDFrame* transportFrame_ = nullptr;
  QFrame* zoomFrame_ = nullptr;
  QFrame* mouseFrame_ = nullptr;
  QLabel* mouseLabel_ = nullptr;
  TrajectoryPositionTextWidget* positionText_ = nullptr;
  std::array<TrajectoryTransportButton*, 3> transport_{};
  QStackedWidget* recordPane_ = nullptr;
  QLabel* durationLabel_ = nullptr;
  QFrame* recallFrame_ = nullptr;
  QCheckBox* autoBox_ = nullptr;
  OrvLineEdit* cueField_ = nullptr;
  OrvToggleButtonWidget* hold_ = nullptr;
  OrvToggleButtonWidget* isolate_ = nullptr;
  QWidget* settingsPanel_ = nullptr;
  QFrame* chooserFrame_ = nullptr;
  QFrame* detailsFrame_ = nullptr;
  std::array<OrvTextWidget*, 11> details_{};
  QPushButton* trajectoryMenuButton_ = nullptr;
  std::array<QPushButton*, 2> mapMenuButtons_{};
  OrvChooserWidget* trajectoryChooser_ = nullptr;
  std::array<OrvChooserWidget*, 2> mapChoosers_{};
  QWidget* filler_ = nullptr;
  QWidget* cellArea_ = nullptr;
  QWidget* toolRow_ = nullptr;
  BlueSquareFrame* editorArea_ = nullptr;
  TrajectoryEditorWidget* editor_ = nullptr;
  std::array<AxisLabelsWidget*, 2> axisLabels_{};
  OrvComboBox* viewModeBox_ = nullptr;
  OrvComboBox* editModeBox_ = nullptr;
  std::array<QPushButton*, 7> editorButtons_{};
  OrvSplitter* splitter_ = nullptr;
  QScrollArea* upperScroll_ = nullptr;
  QScrollArea* editorScroll_ = nullptr;
  std::vector<std::pair<QAbstractButton*, uint8_t>> iconButtons_;  // each button's picture
  bool darkIcons_ = false;
};

}  // namespace msgkit
