// What the dictionary of a simple font (Type1, MMType1, TrueType, Type3)
// says of its one-byte codes: the glyph each stands for, how wide it is, and
// the embedded program that draws it. Redaction and the form appearances
// read a font through this alike.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include <qpdf/QPDFObjectHandle.hh>

#include "pdf_assemble/object_reader.hpp"
#include "pdf_edit/fonts/font_program.hpp"

namespace sheafmill {

struct SimpleFont {
    std::array<std::string, 256> glyph_names;          // by code; empty for none
    std::unordered_map<std::uint32_t, double> widths;  // thousandths of text space, by code
    double missing_width = 500;                        // of the codes without a width
    bool widths_listed = false;                        // the font has a "Widths" array
    bool program_embedded = false;                     // the font has a program, when it was looked for
    std::optional<ProgramMetrics> program;             // the program's, when it was measured and read

    double width_of(std::uint32_t code) const {
        auto found = widths.find(code);
        return found == widths.end() ? missing_width : found->second;
    }
};

// The glyph name of every code: the base encoding the font names
// (WinAnsiEncoding, MacRomanEncoding, StandardEncoding, or PDFDocEncoding
// through the names new fonts give its characters; StandardEncoding when it
// names none), changed by the "Differences" of an encoding dictionary.
std::array<std::string, 256> simple_font_glyph_names(const ObjectReader& read, QPDFObjectHandle font);

// The font's codes and widths. A code's width is its positive number in
// "Widths" (counted from "FirstChar"; a Type3 font's through its font
// matrix); for a font without "Widths", the advance of its embedded
// program's glyph, else, for a standard text font, the standard width of
// its glyph. A code with none of these takes the descriptor's
// "MissingWidth" (through the font matrix too), else 500. The program is
// measured when the font lists no widths, or always when asked to.
SimpleFont read_simple_font(const ObjectReader& read, QPDFObjectHandle font, bool measure_program = false);

}  // namespace sheafmill
