// ZebLoadIndicator.h — the resource bars of the configuration window: DSP load and high-speed bus channels.
#pragma once

#include <QLabel>

#include <cstdint>

namespace msgkit {

/// A label that paints a fill of value / capacity behind its text: red above the
/// threshold, yellow from full, green while loaded, white when empty; the unfilled
/// part takes a light tint of the bar colour (black in the dark scheme).
class ZebLoadIndicator : public QLabel {
  Q_OBJECT

 public:
  ZebLoadIndicator(QWidget* parent, uint32_t capacity, float threshold);

  /// Stores index, value and fraction, then updates the text.
  void SetLoad(int32_t index, uint32_t value);
  [[nodiscard]] int32_t GetIndex() const { return index_; }
  [[nodiscard]] uint32_t GetValue() const { return value_; }
  [[nodiscard]] float GetFraction() const { return fraction_; }
  [[nodiscard]] uint32_t GetCapacity() const { return capacity_; }

  /// The bar colour for `fraction` against `threshold` (light scheme).
  [[nodiscard]] static QColor GetBarColor(float fraction, float threshold);
  /// Each component c becomes 255 - (255 - c) x 0.2.
  [[nodiscard]] static QColor GetTintColor(const QColor& bar);

  virtual void UpdateText() = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  /// QLabel's height, and the sample text's width plus 10.
  [[nodiscard]] QSize SampleSizeHint(const QString& sample) const;
  /// Whether `text` fits the label with the margin the bars keep.
  [[nodiscard]] bool Fits(const QString& text) const;

 private:
  int32_t index_ = -1;
  uint32_t value_ = 0;
  float fraction_ = 0.0f;
  uint32_t capacity_;
  float threshold_;
};

/// One DSP's estimated load: capacity 20000 units, red above 1.1; index is the DSP ID.
class ZebDSPLoadIndicator : public ZebLoadIndicator {
  Q_OBJECT

 public:
  static constexpr uint32_t kCapacityUnits = 20000;

  explicit ZebDSPLoadIndicator(QWidget* parent);
  void UpdateText() override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;
};

/// Channels carried over the frames' high-speed bus, against `capacity`, red above full.
class ZebHSBLoadIndicator : public ZebLoadIndicator {
  Q_OBJECT

 public:
  ZebHSBLoadIndicator(QWidget* parent, uint32_t capacity, const QString& caption);
  void UpdateText() override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 private:
  QString caption_;
};

}  // namespace msgkit
