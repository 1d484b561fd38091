#pragma once

#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace tzm::sandbox
{

// The TLS material the service is served with: a CA made for this run and a leaf certificate.
struct TlsIdentity {
    TlsIdentity() = default;
    TlsIdentity(const TlsIdentity&) = delete;
    TlsIdentity& operator=(const TlsIdentity&) = delete;
    ~TlsIdentity();

    EVP_PKEY* caKey = nullptr;
    X509* ca = nullptr;
    EVP_PKEY* leafKey = nullptr;
    X509* leaf = nullptr;
    std::string caPem;
};

struct TlsOptions {
    // Empty: the leaf names localhost and 127.0.0.1. Otherwise it names only this host (or
    // address), so a client that connects to localhost must refuse it.
    std::string certHost;
    // The leaf signs itself instead of being signed by the CA.
    bool selfSigned = false;
    // The leaf's validity: from an hour ago for 30 days, or ended a day ago, or from tomorrow.
    enum class Validity { Current, Expired, NotYetValid };
    Validity validity = Validity::Current;
};

// Null on failure, with the reason in error.
std::unique_ptr<TlsIdentity> MakeTlsIdentity(const TlsOptions& options, std::string& error);

} // namespace tzm::sandbox
