/*
 * Puts the result of a fix into words, in two forms. mendingMessage gives a sentence for people,
 * passed through tr with the caller's choice of translation, and hands a failed write on to
 * notWrittenMessage, which adds the system's error text. leftAloneName gives fixed identifiers for
 * the same outcomes. The switches have no default label, so a compiler that warns about unhandled
 * enumerators can point at each one when an outcome or a kind of loss is added.
 */
#include "linter/fix/mending_text.h"

#include "linter/texts.h"

namespace {

// mending.lost picks the sentence and mending.error gives the reason at its end. With noLoss the
// switch is left by its break, and the general sentence after it is used.
std::string notWrittenMessage(const Mending& mending, bool translated)
{
    const std::string why = errorText(mending.error, translated);
    switch (mending.lost) {
    case Mending::noLoss: break;
    case Mending::group: return formatted(tr("not mended: its group cannot be kept: %s", translated), why.c_str());
    case Mending::mode: return formatted(tr("not mended: its mode cannot be kept: %s", translated), why.c_str());
    case Mending::extendedAttribute:
        return formatted(tr("not mended: its extended attribute %s cannot be kept: %s", translated),
                         mending.attribute.c_str(), why.c_str());
    case Mending::fileFlags:
        return formatted(tr("not mended: its file attributes (chattr) cannot be kept: %s", translated), why.c_str());
    }
    return formatted(tr("not mended: %s", translated), why.c_str());
}

}  // namespace

std::string mendingMessage(const Mending& mending, bool translated)
{
    switch (mending.outcome) {
    case Mending::mended: {
        std::string done;
        // The separator goes in before a part unless it is the first. With trailingBlanks and
        // finalLineEnd set, the untranslated result is "mended: trailing blanks removed, final
        // line end added".
        const auto add = [&done, translated](const std::string& what) {
            if (!done.empty()) done += tr(", ", translated);
            done += what;
        };
        if (mending.trailingBlanks) add(tr("trailing blanks removed", translated));
        if (mending.lineEnds)
            add(formatted(tr("line ends made %s", translated), lineEndName(mending.lineEnd)));
        if (mending.finalLineEnd) add(tr("final line end added", translated));
        if (mending.blankLinesAtEnd) add(tr("blank lines at the end removed", translated));
        return formatted(tr("mended: %s", translated), done.c_str());
    }
    case Mending::unchanged: return tr("not mended: nothing it may mend", translated);
    case Mending::hardLinks:
        return tr("not mended: it has more than one hard link, which a rename would part", translated);
    case Mending::changed: return tr("not mended: the file changed after it was read", translated);
    case Mending::notRegular: return tr("not mended: not a regular file", translated);
    case Mending::symbolicLink: return tr("not mended: a symbolic link", translated);
    case Mending::sparse: return tr("not mended: a sparse file, whose holes a copy would fill", translated);
    case Mending::mixedAfter:
        return tr("not mended: its unchanged lines end in another kind, and it would hold two (without --changed "
                  "all its line ends are made one kind)",
                  translated);
    case Mending::notWritten: return notWrittenMessage(mending, translated);
    }
    return {};
}

// These strings do not go through tr, so they stay the same in any locale. A mended file was not
// left alone and gets the empty string.
const char* leftAloneName(Mending::Outcome outcome)
{
    switch (outcome) {
    case Mending::mended: return "";
    case Mending::unchanged: return "nothing-to-mend";
    case Mending::hardLinks: return "hard-links";
    case Mending::changed: return "changed";
    case Mending::notRegular: return "not-regular";
    case Mending::symbolicLink: return "symbolic-link";
    case Mending::sparse: return "sparse";
    case Mending::mixedAfter: return "mixed-line-ends";
    case Mending::notWritten: return "write-failed";
    }
    return "";
}
