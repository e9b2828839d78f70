// Why a fetch gave no whole body, as a value of its own: the jobs' events
// carry it without linking the fetching library.
#pragma once

namespace quorrin {

// Why a fetch ended without a whole body. kNone when the body arrived whole,
// and when the fetch was cancelled or its sink refused a chunk (FetchResult
// tells those).
enum class FetchFault {
  kNone,
  kBadAddress,        // empty, unparsable or not http/https: nothing was sent
  kNoHost,            // the server's name does not resolve
  kRefused,           // no connection to the server (refused, unreachable)
  kConnectTimeout,    // no connection within kConnectTimeoutSeconds
  kStalled,           // slower than the stall limit, with or without a response
  kCertificate,       // the server's certificate is not trusted
  kSecureChannel,     // the TLS handshake failed otherwise
  kProxyUnreachable,  // the proxy's name does not resolve or it takes no connection
  kProxyRefused,      // the proxy refused the tunnel or the request
  kProxyLogin,        // the proxy asks for credentials we could not give
  kReset,             // the connection broke before the response ended
  kCutShort,          // the body ended before its announced length
  kTooLarge,          // the body is longer than the fetch's body limit
  kTooManyRedirects,  // more redirections than we follow (20)
  kBadRedirect,       // a redirection to an address we do not fetch (ftp, file, ...)
  kUndecodable,       // a Content-Encoding we cannot decode, or a body that does not decode
  kOther,             // any other failure of the HTTP layer
};

}  // namespace quorrin
