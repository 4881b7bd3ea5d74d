// ZebLoopbackPlugin.cpp — loopback rows, their routing fields and DSP entries.
#include "windows/frame/ZebLoopbackPlugin.h"

#include "msgkit/message/Message.h"
#include "windows/frame/ZebChannel.h"
#include "windows/frame/ZebPlugInConfigList.h"
#include "windows/frame/ZebSlot.h"

#include <QCoreApplication>

namespace msgkit {

namespace {

// Builds a card of two rows, returns and sends, and writes the extra message fields for their
// routing. Saving runs the base row first and then adds fields according to the row kind: returns
// stop early, while sends go on to their channels. Load estimates and DSP entries likewise come
// from the sends alone.
constexpr int32_t kLoopbackSubchainBias = -16;
constexpr int32_t kLoopbackProcessingFlags = 0x1A0;

// Sub types 13 and 14 fall between the two ranges and are not forced, nor are 0, negative values
// or anything above 20.
bool IsForcedLoopbackSubType(int32_t subType) { return (subType >= 1 && subType <= 12) || (subType >= 15 && subType <= 20); }

}  // namespace

ZebLoopbackEightChannelView::ZebLoopbackEightChannelView(QWidget* parent, ZebChannelCard* card, bool hasSubType,
                                                         const QString& caption, int32_t plugInFlags, int32_t kind)
    : ZebEightChannelView(parent, card, 0, hasSubType, caption, plugInFlags, nullptr, -1, kind, 0) {}

int32_t ZebLoopbackEightChannelView::SaveToMessage(Message& row, Message* sendSide) {
  if (ZebEightChannelView::SaveToMessage(row, sendSide) != 0) return -1;
  if (row.AppendBool("disablelinkxmit", true) != 0 || row.AppendBool("forcemeterframe", true) != 0) return -1;
  if (GetRowKind() == 0) return row.AppendBool("disableexpansion", true);
  if (row.AppendInt32("fixmetersubchainbias", kLoopbackSubchainBias) != 0) return -1;
  MessageRef channel;
  // Walks the channel entries until one is missing or invalid. A channel without a sub type, or
  // with one outside the forced ranges, is skipped and the walk goes on.
  for (uint32_t cell = 0; row.ReadMessage("channel", cell, channel) == 0 && channel.IsValid(); ++cell) {
    int32_t subType = -1;
    if (channel->ReadInt32("stp", subType) != 0 || !IsForcedLoopbackSubType(subType)) continue;
    if (channel->AppendInt32("forcechannelsubtype", subType) != 0) return -1;
  }
  if (row.AppendInt32("expansionchannelbias", kLoopbackSubchainBias) != 0) return -1;
  // The same field name is used at two levels: a channel carries its own sub type, the row carries
  // kSubTypeLoopback.
  return row.AppendInt32("forcechannelsubtype", kSubTypeLoopback);
}

// Asked about each DSP in turn, a send row answers with a load only for the one it executes on, so
// its cost is not counted twice.
int32_t ZebLoopbackEightChannelView::GetDSPLoadEstimate(int32_t dsp) {
  if (GetRowKind() == 0 || dsp != GetExecuteOnDSP()) return 0;
  return ZebEightChannelView::GetDSPLoadEstimate(dsp);
}

int32_t ZebLoopbackEightChannelView::GenerateDSPPlugins(Message& row) {
  if (GetRowKind() == 0) return 0;
  if (AddRemoteDSPPlugin(row, true) != 0) return -1;
  ZebPlugInConfigList* plugIns = GetPlugIns();
  // The loopback flags are added to those chosen in the row's plug-in list, so the user's own
  // choices stay in force.
  return AddDSPPlugin(row, 6, plugIns->GetFlags() | kLoopbackProcessingFlags, plugIns->GetDelayMS(false),
                      plugIns->GetNumEQs(), plugIns->GetCompType(), 0, -5, true);
}

ZebLoopbackPlugin::ZebLoopbackPlugin(QWidget* parent, ZebSlot* slot) : ZebChannelCard(parent, slot) {
  const int32_t index = slot != nullptr ? slot->GetIndex() : -1;
  auto* returns = new ZebLoopbackEightChannelView(this, this, false, QCoreApplication::translate("ZebCard", "Returns"),
                                                  0, 0);
  // The bias depends on the slot: slot 1 gives 8 for the returns and -8 for the sends, slot 2
  // gives 16 and 0, and no slot gives 0 and -8.
  AddRow(returns, index < 0 ? 0 : 8 * index);
  auto* sends = new ZebLoopbackEightChannelView(this, this, true, QCoreApplication::translate("ZebCard", "Sends"), 7, 1);
  AddRow(sends, index < 0 || index == 1 ? -8 : 0);
  // Comes last, once both rows have been added to the card.
  LinkRows();
}

QString ZebLoopbackPlugin::GetCardName() const { return QCoreApplication::translate("ZebCard", "Loopback Extension"); }
QString ZebLoopbackPlugin::GetChannelTitlePrefix() const { return QCoreApplication::translate("ZebCard", "Lm"); }

void ZebLoopbackPlugin::CountChannels(int32_t& inputs, int32_t& remote) {
  (void)remote;
  // Counts one row's channels although the card has two, and leaves the remote count unchanged.
  inputs += kRowChannels;
}

}  // namespace msgkit
