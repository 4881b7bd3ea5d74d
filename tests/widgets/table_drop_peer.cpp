// table_drop_peer.cpp — a second operator process for the cross-process drag test: drops saved drag data on its own control-point sets table.
//
// Usage: table_drop_peer <cue port> <host daemon port> <drag data file> <expected name>
// Prints "CONNECTED", "PENDING <n>", "DROPPED" and "ROWS <n> NAMED <m>" as it goes and
// exits 0 once a set of the expected name appeared through its own table, 1 otherwise.
#include "msgkit/system/SetupSystem.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "widgets/MixerChainTestSupport.h"
#include "widgets/ParameterSetsTableWidget.h"

#include <QFile>
#include <QMimeData>

#include <cstdio>
#include <cstdlib>

// Fontconfig keeps one-time caches to the end of the process; they are not our leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

int32_t CountNamed(const msgkit::OrvTableWidget& table, const char* name) {
  int32_t named = 0;
  for (const int32_t id : table.GetRowIds()) {
    const msgkit::OrvDBObject* object = table.FindRowItem(id);
    if (object != nullptr && strcmp(object->GetName().Cstr(), name) == 0) ++named;
  }
  return named;
}

}  // namespace

int main(int argc, char** argv) {
  msgkit::CompleteSetupSystem setup;
  if (argc != 5) {
    fprintf(stderr, "usage: %s <cue port> <host port> <drag data file> <expected name>\n", argv[0]);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  using msgkit_test::WaitUntilTrue;
  msgkit::OrvMessageTransceiverThreadPool pool{msgkit_test::TestApplication()};
  msgkit::OrvMessageTransceiverHandler cueConnection, hostConnection;
  msgkit_test::HandlerTransmitter cueTransmitter{cueConnection}, hostTransmitter{hostConnection};
  msgkit::CompleteAutomationUpdateGateway cueChain{nullptr, false, true, &cueTransmitter, 1};
  msgkit::CompleteAutomationUpdateGateway hostChain{nullptr, true, false, &hostTransmitter, 2};
  bool cueUp = false, hostUp = false;
  if (!msgkit_test::ConnectChain(cueConnection, pool, cueChain, uint16_t(atoi(argv[1])), cueUp) ||
      !msgkit_test::ConnectChain(hostConnection, pool, hostChain, uint16_t(atoi(argv[2])), hostUp)) {
    printf("NO CONNECTION\n");
    return 1;
  }
  msgkit::ParameterSetsTableWidget table(&cueChain, &hostChain, false, nullptr);
  table.InitializeTable();
  if (!WaitUntilTrue([&] { return table.IsConnected() && table.GetServerId() != 0; })) return 1;
  printf("CONNECTED\n");

  QFile file(QString::fromLocal8Bit(argv[3]));
  if (!file.open(QIODevice::ReadOnly)) return 1;
  QMimeData mime;
  mime.setData(QString::fromLatin1(msgkit::kSV4DragMimeType), file.readAll());
  const int32_t before = CountNamed(table, argv[4]);
  if (!table.HandleMimeDrop(false, -1, &mime, true)) return 1;
  printf("PENDING %i\n", int(table.GetNumPendingDrops()));
  fflush(stdout);
  if (!WaitUntilTrue([&] { return table.GetNumPendingDrops() == 0; })) return 1;
  printf("DROPPED\n");
  fflush(stdout);
  const bool arrived = WaitUntilTrue([&] { return CountNamed(table, argv[4]) > before; });
  printf("ROWS %i NAMED %i\n", int(table.GetNumRows()), int(CountNamed(table, argv[4])));
  return arrived ? 0 : 1;
}
