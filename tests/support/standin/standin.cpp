// The program behind every StandInProgram (tests/support/standinprogram.h): a copy of it stands
// in for an external tool. It reads what to do from the control folder beside it,
// <own path>.standin/, records the call there and acts:
//   calls/<time in ns>-<process id>.call   written for every call: the working directory, then
//                                          each argument, each ended by a NUL byte (UTF-8)
//   delay      seconds to wait first (a decimal number)
//   stdout     bytes to print on standard output
//   stderr     bytes to print on standard error
//   hang       present: wait until killed after printing
//   exitcode   the exit code (0 when missing)
//   environment  names of environment variables, one a line: the call file then also holds
//              "name=value" for each of them after the arguments, behind an entry "\x1e"
//   descendants  how many generations below itself the stand-in starts, right after it recorded
//              its call: a child with the same arguments, which starts a grandchild, and so on;
//              each one reads this folder and records its call like the first (the variable
//              FENNWERK_STANDIN_GENERATION tells them apart: 1 for the child, 2 for its child)
// Plain C++ without Qt, so that it starts fast and needs no libraries beside it.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char kGenerationVariable[] = "FENNWERK_STANDIN_GENERATION";

bool readFile(const fs::path &path, std::string &content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void writeAll(std::FILE *stream, const std::string &bytes)
{
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

#ifdef _WIN32
std::string utf8(const wchar_t *text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(size > 0 ? size_t(size - 1) : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    return result;
}

fs::path ownPath()
{
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    buffer.resize(length);
    return fs::path(buffer);
}

unsigned long processId() { return GetCurrentProcessId(); }

std::string environmentValue(const std::string &name)
{
    std::wstring wide(name.begin(), name.end());
    std::wstring value(32768, L'\0');
    const DWORD length = GetEnvironmentVariableW(wide.c_str(), value.data(), DWORD(value.size()));
    value.resize(length < value.size() ? length : 0);
    return utf8(value.c_str());
}
// Starts this program once more with the same command line, as the next generation. It gets no
// standard handles: it is not the one whose output or end a test waits for.
bool startDescendant(int generation)
{
    const std::string value = std::to_string(generation);
    SetEnvironmentVariableW(L"FENNWERK_STANDIN_GENERATION", std::wstring(value.begin(), value.end()).c_str());
    const fs::path self = ownPath();
    std::wstring commandLine = GetCommandLineW();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
        return false;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}
#else
fs::path ownPath()
{
    std::error_code error;
    const fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : path;
}

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

std::string environmentValue(const std::string &name)
{
    const char *value = std::getenv(name.c_str());
    return value ? value : "";
}

char **g_argv = nullptr;

// Starts this program once more with the same arguments, as the next generation, with the null
// device as its standard input and output: it is not the one whose output or end a test waits
// for. It stays in this program's process group.
bool startDescendant(int generation)
{
    const std::string value = std::to_string(generation);
    const fs::path self = ownPath();
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::setenv(kGenerationVariable, value.c_str(), 1);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execv(self.c_str(), g_argv);
        ::_exit(127);
    }
    return true;
}
#endif

int run(const std::vector<std::string> &arguments, const std::string &workingDirectory)
{
    const fs::path self = ownPath();
    fs::path control = self;
    control += ".standin";
    std::error_code error;
    fs::create_directories(control / "calls", error);

    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const std::string base = std::to_string(now) + "-" + std::to_string(processId());
    const fs::path part = control / "calls" / (base + ".part");
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(workingDirectory.data(), std::streamsize(workingDirectory.size()));
        out.put('\0');
        for (const std::string &argument : arguments) {
            out.write(argument.data(), std::streamsize(argument.size()));
            out.put('\0');
        }
        std::string names;
        if (readFile(control / "environment", names)) {
            out.put('\x1e');
            out.put('\0');
            std::size_t start = 0;
            while (start < names.size()) {
                std::size_t end = names.find('\n', start);
                if (end == std::string::npos)
                    end = names.size();
                const std::string name = names.substr(start, end - start);
                start = end + 1;
                if (name.empty())
                    continue;
                const std::string entry = name + "=" + environmentValue(name);
                out.write(entry.data(), std::streamsize(entry.size()));
                out.put('\0');
            }
        }
    }
    fs::rename(part, control / "calls" / (base + ".call"), error);

    std::string content;
    if (readFile(control / "descendants", content)) {
        const int generation = std::atoi(environmentValue(kGenerationVariable).c_str());
        if (generation < std::atoi(content.c_str()) && !startDescendant(generation + 1))
            std::fputs("standin: the next generation could not be started\n", stderr);
    }
    if (readFile(control / "delay", content)) {
        const double seconds = std::atof(content.c_str());
        if (seconds > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(seconds * 1e6)));
    }
    if (readFile(control / "stdout", content))
        writeAll(stdout, content);
    if (readFile(control / "stderr", content))
        writeAll(stderr, content);
    if (fs::exists(control / "hang", error)) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (readFile(control / "exitcode", content))
        return std::atoi(content.c_str());
    return 0;
}

} // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t **argv)
{
    // Bytes as they are, no CR inserted before LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(utf8(argv[i]));
    std::wstring directory(32768, L'\0');
    directory.resize(GetCurrentDirectoryW(DWORD(directory.size()), directory.data()));
    return run(arguments, utf8(directory.c_str()));
}
#else
int main(int argc, char **argv)
{
    g_argv = argv;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // As a shell's $PWD: the inherited name when it still names this folder (it keeps links).
    std::error_code error;
    std::string directory = fs::current_path(error).string();
    if (const char *inherited = std::getenv("PWD")) {
        if (inherited[0] == '/' && fs::equivalent(inherited, directory, error))
            directory = inherited;
    }
    return run(arguments, directory);
}
#endif
