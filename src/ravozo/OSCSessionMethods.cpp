// OSCSessionMethods.cpp — the 18 built-in OSC methods of the mixer daemon and their address space.
#include "ravozo/OSCSession.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexRangeSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "osc/OSCArguments.h"
#include "osc/OSCReceiveContext.h"
#include "osc/OSCStrings.h"
#include "osc/OSCWarningLimiter.h"
#include "platform/MonotonicClock.h"
#include "ravozo/Zeb9MixerSession.h"

#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

// The built-in methods' context: they find their session per call (the current UDP
// session, or the TCP session named by the return word), so no registered pointer can
// outlive the session it names.
char gBuiltInMethodToken = 0;
// Set on the first BuildOSCMethodTable() call and not cleared afterwards, because the container it
// describes lives as long as the process. Sessions that come and go therefore share one set of
// registrations.
bool gMethodTableBuilt = false;
// Numbers the /get requests that bring no tag of their own, so that two of them from one client
// still get different keys: "req-0", then "req-1". Tagged requests do not advance it.
uint32_t gGetRequestCounter = 0;

OSCContainer& RootContainer() {
  static OSCContainer root;  // lives for the process, like the methods in it
  return root;
}

// The argument bytes of one call: the type-tag string, then the data after it.
struct OSCCall {
  // Stays an empty string when the bytes hold no complete tag string, so reading tags[0] is valid
  // even when ok is false. The pointers only view the caller's buffer, so an OSCCall must not
  // outlive the method call.
  const char* tags = "";
  const uint8_t* start = nullptr;  // the type-tag string
  const uint8_t* data = nullptr;   // the first argument
  const uint8_t* end = nullptr;
  bool ok = false;

  // A zero or negative length gives end == start, which PingMethod relies on when it computes the
  // number of bytes to echo. ok becomes true only if the tag string ends, with its padding, inside
  // the bytes. Nothing is checked here about the arguments after it.
  OSCCall(const uint8_t* arguments, int32_t length) {
    start = arguments;
    end = arguments + (length > 0 ? length : 0);
    const char* error = nullptr;
    data = length > 0 ? DataAfterAlignedString(start, end, &error) : nullptr;
    ok = data != nullptr;
    if (ok) tags = reinterpret_cast<const char*>(start);
  }
  // A prefix test, not an exact match: ",iii" passes for ",i" and ",ii". This lets methods accept
  // optional trailing arguments, which they then look for with TagAt().
  [[nodiscard]] bool TagsBeginWith(const char* prefix) const { return ok && strncmp(tags, prefix, strlen(prefix)) == 0; }
  // Index 0 is the comma, so argument n has its tag at n + 1. With tags ",i", TagAt(1) is 'i' and
  // TagAt(2) is the terminating zero, which callers read as "no such argument".
  [[nodiscard]] char TagAt(uint32_t i) const { return ok && i <= strlen(tags) ? tags[i] : '\0'; }
  /// The n-th int32 after the tags, when present in the bytes.
  [[nodiscard]] bool Int(uint32_t n, int32_t& out) const {
    // Checks the byte range but not the type, so the caller must have checked the tags, and the
    // offset is right only if the n arguments before it are 4 bytes long. With 8 data bytes, n = 1
    // needs exactly 8 and is read, while n = 2 needs 12 and fails. On failure `out` keeps its
    // value, so a caller's default stands.
    if (!ok || data + 4 * (n + 1) > end) return false;
    out = int32_t(ReadOSCInt32(data + 4 * n));
    return true;
  }
};

// The return word of a TCP call is the session's id as a number, and the lookup wants it as
// decimal text: 42 becomes "42". `anyAttached` only gives access to the server's session list and
// need not be the session sought. The cast yields null when the id belongs to a session of another
// kind. The raw pointer returned does not keep the session alive, so use it within the call and do
// not store it.
OSCSession* FindSessionByReturnWord(OSCSession& anyAttached, uint32_t returnWord) {
  if (!anyAttached.IsAttachedToServer()) return nullptr;
  char id[24];
  snprintf(id, sizeof(id), "%lu", static_cast<unsigned long>(returnWord));
  return dynamic_cast<OSCSession*>(anyAttached.FindSessionById(id).GetItem());
}

