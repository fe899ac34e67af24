/*
 * Parses a terminfo capability once into a flat list of steps, then runs that list on a small
 * stack machine whenever parameters are filled in. The constructor goes through compileFrom, which
 * turns conditions into jumps between steps, and notes what the form uses so that fillIn can skip
 * needless work. fillIn writes into a fixed buffer, and the public expansion methods differ in
 * what they do with its length or refusal. Expanding does not change the form: stack, variables
 * and increments live in fillIn and start afresh. mayPopAnEmptyStack walks the same steps with
 * sets of depths instead of values.
 */
#include "terminfo_parameters.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

namespace rvt {

namespace {

// The length of a padding specification ($<5>, $<2.5*/>) at `at`, or 0.
std::size_t paddingAt(std::string_view s, std::size_t at) {
    if (at + 1 >= s.size() || s[at] != '$' || s[at + 1] != '<') return 0;
    std::size_t end = at + 2;
    const auto inPadding = [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '*' || c == '/'; };
    while (end < s.size() && inPadding(s[end])) ++end;
    // Without a closing '>' the bytes are ordinary text and stay. For "$<5>" the scan ends at
    // index 3, so the length is 4; "$<>" has no digits and still counts, with length 3.
    return end < s.size() && s[end] == '>' ? end + 1 - at : 0;
}

// The one way padding goes: the bytes from `data` kept in place without
// it; their count.
std::size_t dropPadding(char* data, std::size_t size) {
    const std::string_view bytes(data, size);
    if (bytes.find("$<") == std::string_view::npos) return size;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size;) {
        // The view looks at the very bytes being overwritten. That works because kept never passes
        // i, so everything from i on is still as it came: "a$<5>b" copies the a, skips four bytes
        // and moves the b to index 1.
        if (const std::size_t padding = paddingAt(bytes, i)) {
            i += padding;
        } else {
            data[kept++] = data[i++];
        }
    }
    return kept;
}

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

// The arithmetic of the language, on 32-bit numbers that wrap, none of
// which can trap.
int wrapped(std::int64_t value) { return static_cast<int>(static_cast<std::uint32_t>(value)); }

int operate(char operation, int x, int y) {
    constexpr int kLeast = std::numeric_limits<int>::min();
    switch (operation) {
        case '+': return wrapped(std::int64_t{x} + y);
        case '-': return wrapped(std::int64_t{x} - y);
        case '*': return wrapped(std::int64_t{x} * y);
        // Both guarded cases are undefined in C++: a zero divisor, and the least integer by -1,
        // whose quotient 2147483648 does not fit an int.
        case '/': return y == 0 ? 0 : (x == kLeast && y == -1) ? kLeast : x / y;
        // Dividing by -1 leaves no remainder for any x, so answering 0 outright changes no result
        // and keeps the least integer from trapping.
        case 'm': return y == 0 || y == -1 ? 0 : x % y;
        case '&': return x & y;
        case '|': return x | y;
        case '^': return x ^ y;
        case '=': return x == y;
        case '<': return x < y;
        case '>': return x > y;
        case 'A': return x && y;
        case 'O': return x || y;
        case '!': return !x;
        case '~': return ~x;
        default: return 0;
    }
}

// The operators compileFrom accepts as Binary steps. One added here needs a case in operate as
// well, which otherwise answers 0 for it.
constexpr std::string_view kBinary = "+-*/m&|^=<>AO";

// A value on the stack: a number or a text.
struct Value {
    int number;
    bool isText;
    // Points into the caller's parameter and need not end in a 0 byte, so size goes with it.
    const char* text;
    std::size_t size;
};
Value numberValue(int number) { return Value{number, false, nullptr, 0}; }

}  // namespace

std::string withoutPadding(std::string_view sequence) {
    std::string out(sequence);
    out.resize(dropPadding(out.data(), out.size()));
    return out;
}

