// TreeRequestGateway.h — a recording database gateway that also keeps the filters of tree requests.
#pragma once

#include "automation/AutomationTestSupport.h"

#include <vector>

namespace msgkit_test {

/// The call texts print a filter only as a letter or "?"; this keeps the filter objects
/// of every tree request, in order.
class TreeRequestGateway : public msgkit::autotest::RecordingAutomationGateway {
 public:
  std::vector<msgkit::ConstQueryFilterRef> treeFilters;
  [[nodiscard]] int32_t RequestNodeTree(const msgkit::Queue<msgkit::String>& paths,
                                        const msgkit::Queue<msgkit::ConstQueryFilterRef>& filters,
                                        const msgkit::String& treeId, int32_t maxDepth,
                                        msgkit::IAutomationSubscriber* s) override {
    for (uint32_t i = 0; i < filters.GetNumItems(); ++i) treeFilters.push_back(filters[i]);
    return RecordingAutomationGateway::RequestNodeTree(paths, filters, treeId, maxDepth, s);
  }
};

}  // namespace msgkit_test