// The session whose packet ProcessOSCPacket() is running. It gives a TCP call a way into the
// session list when there is no current UDP session; outside ProcessOSCPacket() it is null.
OSCSession* gDispatchingSession = nullptr;

// The session a call acts on: the TCP session whose id is the return word (port 0), or
// the current UDP session.
OSCSession* ResolveTargetSession(void* context, uint32_t returnWord, uint16_t returnPort) {
  // For the built-in methods the context is just a non-null marker and is not dereferenced; the
  // session comes from the return address instead.
  if (context == nullptr) return nullptr;
  OSCSession* session = GetCurrentOSCSession();
  // Port 0 marks a TCP caller. The current session, or failing that the dispatching one, serves
  // merely as the starting point of the lookup and is then replaced by its result. If neither
  // exists, or the TCP session has gone by the time the message is due, the result is null and
  // Dispatch() drops the call.
  if (returnPort == 0) {
    OSCSession* lookup = session != nullptr ? session : gDispatchingSession;
    session = lookup != nullptr ? FindSessionByReturnWord(*lookup, returnWord) : nullptr;
  }
  // Done here so that each dispatched call counts as client activity before its handler runs, even
  // if the handler then rejects the arguments. CallBuiltInMethod() bypasses this function and
  // makes the same call itself.
  if (session != nullptr) session->NoteClientActivity(returnWord, returnPort);
  return session;
}

// Treats the default gateway as no gateway, so callers need a single null test before they set or
// request values.
IControlPointValueUpdateGateway* GatewayOf(OSCSession& session) {
  IControlPointValueUpdateGateway* gateway = session.IControlPointValueSubscriber::GetGateway();
  return gateway != GetDefaultControlPointValueUpdateGateway() ? gateway : nullptr;
}

// Player numbers are cut to their low 16 bits and reinterpreted as signed: 65537 selects player 1
// and 65535 selects -1. RecallMethod builds its address with the same conversion.
IndexRangeSet PlayerSet(int32_t player) { return IndexRangeSet(int16_t(player & 0xFFFF)); }

// Without an int32 argument, or when its bytes are missing, the call goes to player 0. This
// differs from StopMethod, where a missing player means all of them.
void GoMethod(OSCSession& session, const OSCCall& call, uint32_t, uint16_t) {
  int32_t player = 0;
  if (call.TagsBeginWith(",i")) (void)call.Int(0, player);
  if (Zeb9MixerSession* frame = session.GetFrameSession(); frame != nullptr) frame->GoCueListPlayers(PlayerSet(player));
}

// The set is filled only when the number was really read. A ",i" message whose four bytes are
// missing therefore also stops every player, just like a /stop without arguments.
void StopMethod(OSCSession& session, const OSCCall& call, uint32_t, uint16_t) {
  IndexRangeSet players;  // empty: every player
  int32_t player = 0;
  if (call.TagsBeginWith(",i") && call.Int(0, player)) players = PlayerSet(player);
  if (Zeb9MixerSession* frame = session.GetFrameSession(); frame != nullptr) frame->StopCueListPlayers(players);
}

// The first int32 is the signed distance and is required; the second is the player and defaults to
// 0. Tags ",ii" with -1 and 2 move player 2 back by one.
void MoveByMethod(OSCSession& session, const OSCCall& call, uint32_t, uint16_t) {
  int32_t delta = 0;
  if (!call.TagsBeginWith(",i") || !call.Int(0, delta)) return;
  int32_t player = 0;
  if (call.TagAt(2) == 'i') (void)call.Int(1, player);
  if (Zeb9MixerSession* frame = session.GetFrameSession(); frame != nullptr) {
    frame->MoveCueListPlayers(PlayerSet(player), delta);
  }
}

