// ZebPlugInConfigList.h — the processing a row's channels get (EQ, delay, dynamics, meters):
// its check items, the "plugins" message, the flag word and the DSP load it costs.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class QCheckBox;

namespace msgkit {

class Message;
class OrvLineEdit;
class OrvQuickComboBox;
class String;
class ZebEightChannelView;

/// Plug-in bits of a row's flag word.
constexpr int32_t kPlugInDelay = 0x1;
constexpr int32_t kPlugInDynamics = 0x2;
constexpr int32_t kPlugInEQ = 0x4;
constexpr int32_t kPlugInMeters = 0x100;
/// Set in the flag word when dynamics run a compressor type other than "Original".
constexpr int32_t kPlugInNewCompressor = 0x200;
constexpr int32_t kMaxDelayMS = 1360;

/// Owned by its row, GUI thread only. Loading never fails: absent fields take the defaults.
class ZebPlugInConfigList : public QWidget {
  Q_OBJECT

 public:
  ZebPlugInConfigList(QWidget* parent, ZebEightChannelView* row, int32_t plugInFlags, int32_t defaultOnMask);

  [[nodiscard]] virtual int32_t SaveToMessage(Message& out);
  virtual void RestoreFromMessage(const Message& in);
  virtual void AppendReportText(String& report);

  /// The bits of the checked items, plus 0x200 for dynamics with a newer compressor type.
  [[nodiscard]] int32_t GetFlags() const;
  /// 0 without the EQ box.
  [[nodiscard]] int32_t GetNumEQs() const;
  /// 2 for "Type 2 (Dual)", 1 for the others, 0 without the box.
  [[nodiscard]] int32_t GetCompType() const;
  /// The delay field's number; 0 without the field, and 0 while its item is off unless
  /// `evenIfDisabled`.
  [[nodiscard]] int32_t GetDelayMS(bool evenIfDisabled) const;
  [[nodiscard]] int32_t GetCompTypeIndex() const;
  void SetCompTypeIndex(int32_t index);
  /// The first item named `name` (exact) is checked or not; other names change nothing.
  void SetItemChecked(const QString& name, bool on);
  [[nodiscard]] bool IsItemChecked(const QString& name) const;
  /// Load units of the checked plug-ins on an input or an output row.
  [[nodiscard]] int32_t GetPluginLoad(bool outputRow) const;
  [[nodiscard]] OrvLineEdit* GetDelayField() const { return delayField_; }
  [[nodiscard]] OrvQuickComboBox* GetEQBox() const { return eqBox_; }
  [[nodiscard]] OrvQuickComboBox* GetCompTypeBox() const { return compBox_; }
  [[nodiscard]] QCheckBox* GetCheckBox(const QString& name) const;

 Q_SIGNALS:
  void PluginsEnabledChanged();

 public Q_SLOTS:
  void SetNumSelectedEQs(int count);
  void SetDelayMS(int milliseconds);
  void UpdateDSPLoadEstimates();
  void SetDelayMS();
  void UpdatePluginEntries();
  void StateChanged();

 private:
  struct Item {
    QString name;
    QCheckBox* box;
    int32_t bit;
    QWidget* extra;
  };
  void AddItem(const QString& label, const QString& name, int32_t bit, QWidget* extra);

  ZebEightChannelView* row_;
  std::vector<Item> items_;
  OrvQuickComboBox* eqBox_ = nullptr;
  OrvLineEdit* delayField_ = nullptr;
  OrvQuickComboBox* compBox_ = nullptr;
  int32_t defaultOnMask_;
};

}  // namespace msgkit
