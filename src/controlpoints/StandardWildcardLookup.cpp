// StandardWildcardLookup.cpp — combines configured mappings with index sets and the current selection.
#include "controlpoints/StandardWildcardLookup.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

namespace {

// A counted copy of `set`, or null (logged) when memory runs out.
Ref<IndexRangeSet> NewSetCopy(const IndexRangeSet& set) {
  Ref<IndexRangeSet> copy(NewObject<IndexRangeSet>(set));
  if (!copy || *copy != set) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return Ref<IndexRangeSet>();
  }
  return copy;
}

Ref<DoubleMapping> NewMapping() {
  Ref<DoubleMapping> mapping(NewObject<DoubleMapping>());
  if (!mapping) MSGKIT_WARN_OUT_OF_MEMORY;
  return mapping;
}

}  // namespace

Ref<IndexRangeSet> StandardWildcardLookup::GetIndicesForCategory(const ControlPointAddress& category,
                                                                 IndexRangeSet& allowed, bool* failed) const {
  allowed.Clear();
  if (failed != nullptr) *failed = false;
  auto fail = [failed]() {
    if (failed != nullptr) *failed = true;
    return Ref<IndexRangeSet>();
  };

  const int32_t mode = GetSelectionMode();
  Ref<IndexRangeSet> selection;
  if (mode != kSelectionIgnored) {
    selection = GetSelectedIndices(category);
    if (mode == kSelectionAlone && selection) return selection;
  }

  Ref<IndexRangeSet> indexSet;
  const IndexSetAssignmentTable* assignments = GetIndexSetAssignments();
  const IndexSetAssignment* assignment = assignments != nullptr ? assignments->GetValuePointer(category) : nullptr;
  if (assignment != nullptr) {
    if (assignment->indexSetId < 0) {
      indexSet = NewSetCopy(assignment->fallback);
      if (!indexSet) return fail();
    } else {
      IndexRangeSet indices;
      if (GetIndexSet(assignment->indexSetId, indices, allowed) != 0) {
        allowed.Clear();  // no such index set: neither indices nor allowed ones
      } else if (!selection) {
        indexSet = NewSetCopy(indices);
        if (!indexSet) return fail();
      }
      if (selection) return selection;
    }
  }

  // An index set of all indices restricts nothing; in the widening mode the
  // configuration's own indices take its place.
  if (indexSet && indexSet->IsEmpty()) {
    indexSet.ReleaseItem();
    if (mode == kSelectionPlusIndexSet) {
      const ConfigRef config = GetConfig();
      const Ref<IndexRangeSet> configured = config ? config->GetSingleMapping(category) : Ref<IndexRangeSet>();
      if (configured) {
        indexSet = NewSetCopy(*configured);
        if (!indexSet) return fail();
      }
    }
  }

  if (!selection) return indexSet;
  if (!indexSet || (mode != kSelectionWithinIndexSet && mode != kSelectionPlusIndexSet)) return selection;
  Ref<IndexRangeSet> combined = NewSetCopy(*selection);
  if (!combined) return selection;
  const int32_t status = mode == kSelectionWithinIndexSet ? combined->IntersectWith(*indexSet)
                                                          : combined->UnionWith(*indexSet);
  return status == 0 ? combined : selection;
}

Ref<IndexRangeSet> StandardWildcardLookup::GetSingleMapping(const ControlPointAddress& dimension) const {
  const ConfigRef config = GetConfig();
  if (!config) return Ref<IndexRangeSet>();
  const Ref<IndexRangeSet> configured = config->GetSingleMapping(dimension);
  if (!configured) return Ref<IndexRangeSet>();

  IndexRangeSet allowed;
  bool failed = false;
  const Ref<IndexRangeSet> selection = GetIndicesForCategory(dimension, allowed, &failed);
  if (failed) return Ref<IndexRangeSet>();
  // Always a copy: the configuration's own set lives only as long as the owner keeps
  // that configuration.
  Ref<IndexRangeSet> result = NewSetCopy(selection ? *selection : *configured);
  if (!result) return result;
  if (selection && result->IntersectWith(*configured) != 0) return Ref<IndexRangeSet>();
  if (!allowed.IsEmpty() && result->IntersectWith(allowed) != 0) return Ref<IndexRangeSet>();
  return result;
}

