// CuePolicyLogin.cpp — opening access policies by password or grant, with the password check off the server loop.
#include "cued/CuePolicyLogin.h"

#include "cued/CueClientSession.h"
#include "cued/CueSocketOnlyGateway.h"
#include "db/OrvAccessPolicyHeader.h"
#include "db/PolicyPassword.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/TypeCodes.h"
#include "zebcpxd/InstanceToken.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/crypto.h>

#include <sys/socket.h>

#include <cstring>
#include <string>

namespace msgkit {

namespace {

// The request and reply field names clients use on the wire. "policy" and "grant" serve both
// directions: a login may present either, and the reply to a granted policy login carries both, so
// renaming one changes requests and answers together.
constexpr const char* kPlFieldPolicy = "policy";
constexpr const char* kPlFieldPassword = "password";
constexpr const char* kPlFieldGrant = "grant";
constexpr const char* kPlFieldByGrant = "bygrant";
constexpr const char* kPlFieldGranted = "granted";
constexpr const char* kPlFieldReason = "reason";
constexpr const char* kPlVerifierNode = "policyverifier";
constexpr const char* kPlGrantPrefix = "grant2$";
// Put in front of the bytes that MakePolicyGrant hashes, so a grant differs from a hash made with
// the same secret over data that starts otherwise. Changing it, or the prefix above, voids the
// grants clients have kept.
constexpr const char* kPlGrantContext = "cued policy grant:";
constexpr const char* kPlFieldToken = "token";
constexpr const char* kPlFieldOperator = "operator";
constexpr const char* kPlFieldCleared = "cleared";
constexpr const char* kPlFieldStoredPassword = "aph_pw";
constexpr uint32_t kPlSetPayloadsCode = MakeTypeCode("CueB");
// Clauses above a project node's path: "/<host>/<session>/".
constexpr uint32_t kPlProjectPathDepth = 3;
// 60 seconds in microseconds, the span over which RecentFailures counts. It has to stay in the
// unit of CurrentRunTimeMicros.
constexpr uint64_t kPlFailureWindowMicros = 60'000'000;
constexpr uint32_t kPlLoopbackNet = 127;  // 127.0.0.0/8

// The instance's grant secret; set once before the loop runs, read on the loop thread.
String& GrantSecret() {
  static String secret;
  return secret;
}

// `byGrant`: the login presented a grant. The reply says so, because a client may have a
// password login and a grant presentation of one policy in flight at once, and the two
// answers would otherwise read alike.
void Reply(CueClientSession& session, const String& policyName, bool granted, const String& grantOrReason,
           bool byGrant = false) {
  // One text parameter serves both outcomes: it goes into "grant" when `granted` is true and into
  // "reason" otherwise. "bygrant" is added only when true, so clients must read its absence as
  // false.
  MessageRef reply = ObtainMessageFromPool(kPolicyLoginReplyCode);
  if (!reply || reply->AppendString(kPlFieldPolicy, policyName) != 0 || reply->AppendBool(kPlFieldGranted, granted) != 0 ||
      reply->AppendString(granted ? kPlFieldGrant : kPlFieldReason, grantOrReason) != 0 ||
      (byGrant && reply->AppendBool(kPlFieldByGrant, true) != 0)) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  (void)session.AddOutgoingMessage(reply);  // -1: the session is going anyway
}

// The policy node named `policyName` in `folder`: its id and header. -1 when none.
int32_t FindPolicy(const DataNode* folder, const String& policyName, String* outId, OrvAccessPolicyHeader* outHeader,
                   bool* passwordUsable) {
  // Walks the children one by one, because nodes are named by id while clients send the policy's
  // name. Children without a payload, or whose header can't be restored, are passed over, and of
  // two policies with the same name the first in child order wins. The id and header are written
  // on a match only; `passwordUsable` is handed to each restore on the way, so it means something
  // only after a return of 0.
  if (folder == nullptr) return -1;
  DataNode::ChildTable::Iterator it = folder->GetChildIterator();
  DataNodeRef* child;
  while ((child = it.NextValue()) != nullptr) {
    OrvAccessPolicyHeader header;
    if (!(*child)->GetPayload() || RestorePolicyHeader(*(*child)->GetPayload(), header, passwordUsable) != 0) continue;
    if (header.GetName() != policyName) continue;
    *outId = (*child)->GetNodeName();
    *outHeader = header;
    return 0;
  }
  return -1;
}

// Opens the policy for the session and tells the client, with the grant to keep.
void Grant(CueClientSession& session, const String& policyId, const String& policyName, const String& storedForm,
           bool byGrant = false) {
  // Opening comes before the reply, so a client is told "granted" only once the policy is open.
  // The stored form goes along with the id, which ties the opening to the password that was in
  // force. With no grant secret set the policy still opens, but the "grant" text in the reply is
  // empty.
  if (session.GetPolicies().Open(policyId, storedForm) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  (void)WriteLogLine(kLogInfo, "%s opened access policy [%s]\n", session.DescriptionText().Cstr(),
                     EscapeLogText(policyName).Cstr());
  Reply(session, policyName, true, MakePolicyGrant(GrantSecret(), policyId, storedForm), byGrant);
}

// Null when no verifier is attached or the node belongs to another kind of session, and callers
// must handle that. The reference is local to this function, so the returned pointer is for use
// within the current call on the loop thread and must not be stored.
CuePolicyVerifierSession* FindVerifier(CueClientSession& session) {
  const AbstractReflectSessionRef verifierRef =
      session.FindFirstMatchingSession(String(kPlVerifierNode), ConstQueryFilterRef(), false);
  return dynamic_cast<CuePolicyVerifierSession*>(verifierRef.GetItem());
}

void OperatorReply(CueClientSession& session, bool granted, const char* reason) {
  // Shares the reply code of policy logins but carries no "policy" field, which is how a client
  // tells the two apart. `reason` is read only for a refusal, so a granted reply may pass nullptr.
  MessageRef reply = ObtainMessageFromPool(kPolicyLoginReplyCode);
  if (!reply || reply->AppendBool(kPlFieldGranted, granted) != 0 ||
      (granted ? reply->AppendBool(kPlFieldOperator, true) : reply->AppendString(kPlFieldReason, String(reason))) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  (void)session.AddOutgoingMessage(reply);  // -1: the session is going anyway
}

// 'CuLg' with "token": the instance's operator. The token itself is never logged.
void OperatorLogin(CueClientSession& session, const Message& msg) {
  // The hold-back test comes before the token is looked at, so an address that used up its
  // attempts gets no answer about the token, not even for a correct one. These attempts share
  // their count with failed policy passwords.
  const uint32_t ip = PeerIPAddress(session.SocketDescriptor());
  CuePolicyVerifierSession* verifier = FindVerifier(session);
  // Without the verifier no failure could be counted: no guessing then.
  if (verifier == nullptr || verifier->IsAddressHeldBack(ip)) {
    OperatorReply(session, false, verifier == nullptr ? "busy" : "too many attempts");
    return;
  }
  if ((ip >> 24) != kPlLoopbackNet) {
    // The token is a secret of this machine: it never travels the network.
    verifier->NoteFailedAttempt(ip);
    (void)WriteLogLine(kLogWarning, "%s: operator login from another machine refused\n", session.DescriptionText().Cstr());
    OperatorReply(session, false, "not local");
    return;
  }
  String presented;
  (void)msg.ReadString(kPlFieldToken, 0, presented);
  if (!InstanceTokensMatch(presented, session.GetOperatorToken())) {
    verifier->NoteFailedAttempt(ip);
    (void)WriteLogLine(kLogWarning, "%s presented a wrong operator token\n", session.DescriptionText().Cstr());
    OperatorReply(session, false, "wrong token");
    return;
  }
  // This flag is what ClearPolicyPasswords tests. It is taken back by a logout that names no
  // policy.
  session.SetOperator(true);
  (void)WriteLogLine(kLogInfo, "%s logged in as the instance's operator\n", session.DescriptionText().Cstr());
  OperatorReply(session, true, nullptr);
}

// A non-null `reason` makes this a refusal and `cleared` is then ignored; otherwise the count is
// sent, including 0 when no policy had a password.
void ResetReply(CueClientSession& session, int32_t cleared, const char* reason) {
  MessageRef reply = ObtainMessageFromPool(kPolicyPasswordResetCode);
  if (!reply || (reason != nullptr ? reply->AppendString(kPlFieldReason, String(reason))
                                   : reply->AppendInt32(kPlFieldCleared, cleared)) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  (void)session.AddOutgoingMessage(reply);
}

// 'CuLx': every policy payload goes back to the project session without its password,
// as one edit of the operator's session (undoable, seen by every subscriber).
void ClearPolicyPasswords(CueClientSession& session) {
  if (!session.IsOperator()) {
    (void)WriteLogLine(kLogWarning, "%s: password reset without the operator login refused\n",
                       session.DescriptionText().Cstr());
    ResetReply(session, 0, "not permitted");
    return;
  }
  const DataNode* folder = session.FindPoliciesFolder();
  if (folder == nullptr) {
    ResetReply(session, 0, "no project");
    return;
  }
  // All changes are gathered in this one message and delivered after the loop. If memory runs out
  // halfway, the early return drops it whole, so no project is left with only some of its
  // passwords cleared.
  MessageRef edit = ObtainMessageFromPool(kPlSetPayloadsCode);
  if (!edit) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  int32_t cleared = 0;
  DataNode::ChildTable::Iterator it = folder->GetChildIterator();
  DataNodeRef* child;
  while ((child = it.NextValue()) != nullptr) {
    const MessageRef& payload = (*child)->GetPayload();
    // Policies without a stored password are left out of both the edit and the count, so with five
    // policies of which two have one, the client reads "cleared" 2.
    if (!payload || !payload->HasField(kPlFieldStoredPassword)) continue;
    String path;
    // The field is removed from a copy because the original payload still belongs to the tree. The
    // tree changes only through the command delivered below.
    MessageRef copy = ObtainMessageCopyFromPool(*payload);
    // "svproj/<project>/policies/<id>": the path below the project session's node.
    if (!copy || (*child)->BuildNodePath(path, kPlProjectPathDepth) != 0 ||
        copy->DeleteField(kPlFieldStoredPassword) != 0 || edit->AppendMessage(path, copy) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return;
    }
    ++cleared;
  }
  // With nothing to clear no command is sent, which avoids an empty edit; the client still gets
  // its answer.
  if (cleared > 0) session.DeliverProjectCommand(edit);
  (void)WriteLogLine(kLogWarning, "%s cleared the passwords of %li access policies\n", session.DescriptionText().Cstr(),
                     static_cast<long>(cleared));
  ResetReply(session, cleared, nullptr);
}

}  // namespace

// Replacing the secret voids the grants made under the earlier one, since HandlePolicyLogin
// recomputes the expected text with the current secret. There is no lock here, hence the need to
// call it before the loop runs.
void SetPolicyGrantSecret(const String& secret) { GrantSecret() = secret; }

String MakePolicyGrant(const String& secret, const String& policyId, const String& storedForm) {
  if (secret.Length() == 0) return String();
  // The stored form is in the data, so a changed password voids every grant; the policy
  // id ends at a NUL, so no id and form pair reads as another.
  std::string bytes(kPlGrantContext);
  bytes.append(policyId.Cstr(), policyId.Length());
  // Without the separator, id "1" with form "23" and id "12" with form "3" would both hash as
  // "123" and yield the same grant.
  bytes.push_back('\0');
  bytes.append(storedForm.Cstr(), storedForm.Length());
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int macLength = 0;
  if (HMAC(EVP_sha256(), secret.Cstr(), static_cast<int>(secret.Length()),
           reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), mac, &macLength) == nullptr) {
    return String();
  }
  String grant(kPlGrantPrefix);
  static const char kHex[] = "0123456789abcdef";
  for (unsigned int i = 0; i < macLength; ++i) {
    // Two lowercase digits per byte, high half first: 0xA7 becomes "a7". The 32 bytes of SHA-256
    // give 64 digits, 71 characters with the prefix.
    const char pair[3] = {kHex[mac[i] >> 4], kHex[mac[i] & 0x0F], '\0'};
    // A failed append yields an empty text rather than a shortened one, because callers take empty
    // to mean "no grant".
    if (grant.AppendChars(pair) != 0) return String();
  }
  return grant;
}

// The order of the tests matters. Reset and logout are told by their codes and return first; then
// a login with a token but no policy name goes to the operator path; what is left is a policy
// login, settled at once for an open policy or a grant and handed to the verifier for a password.
void HandlePolicyLogin(CueClientSession& session, const MessageRef& msg) {
  if (msg->what == kPolicyPasswordResetCode) {
    ClearPolicyPasswords(session);
    return;
  }
  String policyName;
  (void)msg->ReadString(kPlFieldPolicy, 0, policyName);  // absent: empty
  if (msg->what == kPolicyLogoutCode) {
    String policyId;
    OrvAccessPolicyHeader header;
    bool usable = true;
    // No name closes every opened policy and ends the operator login; a name closes that policy
    // alone and leaves the operator login as it is. An unknown name is ignored without a reply.
    if (policyName.Length() == 0) {
      session.GetPolicies().Close(String());
      session.SetOperator(false);
    } else if (FindPolicy(session.FindPoliciesFolder(), policyName, &policyId, &header, &usable) == 0) {
      session.GetPolicies().Close(policyId);
    }
    return;
  }
  if (policyName.Length() == 0 && msg->HasField(kPlFieldToken, kStringTypeCode)) {
    OperatorLogin(session, *msg);
    return;
  }
  const DataNode* folder = session.FindPoliciesFolder();
  String policyId;
  OrvAccessPolicyHeader header;
  bool usable = true;
  String presentedGrant;
  // True as soon as the grant field is present, whether or not the grant is right, so refusals are
  // marked as answers to a grant too. If a login carries both a grant and a password, the grant
  // alone decides.
  const bool byGrant = msg->ReadString(kPlFieldGrant, 0, presentedGrant) == 0;
  if (FindPolicy(folder, policyName, &policyId, &header, &usable) != 0) {
    Reply(session, policyName, false, String(folder != nullptr ? "unknown policy" : "no project"), byGrant);
    return;
  }
  if (!usable) {
    // Its password is no stored form: nothing can be checked against it.
    Reply(session, policyName, false, String("wrong password"), byGrant);
    return;
  }
  const String storedForm = header.GetPasswordComparisonText();
  // A policy without a password opens for whatever was presented, with no check and no verifier
  // needed.
  if (!header.HasPassword()) {
    Grant(session, policyId, policyName, storedForm, byGrant);
    return;
  }
  if (byGrant) {
    const String expected = MakePolicyGrant(GrantSecret(), policyId, storedForm);
    // MakePolicyGrant returns an empty text when there is no secret or hashing failed. Without the
    // length test, an empty presented grant could equal that empty text and open the policy.
    if (expected.Length() > 0 && PolicyPasswordFormsMatch(presentedGrant, expected)) {
      Grant(session, policyId, policyName, storedForm, true);
    } else {
      Reply(session, policyName, false, String("wrong password"), true);
    }
    return;
  }
  String password;
  (void)msg->ReadString(kPlFieldPassword, 0, password);  // absent: empty, which fails the check
  CuePolicyVerifierSession* verifier = FindVerifier(session);
  // The reason used when there is no verifier at all; Submit replaces it when it refuses. After a
  // successful Submit nothing is sent here, because Deliver answers once the helper is done.
  const char* reason = "busy";
  if (verifier == nullptr || verifier->Submit(String(session.SessionIdText()), PeerIPAddress(session.SocketDescriptor()),
                                              policyId, policyName, storedForm, password, &reason) != 0) {
    Reply(session, policyName, false, String(reason));
  }
}

CuePolicyVerifierSession::CuePolicyVerifierSession() : failures_(7), pendingByAddress_(7) {}

CuePolicyVerifierSession::~CuePolicyVerifierSession() {
  // The helper must be joined before any member goes: it uses the mutex, the queues and the wake
  // socket, and destroying a joinable std::thread terminates the process. The loop's socket is
  // closed here only if TakeLoopSocket didn't hand it over.
  StopHelper();
  if (loopSocket_ >= 0) CloseSocketDescriptor(loopSocket_);
}

int32_t CuePolicyVerifierSession::Start() {
  int32_t loopEnd = -1;
  int32_t helperEnd = -1;
  if (CreateConnectedSocketPair(&loopEnd, &helperEnd, false) != 0) {
    (void)WriteLogLine(kLogError, "Policy verifier: couldn't create its wake sockets\n");
    return -1;
  }
  // Both ends are stored before the thread starts, since the helper reads `helperWake_` without
  // the mutex.
  loopSocket_ = loopEnd;
  helperWake_.Reset(helperEnd);
  helper_ = std::thread([this] { RunHelper(); });
  return 0;
}

int32_t CuePolicyVerifierSession::TakeLoopSocket() {
  // Ownership moves to the caller; resetting the member keeps the destructor from closing the same
  // descriptor a second time.
  const int32_t socket = loopSocket_;
  loopSocket_ = -1;
  return socket;
}

int32_t CuePolicyVerifierSession::OnAttachedToServer() {
  if (CueSession::OnAttachedToServer() != 0) return -1;
  // This node is what FindVerifier searches for. Until it exists, password and operator logins are
  // answered with "busy".
  return StoreDataNode(kPlVerifierNode, SharedEmptyMessage(), true, true, false, false, nullptr);
}

void CuePolicyVerifierSession::AboutToDetachFromServer() {
  // Runs again from the destructor, which does no harm: the queue is then empty and the thread no
  // longer joinable.
  StopHelper();
  CueSession::AboutToDetachFromServer();
}

AbstractMessageIOGateway* CuePolicyVerifierSession::CreateDefaultGateway() {
  // The socket carries only wake bytes, which ReadFromGateway takes off itself; there are no
  // messages to parse.
  CueSocketOnlyGateway* gateway = NewObject<CueSocketOnlyGateway>();
  if (gateway == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return gateway;
}

void CuePolicyVerifierSession::StopHelper() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so that the helper can't test its wait condition, miss the change and
    // then sleep through the notification. Checks still waiting are dropped without a reply.
    stopping_ = true;
    for (Check& check : waiting_) OPENSSL_cleanse(check.password.data(), check.password.size());
    waiting_.clear();
  }
  wake_.notify_all();
  // At most the one check under way is waited for.
  if (helper_.joinable()) helper_.join();
}

void CuePolicyVerifierSession::RunHelper() {
  for (;;) {
    Check check;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The condition guards against spurious wake-ups and against work queued before the wait
      // began. Stopping is tested first, so it wins over waiting checks.
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      check = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // The slow hash runs with the mutex released; otherwise Submit and ReadFromGateway would stall
    // the server loop for its whole length.
    check.correct = VerifyPolicyPassword(String(check.password.c_str()), String(check.storedForm.c_str()));
    OPENSSL_cleanse(check.password.data(), check.password.size());
    check.password.clear();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      // A stop may have come during the hash. The result is dropped then, as the loop is no longer
      // collecting.
      if (stopping_) return;
      finished_.push_back(std::move(check));
    }
    // Sent after the result is in `finished_`, so a loop woken by it finds the result. The byte's
    // value is not looked at, and the non-blocking send keeps the helper from hanging on a slow
    // loop.
    const uint8_t wakeByte = 'S';
    // A full pair already holds a wake byte: the loop will look anyway.
    (void)send(helperWake_.Get(), &wakeByte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  }
}

bool CuePolicyVerifierSession::IsAddressHeldBack(uint32_t ip) {
  const uint32_t* pendingHere = pendingByAddress_.GetValuePointer(ip);
  const uint32_t inFlight = pendingHere != nullptr ? *pendingHere : 0;
  // Checks in flight count as if they had failed, so a burst sent before the first result can't
  // exceed the limit. With a limit of 5, three recent failures and two checks under way give 5,
  // and the address is held back until a failure ages out or a check turns out correct.
  return RecentFailures(ip, CurrentRunTimeMicros()) + inFlight >= kMaxPolicyLoginFailuresPerMinute;
}

void CuePolicyVerifierSession::NoteFailedAttempt(uint32_t ip) {
  // Times are appended in clock order, so the oldest is at the head; RecentFailures depends on
  // this when it trims from the front.
  Queue<uint64_t>* times = failures_.GetOrPut(ip);
  if (times != nullptr) (void)times->AppendItem(CurrentRunTimeMicros());
}

uint32_t CuePolicyVerifierSession::RecentFailures(uint32_t ip, uint64_t nowMicros) {
  Queue<uint64_t>* times = failures_.GetValuePointer(ip);
  if (times == nullptr) return 0;
  while (!times->IsEmpty() && times->Head() + kPlFailureWindowMicros <= nowMicros) (void)times->RemoveFirstItem();
  // The count is read before the entry goes, because `times` points into the table. Removing
  // emptied entries keeps the table from growing with each address that ever failed. A failure at
  // 10 s drops out at exactly 70 s.
  const uint32_t count = times->GetNumItems();
  if (count == 0) (void)failures_.RemoveEntry(ip);
  return count;
}

int32_t CuePolicyVerifierSession::Submit(const String& sessionId, uint32_t ip, const String& policyId,
                                         const String& policyName, const String& storedForm, const String& password,
                                         const char** reason) {
  const uint32_t* pendingHere = pendingByAddress_.GetValuePointer(ip);
  const uint32_t inFlight = pendingHere != nullptr ? *pendingHere : 0;
  // Tested before the overall limit, so an address out of attempts hears that reason even while
  // the queue is full.
  if (IsAddressHeldBack(ip)) {
    *reason = "too many attempts";
    return -1;
  }
  // `pending_` covers a check from here until Deliver, so running and finished but uncollected
  // checks take up room as well as waiting ones. The thread isn't joinable before Start or after
  // StopHelper, when nobody would take the check.
  if (pending_ >= kMaxPendingPolicyChecks || !helper_.joinable()) {
    *reason = "busy";
    return -1;
  }
  Check check;
  check.sessionId = sessionId.Cstr();
  check.ip = ip;
  check.policyId = policyId.Cstr();
  check.policyName = policyName.Cstr();
  check.storedForm = storedForm.Cstr();
  check.password = password.Cstr();
  // The one step here that reports failure comes before `pending_` rises and the check is queued,
  // so a refusal leaves no count that Deliver would never take back.
  if (pendingByAddress_.PutValue(ip, inFlight + 1) != 0) {
    *reason = "busy";
    return -1;
  }
  ++pending_;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(std::move(check));
  }
  wake_.notify_one();
  return 0;
}

int32_t CuePolicyVerifierSession::ReadFromGateway(AbstractGatewayMessageReceiver&, uint32_t) {
  const int32_t socket = SocketDescriptor();
  if (socket < 0) return -1;
  uint8_t bytes[64];
  int32_t total = 0;
  // The wake bytes are drained before the results are taken. In the other order, a result finished
  // between the two steps would lose its wake byte and lie there until the next one. One pass may
  // serve several results, and finding none is harmless.
  for (int32_t got; (got = ReceiveSocketData(socket, bytes, sizeof(bytes), false)) > 0;) total += got;
  std::deque<Check> done;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Swapping holds the mutex only briefly; the replies, log lines and session lookups of Deliver
    // then run without blocking the helper.
    done.swap(finished_);
  }
  for (const Check& check : done) Deliver(check);
  // The helper never closes its end while the session lives: a read error is a real one.
  return total;
}

