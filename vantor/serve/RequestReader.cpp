#include "serve/RequestReader.h"

#include <algorithm>
#include <stdexcept>

namespace vantor::serve {

namespace {

// What one read asks for at most.
constexpr std::size_t kReadChunk = 4096;
// A whole header must fit in the buffer to be parsed; body bytes are taken
// out as they come, so the header bound plus one read is all it ever holds.
constexpr std::size_t kMaxBuffered = kMaxRequestHeader + kReadChunk;

}  // namespace

RequestReader::RequestReader() : buffer_(kMaxBuffered) { reset(); }

void RequestReader::reset() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(kMaxRequestHeader));
    parser_->body_limit(kMaxRequestBody);
    parser_->eager(true);
    started_ = false;
}

boost::asio::mutable_buffer RequestReader::space() {
    const std::size_t room = buffer_.max_size() - buffer_.size();
    return buffer_.prepare(std::min(room, kReadChunk));
}

RequestReader::Status RequestReader::received(std::size_t n) {
    buffer_.commit(n);
    return parse();
}

RequestReader::Status RequestReader::refuse(http::status status, std::string why) {
    refusalStatus_ = status;
    refusal_ = std::move(why);
    return Status::Refused;
}

RequestReader::Status RequestReader::parse() {
    boost::beast::error_code ec;
    while (!parser_->is_done()) {
        if (buffer_.size() == 0) return Status::NeedMore;
        started_ = true;
        std::size_t used = 0;
        try {
            used = parser_->put(buffer_.data(), ec);
        } catch (const std::length_error&) {
            // A field longer than the header may hold (a chunked trailer is parsed outside the header limit).
            return refuse(http::status::request_header_fields_too_large, "a header field is too large");
        } catch (const std::exception&) {
            return refuse(http::status::bad_request, "the request is not understood");
        }
        buffer_.consume(used);
        if (ec == http::error::need_more) {
            // Nothing more fits: the header or trailer is larger than the bound.
            if (buffer_.size() >= buffer_.max_size())
                return refuse(http::status::request_header_fields_too_large, "the request header is too large");
            return Status::NeedMore;
        }
        if (ec == http::error::body_limit)
            return refuse(http::status::payload_too_large,
                          "the request body is larger than " + std::to_string(kMaxRequestBody) + " bytes");
        if (ec == http::error::header_limit)
            return refuse(http::status::request_header_fields_too_large, "the request header is too large");
        if (ec) return refuse(http::status::bad_request, "the request is not understood");
        if (used == 0 && !parser_->is_done()) return Status::NeedMore;
    }
    return Status::Ready;
}

RequestReader::Status RequestReader::ended() {
    if (!started_ && buffer_.size() == 0) return Status::Closed;
    boost::beast::error_code ec;
    try {
        parser_->put_eof(ec);
    } catch (const std::exception&) {
        return refuse(http::status::bad_request, "the request is not understood");
    }
    if (ec || !parser_->is_done()) return refuse(http::status::bad_request, "the request ended before it was whole");
    return Status::Ready;
}

Request RequestReader::take() {
    Request request = parser_->release();
    reset();
    return request;
}

}  // namespace vantor::serve
