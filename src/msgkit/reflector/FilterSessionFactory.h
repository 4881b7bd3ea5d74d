// FilterSessionFactory.h — a factory that screens connections by session limits and address patterns before its slave makes the session.
#pragma once

#include "msgkit/reflector/AbstractSessionIOPolicy.h"
#include "msgkit/reflector/ReflectSessionFactory.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Stands in front of another factory (the slave) on a listening port and refuses a
/// connection when the server is full, the peer's host already holds its share of
/// sessions, the peer's address matches no require pattern (when there are any) or
/// matches a ban pattern. Each refusal is one level-5 log line and no session. Sessions
/// it lets through get its input and output policies. Privileged clients change the
/// pattern lists with "!Pc;", "!Pc<", "!Pc@" and "!PcA". Counted; loop thread only.
class FilterSessionFactory : public ReflectSessionFactory {
 public:
  /// Pattern text → the matcher compiled from it, in insertion order.
  using PatternTable = Hashtable<String, StringMatcherRef>;

  /// `maxSessionsPerHost` of 0xFFFFFFFF means no per-host limit.
  FilterSessionFactory(const ReflectSessionFactoryRef& slave, uint32_t maxSessionsPerHost, uint32_t maxTotalSessions);
  ~FilterSessionFactory() override;

  /// Applies the pattern commands (one operation per "!SnKy" value); other codes and
  /// an empty reference change nothing.
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;
  /// The slave's session for a peer that passes every check, else null.
  [[nodiscard]] AbstractReflectSession* CreateSession(const String& clientAddressText) override;

  /// Adds a wildcard pattern. 0 when added or already present; -1 when the pattern is
  /// refused (too long, not compiling: logged) or memory runs out (logged).
  [[nodiscard]] int32_t AddBanPattern(const String& pattern);
  [[nodiscard]] int32_t AddRequirePattern(const String& pattern);
  /// Removes exactly this pattern text; -1 when it is not there.
  [[nodiscard]] int32_t DropBanPattern(const String& pattern);
  [[nodiscard]] int32_t DropRequirePattern(const String& pattern);
  /// Removes every pattern whose text matches the wildcard `expression`; -1 when the
  /// expression is refused (nothing removed then).
  [[nodiscard]] int32_t DropBanPatternsMatching(const String& expression);
  [[nodiscard]] int32_t DropRequirePatternsMatching(const String& expression);

  [[nodiscard]] const PatternTable& GetBanPatterns() const { return bans_; }
  [[nodiscard]] const PatternTable& GetRequirePatterns() const { return requires_; }

  /// Policies given to every session let through (empty: none).
  void SetInputPolicy(const AbstractSessionIOPolicyRef& policy) { inputPolicy_ = policy; }
  void SetOutputPolicy(const AbstractSessionIOPolicyRef& policy) { outputPolicy_ = policy; }
  [[nodiscard]] const AbstractSessionIOPolicyRef& GetInputPolicy() const { return inputPolicy_; }
  [[nodiscard]] const AbstractSessionIOPolicyRef& GetOutputPolicy() const { return outputPolicy_; }

  [[nodiscard]] const ReflectSessionFactoryRef& GetSlave() const { return slave_; }
  [[nodiscard]] uint32_t GetMaxSessionsPerHost() const { return maxSessionsPerHost_; }
  [[nodiscard]] uint32_t GetMaxTotalSessions() const { return maxTotalSessions_; }

 private:
  [[nodiscard]] int32_t AddPattern(PatternTable& table, const String& pattern, const char* verb);
  [[nodiscard]] int32_t DropPattern(PatternTable& table, const String& pattern, const char* verb);
  [[nodiscard]] int32_t DropPatternsMatching(PatternTable& table, const String& expression, const char* verb);
  /// The level-5 line naming the commanding session; nothing without one.
  void LogChange(const char* verb, const String& pattern) const;

  ReflectSessionFactoryRef slave_;
  PatternTable bans_;
  PatternTable requires_;
  AbstractReflectSession* commandingSession_ = nullptr;  // only while a command is applied
  AbstractSessionIOPolicyRef inputPolicy_;
  AbstractSessionIOPolicyRef outputPolicy_;
  uint32_t maxSessionsPerHost_;
  uint32_t maxTotalSessions_;
};

using FilterSessionFactoryRef = Ref<FilterSessionFactory>;

}  // namespace msgkit
