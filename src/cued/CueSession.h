// CueSession.h — the common base of the cue server's sessions, with what the project session asks of its clients.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "cued/CueCommandPrivileges.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit {

/// A storage session of the cue server. The project session asks the session that sent
/// it a command (the requester) these questions; a session that serves no client keeps
/// the answers given here: no client, permitted, never active. Counted, loop thread only.
class CueSession : public StorageReflectSession {
 public:
  CueSession() = default;

  /// Joins the server's list of project sessions (made by the first cue session).
  [[nodiscard]] int32_t OnAttachedToServer() override;
  /// Leaves the list (the last cue session takes it along), then the storage detach.
  void AboutToDetachFromServer() override;

  /// True for a session that serves one cue-server client (a GUI window, a console
  /// module or svdo).
  [[nodiscard]] virtual bool IsCueClient() const { return false; }
  /// Whether this session's client may use privilege `privilege` (an access-policy
  /// privilege id). Sessions without a client act for the server itself: permitted.
  [[nodiscard]] virtual bool IsActionPermitted(int32_t privilege) const {
    (void)privilege;
    return true;
  }
  /// The same for privilege `privilege` on one item (a subcue's index as a one-component
  /// address), for privileges whose rules name the items they cover.
  [[nodiscard]] virtual bool IsActionPermittedAt(int32_t privilege, const ControlPointAddress& address) const {
    (void)address;
    return IsActionPermitted(privilege);
  }
  /// Whether a policy could refuse this session's client anything on one object: false
  /// for sessions without a client, the operator and a project without policies, so
  /// that nobody looks for the objects a command reaches when no rule could name one.
  [[nodiscard]] virtual bool MayBeRefusedObjects() const { return false; }
  /// The index of the first of `objects` this session's client may not use, or -1 when
  /// it holds them all. The policies are read once for the whole list.
  [[nodiscard]] virtual int32_t FindRefusedObject(const Queue<ObjectPrivilege>& objects) const;
  /// Run time (µs) of the last Message from the client; the newest GUI client of a host
  /// is the one with the greatest value.
  [[nodiscard]] virtual uint64_t GetLastMessageTime() const { return 0; }
  /// Raised while the project session makes changes of its own for this session's
  /// command, so that they reach the client even when it asked not to hear of its own
  /// changes; lowered once for every raise.
  virtual void IncrementForcedNotifyDepth() {}
  virtual void DecrementForcedNotifyDepth() {}

  /// The project sessions attached to this session's server, in the order they listed
  /// themselves. Only the server makes them: no client can join the list.
  [[nodiscard]] uint32_t GetNumProjectSessions() const {
    return projectList_ != nullptr ? projectList_->sessions.GetNumItems() : 0;
  }
  /// Null when `index` is past the end. Inline, as the count: every command and every
  /// privilege check asks.
  [[nodiscard]] CueSession* GetProjectSessionAt(uint32_t index) const {
    return index < GetNumProjectSessions() ? projectList_->sessions[index] : nullptr;
  }
  /// Hands `msg` to every project session but this one, as from this session.
  void SendToProjectSessions(const MessageRef& msg);
  /// How many attached cue clients came from `host` (the host name they attached with).
  [[nodiscard]] uint32_t CueClientsOfHost(const String& host) const;

 protected:
  /// The cue session whose `SendToProjectSessions` is handing this session a Message now,
  /// or null: a receiver that finds it is the `from` it was given needs no cast.
  [[nodiscard]] CueSession* SendingCueSession() const { return sendingCueSession_; }
  /// Puts this (attached) session on its server's list of project sessions; -1 when out
  /// of memory or not attached.
  [[nodiscard]] int32_t ListAsProjectSession();
  /// Takes it off again; nothing when it is not listed.
  void UnlistAsProjectSession();
  /// Counts this session among the cue clients of its host (`CueClientsOfHost`) until
  /// `UncountAsCueClient` or its detach. -1 when out of memory or not attached.
  [[nodiscard]] int32_t CountAsCueClient();
  void UncountAsCueClient();
  /// A counted client renamed is counted under its new host.
  void PeerHostNameChanged() override;

 private:
  // Kept in the server's central state while any cue session is attached; each of them
  // holds its address, so a command reads the list without a lookup.
  struct ProjectSessionList {
    Queue<CueSession*> sessions;
    uint32_t users = 0;  // attached cue sessions
    // Attached cue clients by host name: a client that leaves asks whether it was its
    // host's last without a walk over every session.
    Hashtable<String, uint32_t> clientsByHost;
  };
  ProjectSessionList* projectList_ = nullptr;  // shared by the server's attached cue sessions
  CueSession* sendingCueSession_ = nullptr;
  String countedHost_;          // the host this session is counted under
  bool countedAsClient_ = false;
};

using CueSessionRef = Ref<CueSession>;

}  // namespace msgkit
