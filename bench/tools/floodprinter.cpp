// A stand-in for git in the log flood benchmark: "add" prints as many lines as FENNWERK_FLOOD_LINES
// says (git's own way: through a buffered standard output), every other command ends at once.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 2 || std::strcmp(argv[1], "add") != 0)
        return 0;
    const char *count = std::getenv("FENNWERK_FLOOD_LINES");
    const long lines = count ? std::atol(count) : 0;
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    for (long i = 1; i <= lines; ++i)
        std::printf("create mode 100644 src/module%03ld/file%07ld.cpp\n", i % 1000, i);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
