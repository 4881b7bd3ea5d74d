// ZebSlot.h — the place on a page where one card sits: a titled box with a type chooser.
#pragma once

#include <QGroupBox>
#include <QList>
#include <QString>

#include <cstdint>
#include <set>
#include <vector>

namespace msgkit {

struct ZebLoadSums;
class Message;
class OrvQuickComboBox;
class String;
class ZebCard;
class ZebChannelRow;
class ZebConfigDisplay;
class ZebIndexSet;

class ZebSlot : public QGroupBox {
  Q_OBJECT

 public:
  ZebSlot(QWidget* parent, ZebConfigDisplay* page, const QString* pageName, QString label, int32_t index);
  ~ZebSlot() override;

  virtual void AppendReportText(String& report);
  virtual void AppendUsedByText(String& report, int32_t dsp);
  virtual void UpdateAvailableCardTypes() {}
  [[nodiscard]] virtual QString GetSlotText() const;

  [[nodiscard]] QString GetPageName() const;
  [[nodiscard]] ZebConfigDisplay* GetPage() const { return page_; }
  [[nodiscard]] ZebCard* GetCard() const { return card_; }
  [[nodiscard]] int32_t GetIndex() const { return index_; }
  void SetIndex(int32_t index) { index_ = index; }
  [[nodiscard]] bool IsChangingCard() const { return changing_; }
  [[nodiscard]] OrvQuickComboBox* GetTypeChooser() const { return chooser_; }
  [[nodiscard]] int32_t GetNumEntries() const { return int32_t(entries_.size()); }

  void SetActive(bool active);
  void SelectCardTypeIndex(int32_t entry);
  void SelectCardType(int32_t type);
  [[nodiscard]] int32_t AddCardPrototype(int32_t type, const QString& label);
  [[nodiscard]] int32_t AddCardType(int32_t type);
  /// -1 when there is no such entry.
  [[nodiscard]] int32_t GetCardTypeAt(int32_t entry) const;
  void SetCard(ZebCard* card);

  [[nodiscard]] int32_t SaveToMessage(Message& slotEntry, Message* sendSide);
  void RestoreFromMessage(const Message& slotEntry, bool resolveConflicts);
  void ValidateSlot(QString& report, bool& unassignedReported, bool& missingDSPReported, bool& diagnosticPresent,
                    int32_t meterCounts[3]);

  void AppendExecuteOnCode(String& code);
  void ApplyExecuteOnCode(const String& code, uint32_t& cursor, bool propagate);
  void CountChannels(int32_t& inputs, int32_t& remote);
  [[nodiscard]] bool IsOutputRowDSP(int32_t dsp);
  void CollectExecuteOnDSPs(std::set<int32_t>& dsps);
  [[nodiscard]] int32_t GetDSPLoadEstimate(int32_t dsp);
  void AddDSPLoads(ZebLoadSums& sums);
  [[nodiscard]] int32_t GetMixPoints(int32_t dsp);
  void CollectRowsByKind(QList<ZebChannelRow*>& kind0Rows, QList<ZebChannelRow*>& kind1Rows);
  [[nodiscard]] bool IsExecuteOnMissing();
  /// The DSP ID of a processing module card, -1 for any other card or none.
  [[nodiscard]] int32_t GetProcessingCardDSPID();
  /// A negative filter renumbers every card, a positive one cards of that kind, 0 every
  /// card but controllers, room acoustics and loopback.
  void Renumber(int32_t counters[3], bool pass, int32_t kindFilter);

 Q_SIGNALS:
  void CardTypeChanged();

 public Q_SLOTS:
  void UpdateDSPLoadEstimates();
  void CardStateChanged(msgkit::ZebCard* card);
  void RequestDelayedContentsChangedSet();
  virtual void CardTypeChanged(int entry);

 protected:
  /// Draws the entry normally or in the disabled text colour; it stays pickable.
  void SetEntryAvailable(int32_t entry, bool available);

 private:
  ZebConfigDisplay* page_;
  ZebCard* card_ = nullptr;
  OrvQuickComboBox* chooser_ = nullptr;
  std::vector<int32_t> entries_;  // entry index -> card type
  int32_t index_;
  bool active_ = false;
  bool changing_ = false;
};

/// Slots A, B and C of a frame.
class ZebAudioSlot : public ZebSlot {
  Q_OBJECT

 public:
  ZebAudioSlot(QWidget* parent, ZebConfigDisplay* page, const QString* pageName, int32_t index);
  void AppendReportText(String& report) override;
  void UpdateAvailableCardTypes() override;
  [[nodiscard]] QString GetSlotText() const override;
};

/// The processing slot "Slot 0".
class ZebDSPSlot : public ZebSlot {
  Q_OBJECT

 public:
  ZebDSPSlot(QWidget* parent, ZebConfigDisplay* page, const QString* pageName);
  void AppendReportText(String& report) override;
};

/// Hardware slots 1-4.
class ZebHardwareSlot : public ZebSlot {
  Q_OBJECT

 public:
  ZebHardwareSlot(QWidget* parent, ZebConfigDisplay* page, const QString* pageName, int32_t index);
  void AppendReportText(String& report) override;
  void UpdateAvailableCardTypes() override;
  [[nodiscard]] bool OffersThirtyTwoTracks() const { return thirtyTwoTracks_; }

 private:
  [[nodiscard]] int32_t CountCardsOfKind(int32_t kind) const;
  void LimitKind(int32_t kindA, int32_t limit, int32_t firstEntry, int32_t lastEntry, int32_t kindB);

  bool thirtyTwoTracks_ = false;
};

/// The comm/sync slot "Slot X".
class ZebSNCSlot : public ZebSlot {
  Q_OBJECT

 public:
  ZebSNCSlot(QWidget* parent, ZebConfigDisplay* page, const QString* pageName);
  void AppendReportText(String& report) override;
};

/// An extension slot of the system extensions page.
class ZebSystemPluginSlot : public ZebSlot {
  Q_OBJECT

 public:
  ZebSystemPluginSlot(QWidget* parent, ZebConfigDisplay* page, const QString* pageName, int32_t index);
  void AppendReportText(String& report) override;
  void CardTypeChanged(int entry) override;

  /// Whether diagnostic extensions are offered (process-wide, set once by Shift+Ctrl).
  [[nodiscard]] static bool AreDiagnosticsEnabled();
  /// For tests: forgets the process-wide flag.
  static void ResetDiagnosticsEnabled();
};

}  // namespace msgkit