// The string argument at `at`, up to its zero; empty when it does not lie in the bytes.
String StringArgument(const OSCCall& call, const uint8_t* at) {
  // The String constructor reads up to a zero byte, so the zero must first be shown to lie before
  // call.end. Without this check an unterminated argument would be read past the end of the
  // packet.
  const char* error = nullptr;
  if (at == nullptr || at >= call.end || DataAfterAlignedString(at, call.end, &error) == nullptr) return String();
  return String(reinterpret_cast<const char*>(at));
}

// Any local program may send /log: each sender address writes a few lines a second
// (whatever the number of its sockets), all senders together at most twice that, and the
// rest are counted, so a flood can neither fill the disk nor swamp the sessions logs go to.
constexpr uint32_t kLogLinesPerSender = 10;
// Two senders at their full 10 lines use up the whole allowance of one window; a third is then
// held back until the window moves on.
constexpr uint32_t kLogLinesInAll = 20;
constexpr uint64_t kLogLineWindowMicros = 1'000'000;

// Loop thread only, like every method.
OSCWarningLimiter& LogLineLimiter() {
  // Kept across calls because the limiter holds the counts per sender. `configured` makes sure the
  // limits are set on the first call only.
  static OSCWarningLimiter limiter;
  static bool configured = false;
  if (!configured) {
    limiter.SetLinesPerWindow(kLogLinesPerSender, kLogLineWindowMicros);
    limiter.SetTotalLinesPerWindow(kLogLinesInAll);
    limiter.SetReportTexts("OSC /log lines from", "dropped");
    configured = true;
  }
  return limiter;
}

void LogMethod(OSCSession&, const OSCCall& call, uint32_t returnWord, uint16_t returnPort) {
  // Admission comes before parsing, so malformed messages use up the sender's allowance as well.
  if (!LogLineLimiter().Admit(OSCWarningLimiter::AddressKey(returnWord, returnPort), platform::MonotonicMicros())) {
    return;
  }
  int32_t level = kLogInfo;
  String text;
  if (call.TagsBeginWith(",is")) {
    int32_t n = 0;
    if (call.Int(0, n)) {
      // The unsigned comparison handles negative numbers too: -1 becomes 4294967295, exceeds
      // kLogTrace and is clamped to it. A level of 0 is raised to kLogCritical, and other values
      // in range pass unchanged.
      level = uint32_t(n) > uint32_t(kLogTrace) ? kLogTrace : (n == 0 ? kLogCritical : n);
      text = StringArgument(call, call.data + 4);
    }
  } else if (call.TagsBeginWith(",s")) {
    text = StringArgument(call, call.data);
  }
  (void)WriteLogLine(level, "%s\n", EscapeLogText(text.TrimmedCopy()).Cstr());
}

// Takes kind, number and an optional player, and recalls by writing the number to that player's
// active cue or subcue ID control point. Tags ",iii" with 0, 12 and 1 write 12 to the cue ID of
// player 1; any non-zero kind selects the subcue. The write names no originating subscriber, so
// the sender is not exempted from updates about it.
void RecallMethod(OSCSession& session, const OSCCall& call, uint32_t, uint16_t) {
  int32_t kind = 0;
  int32_t number = 0;
  if (!call.TagsBeginWith(",ii") || !call.Int(0, kind) || !call.Int(1, number)) return;
  int32_t player = 0;
  if (call.TagAt(3) == 'i') (void)call.Int(2, player);
  IControlPointValueUpdateGateway* gateway = GatewayOf(session);
  if (gateway == nullptr) return;
  const SingleAddressSet address(ControlPointAddress(component::kAutomation, component::kActive,
                                                     kind == 0 ? component::kCue : component::kSubcue, component::kID,
                                                     int16_t(player & 0xFFFF)));
  const ListValueSet value{ControlPointValue(number)};
  (void)gateway->SetControlPointValues(address, value, nullptr, 0);
}

