// SysexZeb9CueProjectSession.cpp — frame operations as sysexes, batches, registration and
// the project signature.
#include "cued/SysexZeb9CueProjectSession.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "cued/FrameProjectCommands.h"
#include "cued/FrameSessionCommands.h"
#include "cued/SubcueDataSender.h"
#include "db/OrvLogEntry.h"
#include "db/ProjectTreeCheck.h"
#include "msgkit/util/OutOfMemory.h"
#include "support/SysexBuffer.h"
#include "support/SysexValueHelpers.h"
#include "zebcpxd/ZebcpxdMain.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

namespace msgkit {

namespace {

// Link hub commands (class 0x30, device 63).
constexpr uint8_t kLinkClass = 0x30;
constexpr uint8_t kAllDevices = 63;
constexpr uint8_t kSetClientTypeCommand = 0;
constexpr uint8_t kIdentityRequestCommand = 10;
constexpr uint8_t kCueServerClientType = 8;

constexpr uint32_t kMixerSysexDataCode = MakeTypeCode("ovt6");

// Project load, and the flash storage and boot commands.
constexpr uint32_t kCommandLoadProjectFile = MakeTypeCode("CueJ");
constexpr uint32_t kCommandFlashReadProject = 0x4375655C;  // "Cue\\"
constexpr uint32_t kCommandFlashStoreManaged = MakeTypeCode("Cue]");
constexpr uint32_t kCommandFlashStoreUnmanaged = MakeTypeCode("Cueg");
constexpr uint32_t kCommandFlashStoreHtml = MakeTypeCode("Cued");
constexpr uint32_t kNoticeFlashBootScript = MakeTypeCode("CdIu");
constexpr uint32_t kNoticeBootParams = MakeTypeCode("CdIv");
constexpr uint32_t kNoticeFlashHtmlArchive = MakeTypeCode("CdIw");

// The frame's log lines: position 3 says debug (0) or information (1).
constexpr uint8_t kLogLineDebug = 0;

// Flash read-back request to the frame's local DSP.
constexpr uint8_t kRequestFlashFileCommand = 16;

const ControlPointAddress kServerChecksumAddress(component::kServer, component::kChecksum);

}  // namespace

int32_t SysexZeb9CueProjectIOGateway::SysexToMessage(AbstractGatewayMessageReceiver& /*receiver*/,
                                                     const uint8_t* payload, uint32_t length, uint32_t kind,
                                                     const uint64_t* /*receiveTime*/) {
  if (kind == kSysexKindChecksummed) HandleFrameSysex(payload, length);
  return 0;
}

void SysexZeb9CueProjectIOGateway::HandleLogLine(const uint8_t* frame, uint32_t n) {
  const uint32_t declared = frame[4];
  if (declared == 0) return;
  const uint32_t limit = std::min(declared, n - 5);
  const uint8_t* text = frame + 5;
  uint32_t count = 0;
  while (count < limit && text[count] != 0) ++count;  // a text ends at its NUL, if any
  auto severity = static_cast<uint8_t>(frame[3] == kLogLineDebug ? kLogDebug : kLogInfo);
  if (count >= 2 && text[0] == '&') {
    static const struct {
      char letter;
      uint8_t severity;
    } kSeverities[] = {{'c', kLogCritical}, {'e', kLogError}, {'w', kLogWarning},
                       {'i', kLogInfo},     {'d', kLogDebug},    {'t', kLogTrace}};
    for (const auto& row : kSeverities) {
      if (std::tolower(text[1]) != row.letter) continue;
      severity = row.severity;
      text += 2;
      count -= 2;
      break;
    }
  }
  const String line = String(reinterpret_cast<const char*>(text), count).TrimmedCopy();
  if (session_.AddLogEntry(OrvLogEntry(severity, line, frame[2])) == 0) logEntriesAdded_ = true;
}

void SysexZeb9CueProjectIOGateway::EndSysexInput(AbstractGatewayMessageReceiver& /*receiver*/) {
  if (!logEntriesAdded_) return;
  logEntriesAdded_ = false;
  session_.FlushPendingUpdates();
}

int32_t SysexZeb9CueProjectIOGateway::MessageToSysexes(const MessageRef& message) {
  if (!message || message->what != kRawFrameSysexCode) return 0;
  int32_t result = 0;
  const void* data = nullptr;
  uint32_t size = 0;
  for (uint32_t i = 0; message->LocateItemData("rd", kRawTypeCode, i, data, &size) == 0; ++i) {
    const SysexBufferRef buffer = NewSysexBuffer(size, kSysexKindRaw);
    if (!buffer) {
      result = -1;
      continue;
    }
    if (size > 0) std::memcpy(buffer->GetPayload(), data, size);
    buffer->FinishFraming();
    if (QueueSysex(buffer, false) != 0) return -1;
  }
  return result;
}

SysexZeb9CueProjectSession::SysexZeb9CueProjectSession(const String& sharedMemoryKey, uint32_t serverIdLow,
                                                       uint32_t serverIdHigh, Message& preservedProject,
                                                       Message& preservedLog, const String& projectName,
                                                       uint32_t options)
    : Zeb9CueProjectSession(sharedMemoryKey, serverIdLow, serverIdHigh, preservedProject, preservedLog, projectName,
                            options),
      frameSender_(*this, (options & kCueOptionCompressBatches) != 0 ? kCompressedBatchStream : kPlainBatchStream,
                   (options & kCueOptionCompressBatches) != 0),
      projectGeneration_(static_cast<int32_t>(std::random_device{}() % 20)) {}

SysexZeb9CueProjectSession::~SysexZeb9CueProjectSession() = default;

int32_t SysexZeb9CueProjectSession::OnAttachedToServer() {
  if (Zeb9CueProjectSession::OnAttachedToServer() != 0) return -1;
  SysexWriter registration;
  static const uint8_t kRegistration[] = {kCueServerClientType, 0, 0};
  if (registration.BeginMessage(kAllDevices, kLinkClass, kSetClientTypeCommand) == 0 &&
      registration.AppendBytes(kRegistration, sizeof(kRegistration)) == 0) {
    (void)FinishAndSendSysex(frameSender_, registration);  // a lost sysex is logged on the way
  }
  SysexWriter identity;
  if (identity.BeginMessage(kAllDevices, kLinkClass, kIdentityRequestCommand) == 0) {
    (void)FinishAndSendSysex(frameSender_, identity);
  }
  return 0;
}

AbstractMessageIOGateway* SysexZeb9CueProjectSession::CreateDefaultGateway() {
  auto* gateway = new (std::nothrow) SysexZeb9CueProjectIOGateway(*this);
  if (gateway == nullptr) {
    (void)WriteLogLine(kLogCritical, "ERROR--OUT OF MEMORY!  (%s:%i)\n", "..\\cued\\SysexZeb9CueProjectSession",
                       __LINE__);
  }
  return gateway;
}

void SysexZeb9CueProjectSession::MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg,
                                                            void* userData) {
  MessageRef expanded;
  if (ExpandKeyTokens(msg, expanded) != 0) {
    (void)WriteLogLine(kLogCritical,
                       "SysexZeb9CueProjectSession::MessageReceivedFromSession:  Error expanding paths, msg %lu not "
                       "processed!\n",
                       static_cast<unsigned long>(msg->what));
    return;
  }
  Zeb9CueProjectSession::MessageReceivedFromSession(from, expanded, userData);
  // A project read back from the frame's flash for a managed boot: its boot script's
  // parameters go to the mixer daemon now that the project is loaded.
  const bool fromOwnGateway = userData != nullptr && userData == AbstractReflectSession::GetGateway().GetItem();
  if (msg && msg->what == kCommandLoadProjectFile && fromOwnGateway && pendingBootScript_) {
    bootParams_ = pendingBootScript_;
    pendingBootScript_.ReleaseItem();
    SendBootParams();
  }
  PublishProjectSignature();
}

