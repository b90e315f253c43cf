/*
 * Keeps 40 cells and a cursor that put trusts to lie in 1..40, so position p is cell p - 1.
 */
#include "sim/display/DisplayScreen.h"

#include <algorithm>

#include "sim/display/Cp866Glyphs.h"

namespace sim {

DisplayScreen::DisplayScreen() : cells_(kWidth, ' ') {}

void DisplayScreen::put(std::uint8_t byte) {
    cells_[static_cast<std::size_t>(cursor_ - 1)] = static_cast<char>(byte);
    cursor_ = cursor_ == kWidth ? 1 : cursor_ + 1;
}

void DisplayScreen::clear(int a, int b) {
    const int from = std::max(1, std::min(a, b));
    const int to = std::min(kWidth, std::max(a, b));
    for (int p = from; p <= to; ++p) cells_[static_cast<std::size_t>(p - 1)] = ' ';
    // Uses a as given, not the lower bound: clear(40, 1) blanks all 40 and leaves the cursor at
    // 40.
    setCursor(a);
}

void DisplayScreen::setCursor(int position) {
    // Other values are ignored, which keeps put inside the cells.
    if (position >= 1 && position <= kWidth) cursor_ = position;
}

void DisplayScreen::load(const std::string& bytes) {
    cells_ = bytes.substr(0, kWidth);
    cells_.resize(kWidth, ' ');
}

std::string DisplayScreen::utf8() const { return cp866ToUtf8(cells_); }

}  // namespace sim
