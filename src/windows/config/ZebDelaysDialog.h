// ZebDelaysDialog.h — the signal delay from every input row to every output row of the
// configuration, as a coloured table and as report text.
#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <random>

class QTableWidget;
class QTableWidgetItem;

namespace msgkit {

class String;
class ZebChannelRow;
class ZebConfigWindow;

/// One line per input row, one column per output row, each cell the delay in milliseconds;
/// equal delays share one light background. Row pointers live only inside one call: a
/// frame removed while the dialog is shown leaves nothing stale. GUI thread only.
class ZebDelaysDialog : public QWidget {
  Q_OBJECT

 public:
  ZebDelaysDialog(ZebConfigWindow* window, QWidget* parent, Qt::WindowFlags flags);
  ~ZebDelaysDialog() override;

  /// Appends the text table of the configuration as it now stands.
  void AppendDelaysTable(String& report);
  /// The delay from input row `in` to output row `out`, in milliseconds.
  [[nodiscard]] float ComputeDelay(ZebChannelRow* in, ZebChannelRow* out) const;
  /// "I"/"O", the frame ("M," off the frames), the slot and the row letter: "I2,Ab".
  [[nodiscard]] static QString GetRowLabel(ZebChannelRow* row);

  [[nodiscard]] QTableWidget* GetTable() const { return table_; }
  [[nodiscard]] bool IsRecalculationPending() const { return recalculationPending_; }
  /// Draws the cell colours; seeded from the clock, reseed for a repeatable draw.
  [[nodiscard]] std::mt19937& GetRandomGenerator() { return random_; }
  /// How many times a recalculation changed a cell and so resized the columns.
  [[nodiscard]] int32_t GetResizeCount() const { return resizeCount_; }

 public Q_SLOTS:
  void RequestRecalculateDisplay();
  void RecalculateDisplay();

 private:
  struct Rows {
    QList<ZebChannelRow*> inputs;
    QList<ZebChannelRow*> outputs;
  };
  /// Refills the DSP table and returns the sorted rows, valid until control returns.
  [[nodiscard]] Rows CollectRows();
  void ColourItem(QTableWidgetItem* item);

  ZebConfigWindow* window_;
  QTableWidget* table_ = nullptr;
  std::map<int32_t, int32_t> dspFrames_;  // DSP ID -> frame index of its processing card
  QHash<QString, QColor> colours_;        // by cell text, for the dialog's lifetime
  std::mt19937 random_;
  int32_t resizeCount_ = 0;
  bool recalculationPending_ = false;
};

}  // namespace msgkit
