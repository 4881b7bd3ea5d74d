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

#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <cstdlib>

namespace msgkit {

namespace {

// Sent with the request and compared in KeyedValuesReceived, which tells the two kinds of answer
// apart by key alone.
constexpr const char* kTroubleshootKey = "cpxtroubleshoot";
constexpr uint32_t kNumPlaybackServers = 32;
constexpr const char* kTrackFromTopKey = "trackfromtop";
// Must equal the length of the prefix above, because the player number is parsed from this offset:
// in "trackfromtop3" the digit is at index 12.
constexpr uint32_t kTrackFromTopKeyLength = 12;

// This helper and the next build the addresses both for the request and for the lookup in the
// answer, so the two sides cannot drift apart.
ControlPointAddress ActiveCueListAddress(int16_t player) {
  return ControlPointAddress(component::kAutomation, component::kActive, component::kCueList, component::kID, player);
}
ControlPointAddress NextEntryAddress(int16_t player) {
  return ControlPointAddress(component::kAutomation, component::kNext, component::kCueEntry, component::kIndex, player);
}

ControlPointAddress ConfigAddress() { return ControlPointAddress(component::kSystem, component::kConfig); }

// The frame link's type as the mixer daemon holds it: 0 when the hub has no link to real
// frames and the frame engine simulator plays them (a Simframe instance). The
// configuration's controller addresses (a template's) then name devices that are no part
// of it.
ControlPointAddress SystemTypeAddress() { return ControlPointAddress(component::kSystem, component::kType); }
// Only an int32 of 0 counts as simulated. A missing value or one of another type gives false,
// which means real frames.
bool IsSimulatedSystem(const ControlPointValue* type) {
  return type != nullptr && type->GetType() == kValueTypeInt32 && type->GetInt32() == 0;
}

// A configuration value's configuration; null for any other value.
ConfigRef ConfigOf(const ControlPointValue* value) {
  if (value == nullptr || value->GetType() != kValueTypeConfig) return ConfigRef();
  return value->GetConfig();
}

}  // namespace

QString MakeTroubleshootingFileName(uint32_t address, uint64_t utcMicros) {
  String name = String("TroubleShootingInfo_") + FormatIPAddressString(address) + "_" +
                FormatTimeString(utcMicros, kTimeTypeUtc);
  // The formatted time and address may hold characters that separate folders or are not allowed in
  // file names on some platforms. They are replaced before the extension is added.
  for (char c : {'/', ':', ' '}) (void)name.ReplaceCharacter(c, '_');
  return QString::fromUtf8(name.Cstr()) + ".txt";
}

// Takes the shortest way to a configuration: cached values at once, else a request answered in
// KeyedValuesReceived, else the server in use directly.
void OrvStandardWindow::SaveCPXTroubleshootingInfo() {
  const ConfigRef cached = ConfigOf(mixerChain_.GetCachedValue(ConfigAddress()));
  // Both values are needed before the cache is used, because the configuration alone does not show
  // whether its addresses belong to real devices.
  const ControlPointValue* systemType = mixerChain_.GetCachedValue(SystemTypeAddress());
  if (cached && systemType != nullptr) {
    CollectTroubleshootingFrom(*cached, IsSimulatedSystem(systemType));
    return;
  }
  const ControlPointAddressSetRef addresses(NewObject<ListAddressSet>(ConfigAddress(), SystemTypeAddress()));
  // Zero means the request was accepted; a failed allocation or any other status falls through to
  // the server at the end.
  if (addresses && mixerChain_.RequestKeyedValues(String(kTroubleshootKey), addresses, 0, this) == 0) {
    (void)WriteLogLine(kLogInfo, "CPX Troubleshooter:  Requesting Config from server...\n");
    // An answer that never comes must not leave the command without a result.
    troubleshootRequestPending_ = true;
    // With the window as context object, Qt drops the timer if the window is destroyed first. If
    // the answer has already cleared the flag, the callback returns without collecting.
    QTimer::singleShot(troubleshootAnswerMillis_, this, [this] {
      if (!troubleshootRequestPending_) return;
      troubleshootRequestPending_ = false;
      (void)WriteLogLine(kLogError, "CPX Troubleshooter:  %s did not send the Config within %d seconds\n",
                         DescribeConnection(0).toUtf8().constData(), troubleshootAnswerMillis_ / 1000);
      CollectTroubleshootingFromServer();
    });
    return;
  }
  (void)WriteLogLine(kLogError, "CPX Troubleshooter:  Request for Config from server failed!\n");
  CollectTroubleshootingFromServer();
}

// Cached and requested configurations both pass through here, so the check for simulated frames
// applies to either source.
void OrvStandardWindow::CollectTroubleshootingFrom(const Config& config, bool simulated) {
  if (!simulated) {
    CollectTroubleshootingFromConfiguration(config);
    return;
  }
  // Controller commands must never go to whatever device holds a template's address.
  (void)WriteLogLine(kLogWarning,
                     "CPX Troubleshooter:  the frames are simulated by the server in use, so its addresses, not "
                     "the configuration's, are asked\n");
  CollectTroubleshootingFromServer();
}

void OrvStandardWindow::CollectTroubleshootingFromConfiguration(const Config& config) {
  uint32_t started = 0;
  // Assignments may have gaps, so the loop tries indexes 0 to 31 instead of stopping at the first
  // empty one. With only 0 and 5 assigned, it starts two collectors and the fallback below is not
  // used.
  for (uint32_t i = 0; i < kNumPlaybackServers; i++) {
    const MessageRef entry = config.GetSingleValueRangeMapping(
        ControlPointAddress(component::kReelix, component::kServer, component::kAssign, static_cast<int16_t>(i)));
    if (!entry) continue;
    // The mapped message carries the controller's address in its what field.
    StartTroubleshootingCollector(entry->what);
    started++;
  }
  // A configuration without controllers: the server this window uses is the one to ask.
  if (started == 0) CollectTroubleshootingFromServer();
}

// Last step of the fallbacks: it uses only the server name and does not go back to the
// configuration, so the paths that end here cannot loop. An empty name leaves nothing to ask, and
// the user is told so.
void OrvStandardWindow::CollectTroubleshootingFromServer() {
  if (serverInUse_.Length() > 0) {
    (void)WriteLogLine(kLogWarning,
                       "No Config available, so I'll just try to get troubleshooting info from the server (%s)\n",
                       serverInUse_.Cstr());
    String host;
    (void)ParseServerString(serverInUse_, mixerPortBase_, host);  // the machine, without its instance
    StartTroubleshootingCollector(ResolveHostName(host.Cstr(), false));
  } else {
    (void)WriteLogLine(kLogWarning,
                       "No Config available and no server name set... I don't know where to connect to to collect "
                       "troubleshooting info!\n");
    ShowMessageBoxNonModal(tr("Save CPX Troubleshooting Info"),
                           tr("No troubleshooting info was saved: the mixer sent no configuration and this window "
                              "has no server to ask."),
                           QMessageBox::Warning, this);
  }
}

// Starts this program again, by the path in args_[0], as a separate process for one controller.
// Outcomes are reported in non-modal boxes, so a loop over several controllers is not held up by
// the first box.
void OrvStandardWindow::StartTroubleshootingCollector(uint32_t address) {
  const String dotted = FormatIPAddressString(address);
  const String folder = GetSettingsFolder("Quil_Logs", true);
  const QString title = tr("Save CPX Troubleshooting Info");
  // Checked before anything is launched: without a program path there is nothing to start, and
  // without a folder nowhere to write. If both are missing, the message names the folder.
  if (args_.IsEmpty() || args_[0].Length() == 0 || folder.Length() == 0) {
    (void)WriteLogLine(kLogError, "Error, couldn't launch troubleshooting process for CPX %s!\n", dotted.Cstr());
    ShowMessageBoxNonModal(title,
                           folder.Length() == 0
                               ? tr("No troubleshooting info was saved for CPX %1: the folder Quil_Logs in the settings "
                                    "folder could not be made.")
                                     .arg(QString::fromUtf8(dotted.Cstr()))
                               : tr("No troubleshooting info was saved for CPX %1: this window does not know the "
                                    "program's path.")
                                     .arg(QString::fromUtf8(dotted.Cstr())),
                           QMessageBox::Warning, this);
    return;
  }
  // The folder is decoded from the local 8-bit encoding and the generated name from UTF-8; mixing
  // them up would spoil paths with non-ASCII characters.
  const QString path = QString::fromLocal8Bit(folder.Cstr()) + "/" +
                       MakeTroubleshootingFileName(address, CurrentWallTimeMicros(kTimeTypeUtc));
  // An argument vector, never a command line; the collector ends by itself.
  if (QProcess::startDetached(QString::fromLocal8Bit(args_[0].Cstr()),
                              {QStringLiteral("_blackbox_"), QString::fromUtf8(dotted.Cstr()), path})) {
    (void)WriteLogLine(kLogWarning,
                       "Saving troubleshooting info for CPX at %s to %s\nThe info file will be fully written in about "
                       "10 seconds.\n",
                       dotted.Cstr(), path.toLocal8Bit().constData());
    // A successful start says only that the process runs, not that the file is complete, hence the
    // notice about the delay.
    ShowMessageBoxNonModal(title,
                           tr("Saving troubleshooting info for CPX at %1 to\n%2\n\nThe file will be fully written in "
                              "about 10 seconds.")
                               .arg(QString::fromUtf8(dotted.Cstr()), path),
                           QMessageBox::Information, this);
  } else {
    (void)WriteLogLine(kLogError, "Error launching blackbox process for troubleshooting info from CPX at %s\n",
                       dotted.Cstr());
    ShowMessageBoxNonModal(title,
                           tr("No troubleshooting info was saved for CPX %1: %2 could not be started.")
                               .arg(QString::fromUtf8(dotted.Cstr()), QString::fromLocal8Bit(args_[0].Cstr())),
                           QMessageBox::Warning, this);
  }
}

// The player number travels inside the key, for example "trackfromtop3" for player 3. The answer
// therefore stays tied to the player that was current at the request, even if the user selects
// another one meanwhile.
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
  // Cleared as soon as an answer arrives, so the timeout set in SaveCPXTroubleshootingInfo finds
  // nothing pending.
  if (key == kTroubleshootKey) troubleshootRequestPending_ = false;
  if (!addresses || !values) return;
  if (key == kTroubleshootKey) {
    Hashtable<ControlPointAddress, ControlPointValue> table;
    const bool filled = FillValueTable(*addresses, *values, table, 2) == 0;
    // A failed table fill and a missing or wrongly typed configuration both end as a null
    // reference, so one test below covers them.
    const ConfigRef config = filled ? ConfigOf(table.GetValuePointer(ConfigAddress())) : ConfigRef();
    if (config) {
      CollectTroubleshootingFrom(*config, IsSimulatedSystem(table.GetValuePointer(SystemTypeAddress())));
    } else {
      (void)WriteLogLine(kLogError, "CPX Troubleshooter:  Couldn't get Config from server\n");
      CollectTroubleshootingFromServer();
    }
    return;
  }
  // A prefix test, unlike the exact comparison above, because the player number follows the key.
  // Other keys are ignored.
  if (!key.StartsWith(kTrackFromTopKey)) return;
  // Reads the digits after the prefix; a key without digits gives player 0.
  const int16_t player = static_cast<int16_t>(std::atol(key.Cstr() + kTrackFromTopKeyLength));
  Hashtable<ControlPointAddress, ControlPointValue> table;
  if (FillValueTable(*addresses, *values, table, 2) != 0) return;
  const ControlPointValue* cueList = table.GetValuePointer(ActiveCueListAddress(player));
  const ControlPointValue* entry = table.GetValuePointer(NextEntryAddress(player));
  // The types are checked before GetInt32 is called. An incomplete answer ends quietly, with no
  // question shown.
  if (cueList == nullptr || entry == nullptr || cueList->GetType() != kValueTypeInt32 ||
      entry->GetType() != kValueTypeInt32) {
    return;
  }
  ConfirmTrackFromTop(player, cueList->GetInt32(), entry->GetInt32(), QString());
}

