// CuePolicyLogin.cpp — opening access policies by password or grant, with the password check off the server loop.
#include "cued/CuePolicyLogin.h"

#include "cued/CueClientSession.h"
#include "cued/CueSocketOnlyGateway.h"
#include "db/OrvAccessPolicyHeader.h"
#include "db/PolicyPassword.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/crypto.h>

#include <sys/socket.h>

#include <cstring>

namespace msgkit {

namespace {

constexpr const char* kPlFieldPolicy = "policy";
constexpr const char* kPlFieldPassword = "password";
constexpr const char* kPlFieldGrant = "grant";
constexpr const char* kPlFieldGranted = "granted";
constexpr const char* kPlFieldReason = "reason";
constexpr const char* kPlVerifierNode = "policyverifier";
constexpr const char* kPlGrantPrefix = "grant1$";
constexpr const char* kPlGrantContext = "cued policy grant:";
constexpr uint64_t kPlFailureWindowMicros = 60'000'000;

void Reply(CueClientSession& session, const String& policyName, bool granted, const String& grantOrReason) {
  MessageRef reply = ObtainMessageFromPool(kPolicyLoginReplyCode);
  if (!reply || reply->AppendString(kPlFieldPolicy, policyName) != 0 || reply->AppendBool(kPlFieldGranted, granted) != 0 ||
      reply->AppendString(granted ? kPlFieldGrant : kPlFieldReason, grantOrReason) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  (void)session.AddOutgoingMessage(reply);  // -1: the session is going anyway
}

// The policy node named `policyName` in `folder`: its id and header. -1 when none.
int32_t FindPolicy(const DataNode* folder, const String& policyName, String* outId, OrvAccessPolicyHeader* outHeader,
                   bool* passwordUsable) {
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
void Grant(CueClientSession& session, const String& policyId, const String& policyName, const String& storedForm) {
  if (session.GetPolicies().Open(policyId, storedForm) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  (void)WriteLogLine(kLogInfo, "%s opened access policy [%s]\n", session.DescriptionText().Cstr(), policyName.Cstr());
  Reply(session, policyName, true, MakePolicyGrant(policyId, storedForm));
}

}  // namespace

String MakePolicyGrant(const String& policyId, const String& storedForm) {
  String data(kPlGrantContext);
  if (data.AppendString(policyId) != 0) return String();
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int macLength = 0;
  if (HMAC(EVP_sha256(), storedForm.Cstr(), static_cast<int>(storedForm.Length()),
           reinterpret_cast<const unsigned char*>(data.Cstr()), data.Length(), mac, &macLength) == nullptr) {
    return String();
  }
  String grant(kPlGrantPrefix);
  static const char kHex[] = "0123456789abcdef";
  for (unsigned int i = 0; i < macLength; ++i) {
    const char pair[3] = {kHex[mac[i] >> 4], kHex[mac[i] & 0x0F], '\0'};
    if (grant.AppendChars(pair) != 0) return String();
  }
  return grant;
}

void HandlePolicyLogin(CueClientSession& session, const MessageRef& msg) {
  String policyName;
  (void)msg->ReadString(kPlFieldPolicy, 0, policyName);  // absent: empty
  if (msg->what == kPolicyLogoutCode) {
    String policyId;
    OrvAccessPolicyHeader header;
    bool usable = true;
    if (policyName.Length() == 0) {
      session.GetPolicies().Close(String());
    } else if (FindPolicy(session.FindPoliciesFolder(), policyName, &policyId, &header, &usable) == 0) {
      session.GetPolicies().Close(policyId);
    }
    return;
  }
  const DataNode* folder = session.FindPoliciesFolder();
  String policyId;
  OrvAccessPolicyHeader header;
  bool usable = true;
  if (FindPolicy(folder, policyName, &policyId, &header, &usable) != 0) {
    Reply(session, policyName, false, String(folder != nullptr ? "unknown policy" : "no project"));
    return;
  }
  if (!usable) {
    // Its password is no stored form: nothing can be checked against it.
    Reply(session, policyName, false, String("wrong password"));
    return;
  }
  const String storedForm = header.GetPasswordComparisonText();
  if (!header.HasPassword()) {
    Grant(session, policyId, policyName, storedForm);
    return;
  }
  String presentedGrant;
  if (msg->ReadString(kPlFieldGrant, 0, presentedGrant) == 0) {
    const String expected = MakePolicyGrant(policyId, storedForm);
    if (expected.Length() > 0 && PolicyPasswordFormsMatch(presentedGrant, expected)) {
      Grant(session, policyId, policyName, storedForm);
    } else {
      Reply(session, policyName, false, String("wrong password"));
    }
    return;
  }
  String password;
  (void)msg->ReadString(kPlFieldPassword, 0, password);  // absent: empty, which fails the check
  const AbstractReflectSessionRef verifierRef =
      session.FindFirstMatchingSession(String(kPlVerifierNode), ConstQueryFilterRef(), false);
  CuePolicyVerifierSession* verifier = dynamic_cast<CuePolicyVerifierSession*>(verifierRef.GetItem());
  const char* reason = "busy";
  if (verifier == nullptr || verifier->Submit(String(session.SessionIdText()), PeerIPAddress(session.SocketDescriptor()),
                                              policyId, policyName, storedForm, password, &reason) != 0) {
    Reply(session, policyName, false, String(reason));
  }
}

CuePolicyVerifierSession::CuePolicyVerifierSession() : failures_(7), pendingByAddress_(7) {}

CuePolicyVerifierSession::~CuePolicyVerifierSession() {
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
  loopSocket_ = loopEnd;
  helperWake_.Reset(helperEnd);
  helper_ = std::thread([this] { RunHelper(); });
  return 0;
}

int32_t CuePolicyVerifierSession::TakeLoopSocket() {
  const int32_t socket = loopSocket_;
  loopSocket_ = -1;
  return socket;
}

int32_t CuePolicyVerifierSession::OnAttachedToServer() {
  if (CueSession::OnAttachedToServer() != 0) return -1;
  return StoreDataNode(kPlVerifierNode, SharedEmptyMessage(), true, true, false, false, nullptr);
}

void CuePolicyVerifierSession::AboutToDetachFromServer() {
  StopHelper();
  CueSession::AboutToDetachFromServer();
}

AbstractMessageIOGateway* CuePolicyVerifierSession::CreateDefaultGateway() {
  CueSocketOnlyGateway* gateway = NewObject<CueSocketOnlyGateway>();
  if (gateway == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return gateway;
}

void CuePolicyVerifierSession::StopHelper() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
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
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      check = std::move(waiting_.front());
      waiting_.pop_front();
    }
    check.correct = VerifyPolicyPassword(String(check.password.c_str()), String(check.storedForm.c_str()));
    OPENSSL_cleanse(check.password.data(), check.password.size());
    check.password.clear();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      finished_.push_back(std::move(check));
    }
    const uint8_t wakeByte = 'S';
    // A full pair already holds a wake byte: the loop will look anyway.
    (void)send(helperWake_.Get(), &wakeByte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  }
}

uint32_t CuePolicyVerifierSession::RecentFailures(uint32_t ip, uint64_t nowMicros) {
  Queue<uint64_t>* times = failures_.GetValuePointer(ip);
  if (times == nullptr) return 0;
  while (!times->IsEmpty() && times->Head() + kPlFailureWindowMicros <= nowMicros) (void)times->RemoveFirstItem();
  const uint32_t count = times->GetNumItems();
  if (count == 0) (void)failures_.RemoveEntry(ip);
  return count;
}

int32_t CuePolicyVerifierSession::Submit(const String& sessionId, uint32_t ip, const String& policyId,
                                         const String& policyName, const String& storedForm, const String& password,
                                         const char** reason) {
  const uint32_t* pendingHere = pendingByAddress_.GetValuePointer(ip);
  const uint32_t inFlight = pendingHere != nullptr ? *pendingHere : 0;
  if (RecentFailures(ip, CurrentRunTimeMicros()) + inFlight >= kMaxPolicyLoginFailuresPerMinute) {
    *reason = "too many attempts";
    return -1;
  }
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
  for (int32_t got; (got = ReceiveSocketData(socket, bytes, sizeof(bytes), false)) > 0;) total += got;
  std::deque<Check> done;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    done.swap(finished_);
  }
  for (const Check& check : done) Deliver(check);
  // The helper never closes its end while the session lives: a read error is a real one.
  return total;
}

void CuePolicyVerifierSession::Deliver(const Check& check) {
  if (pending_ > 0) --pending_;
  uint32_t* pendingHere = pendingByAddress_.GetValuePointer(check.ip);
  if (pendingHere != nullptr && --*pendingHere == 0) (void)pendingByAddress_.RemoveEntry(check.ip);
  const String policyName(check.policyName.c_str());
  if (!check.correct) {
    Queue<uint64_t>* times = failures_.GetOrPut(check.ip);
    if (times != nullptr) (void)times->AppendItem(CurrentRunTimeMicros());
    (void)WriteLogLine(kLogWarning, "Wrong password for access policy [%s] from session %s\n", policyName.Cstr(),
                       check.sessionId.c_str());
  }
  const AbstractReflectSessionRef target = FindSessionById(check.sessionId.c_str());
  CueClientSession* session = dynamic_cast<CueClientSession*>(target.GetItem());
  if (session == nullptr) return;  // gone meanwhile
  if (check.correct) {
    Grant(*session, String(check.policyId.c_str()), policyName, String(check.storedForm.c_str()));
  } else {
    Reply(*session, policyName, false, String("wrong password"));
  }
}

}  // namespace msgkit
