// MetersWindow.h — the level meters windows of inputs, outputs and auxes, with their Display menu and tablet row.
#pragma once

#ifndef Q_MOC_RUN
#include "windows/standard/OrvStandardWindow.h"
#endif

#include <cstdint>

class QAction;
class QMenu;

namespace msgkit {

class MetersView;
class PageGroupView;
class TabletControlsView;

/// One meter per channel of a kind, paged with F7/F8; the Display menu switches levels,
/// compression, labels, peak hold and its text and sets the peak-hold time; the tablet row
/// turns meter clicks into window openings or Mute/Isolate toggles. The aux window also
/// chooses between aux and listen meters. Owned by the application; GUI thread only.
class MetersWindow : public OrvStandardWindow {
  Q_OBJECT

 public:
  /// The Display menu's checkable entries, in menu order.
  enum class DisplayItem : uint8_t {
    kAux = 0,
    kListen = 1,
    kLevels = 2,
    kCompression = 3,
    kLabels = 4,
    kPeakHold = 5,
    kPeakText = 6,
    kTablet = 7,
    kPageGroup = 8,
  };
  static constexpr uint32_t kNumDisplayItems = 9;

  MetersWindow(int16_t kind, const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);
  ~MetersWindow() override;

  void InitializeWindow() override;
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;
  void SetPrimaryPageIndex(int32_t index) override;
  /// Room for eight columns of meters with their labels.
  void GetDefaultSize(QSize& out) const override { out = QSize(560, 420); }
  virtual MetersView* CreateMetersView(QWidget* parent);

  [[nodiscard]] int16_t GetKind() const { return kind_; }
  [[nodiscard]] MetersView* GetView() const { return view_; }
  [[nodiscard]] TabletControlsView* GetTabletControls() const { return tablet_; }
  [[nodiscard]] PageGroupView* GetPageGroupView() const { return pageGroupView_; }
  [[nodiscard]] QMenu* GetDisplayMenu() const { return displayMenu_; }
  /// Null for the aux items of a window of another kind.
  [[nodiscard]] QAction* GetDisplayAction(DisplayItem item) const { return actions_[uint32_t(item)]; }
  /// Applies the menu's check marks to the view, the tablet row and the page group view.
  void UpdateDisplaySettings();

 public Q_SLOTS:
  void ToggleDisplayEnabled();
  void ShowWindowForTablet(uint32_t windowType, int16_t channel);
  void ChangePeakHoldDuration();
  void ChangePeakHoldDuration(int option, const QString& text);

 private:
  [[nodiscard]] bool IsChecked(DisplayItem item) const;

  int16_t kind_;
  QMenu* displayMenu_ = nullptr;
  QAction* actions_[kNumDisplayItems] = {};
  MetersView* view_ = nullptr;
  TabletControlsView* tablet_ = nullptr;
  PageGroupView* pageGroupView_ = nullptr;
};

/// The inputs' meters, "ovwH".
class InputMetersWindow : public MetersWindow {
  Q_OBJECT

 public:
  InputMetersWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);
  [[nodiscard]] uint32_t GetWindowType() const override;
};

/// The outputs' meters, "ovwI".
class OutputMetersWindow : public MetersWindow {
  Q_OBJECT

 public:
  OutputMetersWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);
  [[nodiscard]] uint32_t GetWindowType() const override;
};

/// The auxes' (and listen) meters, "ovwJ".
class AuxOutMetersWindow : public MetersWindow {
  Q_OBJECT

 public:
  AuxOutMetersWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);
  [[nodiscard]] uint32_t GetWindowType() const override;
};

}  // namespace msgkit
