// A load of reports for velqor-collect's benchmark: N clients, each on a kept-alive connection, post
// reports made from template documents (seed.py's), each with a fresh id, one of REPORTERS reporters, and
// a start that rises through DAYS days from FIRST_DAY (seconds since 1970). Prints what was stored per
// second. Not a test. The reporter token comes in ZELK_BENCH_TOKEN, not on the command line, where
// every user of the machine could read it; or, since the collector counts reporters by token, a token
// per reporter from the file ZELK_BENCH_TOKENS names (one a line: reporter n posts with line n).
//   collect_bench_load HOST PORT TEMPLATES.jsonl CLIENTS REPORTS [DAYS REPORTERS FIRST_DAY]
#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

// One kept-alive connection, opened again when the collector closed it.
class poster {
 public:
  poster(const std::string& host, const std::string& port) : host_(host), port_(port) {}

  // The status and body of a POST; nothing and the reason when there was no answer.
  std::optional<std::pair<int, std::string>> post(const std::string& path, const std::string& token,
                                                  const std::string& body, std::string& error) {
    for (int attempt = 0; attempt < 2; attempt++) {
      boost::system::error_code ec;
      if (!socket_.is_open()) {
        net::connect(socket_, tcp::resolver(ioc_).resolve(host_, port_, ec), ec);
        if (!ec) socket_.set_option(tcp::no_delay(true), ec);  // as curl and WinHTTP do
        if (ec) {
          error = ec.message();
          return std::nullopt;
        }
      }
      http::request<http::string_body> req(http::verb::post, path, 11);
      req.set(http::field::host, host_);
      req.set(http::field::authorization, "Bearer " + token);
      req.set(http::field::content_type, "application/json");
      req.body() = body;
      req.prepare_payload();
      http::response<http::string_body> res;
      http::write(socket_, req, ec);
      if (!ec) http::read(socket_, buffer_, res, ec);
      if (!ec) {
        if (!res.keep_alive()) socket_.close(ec);
        return std::make_pair(static_cast<int>(res.result_int()), res.body());
      }
      // A kept-alive connection the collector closed meanwhile: once more on a new one.
      error = ec.message();
      socket_.close(ec);
      buffer_.clear();
    }
    return std::nullopt;
  }

 private:
  std::string host_, port_;
  net::io_context ioc_;
  tcp::socket socket_{ioc_};
  boost::beast::flat_buffer buffer_;
};

std::string uuid4(std::mt19937_64& rng) {
  static const char* hex = "0123456789abcdef";
  std::string s = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
  for (char& c : s) {
    const auto r = static_cast<unsigned>(rng() & 15);
    if (c == 'x') c = hex[r];
    if (c == 'y') c = hex[8 + (r & 3)];
  }
  return s;
}

std::string two(int64_t v) {
  return (v < 10 ? "0" : "") + std::to_string(v);
}

// "2026-12-15T14:03:07+00:00" for seconds since 1970.
std::string isoStart(int64_t t) {
  using namespace std::chrono;
  const auto days = floor<std::chrono::days>(sys_seconds{seconds{t}});
  const year_month_day ymd{days};
  const int64_t s = t - days.time_since_epoch().count() * 86400;
  return std::to_string(static_cast<int>(ymd.year())) + "-" + two(static_cast<unsigned>(ymd.month())) + "-" +
         two(static_cast<unsigned>(ymd.day())) + "T" + two(s / 3600) + ":" + two(s / 60 % 60) + ":" + two(s % 60) +
         "+00:00";
}

}  // namespace

