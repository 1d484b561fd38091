// tovak-cli: the command-line companion of the window, for scripts. It shares the window's
// request builders and network sequences (tzm_client) and has no widget code.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliText.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "platform/Endpoints.h"
#include "platform/ProcessProtection.h"
#include "service/CredentialsStore.h"
#include "service/FormEncoding.h"

namespace
{

using namespace tzm::cli;

// More than any password the window takes (255 characters of up to four bytes each).
constexpr std::size_t kPasswordLineLimit = 4096;

// For a command line that cannot be parsed. It adds the pointer to --help, which BadInput leaves
// out because there the command line itself was understood; both give the same exit code.
int Usage(const std::string& error)
{
    std::fprintf(stderr, "tovak-cli: %s\nTry 'tovak-cli --help'.\n", VisibleUtf8(error).c_str());
    return kExitUsage;
}

int BadInput(const std::string& error)
{
    std::fprintf(stderr, "tovak-cli: %s\n", VisibleUtf8(error).c_str());
    return kExitUsage;
}

// The first line of standard input, without its line end; nothing when there is none.
std::optional<std::string> ReadPasswordLine(std::string& error)
{
    std::string line;
    // Tells an empty line from no input: a lone line break gives an empty password, while an
    // immediate end of file is an error.
    bool any = false;
    // c is an int so that EOF stays distinct from a byte of value 0xFF.
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        any = true;
        if (c == '\n')
            break;
        // Checked before the byte is added, so 4096 bytes pass and one more before the line break
        // is refused. A carriage return counts towards the limit, as it is removed only after the
        // loop.
        if (line.size() >= kPasswordLineLimit) {
            error = "the password line on standard input is too long";
            return std::nullopt;
        }
        line.push_back(static_cast<char>(c));
    }
    if (!any) {
        error = "--password-stdin: no password on standard input";
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// The credentials as the window would hold them: typed ones form-encoded, or tovak.ini loaded.
std::optional<tzm::Credentials> TakeCredentials(const Invocation& run, std::string& error)
{
    // With --user the password comes from standard input and tovak.ini is not read at all, so the
    // two sources never mix.
    if (run.userName) {
        const std::optional<std::string> line = ReadPasswordLine(error);
        if (!line)
            return std::nullopt;
        const std::optional<std::string> password = Utf8ToLatin1(*line);
        if (!password) {
            error = "the password is not valid UTF-8";
            return std::nullopt;
        }
        // Measured after the conversion, where one byte is one character, and before form
        // encoding, which can make the text longer.
        if (password->size() > tzm::kCredentialLimit) {
            error = "the password is longer than " + std::to_string(tzm::kCredentialLimit) +
                    " characters";
            return std::nullopt;
        }
        return tzm::Credentials{tzm::FormEncode(*run.userName), tzm::FormEncode(*password)};
    }
    const tzm::CredentialsLoad load = tzm::LoadCredentialsFile();
    if (!load.opened) {
        error = "no credentials: tovak.ini cannot be read in the working directory (log in "
                "once in the window with \"Remember my login\", or give --user NAME "
                "--password-stdin)";
        return std::nullopt;
    }
    // The order of these checks matters: loaded may be empty, and the code after this test
    // dereferences it.
    if (!load.loaded) {
        error = "no credentials: tovak.ini in the working directory holds no user name and "
                "password";
        return std::nullopt;
    }
    if (load.loaded->passwordNotOpened) {
        // The token is never sent in the password's place.
        error = "no credentials: " + load.statusText +
                " (log in again in the window with \"Remember my login\", or give --user NAME "
                "--password-stdin)";
        return std::nullopt;
    }
    // The values from the file are already form-encoded. Encoding them again would spoil them: %26
    // would turn into %2526.
    return tzm::Credentials{load.loaded->encodedUserName, load.loaded->encodedPassword};
}

} // namespace

int main(int argc, char** argv)
{
    // Comes first, so that it has run before a password is read into memory.
    tzm::ProtectProcessMemory();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (!parsed.invocation)
        return Usage(parsed.error);
    const Invocation& run = *parsed.invocation;
    // Help returns before the configuration and the credentials are touched, so it works without
    // either.
    if (run.help) {
        std::fputs(run.command == Command::None ? GeneralHelp().c_str()
                                                : CommandHelp(run.command).c_str(),
                   stdout);
        return kExitSuccess;
    }

    tzm::Endpoints endpoints;
    // Read ahead of the credentials: a bad configuration file ends the run before standard input
    // is consumed.
    if (run.configFile) {
        const tzm::EndpointsLoad load = tzm::LoadEndpoints(*run.configFile);
        if (!load.endpoints)
            return BadInput(load.error);
        endpoints = *load.endpoints;
    }

    tzm::Credentials credentials;
    // For the other commands the credentials stay default-constructed, and neither standard input
    // nor tovak.ini is read here.
    if (NeedsCredentials(run.command)) {
        std::string error;
        const std::optional<tzm::Credentials> taken = TakeCredentials(run, error);
        if (!taken)
            return BadInput(error);
        credentials = *taken;
    }

    const int code = RunCommand(run, endpoints, credentials, stdout, stderr);
    std::fflush(stdout);
    return code;
}
