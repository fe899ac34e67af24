// Terminfo's parameter language: a capability such as cup or setaf with its
// parameters filled in, and the one stripper of padding ($<5>) that every
// sequence the console sends goes through.
//
// The interpreter is the console's own, not the terminfo library's tiparm,
// because an entry is outside input (TERMINFO, ~/.terminfo are the user's)
// and tiparm is not safe on it: it divides the least integer by -1 when a
// form asks (SIGFPE, the program killed), and for a termcap-style form
// ("\E[3%d;%dm", no %p) it takes as many parameters from its variable
// arguments as the form pops, whether they were passed or not, so the
// terminal is sent whatever lay beyond them. ncurses' tiparm_s, which checks
// the parameters against the capability, is not in the ncurses of the
// systems this runs on (Debian 12 has 6.4). A test holds this interpreter to
// tiparm over every parameterised capability of every installed entry and
// over random forms, wherever tiparm itself is defined.
//
// The language, as terminfo(5) gives it, read the way ncurses reads it:
//   %%            a percent sign
//   %[[:]flags][width[.precision]][doxXs]
//                 a number (d o x X) or a text (s) as printf writes it; the
//                 flags are - + # and space, - and + only after a ':' (else
//                 they are the operators); a width or precision above
//                 kWidest drops them all, as ncurses does
//   %c            the number as one byte (a 0 byte goes out as 0200)
//   %p1 .. %p9    push a parameter
//   %P[a-z] %g[a-z]   set (pop) and get a dynamic variable
//   %P[A-Z] %g[A-Z]   set and get a static variable
//   %'c'  %{nn}   push a character's code, a decimal constant
//   %l            push the length of a text popped
//   %+ %- %* %/ %m  %& %| %^  %= %> %<  %A %O  %! %~   arithmetic, bits,
//                 comparisons, logic, each on the numbers popped
//   %i            add 1 to the first two parameters
//   %? c %t then %e else %;   a condition, with else-if chains and nesting
//
// What this interpreter decides where the library's behaviour is no rule
// (the forms a damaged or hostile entry holds):
//   - Exactly the parameters passed: one beyond them (%p3 of two) reads 0,
//     as does a pop from an empty stack; a termcap-style form, which has no
//     %p at all, gets no parameters (its %d write 0s). Whether a capability
//     may be sent is the loader's question (takesNumbers in
//     terminal_description.h): it takes such forms as absent.
//   - Arithmetic wraps as 32-bit two's complement and cannot trap: x / 0
//     and x m 0 give 0, the least integer / -1 gives itself and m -1 0.
//   - %i adds 1 once in an expansion, at the first %i it comes to, and only
//     to the first two parameters that were passed (terminfo(5): "add 1 to
//     first two parameters"; ncurses 6.4 does the same).
//   - Static variables, like dynamic ones, start at 0 in each expansion:
//     an expansion depends on its parameters alone, so that it can be kept
//     and used again. (The library keeps static variables from one call to
//     the next.)
//   - The stack holds kStackDepth values, as the library's: a push beyond is
//     lost. An expansion longer than kLongestExpansion bytes is refused
//     (nothing), so that no form can make the output grow without bound.
//   - A %c whose byte is 0 (256, say) writes 0200, as a 0 does; the
//     library's result is a C string, which that byte would end.
//   - A form is read up to its first 0 byte, as the entry's C string is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rvt {

// The capability with its padding specifications ($<5>, $<2*/>) dropped:
// the terminals this runs on keep pace by flow control.
std::string withoutPadding(std::string_view sequence);

// A parameter of a capability: a number or a text (for %s and %l; the
// renderer passes only numbers). A text is viewed, not copied: it must
// outlive the expansion.
struct FormParameter {
    // Not explicit: a list of numbers, {row, column}, reads as one.
    FormParameter(int value) : number(value) {}
    FormParameter(std::string_view value) : text(value), isText(true) {}
    int number = 0;
    std::string_view text;
    bool isText = false;
};

