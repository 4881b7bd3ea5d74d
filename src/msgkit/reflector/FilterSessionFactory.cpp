// FilterSessionFactory.cpp — a factory that screens connections by session limits and address patterns before its slave makes the session.
#include "msgkit/reflector/FilterSessionFactory.h"

#include "msgkit/reflector/AbstractReflectSession.h"
#include "msgkit/reflector/ExecutionCheckpoint.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/Queue.h"

namespace msgkit {

namespace {
// CreateSession tests for this value before it counts, so a factory without a per-host limit skips
// the walk over the session table.
constexpr uint32_t kNoHostLimit = 0xFFFFFFFFu;
constexpr const char* kVerbBan = "banning";
constexpr const char* kVerbRequire = "requiring";
constexpr const char* kVerbDropBan = "removing ban";
constexpr const char* kVerbDropRequire = "removing requirement";
}  // namespace

FilterSessionFactory::FilterSessionFactory(const ReflectSessionFactoryRef& slave, uint32_t maxSessionsPerHost,
                                           uint32_t maxTotalSessions)
    : slave_(slave), maxSessionsPerHost_(maxSessionsPerHost), maxTotalSessions_(maxTotalSessions) {}

FilterSessionFactory::~FilterSessionFactory() = default;

// The checks run in a fixed order: total sessions, sessions of this host, presence of a slave,
// require patterns, ban patterns. Each refusal returns before the slave is asked, so no session
// object is made for a refused peer. Bans come last and override requires: an address that matches
// one of each is refused.
AbstractReflectSession* FilterSessionFactory::CreateSession(const String& clientAddressText) {
  MSGKIT_EXECUTION_CHECKPOINT();
  const char* address = clientAddressText.Cstr();
  // The connection being screened has no session yet, hence >=: with a limit of 10, the tenth
  // session is still admitted and the next one refused. A limit of 0 refuses every connection.
  if (GetNumSessions() >= maxTotalSessions_) {
    (void)WriteLogLine(kLogDebug, "Connection from [%s] refused (all %lu sessions slots are in use).\n", address,
                       static_cast<unsigned long>(maxTotalSessions_));
    return nullptr;
  }

  if (maxSessionsPerHost_ != kNoHostLimit) {
    // No tally per host is kept; the count is taken afresh from the live sessions on each
    // connection, so it needs no upkeep when sessions end. Hosts are compared as text, and empty
    // references are skipped.
    uint32_t fromHost = 0;
    SessionTable::Iterator it = GetSessions();
    const char* const* id;
    AbstractReflectSessionRef* session;
    while (it.GetNextKeyAndValue(id, session) == 0) {
      if (*session && (*session)->PeerHostName() == clientAddressText) ++fromHost;
    }
    if (fromHost >= maxSessionsPerHost_) {
      (void)WriteLogLine(kLogDebug, "Connection from [%s] refused (host already has %lu sessions open).\n", address,
                         static_cast<unsigned long>(maxSessionsPerHost_));
      return nullptr;
    }
  }

  if (!slave_) return nullptr;

  // With no require patterns any address passes this step. Adding the first one turns the table
  // into an allow list, where a single match is enough and ends the loop.
  if (requires_.HasItems()) {
    bool required = false;
    for (auto it = requires_.MakeIterator(); it.HasMoreEntries() && !required;) {
      const StringMatcherRef* matcher = it.NextValue();
      if (matcher == nullptr) break;
      required = (*matcher)->MatchesText(address);
    }
    if (!required) {
      (void)WriteLogLine(kLogDebug, "Connection from [%s] doesn't match any require pattern, access denied.\n",
                         address);
      return nullptr;
    }
  }

  // Walked with the keys as well as the matchers, because the refusal line quotes the pattern that
  // matched.
  PatternTable::Iterator bans = bans_.MakeIterator();
  const String* pattern;
  StringMatcherRef* matcher;
  while (bans.GetNextKeyAndValue(pattern, matcher) == 0) {
    if ((*matcher)->MatchesText(address)) {
      (void)WriteLogLine(kLogDebug, "Connection from [%s] matches ban pattern [%s], access denied.\n", address,
                         pattern->Cstr());
      return nullptr;
    }
  }

  // The slave may decline too, and its null is handed on unchanged. A policy is installed only
  // when one is set here, so an empty one leaves the session as the slave made it.
  AbstractReflectSession* session = slave_->CreateSession(clientAddressText);
  if (session != nullptr) {
    if (inputPolicy_) session->InstallInputPolicy(inputPolicy_);
    if (outputPolicy_) session->InstallOutputPolicy(outputPolicy_);
  }
  return session;
}

void FilterSessionFactory::MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void*) {
  MSGKIT_EXECUTION_CHECKPOINT();
  if (!msg) return;
  // Lets LogChange name the client behind each change. It is a borrowed pointer, valid only during
  // this call, so it has to be cleared before returning.
  commandingSession_ = &from;
  String value;
  // Reads values by index until the first one that fails, so a Message without the field changes
  // nothing.
  for (uint32_t i = 0; msg->ReadString(kFieldKeys, i, value) == 0; ++i) {
    // Each value stands alone: one that is refused does not stop the others.
    switch (msg->what) {
      case kCommandAddBans: (void)AddBanPattern(value); break;
      // Removal treats the value as a wildcard over pattern texts, not as one exact pattern:
      // "10.*" drops both "10.0.*" and "10.1.*".
      case kCommandRemoveBans: (void)DropBanPatternsMatching(value); break;
      case kCommandAddRequires: (void)AddRequirePattern(value); break;
      case kCommandRemoveRequires: (void)DropRequirePatternsMatching(value); break;
      default: break;
    }
  }
  commandingSession_ = nullptr;
}

