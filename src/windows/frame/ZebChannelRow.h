// ZebChannelRow.h — what a channel card asks of each of its rows of eight channels.
#pragma once

#include "windows/frame/ZebLoadSums.h"

#include <QWidget>

#include <cstdint>
#include <set>

namespace msgkit {

class Message;
class String;
class ZebIndexSet;

/// A row of a channel card. The channel-row classes implement it; the card only forwards.
class ZebChannelRow : public QWidget {
  Q_OBJECT

 public:
  explicit ZebChannelRow(QWidget* parent = nullptr) : QWidget(parent) {}

  /// 0 input rows, 1 output rows, other values for rows of neither kind.
  [[nodiscard]] virtual int32_t GetRowKind() const = 0;
  virtual void AppendReportText(String& report) = 0;
  [[nodiscard]] virtual int32_t SaveToMessage(Message& row, Message* sendSide) = 0;
  virtual void RestoreFromMessage(const Message& row, bool resolveConflicts) = 0;
  /// The row's chosen DSP ID, -1 when none.
  [[nodiscard]] virtual int32_t GetExecuteOnDSP() const = 0;
  /// True when the row offers an execute-on choice that is enabled.
  [[nodiscard]] virtual bool IsExecuteOnEnabled() const = 0;
  [[nodiscard]] virtual bool HasFollowers() const = 0;
  virtual void AddFollower(ZebChannelRow* row) = 0;
  virtual void AppendExecuteOnCode(String& code) = 0;
  virtual void ApplyExecuteOnCode(const String& code, uint32_t& cursor, bool propagate) = 0;
  virtual void CountChannels(int32_t& inputs, int32_t& remote) = 0;
  virtual void CheckStereoPairs(QString& report) = 0;
  [[nodiscard]] virtual int32_t GetDSPLoadEstimate(int32_t dsp) = 0;
  /// Adds the row's estimate to each DSP it loads (by default only the one it executes on).
  virtual void AddDSPLoads(ZebLoadSums& sums) {
    const int32_t executing = GetExecuteOnDSP();
    sums.AddDSPLoad(executing, GetDSPLoadEstimate(executing));
  }
  [[nodiscard]] virtual int32_t GetMixPoints(int32_t dsp) = 0;
  virtual void Renumber(int32_t counters[3], bool pass) = 0;
  [[nodiscard]] virtual int32_t GetFirstUnnumberedKind() = 0;
  [[nodiscard]] virtual bool IsExecuteOnMissing(const ZebIndexSet& dspIDs) = 0;
  /// 0 none, 1-3 a meter panel.
  [[nodiscard]] virtual int32_t GetMeterChoice() const = 0;
  virtual void AssignFreeIndices() = 0;
  virtual void ClearDuplicateIndices() = 0;
  virtual void ShowChannelViews(bool show) = 0;
  virtual void UpdateHeaderVisibility() = 0;
  virtual void SetInputOnCardBias(int32_t bias) = 0;
};

}  // namespace msgkit
