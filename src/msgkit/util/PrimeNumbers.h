// PrimeNumbers.h — the built-in table of small primes and the hash-table growth size.
#pragma once

#include <cstdint>

namespace msgkit {

/// Number of entries in the prime table: 1 followed by the 3512 primes below 32768.
[[nodiscard]] uint32_t PrimeTableSize();

/// Stores the table entry at `index` (0 gives 1, 1 gives 2) in `out`; -1 when `index`
/// is not below PrimeTableSize(), `out` untouched.
[[nodiscard]] int32_t PrimeNumberAt(uint32_t index, uint32_t& out);

/// Replaces `number` by the first table entry strictly greater than it (13 gives 17);
/// -1 with `number` unchanged when it is 32749 (the largest entry) or more.
[[nodiscard]] int32_t RoundUpToPrime(uint32_t& number);

/// Growth size of hash tables: the first odd number at or above `number` (even numbers
/// rounded up first) with no odd divisor up to its square root: 0 and 1 give 1, 2 gives
/// 3, 14 gives 17. Returns 0 when no such number fits in 32 bits (above 4294967291).
[[nodiscard]] uint32_t GetNextPrime(uint32_t number);

}  // namespace msgkit
