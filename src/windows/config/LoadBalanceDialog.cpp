// LoadBalanceDialog.cpp — set-up, selection, mutation and breeding of row assignments.
#include "windows/config/LoadBalanceDialog.h"

#include "msgkit/system/TimeUtility.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "windows/config/ZebConfigWindow.h"
#include "windows/config/ZebDelaysDialog.h"
#include "windows/frame/ZebEightChannelView.h"
#include "windows/frame/ZebIndexSet.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace msgkit {
namespace {

constexpr int32_t kEllipsisSymbol = 11;
// Idle means generations since the last improvement. Mutation starts at 16 idle generations with a
// rate of 0.0001 per gene and reaches 0.0015 at 30; at 31 the population is rebuilt from the best.
constexpr int32_t kIdleGenerationsBeforeMutation = 15;
constexpr int32_t kIdleGenerationsBeforeRestart = 30;
constexpr double kMutationRatePerIdleGeneration = 0.0001;
constexpr int32_t kCopyThreshold = 19656;  // of 32768: about 40% of pairs are copied
constexpr uint64_t kBreedingSliceMicros = 100000;
constexpr int32_t kFirstStepMillis = 100;
constexpr int32_t kNextStepMillis = 1;
constexpr int kTitleBarMarginPixels = 160;  // the window manager's icon and buttons

QLabel* MakeBalanceLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

}  // namespace

