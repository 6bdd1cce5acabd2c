// Reads the HTTP requests of one connection from its bytes, within fixed
// bounds: at most kMaxRequestHeader of header (a chunked body's trailer
// counts as header), at most kMaxRequestBody of body, and never more than
// that buffered. It does no I/O: the connection hands it what it read.
//
// What the parser throws (a field longer than it can hold) and what breaks
// a bound become a refusal with its status (400, 413, 431); the connection
// answers it and closes.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <optional>
#include <string>

#include "serve/Http.h"

namespace vantor::serve {

class RequestReader {
public:
    enum class Status {
        NeedMore,  // read more bytes into space()
        Ready,     // take() the request
        Refused,   // answer refusal() and close
        Closed     // the peer closed between requests
    };

    RequestReader();

    // Where to read the next bytes; never empty while a request is unfinished.
    boost::asio::mutable_buffer space();
    // n bytes were read into space(); parses them.
    Status received(std::size_t n);
    // The peer closed its side.
    Status ended();
    // Parses what is buffered already (after take(), for the next request).
    Status parse();

    // The finished request; the reader then waits for the next one.
    Request take();
    // The bytes read past the finished request (pipelined requests, or the
    // first frames after a WebSocket upgrade).
    boost::beast::flat_buffer& leftover() { return buffer_; }

    http::status refusalStatus() const { return refusalStatus_; }
    const std::string& refusal() const { return refusal_; }
    // Whether part of a request has come.
    bool started() const { return started_; }

private:
    Status refuse(http::status status, std::string why);
    void reset();

    boost::beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::status refusalStatus_ = http::status::bad_request;
    std::string refusal_;
    bool started_ = false;
};

}  // namespace vantor::serve
