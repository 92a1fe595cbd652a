/*
 * Turns the command line into an Options value and prints the usage, help and version texts.
 * parseOptions lets getopt_long go through the arguments, hands values to small parsers that
 * report their own errors, then gathers the operands and refuses combinations that cannot work
 * together. A failure is told on standard error once and comes back as an empty optional, so a
 * caller has nothing to add. The combination checks need the whole command line, so they run after
 * the loop, and a request for help or the version skips them. Calls share getopt's global state
 * (optind, optarg, opterr), which is not reset here.
 */
#include "linter/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>

#include "linter/texts.h"

#ifndef RANDVEEG_VERSION
// Used when the build defines no version. A definition from the build must be a string literal
// too, since printVersion passes it to a %s.
#define RANDVEEG_VERSION "unknown"
#endif

namespace {

// The numbering starts at 256, above every character code, so a long option's value cannot be
// mistaken for 'q', 'h', 'j', or the ':' and '?' that getopt_long returns for errors.
enum LongOnly {
    formatOption = 256, lineEndsOption, finalNewlineOption, excludeOption, stdinPathOption, colourOption,
    namesFromOption, versionOption, fixOption, changedOption, cachedOption, showRulesOption, githubLevelOption,
    defaultLineEndsOption, blankAtEofOption, markdownLinebreakOption,
};

// With a null third member getopt_long returns the fourth, which the switch in parseOptions tests,
// so a new row needs a case there. An optional_argument is taken only when joined by "=":
// "--changed main" leaves main as a PATH. The row of zeros marks the end and must stay last.
const option longOptions[] = {
    {"format", required_argument, nullptr, formatOption},
    {"github-level", required_argument, nullptr, githubLevelOption},
    {"line-ends", required_argument, nullptr, lineEndsOption},
    {"default-line-ends", required_argument, nullptr, defaultLineEndsOption},
    {"final-newline", no_argument, nullptr, finalNewlineOption},
    {"blank-at-eof", no_argument, nullptr, blankAtEofOption},
    {"markdown-linebreak-ext", required_argument, nullptr, markdownLinebreakOption},
    {"exclude", required_argument, nullptr, excludeOption},
    {"stdin-path", required_argument, nullptr, stdinPathOption},
    {"color", optional_argument, nullptr, colourOption},
    {"colour", optional_argument, nullptr, colourOption},
    {"quiet", no_argument, nullptr, 'q'},
    {"fix", no_argument, nullptr, fixOption},
    {"changed", optional_argument, nullptr, changedOption},
    {"cached", no_argument, nullptr, cachedOption},
    {"show-rules", no_argument, nullptr, showRulesOption},
    {"jobs", required_argument, nullptr, 'j'},
    {"files0-from", required_argument, nullptr, namesFromOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, versionOption},
    {nullptr, 0, nullptr, 0},
};

// One accepted word of an option and the value it stands for; choose both searches a table of
// these and lists it in its error message.
template <typename Value>
struct Choice {
    const char* name;
    Value value;
};

// The order here is the order in which choose lists the valid arguments to the user.
constexpr Choice<Format> formats[] = {
    {"text", Format::text},   {"gnu", Format::gnu},     {"github", Format::github},
    {"json", Format::json},   {"sarif", Format::sarif}, {"codequality", Format::codequality},
    {"junit", Format::junit}, {"checkstyle", Format::checkstyle}, {"randveeg", Format::randveeg},
};
constexpr Choice<GithubLevel> githubLevels[] = {
    {"error", GithubLevel::error}, {"warning", GithubLevel::warning}, {"notice", GithubLevel::notice},
};
constexpr Choice<LineEndRule> lineEndRules[] = {
    {"crlf", LineEndRule::crlf}, {"lf", LineEndRule::lf}, {"any", LineEndRule::any},
};
constexpr Choice<ColourWhen> colourChoices[] = {
    {"auto", ColourWhen::automatic}, {"always", ColourWhen::always}, {"never", ColourWhen::never},
};

// The message is an argument of %s, not the format, so a percent sign typed by the user is printed
// as it stands. The translated second line is a format and must keep its single %s.
void usageError(const char* programName, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", programName, message.c_str());
    std::fprintf(stderr, tr("Try '%s --help' for more information.\n"), programName);
}

// The table is taken by reference to an array, so its length is deduced and no end marker is
// needed. On failure the error has been told and *into is left as it was.
template <typename Value, std::size_t count>
bool choose(const Choice<Value> (&choices)[count], const char* given, const char* optionName, Value* into,
            const char* programName)
{
    for (const auto& choice : choices) {
        // The whole word must match, case included: "lf" is accepted, "LF" and "l" are not.
        if (std::strcmp(choice.name, given) == 0) {
            *into = choice.value;
            return true;
        }
    }
    // Built only once nothing has matched. The separator goes before each name but the first, so
    // the line end table gives 'crlf', 'lf', 'any'.
    std::string valid;
    for (const auto& choice : choices) valid += std::string(valid.empty() ? "" : ", ") + "'" + choice.name + "'";
    usageError(programName, formatted(tr("invalid argument '%s' for '%s'"), given, optionName) + "\n" +
                                formatted(tr("Valid arguments are: %s"), valid.c_str()));
    return false;
}

// Accepts 1 to 1024 and writes *jobs only on success. Zero is refused because in Options it stands
// for the default number; leaving the option out is how to ask for that.
bool parseJobs(const char* given, unsigned* jobs, const char* programName)
{
    char* end = nullptr;
    // strtoul sets errno on overflow but never clears it, so a value left by an earlier call would
    // make a good number look wrong.
    errno = 0;
    const unsigned long value = std::strtoul(given, &end, 10);
    // No digits leave end at given ("abc" or an empty argument), and trailing characters leave
    // *end non-zero ("4x"). strtoul takes a minus sign and wraps the result round, so a negative
    // number could land inside the range; the test of the first character refuses it whatever it
    // wraps to.
    if (errno != 0 || end == given || *end != '\0' || value == 0 || value > 1024 || given[0] == '-') {
        usageError(programName, formatted(tr("invalid argument '%s' for '%s'"), given, "--jobs"));
        return false;
    }
    *jobs = static_cast<unsigned>(value);
    return true;
}

// pre-commit's form: EXT[,EXT...], each with or without its dot, in any
// case; "*" for every file.
void addExtensions(const char* given, std::vector<std::string>* into)
{
    // The list is a view into given and loses one item per turn. For example ".MD,,markdown" adds
    // "md" and "markdown": the empty item between the commas is dropped further down.
    for (std::string_view list = given; !list.empty();) {
        const std::size_t comma = list.find(',');
        std::string_view extension = list.substr(0, comma);
        // The case without a comma has to be told apart: npos + 1 is 0, so substr would give the
        // whole list again and the loop would never end.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        while (extension.starts_with('.')) extension.remove_prefix(1);
        // A copy, since the view points into the argument itself. Only A to Z are lowered,
        // whatever the locale; other bytes stay as given.
        std::string lower(extension);
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // An item that was empty or only dots adds nothing. Repeating the option appends to the
        // earlier extensions, and duplicates are kept.
        if (!lower.empty()) into->push_back(std::move(lower));
    }
}

// --changed and --cached ask git which files and lines a change touched:
// false, after a usage error, where the rest of the command line does not
// fit that.
bool fitsChanges(const Options& options, const char* programName)
{
    // The checks below matter only when lines are judged against a change; other runs pass at
    // once. This reads options.paths, so it must be called after the operands are gathered.
    if (!options.changed && !options.cached) return true;
    const char* refusal = nullptr;
    // Only the first conflict is kept, so the user gets one message even when several apply.
    if (options.changed && options.cached) refusal = tr("--changed and --cached cannot be combined");
    else if (options.cached && options.fix)
        refusal = tr("--fix cannot be combined with --cached: the index is not written");
    else if (options.namesFrom) refusal = tr("--changed and --cached cannot be combined with --files0-from");
    else if (options.format == Format::randveeg) refusal = tr("--format=randveeg cannot judge changed lines only");
    // A "-" among the operands is looked for only while no other refusal stands, so it cannot
    // replace an earlier one.
    for (const std::string& path : options.paths)
        if (refusal == nullptr && path == "-") refusal = tr("--changed and --cached check no standard input");
    if (refusal == nullptr) return true;
    usageError(programName, refusal);
    return false;
}

}  // namespace