// Reads the values after the address set into `values`; false when one cannot be read.
bool ReadValues(const char* methodName, const OSCCall& call, const char*& tag, const uint8_t*& cursor,
                ListValueSet& values) {
  // `tag` and `cursor` are the caller's own, already moved past the address arguments, and one
  // value is read per remaining tag. No tags left is a success with an empty list. On failure the
  // values read so far remain in the list, so callers must discard it, as SetMethodWith() does.
  for (; *tag != '\0'; ++tag) {
    ControlPointValue value;
    if (ParseValueArgument(methodName, *tag, cursor, call.end, value) != 0) return false;
    if (values.GetValues().AppendItem(value) != 0) return false;
  }
  return true;
}

// Common body of the four /set variants. The arguments come in a fixed order: addresses, then wait
// and fade if `waitAndFade` is set, then the values. Everything is parsed before anything is
// written, so a message with an unreadable value changes no control point.
void SetMethodWith(OSCSession& session, const OSCCall& call, uint32_t returnWord, uint16_t returnPort,
                   const char* methodName, bool blockMode, bool waitAndFade) {
  if (!call.ok || call.tags[0] != ',') {
    (void)WriteLogLine(kLogError, "OSCSetMethod:  OSC arguments-type-string [%s] didn't begin with a comma",
                       call.ok ? EscapeLogText(String(call.tags)).Cstr() : "");
    return;
  }
  // The parser is given the start of the tag string, not call.data, while `tag` already points
  // past the comma. Both are passed on to the later parsing steps as the parser leaves them, so
  // the order of these steps must match the order of the arguments.
  const uint8_t* cursor = call.start;
  const char* tag = call.tags + 1;
  const ControlPointAddressSetRef addresses =
      ParseAddressSetArguments(methodName, cursor, tag, call.end, blockMode);
  if (!addresses) return;
  float wait = 0.0f;
  float fade = 0.0f;
  if (waitAndFade) {
    ControlPointValue times[2];
    bool good = true;
    // Reads wait first, then fade, and requires both to be floats. After a failure `good`
    // short-circuits the rest, so nothing more is parsed. `tag` moves on only while it is not at
    // the terminating zero, which keeps it inside the string when a message has fewer than two
    // tags left.
    for (ControlPointValue& time : times) {
      good = good && *tag != '\0' && ParseValueArgument(methodName, *tag, cursor, call.end, time) == 0 &&
             time.GetType() == kValueTypeFloat;
      if (*tag != '\0') ++tag;
    }
    if (!good) {
      (void)WriteLogLine(kLogError, "OSCSetMethod:  Error parsing wait/fade times for %s!\n", methodName);
      return;
    }
    wait = times[0].GetFloat();
    fade = times[1].GetFloat();
  }
  ListValueSet values;
  if (!ReadValues(methodName, call, tag, cursor, values)) return;
  // Timed changes go to the frame session, which takes the wait and fade times; the plain gateway
  // call below has no place for them. No origin is passed on this path.
  if (waitAndFade) {
    if (Zeb9MixerSession* frame = session.GetFrameSession(); frame != nullptr) {
      (void)frame->SetControlPointValuesWithParameters(*addresses, values, wait, fade);
    }
    return;
  }
  IControlPointValueUpdateGateway* gateway = GatewayOf(session);
  if (gateway == nullptr) return;
  // The origin is the subscriber that is not told of its own change. Many UDP clients can share
  // one session, so theirs is looked up by return address; a TCP session serves one peer and is
  // itself the subscriber.
  IControlPointValueSubscriber* origin =
      returnPort != 0 ? session.GetClientSubscriber(returnWord, returnPort) : &session;
  (void)gateway->SetControlPointValues(*addresses, values, origin, 0);
}

