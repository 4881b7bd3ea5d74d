// AxisLabelsWidget.h — scale labels in a strip beside a widget that says where they go.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <utility>
#include <vector>

namespace msgkit {

/// Implemented by a widget with scale labels. Axis 0 runs along x; every other axis
/// number names a vertical axis.
class ILabelInfoProvider {
 public:
  explicit ILabelInfoProvider(QWidget* widget) : providerWidget_(widget) {}
  ILabelInfoProvider(const ILabelInfoProvider&) = delete;
  ILabelInfoProvider& operator=(const ILabelInfoProvider&) = delete;
  virtual ~ILabelInfoProvider() = default;

  /// Label `index` of `axis` for an axis `length` pixels long, its position in the
  /// provider widget's coordinates: 0, or non-zero when there is no such label.
  [[nodiscard]] virtual int32_t GetLabelInfoImpl(int32_t axis, int32_t index, int32_t length, QString& text,
                                                 int32_t& position) const = 0;
  /// The same with the position in `reference`'s coordinates: 0 or -1.
  [[nodiscard]] int32_t GetLabelInfo(const QWidget* reference, int32_t axis, int32_t index, int32_t length,
                                     QString& text, int32_t& position) const;

 private:
  QWidget* providerWidget_;
};

/// Lays a provider's labels out centred on their positions, dropping any label that
/// would overlap the one drawn before it.
class AxisLabelsWidget : public QWidget {
  Q_OBJECT

 public:
  /// Margin widgets (may be null) are stacked with the measured one: their extents along
  /// the axis, while visible, are taken off the length asked of the provider.
  AxisLabelsWidget(const ILabelInfoProvider* provider, bool horizontal, int32_t axis, QWidget* parent,
                   QWidget* startMargin = nullptr, QWidget* endMargin = nullptr);

  void SetLabelProvider(const ILabelInfoProvider* provider);
  /// Replaces the margin widgets given at construction (null: none).
  void SetMargins(QWidget* startMargin, QWidget* endMargin) {
    startMargin_ = startMargin;
    endMargin_ = endMargin;
    update();
  }
  /// The widest label text in pixels, measured once per provider.
  [[nodiscard]] int32_t GetWidestLabel() const;

  /// Where paintEvent draws each label now, in order, with its text.
  [[nodiscard]] std::vector<std::pair<QRect, QString>> ComputeLabelRects() const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

 Q_SIGNALS:
  void Clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  [[nodiscard]] int32_t AxisLength() const;

  const ILabelInfoProvider* provider_;
  bool horizontal_;
  int32_t axis_;
  Qt::Alignment alignment_ = Qt::AlignCenter;
  int32_t spacing_ = 1;
  mutable int32_t widestLabel_ = -1;
  QWidget* startMargin_;
  QWidget* endMargin_;
};

}  // namespace msgkit
