// OrvStandardWindowTroubleshooting.cpp — troubleshooting dumps from the frame's controllers
// and "Track from Top", both started from control-point values the mixer answers with.
#include "windows/standard/OrvStandardWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/TypeCodes.h"
#include "util/SettingsStore.h"
#include "qtsupport/OrvMessageBox.h"
#include "windows/standard/ProgressBarDialog.h"

#include <QProcess>

#include <cstdlib>

namespace msgkit {

namespace {

constexpr const char* kTroubleshootKey = "cpxtroubleshoot";
constexpr uint32_t kNumPlaybackServers = 32;
constexpr const char* kTrackFromTopKey = "trackfromtop";
constexpr uint32_t kTrackFromTopKeyLength = 12;

ControlPointAddress ActiveCueListAddress(int16_t player) {
  return ControlPointAddress(component::kAutomation, component::kActive, component::kCueList, component::kID, player);
}
ControlPointAddress NextEntryAddress(int16_t player) {
  return ControlPointAddress(component::kAutomation, component::kNext, component::kCueEntry, component::kIndex, player);
}

ControlPointAddress ConfigAddress() { return ControlPointAddress(component::kSystem, component::kConfig); }

// A configuration value's configuration; null for any other value.
ConfigRef ConfigOf(const ControlPointValue* value) {
  if (value == nullptr || value->GetType() != kValueTypeConfig) return ConfigRef();
  return value->GetConfig();
}

}  // namespace

QString MakeTroubleshootingFileName(uint32_t address, uint64_t utcMicros) {
  String name = String("TroubleShootingInfo_") + FormatIPAddressString(address) + "_" +
                FormatTimeString(utcMicros, kTimeTypeUtc);
  for (char c : {'/', ':', ' '}) (void)name.ReplaceCharacter(c, '_');
  return QString::fromUtf8(name.Cstr()) + ".txt";
}

void OrvStandardWindow::SaveCPXTroubleshootingInfo() {
  const ConfigRef cached = ConfigOf(mixerChain_.GetCachedValue(ConfigAddress()));
  if (cached) {
    CollectTroubleshootingFromConfiguration(*cached);
    return;
  }
  const ControlPointAddressSetRef addresses(NewObject<SingleAddressSet>(ConfigAddress()));
  if (addresses && mixerChain_.RequestKeyedValues(String(kTroubleshootKey), addresses, 0, this) == 0) {
    (void)WriteLogLine(kLogInfo, "CPX Troubleshooter:  Requesting Config from server...\n");
    return;
  }
  (void)WriteLogLine(kLogError, "CPX Troubleshooter:  Request for Config from server failed!\n");
  CollectTroubleshootingFromServer();
}

void OrvStandardWindow::CollectTroubleshootingFromConfiguration(const Config& config) {
  for (uint32_t i = 0; i < kNumPlaybackServers; i++) {
    const MessageRef entry = config.GetSingleValueRangeMapping(
        ControlPointAddress(component::kReelix, component::kServer, component::kAssign, static_cast<int16_t>(i)));
    if (entry) StartTroubleshootingCollector(entry->what);
  }
}

void OrvStandardWindow::CollectTroubleshootingFromServer() {
  if (serverInUse_.Length() > 0) {
    (void)WriteLogLine(kLogWarning,
                       "No Config available, so I'll just try to get troubleshooting info from the server (%s)\n",
                       serverInUse_.Cstr());
    StartTroubleshootingCollector(ParseDottedIPAddress(serverInUse_.Cstr()));
  } else {
    (void)WriteLogLine(kLogWarning,
                       "No Config available and no server name set... I don't know where to connect to to collect "
                       "troubleshooting info!\n");
  }
}

void OrvStandardWindow::StartTroubleshootingCollector(uint32_t address) {
  const String dotted = FormatIPAddressString(address);
  const String folder = GetSettingsFolder("Quil_Logs", true);
  if (args_.IsEmpty() || args_[0].Length() == 0 || folder.Length() == 0) {
    (void)WriteLogLine(kLogError, "Error, couldn't launch troubleshooting process for CPX %s!\n", dotted.Cstr());
    return;
  }
  const QString path = QString::fromLocal8Bit(folder.Cstr()) + "/" +
                       MakeTroubleshootingFileName(address, CurrentWallTimeMicros(kTimeTypeUtc));
  // An argument vector, never a command line; the collector ends by itself.
  if (QProcess::startDetached(QString::fromLocal8Bit(args_[0].Cstr()),
                              {QStringLiteral("_blackbox_"), QString::fromUtf8(dotted.Cstr()), path})) {
    (void)WriteLogLine(kLogWarning,
                       "Saving troubleshooting info for CPX at %s to %s\nThe info file will be fully written in about "
                       "10 seconds.\n",
                       dotted.Cstr(), path.toLocal8Bit().constData());
  } else {
    (void)WriteLogLine(kLogError, "Error launching blackbox process for troubleshooting info from CPX at %s\n",
                       dotted.Cstr());
  }
}

void OrvStandardWindow::GetTrackFromTopInfo() {
  const int16_t player = GetCurrentCueListPlayer();
  const ControlPointAddressSetRef addresses(
      NewObject<ListAddressSet>(ActiveCueListAddress(player), NextEntryAddress(player)));
  if (!addresses) return;
  (void)mixerChain_.RequestKeyedValues(String(kTrackFromTopKey) + String(std::to_string(player).c_str()), addresses, 0,
                                       this);
}

void OrvStandardWindow::KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                                            const ControlPointValueSetRef& values) {
  if (!addresses || !values) return;
  if (key == kTroubleshootKey) {
    Hashtable<ControlPointAddress, ControlPointValue> table;
    const ConfigRef config = FillValueTable(*addresses, *values, table, 1) == 0
                                 ? ConfigOf(table.GetValuePointer(ConfigAddress()))
                                 : ConfigRef();
    if (config) {
      CollectTroubleshootingFromConfiguration(*config);
    } else {
      (void)WriteLogLine(kLogError, "CPX Troubleshooter:  Couldn't get Config from server\n");
      CollectTroubleshootingFromServer();
    }
    return;
  }
  if (!key.StartsWith(kTrackFromTopKey)) return;
  const int16_t player = static_cast<int16_t>(std::atol(key.Cstr() + kTrackFromTopKeyLength));
  Hashtable<ControlPointAddress, ControlPointValue> table;
  if (FillValueTable(*addresses, *values, table, 2) != 0) return;
  const ControlPointValue* cueList = table.GetValuePointer(ActiveCueListAddress(player));
  const ControlPointValue* entry = table.GetValuePointer(NextEntryAddress(player));
  if (cueList == nullptr || entry == nullptr || cueList->GetType() != kValueTypeInt32 ||
      entry->GetType() != kValueTypeInt32) {
    return;
  }
  ConfirmTrackFromTop(player, cueList->GetInt32(), entry->GetInt32(), QString());
}