// A capability parsed once, to be filled in with parameters many times.
class ParameterisedForm {
public:
    static constexpr int kMostParameters = 9;
    static constexpr int kStackDepth = 20;
    static constexpr int kWidest = 10000;
    static constexpr std::size_t kLongestExpansion = 4096;

    ParameterisedForm() = default;  // the empty form: expands to nothing
    explicit ParameterisedForm(std::string_view form);

    // The form filled in with `parameters` (at most kMostParameters; any
    // further are not read), padding dropped, appended to `out`. False,
    // with `out` as it was, for an expansion that would pass
    // kLongestExpansion bytes.
    bool appendExpansion(std::string& out, std::span<const FormParameter> parameters) const;
    std::string expansion(std::span<const FormParameter> parameters) const;
    // How long the expansion is (0 where it is refused), without making it.
    std::size_t expansionLength(std::span<const FormParameter> parameters) const;
    std::string expansion(std::initializer_list<FormParameter> parameters) const {
        return expansion(std::span<const FormParameter>(parameters.begin(), parameters.size()));
    }

    // What the form reads, found from its parse, not by expanding it.
    // The highest parameter it pushes (%p3: 3), 0 where it pushes none.
    int highestParameter() const { return highestParameter_; }
    // It has a %p that names no parameter (%p0, %px).
    bool namesNoParameter() const { return namesNoParameter_; }
    // It writes a text or takes a text's length (%s, %l).
    bool takesText() const { return takesText_; }
    // Some way through its conditions pops more than it has pushed: a
    // termcap-style form (no %p), or a damaged one.
    // (Worked out when asked: only the loader asks.)
    bool mayPopAnEmptyStack() const;

private:
    enum class Kind : std::uint8_t {
        Text,        // texts_ from `at`, `size` bytes
        Parameter,   // push parameter `value` (0 for %p1)
        Constant,    // push `value`
        SetVariable, // pop into variable `value` (0-25 dynamic, 26-51 static)
        GetVariable,
        Number,      // pop, write as formats_[value] says (kDecimal: as %d)
        Character,   // pop, write as one byte
        String,      // pop a text, write as formats_[value] says
        Length,      // pop a text, push its length
        Binary,      // pop y, pop x, push x `value` y
        Unary,       // pop x, push `value` x
        Increment,   // %i
        JumpIfFalse, // pop; to step `target` if 0
        Jump,        // to step `target`
        End,
    };
    struct Step {
        Kind kind;
        char operation = 0;  // for Binary and Unary: the operator's character
        std::int32_t value = 0;
        std::uint32_t at = 0, size = 0;
        std::uint32_t target = 0;
        std::uint32_t source = 0;  // where in the form it starts (its order)
    };
    static constexpr std::int32_t kDecimal = -1;
    struct Format {
        char conversion = 'd';
        bool plain = true;    // no flags, width or precision: %d as it stands
        std::string printf;   // the C library's format for it, "%-5d" or "%-10.*s"
        int precision = -1;   // a text's precision, -1 for none
    };

    void compileFrom(std::string_view form, std::size_t start);
    // The expansion into `buffer`, padding dropped: its length, or
    // kRefused where it would pass kLongestExpansion bytes. The buffer has
    // a byte beyond, for the 0 that snprintf ends with.
    using Buffer = std::array<char, kLongestExpansion + 1>;
    static constexpr std::size_t kRefused = static_cast<std::size_t>(-1);
    std::size_t fillIn(std::span<const FormParameter> parameters, Buffer& buffer) const;

    std::string texts_;
    std::vector<Step> steps_;
    std::vector<Format> formats_;
    int highestParameter_ = 0;
    bool namesNoParameter_ = false;
    bool takesText_ = false;
    bool usesVariables_ = false;
    bool mayWritePadding_ = false;  // its text has a '$', or it writes a character or a text
};

}  // namespace rvt