Ref<DoubleMapping> StandardWildcardLookup::GetDoubleMappings(const ControlPointAddress& dimension) const {
  const ConfigRef config = GetConfig();
  if (!config) return Ref<DoubleMapping>();
  const Ref<DoubleMapping> configured = config->GetDoubleMappings(dimension);
  if (!configured) return Ref<DoubleMapping>();

  // The parent category is the dimension's first component, the child its first two.
  const ControlPointAddress from(dimension[0]);
  const ControlPointAddress to(dimension[0], dimension[1]);
  IndexRangeSet allowedFrom, allowedTo;
  bool failedFrom = false, failedTo = false;
  const Ref<IndexRangeSet> fromSelection = GetIndicesForCategory(from, allowedFrom, &failedFrom);
  const Ref<IndexRangeSet> toSelection = GetIndicesForCategory(to, allowedTo, &failedTo);
  if (failedFrom || failedTo) return Ref<DoubleMapping>();
  if ((fromSelection && fromSelection->IsEmpty()) || (toSelection && toSelection->IsEmpty())) {
    return Ref<DoubleMapping>();
  }

  Ref<DoubleMapping> narrowed = configured;
  if (fromSelection || toSelection) {
    narrowed = NewMapping();
    if (!narrowed) return narrowed;
    if (fromSelection && toSelection) {
      if (narrowed->PutValue(*fromSelection, *toSelection) != 0) return Ref<DoubleMapping>();
    } else if (fromSelection) {
      const Ref<DoubleMapping> child = config->GetDoubleMappings(to);
      const Ref<IndexRangeSet> childIndices = config->GetSingleMapping(to);
      if (child) {
        if (narrowed->AssignFrom(*child) != 0 || narrowed->RestrictSources(*fromSelection) != 0) {
          return Ref<DoubleMapping>();
        }
      } else if (childIndices) {
        if (narrowed->PutValue(*fromSelection, *childIndices) != 0) return Ref<DoubleMapping>();
      } else {
        return Ref<DoubleMapping>();
      }
    } else {
      const Ref<DoubleMapping> child = config->GetDoubleMappings(to);
      const Ref<IndexRangeSet> parentIndices = config->GetSingleMapping(from);
      if (child) {
        auto it = child->MakeIterator(kHashtableIteratorNoRegister);
        for (const IndexRangeSet* source = it.NextKey(); source != nullptr; source = it.NextKey()) {
          if (narrowed->PutValue(*source, *toSelection) != 0) return Ref<DoubleMapping>();
        }
      } else if (parentIndices) {
        if (narrowed->PutValue(*parentIndices, *toSelection) != 0) return Ref<DoubleMapping>();
      } else {
        return Ref<DoubleMapping>();
      }
    }
    // The configuration has a mapping for this dimension (checked above), so the
    // selections only ever narrow it.
    if (narrowed->IntersectWith(*configured) != 0) return Ref<DoubleMapping>();
  }

  if (allowedFrom.IsEmpty() && allowedTo.IsEmpty()) return narrowed;
  Ref<DoubleMapping> restricted = NewMapping();
  if (!restricted) return restricted;
  auto it = narrowed->MakeIterator(kHashtableIteratorNoRegister);
  const IndexRangeSet* source = nullptr;
  IndexRangeSet* target = nullptr;
  while (it.GetNextKeyAndValue(source, target) == 0) {
    IndexRangeSet sources(*source), targets(*target);
    if (sources != *source || targets != *target) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return Ref<DoubleMapping>();
    }
    if (!allowedFrom.IsEmpty()) {
      if (sources.IntersectWith(allowedFrom) != 0) return Ref<DoubleMapping>();
      if (sources.IsEmpty()) continue;
    }
    if (!allowedTo.IsEmpty()) {
      if (targets.IntersectWith(allowedTo) != 0) return Ref<DoubleMapping>();
      if (targets.IsEmpty()) continue;
    }
    if (restricted->PutValue(sources, targets) != 0) return Ref<DoubleMapping>();
  }
  return restricted;
}

}  // namespace msgkit
