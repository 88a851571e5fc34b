/*
 * Checks Z85 encoding against known texts, its extremes and a bad length, then checks that invoke
 * keys have the right length and alphabet and differ between calls.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "core/bridge/invoke_key.hpp"
#include "core/z85.hpp"

namespace casement {
namespace {

TEST(Z85, EncodesTheReferenceVector) {
  const std::array<std::uint8_t, 8> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  auto text = z85_encode(bytes);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "HelloWorld");
}

TEST(Z85, EncodesTheExtremesOfAGroup) {
  // 0xFFFFFFFF in base 85 has the digits 82, 23, 54, 12, 0, which Z85 writes as `%nSc0`; zero
  // keeps its leading zeros.
  const std::array<std::uint8_t, 8> bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(*z85_encode(bytes), "00000%nSc0");
}

TEST(Z85, RefusesALengthThatIsNotAMultipleOfFour) {
  const std::array<std::uint8_t, 3> bytes{1, 2, 3};
  EXPECT_FALSE(z85_encode(bytes));
}

TEST(InvokeKey, IsTwentyZ85CharactersAndFreshEachTime) {
  auto first = make_invoke_key();
  auto second = make_invoke_key();
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  // Z85 turns 4 bytes into 5 characters, so 20 characters carry 16 bytes.
  EXPECT_EQ(first->size(), 20u);
  EXPECT_EQ(
      first->find_first_not_of(
          "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#"),
      std::string::npos);
  EXPECT_NE(*first, *second);
}

}  // namespace
}  // namespace casement