bool SysexZeb9CueProjectSession::DispatchDerivedCommand(AbstractReflectSession& from, const MessageRef& msg) {
  switch (msg->what) {
    case kCommandRecallItems:
      FrameSessionCommands::Recall(*this, frameSender_, GetCurrentTargets(), *msg);
      return true;
    case kCommandHardwareConfig:
      (void)FrameSessionCommands::SendHardwareConfigRequest(frameSender_);  // the sender logs a loss
      return true;
    case kCommandVerifyDecks:
      (void)FrameSessionCommands::SendDeckVerification(frameSender_, GetCurrentTargets());
      return true;
    case kCommandLoadProjectFile:
      // A project that will not load (refused by the database, which answers) changes
      // nothing the processors hold.
      if (FindProjectTreeFault(*msg, GetMaxNodeCount()) != nullptr) return false;
      // A new project: the processors must not take it for the one they hold.
      projectGeneration_ = (projectGeneration_ + 1) % 20;
      sentSubcues_ = -1;
      unsentSubcues_.Clear();  // the new project's subcues are sent, and found, afresh
      PublishProjectSignature();
      return false;  // the database loads it
    case kCommandFlashReadProject:
      RequestFlashFile(kFlashProject);  // loaded when the frame has sent it back
      return true;
    case kCommandFlashStoreManaged:
    case kCommandFlashStoreUnmanaged:
    case kCommandFlashStoreHtml:
    case kNoticeFlashBootScript:
    case kNoticeBootParams:
    case kNoticeFlashHtmlArchive:
      HandleFlashCommand(from, msg);
      return true;
    default:
      return Zeb9CueProjectSession::DispatchDerivedCommand(from, msg);
  }
}

