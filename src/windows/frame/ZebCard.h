// ZebCard.h — the card in a slot: its place, its message and the questions every card answers.
#pragma once

#include <QFrame>
#include <QList>

#include <cstdint>
#include <set>

namespace msgkit {

struct ZebLoadSums;
class IZebConfigOwner;
class Message;
class String;
class ZebChannelRow;
class ZebConfigDisplay;
class ZebIndexSet;
class ZebSlot;

class ZebCard : public QFrame {
  Q_OBJECT

 public:
  ZebCard(QWidget* parent, ZebSlot* slot);

  virtual void AppendReportText(String& report);
  virtual void AppendUsedByText(String& report, int32_t dsp);
  [[nodiscard]] virtual int32_t SaveToMessage(Message& out, Message* sendSide);
  virtual void RestoreFromMessage(const Message& in, bool resolveConflicts);
  [[nodiscard]] virtual QString GetCardName() const = 0;
  virtual void SetActive(bool active);
  [[nodiscard]] virtual bool IsHidden() const { return false; }
  [[nodiscard]] virtual int32_t GetCardType() const = 0;
  [[nodiscard]] virtual int32_t GetCardKind() const = 0;
  virtual void AppendExecuteOnCode(String& code);
  virtual void CountChannels(int32_t& inputs, int32_t& remote);
  virtual void ApplyExecuteOnCode(const String& code, uint32_t& cursor, bool propagate);
  virtual void CheckStereoPairs(QString& report);
  [[nodiscard]] virtual bool IsOutputRowDSP(int32_t dsp);
  virtual void CollectExecuteOnDSPs(std::set<int32_t>& dsps);
  [[nodiscard]] virtual int32_t GetDSPLoadEstimate(int32_t dsp);
  /// Adds GetDSPLoadEstimate of every DSP the card loads to `sums` in one pass.
  virtual void AddDSPLoads(ZebLoadSums& sums);
  [[nodiscard]] virtual int32_t GetMixPoints(int32_t dsp);
  [[nodiscard]] virtual int32_t GetFrameIndex(bool forDisplay) const;
  virtual void Renumber(int32_t counters[3], bool pass);
  [[nodiscard]] virtual bool IsExecutingAwayFrom(int32_t dsp);
  [[nodiscard]] virtual int32_t GetFirstUnnumberedKind();
  [[nodiscard]] virtual bool IsExecuteOnMissing(const ZebIndexSet& dspIDs);
  virtual void CountMeterPanels(int32_t counts[3]);
  virtual void AssignFreeIndices();
  virtual void ClearDuplicateIndices();
  [[nodiscard]] virtual QString GetChannelTitlePrefix() const = 0;
  [[nodiscard]] virtual int32_t GetDSPID() const { return -1; }
  /// -1 (refused) for cards without a DSP ID.
  [[nodiscard]] virtual int32_t SetDSPID(int32_t dsp);

  [[nodiscard]] ZebSlot* GetSlot() const { return slot_; }
  /// The slot's page, null without slot or page.
  [[nodiscard]] ZebConfigDisplay* GetPage() const;
  /// The page's window, null when a link is missing.
  [[nodiscard]] IZebConfigOwner* GetOwner() const;
  /// The owner's index set of `kind`, null when a link is missing.
  [[nodiscard]] ZebIndexSet* FindIndexSet(int32_t kind) const;

 public Q_SLOTS:
  void UpdateDSPLoadEstimates();
  void StateChanged();
  void ShowSetupDriveDialog(int16_t drive);
  void StateChangedAux();

 private:
  ZebSlot* slot_;
  bool statePending_ = false;
};

/// The card of type 0.
class ZebEmptyCard : public ZebCard {
  Q_OBJECT

 public:
  ZebEmptyCard(QWidget* parent, ZebSlot* slot) : ZebCard(parent, slot) {}
  [[nodiscard]] QString GetCardName() const override;
  [[nodiscard]] bool IsHidden() const override { return true; }
  [[nodiscard]] int32_t GetCardType() const override { return 0; }
  [[nodiscard]] int32_t GetCardKind() const override { return 0; }
  [[nodiscard]] QString GetChannelTitlePrefix() const override;
};

/// The base of every card with audio channels: it owns its rows and asks each of them.
class ZebChannelCard : public ZebCard {
  Q_OBJECT

 public:
  ZebChannelCard(QWidget* parent, ZebSlot* slot);
  ~ZebChannelCard() override;

  void AppendReportText(String& report) override;
  void AppendUsedByText(String& report, int32_t dsp) override;
  [[nodiscard]] int32_t SaveToMessage(Message& out, Message* sendSide) override;
  void RestoreFromMessage(const Message& in, bool resolveConflicts) override;
  void SetActive(bool active) override;
  void AppendExecuteOnCode(String& code) override;
  void CountChannels(int32_t& inputs, int32_t& remote) override;
  void ApplyExecuteOnCode(const String& code, uint32_t& cursor, bool propagate) override;
  void CheckStereoPairs(QString& report) override;
  [[nodiscard]] bool IsOutputRowDSP(int32_t dsp) override;
  void CollectExecuteOnDSPs(std::set<int32_t>& dsps) override;
  [[nodiscard]] int32_t GetDSPLoadEstimate(int32_t dsp) override;
  void AddDSPLoads(ZebLoadSums& sums) override;
  [[nodiscard]] int32_t GetMixPoints(int32_t dsp) override;
  void Renumber(int32_t counters[3], bool pass) override;
  [[nodiscard]] bool IsExecutingAwayFrom(int32_t dsp) override;
  [[nodiscard]] int32_t GetFirstUnnumberedKind() override;
  [[nodiscard]] bool IsExecuteOnMissing(const ZebIndexSet& dspIDs) override;
  void CountMeterPanels(int32_t counts[3]) override;
  void AssignFreeIndices() override;
  void ClearDuplicateIndices() override;

  /// True for the analog, digital and network audio cards.
  [[nodiscard]] virtual bool IsAudioInterface() const = 0;

  void AddRow(ZebChannelRow* row, int32_t inputOnCardBias);
  void ShowRowChannelViews(bool show);
  /// Makes every row a follower of every other: the rows share one execute-on choice.
  void LinkRows();
  /// Input rows into the first list, output rows into the second, last row first.
  void CollectRowsByKind(QList<ZebChannelRow*>& kind0Rows, QList<ZebChannelRow*>& kind1Rows);
  [[nodiscard]] const QList<ZebChannelRow*>& GetRows() const { return rows_; }

 private:
  QList<ZebChannelRow*> rows_;
};

}  // namespace msgkit
