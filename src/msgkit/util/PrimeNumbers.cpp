// PrimeNumbers.cpp — the prime table, built at compile time, and trial-division primes.
#include "msgkit/util/PrimeNumbers.h"

#include <array>

namespace msgkit {
namespace {

constexpr uint32_t kPrimeLimit = 32768;
constexpr uint32_t kPrimeTableSize = 3513;
constexpr uint32_t kLargestPrime32 = 4294967291u;

// 1, then every prime below kPrimeLimit, ascending (sieve of Eratosthenes).
constexpr std::array<uint32_t, kPrimeTableSize> MakePrimeTable() {
  std::array<bool, kPrimeLimit> composite{};
  std::array<uint32_t, kPrimeTableSize> table{};
  uint32_t count = 0;
  table[count++] = 1;
  for (uint32_t n = 2; n < kPrimeLimit; ++n) {
    if (composite[n]) continue;
    table[count++] = n;
    for (uint32_t multiple = n * n; multiple < kPrimeLimit; multiple += n) composite[multiple] = true;
  }
  return table;
}

constexpr std::array<uint32_t, kPrimeTableSize> kPrimeTable = MakePrimeTable();
static_assert(kPrimeTable[1] == 2 && kPrimeTable[kPrimeTableSize - 1] == 32749);

bool HasOddDivisor(uint32_t number) {
  for (uint64_t divisor = 3; divisor * divisor <= number; divisor += 2) {
    if (number % divisor == 0) return true;
  }
  return false;
}

}  // namespace

uint32_t PrimeTableSize() { return kPrimeTableSize; }

int32_t PrimeNumberAt(uint32_t index, uint32_t& out) {
  if (index >= kPrimeTableSize) return -1;
  out = kPrimeTable[index];
  return 0;
}

int32_t RoundUpToPrime(uint32_t& number) {
  if (number >= kPrimeTable[kPrimeTableSize - 1]) return -1;
  uint32_t low = 0, high = kPrimeTableSize;  // first entry strictly greater than number
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (kPrimeTable[middle] <= number) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  number = kPrimeTable[low];
  return 0;
}

uint32_t GetNextPrime(uint32_t number) {
  // Past the largest 32-bit prime the search would wrap around to tiny numbers.
  if (number > kLargestPrime32) return 0;
  if ((number & 1) == 0) ++number;
  while (HasOddDivisor(number)) number += 2;
  return number;
}

}  // namespace msgkit