int32_t FilterSessionFactory::AddBanPattern(const String& pattern) {
  MSGKIT_EXECUTION_CHECKPOINT();
  return AddPattern(bans_, pattern, kVerbBan);
}

int32_t FilterSessionFactory::AddRequirePattern(const String& pattern) {
  MSGKIT_EXECUTION_CHECKPOINT();
  return AddPattern(requires_, pattern, kVerbRequire);
}

int32_t FilterSessionFactory::DropBanPattern(const String& pattern) { return DropPattern(bans_, pattern, kVerbDropBan); }

int32_t FilterSessionFactory::DropRequirePattern(const String& pattern) {
  return DropPattern(requires_, pattern, kVerbDropRequire);
}

int32_t FilterSessionFactory::DropBanPatternsMatching(const String& expression) {
  return DropPatternsMatching(bans_, expression, kVerbDropBan);
}

int32_t FilterSessionFactory::DropRequirePatternsMatching(const String& expression) {
  return DropPatternsMatching(requires_, expression, kVerbDropRequire);
}

// A pattern enters the table only after its matcher has compiled, which is why CreateSession can
// use the stored matchers without a null check. A duplicate returns 0 at once, keeping its matcher
// and logging no change.
int32_t FilterSessionFactory::AddPattern(PatternTable& table, const String& pattern, const char* verb) {
  if (table.ContainsKey(pattern)) return 0;
  StringMatcherRef matcher = ObtainStringMatcher();
  if (!matcher) return -1;  // logged by the pool
  if (matcher->CompilePattern(pattern, true) != 0) {
    // Fails closed: a pattern that cannot be compiled is not taken at all.
    (void)WriteLogLine(kLogError, "FilterSessionFactory: pattern [%.64s] refused\n", pattern.Cstr());
    return -1;
  }
  if (table.PutValue(pattern, matcher) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  LogChange(verb, pattern);
  return 0;
}

// The key must equal the stored text exactly, and the change is logged only once the entry is
// gone.
int32_t FilterSessionFactory::DropPattern(PatternTable& table, const String& pattern, const char* verb) {
  if (table.RemoveEntry(pattern) != 0) return -1;
  LogChange(verb, pattern);
  return 0;
}

int32_t FilterSessionFactory::DropPatternsMatching(PatternTable& table, const String& expression, const char* verb) {
  StringMatcher matcher;
  if (matcher.CompilePattern(expression, true) != 0) {
    (void)WriteLogLine(kLogError, "FilterSessionFactory: pattern [%.64s] refused\n", expression.Cstr());
    return -1;
  }
  // Collected first: dropping while walking the table would disturb the walk.
  Queue<String> doomed;
  for (auto it = table.MakeIterator(); it.HasMoreEntries();) {
    const String* pattern = it.NextKey();
    if (pattern == nullptr) break;
    // Running out of memory here returns before the first removal, so the table stays whole rather
    // than half purged.
    if (matcher.MatchesText(pattern->Cstr()) && doomed.AppendItem(*pattern) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
  }
  for (uint32_t i = 0; i < doomed.GetNumItems(); ++i) (void)DropPattern(table, doomed[i], verb);  // present: just found
  // An expression that matched no pattern also ends here, as success.
  return 0;
}

void FilterSessionFactory::LogChange(const char* verb, const String& pattern) const {
  // Patterns added or dropped by direct calls, outside a client command, have no session to name
  // and are not logged.
  if (commandingSession_ == nullptr) return;
  (void)WriteLogLine(kLogDebug, "Session [%s/%s] is %s [%s] on port %u\n", commandingSession_->PeerHostName().Cstr(),
                     commandingSession_->SessionIdText(), verb, pattern.Cstr(),
                     static_cast<unsigned>(commandingSession_->AcceptPort()));
}

}  // namespace msgkit