// Asks without blocking: the choice arrives later in HandleTrackFromTopResult, with the ids handed
// to Go, so the user confirms and sends the same values even if the mixer moves on. The prefix
// lets a caller put text before the question.
void OrvStandardWindow::ConfirmTrackFromTop(int16_t player, int32_t cueListId, int32_t entryIndex,
                                            const QString& prefix) {
  // A negative index names no entry to track to, so no box opens.
  if (entryIndex < 0) return;
  auto* box = new OrvMessageBox(
      true, tr("Track from Top Confirmation"),
      prefix + tr("Are you sure you want to Track from Top to index %1 of Cue List %2?").arg(entryIndex).arg(cueListId),
      QMessageBox::Question, QMessageBox::Yes | 0x100, QMessageBox::No | 0x200, 0, this);
  connect(box, &OrvMessageBox::OptionChosen, this, &OrvStandardWindow::HandleTrackFromTopResult);
  // The player has no integer argument of its own and travels as the what code of the context
  // message. The casts preserve the number in both directions, negative values included.
  box->Go(cueListId, entryIndex, GetMessageFromPool(static_cast<uint32_t>(player)));
}

void OrvStandardWindow::HandleTrackFromTopResult(int button, const MessageRef& context, int cueListId,
                                                 int entryIndex) {
  // Any button but Yes, or a missing context message, stops here before the track count or the
  // progress row is touched.
  if (button != QMessageBox::Yes || !context) return;
  // Overwritten before the request goes out, so the count from an earlier run does not linger
  // while the new one is awaited.
  trackCount_ = -666;
  // The row then waits until every DSP holds the track count the cue server reports.
  const int32_t operation = BeginProgressOperation(tr("Computing Track-From-Top Data") + Ellipsis(), 1, 0,
                                                   int32_t(ProgressMode::kDspTrackCounts));
  // Without a progress operation the request is not sent either.
  if (operation < 0) return;
  // The appends are chained, so a failure in one skips the send and no partly filled request goes
  // out. The index sent is one less than the one confirmed: a next entry of 5 goes out as 4, and 0
  // as -1.
  MessageRef request = GetMessageFromPool(MakeTypeCode("Cuej"));
  if (request && request->AppendInt32("cuelistid", cueListId) == 0 &&
      request->AppendInt32("clplayerid", static_cast<int32_t>(context->what)) == 0 &&
      request->AppendInt32("cueentryidx", entryIndex - 1) == 0) {
    (void)automationChain_.SendMessageToServer(request, nullptr);
  }
  (void)EndProgressOperation(operation);  // also when nothing went out: the echo ends the row
}

}  // namespace msgkit
