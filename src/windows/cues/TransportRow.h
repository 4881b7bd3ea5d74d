// TransportRow.h — one cue-list player of the transport window: its list, active and on-deck cues, and GO, STOP and moves.
#pragma once

#include "widgets/OrvPageStrip.h"
#ifndef Q_MOC_RUN
#include "util/IPageChangeSubscriber.h"
#endif

#include <QColor>

#include <cstdint>

class QFrame;
class QLabel;
class QModelIndex;
class QToolButton;

namespace msgkit {

class IAutomationUpdateGateway;
class OrvCheckBoxWidget;
class OrvChooserWidget;
class OrvTextWidget;
class TimeLeftButton;
class TransportTableWidget;
class TransportView;

/// Display flag bits of the transport window (and the ids of its Display menu).
enum TransportDisplayBit : int32_t {
  kTransportShowCueList = 0,
  kTransportShowIndexPrefixes = 1,
  kTransportShowTimeCode = 2,
  kTransportShowActiveDisplay = 3,
  kTransportShowOnDeckDisplay = 4,
  kTransportEnlargeActiveDisplay = 5,
  kTransportEnlargeOnDeckDisplay = 6,
  kTransportShowControls = 7,
  kTransportShowPageGroup = 8,
  kTransportShowCueListName = 9,
  kTransportShowMasterStop = 10,
  kTransportColorActiveDisplay = 11,
  kTransportColorOnDeckDisplay = 12,
  kTransportEnableControls = 13,
};
constexpr int32_t kTransportInitialDisplayFlags = -6465;
constexpr int32_t kOperateTransportControlsPrivilege = 13;
[[nodiscard]] constexpr bool HasTransportBit(int32_t flags, int32_t bit) { return (flags & (1 << bit)) != 0; }
/// Moves of the on-deck entry that mean the first and the last entry.
constexpr int32_t kTransportMoveToEnd = 1000000;

/// The strip of the transport view for one player (its page index): follows the
/// player's Active CueList, CueEntry and Cue ID, Next and Status CueEntry ID, shows the
/// list in a read-only table and the active and on-deck cues in two displays, and sends
/// GO ("ovt9"), STOP ("ovt8") and moves for the players the GO button reaches. A
/// single player's moves set its Next CueEntry ID itself. Made and deleted by its view;
/// GUI thread only.
class TransportRow : public OrvPageStrip, public IPageChangeSubscriber {
  Q_OBJECT
 public:
  TransportRow(TransportView* view, IControlPointValueUpdateGateway* hostGateway,
               IControlPointValueUpdateGateway* controlPointGateway, IAutomationUpdateGateway* hostAutomationGateway,
               IAutomationUpdateGateway* automationGateway, QWidget* parent);
  ~TransportRow() override;

  [[nodiscard]] bool IsVertical() const override { return true; }
  void ConfigurationChanged(const ConfigRef& configuration) override;
  /// The table's layout.
  [[nodiscard]] int32_t SaveState(Message& message) const;
  int32_t RestoreState(const Message& message);
  void ApplyDisplayFlags(int32_t flags);

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void AccessPoliciesChanged() override { UpdateButtonsEnabled(); }
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;