void CuePolicyVerifierSession::Deliver(const Check& check) {
  // The counts are settled before the session is looked up, so a client that disconnected still
  // frees its slot and a wrong password still counts against its address. A failed check moves
  // from in flight to the failures, leaving the address's total unchanged, while a correct one
  // lowers it by one.
  if (pending_ > 0) --pending_;
  uint32_t* pendingHere = pendingByAddress_.GetValuePointer(check.ip);
  if (pendingHere != nullptr && --*pendingHere == 0) (void)pendingByAddress_.RemoveEntry(check.ip);
  const String policyName(check.policyName.c_str());
  if (!check.correct) {
    NoteFailedAttempt(check.ip);
    (void)WriteLogLine(kLogWarning, "Wrong password for access policy [%s] from session %s\n",
                       EscapeLogText(policyName).Cstr(), check.sessionId.c_str());
  }
  // The check carries the session's id rather than a pointer because the client may have left
  // while the hash ran.
  const AbstractReflectSessionRef target = FindSessionById(check.sessionId.c_str());
  CueClientSession* session = dynamic_cast<CueClientSession*>(target.GetItem());
  if (session == nullptr) return;  // gone meanwhile
  if (check.correct) {
    // The stored form is the one captured at Submit, so the opening and the grant are bound to the
    // password that was really checked, even if the policy was edited meanwhile.
    Grant(*session, String(check.policyId.c_str()), policyName, String(check.storedForm.c_str()));
  } else {
    Reply(*session, policyName, false, String("wrong password"));
  }
}

}  // namespace msgkit
