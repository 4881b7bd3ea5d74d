// OrvPageView.h — the base of every paged view: strips for a window of the configured indices, paged by pagers.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/Config.h"
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Queue.h"
#include "qtsupport/IndexedPageController.h"
#endif

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QBoxLayout;
class QLabel;
class QLayout;
class QMenu;
class QScrollArea;

namespace msgkit {

class OrvPageStrip;
class OrvPagerWidget;

/// What the view needs of one axis's pager: the paging state it owns and the few
/// operations the view drives. The pager calls `stateChanged` whenever its state moves.
class IPagerAxis {
 public:
  virtual ~IPagerAxis() = default;
  [[nodiscard]] virtual int32_t GetFirstVisibleCellIndex() const = 0;
  [[nodiscard]] virtual uint32_t GetNumVisibleCells() const = 0;
  /// The axis's index list (not owned; null: none).
  virtual void SetIndexList(const Queue<int32_t>* list) = 0;
  virtual void SetNumCells(uint32_t n) = 0;
  virtual void ApplyRestoredState() = 0;
  /// Without the user signal.
  virtual void SetFirstVisibleCellIndex(int32_t first) = 0;
  /// Moves the first visible cell to the one holding index `value`, as the user would;
  /// with `pending`, keeps it until the next configuration gives the axis its cells.
  virtual void JumpToIndexValue(int32_t value, bool pending) {
    (void)pending;
    SetFirstVisibleCellIndex(value);
  }
  virtual bool Page(bool forward, Qt::KeyboardModifiers modifiers) = 0;
  [[nodiscard]] virtual int32_t SaveState(Message& message) const = 0;
  /// Null restores the defaults.
  virtual void RestoreState(const Message* message) = 0;
  std::function<void()> stateChanged;
};

/// The selected indices of one axis, from the Select control points of its listed indices.
class OrvSelectedIndicesWatcher : public IControlPointValueSubscriber {
 public:
  explicit OrvSelectedIndicesWatcher(IControlPointValueUpdateGateway* gateway) : IControlPointValueSubscriber(gateway) {}
  ~OrvSelectedIndicesWatcher() override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  /// Ascending.
  [[nodiscard]] const Queue<int32_t>* GetSelectedIndices();
  /// Unsubscribes the old set, forgets the selection and subscribes the new one.
  void SetAddressSet(const IndexedBlockAddressSet& set);

 private:
  [[nodiscard]] IControlPointValueUpdateGateway* GatewayInUse() const;

  IndexedBlockAddressSet set_;
  std::map<int16_t, bool> selected_;
  Queue<int32_t> sorted_;
  bool dirty_ = false;
};

/// Shows strips for a window of the primary indices (and, inside indexed strips, cells for
/// a window of the secondary ones). The indices come from the mixer's (System, Config);
/// each axis's list takes an optional user order. Strips are made, removed and re-paged as
/// the configuration or the pagers change, all subscription changes of one update in one
/// batch per gateway, and the next update waits (at most 2 s) for the mixer's answer to
/// the keyed request ending the previous one. GUI thread only.
class OrvPageView : public QWidget, public IndexedPageController, public IControlPointValueSubscriber {
  Q_OBJECT

 public:
  /// Null gateways mean the default gateway. Each pager: exists, default and maximum
  /// visible cells.
  OrvPageView(IControlPointValueUpdateGateway* watcherGateway, IControlPointValueUpdateGateway* viewGateway,
              bool scrolls, bool hasHorizontalPager, int32_t horizontalDefault, int32_t horizontalMaximum,
              bool hasVerticalPager, int32_t verticalDefault, int32_t verticalMaximum, QWidget* parent = nullptr);
  ~OrvPageView() override;

