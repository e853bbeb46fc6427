// sampleserver --folder <dir> [--accounts <file>] [--world <name>] [--web-port <n>] [--game-port <n>]
//
// Serves the sample data's world on 127.0.0.1 to any number of clients: the account service
// of the web login over HTTPS and the game server. Ports default to free ones. The folder
// keeps the keys and the certificate it makes at the first start (see ServerFolder.h), and the
// "ready" file, written once both listen, names the web address, the CA file and the game port.
//
// sampleserver hash-password
//
// Reads a password from standard input and prints the hash field of an accounts.txt line.
#include "AccountBook.h"
#include "SampleServer.h"

#include <charconv>
#include <cstring>
#include <iostream>
#include <string>

namespace {

int usage()
{
    std::cerr << "usage: sampleserver --folder <dir> [--accounts <file>] [--world <name>] [--web-port <n>] [--game-port <n>]\n"
                 "       sampleserver hash-password < password\n";
    return 2;
}

bool port(const char* text, uint16_t& out)
{
    const char* end = text + std::strlen(text);
    return std::from_chars(text, end, out).ptr == end && *text;
}

} // namespace

int main(int argc, char** argv)
{
    using embr::sample::SampleServer;
    if (argc == 2 && std::string(argv[1]) == "hash-password") {
        std::string password;
        std::getline(std::cin, password);
        std::cout << embr::sample::AccountBook::hashPassword(password) << "\n";
        return 0;
    }
    SampleServer::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc)
            return usage();
        const char* value = argv[++i];
        if (name == "--folder")
            options.folder = value;
        else if (name == "--accounts")
            options.accountsFile = value;
        else if (name == "--world")
            options.world = value;
        else if (name == "--web-port" && port(value, options.webPort))
            continue;
        else if (name == "--game-port" && port(value, options.gamePort))
            continue;
        else
            return usage();
    }
    if (options.folder.empty())
        return usage();
    SampleServer server(options);
    std::string error;
    if (!server.start(error)) {
        std::cerr << "sampleserver: " << error << "\n";
        return 1;
    }
    return server.run();
}
