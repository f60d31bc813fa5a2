// Test support: time bounds are set for optimised builds; the sanitised
// Debug build runs about ten times slower, and gets ten times the time.
// A quadratic probe misses either bound by hours, not by a factor.
#pragma once

namespace netrouse::testing {

#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
inline constexpr double kTimeScale = 10.0;
#else
inline constexpr double kTimeScale = 1.0;
#endif

}  // namespace netrouse::testing
