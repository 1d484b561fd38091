/*
 * Builds a throwaway certificate set in memory: two fresh P-256 keys, a self-signed CA, a server
 * leaf and the CA's PEM text. MakeTlsIdentity drives it, filling one TlsIdentity step by step, so
 * the CA exists before the leaf that it may sign. Both certificates come from MakeCertificate,
 * which a profile steers towards CA or server use. The first failing OpenSSL call ends the work
 * with a null result and a reason in error.
 */
#include "Certificates.h"

#include <arpa/inet.h>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace tzm::sandbox
{
namespace
{

// 2592000 seconds, which still fits a 32-bit long.
constexpr long kValidSeconds = 30L * 86400;

std::string OpenSslError(const char* what)
{
    // ERR_get_error takes the oldest queued error, the one nearest the cause. The rest of the
    // queue is then cleared so that a later failure is not reported with a leftover from this one.
    std::string text = what;
    const unsigned long code = ERR_get_error();
    if (code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += ": ";
        text += buffer;
    }
    ERR_clear_error();
    return text;
}

bool AddExtension(X509* certificate, X509V3_CTX* context, int nid, const char* value)
{
    X509_EXTENSION* extension = X509V3_EXT_nconf_nid(nullptr, context, nid, value);
    if (!extension)
        return false;
    // X509_add_ext stores a copy, so the extension made here is freed whether or not the add
    // succeeded.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

bool IsIpAddress(const std::string& host)
{
    // Sixteen bytes hold an IPv6 address; IPv4 fills the first four. Only the parse result
    // matters, the bytes are dropped.
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

struct CertificateProfile {
    std::string commonName;
    bool isCa = false;
    std::string subjectAltNames; // "DNS:localhost,IP:127.0.0.1"; empty for the CA
    long notBefore = -3600;      // seconds from now
    long notAfter = kValidSeconds;
};

// Signed by issuer/issuerKey, or by its own key when issuer is null.
X509* MakeCertificate(const CertificateProfile& profile, EVP_PKEY* key, X509* issuer,
                      EVP_PKEY* issuerKey, std::string& error)
{
    // The caller owns the returned certificate. Each stage runs only while ok holds, and every
    // failure meets in one exit that frees the certificate, so no half-built one gets out.
    X509* certificate = X509_new();
    BIGNUM* serial = BN_new();
    // Version is stored counting from zero, so 2 means X.509 v3, which extensions require. A
    // serial of at most 127 random bits stays positive and fits in 16 bytes.
    bool ok = certificate && serial && X509_set_version(certificate, 2) == 1 &&
              BN_rand(serial, 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
              BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(certificate)) != nullptr &&
              X509_gmtime_adj(X509_getm_notBefore(certificate), profile.notBefore) != nullptr &&
              X509_gmtime_adj(X509_getm_notAfter(certificate), profile.notAfter) != nullptr &&
              X509_set_pubkey(certificate, key) == 1;
    BN_free(serial);
    if (ok) {
        // This pointer belongs to the certificate: adding entries edits the subject in place, and
        // it must not be freed.
        X509_NAME* name = X509_get_subject_name(certificate);
        ok = X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                        reinterpret_cast<const unsigned char*>("Tovak Sandbox"), -1,
                                        -1, 0) == 1 &&
             X509_NAME_add_entry_by_txt(
                 name, "CN", MBSTRING_ASC,
                 reinterpret_cast<const unsigned char*>(profile.commonName.c_str()), -1, -1,
                 0) == 1 &&
             X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name) == 1;
    }
    if (ok) {
        // The subject key identifier is a hash of the public key, so the key has to be set by now.
        // With "keyid:always" the authority identifier is copied from the issuer's subject
        // identifier, which the CA got on its own pass through here.
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
        ok = AddExtension(certificate, &context, NID_basic_constraints,
                          profile.isCa ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
             AddExtension(certificate, &context, NID_key_usage,
                          profile.isCa ? "critical,keyCertSign,cRLSign"
                                       : "critical,digitalSignature") &&
             AddExtension(certificate, &context, NID_subject_key_identifier, "hash");
        if (ok && issuer)
            ok = AddExtension(certificate, &context, NID_authority_key_identifier, "keyid:always");
        if (ok && !profile.isCa)
            ok = AddExtension(certificate, &context, NID_ext_key_usage, "serverAuth") &&
                 AddExtension(certificate, &context, NID_subject_alt_name,
                              profile.subjectAltNames.c_str());
    }
    // Signing comes last because the signature covers all fields and extensions set above.
    if (ok)
        ok = X509_sign(certificate, issuerKey ? issuerKey : key, EVP_sha256()) > 0;
    if (!ok) {
        error = OpenSslError(profile.isCa ? "cannot make the CA certificate"
                                          : "cannot make the server certificate");
        X509_free(certificate);
        return nullptr;
    }
    return certificate;
}

} // namespace

TlsIdentity::~TlsIdentity()
{
    // The OpenSSL free functions accept null, so an identity abandoned halfway is released
    // correctly too.
    X509_free(leaf);
    EVP_PKEY_free(leafKey);
    X509_free(ca);
    EVP_PKEY_free(caKey);
}

std::unique_ptr<TlsIdentity> MakeTlsIdentity(const TlsOptions& options, std::string& error)
{
    // From here on an early return destroys the identity and with it whatever was already made.
    auto identity = std::make_unique<TlsIdentity>();
    identity->caKey = EVP_EC_gen("P-256");
    identity->leafKey = EVP_EC_gen("P-256");
    if (!identity->caKey || !identity->leafKey) {
        error = OpenSslError("cannot make a key");
        return nullptr;
    }
    identity->ca =
        MakeCertificate({"Tovak Sandbox CA", true, {}}, identity->caKey, nullptr, nullptr, error);
    if (!identity->ca)
        return nullptr;

    CertificateProfile leaf;
    if (options.certHost.empty()) {
        leaf.commonName = "localhost";
        leaf.subjectAltNames = "DNS:localhost,IP:127.0.0.1";
    } else {
        leaf.commonName = options.certHost;
        // The kind of entry matters, since clients match an address against IP entries and a name
        // against DNS entries. "::1" becomes "IP:::1", while "localhost" becomes "DNS:localhost".
        leaf.subjectAltNames = (IsIpAddress(options.certHost) ? "IP:" : "DNS:") + options.certHost;
    }
    constexpr long kDay = 86400;
    // Both shifted windows keep the 30-day length. Expired runs from -2678400 to -86400 seconds,
    // not yet valid from 86400 to 2678400. The CA keeps the default window, so only the leaf is
    // out of date.
    if (options.validity == TlsOptions::Validity::Expired) {
        leaf.notBefore = -kValidSeconds - kDay;
        leaf.notAfter = -kDay;
    } else if (options.validity == TlsOptions::Validity::NotYetValid) {
        leaf.notBefore = kDay;
        leaf.notAfter = kDay + kValidSeconds;
    }
    // A self-signed leaf still comes with a CA and its PEM, but nothing links the two, so trusting
    // that CA does not make the leaf verify.
    if (options.selfSigned)
        identity->leaf = MakeCertificate(leaf, identity->leafKey, nullptr, nullptr, error);
    else
        identity->leaf =
            MakeCertificate(leaf, identity->leafKey, identity->ca, identity->caKey, error);
    if (!identity->leaf)
        return nullptr;

    BIO* memory = BIO_new(BIO_s_mem());
    if (!memory || PEM_write_bio_X509(memory, identity->ca) != 1) {
        BIO_free(memory);
        error = OpenSslError("cannot write the CA certificate");
        return nullptr;
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(memory, &data);
    // data points into the BIO's own buffer and has no terminating zero, so the text is copied by
    // length before the BIO is freed.
    identity->caPem.assign(data, static_cast<std::size_t>(length));
    BIO_free(memory);
    return identity;
}

} // namespace tzm::sandbox