void OrvStandardWindow::ConfirmTrackFromTop(int16_t player, int32_t cueListId, int32_t entryIndex,
                                            const QString& prefix) {
  if (entryIndex < 0) return;
  auto* box = new OrvMessageBox(
      true, tr("Track from Top Confirmation"),
      prefix + tr("Are you sure you want to Track from Top to index %1 of Cue List %2?").arg(entryIndex).arg(cueListId),
      QMessageBox::Question, QMessageBox::Yes | 0x100, QMessageBox::No | 0x200, 0, this);
  connect(box, &OrvMessageBox::OptionChosen, this, &OrvStandardWindow::HandleTrackFromTopResult);
  box->Go(cueListId, entryIndex, GetMessageFromPool(static_cast<uint32_t>(player)));
}

void OrvStandardWindow::HandleTrackFromTopResult(int button, const MessageRef& context, int cueListId,
                                                 int entryIndex) {
  if (button != QMessageBox::Yes || !context) return;
  trackCount_ = -666;
  // The row then waits until every DSP holds the track count the cue server reports.
  const int32_t operation = BeginProgressOperation(tr("Computing Track-From-Top Data") + Ellipsis(), 1, 0,
                                                   int32_t(ProgressMode::kDspTrackCounts));
  if (operation < 0) return;
  MessageRef request = GetMessageFromPool(MakeTypeCode("Cuej"));
  if (request && request->AppendInt32("cuelistid", cueListId) == 0 &&
      request->AppendInt32("clplayerid", static_cast<int32_t>(context->what)) == 0 &&
      request->AppendInt32("cueentryidx", entryIndex - 1) == 0) {
    (void)automationChain_.SendMessageToServer(request, nullptr);
  }
  (void)EndProgressOperation(operation);  // also when nothing went out: the echo ends the row
}

}  // namespace msgkit
