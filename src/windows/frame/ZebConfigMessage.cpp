// ZebConfigMessage.cpp — writing and reading the top level of the configuration message.
#include "windows/frame/ZebConfigMessage.h"

#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "windows/frame/ZebFrameListItem.h"

#include <QCoreApplication>

namespace msgkit {

namespace {

// A failed read returns `fallback` itself, whatever happened to `value`. No clamping is done here,
// so a stored count reaches the caller as it stands.
int32_t ReadCount(const Message& in, const char* name, int32_t fallback) {
  int32_t value = fallback;
  return in.ReadInt32(name, value) == 0 ? value : fallback;
}

}  // namespace

// On failure `out` keeps the fields appended so far, so a caller must drop it when -1 comes back.
int32_t SaveConfigToMessage(Message& out, Message* sendSide, const ZebGlobalCounts& counts, const QString& reportText,
                            const std::vector<ZebFrameListItem*>& items) {
  if (out.AppendInt32("numvgroups", counts.numVGroups) != 0 || out.AppendInt32("numbuses", counts.numBuses) != 0 ||
      out.AppendInt32("numplayers", counts.numPlayers) != 0 || out.AppendInt32("numassigns", counts.numAssigns) != 0) {
    return -1;
  }
  const QByteArray label = QCoreApplication::translate("ZebConfigWindow", "System").toUtf8();
  if (out.AppendString("syslevellabel", String(label.constData())) != 0) return -1;
  // The report is optional: a failure to make or add it leaves the field out.
  MessageRef report = GetMessageFromPool();
  // The text is wrapped in a message of its own under the same field name, because compression
  // works on whole messages.
  if (report.IsValid() && report->AppendString("configreport", String(reportText.toUtf8().constData())) == 0) {
    MessageRef compressed = CompressMessage(report, 6, true);
    if (compressed.IsValid()) (void)out.AppendMessage("configreport", compressed);
  }
  out.what = MakeTypeCode("ovt5");
  // Entries carry no index of their own at this level: the n-th "frame" belongs to the n-th item,
  // so saving and restoring must use the same item order.
  for (ZebFrameListItem* item : items) {
    MessageRef entry = GetMessageFromPool();
    if (!entry.IsValid() || item->SaveToMessage(*entry, sendSide) != 0) return -1;
    if (out.AppendMessage("frame", entry) != 0) return -1;
  }
  return 0;
}

void RestoreConfigFromMessage(const Message& in, bool restoreGlobals, ZebGlobalCounts& counts,
                              const std::vector<ZebFrameListItem*>& items) {
  if (restoreGlobals) {
    const ZebGlobalCounts defaults;
    counts.numVGroups = ReadCount(in, "numvgroups", defaults.numVGroups);
    counts.numBuses = ReadCount(in, "numbuses", defaults.numBuses);
    counts.numPlayers = ReadCount(in, "numplayers", defaults.numPlayers);
    counts.numAssigns = ReadCount(in, "numassigns", defaults.numAssigns);
  }
  for (uint32_t i = 0; i < uint32_t(items.size()); ++i) {
    // A fresh reference for each item keeps a missing entry from being taken for the one read
    // before it.
    MessageRef entry;
    if (in.ReadMessage("frame", i, entry) == 0 && entry.IsValid()) {
      items[i]->RestoreFromMessage(*entry, !restoreGlobals);
    } else {
      // An item without an entry is still restored, from an empty message; skipping it would leave
      // it in its former state.
      Message empty;
      items[i]->RestoreFromMessage(empty, !restoreGlobals);
    }
  }
}

}  // namespace msgkit
