// CuePolicyLogin.h — opening access policies by password or grant, with the password check off the server loop.
#pragma once

#include "cued/CueSession.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "platform/UniqueDescriptor.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace msgkit {

class CueClientSession;

// The policy login protocol of the cue port.
//   'CuLg' (login):  CSTR "policy" (the policy's name), and CSTR "password" or CSTR
//                    "grant" (a grant text an earlier login returned).
//   'CuLo' (logout): CSTR "policy"; without it every opened policy closes. No reply.
//   'CuLr' (reply):  CSTR "policy", BOOL "granted"; when granted CSTR "grant" (present it
//                    later in place of the password: other windows, restarts), otherwise
//                    CSTR "reason" ("unknown policy", "wrong password", "too many
//                    attempts", "busy", "no project"); BOOL "bygrant" true when it
//                    answers a login that presented a grant.
// A grant is bound to the policy and its stored password form: a changed password voids
// every grant and every opening made with the old one.
// The instance's operator (Simframe's window, local tools such as `simframe cued
// resetpolicypasswords`) logs in with the same command:
//   'CuLg' with CSTR "token" (and no "policy"): the operator token of the instance
//                    (zebcpxd/InstanceToken.h). A match gives the session every privilege;
//                    the reply 'CuLr' has BOOL "granted" true and BOOL "operator" true,
//                    otherwise "granted" false and "reason" ("wrong token", "too many
//                    attempts", "not local": only loopback peers may present it). Wrong
//                    tokens count as failed attempts of the address.
//                    'CuLo' without "policy" ends the operator login too.
//   'CuLx' (reset passwords, operator only): clears the password of every access policy
//                    of the project, so that new ones can be set; every grant made with an
//                    old password is void from then on. Answered by 'CuLx' with INT32
//                    "cleared" (the policies that had one), or CSTR "reason" ("not
//                    permitted", "no project").
constexpr uint32_t kPolicyLoginCode = 0x43754C67;   // 'CuLg'
constexpr uint32_t kPolicyLogoutCode = 0x43754C6F;  // 'CuLo'
constexpr uint32_t kPolicyLoginReplyCode = 0x43754C72;  // 'CuLr'
constexpr uint32_t kPolicyPasswordResetCode = 0x43754C78;  // 'CuLx'

/// Failed password attempts one client address may make per minute (attempts still being
/// checked count too).
constexpr uint32_t kMaxPolicyLoginFailuresPerMinute = 5;
/// Password checks waiting at once, over all clients.
constexpr uint32_t kMaxPendingPolicyChecks = 64;

[[nodiscard]] constexpr bool IsPolicyLoginCode(uint32_t what) {
  return what == kPolicyLoginCode || what == kPolicyLogoutCode || what == kPolicyPasswordResetCode;
}

/// Kind of the instance token that keys policy grants ("grant.token" in the instance's
/// private folder): a project save holds the stored password forms, never this.
constexpr const char* kPolicyGrantTokenKind = "grant";

/// The grant text for policy node `policyId` under password form `storedForm`
/// ("grant2$" + 64 hex digits of an HMAC-SHA-256 keyed by `secret` over both). Empty
/// when `secret` is empty or hashing fails, so no grant is made or accepted then.
[[nodiscard]] String MakePolicyGrant(const String& secret, const String& policyId, const String& storedForm);

/// Sets the process's grant secret (the instance's grant token), before the loop runs.
void SetPolicyGrantSecret(const String& secret);

/// Handles 'CuLg', 'CuLo' and 'CuLx' from `session`'s client; answers a login by 'CuLr'
/// (at once, or when the password check finishes).
void HandlePolicyLogin(CueClientSession& session, const MessageRef& msg);

/// Checks presented policy passwords on a helper thread (the hash is deliberately slow)
/// and hands each result back to the asking client session on the loop, which opens the
/// policy. Limits failures per client address. Found by the node "policyverifier"
/// below its session node. Counted; its server's loop thread only, except the helper
/// thread it owns (started on attach, joined on detach). Added with the read end of a
/// local socket pair whose write end the helper uses to wake the loop.
class CuePolicyVerifierSession : public CueSession {
 public:
  CuePolicyVerifierSession();
  ~CuePolicyVerifierSession() override;

  /// Makes the wake pair and starts the helper. Use `TakeLoopSocket` to add it.
  [[nodiscard]] int32_t Start();
  /// The loop's end of the wake pair, handed to the server once (-1 afterwards).
  [[nodiscard]] int32_t TakeLoopSocket();

  [[nodiscard]] const char* TypeName() const override { return "Policy Verifier"; }
  [[nodiscard]] int32_t OnAttachedToServer() override;
  void AboutToDetachFromServer() override;
  void MessageReceivedFromSession(AbstractReflectSession&, const MessageRef&, void*) override {}
  [[nodiscard]] bool HasPendingOutput() const override { return false; }
  [[nodiscard]] int32_t ReadFromGateway(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;
  [[nodiscard]] int32_t WriteToGateway(uint32_t) override { return 0; }
  [[nodiscard]] AbstractMessageIOGateway* CreateDefaultGateway() override;

  /// Queues a check for client session `sessionId` at `ip`. -1 (nothing queued) when the
  /// address used up its attempts or too many checks wait; `*reason` then says which.
  [[nodiscard]] int32_t Submit(const String& sessionId, uint32_t ip, const String& policyId,
                               const String& policyName, const String& storedForm, const String& password,
                               const char** reason);
  /// Whether the address used up its attempts (failures of the last minute plus checks
  /// under way).
  [[nodiscard]] bool IsAddressHeldBack(uint32_t ip);
  /// Counts a failed attempt that needed no check off the loop (a wrong token).
  void NoteFailedAttempt(uint32_t ip);

 private:
  struct Check {
    std::string sessionId;
    uint32_t ip = 0;
    std::string policyId;
    std::string policyName;
    std::string storedForm;
    std::string password;
    bool correct = false;
  };

  void RunHelper();
  void StopHelper();
  void Deliver(const Check& check);
  [[nodiscard]] uint32_t RecentFailures(uint32_t ip, uint64_t nowMicros);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Check> waiting_;   // guarded by mutex_
  std::deque<Check> finished_;  // guarded by mutex_
  bool stopping_ = false;       // guarded by mutex_
  std::thread helper_;
  platform::UniqueDescriptor helperWake_;
  int32_t loopSocket_ = -1;

  // Loop thread only.
  Hashtable<uint32_t, Queue<uint64_t>> failures_;
  Hashtable<uint32_t, uint32_t> pendingByAddress_;
  uint32_t pending_ = 0;
};

using CuePolicyVerifierSessionRef = Ref<CuePolicyVerifierSession>;

}  // namespace msgkit
