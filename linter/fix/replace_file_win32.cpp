// --fix on Windows: not yet; every mend fails as not supported, and the
// file is left as it was.
#include <cerrno>

#include "linter/fix/file_properties.h"
#include "linter/fix/new_file.h"
#include "linter/fix/replace_file.h"

ReplaceOutcome failure(int error, Mending::Lost lost, std::string attribute)
{
    return ReplaceOutcome{ReplaceOutcome::failed, error, lost, std::move(attribute)};
}
ReplaceOutcome openOriginal(const std::string&, const NameFrom&, const FileIdentity&, OriginalFile&)
{
    return failure(ENOTSUP);
}
ReplaceOutcome stillInPlace(const OriginalFile&) { return failure(ENOTSUP); }
ReplaceOutcome keepFileFlags(int, int) { return failure(ENOTSUP); }
ReplaceOutcome keepProperties(int, const struct stat&, int) { return failure(ENOTSUP); }
NewFile::~NewFile() {}
ReplaceOutcome NewFile::create(int) { return failure(ENOTSUP); }
int NewFile::write(std::string_view) { return ENOTSUP; }
ReplaceOutcome NewFile::putInPlace(const OriginalFile&) { return failure(ENOTSUP); }
void removeCopiesLeft() {}
