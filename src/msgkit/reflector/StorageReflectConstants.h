// StorageReflectConstants.h — command and result codes, field and parameter names of the tree database protocol.
#pragma once

#include "msgkit/util/TypeCodes.h"

#include <cstdint>

namespace msgkit {

// Commands a client sends to its storage session ("!Pc" + one character).
constexpr uint32_t kCommandFirst = MakeTypeCode("!Pc0");  // lowest command code (unsupported)
constexpr uint32_t kCommandSetParameters = MakeTypeCode("!Pc1");
constexpr uint32_t kCommandGetParameters = MakeTypeCode("!Pc2");
constexpr uint32_t kCommandRemoveParameters = MakeTypeCode("!Pc3");
constexpr uint32_t kCommandSetData = MakeTypeCode("!Pc4");
constexpr uint32_t kCommandGetData = MakeTypeCode("!Pc5");
constexpr uint32_t kCommandRemoveData = MakeTypeCode("!Pc6");
constexpr uint32_t kCommandDiscardWaitingResults = MakeTypeCode("!Pc7");
constexpr uint32_t kCommandInsertOrderedData = MakeTypeCode("!Pc8");
constexpr uint32_t kCommandPing = MakeTypeCode("!Pc9");
constexpr uint32_t kCommandKick = MakeTypeCode("!Pc:");
constexpr uint32_t kCommandAddBans = MakeTypeCode("!Pc;");
constexpr uint32_t kCommandRemoveBans = MakeTypeCode("!Pc<");
constexpr uint32_t kCommandBatch = MakeTypeCode("!Pc=");
constexpr uint32_t kCommandNoOp = MakeTypeCode("!Pc>");
constexpr uint32_t kCommandReorderData = MakeTypeCode("!Pc?");
constexpr uint32_t kCommandAddRequires = MakeTypeCode("!Pc@");
constexpr uint32_t kCommandRemoveRequires = MakeTypeCode("!PcA");
constexpr uint32_t kCommandGetDataTrees = MakeTypeCode("!PcC");
constexpr uint32_t kCommandCancelDataTrees = MakeTypeCode("!PcD");
constexpr uint32_t kCommandLast = MakeTypeCode("!PcQ");  // highest command code (unsupported)

// Results a storage session sends to its client ("!Pr" + one character).
constexpr uint32_t kResultParameters = MakeTypeCode("!Pr1");
constexpr uint32_t kResultDataItems = MakeTypeCode("!Pr2");
constexpr uint32_t kResultUnsupported = MakeTypeCode("!Pr3");
constexpr uint32_t kResultIndexUpdated = MakeTypeCode("!Pr4");
constexpr uint32_t kResultPong = MakeTypeCode("!Pr5");
constexpr uint32_t kResultNoPrivilege = MakeTypeCode("!Pr6");
constexpr uint32_t kResultDataTrees = MakeTypeCode("!Pr7");
/// A data command some of whose stores a limit refused (nodes, stored bytes, depth);
/// shaped like "!Pr6": the command in "!Rjct".
constexpr uint32_t kResultLimitReached = MakeTypeCode("!Pr8");

// Protocol fields of commands and results.
constexpr const char* kFieldKeys = "!SnKy";            // path patterns (or the Messages of a batch)
constexpr const char* kFieldFilters = "!SnFl";         // archived query filters, one per pattern
constexpr const char* kFieldRemovedData = "!SnRd";     // paths of removed nodes in "!Pr2"
constexpr const char* kFieldQuietSubscribe = "!SnQs";  // "!Pc1": no initial data for new subscriptions
constexpr const char* kFieldQuietSetData = "!SnQ2";    // "!Pc4": subscribers are not told
constexpr const char* kFieldQuietRemoveData = "!SnQ3"; // "!Pc6": subscribers are not told
constexpr const char* kFieldRejected = "!Rjct";        // the refused command in "!Pr3" and "!Pr6"
constexpr const char* kFieldTreeRequestId = "!TRid";   // "!PcC"/"!PcD"/"!Pr7" request id
constexpr const char* kFieldMaxDepth = "!MDep";        // "!PcC" depth limit, -1 for none
constexpr const char* kFieldSession = "session";       // user Messages: overwritten with the sender's id

// Data tree Messages ("!Pr7" values).
constexpr const char* kTreeFieldData = "data";
constexpr const char* kTreeFieldIndex = "index";
constexpr const char* kTreeFieldKids = "kids";

// Client parameters with an effect.
constexpr const char* kParamSubscribePrefix = "SUBSCRIBE:";
constexpr uint32_t kParamSubscribePrefixLength = 10;
constexpr const char* kParamReflectToSelf = "!Self";
constexpr const char* kParamDisableSubscriptions = "!Dsub";
constexpr const char* kParamMaxUpdateItems = "!MxUp";
constexpr const char* kParamEncoding = "!Enc";
constexpr const char* kParamPrivileges = "!Priv";

// Fields "!Pc2" puts into its "!Pr1" reply.
constexpr const char* kParamRootPath = "!Root";
constexpr const char* kParamServerVersion = "!Msv";
constexpr const char* kParamAvailableMemory = "!Mav";
constexpr const char* kParamUsedMemory = "!Mus";
constexpr const char* kParamMaxMemory = "!Mmx";
constexpr const char* kParamServerUptime = "!Mup";
constexpr const char* kParamMaxNodeCount = "!Mns";
constexpr const char* kParamMaxStoredBytes = "!Mbs";
constexpr const char* kServerVersionText = "3.31";

// Fields of the server's central state.
constexpr const char* kCentralStateSharedData = "srs_shared";  // pointer to the shared database record
constexpr const char* kCentralStatePrivilegeFormat = "priv%i";  // host patterns granting privilege i
constexpr const char* kCentralStateMaxNodeCount = "!Mns";       // int32 node limit per session

// Privilege bits of "!Priv".
constexpr int32_t kPrivilegeKick = 0;
constexpr int32_t kPrivilegeAddBans = 1;
constexpr int32_t kPrivilegeRemoveBans = 2;
constexpr int32_t kPrivilegeAll = 3;
constexpr int32_t kPrivilegeCount = 4;

// Defaults and limits.
constexpr uint32_t kDefaultMaxUpdateItems = 50;
/// Nodes one session may create unless the server's "!Mns" says otherwise.
constexpr uint32_t kDefaultMaxNodesPerSession = 1000000;
/// Bytes one session may store (node names plus flattened payloads).
constexpr uint64_t kDefaultMaxStoredBytesPerSession = 256ull * 1024 * 1024;
/// Most patterns a session compiles from one Message.
constexpr uint32_t kDefaultMaxPatternsPerMessage = 1024;
/// Most parameters (subscriptions included) one session may hold.
constexpr uint32_t kDefaultMaxSessionParameters = 10000;
/// Deepest nesting of "!Pc=" batches and of restored data trees.
constexpr uint32_t kMaxCommandNestingDepth = 64;

}  // namespace msgkit
