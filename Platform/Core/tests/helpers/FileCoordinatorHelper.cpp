// The other process in tests of file coordination between processes: it holds one coordinated claim until
// told to let go.
//
// Usage: FileCoordinatorHelper read|write|try-read|try-write <path>
// Prints "claimed" (and a line break) once the claim is held, then waits for a line or the end of its input
// and ends the claim. The try- forms give up at once when the claim cannot be granted and print "busy".
// Exits with 0 when the claim was held, 1 when it was not, 2 on wrong arguments.

#include <Platform/Core/Files/FileCoordinator.h>

#include <QString>
#include <QUrl>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

int main(int argc, char **argv)
{
    const std::string mode = argc == 3 ? argv[1] : "";
    const bool tries = mode.starts_with("try-");
    const std::string access = tries ? mode.substr(4) : mode;
    if (access != "read" && access != "write") {
        std::fprintf(stderr, "usage: %s read|write|try-read|try-write <path>\n", argv[0]);
        return 2;
    }
    const QUrl url = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2]));
    const auto hold = [](const QUrl &) {
        std::printf("claimed\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
    };
    const std::optional<double> timeout = tries ? std::optional<double>(0.0) : std::nullopt;
    platform::FileCoordinator coordinator;
    const auto error = access == "write" ? coordinator.coordinateWriting(url, hold, timeout) : coordinator.coordinateReading(url, hold, timeout);
    if (error) {
        std::printf("busy\n");
        std::fflush(stdout);
        return 1;
    }
    return 0;
}