  [[nodiscard]] virtual int32_t SaveState(Message& message) const;
  virtual void RestoreState(const Message& message);
  virtual void InstallPagingKeyFilter(QWidget* widget) { widget->installEventFilter(this); }
  [[nodiscard]] virtual bool LimitsMaximumSize() const { return true; }
  /// Whether a configuration that gives the view no strip shows the placeholder (the
  /// base) or an empty view: a list that a configuration may leave empty says so by
  /// showing nothing, not that there is no configuration.
  [[nodiscard]] virtual bool ShowsPlaceholderWithoutStrips() const { return true; }
  virtual void ConfigurationApplied() {}
  /// The axis's indices in display order: configured, included, sorted, then user-ordered.
  virtual void FillIndexList(int32_t axis, Queue<int32_t>& list);
  /// The address whose first component names what axis pages (empty: not paged);
  /// `subIndex` (preset -1) may name a sub-table of the configuration.
  [[nodiscard]] virtual ControlPointAddress GetAxisAddress(int32_t axis, int32_t& subIndex) const = 0;
  virtual OrvPageStrip* CreateStrip(QWidget* container) = 0;
  virtual OrvPageStrip* CreateSecondaryIndexStrip(QWidget*) { return nullptr; }
  virtual QLayout* CreateStripLayout(QWidget* container, bool vertical);
  virtual OrvPageStrip* CreateCornerWidget(QWidget*) { return nullptr; }
  [[nodiscard]] virtual bool IncludeIndex(int32_t axis, int32_t index) const {
    (void)axis;
    (void)index;
    return true;
  }
  [[nodiscard]] virtual bool AllowsFocusMove(QWidget* from, QWidget* to, bool wrapped) const;
  virtual void StripCreated(OrvPageStrip*) {}
  /// Replaces the pagers made at construction (not owned; null: none) before the first
  /// show; the view's own pager widgets are then hidden.
  void SetPagers(IPagerAxis* vertical, IPagerAxis* horizontal);
  /// The pager widget the view made for that direction, or null.
  [[nodiscard]] OrvPagerWidget* GetPagerWidget(bool vertical) const;
  [[nodiscard]] QWidget* GetPagerFrame(bool vertical) const { return vertical ? verticalFrame_ : horizontalFrame_; }

  void SetPagingKeys(int primaryBack, int primaryForward, int secondaryBack, int secondaryForward);
  [[nodiscard]] int32_t GetPrimaryFirstVisibleIndex() const;
  [[nodiscard]] int32_t GetSecondaryFirstVisibleIndex() const;
  [[nodiscard]] const Queue<int32_t>* GetIndexList(bool selectedOnly) const override;
  [[nodiscard]] const Queue<int32_t>* GetAxisIndexList(int32_t axis) const { return &lists_[axis & 1]; }
  [[nodiscard]] const Queue<int32_t>* GetSelectedIndices(int32_t axis) const;
  [[nodiscard]] const Queue<int32_t>& GetUserMap(int32_t axis) const { return userMaps_[axis & 1]; }
  [[nodiscard]] uint32_t GetNumStrips() const { return uint32_t(strips_.size()); }
  [[nodiscard]] OrvPageStrip* GetStrip(uint32_t i) const { return i < strips_.size() ? strips_[i] : nullptr; }
  [[nodiscard]] IPagerAxis* GetPrimaryPager() const { return primaryPager_; }
  [[nodiscard]] IPagerAxis* GetSecondaryPager() const { return secondaryPager_; }
  [[nodiscard]] const ConfigRef& GetConfiguration() const { return config_; }
  [[nodiscard]] bool HasConfiguration() const { return config_.IsValid(); }
  [[nodiscard]] int32_t GetUpdateSerial() const { return updateSerial_; }
  [[nodiscard]] bool IsPlaceholderShown() const;

  [[nodiscard]] int32_t SaveSecondaryCells(Message& message, int32_t cellPosition);
  [[nodiscard]] int32_t RestoreSecondaryCells(const Message& message, int32_t cellPosition);
  /// Places an extra strip (the secondary index strip or the corner widget); null stays null.
  OrvPageStrip* AddExtraStrip(OrvPageStrip* strip);
  /// Sets (k, Patch, index) to `source`, -1 when the index would feed itself.
  void SetPatch(int32_t axis, int32_t index, int32_t source);
  /// Arrow-key focus movement across strips and pages.
  void MoveFocus(int key);

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values) override;
  void GatewayConnectionChanged() override;

  /// Opens the signal trace of one channel; the window layer installs it.
  using SignalPathOpener = std::function<QWidget*(OrvPageView* view, const ControlPointAddress& address)>;
  static void SetSignalPathOpener(SignalPathOpener opener);
  /// For tests: the clock the update throttle reads (µs, monotonic).
  void SetClock(std::function<uint64_t()> clock) { clock_ = std::move(clock); }

