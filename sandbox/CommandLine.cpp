/*
 * Turns the program's arguments into a CommandLine or a one-line error. ParseCommandLine walks the
 * list once, letting options that need a value consume the argument after them, and checks each
 * value before storing it. The first bad argument ends the parse. Host names and bind addresses go
 * through the two checks above it, which keep the listener on loopback.
 */
#include "CommandLine.h"

#include <arpa/inet.h>

#include "TextUtil.h"

namespace tzm::sandbox
{
namespace
{

// Checks characters and length only, not the structure of a name. The colon is allowed so that
// IPv6 addresses such as "::1" pass. A comma is refused, which matters because it separates
// entries in a subjectAltName string.
bool IsHostName(std::string_view host)
{
    if (host.empty() || host.size() > 253)
        return false;
    for (char c : host) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace

bool IsLoopbackAddress(std::string_view address)
{
    if (address == "localhost" || address == "::1")
        return true;
    in_addr ipv4{};
    const std::string text(address);
    if (inet_pton(AF_INET, text.c_str(), &ipv4) != 1)
        return false;
    return (ntohl(ipv4.s_addr) >> 24) == 127;
}

std::string_view UsageText()
{
    // Kept by hand next to the parser, so a new option or changed default has to be entered here
    // as well.
    return "usage: tovak-sandbox [options]\n"
           "  --service-port N      HTTPS port of the service (0: a free port; default 0)\n"
           "  --auction-port N      HTTPS port of the auction site (0: a free port; default 0)\n"
           "  --ca-out FILE         write the CA certificate (PEM) to FILE\n"
           "  --write-config FILE   write the client's endpoints file pointing here\n"
           "  --data FILE           accounts, items and snipes (JSON); default: the demo seed\n"
           "  --clock-offset S      the service clock runs S seconds ahead (negative: behind)\n"
           "  --cert-host NAME      serve a certificate for NAME instead of localhost\n"
           "  --self-signed         serve a certificate that is not signed by the CA\n"
           "  --cert-validity WHEN  serve a certificate that has expired or is not valid yet\n"
           "                        (WHEN: expired or future)\n"
           "  --bind ADDR           loopback address to listen on (default 127.0.0.1)\n";
}

CommandLineParse ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLineParse parse;
    // Values gather here and reach parse.options only after the loop, so an error return carries
    // none of them. When an option is repeated, the last value wins.
    CommandLine options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Advances the loop's own index. For {"--service-port", "8443"}, i goes from 0 to 1 here
        // and the loop then moves on to 2. Call it once per option, as a second call would swallow
        // the next argument. Whatever follows is taken as the value, even if it starts with
        // dashes.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        // option was bound before value() moved the index, so the message still names the option
        // and not its value, as in "--bind: expects an address".
        const auto fail = [&](const std::string& what) {
            parse.error = option + ": " + what;
            return parse;
        };
        if (option == "--help" || option == "-h") {
            // Parsing goes on after help, so a bad argument later in the list still yields an
            // error.
            options.help = true;
        } else if (option == "--self-signed") {
            options.selfSigned = true;
        } else if (option == "--service-port" || option == "--auction-port") {
            const auto text = value();
            // A missing value and one that ParseInteger rejects both end as an empty port and
            // share one message. Zero is in range because it asks for a free port.
            const auto port = text ? ParseInteger(*text, 0, 65535) : std::nullopt;
            if (!port)
                return fail("expects a port number from 0 to 65535");
            (option == "--service-port" ? options.servicePort : options.auctionPort) =
                static_cast<int>(*port);
        } else if (option == "--clock-offset") {
            const auto text = value();
            const auto offset = text ? ParseInteger(*text, -315360000, 315360000) : std::nullopt;
            if (!offset)
                return fail("expects a whole number of seconds");
            options.clockOffset = *offset;
        } else if (option == "--ca-out" || option == "--write-config" || option == "--data") {
            const auto text = value();
            // An empty argument, such as a quoted shell variable that is unset, is refused like a
            // missing one.
            if (!text || text->empty())
                return fail("expects a file name");
            (option == "--ca-out" ? options.caOut
             : option == "--data" ? options.dataFile
                                  : options.writeConfig) = *text;
        } else if (option == "--cert-host") {
            const auto text = value();
            if (!text || !IsHostName(*text))
                return fail("expects a host name or address");
            options.certHost = *text;
        } else if (option == "--cert-validity") {
            const auto text = value();
            if (!text || (*text != "expired" && *text != "future"))
                return fail("expects expired or future");
            options.certValidity = *text;
        } else if (option == "--bind") {
            const auto text = value();
            if (!text)
                return fail("expects an address");
            if (!IsLoopbackAddress(*text))
                return fail("only a loopback address (127.0.0.1, ::1, localhost) is allowed, not " +
                            *text);
            // Stored as a number so that bind does not depend on name resolution; the other
            // accepted spellings are kept as typed.
            options.bind = *text == "localhost" ? "127.0.0.1" : *text;
        } else {
            // Arguments without dashes land here too, since no positional ones are taken.
            parse.error = option + ": unknown option";
            return parse;
        }
    }
    parse.options = options;
    return parse;
}

} // namespace tzm::sandbox
