// ZebConfigGlobals.cpp — the configuration's four global counts.
#include "windows/frame/ZebConfigGlobals.h"

#include "msgkit/message/Message.h"

#include <cstdlib>

namespace msgkit {

namespace {

struct GlobalCountRule {
  const char* field;
  int32_t defaultValue;
};
// Rows are looked up by the numeric value of ZebGlobalCount, so their order must match the
// enumerators, and a new enumerator needs a row here.
constexpr GlobalCountRule kGlobalCountRules[] = {
    {"numvgroups", 32}, {"numbuses", 32}, {"numplayers", 1}, {"numassigns", 16}};

}  // namespace

// The unsigned view sends a negative value to the upper bound: -1 becomes 4294967295, which gives
// 256 buses, 127 players or 16 assigns. Zero is raised only for players; the other counts may be
// 0.
int32_t ClampGlobalCount(ZebGlobalCount which, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  switch (which) {
    case ZebGlobalCount::kVGroups:
    case ZebGlobalCount::kBuses:
      return u >= 256 ? 256 : value;
    case ZebGlobalCount::kPlayers:
      return u == 0 ? 1 : (u > 127 ? 127 : value);
    case ZebGlobalCount::kAssigns:
      return u >= 16 ? 16 : value;
  }
  return value;
}

int32_t ParseGlobalCount(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  // strtol saturates where atoi's overflow is undefined; the clamp takes it from there.
  const long value = strtol(bytes.constData(), nullptr, 10);
  // These tests matter where long is wider than 32 bits: 3000000000 would otherwise wrap to a
  // negative number in the cast.
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int32_t ReadGlobalCount(const Message& config, ZebGlobalCount which) {
  const GlobalCountRule& rule = kGlobalCountRules[static_cast<size_t>(which)];
  int32_t value = rule.defaultValue;
  // The default is set again on failure, so the result doesn't depend on what a failed read left
  // in `value`.
  if (config.ReadInt32(rule.field, 0, value) != 0) value = rule.defaultValue;
  return ClampGlobalCount(which, value);
}

const char* GetGlobalCountFieldName(ZebGlobalCount which) { return kGlobalCountRules[static_cast<size_t>(which)].field; }

}  // namespace msgkit
