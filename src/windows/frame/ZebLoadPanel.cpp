// ZebLoadPanel.cpp — the configuration window's resources panel.
#include "windows/frame/ZebLoadPanel.h"

#include "windows/frame/IZebConfigOwner.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebIndexSet.h"
#include "windows/frame/ZebLoadIndicator.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace msgkit {

// Shows bus and DSP loads as a column of bars that grows and shrinks with the DSPs in use. Both
// refresh methods gather channel counts and one load per claimed DSP ID, then hand them to
// SetLoads, which updates the widgets. Refresh asks the owner for each DSP's load, while
// RefreshFromPages lets the pages add theirs to a shared table. Existing bars are reused by
// position, so a bar may stand for another DSP after a refresh.
ZebLoadPanel::ZebLoadPanel(QWidget* parent) : QWidget(parent), box_(new QVBoxLayout(this)) {
  box_->setContentsMargins(2, 2, 2, 2);
  box_->setSpacing(2);
  primary_ = new ZebHSBLoadIndicator(this, kPrimaryHSBChannels, tr("Primary HSB Channels"));
  total_ = new ZebHSBLoadIndicator(this, kTotalHSBChannels, tr("Total HSB Channels"));
  box_->addWidget(primary_);
  box_->addWidget(total_);
}

void ZebLoadPanel::SetLoads(uint32_t primaryChannels, uint32_t otherChannels,
                            const std::vector<std::pair<int32_t, int32_t>>& dspLoads) {
  primary_->SetLoad(0, primaryChannels);
  total_->SetLoad(0, primaryChannels + otherChannels);
  const int32_t wanted = static_cast<int32_t>(dspLoads.size());
  for (int32_t k = 0; k < wanted; ++k) {
    if (k == dspBars_.size()) {
      // A count divisible by four means the last row is full, so the fifth bar opens the second
      // row.
      if (dspRows_.isEmpty() || dspBars_.size() % kBarsPerRow == 0) {
        auto* row = new QWidget(this);
        auto* rowBox = new QHBoxLayout(row);
        rowBox->setContentsMargins(2, 2, 2, 2);
        rowBox->setSpacing(2);
        box_->addWidget(row);
        // Qt leaves a child hidden when it is added to a parent that is already visible, so the
        // row and the bar are shown explicitly.
        row->show();
        dspRows_.append(row);
      }
      QWidget* row = dspRows_.last();
      auto* bar = new ZebDSPLoadIndicator(row);
      row->layout()->addWidget(bar);
      bar->show();
      dspBars_.append(bar);
    }
    const int32_t load = dspLoads[static_cast<size_t>(k)].second;
    // Negative loads are cut to 0 first, as the unsigned cast would turn them into huge values.
    dspBars_[k]->SetLoad(dspLoads[static_cast<size_t>(k)].first, load < 0 ? 0u : static_cast<uint32_t>(load));
  }
  while (dspBars_.size() > wanted) {
    delete dspBars_.takeLast();
    // The bar goes before its row, because a row deletes its child widgets and would leave a
    // dangling pointer in dspBars_. From five bars to four, the fifth is deleted and then the
    // second row.
    if (!dspRows_.isEmpty() && dspBars_.size() % kBarsPerRow == 0) delete dspRows_.takeLast();
  }
}

void ZebLoadPanel::Refresh(IZebConfigOwner& owner, const QList<ZebConfigDisplay*>& pages) {
  int32_t primaryChannels = 0;
  int32_t otherChannels = 0;
  for (ZebConfigDisplay* page : pages) page->CountChannels(primaryChannels, otherChannels);
  std::vector<std::pair<int32_t, int32_t>> loads;
  if (ZebIndexSet* dsps = owner.GetIndexSet(kIndexKindDSPIDs)) {
    for (int32_t dsp : dsps->GetClaimedIndices()) loads.emplace_back(dsp, owner.GetDSPLoad(dsp));
  }
  SetLoads(primaryChannels < 0 ? 0u : static_cast<uint32_t>(primaryChannels),
           otherChannels < 0 ? 0u : static_cast<uint32_t>(otherChannels), loads);
}

void ZebLoadPanel::RefreshFromPages(const ZebIndexSet& dspIDs, const QList<ZebConfigDisplay*>& pages) {
  dspIDs.GetClaimedIndices(dspIDs_);
  int32_t highest = -1;
  for (int32_t dsp : dspIDs_) highest = std::max(highest, dsp);
  // Has to run before the pages are walked, since loads on IDs beyond the table are dropped.
  // Claims on 3 and 0 need a table of four; with no claims highest stays -1 and the table is
  // empty.
  sums_.Reset(highest + 1);
  for (ZebConfigDisplay* page : pages) page->CollectLoads(sums_);
  dspLoads_.clear();
  for (int32_t dsp : dspIDs_) dspLoads_.emplace_back(dsp, sums_.GetDSPLoad(dsp));
  SetLoads(sums_.primaryChannels < 0 ? 0u : static_cast<uint32_t>(sums_.primaryChannels),
           sums_.otherChannels < 0 ? 0u : static_cast<uint32_t>(sums_.otherChannels), dspLoads_);
}

}  // namespace msgkit
