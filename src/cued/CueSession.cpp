// CueSession.cpp — the common base of the cue server's sessions and the server's list of project sessions.
#include "cued/CueSession.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/Queue.h"

namespace msgkit {

namespace {

// Made once: a name longer than a String's inline buffer, as the central state keys it.
const String& ProjectListFieldName() {
  static const String name("cued_project_sessions");
  return name;
}

}  // namespace

int32_t CueSession::FindRefusedObject(const Queue<ObjectPrivilege>& objects) const {
  for (uint32_t i = 0; i < objects.GetNumItems(); ++i) {
    if (!IsActionPermittedAt(objects[i].privilege, ControlPointAddress(objects[i].objectId))) return int32_t(i);
  }
  return -1;
}

int32_t CueSession::OnAttachedToServer() {
  if (StorageReflectSession::OnAttachedToServer() != 0) return -1;
  const String& field = ProjectListFieldName();
  if (field.Length() == 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  Message& state = GetCentralState();
  void* found = nullptr;
  if (state.ReadPointer(field, 0, found) == 0 && found != nullptr) {
    projectList_ = static_cast<ProjectSessionList*>(found);
  } else {
    ProjectSessionList* list = NewObject<ProjectSessionList>();
    if (list == nullptr || state.AppendPointer(field, list) != 0) {
      delete list;
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    projectList_ = list;
  }
  ++projectList_->users;
  return 0;
}

void CueSession::AboutToDetachFromServer() {
  if (projectList_ != nullptr) {
    UncountAsCueClient();
    UnlistAsProjectSession();
    if (--projectList_->users == 0) {
      (void)GetCentralState().DeleteField(ProjectListFieldName());
      delete projectList_;
    }
    projectList_ = nullptr;
  }
  StorageReflectSession::AboutToDetachFromServer();
}

void CueSession::SendToProjectSessions(const MessageRef& msg) {
  // Read afresh for each: a project session may leave while it handles the command.
  for (uint32_t i = 0; i < GetNumProjectSessions(); ++i) {
    CueSession* project = GetProjectSessionAt(i);
    if (project == this) continue;
    const AbstractReflectSessionRef held(project);  // kept while it handles the command
    CueSession* const outer = project->sendingCueSession_;
    project->sendingCueSession_ = this;
    project->MessageReceivedFromSession(*this, msg, nullptr);
    project->sendingCueSession_ = outer;
  }
}

int32_t CueSession::ListAsProjectSession() {
  if (projectList_ == nullptr) return -1;
  if (projectList_->sessions.LastIndexOfItem(this) >= 0) return 0;
  return projectList_->sessions.AppendItem(this);
}

void CueSession::UnlistAsProjectSession() {
  if (projectList_ != nullptr) (void)projectList_->sessions.RemoveFirstEqualItem(this);  // -1: not listed
}

uint32_t CueSession::CueClientsOfHost(const String& host) const {
  const uint32_t* count = projectList_ != nullptr ? projectList_->clientsByHost.GetValuePointer(host) : nullptr;
  return count != nullptr ? *count : 0;
}

int32_t CueSession::CountAsCueClient() {
  if (projectList_ == nullptr) return -1;
  if (countedAsClient_) return 0;
  countedHost_ = PeerHostName();
  uint32_t* count = projectList_->clientsByHost.GetOrPut(countedHost_, 0);
  if (count == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  ++*count;
  countedAsClient_ = true;
  return 0;
}

void CueSession::UncountAsCueClient() {
  if (!countedAsClient_ || projectList_ == nullptr) return;
  countedAsClient_ = false;
  uint32_t* count = projectList_->clientsByHost.GetValuePointer(countedHost_);
  if (count != nullptr && --*count == 0) (void)projectList_->clientsByHost.RemoveEntry(countedHost_);
}

void CueSession::PeerHostNameChanged() {
  if (!countedAsClient_) return;
  UncountAsCueClient();
  (void)CountAsCueClient();  // out of memory: logged, and the client counts for no host
}

}  // namespace msgkit
