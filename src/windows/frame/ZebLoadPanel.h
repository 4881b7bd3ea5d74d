// ZebLoadPanel.h — the configuration window's resources panel: the two bus bars and rows of four DSP bars.
#pragma once

#include "windows/frame/ZebLoadSums.h"

#include <QList>
#include <QWidget>

#include <cstdint>
#include <utility>
#include <vector>

class QVBoxLayout;

namespace msgkit {

class IZebConfigOwner;
class ZebConfigDisplay;
class ZebDSPLoadIndicator;
class ZebHSBLoadIndicator;
class ZebIndexSet;

class ZebLoadPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr uint32_t kPrimaryHSBChannels = 280;
  static constexpr uint32_t kTotalHSBChannels = 400;
  static constexpr int32_t kBarsPerRow = 4;

  explicit ZebLoadPanel(QWidget* parent);

  /// Sets the bus bars and one DSP bar per (DSP ID, load units) entry, in the given
  /// order: bars fill rows of four from the top; surplus bars and emptied rows go.
  void SetLoads(uint32_t primaryChannels, uint32_t otherChannels,
                const std::vector<std::pair<int32_t, int32_t>>& dspLoads);
  /// SetLoads from the pages' channel counts and the owner's DSP IDs (ascending) with their loads.
  void Refresh(IZebConfigOwner& owner, const QList<ZebConfigDisplay*>& pages);
  /// The same loads as Refresh for an owner whose loads are the pages' sums, from one walk
  /// over the pages into reused tables: no per-DSP walk and, once grown, no allocation.
  void RefreshFromPages(const ZebIndexSet& dspIDs, const QList<ZebConfigDisplay*>& pages);

  [[nodiscard]] ZebHSBLoadIndicator* GetPrimaryBar() const { return primary_; }
  [[nodiscard]] ZebHSBLoadIndicator* GetTotalBar() const { return total_; }
  [[nodiscard]] const QList<ZebDSPLoadIndicator*>& GetDSPBars() const { return dspBars_; }
  [[nodiscard]] const QList<QWidget*>& GetDSPRows() const { return dspRows_; }

 private:
  QVBoxLayout* box_;
  ZebHSBLoadIndicator* primary_;
  ZebHSBLoadIndicator* total_;
  QList<QWidget*> dspRows_;
  QList<ZebDSPLoadIndicator*> dspBars_;
  ZebLoadSums sums_;
  std::vector<int32_t> dspIDs_;
  std::vector<std::pair<int32_t, int32_t>> dspLoads_;
};

}  // namespace msgkit
