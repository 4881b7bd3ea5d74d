// ZebConfigProjectSave.cpp — putting the displayed configuration into a project being saved.
#include "windows/frame/ZebConfigProjectSave.h"

#include "msgkit/zlib/ZLibUtilityFunctions.h"

namespace msgkit {

// The copy gives the compressor a reference of its own to work on, as `config` is only lent. The
// result can be null, which the callers test.
MessageRef CompressConfigMessage(const Message& config) {
  MessageRef copy(new Message(config));
  return CompressMessage(copy, 6, true);
}

int32_t PrepareProjectConfig(Message& project, const Message& current,
                             const std::function<ZebProjectConfigChoice()>& ask, bool& displayedSaved) {
  displayedSaved = false;
  MessageRef kids;
  MessageRef config;
  // `kids` may be set even when this test fails, and the code after the block then adds "config"
  // to it instead of making a second "kids".
  if (project.ReadMessage("kids", 0, kids) == 0 && kids && kids->ReadMessage("config", 0, config) == 0 && config) {
    MessageRef stored;
    // Data that cannot be decompressed leaves `stored` null, which is handled like a difference:
    // the operator is asked.
    if (config->ReadMessage("data", 0, stored) == 0 && stored) stored = DecompressMessage(stored);
    if (stored && *stored == current) return 0;
    // Without an `ask` function a difference cancels the save.
    switch (ask ? ask() : ZebProjectConfigChoice::kCancel) {
      case ZebProjectConfigChoice::kCancel:
        return -1;
      case ZebProjectConfigChoice::kSaveStored:
        return 0;
      case ZebProjectConfigChoice::kSaveDisplayed:
        break;
    }
    const MessageRef compressed = CompressConfigMessage(current);
    if (compressed && config->OverwriteMessage(true, "data", 0, compressed) == 0) displayedSaved = true;
    return 0;
  }
  if (!kids) {
    kids = MessageRef(new Message);
    if (project.AppendMessage("kids", kids) != 0) return 0;
  }
  // A project with no configuration yet raises no question, and `displayedSaved` stays false.
  config = MessageRef(new Message);
  if (kids->AppendMessage("config", config) != 0) return 0;
  const MessageRef compressed = CompressConfigMessage(current);
  if (compressed) (void)config->AppendMessage("data", compressed);
  return 0;
}

}  // namespace msgkit
