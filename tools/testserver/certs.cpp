/*
 * Makes a fresh two-level certificate chain in memory. New P-256 keys are made for an authority
 * and a leaf. The authority's certificate signs itself, and its key signs the leaf's. Then both
 * certificates and the leaf's private key are written out as PEM text. Each OpenSSL object is held
 * by a unique_ptr with its matching free function, so every early return frees what was made so
 * far. Each failure reports the first queued OpenSSL error under a short label.
 */
#include "tools/testserver/certs.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace testserver {
namespace {

// Turns an OpenSSL free function into a deleter type, so each unique_ptr frees with the right
// call.
template <class T, void (*Free)(T*)>
struct freer {
  void operator()(T* p) const { Free(p); }
};
using keyPtr = std::unique_ptr<EVP_PKEY, freer<EVP_PKEY, EVP_PKEY_free>>;
using certPtr = std::unique_ptr<X509, freer<X509, X509_free>>;
using bioPtr = std::unique_ptr<BIO, freer<BIO, BIO_free_all>>;

// ERR_get_error takes the oldest queued error. Clearing the rest keeps a later failure from
// reporting a stale one.
base::Error sslError(const char* what) {
  char buf[256] = {};
  ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
  ERR_clear_error();
  return base::errorf("certificates: {}: {}", what, buf);
}

// The context names both issuer and subject so that the "hash" and "keyid" identifier values can
// read their keys. Without a config database, values that refer to config sections cannot be used.
// X509_add_ext copies the extension, so the local one is freed either way.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A certificate for the key with the subject's common name, issued by `issuer` (itself
// when null) and signed with the issuer's key.
base::Result<certPtr> makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                                      bool authority) {
  certPtr cert(X509_new());
  if (!cert) return base::fail(sslError("new certificate"));
  // Version numbers count from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  std::unique_ptr<BIGNUM, freer<BIGNUM, BN_free>> serial(BN_new());
  // A random serial of at most 63 bits stays positive in a signed 64-bit range and differs from
  // run to run.
  if (!serial || BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) == nullptr) {
    return base::fail(sslError("serial number"));
  }
  // The certificate becomes valid one hour back, so a slightly slow clock still accepts it, and it
  // expires seven days ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Brackwold test server"),
                             -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // With no issuer the certificate is self-signed: its issuer name is its own subject.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  // Every certificate gets a subject key identifier. The leaf's "keyid" authority identifier is
  // read from the authority's one.
  bool ok = addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (authority) {
    ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
         addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
         addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature") &&
         addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
         addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid") &&
         addExtension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
  }
  if (!ok) return base::fail(sslError("extensions"));
  // X509_sign returns the signature's length, and zero means failure. With no issuer key, the
  // certificate signs with its own key.
  if (X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) == 0) {
    return base::fail(sslError("sign"));
  }
  return cert;
}

// Memory BIO data has no terminating NUL, so the length returned is used to build the string.
std::string bioText(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(n));
}

}  // namespace

base::Result<certificates> makeCertificates() {
  keyPtr caKey(EVP_EC_gen("P-256"));
  keyPtr leafKey(EVP_EC_gen("P-256"));
  if (!caKey || !leafKey) return base::fail(sslError("key"));
  auto ca = makeCertificate(caKey.get(), "Brackwold test authority", nullptr, nullptr, true);
  if (!ca) return base::fail(ca.error());
  auto leaf = makeCertificate(leafKey.get(), "localhost", ca->get(), caKey.get(), false);
  if (!leaf) return base::fail(leaf.error());

  certificates out;
  bioPtr a(BIO_new(BIO_s_mem())), b(BIO_new(BIO_s_mem())), c(BIO_new(BIO_s_mem()));
  if (!a || !b || !c || PEM_write_bio_X509(a.get(), ca->get()) != 1 || PEM_write_bio_X509(b.get(), leaf->get()) != 1 ||
      PEM_write_bio_PrivateKey(c.get(), leafKey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return base::fail(sslError("PEM"));
  }
  out.caPEM = bioText(a.get());
  out.leafPEM = bioText(b.get());
  out.keyPEM = bioText(c.get());
  return out;
}

}  // namespace testserver
