// What a mended copy keeps of its original on Windows
// (linter/fix/file_properties.h): its access control list, given before
// the first write, so that no moment of the copy is open to more users
// than the original was; its attributes and creation time follow before
// the rename (new_file_win32.cpp). A list that cannot be given keeps the
// file from being mended. Other data streams of the original are not
// carried over.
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
