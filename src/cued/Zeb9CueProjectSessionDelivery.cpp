// Zeb9CueProjectSessionDelivery.cpp — the project delivered to every processor that (re)starts, then verified until it confirms.
#include "cued/Zeb9CueProjectSession.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/Log.h"
#include "zebcpxd/InstanceReadyMarker.h"

#include <unistd.h>

namespace msgkit {

namespace {

String& ReadyMarkerPath() {
  static String path;
  return path;
}

}  // namespace

void Zeb9CueProjectSession::SetProjectReadyMarker(const String& path) { ReadyMarkerPath() = path; }

void Zeb9CueProjectSession::UpdateProjectConfirmed() {
  const bool confirmed =
      !deliveredProcessors_.IsEmpty() && pendingProcessors_.IsEmpty() && unverifiedProcessors_.IsEmpty();
  if (confirmed == projectConfirmed_) return;
  projectConfirmed_ = confirmed;
  const String& path = ReadyMarkerPath();
  if (path.Length() == 0) return;
  if (!confirmed) {
    RemoveInstanceReadyMarker(path);
  } else {
    (void)WriteInstanceReadyMarker(path, getpid());  // logged there; startall then says it is not ready
  }
}

void Zeb9CueProjectSession::ControlPointValueUpdated(const ControlPointAddress& address,
                                                     const ControlPointValue& value) {
  if (address[0] != component::kFrame || address[1] != component::kID) return;
  const uint8_t dsp = static_cast<uint8_t>(address[2] & 0xFF);
  // A value of another type says as little as 0: the processor is gone.
  if (value.GetType() != kValueTypeInt32 || value.GetInt32() == 0) {
    ForgetProcessor(dsp);
    return;
  }
  if (!seenProcessors_.ContainsKey(dsp) && seenProcessors_.PutValue(dsp, true) == 0) GreetNewDSP(dsp);
  ScheduleDelivery(dsp, true, false, static_cast<uint32_t>(value.GetInt32()));
}

void Zeb9CueProjectSession::ForgetProcessor(uint8_t dsp) {
  (void)deliveredProcessors_.RemoveEntry(dsp);  // absent: nothing to forget
  if (targetSets_.HasItems()) targetSets_.HeadPointer()->SetDSP(dsp, false);
  (void)pendingProcessors_.RemoveEntry(dsp);
  (void)unverifiedProcessors_.RemoveEntry(dsp);
  UpdateProjectConfirmed();
}

void Zeb9CueProjectSession::ScheduleDelivery(uint8_t dsp, bool announce, bool force, uint32_t value) {
  const uint32_t* delivered = deliveredProcessors_.GetValuePointer(dsp);
  // The processor already holds the project of this run.
  if (!force && delivered != nullptr && *delivered == value) return;
  if (pendingProcessors_.PutValue(dsp, value) != 0) return;  // logged by the table
  (void)unverifiedProcessors_.RemoveEntry(dsp);
  if (announce) SendVersionToDSP(dsp);
  // Each request moves the time on: a burst of restarts gets one transfer.
  nextDeliveryTimeMicros_ = CurrentTimeMicros() + kDeliveryDelayMicros;
  MarkPulseTimeStale();
  UpdateProjectConfirmed();
}

void Zeb9CueProjectSession::ScheduleResend(uint8_t dsp) {
  const uint32_t* delivered = deliveredProcessors_.GetValuePointer(dsp);
  if (delivered == nullptr || pendingProcessors_.PutValue(dsp, *delivered) != 0) return;
  (void)unverifiedProcessors_.RemoveEntry(dsp);
  nextDeliveryTimeMicros_ = CurrentTimeMicros() + kDeliveryDelayMicros;
  MarkPulseTimeStale();
  UpdateProjectConfirmed();
}

void Zeb9CueProjectSession::HandleProjectVerification(uint8_t dsp, uint32_t sequence, bool matches) {
  const uint32_t* expected = unverifiedProcessors_.GetValuePointer(dsp);
  // An answer about an older state of the project says nothing about this one.
  if (expected == nullptr || *expected != sequence) return;
  (void)unverifiedProcessors_.RemoveEntry(dsp);
  UpdateProjectConfirmed();
  if (matches) return;
  (void)WriteLogLine(kLogWarning,
                     "%s appears not to have got the project I sent him.  I'll send it to him again in a few "
                     "moments...\n",
                     TargetDSPSet(dsp).ToString().Cstr());
  ScheduleResend(dsp);
}

void Zeb9CueProjectSession::MarkDeliveredForVerification(const Hashtable<uint8_t, uint32_t>& table) {
  DspTable::Iterator it = table.MakeIterator();
  for (const uint8_t* dsp = it.NextKey(); dsp != nullptr; dsp = it.NextKey()) {
    if (unverifiedProcessors_.PutValue(*dsp, deliverySequence_) != 0) return;  // logged by the table
    ++deliverySequence_;
  }
  if (nextVerifyTimeMicros_ == kNeverMicros) {
    nextVerifyTimeMicros_ = 0;
    MarkPulseTimeStale();
  }
}

void Zeb9CueProjectSession::DeliverPendingProjects() {
  if (pendingProcessors_.IsEmpty() || targetSets_.AppendItem(TargetDSPSet()) != 0) return;
  DspTable::Iterator it = pendingProcessors_.MakeIterator();
  const uint8_t* dsp;
  uint32_t* value;
  while (it.GetNextKeyAndValue(dsp, value) == 0) {
    targetSets_.HeadPointer()->SetDSP(*dsp, true);
    targetSets_.Tail().SetDSP(*dsp, true);
    (void)deliveredProcessors_.PutValue(*dsp, *value);  // out of memory: verified and resent later
  }
  if ((GetOptions() & kCueOptionAutoSendProject) != 0) {
    RunWithoutConfigToMixer(true);
  } else {
    (void)WriteLogLine(kLogWarning, "Auto-send-project to %s was suppressed.\n",
                       targetSets_.Tail().ToString().Cstr());
  }
  (void)targetSets_.DropTailItem();
  MarkDeliveredForVerification(pendingProcessors_);
  pendingProcessors_.Clear();
}

void Zeb9CueProjectSession::VerifyDeliveredProjects(uint64_t nowMicros) {
  if (IsWaitingForTemplates()) {
    // Externals not yet regenerated are not in the tree yet: asked now, the signature would differ.
    nextVerifyTimeMicros_ = nowMicros + kVerifyIntervalMicros;
    return;
  }
  if (unverifiedProcessors_.IsEmpty()) {
    nextVerifyTimeMicros_ = kNeverMicros;
    return;
  }
  const int32_t signature = ComputeProjectSignature();
  DspTable::Iterator it = unverifiedProcessors_.MakeIterator();
  const uint8_t* dsp;
  uint32_t* sequence;
  while (it.GetNextKeyAndValue(dsp, sequence) == 0) SendProjectSignature(*dsp, *sequence, signature);
  nextVerifyTimeMicros_ = nowMicros + kVerifyIntervalMicros;
}

const TargetDSPSet& Zeb9CueProjectSession::GetCurrentTargets() const {
  static const TargetDSPSet kNone;
  const TargetDSPSet* top = targetSets_.TailPointer();
  return top != nullptr ? *top : kNone;
}

const TargetDSPSet& Zeb9CueProjectSession::GetDeliveredTargets() const {
  static const TargetDSPSet kNone;
  return targetSets_.HasItems() ? targetSets_.Head() : kNone;
}

void Zeb9CueProjectSession::RunWithoutConfigToMixer(bool announce) {
  // The mixer has its configuration already; a transfer must not send it again.
  const bool saved = sendConfigToMixer_;
  sendConfigToMixer_ = false;
  ResendProject(announce);
  sendConfigToMixer_ = saved;
}

void Zeb9CueProjectSession::ResendProjectToTargets(const TargetDSPSet& targets, bool announce) {
  if (targetSets_.AppendItem(targets) != 0) return;  // logged by the queue
  RunWithoutConfigToMixer(announce);
  (void)targetSets_.DropTailItem();
}

void Zeb9CueProjectSession::ResendProject(bool announce) {
  const TargetDSPSet& targets = GetCurrentTargets();
  if (targets.GetCount() == 0) return;
  if (announce) (void)WriteLogLine(kLogInfo, "Resending project to %s\n", targets.ToString().Cstr());
  SendProjectHeader();
  const bool batch = (GetOptions() & kCueOptionBatchSendProject) != 0;
  SetLoadingFormat(kCueProjectFormat);
  if (batch) TreeRestoreStarting(1);
  DataNode* project = FindNodeByPath(ProjectPath());
  if (project != nullptr) {
    NodePlace place;
    place.inProject = IsDeliveredProject(*project);
    SendSubtree(*project, place);
  }
  if (batch) TreeRestoreFinished();
  SetLoadingFormat(-1);
}

}  // namespace msgkit