// Reads the address set of a request and holds it to the transport's address limit.
ControlPointAddressSetRef RequestAddresses(OSCSession& session, const OSCCall& call, const char* methodName,
                                           const char* handlerName, bool blockMode, const uint8_t*& cursor,
                                           const char*& tag) {
  // When this function returns a null reference here, `cursor` and `tag` have not been set, so
  // callers must test the result before using either.
  if (!call.ok || call.tags[0] != ',') {
    (void)WriteLogLine(kLogError, "%s:  OSC arguments-type-string [%s] didn't begin with a comma", handlerName,
                       call.ok ? EscapeLogText(String(call.tags)).Cstr() : "");
    return ControlPointAddressSetRef();
  }
  cursor = call.start;
  tag = call.tags + 1;
  ControlPointAddressSetRef addresses = ParseAddressSetArguments(methodName, cursor, tag, call.end, blockMode);
  // The limit is inclusive: with a limit of 4096, a request for 4096 addresses passes and one for
  // 4097 is refused whole, not shortened. The check looks at the size of the set, since a few
  // block arguments can name very many addresses.
  if (addresses && addresses->GetSize64() > session.GetMaxRequestAddresses()) {
    (void)WriteLogLine(kLogError, "%s:  %s of %llu addresses refused (limit %llu)\n", session.GetTransportName(),
                       methodName, static_cast<unsigned long long>(addresses->GetSize64()),
                       static_cast<unsigned long long>(session.GetMaxRequestAddresses()));
    return ControlPointAddressSetRef();
  }
  return addresses;
}

// Sends no answer itself. It encodes the return address and tag in a key and hands that to the
// gateway; the values come back through KeyedValuesReceived(), which has just the key to tell it
// where the answer goes. The key format here and the parsing there must change together.
void GetMethodWith(OSCSession& session, const OSCCall& call, uint32_t returnWord, uint16_t returnPort,
                   const char* methodName, bool blockMode) {
  const uint8_t* cursor = nullptr;
  const char* tag = nullptr;
  const ControlPointAddressSetRef addresses =
      RequestAddresses(session, call, methodName, "OSCGetMethod", blockMode, cursor, tag);
  if (!addresses) return;
  // "get-<word>:<port>," then the client's tag (at most 127 characters) or "req-<n>".
  char keyText[192];
  // The prefix takes at most 21 characters: 4 for "get-", 10 for the word, 5 for the port and 2
  // separators. With a 127-character tag and the final zero that makes 149, which fits the 192
  // bytes. Word 7, port 0 and tag "levels" give "get-7:0,levels".
  int32_t used = snprintf(keyText, sizeof(keyText), "get-%lu:%u,", static_cast<unsigned long>(returnWord),
                          unsigned{returnPort});
  const char* error = nullptr;
  // A string after the addresses is the client's own tag. If its bytes are incomplete, the key
  // ends at the comma and the request still goes out with an empty tag; the counter serves only
  // requests without a string there.
  if (*tag == 's') {
    if (cursor < call.end && DataAfterAlignedString(cursor, call.end, &error) != nullptr) {
      (void)snprintf(keyText + used, sizeof(keyText) - size_t(used), "%.127s", reinterpret_cast<const char*>(cursor));
    }
  } else {
    (void)snprintf(keyText + used, sizeof(keyText) - size_t(used), "req-%lu",
                   static_cast<unsigned long>(gGetRequestCounter++));
  }
  const String key(keyText);
  IControlPointValueUpdateGateway* gateway = GatewayOf(session);
  if (gateway == nullptr || gateway->RequestKeyedValues(key, addresses, 0, &session) != 0) {
    (void)WriteLogLine(kLogError, "OSC Get request [%s] failed\n", EscapeLogText(key).Cstr());
  }
}

