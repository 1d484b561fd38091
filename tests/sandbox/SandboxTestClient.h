/*
 * Sends HTTPS requests to the sandbox's two servers and turns the answers into plain values for
 * tests. A query is put together from Credentials and one of the listing helpers, goes through
 * ServiceGet or PageGet with a new client for each call, and comes back as a Reply; Records then
 * splits a listing body into fields. Query text has to be encoded already, as nothing here escapes
 * it.
 */
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <httplib.h>

#include "SandboxProcess.h"

namespace tzm::test
{

// The demo seed's accounts, as the client puts them into a query (form-encoded).
inline const std::string kDemoUser = "demo+user%40tovak";
inline const std::string kDemoPassword = "s3cret+pass";
inline const std::string kPlainUser = "plain+user";
inline const std::string kPlainPassword = "plain+pass";
inline const std::string kSeparator = "|#!#|";

// Joins the values as they are: "plain+user" and "plain+pass" give
// "username=plain+user&password=plain+pass".
inline std::string Credentials(const std::string& user = kDemoUser,
                               const std::string& password = kDemoPassword)
{
    return "username=" + user + "&password=" + password;
}

struct Reply {
    bool ok = false; // an HTTP answer arrived whole
    int status = 0;
    std::string body;
    httplib::Headers headers;
    std::string error;
};

inline Reply ToReply(const httplib::Result& result)
{
    Reply reply;
    // No whole answer came, so status stays 0 and only the error text is set. An HTTP error such
    // as 404 goes on below and has ok true.
    if (!result) {
        reply.error = httplib::to_string(result.error());
        return reply;
    }
    reply.ok = true;
    reply.status = result->status;
    reply.body = result->body;
    reply.headers = result->headers;
    return reply;
}

// A client that trusts the sandbox's CA and sends the target exactly as given.
inline void SetUpServiceClient(httplib::SSLClient& client, const SandboxProcess& sandbox,
                               std::chrono::milliseconds readTimeout)
{
    client.set_ca_cert_path(sandbox.caFile().c_str());
    client.enable_server_certificate_verification(true);
    // The '+' in these queries means a space. Encoding the target again could turn it into %2B, a
    // literal plus, and change the login values.
    client.set_url_encode(false);
    client.set_connection_timeout(std::chrono::seconds(5));
    client.set_read_timeout(readTimeout);
}

inline Reply ServiceGet(const SandboxProcess& sandbox, const std::string& query,
                        std::chrono::milliseconds readTimeout = std::chrono::seconds(20),
                        const httplib::Headers& headers = {})
{
    httplib::SSLClient client("localhost", sandbox.servicePort());
    SetUpServiceClient(client, sandbox, readTimeout);
    return ToReply(client.Get(("/tvm1.php?" + query).c_str(), headers));
}

// An item page from the auction server; host "localhost" is the US site, "127.0.0.1" the German.
inline Reply PageGet(const SandboxProcess& sandbox, const std::string& host,
                     const std::string& target,
                     std::chrono::milliseconds readTimeout = std::chrono::seconds(20))
{
    httplib::SSLClient client(host, sandbox.auctionPort());
    SetUpServiceClient(client, sandbox, readTimeout);
    return ToReply(client.Get(target.c_str()));
}

// The records of a listing answer: each the fields between its separators.
inline std::vector<std::vector<std::string>> Records(const std::string& answer)
{
    std::vector<std::vector<std::string>> records;
    std::size_t position = 0;
    while (true) {
        // Only lines that end in a newline count; text after the last newline is dropped.
        const auto lineEnd = answer.find('\n', position);
        if (lineEnd == std::string::npos)
            break;
        const std::string line = answer.substr(position, lineEnd - position);
        position = lineEnd + 1;
        // rfind from position 0 tests only the start of the line, so a separator further in does
        // not make it a record.
        if (line.rfind(kSeparator, 0) != 0)
            continue;
        std::vector<std::string> fields;
        std::size_t start = kSeparator.size();
        // A field needs a separator on both sides: "|#!#|a|#!#||#!#|b" gives "a" and an empty
        // field, while b is left out.
        for (auto end = line.find(kSeparator, start); end != std::string::npos;
             end = line.find(kSeparator, start)) {
            fields.push_back(line.substr(start, end - start));
            start = end + kSeparator.size();
        }
        records.push_back(fields);
    }
    return records;
}

inline std::string MainListingQuery(const std::string& credentials = Credentials(),
                                    bool comments = true)
{
    return credentials + "&listsnipesmain=1&application=-tvm201&notags=1" +
           (comments ? "&includecomments=1" : "");
}

inline std::string MirrorListingQuery(const std::string& credentials = Credentials())
{
    return credentials + "&listsnipesmirror=1&application=-tvm201&notags=1";
}

} // namespace tzm::test
