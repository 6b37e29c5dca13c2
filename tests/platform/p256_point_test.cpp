#include "platform/p256_point.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hex_bytes.h"

namespace kst::platform {
namespace {

using testing::hex_bytes;

bool on_curve(const std::string& x, const std::string& y) {
  const std::vector<unsigned char> bytes = hex_bytes(x + y);
  return is_p256_curve_point(bytes.data(), bytes.data() + 32);
}

// The curve's generator and RFC 6979's example point (A.2.5).
const std::string kGx = "6B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296";
const std::string kGy = "4FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5";
const std::string kUx = "60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6";
const std::string kUy = "7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299";
// p - Gy: the generator's mirror image, on the curve too.
const std::string kMinusGy = "B01CBD1C01E58065711814B583F061E9D431CCA994CEA1313449BF97C840AE0A";
const std::string kPrime = "FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF";
// A square root of b: (0, it) is on the curve, and so would (p, it) be if
// coordinates were taken modulo p.
const std::string kRootOfB = "66485C780E2F83D72433BD5D84A06BB6541C2AF31DAE871728BF856A174F93F4";

TEST(P256Point, TellsPointsOfTheCurveFromOthers) {
  EXPECT_TRUE(on_curve(kGx, kGy));
  EXPECT_TRUE(on_curve(kUx, kUy));
  EXPECT_TRUE(on_curve(kGx, kMinusGy));
  EXPECT_FALSE(on_curve(kGx, kUy));
  EXPECT_FALSE(on_curve(kUx, kGy));
  EXPECT_FALSE(on_curve(kUx, kUy.substr(0, 63) + "A"));
  EXPECT_FALSE(on_curve(std::string(64, '0'), std::string(64, '0')));
  EXPECT_FALSE(on_curve(std::string(64, 'F'), std::string(64, 'F')));
  // Coordinates must be below the prime, even where the equation would hold
  // for them taken modulo it.
  EXPECT_TRUE(on_curve(std::string(64, '0'), kRootOfB));
  EXPECT_FALSE(on_curve(kPrime, kRootOfB));
  EXPECT_FALSE(on_curve(kGx, kPrime));
}

}  // namespace
}  // namespace kst::platform
