// ZebFrameListItem.cpp — a frame list line's entry of the configuration message.
#include "windows/frame/ZebFrameListItem.h"

#include "windows/frame/ZebConfigDisplay.h"

namespace msgkit {

// Keeps a frame's settings across ticking and unticking: while page_ exists it holds the live
// state that gets saved, otherwise remembered_ does, and a null page_ is what marks the line as
// unticked.
ZebFrameListItem::ZebFrameListItem(int32_t index, PageFactory makePage) : index_(index), makePage_(std::move(makePage)) {}

ZebFrameListItem::~ZebFrameListItem() = default;

int32_t ZebFrameListItem::SaveToMessage(Message& frameEntry, Message* sendSide) {
  if (frameEntry.AppendBool("enabled", page_ != nullptr) != 0) return -1;
  MessageRef state = GetMessageFromPool();
  if (!state.IsValid()) return -1;
  if (page_ != nullptr) {
    if (page_->SaveToMessage(*state, sendSide) != 0) return -1;
  } else {
    state->AssignFrom(remembered_);
  }
  return frameEntry.AppendMessage("state", state);
}

void ZebFrameListItem::RestoreFromMessage(const Message& frameEntry, bool resolveConflicts) {
  bool enabled = false;
  if (frameEntry.ReadBool("enabled", enabled) != 0) enabled = false;
  MessageRef state;
  if (frameEntry.ReadMessage("state", state) == 0 && state.IsValid()) {
    remembered_.AssignFrom(*state);
  } else {
    remembered_ = Message();
  }
  // SetTicked returns at once when the page already exists, so a ticked line is restored here
  // directly; an unticked one gets its page through SetTicked, filled from remembered_.
  if (enabled && page_ != nullptr) {
    page_->RestoreFromMessage(remembered_, resolveConflicts);
  } else {
    SetTicked(enabled, resolveConflicts);
  }
}

void ZebFrameListItem::SetTicked(bool ticked, bool resolveConflicts) {
  if (ticked == (page_ != nullptr)) return;
  if (!ticked) {
    Message current;
    // Must come before the reset, which destroys the live state; a failed save keeps the earlier
    // remembered_.
    if (page_->SaveToMessage(current, nullptr) == 0) remembered_ = current;
    page_.reset();
    return;
  }
  // Without a factory, or when it returns null, the line stays unticked.
  if (!makePage_) return;
  page_ = makePage_(index_);
  if (page_ != nullptr) page_->RestoreFromMessage(remembered_, resolveConflicts);
}

}  // namespace msgkit