// Common body of the four subscription methods; `subscribe` picks the direction. Cancelling goes
// through the same address limit as subscribing. Refused addresses count as a failure, so the
// general message logged at the end can follow a more exact one.
void SubscribeWith(OSCSession& session, const OSCCall& call, uint32_t returnWord, uint16_t returnPort,
                   const char* methodName, bool blockMode, bool subscribe) {
  const uint8_t* cursor = nullptr;
  const char* tag = nullptr;
  const ControlPointAddressSetRef addresses = RequestAddresses(
      session, call, methodName, subscribe ? "OSCSubscribeMethod" : "OSCUnsubscribeMethod", blockMode, cursor, tag);
  const int32_t result = !addresses ? -1
                         : subscribe ? session.SubscribeClient(addresses, returnWord, returnPort)
                                     : session.UnsubscribeClient(addresses, returnWord, returnPort);
  if (result != 0) {
    (void)WriteLogLine(kLogError, subscribe ? "OSC Subscribe request failed\n" : "OSC Unsubscribe request failed\n");
  }
}

void UnsubscribeAllMethod(OSCSession& session, const OSCCall&, uint32_t returnWord, uint16_t returnPort) {
  if (session.UnsubscribeClientFromAll(returnWord, returnPort) != 0) {
    (void)WriteLogLine(kLogError, "OSCUnsubscribeAll request failed!\n");
  }
}

void PingMethod(OSCSession& session, const OSCCall& call, uint32_t returnWord, uint16_t returnPort) {
  // Counts the tag string and the data together, because the reply repeats the request's argument
  // bytes unchanged. They are not parsed, so a ping is echoed even when its tags are malformed.
  const int32_t argumentsLength = int32_t(call.end - call.start);
  if (8 + argumentsLength >= kOSCPacketBufferSize) return;
  OSCPacketBufferRef pong = AllocateOSCPacketBuffer(8 + argumentsLength, returnWord, returnPort);
  if (!pong) return;
  // An OSC string is zero-terminated and padded to a multiple of four, so the 5 characters of
  // "/pong" take 8 bytes. A ping with ",i" and one int32 has 8 argument bytes and is answered with
  // 16.
  memcpy(pong->GetData(), "/pong\0\0\0", 8);
  if (argumentsLength > 0) memcpy(pong->GetData() + 8, call.start, size_t(argumentsLength));
  // The notice is considered only once the pong is queued. Asking for it starts the peer's waiting
  // interval, so asking earlier could use up the notice for a peer that got no reply.
  if (session.QueuePacket(pong) != 0) return;
  // A UDP peer keeps its subscriptions alive with /ping. Has it none here (this daemon
  // restarted, or they expired), an empty "/got" tagged "unsubscribed" follows the
  // /pong, so that it subscribes again instead of waiting for updates that never come.
  if (session.TakeUnsubscribedNotice(returnWord, returnPort)) {
    (void)session.QueueGotPacket(kUnsubscribedRequestTag, String(), nullptr, 0, returnWord, returnPort);
  }
}

// Needs an int32 followed by a string. The selector is cut to 16 bits, so 65537 arrives as 1. The
// string starts 4 bytes into the data, right after the selector.
void PythonMethod(OSCSession& session, const OSCCall& call, uint32_t, uint16_t) {
  int32_t selector = 0;
  if (!call.TagsBeginWith(",is") || !call.Int(0, selector)) return;
  Zeb9MixerSession* frame = session.GetFrameSession();
  if (frame == nullptr) return;
  (void)frame->RunScriptCommand(int16_t(selector), StringArgument(call, call.data + 4));
}

using Handler = void (*)(OSCSession&, const OSCCall&, uint32_t, uint16_t);

// Taking the handler as a template parameter gives each method its own plain function of the
// callback type, so the registered context need not say which handler to run. The unnamed 64-bit
// argument is not used.
template <Handler H>
void Dispatch(void* context, int32_t argumentsLength, const uint8_t* arguments, uint64_t, uint32_t returnWord,
              uint16_t returnPort) {
  OSCSession* session = ResolveTargetSession(context, returnWord, returnPort);
  if (session == nullptr) return;
  H(*session, OSCCall(arguments, argumentsLength), returnWord, returnPort);
}

