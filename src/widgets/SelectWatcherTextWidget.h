// SelectWatcherTextWidget.h — a text cell whose background follows the select state of two channels.
#pragma once

#include "widgets/OrvSelectWatcher.h"
#include "widgets/OrvTextWidget.h"

#include <cstdint>

namespace msgkit {

/// A text cell that darkens when a watched channel is selected and lightens when
/// selection mode is on and it is not (either watcher unselected wins). The watchers run
/// on their own gateway and stop watching while the cell is hidden. GUI thread only.
class SelectWatcherTextWidget : public OrvTextWidget, public ISelectWatcher {
  Q_OBJECT

 public:
  SelectWatcherTextWidget(IControlPointValueUpdateGateway* gateway, IControlPointValueUpdateGateway* watcherGateway,
                          IPageController* pageSource, QWidget* parent);

  [[nodiscard]] OrvSelectWatcher& GetFirstWatcher() { return firstWatcher_; }
  [[nodiscard]] OrvSelectWatcher& GetSecondWatcher() { return secondWatcher_; }
  /// 2 when either watcher is 2, else 1 when either is 1, else 0.
  [[nodiscard]] int32_t GetCombinedSelectState() const;
  [[nodiscard]] QColor AdjustColorForSelectState(const QColor& color) const;

  void SelectStateChanged() override { update(); }
  void GetColors(QColor& fill, QColor& background) const override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  ProxySelectWatcher firstWatcher_;
  ProxySelectWatcher secondWatcher_;
};

}  // namespace msgkit
