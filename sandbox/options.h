#pragma once

#include <string>

namespace sandbox {

// Start-up settings; the seed's passwords and codes are settings too, never fixed in code.
struct Options
{
    int port = 8787;
    std::string db = ":memory:";
    std::string seed = "demo";
    std::string release;
    std::string password = "zelvora-demo";
    std::string twoFactorCode = "424242";
    std::string recoveryCode = "RCVR-2468-1357";
    int pageSize = 500;
    bool quiet = false;
};

// Fills options from the command line and the ZELVORA_SANDBOX_* environment. Returns an error
// text, empty on success; "help" when usage was asked for.
std::string parseOptions(int argc, char **argv, Options &options);
const char *usage();

} // namespace sandbox
