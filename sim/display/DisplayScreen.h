// The display's 40 character positions (numbered 1 to 40) and its cursor.
// Positions hold bytes of the display's character table; a fresh screen is
// blank with the cursor at 1.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

class DisplayScreen {
public:
    static constexpr int kWidth = 40;

    DisplayScreen();

    // Puts the byte at the cursor; the cursor moves on, from 40 back to 1.
    void put(std::uint8_t byte);
    // Blanks the positions from the lower to the higher of a and b (inclusive)
    // and puts the cursor at a.
    void clear(int a, int b);
    void setCursor(int position);   // 1..40
    int cursor() const { return cursor_; }

    // The 40 bytes, position 1 first.
    const std::string& bytes() const { return cells_; }
    // Replaces the positions (cut or padded with blanks to 40); the cursor stays.
    void load(const std::string& bytes);
    // The 40 positions as printed glyphs (UTF-8).
    std::string utf8() const;

private:
    std::string cells_;
    int cursor_ = 1;
};

}  // namespace sim