LoadBalanceDialog::LoadBalanceDialog(ZebConfigWindow* window) : QDialog(window), window_(window) {
  setModal(true);
  setWindowTitle(tr("Load Balance"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  status_ = new QLabel(this);
  status_->setAlignment(Qt::AlignCenter);
  layout->addWidget(status_);
  auto* grid = new QGridLayout();
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setSpacing(2);
  generationLabel_ = MakeBalanceLabel(QString(), this);
  fitnessChange_ = MakeBalanceLabel(QString(), this);
  grid->addWidget(MakeBalanceLabel(tr("Generation:"), this), 0, 0);
  grid->addWidget(generationLabel_, 0, 1);
  grid->addWidget(MakeBalanceLabel(tr("Fitness Change:"), this), 1, 0);
  grid->addWidget(fitnessChange_, 1, 1);
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(2, 2, 2, 2);
  buttons->setSpacing(2);
  accept_ = new QPushButton(tr("Accept"), this);
  cancel_ = new QPushButton(tr("Cancel"), this);
  buttons->addWidget(accept_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  // Wide enough for the title bar to show "Load Balance" whole, not only the buttons.
  setMinimumWidth(std::max(sizeHint().width(), fontMetrics().horizontalAdvance(windowTitle()) + kTitleBarMarginPixels));
  connect(accept_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // Any end of the dialog (a button, Escape, the close box) is applied at once.
  connect(this, &QDialog::finished, this, [this] {
    // AbortRun clears the flag before it rejects, and a step that found the dialog hidden has
    // already finished the run; in both cases nothing is applied here.
    if (running_) Finish();
  });
}

LoadBalanceDialog::~LoadBalanceDialog() = default;

// Takes effect at the next Start and stays set for later ones. Time slices end only between
// individuals or pairs, so timing does not change the order of the draws.
void LoadBalanceDialog::SetRandomSeed(uint32_t seed) {
  seed_ = seed;
  seedSet_ = true;
}

void LoadBalanceDialog::Start() {
  random_.seed(seedSet_ ? seed_
                        : static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  // Must come before the first Try, which overwrites the live rows: these genes are what Finish
  // puts back when the run is not accepted.
  baseline_ = MeasureChromosome(*window_);
  best_ = Chromosome();
  if (window_->HasRowsOnMissingDSPs()) baseline_.cost = kUnmeasuredCost;
  alphabet_.clear();
  if (ZebIndexSet* dsps = window_->GetIndexSet(kIndexKindDSPIDs)) {
    // One letter for each claimed DSP: 0 gives 'A', 3 gives 'D'. Random genes are drawn from these
    // letters alone, so a mutation cannot move a row to an unclaimed DSP while any is claimed.
    for (int32_t dsp : dsps->GetClaimedIndices()) alphabet_ += char('A' + std::clamp(dsp, 0, kMaxExecuteOnCode));
  }
  currentGenes_ = baseline_.genes.Cstr();
  population_.clear();
  pool_.clear();
  // Stays disabled until StartGeneration finds an assignment cheaper than the baseline.
  accept_->setEnabled(false);
  fitnessChange_->clear();
  ResetProgress();
  running_ = true;
  (void)ShowAndRaiseWindow(this);
  ScheduleStep(kFirstStepMillis);
}

// A step still pending in the timer finds running_ clear and returns without scheduling another.
void LoadBalanceDialog::AbortRun() {
  running_ = false;
  population_.clear();
  pool_.clear();
  if (isVisible()) reject();  // running_ is already clear: nothing is applied
}

// Generation -1 sends the next step to SetUpPopulation. best_ and baseline_ are kept, so after a
// restart only a candidate that beats the best so far counts as an improvement.
void LoadBalanceDialog::ResetProgress() {
  population_.clear();
  generation_ = -1;
  breedingPosition_ = -1;
  lastImprovingGeneration_ = 0;
  status_->setText(tr("Setting up") + GetSymbolText(kEllipsisSymbol, status_->fontMetrics()));
  generationLabel_->clear();
}

void LoadBalanceDialog::ScheduleStep(int32_t millis) {
  // At most one timer is pending. If a new run starts while a step of an aborted one is still due,
  // that step serves the new run.
  if (stepScheduled_) return;
  stepScheduled_ = true;
  QTimer::singleShot(millis, this, &LoadBalanceDialog::DoLoadBalanceStep);
}

// Does one piece of work per timer event and schedules the next, so Accept, Cancel and repaints
// are handled in between. generation_ and breedingPosition_ choose the piece: set up, restart,
// select, or breed.
void LoadBalanceDialog::DoLoadBalanceStep() {
  stepScheduled_ = false;
  if (!running_) return;
  if (!isVisible()) {
    Finish();
    return;
  }
  if (generation_ == -1) {
    SetUpPopulation();
  } else if (generation_ - lastImprovingGeneration_ > kIdleGenerationsBeforeRestart) {
    // The new population is varied from the best assignment instead of the one the run started
    // with.
    currentGenes_ = best_.genes.Cstr();
    ResetProgress();
  } else if (breedingPosition_ == -1) {
    StartGeneration();
  } else {
    Breed();
  }
  ScheduleStep(kNextStepMillis);
}

void LoadBalanceDialog::Finish() {
  running_ = false;
  // The live rows hold whatever was tried last, so both branches must write a whole assignment:
  // the best when accepted, the baseline otherwise.
  if (result() == QDialog::Accepted && best_.cost != kUnmeasuredCost) {
    window_->ApplyExecuteOnCodes(best_.genes, false);
    window_->ContentsChanged();
  } else {
    window_->ApplyExecuteOnCodes(baseline_.genes, false);
  }
  population_.clear();
  pool_.clear();
  if (ZebDelaysDialog* delays = window_->GetDelaysDialog(); delays != nullptr && delays->isVisible()) {
    delays->RecalculateDisplay();
  }
  window_->UpdateDSPLoadEstimates();
}

// Leaves the genes on the live rows; whoever needs a particular assignment there afterwards has to
// apply it again.
Chromosome LoadBalanceDialog::Try(const std::string& genes) {
  window_->ApplyExecuteOnCodes(String(genes.c_str()), true);
  Chromosome measured = MeasureChromosome(*window_);
  // A candidate keeping a row on an unclaimed DSP (an unmeasured start's own letters) is
  // no assignment to accept: it never becomes the best.
  if (window_->HasRowsOnMissingDSPs()) measured.cost = kUnmeasuredCost;
  return measured;
}

// Uniform over 0 to 32767, the scale that kCopyThreshold and the mutation chance below are written
// for.
int32_t LoadBalanceDialog::Draw15() { return static_cast<int32_t>(random_() & 0x7FFFu); }

size_t LoadBalanceDialog::RandomIndex(size_t count) {
  // For a count of 0 the upper bound count - 1 would wrap to the largest size_t. The 0 returned
  // instead is no valid index, so callers check for empty containers themselves.
  return count == 0 ? 0 : std::uniform_int_distribution<size_t>(0, count - 1)(random_);
}

char LoadBalanceDialog::RandomLetter() { return alphabet_.empty() ? 'A' : alphabet_[RandomIndex(alphabet_.size())]; }

void LoadBalanceDialog::SetUpPopulation() {
  // In slices like breeding: measuring a whole population at once holds the event loop
  // for a third of a second on 32 frames. ResetProgress empties the population.
  const uint64_t start = CurrentRunTimeMicros();
  population_.reserve(kPopulationSize);
  const size_t n = currentGenes_.size();
  std::vector<bool> taken(n);
  // The population's size is the place to resume at, so no separate counter is kept between steps.
  for (auto k = static_cast<int32_t>(population_.size());
       k < kPopulationSize && CurrentRunTimeMicros() - start < kBreedingSliceMicros; ++k) {
    std::string genes = currentGenes_;
    // Individual k gets a share k/1024 of its genes redrawn: with 64 genes, none for k = 0, 32 for
    // k = 512 and all 64 for k = 1023. The first individual is thus the unchanged start. A redrawn
    // gene may get its old letter again.
    const auto count = static_cast<size_t>(std::lround(double(n) * k / kPopulationSize));
    std::fill(taken.begin(), taken.end(), false);
    for (size_t drawn = 0; drawn < count; ++drawn) {
      // Draws again until the position is new. This ends because count is at most n, so a free
      // position is left for each draw.
      size_t position = RandomIndex(n);
      while (taken[position]) position = RandomIndex(n);
      taken[position] = true;
      genes[position] = RandomLetter();
    }
    population_.push_back(Try(genes));
  }
  if (population_.size() < size_t(kPopulationSize)) return;  // the next step goes on
  status_->setText(tr("Load Balancing") + GetSymbolText(kEllipsisSymbol, status_->fontMetrics()));
  generation_ = 0;
}

void LoadBalanceDialog::StartGeneration() {
  // The first in population order that beats the best, not necessarily the cheapest.
  const Chromosome* found = nullptr;
  // Walking backwards lets an earlier hit replace a later one: with a best of 100 and costs 90, 80
  // in that order, 90 is taken.
  for (auto it = population_.rbegin(); it != population_.rend(); ++it) {
    if (it->cost < best_.cost) found = &*it;
  }
  if (found != nullptr) {
    best_ = *found;
    lastImprovingGeneration_ = generation_;
    // A start that could not be measured gives nothing to compare with, so the first measured best
    // stands in for it. Its cost is set one higher so that Accept becomes available: a best of
    // 1000 against 1001 shows as "+0%".
    if (baseline_.cost == kUnmeasuredCost) {
      baseline_ = best_;
      baseline_.cost = best_.cost + 1;
    }
    accept_->setEnabled(best_.cost < baseline_.cost);
    // "+" means cheaper, so a baseline of 200 and a best of 150 show "+25%". A baseline of 0 would
    // divide by zero and shows 0%.
    const char* sign = best_.cost == baseline_.cost ? "" : (best_.cost < baseline_.cost ? "+" : "-");
    const double change =
        baseline_.cost == 0 ? 0.0
                            : std::fabs(double(baseline_.cost) - double(best_.cost)) / double(baseline_.cost) * 100.0;
    fitnessChange_->setText(QString::asprintf("%s%.0f%%", sign, change));
    // The rows still hold the last candidate tried; the best goes back on them so that the load
    // estimates and the delays window show it.
    window_->ApplyExecuteOnCodes(best_.genes, true);
    window_->UpdateDSPLoadEstimatesAux();
    if (ZebDelaysDialog* delays = window_->GetDelaysDialog(); delays != nullptr && delays->isVisible()) {
      delays->RecalculateDisplay();
    }
  }
  generationLabel_->setText(QStringLiteral("%1").arg(generation_));

  // Selection: the cheapest weighs most.
  pool_.clear();
  uint64_t high = 0;
  uint64_t low = UINT64_MAX;
  for (const Chromosome& individual : population_) {
    high = std::max<uint64_t>(high, individual.cost);
    low = std::min<uint64_t>(low, individual.cost);
  }
  std::vector<uint64_t> weights;
  weights.reserve(population_.size());
  uint64_t total = 0;
  for (const Chromosome& individual : population_) {
    // Mirrors the cost within the population's range: costs 100, 200 and 300 weigh 300, 200 and
    // 100, and even the costliest keeps a chance unless the lowest cost is 0.
    weights.push_back(high + low - individual.cost);
    total += weights.back();
  }
  // Only when all costs are 0. The distribution below needs a valid range; r is then 0, no weight
  // exceeds it, and the first individual is picked.
  if (total == 0) total = 1;
  for (int32_t picked = 0; picked < kPoolSize && !population_.empty(); ++picked) {
    uint64_t r = std::uniform_int_distribution<uint64_t>(0, total - 1)(random_);
    size_t choice = 0;
    // Roulette from the end: with weights 300, 200, 100 and r = 250, the last takes off 100, and
    // the remaining 150 falls within the middle one's 200. The same individual can be picked
    // several times.
    for (size_t i = population_.size(); i-- > 0;) {
      if (weights[i] > r) {
        choice = i;
        break;
      }
      r -= weights[i];
    }
    pool_.push_back(population_[choice]);
  }

  // Mutation, once the search has stood still for a while.
  const double rate = (generation_ - lastImprovingGeneration_ - kIdleGenerationsBeforeMutation) * kMutationRatePerIdleGeneration;
  const size_t geneCount = pool_.empty() ? 0 : pool_.front().genes.Length();
  if (rate > 0 && geneCount > 0) {
    // The number of mutations over the whole pool: at 16 idle generations, 512 individuals of 64
    // genes give 3.28, so 3 are made.
    const double expected = rate * double(pool_.size()) * double(geneCount);
    int64_t mutations = 0;
    if (expected >= 1) {
      mutations = static_cast<int64_t>(std::floor(expected + 0.5));
    } else {
      // Below one, the expectation becomes a chance: 0.41 gives one mutation in about 41% of the
      // generations.
      mutations = Draw15() < static_cast<int32_t>(expected * 32767) ? 1 : 0;
    }
    for (int64_t m = 0; m < mutations; ++m) {
      Chromosome& individual = pool_[RandomIndex(pool_.size())];
      std::string genes = individual.genes.Cstr();
      if (genes.empty()) continue;
      genes[RandomIndex(genes.size())] = RandomLetter();
      // A changed gene makes the stored cost stale, so the individual is measured again and
      // replaced in its place in the pool.
      individual = Try(genes);
    }
  }
  // The pool holds copies, so the old generation can go. Position 0 sends the next steps to Breed,
  // which refills the population.
  population_.clear();
  breedingPosition_ = 0;
}

void LoadBalanceDialog::Breed() {
  const uint64_t start = CurrentRunTimeMicros();
  const size_t geneCount = pool_.empty() ? 0 : pool_.front().genes.Length();
  while (breedingPosition_ < kPopulationSize && !pool_.empty() &&
         CurrentRunTimeMicros() - start < kBreedingSliceMicros) {
    // Both parents are drawn independently and may be the same individual. The references stay
    // valid because breeding adds to population_ and leaves pool_ alone.
    const Chromosome& a = pool_[RandomIndex(pool_.size())];
    const Chromosome& b = pool_[RandomIndex(pool_.size())];
    if (geneCount < 2 || Draw15() >= kCopyThreshold) {
      // Copied parents keep their known cost, which saves applying and measuring them again.
      population_.push_back(a);
      population_.push_back(b);
    } else {
      const std::string genesA = a.genes.Cstr();
      const std::string genesB = b.genes.Cstr();
      std::string child0 = genesB;
      for (size_t i = std::min(genesA.size(), child0.size()); i-- > 0;) {
        // Each gene comes from either parent with equal chance. With A = "AAAA" and B = "BBBB",
        // odd, even, even, odd draws give "ABBA". The second child has draws of its own, so it is
        // not the first one's complement.
        if ((Draw15() & 1) != 0) child0[i] = genesA[i];
      }
      std::string child1 = genesA;
      for (size_t i = std::min(genesB.size(), child1.size()); i-- > 0;) {
        if ((Draw15() & 1) != 0) child1[i] = genesB[i];
      }
      population_.push_back(Try(child0));
      population_.push_back(Try(child1));
    }
    breedingPosition_ += 2;
  }
  // An empty pool ends the generation too, otherwise the position would never advance. Position -1
  // makes the next step select again, or restart after too many idle generations.
  if (breedingPosition_ >= kPopulationSize || pool_.empty()) {
    ++generation_;
    breedingPosition_ = -1;
  }
}

}  // namespace msgkit
