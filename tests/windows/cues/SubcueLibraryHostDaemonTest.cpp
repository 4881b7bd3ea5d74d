// SubcueLibraryHostDaemonTest.cpp — a subcue of a user subcue type from the points the real host daemon holds selected.
#include "windows/cues/SubcueLibraryTableWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "editors/EditorTestSupport.h"
#include "widgets/MixerChainTestSupport.h"
#include "windows/HostDaemonThread.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace msgkit {
namespace {

ControlPointAddress InputSelect(int16_t n) { return ControlPointAddress{component::kInput, component::kSelect, n}; }

/// Whether a loopback socket listens on `port`, read from the kernel's table: a probe
/// connection would end a host daemon that has no client yet.
bool IsListeningOnLoopback(uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  char wanted[16];
  snprintf(wanted, sizeof(wanted), ":%04X", unsigned(port));
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0) return true;
  }
  return false;
}

TEST(SubcueLibraryHostDaemonTest, AUserTypeTakesThePointsTheHostDaemonHoldsSelected) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  HostDaemonThread daemon;
  OrvMessageTransceiverThreadPool pool{msgkit_test::TestApplication()};
  bool connected = false;
  OrvMessageTransceiverHandler connection;
  msgkit_test::HandlerTransmitter transmitter{connection};
  CompleteControlPointValueUpdateGateway host{nullptr, &transmitter, 0, 100};
  // The daemon binds on its own thread: connect once it listens.
  ASSERT_TRUE(msgkit_test::WaitUntilTrue([&] { return IsListeningOnLoopback(daemon.Port()); }));
  ASSERT_TRUE(msgkit_test::ConnectChain(connection, pool, host, daemon.Port(), connected));
  // Another window selected inputs 2 and 4 and unselected 3; input 7 is outside the configuration.
  ListAddressSet selected;
  ListValueSet states;
  for (const auto& [input, state] : std::vector<std::pair<int16_t, bool>>{{2, true}, {3, false}, {4, true}, {7, true}}) {
    ASSERT_EQ(selected.GetAddresses().AppendItem(InputSelect(input)), 0);
    ASSERT_EQ(states.GetValues().AppendItem(ControlPointValue(state)), 0);
  }
  ASSERT_EQ(host.SetControlPointValues(selected, states, nullptr, 0), 0);

  edtest::EditorAutomationGateway gateway;
  edtest::EditorAutomationGateway hostAutomation;
  edtest::EditorValueGateway mixer;
  SubcueLibraryTableWidget table(&gateway, &hostAutomation, &mixer, &host, false, nullptr);
  table.InitializeTable();
  gateway.SetConnected(true);
  ConfigRef config(NewObject<Config>());
  ASSERT_TRUE(config);
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(component::kInput), IndexRangeSet(IndexRange(1, 4))), 0);
  for (const auto& [subscriber, wants] : mixer.registered) {
    (void)wants;
    const_cast<IControlPointValueSubscriber*>(subscriber)->ControlPointValueUpdated(
        ControlPointAddress(component::kSystem, component::kConfig), ControlPointValue(config));
  }
  ASSERT_NE(table.GetConfiguration(), nullptr);

  table.CreateUserTypeSubcue(12);
  ASSERT_TRUE(msgkit_test::WaitUntilTrue([&] { return !gateway.messages.empty(); }));
  const MessageRef& sent = gateway.messages[0];
  EXPECT_EQ(sent->what, MakeTypeCode("Cueb"));
  EXPECT_EQ(gateway.titles.back(), "Create Subcue");
  int32_t typeId = -1;
  EXPECT_EQ(sent->ReadInt32("subcuetypeid", 0, typeId), 0);
  EXPECT_EQ(typeId, 12);
  const ControlPointAddressSetRef marked = GetArchivedAddressSet(*sent, 0);
  ASSERT_TRUE(marked);
  std::vector<int16_t> inputs;
  AddressIteratorRef it;
  ASSERT_EQ(marked->GetIterator(it), 0);
  for (const ControlPointAddress* a = it->GetNextAddress(); a != nullptr; a = it->GetNextAddress()) {
    EXPECT_EQ((*a)[0], component::kInput);
    EXPECT_EQ((*a)[1], component::kSelect);
    inputs.push_back((*a)[2]);
  }
  EXPECT_EQ(inputs, (std::vector<int16_t>{2, 4}));
}

}  // namespace
}  // namespace msgkit
