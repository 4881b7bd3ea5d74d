// ClientAdmissionTest.cpp — which peers the listening factories admit, with and without a table.
#include "msgkit/reflector/ClientAdmission.h"

#include "msgkit/util/NetworkUtilityFunctions.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

/// Admits exactly one address.
class OneAddressTable : public AllowedClientTable {
 public:
  explicit OneAddressTable(uint32_t ip) : ip_(ip) {}
  bool IsClientAllowed(uint32_t ip) const override { return ip == ip_; }

 private:
  uint32_t ip_;
};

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
    SetAllowedClientTable(AllowedClientTableRef());
    SetAdmitAllClientsWithoutTable(false);
    EXPECT_EQ(IsClientAdmitted(ip), row.withoutTable);
    SetAdmitAllClientsWithoutTable(true);
    EXPECT_EQ(IsClientAdmitted(ip), row.openedToAll);
    SetAllowedClientTable(AllowedClientTableRef(new OneAddressTable(ParseDottedIPAddress("192.168.1.20"))));
    EXPECT_EQ(IsClientAdmitted(ip), row.withTable);
  }
  SetAllowedClientTable(AllowedClientTableRef());
  SetAdmitAllClientsWithoutTable(false);
}

TEST(ClientAdmissionTest, UnknownAddressIsNeverAdmitted) {
  SetAdmitAllClientsWithoutTable(true);
  EXPECT_FALSE(IsClientAdmitted(0));
  SetAdmitAllClientsWithoutTable(false);
}

}  // namespace
}  // namespace msgkit