// Options are read first, then operands, then conflicts, and the first error ends the parse. Where
// an option holding a single value is repeated, the last one wins; --exclude and
// --markdown-linebreak-ext accumulate.
std::optional<Options> parseOptions(int argumentCount, char* arguments[])
{
    const char* programName = "randveeg-check";
    Options options;
    // Keeps getopt from printing messages of its own; the cases for ':' and for unknown options
    // below print them in this program's form.
    opterr = 0;
    for (;;) {
        int index = 0;
        // The leading colon makes a missing argument come back as ':' rather than '?', so the two
        // get different messages. index is filled in but not read: the returned value alone picks
        // the case.
        const int got = getopt_long(argumentCount, arguments, ":hqj:", longOptions, &index);
        if (got == -1) break;
        bool fine = true;
        switch (got) {
        case formatOption: fine = choose(formats, optarg, "--format", &options.format, programName); break;
        case githubLevelOption:
            fine = choose(githubLevels, optarg, "--github-level", &options.githubLevel, programName);
            break;
        case lineEndsOption: {
            // choose writes a plain LineEndRule, while the rule's field can also be unset, so the
            // value passes through a local. After a failed choose the assignment does no harm, as
            // the whole Options is dropped below.
            LineEndRule rule = LineEndRule::crlf;
            fine = choose(lineEndRules, optarg, "--line-ends", &rule, programName);
            options.rules.lineEnds = rule;
            break;
        }
        case defaultLineEndsOption: {
            LineEndRule rule = LineEndRule::any;
            fine = choose(lineEndRules, optarg, "--default-line-ends", &rule, programName);
            options.defaults.lineEnds = rule;
            break;
        }
        case finalNewlineOption: options.rules.finalLineEnd = true; break;
        case blankAtEofOption: options.rules.blankAtEof = true; break;
        case markdownLinebreakOption: addExtensions(optarg, &options.markdownExtensions); break;
        case excludeOption: options.excludes.emplace_back(optarg); break;
        case stdinPathOption: options.stdinPath = optarg; break;
        case colourOption:
            // A bare --color means always, which differs from leaving the option out, where the
            // colour stays automatic.
            if (optarg == nullptr) options.colour = ColourWhen::always;
            else fine = choose(colourChoices, optarg, "--color", &options.colour, programName);
            break;
        case 'q': options.quiet = true; break;
        case fixOption: options.fix = true; break;
        case changedOption:
            // Both fields are set on each occurrence, so with "--changed=main --changed" the later
            // one wins entirely: HEAD, and bare.
            options.changed = optarg != nullptr ? optarg : "HEAD";
            options.changedBare = optarg == nullptr;
            break;
        case cachedOption: options.cached = true; break;
        case showRulesOption: options.showRules = true; break;
        case 'j': fine = parseJobs(optarg, &options.jobs, programName); break;
        case namesFromOption: options.namesFrom = optarg; break;
        case 'h': options.help = true; break;
        case versionOption: options.version = true; break;
        // The option lacking its argument is the last word of the command line, and optind has
        // already moved past it, hence the minus one.
        case ':':
            usageError(programName, formatted(tr("option '%s' requires an argument"), arguments[optind - 1]));
            return std::nullopt;
        // Also reached by an abbreviated long option that fits several names, since getopt_long
        // answers that with '?' too.
        default:
            usageError(programName, formatted(tr("unrecognized option '%s'"), arguments[optind - 1]));
            return std::nullopt;
        }
        // choose or parseJobs has told the error already; a second message here would repeat it.
        if (!fine) return std::nullopt;
    }
    // Returned before the operands and conflicts are looked at, so "--help --fix
    // --format=randveeg" still gets the help. An invalid option anywhere among the options is an
    // error even so, because the loop has finished by now.
    if (options.help || options.version) return options;
    // getopt_long has left optind at the first operand. A lone "-" counts as an operand, and
    // whatever follows "--" does too.
    for (int i = optind; i < argumentCount; ++i) options.paths.emplace_back(arguments[i]);
    if (options.namesFrom && !options.paths.empty()) {
        usageError(programName, tr("file operands cannot be combined with --files0-from"));
        return std::nullopt;
    }
    // randveeg's engine asks for CR LF whatever a rule says.
    const auto notCrlf = [](const RuleSay& say) { return say.lineEnds.value_or(LineEndRule::crlf) != LineEndRule::crlf; };
    // A rule that was not given counts as crlf, so only an explicit lf or any is refused. Both
    // sources are tested: "--line-ends=crlf --default-line-ends=any" is turned down as well.
    if (options.format == Format::randveeg && (notCrlf(options.rules) || notCrlf(options.defaults))) {
        usageError(programName, tr("--format=randveeg checks CR LF line ends only"));
        return std::nullopt;
    }
    if (options.fix && options.format == Format::randveeg) {
        usageError(programName, tr("--format=randveeg never changes a file: it cannot be combined with --fix"));
        return std::nullopt;
    }
    if (options.showRules && (options.fix || options.format == Format::randveeg)) {
        usageError(programName,
                   tr("--show-rules checks nothing: it cannot be combined with --fix or --format=randveeg"));
        return std::nullopt;
    }
    // Comes last, so a conflict found above is the one reported.
    if (!fitsChanges(options, programName)) return std::nullopt;
    return options;
}

