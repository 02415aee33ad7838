#include <gtest/gtest.h>

#include "dissect/core/pdu_ends.h"
#include "dissect/core/text_protocol.h"
#include "tests/support/dissect_runner.h"

using dissect_test::options;
using dissect_test::runner;

namespace
{

const char* const http_words[] = {"GET", "POST", "OPTIONS", nullptr};

struct text_case {
    const char* what;
    const char* protocol;
    const char* const* words;
    int flags;
    std::string payload;
    int verbose;
    std::string expected;
    uint32_t length = 0;     // else the payload's size
    bool in_segment = false; // the payload is what a TCP segment holds of the text
};

void run(const std::vector<text_case>& cases)
{
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.what);
        options o;
        o.verbose = c.verbose;
        runner r(o);
        uint32_t length = c.length != 0 ? c.length : static_cast<uint32_t>(c.payload.size());
        EXPECT_EQ(r.call(frames::text(c.payload),
                         [&](dissect_context* ctx, const uint8_t* p) {
                             ctx->protocol_name = c.protocol;
                             if (c.in_segment)
                                 print_partial(ctx, {carrier_kind::tcp_segment}, {p, length}, [&](pdu_span segment) {
                                     text_protocol_print(ctx, segment, c.words, c.flags);
                                 });
                             else
                                 text_protocol_print(ctx, {p, length}, c.words, c.flags);
                         }),
                  c.expected);
    }
}

} // namespace

TEST(text_protocol, requests_and_responses)
{
    const std::string get = "GET / HTTP/1.1\r\nHost: a\r\n\r\n";
    const std::string token128(128, 'A');
    run({
        {"request", "http", http_words, 1, get, 0, "HTTP: GET / HTTP/1.1"},
        {"request under -v", "http", http_words, 1, get, 1, "HTTP, length: 27\n\tGET / HTTP/1.1\n\tHost: a\n\t"},
        {"request word in another case", "http", http_words, 1, "get /x\r\n", 0, "HTTP: get /x"},
        {"response code as second token", "http", http_words, 1, "HTTP/1.1 404 Not Found\r\n", 0,
         "HTTP: HTTP/1.1 404 Not Found"},
        {"response code looked for in the first token", "http", http_words, 0, "xyz 404\r\n", 0, "HTTP"},
        {"first token as response code", "rtsp", http_words, 0, "200 OK\r\n", 0, "RTSP: 200 OK"},
        {"code of four digits", "http", http_words, 1, "HTTP/1.1 2000 x\r\n", 0, "HTTP"},
        {"neither", "http", http_words, 1, "hello world\r\n", 0, "HTTP"},
        {"token of 128 characters", "http", http_words, 1, token128 + " 200\r\n", 0, "HTTP: " + token128 + " 200"},
        {"token of 129 characters", "http", http_words, 1, token128 + "A 200\r\n", 0, "HTTP"},
        {"control byte in the first line", "http", http_words, 1, "GET /\x01 HTTP/1.1\r\n", 0, "HTTP"},
        {"control byte in the first token", "http", http_words, 1, "G\x01T /\r\n", 0, "HTTP"},
        {"request in a segment", "http", http_words, 1, get, 1, "HTTP, length: 27\n\tGET / HTTP/1.1\n\tHost: a\n\t", 0,
         true},
        {"request word that ends the segment", "http", http_words, 1, "GET", 0, "HTTP: GET", 0, true},
        {"response code of two digits at the segment's end", "http", http_words, 1, "HTTP/1.1 20", 0, "HTTP", 0, true},
        {"request word the capture cuts in a segment", "http", http_words, 1, "GET", 0, "HTTP", 20, true},
    });
}

TEST(text_protocol, lines)
{
    const std::string ready = "220 ready\r\n";
    run({
        {"no word list", "ftp", nullptr, 0, ready, 0, "FTP: 220 ready"},
        {"no word list under -v", "ftp", nullptr, 0, ready, 1, "FTP, length: 11\n\t220 ready"},
        {"LF alone and a last line without an end", "smtp", nullptr, 0, "250-a\n250 b", 2,
         "SMTP, length: 11\n\t250-a\n\t250 b"},
        {"tab inside a line", "smtp", nullptr, 0, "250\tok\r\n", 0, "SMTP: 250\tok"},
        {"lone CR ends the output", "ftp", nullptr, 0, "220 a\rb\r\n150 x\r\n", 1, "FTP, length: 16"},
        {"CR at the end", "ftp", nullptr, 0, "220 a\r", 1, "FTP, length: 6"},
        {"non-ASCII byte in a later line", "ftp", nullptr, 0, "220 a\r\n2\xe9\r\n", 1, "FTP, length: 11\n\t220 a"},
        {"length beyond the capture", "ftp", nullptr, 0, ready, 1, "FTP, length: 20\n\t220 ready [|ftp]", 20},
        {"first line cut by the capture", "ftp", nullptr, 0, "220 rea", 0, "FTP [|ftp]", 20},
        {"first line the segment ends", "ftp", nullptr, 0, "220 rea", 0, "FTP: 220 rea", 0, true},
        {"first line the capture cuts in a segment", "ftp", nullptr, 0, "220 rea", 0, "FTP [|ftp]", 20, true},
        {"later line the segment ends", "ftp", nullptr, 0, "220 a\r\n150 x", 1, "FTP, length: 12\n\t220 a\n\t150 x", 0,
         true},
        {"CR at the end of a segment", "ftp", nullptr, 0, "220 a\r", 1, "FTP, length: 6", 0, true},
        {"lines that end with the segment", "smtp", nullptr, 0, "250-a\r\n250 b\r\n", 1,
         "SMTP, length: 14\n\t250-a\n\t250 b", 0, true},
    });
}

TEST(text_protocol, tokens)
{
    runner r;
    r.call(frames::text("GET   /index\tx"), [](dissect_context* ctx, const uint8_t* p) {
        char token[129];
        EXPECT_EQ(text_token_fetch(ctx, {p, 14}, 0, token, sizeof token), 6u) << "blanks after the token are skipped";
        EXPECT_STREQ(token, "GET");
        EXPECT_EQ(text_token_fetch(ctx, {p, 14}, 6, token, sizeof token), 12u) << "a tab ends it but is not skipped";
        EXPECT_STREQ(token, "/index");
        EXPECT_EQ(text_token_fetch(ctx, {p, 14}, 12, token, sizeof token), 0u);
        char small[4];
        EXPECT_EQ(text_token_fetch(ctx, {p, 14}, 6, small, sizeof small), 0u);
        EXPECT_EQ(text_token_fetch(ctx, {p, 14}, 0, small, sizeof small), 6u);
    });
}
