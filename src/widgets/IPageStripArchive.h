// IPageStripArchive.h — a page strip's values for all of its indices, archived alongside a widget group's own.
#pragma once

#include "msgkit/message/Message.h"

#include <cstdint>

namespace msgkit {

class IPageController;

/// A strip whose cell is paged over a list of indices: it saves or restores the cell's
/// values once per index, so a copy of a group holding the strip carries every page, not
/// only the one shown. Not owned by the group that archives it; GUI thread only.
class IPageStripArchive {
 public:
  IPageStripArchive() = default;
  IPageStripArchive(const IPageStripArchive&) = delete;
  IPageStripArchive& operator=(const IPageStripArchive&) = delete;
  virtual ~IPageStripArchive() = default;

  /// Appends one "values" entry per holder per index, index by index in list order: the
  /// strip's own list, or with `view` that view's list with the cell at `position`. -1
  /// without a list, without a cell or at the first failed save.
  [[nodiscard]] virtual int32_t SaveAllCells(Message& message, IPageController* view, int32_t position) = 0;
  /// Applies those entries in the same order, one running counter over all indices,
  /// inside one batch per gateway of the cell; missing entries leave values as they are. 0.
  virtual int32_t RestoreAllCells(const Message& message, IPageController* view, int32_t position) = 0;
};

}  // namespace msgkit
