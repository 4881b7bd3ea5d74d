// ZebEightChannelView.h — a row of eight channels of a card: its channels, plug-ins, the DSP
// that executes it, its row message, its "dspplugins" entries and its DSP load.
#pragma once

#include "widgets/OrvComboBox.h"
#include "windows/frame/ZebChannelRow.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class QHBoxLayout;
class QLabel;

namespace msgkit {

class OrvLineEdit;
class ZebCard;
class ZebChannel;
class ZebChannelCard;
class ZebEightChannelView;
class ZebPlugInConfigList;

constexpr int32_t kRowChannels = 8;
constexpr int32_t kMaxMixPointLimit = 2048;
/// A delay in milliseconds as samples at 48 kHz, saturated to the int32 range.
[[nodiscard]] int32_t DelaySamples(int32_t delayMS);
/// The highest DSP ID an execute-on code letter names ("A" + 64).
constexpr int32_t kMaxExecuteOnCode = 64;

/// The valid DSP IDs of the configuration, shown 1-based, and the row's choice among them.
/// Its list follows the DSP ID set: one rebuild per event-loop pass while shown, at the next
/// show while hidden. A choice that leaves the set selects the first ID, or none (light red).
class ExecuteOnComboBox : public OrvQuickComboBox {
  Q_OBJECT

 public:
  ExecuteOnComboBox(QWidget* parent, ZebEightChannelView* row);

  /// Stores `dsp` (-1 none); unless `storeOnly`, selects its item and colours the box.
  void SetDSP(int32_t dsp, bool storeOnly);
  [[nodiscard]] int32_t GetDSP() const { return dsp_; }
  [[nodiscard]] bool IsUpdatePending() const { return pending_; }
  /// How many times the list was built again (for tests and benchmarks).
  [[nodiscard]] uint64_t GetRebuildCount() const { return rebuilds_; }

 public Q_SLOTS:
  void UpdateContents();
  void RequestUpdateContents();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  ZebEightChannelView* row_;
  uint64_t rebuilds_ = 0;
  int32_t dsp_ = -1;
  bool pending_ = true;
};

/// Built by its card with eight channels chained for ripple numbering and paired for stereo.
/// GUI thread only. Saving returns -1 at the first field that cannot be added; loading never
/// fails (absent fields take their defaults).
class ZebEightChannelView : public ZebChannelRow {
  Q_OBJECT

 public:
  ZebEightChannelView(QWidget* parent, ZebChannelCard* card, int32_t rowNumber, bool hasSubType,
                      const QString& caption, int32_t plugInFlags, ZebEightChannelView* previous,
                      int32_t meterChoice, int32_t kind, int32_t defaultOnMask);
  ~ZebEightChannelView() override;

  // ZebChannelRow
  [[nodiscard]] int32_t GetRowKind() const override { return kind_; }
  void AppendReportText(String& report) override;
  [[nodiscard]] int32_t SaveToMessage(Message& row, Message* sendSide) override;
  /// The card passes its resolve-conflicts flag: a resolving restore keeps the meter choice
  /// the row was built with.
  void RestoreFromMessage(const Message& row, bool keepMeterChoice) override;
  [[nodiscard]] int32_t GetExecuteOnDSP() const override;
  [[nodiscard]] bool IsExecuteOnEnabled() const override;
  [[nodiscard]] bool HasFollowers() const override { return !followers_.isEmpty(); }
  void AddFollower(ZebChannelRow* row) override;
  void AppendExecuteOnCode(String& code) override;
  void ApplyExecuteOnCode(const String& code, uint32_t& cursor, bool storeOnly) override;
  void CountChannels(int32_t& inputs, int32_t& remote) override;
  void CheckStereoPairs(QString& report) override;
  [[nodiscard]] int32_t GetDSPLoadEstimate(int32_t dsp) override;
  /// The DSP it executes on and, when that is another, its home DSP (the transport).
  void AddDSPLoads(ZebLoadSums& sums) override;
  [[nodiscard]] int32_t GetMixPoints(int32_t dsp) override;
  void Renumber(int32_t counters[3], bool monitorPass) override;
  [[nodiscard]] int32_t GetFirstUnnumberedKind() override;
  [[nodiscard]] bool IsExecuteOnMissing(const ZebIndexSet& dspIDs) override;
  [[nodiscard]] int32_t GetMeterChoice() const override { return GetMeterOn(); }
  void AssignFreeIndices() override;
  void ClearDuplicateIndices() override;
  void ShowChannelViews(bool show) override;
  void UpdateHeaderVisibility() override;
  void SetInputOnCardBias(int32_t bias) override { inputOnCardBias_ = bias; }

