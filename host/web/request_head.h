// A Beast request's head as web_access judges it (Boost 1.74's string_view
// is Boost's own, hence the copies into std::string_view).
#pragma once

#include <string_view>

#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "web/web_access.h"

namespace pexhost::web {

inline std::string_view std_view(boost::beast::string_view text) { return {text.data(), text.size()}; }

template <class Body>
RequestHead request_head(const boost::beast::http::request<Body>& request) {
    namespace http = boost::beast::http;
    return {.method = std_view(request.method_string()),
            .target = std_view(request.target()),
            .host = std_view(request[http::field::host]),
            .origin = std_view(request[http::field::origin]),
            .has_origin = request.count(http::field::origin) > 0,
            .upgrade = boost::beast::websocket::is_upgrade(request)};
}

}  // namespace pexhost::web
