// PrimeNumbersTest.cpp — the prime table against a Python sieve, and the hash-table growth size.
#include "msgkit/util/PrimeNumbers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace msgkit {
namespace {

// 1 and the primes below 32768, computed by Python 3 (independent of the table's code).
std::vector<uint32_t> PythonPrimeTable() {
  // Crossing out starts at i*i because smaller multiples fell to smaller primes: for 3 it starts
  // at 9, since 2 already removed 6.
  const char* script =
      "import sys\n"
      "n = 32768\n"
      "sieve = bytearray([1]) * n\n"
      "print(1)\n"
      "for i in range(2, n):\n"
      "    if sieve[i]:\n"
      "        print(i)\n"
      "        sieve[i*i::i] = bytearray(len(range(i*i, n, i)))\n";
  std::vector<uint32_t> table;
  // The shell gets the script inside single quotes, so the script itself must not contain one.
  FILE* output = popen((std::string(SONAVO_PYTHON3) + " -c '" + script + "'").c_str(), "r");
  if (output == nullptr) return table;
  unsigned value = 0;
  while (fscanf(output, "%u", &value) == 1) table.push_back(value);
  pclose(output);
  return table;
}

TEST(PrimeNumbersTest, TableHoldsOneAndEveryPrimeBelow32768) {
  const std::vector<uint32_t> expected = PythonPrimeTable();
  // 3512 primes plus the leading 1. An empty or short table from a failed script stops the test
  // here, before expected[i] is read.
  ASSERT_EQ(expected.size(), 3513u) << "python3 peer did not run";
  ASSERT_EQ(PrimeTableSize(), 3513u);
  for (uint32_t i = 0; i < PrimeTableSize(); ++i) {
    uint32_t value = 0;
    ASSERT_EQ(PrimeNumberAt(i, value), 0);
    ASSERT_EQ(value, expected[i]) << "index " << i;
  }
  // 3513 is one past the last index; the refused call must leave the output argument as it was.
  uint32_t untouched = 7;
  EXPECT_EQ(PrimeNumberAt(3513, untouched), -1);
  EXPECT_EQ(untouched, 7u);
}

TEST(PrimeNumbersTest, RoundUpToPrimeGivesTheNextStrictlyGreaterEntry) {
  struct Row {
    uint32_t number;
    int32_t result;
    uint32_t after;
  };
  // A prime is not its own answer: 13 gives 17. 32749 is the last entry, so from there on the call
  // fails and keeps the number.
  const Row rows[] = {
      {0, 0, 1},          {1, 0, 2},          {2, 0, 3},          {13, 0, 17},
      {14, 0, 17},        {32748, 0, 32749},  {32749, -1, 32749}, {40000, -1, 40000},
      {0xFFFFFFFF, -1, 0xFFFFFFFF},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    uint32_t number = row.number;
    EXPECT_EQ(RoundUpToPrime(number), row.result);
    EXPECT_EQ(number, row.after);
  }
}

TEST(PrimeNumbersTest, GetNextPrimeIsTheFirstOddNumberWithoutOddDivisors) {
  struct Row {
    uint32_t number, prime;
  };
  // Unlike RoundUpToPrime, an odd prime is returned unchanged (3 gives 3). Even numbers go to the
  // next odd one first, so 2 gives 3.
  const Row rows[] = {
      {0, 1},    {1, 1},       {2, 3},       {3, 3},       {9, 11},          {14, 17},
      {34, 37},  {100, 101},   {1000, 1009}, {2722, 2729}, {4294967291u, 4294967291u},
      {4294967292u, 0},  // no 32-bit prime is that large
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    EXPECT_EQ(GetNextPrime(row.number), row.prime);
  }
}

}  // namespace
}  // namespace msgkit
