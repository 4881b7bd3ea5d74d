// LoadBalanceDialog.h — a genetic search for a better assignment of rows to DSPs, run in
// short timer steps while the operator watches, ended by Accept or Cancel.
#pragma once

#include "windows/config/ZebChromosome.h"

#include <QDialog>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace msgkit {

class ZebConfigWindow;

/// Every candidate is tried on the live rows (stored only) and measured in the same step.
/// A configuration replaced under a run ends it first, applying nothing. GUI thread only.
class LoadBalanceDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int32_t kPopulationSize = 1024;
  static constexpr int32_t kPoolSize = 512;

  explicit LoadBalanceDialog(ZebConfigWindow* window);
  ~LoadBalanceDialog() override;

  /// Measures the starting assignment and starts a run with a fresh population.
  void Start();
  /// Ends a run without applying anything: the rows it tried on may be about to go.
  void AbortRun();
  [[nodiscard]] bool IsRunning() const { return running_; }

  /// The search's draws; seeded from the clock at each Start unless a seed is set.
  void SetRandomSeed(uint32_t seed);
  [[nodiscard]] const Chromosome& GetBaseline() const { return baseline_; }
  [[nodiscard]] const Chromosome& GetBest() const { return best_; }
  [[nodiscard]] int32_t GetGeneration() const { return generation_; }
  [[nodiscard]] int32_t GetLastImprovingGeneration() const { return lastImprovingGeneration_; }
  [[nodiscard]] QLabel* GetStatusLabel() const { return status_; }
  [[nodiscard]] QLabel* GetGenerationLabel() const { return generationLabel_; }
  [[nodiscard]] QLabel* GetFitnessChangeLabel() const { return fitnessChange_; }
  [[nodiscard]] QPushButton* GetAcceptButton() const { return accept_; }
  [[nodiscard]] QPushButton* GetCancelButton() const { return cancel_; }

 public Q_SLOTS:
  void DoLoadBalanceStep();

 private:
  void ResetProgress();
  void ScheduleStep(int32_t millis);
  /// Adds the next individuals of a new population, within one step's time slice.
  void SetUpPopulation();
  void StartGeneration();
  void Breed();
  void Finish();
  [[nodiscard]] Chromosome Try(const std::string& genes);
  [[nodiscard]] char RandomLetter();
  [[nodiscard]] int32_t Draw15();
  [[nodiscard]] size_t RandomIndex(size_t count);

  ZebConfigWindow* window_;
  QLabel* status_ = nullptr;
  QLabel* generationLabel_ = nullptr;
  QLabel* fitnessChange_ = nullptr;
  QPushButton* accept_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::vector<Chromosome> population_;
  std::vector<Chromosome> pool_;
  Chromosome baseline_;
  Chromosome best_;
  std::string currentGenes_;
  std::string alphabet_;
  std::mt19937 random_;
  uint32_t seed_ = 0;
  bool seedSet_ = false;
  int32_t generation_ = -1;
  int32_t breedingPosition_ = -1;
  int32_t lastImprovingGeneration_ = 0;
  bool stepScheduled_ = false;
  bool running_ = false;
};

}  // namespace msgkit
