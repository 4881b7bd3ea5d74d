// SignalTraceDialog.h — the window listing the inputs, auxes, buses and outputs on one channel's signal path.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IControlPointValueSubscriber.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QString>

#include <cstdint>

class QGridLayout;
class QLabel;

namespace msgkit {

class OrvPageView;

/// Rows in display order: Aux, Input, Bus, Output.
constexpr int32_t kNumSignalTraceRows = 4;

/// "Aux", "Input", "Bus", "Output" (plural "Auxes" …); any other row "Unknown(s)".
[[nodiscard]] QString GetChannelKindName(int32_t row, bool plural);
/// The row of a path entry's letter ('A', 'I', 'B', 'O'); 4 for any other.
[[nodiscard]] int32_t GetChannelKindRow(char letter);

/// Subscribes the channel's active channel set, (kind, Active, Channel, Set, n), while
/// shown and lays its text ("I5;A1-4;O1,3") out one row per kind, the channel's own kind
/// bold on the highlight colour. A value that is no string empties every row. Deletes
/// itself when closed. GUI thread only.
class SignalTraceDialog : public QFrame, public IControlPointValueSubscriber {
  Q_OBJECT

 public:
  SignalTraceDialog(const QColor& background, IControlPointValueUpdateGateway* gateway,
                    const ControlPointAddress& address, QWidget* parent);
  ~SignalTraceDialog() override;

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

  [[nodiscard]] const ControlPointAddress& GetAddress() const { return address_; }
  [[nodiscard]] QLabel* GetCaption(int32_t row) const { return labels_[row & 3][0]; }
  [[nodiscard]] QLabel* GetValue(int32_t row) const { return labels_[row & 3][1]; }
  [[nodiscard]] QWidget* GetCell(int32_t row, int32_t column) const { return cells_[row & 3][column % 3]; }

  /// Makes page views open this dialog from "Show Signal Path".
  static void InstallAsSignalPathOpener();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  ControlPointAddress address_;
  QFont normalFont_;
  QFont boldFont_;
  QWidget* cells_[kNumSignalTraceRows][3] = {};
  QLabel* labels_[kNumSignalTraceRows][2] = {};
  bool subscribed_ = false;
};

}  // namespace msgkit
