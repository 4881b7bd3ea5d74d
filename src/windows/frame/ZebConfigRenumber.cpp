// ZebConfigRenumber.cpp — gap-free channel numbering over all pages of the configuration.
#include "windows/frame/ZebConfigRenumber.h"

#include "windows/frame/ZebConfigDisplay.h"

namespace msgkit {

void RenumberChannels(const QList<ZebConfigDisplay*>& pages, int32_t counters[3], int32_t cardKind) {
  // The pass is the outer loop, so ordinary channels on all pages get their numbers before the
  // first monitor channel does.
  for (const bool monitorPass : {false, true}) {
    for (ZebConfigDisplay* page : pages) page->RenumberChannels(counters, monitorPass, cardKind);
  }
}

void RenumberAllChannels(const QList<ZebConfigDisplay*>& pages, bool byType) {
  int32_t counters[3] = {0, 0, 0};
  if (!byType) {
    RenumberChannels(pages, counters, -1);
    return;
  }
  // Kind 0 leaves out kinds 9 to 11, which follow one by one. The shared counters make each group
  // continue where the last one stopped.
  RenumberChannels(pages, counters, 0);
  for (int32_t kind : kRenumberLastCardKinds) RenumberChannels(pages, counters, kind);
}

}  // namespace msgkit
