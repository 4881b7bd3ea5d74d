// ZebFrameListItem.h — one line of the configuration window's frame list: whether the frame
// is ticked (has a page) and the state it remembers while it has none.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#endif

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace msgkit {

class ZebConfigDisplay;

class ZebFrameListItem {
 public:
  /// Makes the page of this line (frame `index` 0-31, or the system extensions at 32).
  using PageFactory = std::function<std::unique_ptr<ZebConfigDisplay>(int32_t index)>;

  ZebFrameListItem(int32_t index, PageFactory makePage);
  ~ZebFrameListItem();

  /// Writes "enabled", then "state": the page's state when ticked, else the remembered one.
  [[nodiscard]] int32_t SaveToMessage(Message& frameEntry, Message* sendSide);
  /// Reads a frame entry; absent or mistyped fields count as false and empty.
  void RestoreFromMessage(const Message& frameEntry, bool resolveConflicts);

  /// Ticking makes the page from the remembered state; unticking remembers the page's state
  /// and deletes the page.
  void SetTicked(bool ticked, bool resolveConflicts);
  [[nodiscard]] bool IsTicked() const { return page_ != nullptr; }
  [[nodiscard]] ZebConfigDisplay* GetPage() const { return page_.get(); }
  [[nodiscard]] const Message& GetRememberedState() const { return remembered_; }
  [[nodiscard]] int32_t GetIndex() const { return index_; }

 private:
  int32_t index_;
  PageFactory makePage_;
  std::unique_ptr<ZebConfigDisplay> page_;
  Message remembered_;
};

}  // namespace msgkit
