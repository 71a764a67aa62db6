#pragma once

#include <cstdio>
#include <cstring>

// "-h" or "--help" anywhere on a program's command line: the program prints its switches and ends.
inline bool PrintHelpWhenAsked(int argc, char** argv, const char* text)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(text, stdout);
            return true;
        }
    }
    return false;
}
