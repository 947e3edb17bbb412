#include "http/timed_web_request.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "http/cookies.h"
#include "http/timed_request_threads.h"
#include "http_test_util.h"

namespace picmove {
namespace {

using test::HttpExchange;
using test::HttpReply;
using test::LocalHttpServer;

using test::kImageAccept;

// Request threads left over from an abandoned exchange end by themselves, soon.
bool request_threads_end_within(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (detail::timed_request_threads_running() == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return detail::timed_request_threads_running() == 0;
}

class TimedWebRequest : public ::testing::Test {
 protected:
  LocalHttpServer server{[](const HttpExchange& ex) {
    if (ex.target == "/cookie") {
      return test::reply_with("c", {{"Set-Cookie", "a=1; path=/"}, {"Set-Cookie", "e=; path=/"}});
    }
    if (ex.target == "/big-head") {
      return test::reply_with("b",
                              {{"Set-Cookie", "a=1; path=/"}, {"X-Pad", std::string(2100, 'p')}});
    }
    if (ex.target == "/moved") return test::redirect_to("/p.jpg");
    if (ex.target == "/to-https") return test::redirect_to("https://127.0.0.1:1/x");
    return test::reply_with("picture:" + ex.body);
  }};

  std::string url(const std::string& path) const { return server.base_url() + path; }
  std::string host() const { return "127.0.0.1:" + std::to_string(server.port()); }
  void TearDown() override { cookie_store().clear(); }
};

TEST_F(TimedWebRequest, DefaultRequestHeaders) {
  const std::string address = url("/p.jpg");
  EXPECT_EQ(timed_web_request(address), "picture:");
  const std::vector<std::string> expected = {
      "GET /p.jpg HTTP/1.1",
      "Host: " + host(),
      "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)",
      "Accept: " + kImageAccept,
      "Referer: " + address,
      "Accept-Language: zh-cn"};
  EXPECT_EQ(test::head_lines(server.exchanges().at(0)), expected);
}

TEST_F(TimedWebRequest, CallerLinesCountInAnyLetterCase) {
  TimedRequestArgs args;
  args.url = host() + "/p.jpg";  // "http://" left out
  args.cookies = " sid=1 ";
  args.headers = "accept: image/webp\r\nREFERER: http://shop.example/\r\n";
  EXPECT_EQ(timed_web_request(args), "picture:");
  const std::vector<std::string> expected = {
      "GET /p.jpg HTTP/1.1",
      "Host: " + host(),
      "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)",
      "Cookie: sid=1",  // added to the request by itself, ahead of the header text
      "accept: image/webp",
      "REFERER: http://shop.example/",
      "Accept-Language: zh-cn"};
  EXPECT_EQ(test::head_lines(server.exchanges().at(0)), expected);
}

TEST_F(TimedWebRequest, PostCarriesTypeAndLengthOnlyWithABody) {
  TimedRequestArgs args;
  args.url = url("/form");
  args.verb = "post";
  args.body_text = "a=1&b=2";
  EXPECT_EQ(timed_web_request(args), "picture:a=1&b=2");
  HttpExchange ex = server.exchanges().at(0);
  EXPECT_EQ(ex.method, "POST");
  EXPECT_EQ(ex.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(ex.header("Content-Length"), "7");

  args.body_text.clear();
  EXPECT_EQ(timed_web_request(args), "picture:");
  ex = server.exchanges().at(1);
  EXPECT_EQ(ex.method, "POST");
  EXPECT_FALSE(ex.has_header("Content-Type"));
  EXPECT_EQ(ex.body, "");
}

TEST_F(TimedWebRequest, OtherVerbsAndSchemesSendNothing) {
  TimedRequestArgs put;
  put.url = url("/p.jpg");
  put.verb = "put";
  EXPECT_EQ(timed_web_request(put), "");
  EXPECT_EQ(timed_web_request("https://" + host() + "/p.jpg"), "");
  EXPECT_EQ(timed_web_request("ftp://" + host() + "/p.jpg"), "");
  EXPECT_EQ(server.connection_count(), 0u);
}

TEST_F(TimedWebRequest, RedirectsStayOnHttp) {
  EXPECT_EQ(timed_web_request(url("/moved")), "picture:");
  EXPECT_EQ(timed_web_request(url("/to-https")), "");
}

TEST_F(TimedWebRequest, ServerCredentials) {
  TimedRequestArgs args;
  args.url = url("/p.jpg");
  args.user = "seller";
  args.password = "secret";
  timed_web_request(args);
  args.user = "  ";
  args.password = " ";
  timed_web_request(args);
  EXPECT_EQ(server.exchanges().at(0).header("Authorization"), "Basic c2VsbGVyOnNlY3JldA==");
  EXPECT_FALSE(server.exchanges().at(1).has_header("Authorization"));
}

TEST_F(TimedWebRequest, ProxyGetsTheAbsoluteAddress) {
  TimedRequestArgs args;
  args.url = "http://pictures.invalid/p.jpg";
  args.proxy = " " + host();
  EXPECT_EQ(timed_web_request(args), "picture:");
  EXPECT_EQ(server.exchanges().at(0).target, "http://pictures.invalid/p.jpg");
}

TEST_F(TimedWebRequest, HeadersAndCookiesWhenWanted) {
  std::string headers;
  std::string received = "old";
  TimedRequestArgs args;
  args.url = url("/cookie");
  args.response_headers = &headers;
  args.received_cookies = &received;
  EXPECT_EQ(timed_web_request(args), "c");
  EXPECT_EQ(received, "a=1");  // replaced, not appended; the empty value left out
  EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_NE(headers.find("Set-Cookie: e=; path=/\r\n"), std::string::npos);

  // A block that does not fit the 2048-byte buffer delivers only its spaces.
  args.url = url("/big-head");
  EXPECT_EQ(timed_web_request(args), "b");
  EXPECT_EQ(headers, std::string(2048, ' '));
  EXPECT_EQ(received, "");
}

TEST_F(TimedWebRequest, StoredCookiesAreSentLater) {
  TimedRequestArgs args;
  args.url = url("/cookie");
  args.store_cookies = true;
  timed_web_request(args);
  EXPECT_EQ(cookie_store().cookies_for("http://127.0.0.1"), "a=1; e=");

  // A later request without cookies of its own sends what the store holds for the host...
  timed_web_request(url("/next"));
  EXPECT_EQ(server.exchanges().at(1).header("Cookie"), "a=1; e=");
  // ... while a request with its own cookies keeps the store out.
  TimedRequestArgs own;
  own.url = url("/own");
  own.cookies = "mine=1";
  timed_web_request(own);
  EXPECT_EQ(server.exchanges().at(2).header("Cookie"), "mine=1");
}

TEST(TimedWebRequestLimits, SilentServerTimesOutAndTheThreadEnds) {
  LocalHttpServer server([](const HttpExchange&) {
    HttpReply r;
    r.never_answer = true;
    return r;
  });
  std::string headers = "untouched";
  std::string received = "untouched";
  TimedRequestArgs args;
  args.url = server.base_url() + "/p.jpg";
  args.timeout_seconds = 1;
  args.response_headers = &headers;
  args.received_cookies = &received;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(timed_web_request(args), "");
  const double took = test::seconds_since(start);
  EXPECT_GE(took, 0.95);
  EXPECT_LT(took, 2.0);
  EXPECT_EQ(headers, "untouched");
  EXPECT_EQ(received, "untouched");
  // The abandoned exchange is told to end; its thread does not outlive it for long.
  EXPECT_TRUE(request_threads_end_within(std::chrono::milliseconds(2500)));
}

TEST(TimedWebRequestLimits, AnswerAfterTheLimitLeavesTheCallerAlone) {
  LocalHttpServer server([](const HttpExchange&) {
    HttpReply r = test::reply_with("late", {{"Set-Cookie", "late=1; path=/"}});
    r.delay_before = std::chrono::milliseconds(1300);
    return r;
  });
  auto received = std::make_unique<std::string>("mine");
  TimedRequestArgs args;
  args.url = server.base_url() + "/p.jpg";
  args.timeout_seconds = 1;
  args.received_cookies = received.get();
  EXPECT_EQ(timed_web_request(args), "");
  EXPECT_EQ(*received, "mine");
  received.reset();  // the caller's text is gone; the late answer must not reach it
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_TRUE(request_threads_end_within(std::chrono::milliseconds(2500)));
}

}  // namespace
}  // namespace picmove
