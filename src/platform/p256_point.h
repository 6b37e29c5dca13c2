#pragma once

// Whether X and Y (32 bytes each, big-endian) are the coordinates of a point
// on the NIST P-256 curve: both below the field's prime and y^2 = x^3 - 3x + b.
// Portable, for the back ends whose provider takes a public key's point on
// trust (Wine's BCrypt does), so that a key that is no key is refused
// wherever the Hub runs. Not constant-time: a public key is no secret.
namespace kst::platform {

[[nodiscard]] bool is_p256_curve_point(const unsigned char* x, const unsigned char* y);

}  // namespace kst::platform