ParameterisedForm::ParameterisedForm(std::string_view form) {
    form = form.substr(0, form.find('\0'));  // the entry's C string
    if (form.empty()) return;                 // expands to nothing
    steps_.reserve(form.size() / 2 + 2);
    texts_.reserve(form.size());
    compileFrom(form, 0);
    // Padding begins with a '$', which a number cannot write, so it can come only from literal
    // text, a %c or a %s. Where none of these can supply one, fillIn skips the search.
    for (const Step& step : steps_) {
        usesVariables_ = usesVariables_ || step.kind == Kind::SetVariable || step.kind == Kind::GetVariable;
        mayWritePadding_ = mayWritePadding_ || step.kind == Kind::Character || step.kind == Kind::String;
    }
    mayWritePadding_ = mayWritePadding_ || texts_.find('$') != std::string::npos;
}

// Parses the form from `position` into steps, up to where it meets a step
// already made (then a jump there) or the end. The steps of a condition
// go where the library's interpreter goes: a %t whose condition fails and
// an %e skip forward over the raw characters to the %e or %; that closes
// them, which in a damaged form may lie inside something else (a %'%e'),
// so each place skipped to is parsed from there in its turn. Every step
// leads to one further on in the form: an expansion takes at most one step
// for each of its characters.
void ParameterisedForm::compileFrom(std::string_view form, std::size_t start) {
    const std::size_t n = form.size();
    // For each place in the form, the step that running from there begins with, or -1 while
    // unknown. The extra entry at n stands for the end, where a condition left open skips to.
    std::vector<std::int32_t> stepAt(n + 1, -1);
    struct Pending {
        std::size_t step;
        std::size_t position;
    };
    // Targets stay places in the form until the parse is done, since a forward skip points at
    // steps not made yet.
    std::vector<Pending> jumps;
    std::vector<std::size_t> chains;  // the places still to parse from, beside `start`
    std::vector<std::size_t> writesNothing;  // places whose part makes no step: they lead to the next
    // Where a condition skips to, read as the library's interpreter reads.
    const auto skipTo = [&](std::size_t from, bool stopAtElse) {
        // Counts nested %? so that inner conditions are passed over whole. In "%?%p1%tA%eB%;" the
        // %t at 5 skips to 10, just past the %e, and the %e at 8 skips to 13, the end.
        int level = 0;
        for (std::size_t q = from; q < n; ++q) {
            if (form[q] != '%') continue;
            if (++q >= n) break;
            if (form[q] == '?') {
                ++level;
            } else if (form[q] == ';') {
                if (level == 0) return q + 1;
                --level;
            } else if (form[q] == 'e' && stopAtElse && level == 0) {
                return q + 1;
            }
        }
        return n;
    };
    // Marks chain as used up, so that the next round takes its place from chains; the first round
    // parses from start.
    constexpr std::size_t kTaken = static_cast<std::size_t>(-1);
    for (std::size_t chain = start, left = 1; left > 0; left = chains.size()) {
        if (chain == kTaken) {
            chain = chains.back();
            chains.pop_back();
        }
        std::size_t position = chain;
        chain = kTaken;
        const auto add = [&](Step step) {
            // Reads position as it stands, so add must be called before position moves on.
            step.source = static_cast<std::uint32_t>(position);
            const auto index = static_cast<std::int32_t>(steps_.size());
            steps_.push_back(step);
            // The first step made at a place keeps it. A jump added where a step already stands is
            // a way in to that step, not a new start.
            if (position <= n && stepAt[position] < 0) stepAt[position] = index;
            // A place that makes no step, such as %? or %;, stands for the step that follows, so a
            // skip landing on one still has somewhere to go.
            for (const std::size_t p : writesNothing) stepAt[p] = index;
            writesNothing.clear();
            return static_cast<std::size_t>(index);
        };
        while (true) {
            // Ends a later part as soon as it meets parsed ground, so the rest of the form is not
            // made into steps again for each place skipped to.
            if (stepAt[std::min(position, n)] >= 0) {
                const std::int32_t there = stepAt[std::min(position, n)];
                for (const std::size_t p : writesNothing) stepAt[p] = there;
                writesNothing.clear();
                Step jump{Kind::Jump};
                jump.target = static_cast<std::uint32_t>(there);
                add(jump);
                break;
            }
            if (position >= n) {
                // Each part ends in an End or a Jump, so every other step has one after it; fillIn
                // and mayPopAnEmptyStack go on to the next index without a check.
                add(Step{Kind::End});
                break;
            }
            if (form[position] != '%') {
                // A run of text, up to a % or a place a step starts at.
                std::size_t end = position + 1;
                while (end < n && form[end] != '%' && stepAt[end] < 0) ++end;
                Step text{Kind::Text};
                text.at = static_cast<std::uint32_t>(texts_.size());
                text.size = static_cast<std::uint32_t>(end - position);
                texts_.append(form, position, end - position);
                add(text);
                position = end;
                continue;
            }
            // A conversion's flags, width and precision come first.
            std::size_t p = position + 1;
            std::string flags;
            bool signsAllowed = false, dot = false, wrong = false, zero = false;
            int value = 0, width = 0, precision = 0;
            bool digitsSeen = false;
            for (bool done = false; p < n && !done;) {
                const char c = form[p];
                if (std::string_view("cdoxXs").find(c) != std::string_view::npos) {
                    done = true;
                } else if (c == '.') {
                    ++p;
                    if (dot) wrong = true;
                    dot = true;
                    width = value;
                    value = 0;
                } else if (c == '#' || c == ' ') {
                    flags.push_back(c);
                    ++p;
                } else if (c == ':') {
                    // From here on - and + are flags. Without the colon, the '-' of "%-" ends this
                    // loop and is taken as the operator.
                    signsAllowed = true;
                    ++p;
                } else if ((c == '-' || c == '+') && signsAllowed) {
                    flags.push_back(c);
                    ++p;
                } else if (isDigit(c)) {
                    // A leading 0 is the zero flag, as in %03d; a 0 after another digit or after
                    // the dot is an ordinary digit.
                    if (!dot && !digitsSeen && c == '0') zero = true;
                    digitsSeen = digitsSeen || !dot;
                    value = value * 10 + (c - '0');
                    if (value > kWidest) {
                        wrong = true;
                        // Held just above the limit so that further digits cannot overflow: 10001
                        // times ten plus nine still fits an int.
                        value = kWidest + 1;
                    }
                    ++p;
                } else {
                    done = true;
                }
            }
            // value holds the last number read, which is the precision only if a dot came before
            // it.
            if (dot) {
                precision = value;
            } else {
                width = value;
            }
            // Builds the printf format once, while parsing. "%:-10.5s" becomes "%-10.*s" with the
            // 5 kept apart, because the precision of a text is settled at each expansion; "%05d"
            // comes out unchanged.
            const auto formatOf = [&](char conversion) {
                Format format;
                format.conversion = conversion;
                if (wrong || (flags.empty() && !zero && width == 0 && !dot)) {
                    format.printf = std::string("%") + conversion;
                    format.plain = true;
                    // Even a bare %s takes a precision, because the viewed text may have no 0 byte
                    // to stop printf.
                    if (conversion == 's') format.printf = "%.*s";
                } else {
                    format.plain = false;
                    format.printf = "%" + flags + (zero ? "0" : "") + (width > 0 ? std::to_string(width) : "");
                    if (conversion == 's') {
                        format.printf += ".*s";
                        format.precision = dot ? precision : -1;
                    } else {
                        if (dot) format.printf += "." + std::to_string(precision);
                        format.printf.push_back(conversion);
                    }
                }
                formats_.push_back(std::move(format));
                return static_cast<std::int32_t>(formats_.size() - 1);
            };
            // Past the character at `p` (or at the end).
            const auto after = [n](std::size_t at) { return at >= n ? n : at + 1; };
            if (p >= n) {
                // The form ends inside a conversion, as in "%" or "%5": it writes nothing and
                // leads to the end.
                writesNothing.push_back(position);
                position = n;
                continue;
            }
            const char c = form[p];
            std::size_t next = after(p);
            Step step{Kind::Text};
            bool makesAStep = true;
            switch (c) {
                case '%':
                    step.at = static_cast<std::uint32_t>(texts_.size());
                    step.size = 1;
                    texts_.push_back('%');
                    break;
                case 'd': case 'o': case 'x': case 'X':
                    step.kind = Kind::Number;
                    step.value = c == 'd' && (wrong || (flags.empty() && !zero && width == 0 && !dot)) ? kDecimal
                                                                                                      : formatOf(c);
                    break;
                case 'c': step.kind = Kind::Character; break;
                case 's':
                    step.kind = Kind::String;
                    step.value = formatOf('s');
                    takesText_ = true;
                    break;
                case 'l':
                    step.kind = Kind::Length;
                    takesText_ = true;
                    break;
                case 'p':
                    if (p + 1 < n && form[p + 1] >= '1' && form[p + 1] <= '9') {
                        step.kind = Kind::Parameter;
                        step.value = form[p + 1] - '1';
                        highestParameter_ = std::max(highestParameter_, step.value + 1);
                    } else {
                        namesNoParameter_ = true;
                        makesAStep = false;
                    }
                    // The character after %p is consumed even if it names no parameter, so the 0
                    // of %p0 does not come out as text.
                    next = after(p + 1);
                    break;
                case 'P': case 'g':
                    if (p + 1 < n && (isLower(form[p + 1]) || isUpper(form[p + 1]))) {
                        step.kind = c == 'P' ? Kind::SetVariable : Kind::GetVariable;
                        const char name = form[p + 1];
                        // One table serves both kinds: %Pa is 0, %Pz 25, %PA 26 and %PZ 51, within
                        // the 52 that fillIn holds.
                        step.value = isLower(name) ? name - 'a' : 26 + (name - 'A');
                    } else {
                        makesAStep = false;
                    }
                    next = after(p + 1);
                    break;
                case '\'':
                    // The character, then one more (the closing quote,
                    // whatever stands there).
                    step.kind = Kind::Constant;
                    // Read as unsigned so that the byte 0200 pushes 128 and not a negative number.
                    // Where the form ends first, 0 is pushed.
                    step.value = p + 1 < n ? static_cast<unsigned char>(form[p + 1]) : 0;
                    next = p + 2 < n ? p + 3 : n;
                    break;
                case '{': {
                    // The digits, then one more (the closing brace).
                    std::uint32_t number = 0;
                    std::size_t q = p + 1;
                    for (; q < n && isDigit(form[q]); ++q) {
                        // Unsigned, because overflow of an int would be undefined: %{4294967297}
                        // pushes 1.
                        number = number * 10 + static_cast<std::uint32_t>(form[q] - '0');  // wrapping
                    }
                    step.kind = Kind::Constant;
                    step.value = static_cast<std::int32_t>(number);
                    next = after(q);
                    break;
                }
                case '!': case '~':
                    step.kind = Kind::Unary;
                    step.operation = c;
                    break;
                case 'i': step.kind = Kind::Increment; break;
                case 't':
                    step.kind = Kind::JumpIfFalse;
                    // steps_.size() is the index this step gets from the add below, so no other
                    // step may be added in between.
                    jumps.push_back({steps_.size(), skipTo(p + 1, true)});
                    break;
                case 'e':
                    step.kind = Kind::Jump;
                    // Reached when the then part has run: leads past the else part to just beyond
                    // the closing %;.
                    jumps.push_back({steps_.size(), skipTo(p + 1, false)});
                    break;
                default:
                    if (kBinary.find(c) != std::string_view::npos) {
                        step.kind = Kind::Binary;
                        step.operation = c;
                    } else {
                        makesAStep = false;  // %? %; and characters of no meaning
                    }
                    break;
            }
            if (makesAStep) {
                add(step);
            } else {
                writesNothing.push_back(position);
            }
            position = next;
        }
        // The places the conditions of this part skip to, each parsed once.
        for (const Pending& jump : jumps) {
            // A place that has a step, or already waits in chains, needs no parse of its own. A
            // skip into the middle of something, such as the %e in %'%e', starts another part.
            if (stepAt[jump.position] < 0 && std::find(chains.begin(), chains.end(), jump.position) == chains.end()) {
                chains.push_back(jump.position);
            }
        }
        // With no part left, each jump's place has its step. In "%?%p1%tA%eB%;" the %t is step 1
        // and leads to step 4, the text B; the %e is step 3 and leads to step 5, the End.
        if (chains.empty()) {
            for (const Pending& jump : jumps) {
                steps_[jump.step].target = static_cast<std::uint32_t>(stepAt[jump.position]);
            }
        }
    }
}

