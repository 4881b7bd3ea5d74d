// NetPerformanceGraph.h — a strip graph of packet-loss fractions, newest at the right.
#pragma once

#include <QWidget>

#include <deque>

namespace msgkit {

/// One red line per stored value (0 no loss to 1 all lost), newest at the right edge;
/// keeps at most as many values as the widget is wide. Any loss above 0 shows at least
/// one pixel. GUI thread only.
class NetPerformanceGraph : public QWidget {
  Q_OBJECT

 public:
  explicit NetPerformanceGraph(QWidget* parent = nullptr);

  void AddValue(float lossFraction);
  void Clear();
  [[nodiscard]] size_t GetNumValues() const { return values_.size(); }
  /// The line top for `fraction` on a graph of height `height`.
  [[nodiscard]] static int LineTop(float fraction, int height);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::deque<float> values_;
};

}  // namespace msgkit