void SysexZeb9CueProjectSession::NotifySubscribersNodeChanged(DataNode& node, const MessageRef& oldPayload,
                                                              bool isBeingRemoved) {
  if (MayChangeSentSubcues(node)) sentSubcues_ = -1;
  Zeb9CueProjectSession::NotifySubscribersNodeChanged(node, oldPayload, isBeingRemoved);
  PublishProjectSignature();
}

void SysexZeb9CueProjectSession::TreeRestoreStarting(int32_t wholeProject) {
  sentSubcues_ = -1;  // a restored tree is counted afresh
  Zeb9CueProjectSession::TreeRestoreStarting(wholeProject);
  BeginFrameBatch(wholeProject != 0);
}

void SysexZeb9CueProjectSession::TreeRestoreFinished() {
  sentSubcues_ = -1;
  Zeb9CueProjectSession::TreeRestoreFinished();
  EndFrameBatch();
}

void SysexZeb9CueProjectSession::GatewayConnectionChanged() {
  Zeb9CueProjectSession::GatewayConnectionChanged();
  SendBootParams();
  lastProjectSignature_ = -1;
  PublishProjectSignature();
}

uint64_t SysexZeb9CueProjectSession::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  return std::min({Zeb9CueProjectSession::NextPulseTime(nowMicros, previousResultMicros), autoStartTime_,
                   heldUploadRetryMicros_});
}

void SysexZeb9CueProjectSession::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  Zeb9CueProjectSession::OnPulse(nowMicros, scheduledMicros);
  if (heldUploadRetryMicros_ != kNeverMicros && nowMicros >= heldUploadRetryMicros_) {
    heldUploadRetryMicros_ = kNeverMicros;
    if (frameSender_.RetryHeldUploads() != 0) ScheduleHeldUploadRetry();
  }
  if (autoStartTime_ == kNeverMicros || nowMicros < autoStartTime_) return;
  autoStartTime_ = kNeverMicros;
  const MessageRef settings = autoStartSettings_;
  autoStartSettings_.ReleaseItem();
  AutoStart(settings, true);
}

void SysexZeb9CueProjectSession::ResendProject(bool announce) {
  Zeb9CueProjectSession::ResendProject(announce);
  if (flashCaptureBuffer_) return;  // an unmanaged flash upload: the frame is not reading
  if (FirstProjectResend()) {
    FirstProjectResend() = false;
    RequestFlashFile(kFlashBootScript);
  } else {
    SendBootParams();
  }
}

bool& SysexZeb9CueProjectSession::FirstProjectResend() {
  static bool first = true;
  return first;
}

bool& SysexZeb9CueProjectSession::FirstFlashBoot() {
  static bool first = true;
  return first;
}

void SysexZeb9CueProjectSession::RequestFlashFile(int32_t fileType) {
  (void)WriteLogLine(kLogInfo, "Requesting %s from FLASH memory...\n", GetFrameFileTypeName(fileType));
  SysexWriter request;
  if (request.BeginMessage(kFrameFlashDevice, kFrameDspSystemClass, kRequestFlashFileCommand) == 0 &&
      request.AppendByte(static_cast<uint8_t>(fileType & 0x7F)) == 0) {
    (void)FinishAndSendSysex(frameSender_, request);  // a lost sysex is logged on the way
  }
}

