// git on Windows (linter/rules/git_process.h): the git.exe that PATH
// finds (git for Windows), started by CreateProcessW with pipes for its
// input and output and a file of its own for what it says on standard
// error. Only those three handles are inherited: the starts of all threads
// are made one at a time, so that no git inherits another's pipe, which
// would keep that pipe open after its own git has gone.
#include "linter/rules/git_process.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string_view>

#include "linter/rules/git_output.h"
#include "linter/system_calls.h"
#include "platform/breaks.h"
#include "platform/win32/handles_below.h"
#include "platform/win32/windows_api.h"

namespace {

// The variables that name a path, which git reads relative to where it
// runs: a hook runs us with GIT_DIR=.git, and git started in another
// directory must find the same ones.
constexpr std::array<std::wstring_view, 6> pathVariables = {L"GIT_DIR=",        L"GIT_WORK_TREE=",
                                                            L"GIT_INDEX_FILE=", L"GIT_OBJECT_DIRECTORY=",
                                                            L"GIT_COMMON_DIR=", L"GIT_NAMESPACE_DIR="};

std::mutex starting;

std::wstring wide(std::string_view text)
{
    std::wstring out(text.size() + 1, L'\0');
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                         static_cast<int>(out.size()));
    out.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    return out;
}

bool isAbsolute(std::wstring_view path)
{
    return (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
           path.starts_with(L"\\\\") || path.starts_with(L"//");
}

// git.exe as PATH finds it, looked for once, in the directories of PATH
// alone: never in the current directory, where a tree being checked could
// hold a git.exe of its own. Empty where there is none.
const std::wstring& gitProgram()
{
    static const std::wstring program = [] {
        const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
        std::wstring path(size, L'\0');
        path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
        std::wstring_view directories = path;
        while (!directories.empty()) {
            const std::size_t semicolon = directories.find(L';');
            std::wstring_view directory = directories.substr(0, semicolon);
            directories = semicolon == std::wstring_view::npos ? std::wstring_view()
                                                               : directories.substr(semicolon + 1);
            if (directory.size() >= 2 && directory.front() == L'"' && directory.back() == L'"')
                directory = directory.substr(1, directory.size() - 2);
            if (!isAbsolute(directory)) continue;
            std::wstring candidate(directory);
            if (candidate.back() != L'\\' && candidate.back() != L'/') candidate += L'\\';
            candidate += L"git.exe";
            const DWORD attributes = GetFileAttributesW(candidate.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                return candidate;
        }
        return std::wstring();
    }();
    return program;
}

// One word of the command line, quoted as the run-time library's split
// of it expects: backslashes are literal unless a quote follows them.
void appendQuoted(std::wstring& line, std::wstring_view word)
{
    if (!line.empty()) line += L' ';
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += word;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

bool isDrivePath(std::string_view path)
{
    return path.size() >= 3 && path[0] == '/' && path[2] == ':';
}

// A directory of the run's (in its "/C:/a" form too) as the system takes it.
std::wstring systemPath(const std::string& directory)
{
    std::string_view path = directory;
    if (isDrivePath(path)) path.remove_prefix(1);
    return wide(path);
}

// An argument or a setting as git takes it: a path of the run's, alone or
// after "NAME=" or "--option=", in git's form ("C:/a").
std::string forGit(std::string word)
{
    const std::size_t equals = word.find('=');
    const std::size_t at = equals != std::string::npos && !word.starts_with("/") ? equals + 1 : 0;
    if (isDrivePath(std::string_view(word).substr(at))) word.erase(at, 1);
    return word;
}

std::wstring currentDirectory()
{
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::wstring here(size, L'\0');
    here.resize(GetCurrentDirectoryW(size, here.data()));
    return here;
}

// This process's environment, with the path variables made absolute, and
// `setting` over it: a block of NUL-ended entries.
std::wstring childEnvironment(const std::vector<std::string>& setting)
{
    std::vector<std::wstring> variables;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; entry != nullptr && *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        std::wstring variable = entry;
        for (const std::wstring_view name : pathVariables) {
            if (!variable.starts_with(name) || variable.size() == name.size() ||
                isAbsolute(std::wstring_view(variable).substr(name.size())))
                continue;
            variable.insert(name.size(), currentDirectory() + L"\\");
        }
        variables.push_back(std::move(variable));
    }
    if (block != nullptr) FreeEnvironmentStringsW(block);
    for (const std::string& narrow : setting) {
        const std::wstring variable = wide(forGit(narrow));
        const std::wstring name = variable.substr(0, variable.find(L'=') + 1);
        std::erase_if(variables, [&name](const std::wstring& held) { return held.starts_with(name); });
        variables.push_back(variable);
    }
    std::wstring environment;
    for (const std::wstring& variable : variables) {
        environment += variable;
        environment += L'\0';
    }
    environment += L'\0';
    return environment;
}

void closeIfOpen(int* descriptor)
{
    if (*descriptor >= 0) close(*descriptor);
    *descriptor = -1;
}

void closeIfOpen(HANDLE* handle)
{
    if (*handle != nullptr && *handle != INVALID_HANDLE_VALUE) CloseHandle(*handle);
    *handle = nullptr;
}

}  // namespace

std::unique_ptr<GitProcess> GitProcess::start(const std::vector<std::string>& arguments,
                                              const std::string& directory, bool input, int* failure,
                                              const std::vector<std::string>& setting)
{
    const std::wstring& program = gitProgram();
    if (program.empty()) {
        *failure = ENOENT;
        return nullptr;
    }
    std::wstring commandLine;
    appendQuoted(commandLine, L"git");
    for (const std::string& argument : arguments) appendQuoted(commandLine, wide(forGit(argument)));
    const std::wstring environment = childEnvironment(setting);
    const std::wstring where = directory.empty() ? std::wstring() : systemPath(directory);

    std::unique_ptr<GitProcess> process(new GitProcess);
    // Ours, and the child's ends, inheritable only while it is started.
    HANDLE outputRead = nullptr;
    HANDLE outputWrite = nullptr;
    HANDLE inputRead = nullptr;
    HANDLE inputWrite = nullptr;
    HANDLE errorsWrite = nullptr;
    const auto fail = [&](DWORD error) {
        for (HANDLE* handle : {&outputRead, &outputWrite, &inputRead, &inputWrite, &errorsWrite})
            closeIfOpen(handle);
        *failure = errnoOf(error);
        return nullptr;
    };
    const std::lock_guard<std::mutex> held(starting);
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    if (!CreatePipe(&outputRead, &outputWrite, &inherited, 0)) return fail(GetLastError());
    SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);
    if (input) {
        if (!CreatePipe(&inputRead, &inputWrite, &inherited, 0)) return fail(GetLastError());
        SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0);
    } else {
        inputRead = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                OPEN_EXISTING, 0, nullptr);
        if (inputRead == INVALID_HANDLE_VALUE) return fail(GetLastError());
    }
    // Standard error goes to a file of its own, which git appends to
    // whatever is read of it meanwhile.
    process->errors_ = memfd_create("git-stderr", MFD_CLOEXEC);
    if (process->errors_ < 0) return fail(ERROR_NOT_ENOUGH_MEMORY);
    errorsWrite = ReOpenFile(handleOfDescriptor(process->errors_), FILE_APPEND_DATA | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (errorsWrite == INVALID_HANDLE_VALUE) return fail(GetLastError());
    SetHandleInformation(errorsWrite, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inputRead;
    startup.hStdOutput = outputWrite;
    startup.hStdError = errorsWrite;
    PROCESS_INFORMATION started = {};
    std::wstring line = commandLine;
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                        const_cast<wchar_t*>(environment.c_str()), where.empty() ? nullptr : where.c_str(),
                        &startup, &started))
        return fail(GetLastError());
    CloseHandle(started.hThread);
    process->process_ = started.hProcess;
    process->pid_ = static_cast<pid_t>(started.dwProcessId);
    closeIfOpen(&outputWrite);
    closeIfOpen(&inputRead);
    closeIfOpen(&errorsWrite);
    process->output_ = descriptorOfHandle(outputRead, O_RDONLY);
    process->input_ = input ? descriptorOfHandle(inputWrite, O_WRONLY) : -1;
    return process;
}

