#include "platform/p256_point.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kst::platform {

namespace {

// A number below 2^288 in 32-bit limbs, the least significant first: room
// for the sum of two numbers below the prime.
using Number = std::array<std::uint32_t, 9>;

// p = 2^256 - 2^224 + 2^192 + 2^96 - 1 and the curve's b.
constexpr Number kPrime = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000, 0x00000000,
                           0x00000000, 0x00000001, 0xFFFFFFFF, 0};
constexpr Number kB = {0x27D2604B, 0x3BCE3C3E, 0xCC53B0F6, 0x651D06B0, 0x769886BC,
                       0xB3EBBD55, 0xAA3A93E7, 0x5AC635D8, 0};

Number from_big_endian(const unsigned char* bytes) {
  Number number{};
  for (std::size_t i = 0; i < 32; ++i) {
    number[(31 - i) / 4] |= std::uint32_t{bytes[i]} << (8 * ((31 - i) % 4));
  }
  return number;
}

bool less(const Number& a, const Number& b) {
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) {
      return a[i] < b[i];
    }
  }
  return false;
}

// a - b, for a >= b.
Number subtract(const Number& a, const Number& b) {
  Number result{};
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::int64_t digit = std::int64_t{a[i]} - b[i] - borrow;
    borrow = digit < 0 ? 1 : 0;
    result[i] = static_cast<std::uint32_t>(digit + (borrow << 32));
  }
  return result;
}

Number add(const Number& a, const Number& b) {
  Number result{};
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    carry += std::uint64_t{a[i]} + b[i];
    result[i] = static_cast<std::uint32_t>(carry);
    carry >>= 32;
  }
  return result;
}

// For a and b below the prime.
Number add_mod(const Number& a, const Number& b) {
  const Number sum = add(a, b);
  return less(sum, kPrime) ? sum : subtract(sum, kPrime);
}

Number subtract_mod(const Number& a, const Number& b) {
  return less(a, b) ? subtract(add(a, kPrime), b) : subtract(a, b);
}

// a * b mod p for a and b below the prime: the 512-bit product, then its
// bits taken in one at a time from the top, the remainder kept below p.
Number multiply_mod(const Number& a, const Number& b) {
  std::array<std::uint32_t, 16> product{};
  for (std::size_t i = 0; i < 8; ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < 8; ++j) {
      carry += std::uint64_t{a[i]} * b[j] + product[i + j];
      product[i + j] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    product[i + 8] = static_cast<std::uint32_t>(carry);
  }
  Number remainder{};
  for (std::size_t bit = 512; bit-- > 0;) {
    const std::uint32_t in = (product[bit / 32] >> (bit % 32)) & 1;
    remainder = add(remainder, remainder);
    remainder[0] |= in;
    if (!less(remainder, kPrime)) {
      remainder = subtract(remainder, kPrime);
    }
  }
  return remainder;
}

}  // namespace

bool is_p256_curve_point(const unsigned char* x_bytes, const unsigned char* y_bytes) {
  const Number x = from_big_endian(x_bytes);
  const Number y = from_big_endian(y_bytes);
  if (!less(x, kPrime) || !less(y, kPrime)) {
    return false;
  }
  const Number left = multiply_mod(y, y);
  const Number three_x = add_mod(add_mod(x, x), x);
  const Number right = add_mod(subtract_mod(multiply_mod(multiply_mod(x, x), x), three_x), kB);
  return left == right;
}

}  // namespace kst::platform