void SysexZeb9CueProjectSession::BeginFrameBatch(bool wholeProject) {
  if (frameSender_.GetBatchDepth() == 0) {
    const bool compress = (GetOptions() & kCueOptionCompressBatches) != 0;
    frameSender_.SetTargets(GetCurrentTargets());
    frameSender_.SetTagOverride(!wholeProject ? kNoBatchTagOverride
                                              : compress ? kCompressedProjectStream
                                                         : kPlainProjectStream);
  }
  frameSender_.BeginBatch();
}

void SysexZeb9CueProjectSession::EndFrameBatch() {
  (void)frameSender_.EndBatch();  // failures are logged by the sender, which holds the batch
  if (frameSender_.HasHeldUploads()) ScheduleHeldUploadRetry();
  if (frameSender_.GetBatchDepth() == 0) PublishProjectSignature();
}

void SysexZeb9CueProjectSession::ScheduleHeldUploadRetry() {
  // The link's queue or memory refused it: give it a moment rather than spin.
  constexpr uint64_t kHeldUploadRetryDelayMicros = 1'000'000;
  if (heldUploadRetryMicros_ == kNeverMicros) heldUploadRetryMicros_ = CurrentTimeMicros() + kHeldUploadRetryDelayMicros;
  MarkPulseTimeStale();
}

void SysexZeb9CueProjectSession::PublishProjectSignature() {
  if (frameSender_.GetBatchDepth() > 0) return;
  IControlPointValueUpdateGateway& gateway = MixerGateway();
  if (!gateway.IsConnected()) return;
  const int32_t signature = ComputeProjectSignature();
  if (signature == lastProjectSignature_) return;
  const SingleAddressSet addresses(kServerChecksumAddress);
  const SingleValueSet values{ControlPointValue(signature)};
  if (gateway.SetControlPointValues(addresses, values, this, 0) == 0) lastProjectSignature_ = signature;
}

void SysexZeb9CueProjectSession::SendVersionToDSP(uint8_t dsp) {
  (void)FrameProjectCommands::SendVersion(frameSender_, dsp, GetServerVersion());
}

void SysexZeb9CueProjectSession::SendProjectHeader() {
  (void)FrameProjectCommands::SendProjectHeader(frameSender_, GetCurrentTargets(), projectGeneration_);
}

void SysexZeb9CueProjectSession::SendTrajectoryCreated(int32_t trajectoryId, const MessageRef&) {
  (void)FrameProjectCommands::SendTrajectoryCreated(frameSender_, GetCurrentTargets(), trajectoryId);
}

void SysexZeb9CueProjectSession::SendTrajectoryChanged(int32_t trajectoryId, const MessageRef& data) {
  (void)FrameProjectCommands::SendTrajectoryChanged(frameSender_, GetCurrentTargets(), trajectoryId, data.GetItem());
}

void SysexZeb9CueProjectSession::SendTrajectoryCleared(int32_t trajectoryId) {
  (void)FrameProjectCommands::SendTrajectoryCleared(frameSender_, GetCurrentTargets(), trajectoryId);
}

void SysexZeb9CueProjectSession::SendTrajectoryNode(int32_t trajectoryId, int32_t, int32_t position,
                                                    const MessageRef& data) {
  (void)FrameProjectCommands::SendTrajectoryNode(frameSender_, GetCurrentTargets(), trajectoryId, position,
                                                 data.GetItem());
}

void SysexZeb9CueProjectSession::SendTrajectoryIndexChanged(int32_t trajectoryId, int32_t, int32_t position,
                                                            const MessageRef& data) {
  (void)FrameProjectCommands::SendTrajectoryIndexChanged(frameSender_, GetCurrentTargets(), trajectoryId, position,
                                                         data.GetItem());
}

void SysexZeb9CueProjectSession::SendPanoscapeMapCreated(int32_t mapId, const MessageRef&) {
  (void)FrameProjectCommands::SendMapCreated(frameSender_, GetCurrentTargets(), mapId);
}

void SysexZeb9CueProjectSession::SendPanoscapeMapChanged(int32_t mapId, const MessageRef& data) {
  (void)FrameProjectCommands::SendMapChanged(frameSender_, GetCurrentTargets(), mapId, data.GetItem());
}

void SysexZeb9CueProjectSession::SendPanoscapeNodeCreated(int32_t mapId, int32_t nodeId, const MessageRef& data) {
  (void)FrameProjectCommands::SendMapNodeCreated(frameSender_, GetCurrentTargets(), mapId, nodeId, data.GetItem());
}