// Goes to standard output, unlike the hint in usageError. programName fills only the usage line;
// the rest is written with fputs, where a percent sign would need no doubling. The defaults named
// in the text repeat the initial values in Options and the accepted words repeat the tables above,
// so a change to either has to be made here too.
void printHelp(const char* programName)
{
    std::printf(tr("Usage: %s [OPTION]... [PATH]...\n"), programName);
    std::fputs(tr("Check that text files end their lines as their paths ask, and list the lines\n"
                  "that end in blanks (SPACE, TAB). A directory is checked with everything in it,\n"
                  "but for .git and what git ignores; with no PATH, the current directory; with\n"
                  "PATH -, standard input. A path named is checked even when git ignores it.\n"
                  "Binary files (a NUL byte, or git's attributes binary or -text) are skipped.\n"
                  "\n"
                  "Each path's rules come from the first of these that gives them: the options\n"
                  "below, then git (the line end a checkout gives the path here: eol=crlf|lf,\n"
                  "text and text=auto with core.autocrlf and core.eol; text, -text, binary;\n"
                  "the whitespace attribute and core.whitespace), then .editorconfig\n"
                  "(end_of_line, trim_trailing_whitespace, insert_final_newline), then the\n"
                  "defaults: line ends any (all of one kind, the kind most of them have; the\n"
                  "default was CR LF, which flagged most lines of every LF repository),\n"
                  "trailing blanks count, no final line end asked, blank lines at the end count\n"
                  "in a git work tree only.\n"
                  "\n"
                  "      --line-ends=KIND   the line ends every file must have: crlf, lf, or any\n"
                  "                           (one kind throughout)\n"
                  "      --default-line-ends=KIND\n"
                  "                         the line ends of a file that no rule gives them:\n"
                  "                           crlf, lf, or any (the default)\n"
                  "      --final-newline    every file's last line must end in a line end\n"
                  "      --blank-at-eof     blank lines at the end of a file are findings (in a\n"
                  "                           git work tree they are, unless its whitespace\n"
                  "                           rules say -blank-at-eof)\n"
                  "      --markdown-linebreak-ext=EXT[,EXT...]\n"
                  "                         in files ending in .EXT a line that ends in two or\n"
                  "                           more spaces keeps two: a Markdown hard break\n"
                  "      --exclude=PATTERN  leave out what PATTERN matches (a .gitignore line,\n"
                  "                           from the top of each PATH walked; in lists, from\n"
                  "                           the current directory)\n"
                  "      --stdin-path=PATH  check standard input by the rules of PATH\n"
                  "      --format=FORMAT    text (the default), gnu, github, json, sarif,\n"
                  "                           codequality, junit, checkstyle, or randveeg\n"
                  "      --github-level=LEVEL\n"
                  "                         what the github format's annotations of findings\n"
                  "                           are: error (the default), warning, or notice\n"
                  "      --color[=WHEN]     colour the text format: auto (the default), always,\n"
                  "                           never\n"
                  "      --fix              mend the files with findings: remove the trailing\n"
                  "                           blanks, make the line ends the kind asked (under\n"
                  "                           any, the kind most have), add the final line end\n"
                  "                           where asked, remove blank lines at the end where\n"
                  "                           they count; only the file checked is written,\n"
                  "                           never a binary file, nor through a symbolic link\n"
                  "      --changed[=REV]    judge only the lines that differ from REV (default\n"
                  "                           HEAD) in the files that differ: added and changed\n"
                  "                           lines of the work tree, and untracked files\n"
                  "      --cached           judge only the lines staged in git's index against\n"
                  "                           HEAD, in the staged content as git will check it\n"
                  "                           out (for a pre-commit hook)\n"
                  "      --show-rules       check nothing: print each file that would be checked,\n"
                  "                           in the same order, with its rules (line-ends=,\n"
                  "                           trailing-blanks=, final-line-end=, blank-at-eof=,\n"
                  "                           contents=);\n"
                  "                           a binary by its attributes shows contents=binary\n"
                  "  -q, --quiet            print the findings only, no summary line\n"
                  "  -j, --jobs=N           check N files at a time (default: the CPUs that the\n"
                  "                           threads listing directories ahead leave free)\n"
                  "      --files0-from=F    check the files named in F, each name ended by a NUL;\n"
                  "                           F - reads the names from standard input\n"
                  "  -h, --help             display this help and exit\n"
                  "      --version          output version information and exit\n"
                  "\n"
                  "Exit status: 0 when every file is clean, 1 when anything was found (and with\n"
                  "--fix, mended or left alone), 2 when a file could not be checked, or mended\n"
                  "for a failed call, or the command line is wrong.\n"),
               stdout);
}

// The first line is not passed through tr and reads the same in every language; only the licence
// text is translated.
void printVersion()
{
    std::printf("randveeg-check (randveeg) %s\n", RANDVEEG_VERSION);
    std::fputs(tr("License MIT: <https://opensource.org/licenses/MIT>.\n"
                  "This is free software: you are free to change and redistribute it.\n"
                  "There is NO WARRANTY, to the extent permitted by law.\n"),
               stdout);
}
