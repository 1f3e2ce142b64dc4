#pragma once
// Floats as text and back, the same in every locale: the shortest digits that read back as the
// same float. The browser toolchain's C++ library has no floating-point to_chars/from_chars, so
// there a stream in the classic locale does the work; both halves are built everywhere so the
// portable one is tested on the desktop too.
#include <string>
#include <string_view>

namespace sky {

std::string FloatToText(float value);
/// The whole of `text` as a float; false (value untouched) for anything else.
bool TextToFloat(std::string_view text, float& value);

namespace detail {
std::string FloatToTextPortable(float value);
bool TextToFloatPortable(std::string_view text, float& value);
}  // namespace detail

}  // namespace sky
