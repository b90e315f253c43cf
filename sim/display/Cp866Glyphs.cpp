/*
 * Turns display bytes into UTF-8, with a table for the upper half and range checks below it.
 */
#include "sim/display/Cp866Glyphs.h"

namespace sim {
namespace {

// Indexed by byte minus 0x80, so order and count must hold: 0xE0 gives entry 96, the first of the
// E0 row.
const char* const kUpperHalf[128] = {
    "А", "Б", "В", "Г", "Д", "Е", "Ж", "З", "И", "Й", "К", "Л", "М", "Н", "О", "П",  // 80
    "Р", "С", "Т", "У", "Ф", "Х", "Ц", "Ч", "Ш", "Щ", "Ъ", "Ы", "Ь", "Э", "Ю", "Я",  // 90
    "а", "б", "в", "г", "д", "е", "ж", "з", "и", "й", "к", "л", "м", "н", "о", "п",  // A0
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",  // B0
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",  // C0
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",  // D0
    "р", "с", "т", "у", "ф", "х", "ц", "ч", "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я",  // E0
    "Ё", "ё", "Є", "є", "Ї", "ї", "Ў", "ў", "°", "∙", "·", "√", "№", "¤", "■", "\u00A0",  // F0
};

}  // namespace

std::string cp866Glyph(std::uint8_t byte) {
    if (byte >= 0x80) return kUpperHalf[byte - 0x80];
    if (byte < 0x20 || byte == 0x7F) return "?";
    return std::string(1, static_cast<char>(byte));
}

std::string cp866ToUtf8(const std::string& displayBytes) {
    std::string out;
    // One byte can become two or three in UTF-8, so the length of the result is not the number of
    // characters shown.
    for (char c : displayBytes) out += cp866Glyph(static_cast<std::uint8_t>(c));
    return out;
}

}  // namespace sim