// Which depths the stack may have at each step, over every way through the
// conditions: whether some way pops more than it has pushed.
bool ParameterisedForm::mayPopAnEmptyStack() const {
    using Depths = std::bitset<kStackDepth + 1>;
    if (steps_.empty()) return false;
    bool underflows = false;
    // The depths possible on arrival at each step, one bit for each depth from 0 to kStackDepth.
    std::vector<Depths> at(steps_.size());
    at[0].set(0);
    std::vector<std::size_t> order(steps_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // A step's set is complete only when all steps leading to it have been walked, so the walk
    // must follow the form. Parts parsed later stand at the back of the list though they may start
    // earlier in the form.
    const bool inOrder = std::is_sorted(steps_.begin(), steps_.end(), [](const Step& a, const Step& b) {
        return a.source < b.source;
    });
    // Each step leads only to steps further on in the form (a jump to the
    // step at its own place comes before that step).
    if (!inOrder) std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        const auto key = [this](std::size_t s) {
            const Step& step = steps_[s];
            // A joining jump shares its source with the step it leads to; the 0 sorts it first, so
            // its depths arrive before that step is walked.
            const bool joins = step.kind == Kind::Jump && steps_[step.target].source == step.source;
            return std::pair(step.source, joins ? 0 : 1);
        };
        return key(a) < key(b);
    });
    const auto pop = [&underflows](Depths d) {
        // A pop at depth 0 stays there and is noted: depths 0 and 2 become 0 and 1, with
        // underflows set.
        if (d.test(0)) underflows = true;
        return (d >> 1) | (d.test(0) ? Depths().set(0) : Depths());
    };
    // A push on a full stack is lost in fillIn, so the greatest depth stays where it is.
    const auto push = [](Depths d) { return (d << 1) | (d.test(kStackDepth) ? Depths().set(kStackDepth) : Depths()); };
    for (const std::size_t s : order) {
        Depths d = at[s];
        if (d.none()) continue;
        const Step& step = steps_[s];
        switch (step.kind) {
            case Kind::Text: case Kind::Increment: break;
            case Kind::Parameter: case Kind::Constant: case Kind::GetVariable: d = push(d); break;
            case Kind::SetVariable: case Kind::Number: case Kind::Character: case Kind::String: d = pop(d); break;
            case Kind::Length: case Kind::Unary: d = push(pop(d)); break;
            case Kind::Binary: d = push(pop(pop(d))); break;
            case Kind::JumpIfFalse:
                d = pop(d);
                // Both ways are followed without working out the condition, so a branch that no
                // parameter could bring about counts too.
                at[step.target] |= d;
                break;
            case Kind::Jump:
                at[step.target] |= d;
                // Skips the fall to the next index, which a jump does not run on into.
                continue;
            case Kind::End: continue;
        }
        at[s + 1] |= d;
    }
    return underflows;
}