int main(int argc, char** argv) {
  const char* token = std::getenv("ZELK_BENCH_TOKEN");
  const char* tokenFile = std::getenv("ZELK_BENCH_TOKENS");
  if (argc < 6 || (!token && !tokenFile)) {
    std::fprintf(
        stderr,
        "usage: ZELK_BENCH_TOKEN=...|ZELK_BENCH_TOKENS=FILE %s HOST PORT TEMPLATES.jsonl CLIENTS REPORTS [DAYS "
        "REPORTERS FIRST_DAY]\n",
        argv[0]);
    return 2;
  }
  const std::string host = argv[1];
  const int port = std::stoi(argv[2]);
  const int clients = std::stoi(argv[4]);
  const int64_t reports = std::stoll(argv[5]);
  const int64_t days = argc > 6 ? std::stoll(argv[6]) : 1;
  const int64_t reporters = argc > 7 ? std::stoll(argv[7]) : 1000;
  const int64_t firstDay = argc > 8 ? std::stoll(argv[8]) : 1797292800;  // 2026-12-15
  std::vector<nlohmann::json> templates;
  std::ifstream in(argv[3]);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) templates.push_back(nlohmann::json::parse(line));
  if (templates.empty()) return 2;
  std::vector<std::string> tokens;
  if (tokenFile) {
    std::ifstream t(tokenFile);
    for (std::string line; std::getline(t, line);)
      if (!line.empty()) tokens.push_back(line);
    if (static_cast<int64_t>(tokens.size()) < reporters) {
      std::fprintf(stderr, "%s holds %zu tokens, fewer than the %lld reporters\n", tokenFile, tokens.size(),
                   static_cast<long long>(reporters));
      return 2;
    }
  } else {
    tokens.push_back(token);
  }

  std::atomic<int64_t> next{0}, created{0}, duplicate{0}, other{0};
  std::mutex mu;
  std::vector<double> latencies;
  const auto begin = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; c++) {
    threads.emplace_back([&, c] {
      std::mt19937_64 rng(std::random_device{}() ^ (static_cast<uint64_t>(c) << 32));
      poster client(host, std::to_string(port));
      std::vector<double> mine;
      for (int64_t i = next++; i < reports; i = next++) {
        nlohmann::json doc = templates[static_cast<size_t>(rng() % templates.size())];
        // Reports come in roughly as their runs end: the starts rise through the days, with a few
        // minutes of jitter.
        const int64_t start = firstDay + i * days * 86400 / reports + static_cast<int64_t>(rng() % 600);
        doc["id"] = uuid4(rng);
        const uint64_t reporter = rng() % static_cast<uint64_t>(reporters);
        doc["reporter"] = "customer-" + std::to_string(reporter);
        const std::string& reporterToken = tokens[tokens.size() > 1 ? reporter : 0];
        doc["start"] = isoStart(start);
        for (const char* family : {"ipv4", "ipv6"})
          if (doc.contains(family) && doc[family].is_object()) doc[family]["start"] = isoStart(start);
        const std::string body = doc.dump();
        const auto t = std::chrono::steady_clock::now();
        std::string error;
        const auto res = client.post("/v1/reports", reporterToken, body, error);
        mine.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
        if (res && res->first == 201)
          created++;
        else if (res && res->first == 200)
          duplicate++;
        else {
          other++;
          std::lock_guard<std::mutex> lock(mu);
          std::fprintf(stderr, "failed: %s\n", res ? (std::to_string(res->first) + " " + res->second).c_str() : error.c_str());
        }
      }
      std::lock_guard<std::mutex> lock(mu);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  }
  for (auto& t : threads) t.join();
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::sort(latencies.begin(), latencies.end());
  auto pct = [&](double p) {
    return latencies.empty() ? 0 : latencies[static_cast<size_t>(p * (latencies.size() - 1))];
  };
  std::printf(
      "clients %d: %lld stored, %lld duplicates, %lld failed in %.1f s: %.0f reports/s; latency median %.1f ms, "
      "p99 %.1f ms\n",
      clients, static_cast<long long>(created.load()), static_cast<long long>(duplicate.load()),
      static_cast<long long>(other.load()), secs, static_cast<double>(created.load()) / secs, pct(0.5), pct(0.99));
  return other.load() == 0 ? 0 : 1;
}
