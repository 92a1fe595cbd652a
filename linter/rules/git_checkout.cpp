#include "linter/rules/git_checkout.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

bool sameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t at = 0; at < a.size(); ++at)
        if (std::tolower(static_cast<unsigned char>(a[at])) != std::tolower(static_cast<unsigned char>(b[at])))
            return false;
    return true;
}

// git's boolean: no value is true; true, yes, on and false, no, off, ""
// in any case; else a number (with git's k, m, g), true unless 0. What
// git would refuse counts as false.
bool gitBoolean(const std::string_view* value)
{
    if (value == nullptr) return true;
    for (const char* yes : {"true", "yes", "on"})
        if (sameWord(*value, yes)) return true;
    for (const char* no : {"false", "no", "off", ""})
        if (sameWord(*value, no)) return false;
    const std::string text(*value);
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str()) return false;
    const std::string_view unit(end);
    if (!unit.empty() && !sameWord(unit, "k") && !sameWord(unit, "m") && !sameWord(unit, "g")) return false;
    return number != 0;
}

// git's reading of text (or crlf): the action before eol and the
// configuration are taken into it.
enum class Action { undefined, binary, text, input, automatic };

Action actionOf(std::string_view value)
{
    if (value == "set") return Action::text;
    if (value == "unset") return Action::binary;
    if (value == "input") return Action::input;
    if (value == "auto") return Action::automatic;
    return Action::undefined;
}

}  // namespace

std::vector<std::string> GitCheckout::question()
{
    return {"config", "-z", "--get-regexp", "^core\\.(autocrlf|eol)$"};
}

GitCheckout GitCheckout::parsed(std::string_view listing)
{
    GitCheckout checkout;
    // Each record "key\nvalue", or "key" alone for a key without a value.
    for (std::size_t at = 0; at < listing.size();) {
        std::size_t end = listing.find('\0', at);
        if (end == std::string_view::npos) end = listing.size();
        const std::string_view record = listing.substr(at, end - at);
        at = end + 1;
        const std::size_t newline = record.find('\n');
        const std::string_view key = record.substr(0, newline);
        const std::string_view value = newline == std::string_view::npos ? std::string_view() : record.substr(newline + 1);
        const std::string_view* given = newline == std::string_view::npos ? nullptr : &value;
        if (key == "core.autocrlf") {
            if (given != nullptr && sameWord(value, "input")) checkout.autoCrlf = AutoCrlf::input;
            else checkout.autoCrlf = gitBoolean(given) ? AutoCrlf::on : AutoCrlf::off;
        } else if (key == "core.eol") {
            checkout.eol = given == nullptr           ? Eol::unset
                           : sameWord(value, "lf")     ? Eol::lf
                           : sameWord(value, "crlf")   ? Eol::crlf
                           : sameWord(value, "native") ? Eol::native
                                                       : Eol::unset;
        }
    }
    return checkout;
}

LineEndRule GitCheckout::textLineEnds() const
{
    if (autoCrlf == AutoCrlf::on) return LineEndRule::crlf;
    if (autoCrlf == AutoCrlf::input) return LineEndRule::lf;
    // native: the line end of this system, and of git built for it.
    return eol == Eol::crlf ? LineEndRule::crlf : LineEndRule::lf;
}

RuleSay GitCheckout::unattributed() const
{
    RuleSay say;
    if (autoCrlf == AutoCrlf::on) say.lineEnds = LineEndRule::crlf;
    else if (autoCrlf == AutoCrlf::input) say.lineEnds = LineEndRule::lf;
    return say;
}

RuleSay checkoutSay(const CheckoutAttributes& attributes, const GitCheckout& checkout)
{
    // crlf is the older name of text: it counts where text says nothing
    // git knows. binary is a macro of git's that unsets text.
    Action action = actionOf(attributes.text);
    if (action == Action::undefined) action = actionOf(attributes.crlf);
    RuleSay say;
    if (action == Action::binary) {
        say.contents = PathRules::Contents::binary;
        return say;
    }
    // eol names the line end of text, and makes a path text, as git
    // converts it, but where text=auto leaves the look to the contents.
    const bool eolSaid = attributes.eol == "crlf" || attributes.eol == "lf";
    if (action == Action::text || action == Action::input || (eolSaid && action != Action::automatic))
        say.contents = PathRules::Contents::text;
    if (attributes.eol == "crlf") say.lineEnds = LineEndRule::crlf;
    else if (attributes.eol == "lf" || action == Action::input) say.lineEnds = LineEndRule::lf;
    else if (action == Action::text || action == Action::automatic) say.lineEnds = checkout.textLineEnds();
    else return checkout.unattributed();
    return say;
}
