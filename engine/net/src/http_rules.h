// What the HTTP transports share beyond the public interface (see http_rules.cpp).
#pragma once

#include <string>

#include "engine/net/http.h"

namespace engine::net::detail {

// The answer to an address IsAllowedUrl refuses: logs a warning naming the address (its first
// 200 characters) and returns a BadUrl response for it, to be delivered like any other.
HttpResponse RefusedUrlResponse(std::string url);

}  // namespace engine::net::detail
