// One move-only owner per OpenSSL object the licence code holds. Each frees
// its object on every path, including the early returns of a failed call.
#ifndef TALLYVAR_LICENCE_OPENSSLOWNERS_H_
#define TALLYVAR_LICENCE_OPENSSLOWNERS_H_

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

struct EvpPkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct EvpPkeyCtxFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct EvpMdCtxFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free_all(bio); }
};
struct X509SigFree {
  void operator()(X509_SIG* sig) const { X509_SIG_free(sig); }
};
struct Pkcs8Free {
  void operator()(PKCS8_PRIV_KEY_INFO* info) const { PKCS8_PRIV_KEY_INFO_free(info); }
};

using PkeyOwner = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;
using PkeyCtxOwner = std::unique_ptr<EVP_PKEY_CTX, EvpPkeyCtxFree>;
using MdCtxOwner = std::unique_ptr<EVP_MD_CTX, EvpMdCtxFree>;
using BioOwner = std::unique_ptr<BIO, BioFree>;
using SigOwner = std::unique_ptr<X509_SIG, X509SigFree>;       // an encrypted PKCS#8 key
using Pkcs8Owner = std::unique_ptr<PKCS8_PRIV_KEY_INFO, Pkcs8Free>;

#endif  // TALLYVAR_LICENCE_OPENSSLOWNERS_H_