// These wrappers give the shared bodies the common Handler signature. For the set methods the two
// flags are block mode, then wait and fade; for the subscription methods they are block mode, then
// subscribe. The path is used in log messages and by the argument parser.
void SetHandler(OSCSession& s, const OSCCall& c, uint32_t w, uint16_t p) { SetMethodWith(s, c, w, p, "/set", false, false); }
void SetWFHandler(OSCSession& s, const OSCCall& c, uint32_t w, uint16_t p) { SetMethodWith(s, c, w, p, "/setwf", false, true); }
void SetBlockHandler(OSCSession& s, const OSCCall& c, uint32_t w, uint16_t p) { SetMethodWith(s, c, w, p, "/setblock", true, false); }
void SetBlockWFHandler(OSCSession& s, const OSCCall& c, uint32_t w, uint16_t p) { SetMethodWith(s, c, w, p, "/setblockwf", true, true); }
void GetHandler(OSCSession& s, const OSCCall& c, uint32_t w, uint16_t p) { GetMethodWith(s, c, w, p, "/get", false); }
void GetBlockHandler(OSCSession& s, const OSCCall& c, uint32_t w, uint16_t p) { GetMethodWith(s, c, w, p, "/getblock", true); }
void SubscribeHandler(OSCSession& s, const OSCCall& c, uint32_t w, uint16_t p) { SubscribeWith(s, c, w, p, "/subscribe", false, true); }
void SubscribeBlockHandler(OSCSession& s, const OSCCall& c, uint32_t w, uint16_t p) { SubscribeWith(s, c, w, p, "/subscribeblock", true, true); }
void UnsubscribeHandler(OSCSession& s, const OSCCall& c, uint32_t w, uint16_t p) { SubscribeWith(s, c, w, p, "/unsubscribe", false, false); }
void UnsubscribeBlockHandler(OSCSession& s, const OSCCall& c, uint32_t w, uint16_t p) { SubscribeWith(s, c, w, p, "/unsubscribeblock", true, false); }

// `callback` is the entry from the address space and looks up the session; `handler` is the same
// method without that step, for CallBuiltInMethod(). Both columns of a row must name the same
// function.
struct BuiltInMethod {
  const char* name;
  const char* description;
  OSCMethodCallback callback;
  Handler handler;
};

// The built-in methods in their order of registration.
const BuiltInMethod kBuiltInMethods[] = {
    {"go", "Recall next cue in current cue list", Dispatch<GoMethod>, GoMethod},
    {"stop", "Stop all autofollows, fades, Reelix playback, etc", Dispatch<StopMethod>, StopMethod},
    {"moveby", "Move next-cue pointer up or down in current cue list", Dispatch<MoveByMethod>, MoveByMethod},
    {"log", "Write a text message to the system log", Dispatch<LogMethod>, LogMethod},
    {"recall", "Recall a cue or subcue", Dispatch<RecallMethod>, RecallMethod},
    {"set", "Set the value(s) of one or more control points", Dispatch<SetHandler>, SetHandler},
    {"setwf", "Set the value(s) of one or more control points with wait and fade times", Dispatch<SetWFHandler>,
     SetWFHandler},
    {"setblock", "Set the value(s) of one or more blocks of control points", Dispatch<SetBlockHandler>,
     SetBlockHandler},
    {"setblockwf", "Set the value(s) of one or more blocks of control points with wait and fade times",
     Dispatch<SetBlockWFHandler>, SetBlockWFHandler},
    {"get", "Retrieve the value(s) of one or more control points", Dispatch<GetHandler>, GetHandler},
    {"getblock", "Retrieve the value(s) of one or more blocks of contol points", Dispatch<GetBlockHandler>,
     GetBlockHandler},
    {"ping", "Ping the server and cause a /pong packet to be sent back to you", Dispatch<PingMethod>, PingMethod},
    {"python", "Send a command string to an executing Python script", Dispatch<PythonMethod>, PythonMethod},
    {"subscribe", "Subscribe to one or more control points to get 'live updates'", Dispatch<SubscribeHandler>,
     SubscribeHandler},
    {"subscribeblock", "Subscribe to one or more blocks of control points to get 'live updates'",
     Dispatch<SubscribeBlockHandler>, SubscribeBlockHandler},
    {"unsubscribe", "Cancel your subscription to one or more control points", Dispatch<UnsubscribeHandler>,
     UnsubscribeHandler},
    {"unsubscribeblock", "Cancel your subscription to one or more blocks of control points",
     Dispatch<UnsubscribeBlockHandler>, UnsubscribeBlockHandler},
    {"unsubscribeall", "Cancel all your subscriptions", Dispatch<UnsubscribeAllMethod>, UnsubscribeAllMethod},
};

}  // namespace

