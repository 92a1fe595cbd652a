/*
 * Puts the outcome of a mending into words for a report, and into a fixed name that no translation
 * touches. A mended file's message lists the changes whose flags are set; for a file left alone
 * the message gives the reason.
 */
#include "linter/fix/mending_text.h"

#include "linter/texts.h"

std::string mendingMessage(const Mending& mending, bool translated)
{
    switch (mending.outcome) {
    case Mending::mended: {
        std::string done;
        const auto add = [&done, translated](const std::string& what) {
            // The separator goes in only before a second or third change, so a single one stands
            // without a comma.
            if (!done.empty()) done += tr(", ", translated);
            done += what;
        };
        if (mending.trailingBlanks) add(tr("trailing blanks removed", translated));
        if (mending.lineEnds)
            add(formatted(tr("line ends made %s", translated), lineEndName(mending.lineEnd)));
        if (mending.finalLineEnd) add(tr("final line end added", translated));
        return formatted(tr("mended: %s", translated), done.c_str());
    }
    case Mending::unchanged: return tr("not mended: nothing it may mend", translated);
    case Mending::hardLinks:
        return tr("not mended: it has more than one hard link, which a rename would part", translated);
    // Also the outcome when the bytes read again for mending hold a NUL and the rules do not say
    // text.
    case Mending::changed: return tr("not mended: the file changed after it was read", translated);
    case Mending::notRegular: return tr("not mended: not a regular file", translated);
    case Mending::notWritten:
        // The only outcome whose message uses the error number.
        return formatted(tr("not mended: %s", translated), errorText(mending.error, translated).c_str());
    }
    return {};
}

const char* leftAloneName(Mending::Outcome outcome)
{
    switch (outcome) {
    case Mending::mended: return "";
    case Mending::unchanged: return "nothing-to-mend";
    case Mending::hardLinks: return "hard-links";
    case Mending::changed: return "changed";
    case Mending::notRegular: return "not-regular";
    case Mending::notWritten: return "write-failed";
    }
    return "";
}