  [[nodiscard]] int16_t GetPlayerIndex() const { return player_; }
  [[nodiscard]] int32_t GetActiveKey() const { return activeKey_; }
  [[nodiscard]] int32_t GetOnDeckKey() const { return onDeckKey_; }
  [[nodiscard]] int32_t GetStatusKey() const { return statusKey_; }
  [[nodiscard]] int32_t GetActiveCueId() const { return activeCueId_; }
  [[nodiscard]] int32_t GetOnDeckCueId() const { return onDeckCueId_; }
  [[nodiscard]] const QColor& GetActiveAndOnDeckColor() const { return activeAndOnDeck_; }
  [[nodiscard]] TransportView* GetView() const { return view_; }
  [[nodiscard]] TransportTableWidget* GetTable() const { return table_; }
  [[nodiscard]] OrvChooserWidget* GetChooser() const { return chooser_; }
  [[nodiscard]] QWidget* GetControlsGroup() const { return controlsGroup_; }
  [[nodiscard]] QWidget* GetTimeCodeGroup() const { return timeCodeGroup_; }
  [[nodiscard]] QWidget* GetTransportControls() const { return transportControls_; }
  [[nodiscard]] OrvCheckBoxWidget* GetTimeCodeSwitch() const { return switch_; }
  [[nodiscard]] OrvTextWidget* GetStabDisplay() const { return stabDisplay_; }
  [[nodiscard]] QLabel* GetActiveDisplay() const { return activeDisplay_; }
  [[nodiscard]] QLabel* GetOnDeckDisplay() const { return onDeckDisplay_; }
  [[nodiscard]] QFrame* GetActivePanel() const { return activePanel_; }
  [[nodiscard]] QFrame* GetOnDeckPanel() const { return onDeckPanel_; }
  /// 0 STOP, 1 Top, 2 Previous, 3 Next, 4 GO.
  [[nodiscard]] QToolButton* GetButton(int32_t i) const;
  [[nodiscard]] TimeLeftButton* GetGoButton() const { return go_; }
  /// Marks the displays for a refresh once the table's updates are done.
  void MarkDisplayRefresh() { refreshMarked_ = true; }
  /// Clears the mark; true when it was set.
  bool TakeDisplayRefreshMark();
  /// Whether the user may operate the player's transport (privilege 13 for its index).
  [[nodiscard]] bool MayOperate() const;
  /// Puts the entry on deck: Next CueEntry ID of the player is set to its key.
  void SetOnDeckEntry(int32_t entryId);
  /// Moves the on-deck entry by `delta` rows (±1000000: first or last).
  void MoveBy(int32_t delta);
  /// For tests: the clock of the double-click guard (µs, monotonic).
  void SetClock(uint64_t (*clock)()) { clock_ = clock; }

 public Q_SLOTS:
  void TopPressed();
  void BottomPressed();
  void PrevPressed();
  void NextPressed();
  void StopPressed();
  void GoPressed();
  void StabTimeCode();
  void TableRowDoubleClicked(const QModelIndex& index);
  void UserSelectedCueList(int32_t id);
  void UpdateActiveCueDisplay();
  void UpdateCueOnDeckDisplay();

 private:
  void Resubscribe(int16_t oldPlayer, int16_t newPlayer);
  void UpdateKey(int32_t& key, int32_t value);
  void ScrollToOnDeckEntry();
  void RefreshDisplay(QLabel* display, QFrame* panel, int32_t key, int32_t cueId, const QColor* colour,
                      bool highlighted);
  void UpdateSwitchColors();
  void UpdateButtonsEnabled();
  /// Sends `code` with the players the GO button reaches, then the extra field.
  void SendPlayerCommand(uint32_t code, int32_t delta, bool withDelta);
  /// The players the GO button would send to, ascending.
  [[nodiscard]] std::vector<int16_t> GetTargetPlayers() const;
  [[nodiscard]] uint64_t Now() const;

  TransportView* view_;
  IControlPointValueUpdateGateway* gateway_;
  TransportTableWidget* table_ = nullptr;
  OrvChooserWidget* chooser_ = nullptr;
  QWidget* controlsGroup_ = nullptr;
  QWidget* timeCodeGroup_ = nullptr;
  OrvCheckBoxWidget* switch_ = nullptr;
  QFrame* switchFrame_ = nullptr;
  int32_t activeKey_ = -1;
  int32_t onDeckKey_ = -1;
  int32_t statusKey_ = -1;
  QLabel* activeDisplay_ = nullptr;
  QFrame* activePanel_ = nullptr;
  int32_t activeCueId_ = -1;
  QLabel* onDeckDisplay_ = nullptr;
  QFrame* onDeckPanel_ = nullptr;
  int32_t onDeckCueId_ = -1;
  QColor activeAndOnDeck_;
  OrvTextWidget* stabDisplay_ = nullptr;
  QWidget* pageLabel_ = nullptr;
  QWidget* transportControls_ = nullptr;
  QToolButton* buttons_[4] = {};
  TimeLeftButton* go_ = nullptr;
  uint64_t lastDoubleClickMicros_ = 0;
  bool hasDoubleClicked_ = false;
  bool refreshMarked_ = false;
  int16_t player_ = -1;
  int32_t pageLabelWidth_ = -1;
  uint64_t (*clock_)() = nullptr;
};

}  // namespace msgkit