  virtual void UpdateVisibility();
  [[nodiscard]] virtual int32_t GenerateDSPPlugins(Message& row);

  void SetRowDisabled(bool disabled);
  [[nodiscard]] bool IsRowDisabled() const { return disabled_; }
  void SetExecuteOnDSP(int32_t dsp, bool storeOnly, bool propagate);
  /// -1 without a meter box.
  [[nodiscard]] int32_t GetMeterOn() const;
  void SetMeterOn(int32_t choice);
  /// The mix-point field's number, 0 without the field.
  [[nodiscard]] int32_t GetMixPointLimit() const;
  void SetMixPointLimit(uint32_t limit);
  /// "Frame %1, Slot %2, Row %3".
  [[nodiscard]] QString GetRowDescription() const;
  /// The configuration window's set of `kind`, null when a link is missing.
  [[nodiscard]] ZebIndexSet* GetWindowIndexSet(int32_t kind) const;
  /// The card's own DSP: its frame's index, -1 off the frames.
  [[nodiscard]] int32_t GetHomeDSP() const;

  /// A processing entry: "type" 7, "priority", 21 "param"s, "remoteframe" (the execute-on
  /// DSP) when `remoteFrame`.
  [[nodiscard]] int32_t AddDSPPlugin(Message& row, int32_t priority, int32_t flags, int32_t delayMS, int32_t eqs,
                                     int32_t compType, int32_t p3, int32_t p4, bool remoteFrame);
  /// The transport entry: "type" 3, "priority" 4, "remoteframe" when `remote`.
  [[nodiscard]] int32_t AddRemoteDSPPlugin(Message& row, bool remote);

  [[nodiscard]] ZebCard* GetCard() const;
  [[nodiscard]] ZebChannelCard* GetChannelCard() const { return card_; }
  [[nodiscard]] int32_t GetRowNumber() const { return rowNumber_; }
  [[nodiscard]] int32_t GetInputOnCardBias() const { return inputOnCardBias_; }
  [[nodiscard]] ZebChannel* GetChannel(int32_t cell) const { return channels_[size_t(cell)].get(); }
  [[nodiscard]] ZebPlugInConfigList* GetPlugIns() const { return plugIns_; }
  [[nodiscard]] ExecuteOnComboBox* GetExecuteOnBox() const { return executeOn_; }
  [[nodiscard]] OrvLineEdit* GetMixPointField() const { return mixPointField_; }
  [[nodiscard]] OrvQuickComboBox* GetMeterBox() const { return meterBox_; }
  [[nodiscard]] QWidget* GetHeader() const { return header_; }
  [[nodiscard]] QWidget* GetChannelStrip() const { return channelStrip_; }
  [[nodiscard]] const QList<ZebEightChannelView*>& GetFollowers() const { return followers_; }

 public Q_SLOTS:
  void UpdateDSPLoadEstimates();
  void StateChanged();
  void SetExecuteOn(const QString& text);
  void SubTypeChangeAll(int subType);

 private:
  [[nodiscard]] bool IsOutputRow() const { return kind_ == 1; }
  void StereoMessage(QString& report, const char* text, int32_t cell) const;

  ZebChannelCard* card_;
  std::array<std::unique_ptr<ZebChannel>, kRowChannels> channels_;
  QList<ZebEightChannelView*> followers_;
  QWidget* header_ = nullptr;
  QWidget* channelStrip_ = nullptr;
  QHBoxLayout* channelLayout_ = nullptr;
  ZebPlugInConfigList* plugIns_ = nullptr;
  ExecuteOnComboBox* executeOn_ = nullptr;
  OrvLineEdit* mixPointField_ = nullptr;
  OrvQuickComboBox* meterBox_ = nullptr;
  int32_t rowNumber_;
  int32_t kind_;
  int32_t meterChoice_;
  int32_t inputOnCardBias_ = 0;
  bool disabled_ = false;
  bool changeGuard_ = false;
};

}  // namespace msgkit
