// The rules every HTTP transport shares: error names, which addresses are accepted and the
// answer to one that is not.
#include "http_rules.h"

#include <cctype>
#include <utility>

#include "engine/core/log.h"

namespace engine::net {

// Names error codes, screens addresses by their text alone and builds the answer for a refused
// one. IsAllowedUrl only returns a verdict; the caller must turn false into RefusedUrlResponse.
const char* HttpErrorName(HttpError e) {
  switch (e) {
    case HttpError::None: return "None";
    case HttpError::BadUrl: return "BadUrl";
    case HttpError::Network: return "Network";
    case HttpError::Timeout: return "Timeout";
    case HttpError::TooLarge: return "TooLarge";
    case HttpError::Status: return "Status";
    case HttpError::NoClient: return "NoClient";
  }
  return "?";
}

bool IsAllowedUrl(std::string_view url) {
  if (url.size() > 8192) return false;
  // Unsigned, so bytes from 0x80 up pass; as negative chars they would count as below 0x20.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  // Only the address is lowercased, so prefixes must be given in lower case.
  auto startsWithNoCase = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  size_t hostStart = 0;
  if (startsWithNoCase("http://")) hostStart = 7;
  else if (startsWithNoCase("https://")) hostStart = 8;
  else return false;
  return hostStart < url.size() && url[hostStart] != '/' && url[hostStart] != '?' && url[hostStart] != '#';
}

namespace detail {

HttpResponse RefusedUrlResponse(std::string url) {
  // Logged before the move below empties url.
  Log::Warning("net: refused address (only http and https): {}", url.substr(0, 200));
  HttpResponse r;
  r.url = std::move(url);
  r.error = HttpError::BadUrl;
  r.errorText = "only http:// and https:// addresses are accepted";
  return r;
}

}  // namespace detail

}  // namespace engine::net
