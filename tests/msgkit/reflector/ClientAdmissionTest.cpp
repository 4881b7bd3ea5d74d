// ClientAdmissionTest.cpp — which peers the listening factories admit, with and without a table.
#include "msgkit/reflector/ClientAdmission.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

/// Admits exactly one address.
class OneAddressTable : public AllowedClientTable {
 public:
  // Takes the address in the numeric form ParseDottedIPAddress returns, so the table compares it
  // directly with the ip it is asked about.
  explicit OneAddressTable(uint32_t ip) : ip_(ip) {}
  bool IsClientAllowed(uint32_t ip) const override { return ip == ip_; }

 private:
  uint32_t ip_;
};

// One peer address with the answers expected in three states, which the test sets up in the order
// of the fields.
struct AdmissionCase {
  const char* name;
  const char* address;
  bool withoutTable;   // default: loopback only
  bool openedToAll;    // the explicit option
  bool withTable;      // table admitting 192.168.1.20 only
};

const AdmissionCase kCases[] = {
    {"LoopbackAdmittedByDefault", "127.0.0.1", true, true, false},
    {"WholeLoopbackNetAdmitted", "127.45.6.7", true, true, false},
    {"RemoteRefusedByDefault", "192.168.1.20", false, true, true},
    {"OtherRemoteRefusedByTable", "10.0.0.1", false, true, false},
    {"TableDecidesEvenForLoopback", "127.0.0.1", true, true, false},
};

TEST(ClientAdmissionTest, DecidesByTableThenByOptionThenLoopbackOnly) {
  for (const AdmissionCase& row : kCases) {
    SCOPED_TRACE(row.name);
    const uint32_t ip = ParseDottedIPAddress(row.address);
    // Both settings outlive a row: the one before ended with a table installed and the option on,
    // so each row first returns to the default state.
    SetAllowedClientTable(AllowedClientTableRef());
    SetAdmitAllClientsWithoutTable(false);
    EXPECT_EQ(IsClientAdmitted(ip), row.withoutTable);
    SetAdmitAllClientsWithoutTable(true);
    EXPECT_EQ(IsClientAdmitted(ip), row.openedToAll);
    SetAllowedClientTable(AllowedClientTableRef(new OneAddressTable(ParseDottedIPAddress("192.168.1.20"))));
    EXPECT_EQ(IsClientAdmitted(ip), row.withTable);
  }
  // Later tests in the same process would otherwise inherit the table and the open option.
  SetAllowedClientTable(AllowedClientTableRef());
  SetAdmitAllClientsWithoutTable(false);
}

TEST(ClientAdmissionTest, UnknownAddressIsNeverAdmitted) {
  // No table and the option on is the most open state, and address 0 is refused even then.
  SetAdmitAllClientsWithoutTable(true);
  EXPECT_FALSE(IsClientAdmitted(0));
  SetAdmitAllClientsWithoutTable(false);
}

TEST(ClientAdmissionTest, PublicOptionOpensAdmissionAndSaysSoAndItsAbsenceClosesIt) {
  msgkit_test::LogCapture log(kLogWarning);
  Message open(0);
  ASSERT_EQ(open.AppendString("public", ""), 0);
  EXPECT_TRUE(ApplyPublicOption(open));
  EXPECT_TRUE(IsClientAdmitted(ParseDottedIPAddress("10.0.0.5")));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("Public mode: without an allowed-client table every peer is admitted."), std::string::npos);
  Message closed(0);
  // A message with some other field but no "public" makes ApplyPublicOption return false and also
  // switch the earlier opening off, so the test ends with admission closed.
  ASSERT_EQ(closed.AppendString("port", "5"), 0);
  EXPECT_FALSE(ApplyPublicOption(closed));
  EXPECT_FALSE(IsClientAdmitted(ParseDottedIPAddress("10.0.0.5")));
  EXPECT_TRUE(IsClientAdmitted(ParseDottedIPAddress("127.0.0.1")));
  EXPECT_EQ(log.lines.size(), 1u);  // closed says nothing
}

}  // namespace
}  // namespace msgkit
