/*
 * Restarts the running program through a shell wrapper by rebuilding its own command line from
 * /proc and replacing the process image, so a successful start never returns to the caller.
 */
#include "SessionBus.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace vantrel::test
{

bool runOnPrivateSessionBus(SessionBusServices services)
{
    // The variable marks a process already under the wrapper; without this check each new start
    // would start another.
    if (std::getenv("VANTREL_PRIVATE_SESSION_BUS"))
        return true;
    // Before main() the arguments are only in /proc.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments {"/bin/sh", VANTREL_SESSION_BUS_WRAPPER};
    if (services == SessionBusServices::Keyring)
        arguments.emplace_back("--keyring");
    arguments.emplace_back("/proc/self/exe");
    size_t start = 0;
    bool first = true;
    // Each argument ends with a NUL, so empty ones survive. For "prog\0--x\0" the NUL at 4 only
    // skips the program's name, and the one at 8 yields substr(5, 3), "--x".
    for (size_t at = 0; at < all.size(); ++at) {
        if (all[at] != '\0')
            continue;
        if (!first)
            arguments.emplace_back(all.substr(start, at - start));
        first = false;
        start = at + 1;
    }
    // The program is named by its real path: /proc/self/exe would name the shell once it runs.
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fprintf(stderr, "cannot find this test program to run it on a private session bus\n");
        std::exit(2);
    }
    // The program's slot is 2, after the shell and the script, or 3 when --keyring precedes it.
    arguments[services == SessionBusServices::Keyring ? 3 : 2] = std::string(self, size_t(length));
    std::vector<char *> argv;
    // These pointers reach into the strings of arguments, which must not change from here on.
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv("/bin/sh", argv.data());
    std::perror("cannot start the private session bus");
    std::exit(2);
}

} // namespace vantrel::test
