// CueSession.cpp — the common base of the cue server's sessions and the server's list of project sessions.
#include "cued/CueSession.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/Queue.h"

namespace msgkit {

namespace {

// Kept in the server's central state while any project session is attached.
struct CueProjectSessionList {
  Queue<CueSession*> sessions;
};

// Made once: a name longer than a String's inline buffer, as the central state keys it.
const String& ProjectListFieldName() {
  static const String name("cued_project_sessions");
  return name;
}

CueProjectSessionList* FindProjectList(Message& state) {
  void* found = nullptr;
  if (state.ReadPointer(ProjectListFieldName(), 0, found) != 0) return nullptr;
  return static_cast<CueProjectSessionList*>(found);
}

}  // namespace

uint32_t CueSession::GetNumProjectSessions() const {
  if (!IsAttachedToServer()) return 0;
  const CueProjectSessionList* list = FindProjectList(GetCentralState());
  return list != nullptr ? list->sessions.GetNumItems() : 0;
}

CueSession* CueSession::GetProjectSessionAt(uint32_t index) const {
  if (!IsAttachedToServer()) return nullptr;
  const CueProjectSessionList* list = FindProjectList(GetCentralState());
  return list != nullptr && index < list->sessions.GetNumItems() ? list->sessions[index] : nullptr;
}

void CueSession::SendToProjectSessions(const MessageRef& msg) {
  // Read afresh for each: a project session may leave while it handles the command.
  for (uint32_t i = 0; i < GetNumProjectSessions(); ++i) {
    CueSession* project = GetProjectSessionAt(i);
    if (project == nullptr || project == this) continue;
    const AbstractReflectSessionRef held(project);  // kept while it handles the command
    project->MessageReceivedFromSession(*this, msg, nullptr);
  }
}

int32_t CueSession::ListAsProjectSession() {
  if (!IsAttachedToServer() || ProjectListFieldName().Length() == 0) return -1;
  Message& state = GetCentralState();
  CueProjectSessionList* list = FindProjectList(state);
  if (list == nullptr) {
    list = NewObject<CueProjectSessionList>();
    if (list == nullptr) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    if (state.AppendPointer(ProjectListFieldName(), list) != 0) {
      delete list;
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
  }
  if (list->sessions.LastIndexOfItem(this) >= 0) return 0;
  return list->sessions.AppendItem(this);
}

void CueSession::UnlistAsProjectSession() {
  if (!IsAttachedToServer()) return;
  Message& state = GetCentralState();
  CueProjectSessionList* list = FindProjectList(state);
  if (list == nullptr) return;
  (void)list->sessions.RemoveFirstEqualItem(this);  // -1: not listed
  if (!list->sessions.IsEmpty()) return;
  (void)state.DeleteField(ProjectListFieldName());
  delete list;
}

}  // namespace msgkit