// `context` is used only to record the method names on that session; the methods themselves are
// registered with the shared token, whichever session comes first.
const OSCContainer& BuildOSCMethodTable(OSCSession* context) {
  OSCContainer& root = RootContainer();
  if (!gMethodTableBuilt) {
    // Set before the loop, so a method that could not be added is not tried again with the next
    // packet.
    gMethodTableBuilt = true;
    for (const BuiltInMethod& method : kBuiltInMethods) {
      (void)root.AddMethod(method.name, method.description, method.callback, &gBuiltInMethodToken);  // logged
    }
  }
  // Once per session: this runs for every packet.
  if (context != nullptr && !context->OwnsMethodName(kBuiltInMethods[0].name)) {
    // The first table entry stands for the whole set in the test above, so the names must be
    // registered together.
    for (const BuiltInMethod& method : kBuiltInMethods) context->RegisterOwnMethodName(method.name);
  }
  return root;
}

// Without a receive context the packet is dropped. The dispatching session is saved and restored
// rather than cleared, so a nested call leaves the outer one's value intact.
void ProcessOSCPacket(OSCSession& session, const OSCPacketBufferRef& packet) {
  OSCReceiveContext* context = GetOrCreateOSCReceiveContext();
  if (context == nullptr) return;
  OSCSession* const previous = gDispatchingSession;
  gDispatchingSession = &session;
  OSCAcceptPacket(*context, BuildOSCMethodTable(&session), packet);
  gDispatchingSession = previous;
  // The packet may have queued messages for a later time, which can move the next wake-up forward.
  // The pulse belongs to the current session, which need not be the one that received the packet.
  if (OSCSession* current = GetCurrentOSCSession(); current != nullptr) current->MarkPulseTimeStale();
}

// Runs on this object whatever the return address says, skipping both the address space and the
// session lookup. The name must match exactly, and an unknown one does nothing.
void OSCSession::CallBuiltInMethod(const char* name, const uint8_t* arguments, int32_t argumentsLength,
                                   uint32_t returnWord, uint16_t returnPort) {
  for (const BuiltInMethod& method : kBuiltInMethods) {
    if (strcmp(method.name, name) != 0) continue;
    NoteClientActivity(returnWord, returnPort);
    method.handler(*this, OSCCall(arguments, argumentsLength), returnWord, returnPort);
    return;
  }
}

// An existing method of this name is removed first, so the new callback and context take its
// place. The context must stay valid for as long as the method is registered.
int32_t AddOSCMethod(const char* name, OSCMethodCallback callback, const char* description, void* context) {
  OSCContainer& root = RootContainer();
  if (root.FindMethod(name) != nullptr) (void)root.RemoveMethod(name);
  return root.AddMethod(name, description, callback, context) ? 0 : -1;
}

// The method is looked up by name on each call, not held by pointer. If it is replaced between an
// acquire and its release, the release counts against the replacement.
int32_t AcquireOSCMethod(const char* name) {
  OSCMethod* method = RootContainer().FindMethod(name);
  if (method == nullptr) return -1;
  OSCContainer::AddMethodUse(*method);
  return 0;
}

int32_t ReleaseOSCMethod(const char* name) {
  OSCMethod* method = RootContainer().FindMethod(name);
  if (method == nullptr) return -1;
  RootContainer().ReleaseMethodUse(*method);
  return 0;
}

}  // namespace msgkit