void SysexZeb9CueProjectSession::SendPanoscapeNodeChanged(int32_t mapId, int32_t nodeId, const MessageRef& data) {
  (void)FrameProjectCommands::SendMapNodeChanged(frameSender_, GetCurrentTargets(), mapId, nodeId, data.GetItem());
}

void SysexZeb9CueProjectSession::SendPanoscapeLinkChanged(int32_t mapId, int32_t nodeId, int32_t linkId,
                                                          const MessageRef& data) {
  (void)FrameProjectCommands::SendMapLinkChanged(frameSender_, GetCurrentTargets(), mapId, nodeId, linkId,
                                                 data.GetItem());
}

void SysexZeb9CueProjectSession::SendPanoscapeTrisetChanged(int32_t mapId, int32_t setId, const MessageRef& data) {
  (void)FrameProjectCommands::SendMapTrisetChanged(frameSender_, GetCurrentTargets(), mapId, setId, data.GetItem());
}

void SysexZeb9CueProjectSession::SendCueListCreated(int32_t cueListId, const MessageRef&) {
  (void)FrameProjectCommands::SendCueListCreated(frameSender_, GetCurrentTargets(), cueListId);
}

void SysexZeb9CueProjectSession::SendCueListChanged(int32_t cueListId, const MessageRef& data) {
  (void)FrameProjectCommands::SendCueListChanged(frameSender_, GetCurrentTargets(), cueListId, data.GetItem());
}

void SysexZeb9CueProjectSession::SendCueListEntryChanged(int32_t cueListId, int32_t entryNumber,
                                                         const MessageRef& data) {
  (void)FrameProjectCommands::SendCueListEntryChanged(frameSender_, GetCurrentTargets(), cueListId, entryNumber,
                                                      data.GetItem());
}

void SysexZeb9CueProjectSession::SendCueListIndexChanged(int32_t cueListId, int32_t entryNumber, char op,
                                                         int32_t position, const MessageRef&) {
  (void)FrameProjectCommands::SendCueListIndexChanged(frameSender_, GetCurrentTargets(), cueListId, entryNumber, op,
                                                      position);
}

void SysexZeb9CueProjectSession::SendCueCreated(int32_t cueId, const MessageRef& data) {
  (void)FrameProjectCommands::SendCueCreated(frameSender_, GetCurrentTargets(), cueId, data.GetItem());
}

void SysexZeb9CueProjectSession::SendCueChanged(int32_t cueId, const MessageRef& data) {
  (void)FrameProjectCommands::SendCueChanged(frameSender_, GetCurrentTargets(), cueId, data.GetItem());
}

void SysexZeb9CueProjectSession::SendCueEntryChanged(int32_t cueId, int32_t entryId, const MessageRef& data) {
  (void)FrameProjectCommands::SendCueEntryChanged(frameSender_, GetCurrentTargets(), cueId, entryId, data.GetItem());
}

void SysexZeb9CueProjectSession::SendSubcueData(int32_t subcueId, const MessageRef& data) {
  const bool sent = SubcueDataSender(*this, frameSender_, &mixerSysexCache_).Send(subcueId, data);
  // Data of a kind the frame takes that it is not sent (it does not inflate or read as
  // its kind) leaves the frame without the subcue: counted, the signature would never
  // match and the project be resent for ever. Found where the data is sent, on its load
  // or store, and told once.
  const bool unsent = !sent && data && SubcueDataSender::SendsDataOfType(data->what);
  if (unsent == unsentSubcues_.ContainsKey(subcueId)) return;
  sentSubcues_ = -1;
  if (!unsent) {
    (void)unsentSubcues_.RemoveEntry(subcueId);
    return;
  }
  (void)WriteLogLine(kLogError, "cued:  The data of subcue %li cannot be read; the frame is not sent that subcue\n",
                     static_cast<long>(subcueId));
  if (unsentSubcues_.PutValue(subcueId, true) != 0) MSGKIT_WARN_OUT_OF_MEMORY;  // counted then, as before
}

void SysexZeb9CueProjectSession::SendSubcueName(int32_t subcueId, const MessageRef& subcue) {
  (void)FrameProjectCommands::SendSubcueName(frameSender_, GetCurrentTargets(), subcueId, subcue.GetItem());
}

void SysexZeb9CueProjectSession::SendProjectSignature(uint8_t dsp, uint32_t sequence, int32_t signature) {
  (void)FrameProjectCommands::SendProjectSignature(frameSender_, dsp, sequence, signature);
}

