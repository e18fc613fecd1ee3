/*
 * Fills an Options value from ZELVORA_SANDBOX_* environment variables and then from command-line
 * flags, checking each value as it is read. The environment is read first, so a flag overrides it.
 * The first problem found is returned as text at once, leaving options partly filled; "help" stops
 * parsing immediately.
 */
#include "options.h"

#include <cstdlib>
#include <string>

namespace sandbox {

const char *usage()
{
    return "usage: zelvora-sandbox [--port P] [--db FILE|:memory:] [--seed demo|big|empty]\n"
           "                       [--release FILE] [--password TEXT] [--two-factor-code CODE]\n"
           "                       [--recovery-code CODE] [--page-size N] [--quiet]\n";
}

namespace {

void fromEnv(const char *name, std::string &target)
{
    // An unset variable and an empty one both leave the existing default untouched.
    if (const char *value = std::getenv(name); value && *value)
        target = value;
}

// The whole text must be consumed: "80x" fails because stoi uses 2 of 3 characters. Non-numeric or
// out-of-range text makes stoi throw, which becomes false.
bool toInt(const std::string &text, int &out)
{
    try {
        size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used != text.size())
            return false;
        out = value;
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

std::string parseOptions(int argc, char **argv, Options &options)
{
    fromEnv("ZELVORA_SANDBOX_PASSWORD", options.password);
    fromEnv("ZELVORA_SANDBOX_TWO_FACTOR_CODE", options.twoFactorCode);
    fromEnv("ZELVORA_SANDBOX_RECOVERY_CODE", options.recoveryCode);

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return "help";
        if (arg == "--quiet") {
            options.quiet = true;
            continue;
        }
        // Every flag except --help and --quiet takes the next argument as its value, so a trailing
        // flag with nothing after it is an error.
        if (i + 1 >= argc)
            return "missing value for " + arg;
        const std::string value = argv[++i];
        if (arg == "--port") {
            // The accepted range is 0 to 65535.
            if (!toInt(value, options.port) || options.port < 0 || options.port > 65535)
                return "bad --port " + value;
        } else if (arg == "--db") {
            options.db = value;
        } else if (arg == "--seed") {
            if (value != "demo" && value != "big" && value != "empty")
                return "bad --seed " + value + " (demo, big or empty)";
            options.seed = value;
        } else if (arg == "--release") {
            options.release = value;
        } else if (arg == "--password") {
            options.password = value;
        } else if (arg == "--two-factor-code") {
            options.twoFactorCode = value;
        } else if (arg == "--recovery-code") {
            options.recoveryCode = value;
        } else if (arg == "--page-size") {
            // Any page size from 1 upward is accepted; there is no upper bound.
            if (!toInt(value, options.pageSize) || options.pageSize < 1)
                return "bad --page-size " + value;
        } else {
            return "unknown option " + arg;
        }
    }
    // Checked after all sources are read. Empty environment values are skipped by fromEnv, so only
    // an empty --password argument reaches this.
    if (options.password.empty())
        return "the password setting must not be empty";
    return {};
}

} // namespace sandbox
