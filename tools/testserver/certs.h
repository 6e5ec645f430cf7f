#pragma once
// The test server's certificates, made fresh at each start: a certificate authority and a
// leaf for "localhost", 127.0.0.1 and ::1 signed by it, all with P-256 keys.

#include <string>

#include "internal/base/error.h"

namespace testserver {

struct certificates {
  std::string caPEM;    // the authority's certificate: what a client trusts
  std::string leafPEM;  // the server's certificate
  std::string keyPEM;   // the server's private key
};

base::Result<certificates> makeCertificates();

}  // namespace testserver
