// ZebConfigValidation.cpp — the problems a configuration is checked for before it is sent.
#include "windows/frame/ZebConfigValidation.h"

#include "windows/frame/IZebConfigOwner.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebIndexSet.h"
#include "windows/frame/ZebLoadPanel.h"

#include <QCoreApplication>

namespace msgkit {

namespace {

QString ValidationTr(const char* text) { return QCoreApplication::translate("ZebConfigWindow", text); }

// A missing index set counts as having no claims, and so does a highest claimed index below 0.
bool ValidationHasClaims(IZebConfigOwner& owner, int32_t kind) {
  const ZebIndexSet* set = owner.GetIndexSet(kind);
  return set != nullptr && set->GetMaxClaimedIndex() >= 0;
}

}  // namespace

QString CollectConfigurationProblems(IZebConfigOwner& owner, const QList<ZebConfigDisplay*>& pages) {
  QString lines;
  if (!ValidationHasClaims(owner, kIndexKindInputs)) lines += ValidationTr("There are no input channels configured for this system!\n");
  // One of the two kinds is enough: a system with auxes but no outputs gets no line here.
  if (!ValidationHasClaims(owner, kIndexKindOutputs) && !ValidationHasClaims(owner, kIndexKindAuxes)) {
    lines += ValidationTr("There are no output or aux channels configured for this system!\n");
  }
  for (ZebConfigDisplay* page : pages) page->ValidatePage(lines);
  for (int32_t kind = 0; kind < kNumIndexKinds; ++kind) {
    const ZebIndexSet* set = owner.GetIndexSet(kind);
    if (set == nullptr) continue;
    QString repeated;
    const int32_t last = set->GetMaxClaimedIndex();
    // Indices count from 0 but are shown from 1: if 0 and 3 are each claimed twice, the line names
    // "1,4".
    for (int32_t i = 0; i <= last; ++i) {
      if (set->GetClaimCount(i) < 2) continue;
      if (!repeated.isEmpty()) repeated += QLatin1Char(',');
      repeated += QString::number(i + 1);
    }
    if (!repeated.isEmpty()) {
      // Passing both values in one arg call fills them in a single pass, so a percent sequence
      // inside the kind's name is not replaced by the number list.
      lines += ValidationTr("%1 #%2 are used more than once.\n").arg(owner.GetIndexKindName(kind), repeated);
    }
  }
  int32_t primary = 0;
  int32_t other = 0;
  // Each page adds to the same two sums, so they must start at zero and be compared only after the
  // last page.
  for (ZebConfigDisplay* page : pages) page->CountChannels(primary, other);
  // Widening before the addition keeps the sum of two large counts from overflowing.
  const int64_t total = int64_t{primary} + other;
  // Reaching the limit exactly is accepted; the first channel above it produces the line. Both
  // limits are tested on their own, so one configuration can get both lines.
  if (primary > int32_t{ZebLoadPanel::kPrimaryHSBChannels}) {
    lines += ValidationTr("There are more than %1 low HSB Channels in use\n").arg(ZebLoadPanel::kPrimaryHSBChannels);
  }
  if (total > int64_t{ZebLoadPanel::kTotalHSBChannels}) {
    lines += ValidationTr("There are more than %1 HSB Channels in use\n").arg(ZebLoadPanel::kTotalHSBChannels);
  }
  return lines;
}

// The problem list is joined on rather than inserted with arg, so percent signs in it stay as they
// are.
QString MakeConfigurationWarningText(const QString& problems) {
  return ValidationTr("This configuration includes some settings that will almost certainly cause problems during mixer "
            "operation.\nThe problems are listed below; we strongly encourage you to correct them before "
            "continuing.\n\n") +
         problems;
}

}  // namespace msgkit
