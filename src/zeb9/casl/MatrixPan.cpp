// MatrixPan.cpp — the panning matrix of inputs × aux pairs: one row of pan ramps per input.
#include "zeb9/casl/MatrixPan.h"

#include <new>

namespace msgkit::engine {

// Spreads the pan ramps over one PanBank per input and forwards calls to those rows. Create either
// builds every row or returns null, so the loops dereference rows without testing them. Calls for
// one crosspoint go through Row, which checks the input and leaves the output index to the bank.
std::unique_ptr<MatrixPan> MatrixPan::Create(int32_t inputs, int32_t outputs) {
  if (inputs < 0 || outputs < 0 || !StoreAllocationAllowed()) return nullptr;
  std::unique_ptr<MatrixPan> matrix(new (std::nothrow) MatrixPan());
  if (!matrix) return nullptr;
  matrix->inputs_ = inputs;
  matrix->outputs_ = outputs;
  // An empty matrix is a valid result, unlike null, and still reports its dimensions.
  if (outputs == 0 || inputs == 0) return matrix;
  matrix->rows_.reset(new (std::nothrow) std::unique_ptr<PanBank>[inputs]);
  if (!matrix->rows_) return nullptr;
  for (int32_t i = 0; i < inputs; ++i) {
    matrix->rows_[i] = PanBank::Create(outputs);
    if (!matrix->rows_[i]) return nullptr;
  }
  return matrix;
}

void MatrixPan::SetPoint(int32_t input, int32_t output, float position) {
  if (PanBank* row = Row(input)) row->SetImmediate(output, position);
}

void MatrixPan::RampPoint(int32_t input, int32_t output, float position, int32_t delay, int32_t time,
                          int32_t rampId) {
  if (PanBank* row = Row(input)) row->SetRamped(output, position, delay, time, rampId);
}

bool MatrixPan::GetPoint(int32_t input, int32_t output, float* outPosition) const {
  const PanBank* row = Row(input);
  return row != nullptr && row->Read(output, outPosition);
}

void MatrixPan::SetInput(int32_t input, float position) {
  if (PanBank* row = Row(input)) row->SetAll(position);
}

void MatrixPan::AdvanceRamps(int32_t ticks) {
  // An empty matrix may have inputs but no rows, hence the test of rows_ in this and the following
  // loops.
  for (int32_t i = 0; rows_ && i < inputs_; ++i) rows_[i]->Advance(ticks);
}

bool MatrixPan::AnyRampActive() const {
  for (int32_t i = 0; rows_ && i < inputs_; ++i) {
    if (rows_[i]->ActiveCount() > 0) return true;
  }
  return false;
}

void MatrixPan::FinishRamps(int32_t rampId) {
  for (int32_t i = 0; rows_ && i < inputs_; ++i) rows_[i]->CompleteOwner(rampId);
}

void MatrixPan::CancelRamps(int32_t rampId) {
  for (int32_t i = 0; rows_ && i < inputs_; ++i) rows_[i]->FreezeOwner(rampId);
}

void MatrixPan::Gains(int32_t input, int32_t output, float* outLeft, float* outRight) const {
  const PanBank* row = Row(input);
  // A missing row and a missing ramp both end as null here and give the same default gains.
  const PanRamp* pan = row != nullptr ? row->At(output) : nullptr;
  *outLeft = pan != nullptr ? pan->left : 1.0f;
  *outRight = pan != nullptr ? pan->right : 0.0f;
}

}  // namespace msgkit::engine