void SysexZeb9CueProjectSession::SendMessageToDSP(uint8_t dsp, const MessageRef& message) {
  (void)FrameProjectCommands::SendMessageToDSP(frameSender_, dsp, message.GetItem());
}

void SysexZeb9CueProjectSession::GreetNewDSP(uint8_t dsp) { (void)FrameProjectCommands::GreetNewDSP(frameSender_, dsp); }

int32_t SysexZeb9CueProjectSession::CountProjectChildren(const char* folder) const {
  const DataNode* node = FindNodeByPath(String("svproj/") + GetProjectName() + "/" + folder);
  return node != nullptr ? static_cast<int32_t>(node->CountChildren()) : 0;
}

bool SysexZeb9CueProjectSession::MayChangeSentSubcues(const DataNode& node) const {
  // A node above the folder's level may be one of its ancestors, removed with it.
  if (node.GetDepth() < subcuesFolderDepth_) return true;
  // The subcues folder itself, a subcue, or a subcue's data node: the folder is at most
  // two levels up, and is the project's.
  const DataNode* folder = &node;
  for (int32_t up = 0; up < 2 && folder != nullptr && folder->GetNodeName() != "subcues"; ++up) {
    folder = folder->GetParent();
  }
  if (folder == nullptr || folder->GetNodeName() != "subcues") return false;
  const DataNode* project = folder->GetParent();
  return project != nullptr && project->GetNodeName() == GetProjectName();
}

int32_t SysexZeb9CueProjectSession::CountSentSubcues() const {
  // Counted again only after a change that may alter it: the signature is asked at every
  // edit, and a show holds thousands of subcues.
  if (sentSubcues_ >= 0) return sentSubcues_;
  const DataNode* folder = FindNodeByPath(String("svproj/") + GetProjectName() + "/subcues");
  if (folder == nullptr) return 0;
  // A subcue made without data (or with data of no known kind) never reaches the frame:
  // counted, it would make every signature check fail and the project be resent forever.
  int32_t count = 0;
  DataNode::ChildTable::Iterator it = folder->GetChildIterator();
  const bool anyUnsent = unsentSubcues_.HasItems();
  for (DataNodeRef* subcue = it.NextValue(); subcue != nullptr; subcue = it.NextValue()) {
    const DataNode* data = (*subcue)->FindChild("scd", 3);
    if (data == nullptr || !data->GetPayload() || !SubcueDataSender::SendsDataOfType(data->GetPayload()->what)) continue;
    if (anyUnsent && unsentSubcues_.ContainsKey(int32_t(atol((*subcue)->GetNodeName().Cstr())))) continue;
    ++count;
  }
  sentSubcues_ = count;
  subcuesFolderDepth_ = folder->GetDepth();
  return count;
}

int32_t SysexZeb9CueProjectSession::ComputeProjectSignature() {
  // Wrapping int32 arithmetic, done unsigned.
  const uint32_t signature = static_cast<uint32_t>(CountSentSubcues()) +
                             1'000u * static_cast<uint32_t>(CountProjectChildren("cues")) +
                             100'000u * static_cast<uint32_t>(CountProjectChildren("cuelists")) +
                             1'000'000u * static_cast<uint32_t>(CountProjectChildren("maps")) +
                             10'000'000u * static_cast<uint32_t>(CountProjectChildren("traj")) +
                             100'000'000u * static_cast<uint32_t>(projectGeneration_);
  return static_cast<int32_t>(signature);
}

void SysexZeb9CueProjectSession::SendTrackFromTopDone(int32_t player, int32_t cueListId, int32_t entryNumber,
                                                      int32_t trackId) {
  SysexWriter writer;
  if (FrameProjectCommands::BuildTrackFromTopDone(writer, GetCurrentTargets(), player, cueListId, entryNumber,
                                                  trackId) != 0 ||
      writer.GetLength() == 0) {
    return;
  }
  const MessageRef msg = GetMessageFromPool(kMixerSysexDataCode);
  if (!msg || msg->AppendTypedData("d", writer.GetData(), writer.GetLength(), kRawTypeCode) != 0 ||
      msg->AppendBool("vb", true) != 0) {
    return;  // logged by the pool
  }
  (void)MixerGateway().SendMessageToServer(msg, nullptr);  // the link reports its own failures
}

}  // namespace msgkit
