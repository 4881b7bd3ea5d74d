// LabelAddressTemplateTable.h — where the user labels of the channels an address names are found.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit {

/// From a pattern (a name skeleton: name components kept, index components "*", no
/// leading modifier) to one template address per index component, in component order.
/// A channel's template is its kind followed by zeros (Input 0 0 …): put Label and the
/// index into the first two zeros and it addresses that channel's user label. An index
/// that counts no channel (an EQ band, an assign) has NoLabelTemplate().
using LabelAddressTemplateTable = Hashtable<IndexedBlockAddressSet, Queue<ControlPointAddress>>;

/// The template of an index without a label: it has no zero component.
[[nodiscard]] ControlPointAddress NoLabelTemplate();

/// The process-wide table, built on first use (any thread, under a lock) from the index
/// dimensions of the frame's patterns, then only read: every pattern with at least one
/// index counting Input, Output, Aux, VGroup or Bus channels. A build that runs out of
/// memory (logged) leaves it empty, and the next call tries again.
[[nodiscard]] const LabelAddressTemplateTable& GetLabelAddressTemplateTable();

}  // namespace msgkit
