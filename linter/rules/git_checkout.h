// The line ends git gives a path when it checks it out here: its
// attributes (text, eol and the older crlf) with core.autocrlf and
// core.eol, combined as git combines them, so that a check expects what
// a checkout writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "linter/rules/path_rules.h"

// core.autocrlf and core.eol as git's configuration has them.
struct GitCheckout {
    enum class AutoCrlf { off, on, input } autoCrlf = AutoCrlf::off;
    enum class Eol { unset, lf, crlf, native } eol = Eol::unset;

    // What git printed when asked question(), read as
    // git reads those keys: the last value given wins.
    static GitCheckout parsed(std::string_view listing);
    // The question to ask git, started in the work tree.
    static std::vector<std::string> question();

    // The line end of a file that is text whose attributes name none:
    // CR LF under autocrlf=true or core.eol=crlf; LF under input, lf, and
    // native, which is LF on this system.
    LineEndRule textLineEnds() const;
    // What git does to a path whose attributes say nothing of text or eol:
    // under core.autocrlf=true or input a file it finds text gets CR LF or
    // LF, otherwise it is written as it is stored.
    RuleSay unattributed() const;
};

// The values check-attr gives text, eol and crlf: "set", "unset",
// "unspecified" or the value itself.
struct CheckoutAttributes {
    std::string_view text, eol, crlf;
};

// What the attributes say of the path, as git's checkout applies them
// with the configuration: binary and -text make it binary; text (or
// crlf), and eol but under text=auto, make it text; eol=crlf|lf,
// text=auto, text and crlf=input give the line end, and where they say
// nothing core.autocrlf may.
RuleSay checkoutSay(const CheckoutAttributes& attributes, const GitCheckout& checkout);
