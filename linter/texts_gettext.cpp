// The messages' catalogues through gettext (linter/texts.h): the locale's
// language and character set, the system's words for an errno.
#include "linter/texts.h"

#include <clocale>
#include <cstring>
#include <filesystem>
#include <langinfo.h>
#include <libintl.h>

namespace {

constexpr const char* textDomain = "randveeg-check";

}  // namespace

bool startMessages()
{
    std::setlocale(LC_ALL, "");
    std::error_code failed;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (!failed) {
        const auto catalogues = program.parent_path().parent_path() / "share" / "locale";
        bindtextdomain(textDomain, catalogues.c_str());
    }
    textdomain(textDomain);
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

const char* tr(const char* english, bool translated)
{
    return translated ? gettext(english) : english;
}

const char* trPlural(const char* singular, const char* plural, std::uint64_t n, bool translated)
{
    if (translated) return ngettext(singular, plural, static_cast<unsigned long>(n));
    return n == 1 ? singular : plural;
}

std::string errorText(int error, bool translated)
{
    if (!translated) {
        const char* english = strerrordesc_np(error);
        return english != nullptr ? english : formatted("error %d", error);
    }
    char text[256];
    // The GNU strerror_r: its own static text, or the buffer filled in.
    return strerror_r(error, text, sizeof text);
}