 Q_SIGNALS:
  void VisiblePagesChanged();
  void NumStripsChanged();
  void NumCellsPerStripChanged();
  void ScrollBarsChanged();
  void TotalStripAreaExtentChanged(int extent);
  void UserChangedFirstPrimaryVisibleIndex(int32_t index);
  void UserChangedFirstSecondaryVisibleIndex(int32_t index);
  void MaximumSizeChanged();
  /// The strip context menu was built (for tests and the window's help).
  void StripMenuShown(QMenu* menu);

 public Q_SLOTS:
  void SwapPrimaryIndex(uint32_t index, bool patchable, int16_t kind);
  void SwapSecondaryIndex(uint32_t index, bool patchable, int16_t kind);
  virtual void SetPrimaryFirstVisibleIndex(int32_t index);
  virtual void SetSecondaryFirstVisibleIndex(int32_t index);
  void DestroyAllDialogs();
  virtual void NumStripsChangedAux();
  virtual void RestoreScrollBarOffsets();
  void ScheduleUpdateStrips();
  void UpdateStrips();
  void PopupMenuResultChosen(int context, int index, int id);
  void UpdateMaximumSize();

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void ShowContainerOrPlaceholder();
  void ApplyConfiguration(const ControlPointValue& value);
  void OpenStripMenu(int32_t axis, uint32_t index, bool patchable, int16_t kind);
  void SwapIndices(int32_t axis, int32_t p, int32_t q);
  /// Hands the pagers the reordered lists: their slider labels and visibility checks read
  /// the new order, and a jump menu built from the old one is dropped.
  void RefreshPagerLists();
  [[nodiscard]] int32_t PositionInList(int32_t axis, int32_t index) const;
  [[nodiscard]] int32_t CopySecondaryCells(Message* save, const Message* restore, int32_t cellPosition);
  [[nodiscard]] IControlPointValueUpdateGateway* ViewGateway() const;
  [[nodiscard]] OrvSelectedIndicesWatcher& Watcher(int32_t axis) const { return (axis & 1) ? secondaryWatcher_ : primaryWatcher_; }
  [[nodiscard]] IControlPointValueUpdateGateway* WatcherGateway() const;
  [[nodiscard]] uint64_t Now() const;
  [[nodiscard]] bool StripsAreVertical() const;
  [[nodiscard]] QWidget* PagedAxisFocusArea(QWidget* widget) const;
  void InsertStrip(OrvPageStrip* strip, bool stretch);

  IControlPointValueUpdateGateway* watcherGateway_;
  QScrollArea* scrollArea_ = nullptr;
  int32_t restoredScroll_[2] = {-1, -1};
  QLayout* stripLayout_ = nullptr;
  int32_t stripLayoutKind_ = 2;
  QWidget* stripContainer_ = nullptr;
  QWidget* outerContainer_ = nullptr;
  QLabel* placeholder_ = nullptr;
  OrvPageStrip* secondaryIndexStrip_ = nullptr;
  OrvPageStrip* cornerWidget_ = nullptr;
  std::vector<OrvPageStrip*> strips_;
  class PagerAxis;
  std::vector<std::unique_ptr<PagerAxis>> ownedPagers_;
  QWidget* verticalFrame_ = nullptr;
  QWidget* horizontalFrame_ = nullptr;
  IPagerAxis* verticalPager_ = nullptr;
  IPagerAxis* horizontalPager_ = nullptr;
  IPagerAxis* primaryPager_ = nullptr;
  IPagerAxis* secondaryPager_ = nullptr;
  Queue<int32_t> lists_[2];
  mutable OrvSelectedIndicesWatcher primaryWatcher_;
  mutable OrvSelectedIndicesWatcher secondaryWatcher_;
  bool notShownYet_ = true;
  ConfigRef config_;
  int keys_[4] = {Qt::Key_F7, Qt::Key_F8, Qt::Key_F5, Qt::Key_F6};
  uint64_t updateStartMicros_ = 0;
  int32_t updateSerial_ = -1;
  int32_t updateCount_ = 0;
  bool updateDeferred_ = false;
  bool updateScheduled_ = false;
  Queue<int32_t> userMaps_[2];
  std::map<int16_t, QPointer<QWidget>> signalPathDialogs_;
  std::function<uint64_t()> clock_;
};

}  // namespace msgkit
