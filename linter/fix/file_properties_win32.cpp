// What a mended copy keeps of its original on Windows
// (linter/fix/file_properties.h). ReplaceFileW gives the copy the
// original's attributes, its access control list, its creation time and
// its other streams as it takes the original's name; before the first
// write the copy is given the original's access control list already, so
// that no moment of it is open to more users than the original was. A
// list that cannot be given keeps the file from being mended.
#include "linter/fix/file_properties.h"

#include "linter/system_calls.h"
#include "platform/win32/handles_below.h"
#include "platform/win32/windows_api.h"
// Under the names windows_api.h gives Windows's own ULONG and HFILE.
#define ULONG WINDOWS_ULONG
#define HFILE WINDOWS_HFILE
#include <aclapi.h>
#undef ULONG
#undef HFILE

ReplaceOutcome keepFileFlags(int original, int copy)
{
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = GetSecurityInfo(handleOfDescriptor(original), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &list, nullptr, &descriptor);
    // A file system without access control lists (FAT) has none to keep.
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return ReplaceOutcome{};
    if (error != ERROR_SUCCESS) return failure(errnoOf(error), Mending::mode);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    // An inherited list stays inherited; an explicit one is the copy's own.
    const SECURITY_INFORMATION which = DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0
                                                                        ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                        : UNPROTECTED_DACL_SECURITY_INFORMATION);
    error = SetSecurityInfo(handleOfDescriptor(copy), SE_FILE_OBJECT, which, nullptr, nullptr, list, nullptr);
    LocalFree(descriptor);
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return ReplaceOutcome{};
    return error == ERROR_SUCCESS ? ReplaceOutcome{} : failure(errnoOf(error), Mending::mode);
}

ReplaceOutcome keepProperties(int, const struct stat&, int)
{
    return ReplaceOutcome{};
}
