// Dspsub.cpp — DSPSUB, class 125: plug-in list, I/O point configuration, compressor pairs and matrix dumps; the cue engine's placeholder.
#include "zeb9/subsys/SystemSubsystems.h"

#include "zeb9/subsys/DSPPlugInManager.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/Extsub.h"
#include "zeb9/subsys/IOPoints.h"
#include "zeb9/subsys/SV4Subsystem.h"

namespace msgkit::engine {

namespace {

// Handles the class 125 commands and stands in for the cue engine when no registrar for it has
// been set. A message reaches DspsubSysex through the record that RegisterDspsub passes to the
// manager; point configuration goes to the IOPoints object, compressor pairs go out through the
// installed parameter writer. Matrix dumps and compressor pairs are refused until a plug-in
// manager exists, which the end of a plug-in list (command 1) tries to create. The state lives in
// static objects, so the registered records keep their addresses.
constexpr uint8_t kCmdDumpBegin = 97;
constexpr int32_t kParameterStoreKind = 6;
// Parameter categories of a compressor pair, by channel type: the partner and the shared value.
constexpr int32_t kPairCategories[3][2] = {{41, 44}, {42, 45}, {43, 46}};

struct DspsubState {
  SubsystemRecord head;
  IOPoints* ioPoints = nullptr;
  bool plugInListComplete = false;
};

struct PlaceholderState {
  SubsystemRecord casl;
};

DspsubState& Dspsub() {
  static DspsubState state;
  return state;
}

PlaceholderState& Placeholders() {
  static PlaceholderState state;
  return state;
}

ParameterStoreWriter& StoreWriter() {
  static ParameterStoreWriter writer = nullptr;
  return writer;
}

// Nine bytes are framing: seven up to and including the count at index 6, then the checksum and
// F7. A 15-byte message therefore carries 6, and anything shorter than 9 gives 0 instead of
// wrapping the unsigned subtraction.
uint32_t DspPayloadBytes(const MIDISysEx& s) { return s.Length() >= 9 ? s.Length() - 9 : 0; }

void WriteParameter(int32_t category, int32_t index0, int32_t index1, int32_t value) {
  if (StoreWriter() != nullptr) StoreWriter()(kParameterStoreKind, category, index0, index1, value);
}

// Links channels x and y in both directions. With channel type 1, x = 3, y = 4 and v = 2 it writes
// to category 42 the value 5 at index 3 and 4 at index 4, then to category 45 the value 2 at both,
// each for k = 0 and 1. The partner is written as its index plus one.
int32_t SetCompressorPair(const MIDISysEx& s) {
  if (s.At(6) < 6 || DspPayloadBytes(s) < 6) return kResultBadLength;
  const uint8_t channelType = s.At(7);
  // The category table has three rows, so this test has to precede the lookup.
  if (channelType > 2) {
    LogMessage("DSPSUB_CMD_SET_COMPRESSOR_PAIR: Invalid channel type %d!\n", channelType);
    return kResultUnknownCommand;
  }
  const int32_t g1 = kPairCategories[channelType][0];
  const int32_t g2 = kPairCategories[channelType][1];
  const int32_t x = s.At(8) + 128 * s.At(9);
  const int32_t y = s.At(10) + 128 * s.At(11);
  const int32_t v = s.At(12);
  for (int32_t k = 0; k < 2; ++k) {
    WriteParameter(g1, x, k, y + 1);
    WriteParameter(g1, y, k, x + 1);
    WriteParameter(g2, x, k, v);
    WriteParameter(g2, y, k, v);
  }
  return kResultUnknownCommand;  // the frame answers this command as unrecognised after doing it
}

int32_t DspsubSysex(SubsystemRecord*, MIDISubSystemManager* manager, const MIDISysEx* sysex) {
  DspsubState& state = Dspsub();
  const MIDISysEx& s = *sysex;
  const uint8_t command = s.At(5);
  // Point data needs only the IOPoints object, so it is served ahead of the plug-in manager
  // lookup.
  if (command == 7) return state.ioPoints != nullptr ? state.ioPoints->ParseIOPointSysex(s) : kResultBadLength;
  const bool havePlugIns = PlugInManagerExists();
  switch (command) {
    case 0:
      StoreDebugText(2, "Start Plugin List");
      return kResultDone;
    case 1:
      StoreDebugText(2, "End Plugin List");
      state.plugInListComplete = true;
      if (state.ioPoints != nullptr) {
        (void)state.ioPoints->CheckMixerConfiguration();  // reports its own failures
        StoreDebugText(2, "IO Points stored: %d", state.ioPoints->StoredCount());
      }
      // A failed creation is only logged and the list still counts as done; commands that need the
      // manager then keep failing on havePlugIns.
      if (!CreatePlugInManagerFake(state.ioPoints, manager)) LogMessage("&cCouldn't create the plug-in manager");
      return kResultDone;
    case 2:
      return kResultDone;
    case 3:
    case 4:
    case 8:
    case 9:
      return havePlugIns ? kResultDone : kResultUnknownCommand;
    case 5:
      StoreDebugText(2, "Start IOPoint");
      if (state.ioPoints != nullptr) state.ioPoints->ClearIOPoints();
      return kResultDone;
    case 6:
      StoreDebugText(2, "End IOPoint");
      return kResultDone;
    case 10:
      LogMessage("Dump Matrix:");
      if (!havePlugIns) return kResultBadLength;
      (void)manager->SendReply(kClassDspsub, kCmdDumpBegin, 0, nullptr);
      // Has to follow the begin reply, which marks the start of the dump.
      GetPlugInManager()->RequestMatrixDump();
      return kResultDone;
    case 12:
      if (!havePlugIns) return kResultBadLength;
      return SetCompressorPair(s);
    default:
      return kResultUnknownCommand;
  }
}

void DspsubPoll(SubsystemRecord*, MIDISubSystemManager*) {}
bool DspsubBusy(const SubsystemRecord*) { return false; }

int32_t PlaceholderSysex(SubsystemRecord*, MIDISubSystemManager*, const MIDISysEx*) { return kResultUnknownCommand; }

bool RegisterPlaceholder(MIDISubSystemManager* manager, SubsystemRecord* record, int32_t first, int32_t last,
                         const char* name, const char* version) {
  *record = SubsystemRecord();
  record->sysex = &PlaceholderSysex;
  record->firstClass = first;
  record->lastClass = last;
  record->version = version;
  return manager->RegisterSubsystem(record, name);
}

}  // namespace

void SetParameterStoreWriter(ParameterStoreWriter writer) { StoreWriter() = writer; }

bool RegisterDspsub(MIDISubSystemManager* manager, IOPoints* ioPoints) {
  DspsubState& state = Dspsub();
  // A fresh state drops what an earlier registration left behind. The pointer set below may be
  // null, which the handler tests before calling into it.
  state = DspsubState();
  state.head.sysex = &DspsubSysex;
  state.head.poll = &DspsubPoll;
  state.head.busy = &DspsubBusy;
  state.head.firstClass = state.head.lastClass = kClassDspsub;
  state.head.version = "0.1";
  state.ioPoints = ioPoints;
  return manager->RegisterSubsystem(&state.head, "DSPSUB");
}

bool RegisterCaslPlaceholder(MIDISubSystemManager* manager) {
  GetEngineCounters().caslConfigurationSum = nullptr;  // no mixer configuration behind the placeholder
  GetEngineCounters().objectCount = nullptr;           // nor a document
  return RegisterPlaceholder(manager, &Placeholders().casl, 16, 31, "CASLSUB", "1909");
}

namespace {

SubsystemRegistrar& CaslRegistrar() {
  static SubsystemRegistrar registrar = nullptr;
  return registrar;
}

}  // namespace

void SetCaslRegistrar(SubsystemRegistrar registrar) { CaslRegistrar() = registrar; }

bool RegisterCasl(MIDISubSystemManager* manager) {
  // An installed registrar decides the result alone: if it fails, the placeholder is not tried.
  return CaslRegistrar() != nullptr ? CaslRegistrar()(manager) : RegisterCaslPlaceholder(manager);
}

void ReleaseSystemSubsystems() {
  ReleaseSV4Subsystem();
  ReleaseExtsub();
  DestroyPlugInManager();
  // The debug storage goes after the subsystems above, so a line logged during their release can
  // still be kept.
  DestroyDebugStorage();
  Dspsub() = DspsubState();
  Placeholders() = PlaceholderState();
}

}  // namespace msgkit::engine
