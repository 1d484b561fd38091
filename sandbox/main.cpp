// tovak-sandbox: the local stand-in for the Tovak service and the auction site.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <pthread.h>

#include "Certificates.h"
#include "CommandLine.h"
#include "SandboxData.h"
#include "SandboxServer.h"

namespace
{

using namespace tzm::sandbox;

// Written beside the target and renamed over it, so a reader never sees half a file.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error)
{
    // The same directory keeps both names on one file system, which rename needs; it cannot move a
    // file across two.
    const std::string temporary = path + ".tmp";
    {
        // The inner block closes the file before the rename. A failed open also shows up in the
        // flush test below.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        if (!file.flush()) {
            error = "cannot write " + temporary;
            return false;
        }
    }
    std::error_code code;
    std::filesystem::rename(temporary, path, code);
    if (code) {
        error = "cannot write " + path + ": " + code.message();
        return false;
    }
    return true;
}

std::string EndpointsIni(int servicePort, int auctionPort, const std::string& caFile)
{
    return "[service]\nhost=localhost\nport=" + std::to_string(servicePort) +
           "\nca_file=" + caFile +
           "\n[auction]\nus_host=localhost\nus_default_host=localhost\ngerman_host=127.0.0."
           "1\nport=" +
           std::to_string(auctionPort) + "\nca_file=" + caFile +
           "\n[links]\nupload_referer=https://localhost:" + std::to_string(servicePort) + "/\n";
}

// Returns exit status 2, as a bad command line does, so main can report and leave in one return
// statement.
int Fail(const std::string& message)
{
    std::cerr << "tovak-sandbox: " << message << "\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const CommandLineParse parse =
        ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parse.options) {
        std::cerr << "tovak-sandbox: " << parse.error << "\n" << UsageText();
        return 2;
    }
    const CommandLine& options = *parse.options;
    if (options.help) {
        std::cout << UsageText();
        return 0;
    }

    // Signals are taken by sigwait below; every thread started from here on has them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Has to stay ahead of the server's start: threads inherit this mask, and a stop signal
    // delivered to a thread without it would end the process without a Stop call.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a connection the client has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    const DataLoad load =
        options.dataFile.empty() ? ParseData(DemoDataJson()) : LoadDataFile(options.dataFile);
    if (!load.data)
        return Fail(options.dataFile.empty() ? "the built-in seed is broken: " + load.error
                                             : load.error);

    std::string error;
    TlsOptions tlsOptions;
    tlsOptions.certHost = options.certHost;
    tlsOptions.selfSigned = options.selfSigned;
    // Any other value leaves the validity at the default of TlsOptions.
    if (options.certValidity == "expired")
        tlsOptions.validity = TlsOptions::Validity::Expired;
    else if (options.certValidity == "future")
        tlsOptions.validity = TlsOptions::Validity::NotYetValid;
    const auto tls = MakeTlsIdentity(tlsOptions, error);
    if (!tls)
        return Fail(error);

    // An explicit path wins; otherwise the certificate goes beside the configuration, so
    // "run/sandbox.ini" gives "run/ca.pem". With neither path set it stays empty and no
    // certificate is written.
    std::string caFile = options.caOut;
    if (caFile.empty() && !options.writeConfig.empty())
        caFile = (std::filesystem::path(options.writeConfig).parent_path() / "ca.pem").string();
    if (!caFile.empty()) {
        // The path ends up in the configuration file, whose reader may run in another directory,
        // so a relative one is resolved here.
        caFile = std::filesystem::absolute(caFile).lexically_normal().string();
        if (!WriteFileAtomically(caFile, tls->caPem, error))
            return Fail(error);
    }

    ServerConfig config;
    config.bind = options.bind;
    config.servicePort = options.servicePort;
    config.auctionPort = options.auctionPort;
    config.dataFile = options.dataFile;
    config.data = *load.data;
    config.clockOffset = options.clockOffset;
    SandboxServer server(std::move(config), *tls);
    if (!server.Start(error))
        return Fail(error);

    // Written only after a successful start, because the ports are asked of the server. If the
    // write fails, the running server is stopped before main returns.
    if (!options.writeConfig.empty() &&
        !WriteFileAtomically(options.writeConfig,
                             EndpointsIni(server.ServicePort(), server.AuctionPort(), caFile),
                             error)) {
        server.Stop(std::chrono::seconds(3));
        return Fail(error);
    }

    std::printf("tovak-sandbox service=%d auction=%d\n", server.ServicePort(),
                server.AuctionPort());
    // stdout is fully buffered when it is a pipe; without the flush, a program waiting for this
    // line might not see it while main sits in sigwait.
    std::fflush(stdout);

    int signal = 0;
    // A stop signal that came during startup is still pending, since it was blocked, and makes
    // this return at once.
    sigwait(&stopSignals, &signal);
    if (!server.Stop(std::chrono::seconds(4))) {
        // A client still holds a connection open; its worker cannot be joined in time.
        std::fflush(nullptr);
        // Skips destructors and exit handlers, the server's included; buffered output is flushed
        // by hand above because _Exit need not do it.
        std::_Exit(0);
    }
    return 0;
}