// Runs the steps until an End, or stops at the first write that does not fit. The limit counts
// bytes before padding is dropped, and after a refusal the buffer holds a partial expansion that
// callers must not use.
std::size_t ParameterisedForm::fillIn(std::span<const FormParameter> parameters, Buffer& buffer) const {
    if (steps_.empty()) return 0;
    const std::size_t passed = std::min(parameters.size(), static_cast<std::size_t>(kMostParameters));
    // What %i adds to each of the first two parameters.
    std::array<int, 2> added{0, 0};
    // Left unset: pop reads only below depth, where a push has written.
    std::array<Value, kStackDepth> stack;
    int depth = 0;
    // The variables, 0 at the start of each expansion; set to 0 only where
    // the form has any.
    std::array<int, 52> variables;
    if (usesVariables_) variables.fill(0);
    const auto push = [&](Value v) {
        if (depth < kStackDepth) stack[static_cast<std::size_t>(depth++)] = v;
    };
    const auto pop = [&]() { return depth > 0 ? stack[static_cast<std::size_t>(--depth)] : numberValue(0); };
    const auto popNumber = [&]() {
        const Value v = pop();
        // A text where a number is wanted counts as 0, so a condition takes it as false.
        return v.isText ? 0 : v.number;
    };
    std::size_t size = 0;
    // size stays at or below kLongestExpansion, so the subtraction cannot wrap; this check must
    // pass before size grows.
    const auto room = [&size](std::size_t more) { return more <= kLongestExpansion - size; };
    // Writes with the C library's printf, within what is left of the buffer.
    const auto printed = [&](const char* format, auto... values) {
        // snprintf returns the length it wanted, not what it stored, so a %5000d reports 5000 and
        // is refused.
        const int written = std::snprintf(buffer.data() + size, kLongestExpansion - size + 1, format, values...);
        if (written < 0) return true;
        if (!room(static_cast<std::size_t>(written))) return false;
        size += static_cast<std::size_t>(written);
        return true;
    };
    for (std::size_t s = 0;;) {
        // s moves on before the step runs, so a jump has only to overwrite it.
        const Step& step = steps_[s++];
        bool fits = true;
        switch (step.kind) {
            case Kind::Text:
                fits = room(step.size);
                if (fits) {
                    std::memcpy(buffer.data() + size, texts_.data() + step.at, step.size);
                    size += step.size;
                }
                break;
            case Kind::Parameter: {
                const auto k = static_cast<std::size_t>(step.value);
                if (k >= passed) {
                    push(numberValue(0));  // not passed
                } else if (parameters[k].isText) {
                    push(Value{0, true, parameters[k].text.data(), parameters[k].text.size()});
                } else {
                    const int number = parameters[k].number;
                    // The addition happens at the push, so a parameter pushed before the %i keeps
                    // its value: with 4, "%i%p1%d" writes 5 and "%p1%i%d" writes 4.
                    push(numberValue(k < 2 ? wrapped(std::int64_t{number} + added[k]) : number));
                }
                break;
            }
            case Kind::Constant: push(numberValue(step.value)); break;
            case Kind::SetVariable: variables[static_cast<std::size_t>(step.value)] = popNumber(); break;
            case Kind::GetVariable: push(numberValue(variables[static_cast<std::size_t>(step.value)])); break;
            case Kind::Number: {
                const int number = popNumber();
                if (step.value == kDecimal) {
                    // Ten digits and a sign: -2147483648 fills all 11 places, so to_chars has room
                    // for every int.
                    std::array<char, std::numeric_limits<int>::digits10 + 2> digits;
                    const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
                    const auto length = static_cast<std::size_t>(end - digits.data());
                    fits = room(length);
                    if (fits) {
                        std::memcpy(buffer.data() + size, digits.data(), length);
                        size += length;
                    }
                } else {
                    const Format& format = formats_[static_cast<std::size_t>(step.value)];
                    // The o, x and X conversions take an unsigned argument: -1 under %x writes
                    // ffffffff.
                    fits = format.conversion == 'd' ? printed(format.printf.c_str(), number)
                                                    : printed(format.printf.c_str(), static_cast<unsigned>(number));
                }
                break;
            }
            case Kind::Character: {
                // Keeps the low eight bits: 321 becomes 65, the letter A.
                const auto byte = static_cast<unsigned char>(popNumber());
                fits = room(1);
                if (fits) buffer[size++] = static_cast<char>(byte == 0 ? 0200 : byte);
                break;
            }
            case Kind::String: {
                const Value v = pop();
                const std::string_view text = v.isText ? std::string_view(v.text, v.size) : std::string_view();
                const std::string_view shown = text.substr(0, text.find('\0'));
                const Format& format = formats_[static_cast<std::size_t>(step.value)];
                // One byte over the limit is enough for a refusal, and the cap keeps the
                // conversion to int in range for a very long text.
                const int longest = static_cast<int>(std::min(shown.size(), kLongestExpansion + 1));
                // Keeps printf from reading past the text: with "hello", "%.3s" gets precision 3
                // and "%.10s" gets 5.
                const int precision = format.precision < 0 ? longest : std::min(longest, format.precision);
                // An empty view may hold a null pointer, which printf must not be given for %s.
                fits = printed(format.printf.c_str(), precision, shown.empty() ? "" : shown.data());
                break;
            }
            case Kind::Length: {
                const Value v = pop();
                const std::string_view text = v.isText ? std::string_view(v.text, v.size) : std::string_view();
                // Counted up to the first 0 byte, to agree with what %s shows; a number popped
                // here has length 0.
                const std::size_t length = text.substr(0, text.find('\0')).size();
                push(numberValue(static_cast<int>(std::min<std::size_t>(length, std::numeric_limits<int>::max()))));
                break;
            }
            case Kind::Binary: {
                // y was pushed last and so comes off first: "%p1%{8}%-" with 10 gives 10 - 8,
                // which is 2.
                const int y = popNumber();
                const int x = popNumber();
                push(numberValue(operate(step.operation, x, y)));
                break;
            }
            case Kind::Unary: push(numberValue(operate(step.operation, popNumber(), 0))); break;
            case Kind::Increment:
                added = {1, 1};  // once, however many %i there are
                break;
            case Kind::JumpIfFalse:
                if (popNumber() == 0) s = step.target;
                break;
            case Kind::Jump: s = step.target; break;
            // Padding is dropped last because several steps can make up one specification:
            // "$<%p1%d>" with 5 reads "$<5>" only once all of it is written.
            case Kind::End: return mayWritePadding_ ? dropPadding(buffer.data(), size) : size;
        }
        if (!fits) return kRefused;
    }
}

bool ParameterisedForm::appendExpansion(std::string& out, std::span<const FormParameter> parameters) const {
    Buffer buffer;
    const std::size_t size = fillIn(parameters, buffer);
    if (size == kRefused) return false;
    out.append(buffer.data(), size);
    return true;
}

// Runs the whole expansion and discards the bytes, sparing only the string. A 0 may also mean an
// expansion that is empty; appendExpansion tells the two apart.
std::size_t ParameterisedForm::expansionLength(std::span<const FormParameter> parameters) const {
    Buffer buffer;
    const std::size_t size = fillIn(parameters, buffer);
    return size == kRefused ? 0 : size;
}

std::string ParameterisedForm::expansion(std::span<const FormParameter> parameters) const {
    std::string out;
    // The result is ignored, so a refused expansion comes back as an empty string.
    appendExpansion(out, parameters);
    return out;
}

}  // namespace rvt