GitProcess::~GitProcess()
{
    end();
    closeIfOpen(&errors_);
    if (process_ != nullptr) CloseHandle(process_);
}

ssize_t GitProcess::read(char* into, std::size_t size)
{
    const HANDLE pipe = handleOfDescriptor(output_);
    for (unsigned idle = 0;; ++idle) {
        if (breakTaken()) {
            errno = EINTR;
            return -1;
        }
        // Read only what is there: a git that takes long to say more must
        // not hold the run past a break, and a pipe's read cannot be
        // cut short from here.
        DWORD waiting = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE) return 0;
            errno = errnoOf(error);
            return -1;
        }
        if (waiting == 0) {
            Sleep(idle < 16 ? 0 : 1);
            continue;
        }
        DWORD got = 0;
        const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, waiting));
        if (ReadFile(pipe, into, asked, &got, nullptr)) return static_cast<ssize_t>(got);
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE) return 0;
        errno = errnoOf(error);
        return -1;
    }
}

bool GitProcess::write(std::string_view bytes)
{
    const HANDLE pipe = handleOfDescriptor(input_);
    while (!bytes.empty()) {
        DWORD put = 0;
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        if (!WriteFile(pipe, bytes.data(), part, &put, nullptr) || put == 0) return false;
        bytes.remove_prefix(put);
    }
    return true;
}

void GitProcess::closeInput()
{
    closeIfOpen(&input_);
}

bool GitProcess::finish(std::string* said)
{
    closeInput();
    closeIfOpen(&output_);
    // After a break nothing waits for git: it is ended.
    if (!reaped_ && breakTaken()) end();
    if (!reaped_) {
        DWORD code = 1;
        if (WaitForSingleObject(process_, INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(process_, &code))
            code = 1;
        status_ = static_cast<int>(code);
        reaped_ = true;
    }
    if (status_ == 0) return true;
    if (said != nullptr) {
        *said = lastLineIn(errors_);
        if (said->empty()) *said = "git exited with status " + std::to_string(static_cast<unsigned>(status_));
    }
    return false;
}

std::string GitProcess::said() const
{
    return saidIn(errors_);
}

void GitProcess::stop()
{
    if (process_ != nullptr && !reaped_) TerminateProcess(process_, 1);
}

void GitProcess::end()
{
    closeInput();
    closeIfOpen(&output_);
    if (process_ == nullptr || reaped_) return;
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process_, &code);
    status_ = static_cast<int>(code);
    reaped_ = true;
}
