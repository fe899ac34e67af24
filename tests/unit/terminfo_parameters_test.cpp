// The console's interpreter of terminfo's parameter language, by what
// terminfo(5) says each part does, and against the terminfo library's
// tiparm wherever tiparm itself is defined.

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/terminal_description.h"
#include "terminfo_parameters.h"

// Last: term.h names every capability by a macro.
#include <term.h>

namespace rvt {
namespace {

std::string expanded(std::string_view form, std::initializer_list<FormParameter> parameters) {
    return ParameterisedForm(form).expansion(parameters);
}

// Each part of the language, in the forms terminfo(5) gives.
TEST(TerminfoParameters, FillsInEachPartOfTheLanguage) {
    struct Case {
        const char* form;
        std::vector<int> parameters;
        const char* expansion;
    };
    const Case kCases[] = {
        {"\x1b[%i%p1%d;%p2%dH", {4, 9}, "\x1b[5;10H"},
        {"\x1b[%p1%d%i;%p2%dH", {4, 9}, "\x1b[4;10H"},  // %i from where it stands
        {"\x1b[%p2%d;%p1%dR", {4, 9}, "\x1b[9;4R"},
        {"%p1%d%%", {4}, "4%"},
        {"\x1b[%p1%d;%p2%dH$<5>", {4, 9}, "\x1b[4;9H"},  // padding dropped
        {"$<2*/>\x1b[%p1%dX$<1.5>", {3}, "\x1b[3X"},
        {"[%p1%o|%p1%x|%p1%X]", {255}, "[377|ff|FF]"},
        {"[%p1%:-5d|%p1%5d|%p1%05d|%p1%.3d|%p1%:+d|%p1% d|%p1%#x|%p1%#o]", {42},
         "[42   |   42|00042|042|+42| 42|0x2a|052]"},
        {"[%p1%x]", {-1}, "[ffffffff]"},
        {"%p1%c%p2%c", {'x', 0}, "x\200"},  // a 0 byte goes out as 0200
        {"%'A'%c%{66}%c%'A'%{2}%+%c", {}, "ABC"},
        {"\x1b=%p1%' '%+%c%p2%' '%+%c", {4, 9}, "\x1b=$)"},  // an address as characters
        {"%p1%p2%+%d,%p1%p2%-%d,%p1%p2%*%d,%p1%p2%/%d,%p1%p2%m%d", {-7, 2}, "-5,-9,-14,-3,-1"},
        {"%p1%p2%&%d,%p1%p2%|%d,%p1%p2%^%d,%p1%~%d,%p1%!%d,%p2%!%d", {12, 10}, "8,14,6,-13,0,0"},
        {"%p1%p2%=%d%p1%p2%<%d%p1%p2%>%d%p1%p2%A%d%p1%{0}%O%d", {3, 5}, "01011"},
        {"%p1%Pa%p2%PZ%gZ%ga%-%d", {10, 3}, "-7"},  // dynamic and static variables
        {"%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;", {3}, "33"},  // else-if
        {"%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;", {12}, "94"},
        {"%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;", {200}, "38;5;200"},
        {"%?%p1%t%?%p2%tboth%eone%;%eneither%;", {1, 0}, "one"},  // nested
        {"%?%p1%t%?%p2%tboth%eone%;%eneither%;", {0, 1}, "neither"},
        {"%?%p1%tyes%;!", {0}, "!"},
        {"%p1%c\x1b[%p2%{1}%-%db", {'q', 5}, "q\x1b[4b"},
    };
    for (const Case& c : kCases) {
        std::vector<FormParameter> parameters(c.parameters.begin(), c.parameters.end());
        EXPECT_EQ(ParameterisedForm(c.form).expansion(parameters), c.expansion) << c.form;
    }
    // Texts for %s and %l.
    const std::string_view name = "rvt";
    EXPECT_EQ(expanded("[%p1%s|%p1%:-5s|%p1%5s|%p1%.2s|%p1%l%d|%p2%s]", {name, 7}), "[rvt|rvt  |  rvt|rv|3|]");
    EXPECT_EQ(expanded("%p1%d", {name}), "0") << "a text as a number";
}

// Where tiparm is not defined, or does what no terminal should be sent:
// what the console's interpreter gives instead.
TEST(TerminfoParameters, GivesASafeAnswerWhereTheLibraryHasNone) {
    struct Case {
        const char* what;
        const char* form;
        std::vector<int> parameters;
        std::string expansion;
    };
    const Case kCases[] = {
        {"the least integer divided by -1 through a variable (tiparm: SIGFPE)",
         "%p1%{2147483647}%{1}%+%Pa%ga%{0}%{1}%-%/%d", {5}, "-2147483648"},
        {"and its remainder", "%{2147483647}%{1}%+%{0}%{1}%-%m%d", {}, "0"},
        {"a negative constant, as the library reads it: no constant, '-' skipped",
         "%p1%{-2147483648}%Pa%ga%{-1}%/%d", {5}, "2147483648}1}0"},
        {"division and remainder by zero", "%p1%{0}%/%d;%p1%{0}%m%d", {7}, "0;0"},
        {"arithmetic that overflows wraps", "%{2147483647}%{1}%+%d;%{65536}%{65536}%*%d", {}, "-2147483648;0"},
        {"a constant too large for a number wraps", "%{4294967297}%d", {}, "1"},
        {"termcap's %d without %p (tiparm: parameters never passed)", "\x1b[3%d;%dm", {5}, "\x1b[30;0m"},
        {"a parameter beyond those passed (tiparm: from beyond its arguments)", "\x1b[%p1%d;%p2%d;%p9%dm", {5},
         "\x1b[5;0;0m"},
        {"%i twice: once, as terminfo(5) says", "\x1b[%i%i%p1%d;%p2%dH", {4, 9}, "\x1b[5;10H"},
        {"%i with one parameter passed: the other stays 0", "%i%p1%d;%p2%d", {4}, "5;0"},
        {"a condition never closed", "%?%p1%tyes", {1}, "yes"},
        {"a condition never closed, false", "%?%p1%tyes", {0}, ""},
        {"an else and end with no condition: to after the end", "a%eb%;c%p1%d", {1}, "ac1"},
        {"a then with no condition", "a%tb%;c", {0}, "ac"},
        {"stack underflow gives 0", "%p1%d%d%d", {3}, "300"},
        {"a width beyond 10000 drops the flags", "[%p1%10001d]", {1}, "[1]"},
        {"a %c of 256 writes 0200, not a 0 that ends the sequence", "%p1%cX", {256}, "\200X"},
        {"%: allows the + flag", "%p1%:+d", {5}, "+5"},
        {"%p0 names no parameter", "%p0%d", {3}, "0"},
        {"a lone % at the end", "%p1%d%", {3}, "3"},
        {"a character constant never closed", "%p1%d%'x", {3}, "3"},
    };
    for (const Case& c : kCases) {
        std::vector<FormParameter> parameters(c.parameters.begin(), c.parameters.end());
        EXPECT_EQ(ParameterisedForm(c.form).expansion(parameters), c.expansion) << c.what;
    }
    std::string pushes;
    for (int k = 1; k <= ParameterisedForm::kStackDepth + 1; ++k) pushes += "%{" + std::to_string(k) + "}";
    EXPECT_EQ(expanded(pushes + "%d%d", {}), "2019") << "the stack holds 20, as the library's";
    // Static variables start at 0 in each expansion: it depends on its
    // parameters alone.
    EXPECT_EQ(expanded("%{7}%PA%gA%d", {}), "7");
    EXPECT_EQ(expanded("%gA%d", {}), "0");
}

TEST(TerminfoParameters, BoundsWhatAnExpansionWrites) {
    EXPECT_EQ(expanded("%p1%10000d", {1}), "") << "longer than the longest expansion: refused";
    EXPECT_EQ(expanded("%p1%4096d", {1}).size(), ParameterisedForm::kLongestExpansion);
    std::string repeated;
    for (int k = 0; k < 5000; ++k) repeated += "%p1%c";
    std::string out = "kept";
    EXPECT_FALSE(ParameterisedForm(repeated).appendExpansion(out, std::array<FormParameter, 1>{'x'}));
    EXPECT_EQ(out, "kept") << "what was there stays";
    EXPECT_EQ(expanded("[%p1%s]", {std::string_view("a\0b", 3)}), "[a]") << "a text is read as a C string";
    EXPECT_EQ(expanded(std::string_view("%p1%d\0%p1%d", 10), {4}), "4") << "so is the form";
}

// One way of padding for every sequence: whatever the expansion holds.
TEST(TerminfoParameters, DropsPaddingWherePaddingStands) {
    EXPECT_EQ(withoutPadding("\x1b[H$<5>\x1b[J$<2.5*/>"), "\x1b[H\x1b[J");
    EXPECT_EQ(withoutPadding("$<5"), "$<5") << "not closed: no padding";
    EXPECT_EQ(withoutPadding("$<x>$"), "$<x>$");
    EXPECT_EQ(expanded("a$<%p1%d>b", {5}), "ab") << "a padding the parameters make";
}

// The loader keeps a capability only where it takes the numbers the
// renderer passes and no way through it pops what it has not pushed.
TEST(TerminfoParameters, TakesAsAbsentWhatWouldSendNumbersNotGiven) {
    struct Case {
        const char* capability;
        int passed;
        bool fits;
    };
    const Case kCases[] = {
        {"\x1b[3%d;%dm", 1, false},       // termcap-style
        {"\x1b[%d;%dH", 2, false},
        {"%p1%d%d", 1, false},            // a pop beyond the stack
        {"%?%p1%t%p1%e%{0}%;%d", 1, true},  // each way pushes what it writes
        {"%p1%p2%?%p1%t%+%e%-%;%d", 2, true},
        {"%?%p1%t%p1%;%d", 1, false},     // the way without a push pops nothing there
        {"%p1%{2147483647}%{1}%+%Pa%ga%{0}%{1}%-%/%{0}%*%+%d", 1, true},  // safe here, if odd
        {"%{5}%d", 0, true},
    };
    for (const Case& c : kCases) EXPECT_EQ(takesNumbers(c.capability, c.passed), c.fits) << c.capability;
}

// The terminfo library's tiparm with nine parameters (so that every one a
// form reads was passed), its static variables set to 0 first as the
// console's start each expansion, and nothing where it traps.
sigjmp_buf trapped;
extern "C" void onTrap(int) { siglongjmp(trapped, 1); }

std::optional<std::string> libraryExpansion(const std::string& form, const std::array<int, 9>& numbers,
                                            const char* text) {
    static const std::string zeroStatics = [] {
        std::string s;
        for (char v = 'A'; v <= 'Z'; ++v) s += std::string("%{0}%P") + v;
        return s;
    }();
    tiparm(zeroStatics.c_str());
    struct sigaction trap {}, before {};
    trap.sa_handler = onTrap;
    sigaction(SIGFPE, &trap, &before);
    std::optional<std::string> result;
    if (sigsetjmp(trapped, 1) == 0) {
        const char* out = text ? tiparm(form.c_str(), numbers[0], numbers[1], numbers[2], numbers[3], numbers[4],
                                        numbers[5], numbers[6], numbers[7], text)
                               : tiparm(form.c_str(), numbers[0], numbers[1], numbers[2], numbers[3], numbers[4],
                                        numbers[5], numbers[6], numbers[7], numbers[8]);
        if (out) result = withoutPadding(out);
    }
    sigaction(SIGFPE, &before, nullptr);
    return result;
}

// Holds the console's expansion of `form` to the library's, where the
// library's is defined: a form with a %p (termcap's forms take their
// parameters otherwise), no trap. The one difference allowed is a %c whose
// byte is 0, which ends the library's C string where the console writes
// 0200. False where they differ.
bool expandsAsTheLibrary(const std::string& form, const std::array<int, 9>& numbers, const char* text,
                         int* compared) {
    const ParameterisedForm parsed(form);
    if (parsed.highestParameter() == 0) return true;
    std::vector<FormParameter> parameters(numbers.begin(), numbers.end());
    if (text) parameters[8] = FormParameter(std::string_view(text));
    std::string ours;
    if (!parsed.appendExpansion(ours, parameters)) return true;  // beyond the bound: refused
    const auto theirs = libraryExpansion(form, numbers, text);
    if (!theirs) return true;
    ++*compared;
    if (ours == *theirs) return true;
    const bool cutByAZero = theirs->size() < ours.size() && ours.compare(0, theirs->size(), *theirs) == 0 &&
                            ours[theirs->size()] == '\200';
    return cutByAZero;
}

std::string readable(const std::string& s) {
    std::string out;
    for (const unsigned char c : s) {
        if (c < 32 || c >= 127) {
            char code[8];
            std::snprintf(code, sizeof code, "\\%03o", c);
            out += code;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

const std::array<int, 9> kParameterSets[] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0},          {1, 2, 3, 4, 5, 6, 7, 8, 9},
    {24, 79, 1, 0, 1, 0, 1, 0, 1},        {7, 15, 255, 1, 1, 1, 1, 1, 1},
    {255, 255, 255, 0, 0, 0, 0, 0, 0},    {-1, -2, -3, -4, -5, -6, -7, -8, -9},
    {1000, 80, 100000, 3, 2, 1, 0, 1, 2}, {INT_MAX, INT_MIN + 1, 16777215, 0, 1, 0, 1, 0, 1},
    {12, 34, 56, 78, 90, 12, 34, 56, 78}, {1, 0, 1, 0, 1, 0, 1, 0, 1},
};

// The extended capabilities with parameters that entries are known to hold
// beside the standard ones.
const char* const kExtendedNames[] = {"setrgbf", "setrgbb", "Setulc", "Smulx", "Ss", "Cs", "Ms", "XM", "xm",
                                      "TS", "Cr", "Se", "smxx", "rmxx", "Sync", "BD", "BE", "PE", "PS", "RV"};

// Every parameterised string capability of every installed entry, each
// with each set of parameters.
TEST(TerminfoParameters, ExpandsEveryInstalledEntryAsTheLibraryDoes) {
    std::set<std::string> names;
    if (FILE* listing = popen("toe -a 2>/dev/null", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, listing)) {
            std::string name(line);
            name = name.substr(0, name.find_first_of(" \t\n"));
            if (!name.empty() && name.find('/') == std::string::npos) names.insert(name);
        }
        pclose(listing);
    }
    ASSERT_GT(names.size(), 100u) << "the installed entries (toe -a)";
    const int nowhere = open("/dev/null", O_WRONLY);
    std::set<std::string> forms;
    for (const std::string& name : names) {
        int status = 0;
        if (setupterm(name.c_str(), nowhere, &status) != 0) {
            if (cur_term != nullptr) del_curterm(cur_term);  // a hard-copy or generic entry, loaded all the same
            continue;
        }
        const auto take = [&forms](const char* value) {
            if (value != nullptr && value != reinterpret_cast<const char*>(-1) && std::strchr(value, '%')) {
                forms.insert(value);
            }
        };
        for (std::size_t k = 0; strnames[k] != nullptr; ++k) take(tigetstr(strnames[k]));
        for (const char* extended : kExtendedNames) take(tigetstr(extended));
        del_curterm(cur_term);
    }
    close(nowhere);
    ASSERT_GT(forms.size(), 100u);
    int compared = 0, withText = 0;
    for (const std::string& form : forms) {
        // A capability that takes a text takes it as its ninth here.
        const bool takesText = ParameterisedForm(form).takesText();
        if (takesText) {
            const bool onlyTheNinth = form.find("%p9%s") != std::string::npos || form.find("%p9%l") != std::string::npos;
            if (!onlyTheNinth) continue;  // a text in another place: the test would need to know the library's rule
            ++withText;
        }
        for (const auto& numbers : kParameterSets) {
            ASSERT_TRUE(expandsAsTheLibrary(form, numbers, takesText ? "text" : nullptr, &compared))
                << readable(form) << " with " << numbers[0] << "," << numbers[1] << "," << numbers[2] << ": "
                << readable(ParameterisedForm(form).expansion(std::vector<FormParameter>(numbers.begin(), numbers.end())))
                << " against " << readable(libraryExpansion(form, numbers, nullptr).value_or("(trap)"));
        }
    }
    EXPECT_GT(compared, 1000);
    (void)withText;
}

// A random form of the language: text, parameters, constants, variables,
// operators, conversions with flags, conditions nested and chained, now
// and then a piece out of place. Only the ninth parameter is a text, and
// only in "%p9%s" and "%p9%l", where the library takes it as one.
std::string randomForm(std::mt19937& random) {
    const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::string form;
    int open = 0;
    const int length = 1 + pick(24);
    for (int k = 0; k < length; ++k) {
        switch (pick(22)) {
            case 0: form += "\x1b["; break;
            case 1: form.push_back("0123456789;:mHab%$<>"[pick(20)]); if (form.back() == '%') form.push_back('%'); break;
            case 2: case 3: case 4: form += "%p" + std::to_string(1 + pick(8)); break;
            case 5: {
                const long long constants[] = {0, 1, 2, 7, 8, 16, 48, 255, 256, 1000, 65536, 2147483647, 4294967295LL};
                form += "%{" + std::to_string(constants[pick(13)]) + "}";
                break;
            }
            case 6: form += std::string("%'") + "a0 ;~"[pick(5)] + "'"; break;
            case 7: case 8: form += std::string("%") + "+-*/m&|^=<>AO"[pick(13)]; break;
            case 9: form += std::string("%") + "!~"[pick(2)]; break;
            case 10: case 11: form += std::string("%") + "dddoxXc"[pick(7)]; break;
            case 12: {
                const char* formatted[] = {"%:-5d", "%03d", "%#x", "% d", "%.3d", "%5.2x", "%:-3X", "%#o", "%2d", "%.0d"};
                form += formatted[pick(10)];
                break;
            }
            case 13: form += std::string("%P") + "abcAB"[pick(5)]; break;
            case 14: form += std::string("%g") + "abcAB"[pick(5)]; break;
            case 15: form += "%i"; break;
            case 16: form += "%?"; ++open; break;
            case 17: form += "%t"; break;
            case 18: if (open > 0) form += "%e"; break;
            case 19: if (open > 0) { form += "%;"; --open; } break;
            case 20: form += std::string("%p9") + (pick(2) ? "%s" : "%l"); break;
            case 21: form += std::string("%p9%") + (pick(2) ? ":-6s" : "4.2s"); break;
        }
    }
    while (open-- > 0 && pick(4) != 0) form += "%;";
    return form;
}

TEST(TerminfoParameters, ExpandsRandomFormsAsTheLibraryDoes) {
    std::mt19937 random(20250104);
    int compared = 0;
    for (int k = 0; k < 20000; ++k) {
        const std::string form = randomForm(random);
        const bool takesText = form.find("%p9") != std::string::npos;
        const auto& numbers = kParameterSets[k % std::size(kParameterSets)];
        ASSERT_TRUE(expandsAsTheLibrary(form, numbers, takesText ? "ninth" : nullptr, &compared))
            << "form " << k << ": " << readable(form) << " gives "
            << readable(ParameterisedForm(form).expansion([&] {
                   std::vector<FormParameter> p(numbers.begin(), numbers.end());
                   if (takesText) p[8] = FormParameter(std::string_view("ninth"));
                   return p;
               }()))
            << " against " << readable(libraryExpansion(form, numbers, takesText ? "ninth" : nullptr).value_or("(trap)"));
    }
    EXPECT_GT(compared, 10000);
}

}  // namespace
}  // namespace rvt
