#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <string>

#include <boost/json.hpp>

#include "bridge_app.hpp"

// A local page keeps 256 calls in flight for 100,000 calls of mixed kinds: every promise settles
// exactly once with its own answer, and the program's resident size is reported once warm and
// at the end.
namespace bridge_e2e {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

// The page's driver: `calls(from, to)` runs calls from..to-1, 256 at a time, and tells how they
// settled. A call's kind is its number modulo 8; every 1000th call carries 1 MiB instead.
const char* driver = R"(
  const I = window.__CASEMENT_INTERNALS__;
  const greeting = (name) => `Hello, ${name}! You've been greeted from C++!`;
  const mib = 'x'.repeat(1 << 20);
  const kinds = [
    (i) => [I.invoke('describe', {i}), (v) => v.value.i === i],
    (i) => [I.invoke('plugin:window|inner_size'), (v) => v.width > 0],
    (i) => [I.invoke('plugin:window|create', {i}),
            null, (e) => e === 'Command plugin:window|create not allowed by ACL'],
    (i) => [I.invoke('greet', {name: 'n' + i}), (v) => v === greeting('n' + i)],
    (i) => [I.invoke('greet', {name: i}),
            null, (e) => e.startsWith('invalid args `name` for command `greet`')],
    (i) => [I.invoke('describe', new Uint8Array([i & 255, 1, 2])),
            (v) => v.kind === 'bytes' && v.bytes[0] === (i & 255)],
    (i) => [I.invoke('plugin:opener|open_url', {url: 'https://example.com/' + i}), (v) => v === null],
    (i) => [I.invoke('plugin:test|later', {i}), (v) => v.value.i === i],
  ];
  const big = (i) => [I.invoke('greet', {name: mib}), (v) => v.length === greeting(mib).length];
  window.calls = (from, to) => new Promise((done) => {
    const settled = new Uint8Array(to - from);
    const tally = {settled: 0, twice: 0, wrong: [], opener: 0};
    let next = from;
    const start = () => {
      if (next >= to) return;
      const i = next++;
      const [promise, ok, failed] = (i % 1000 === 999 ? big : kinds[i % 8])(i);
      if (i % 8 === 6) tally.opener++;
      const settle = (good) => {
        if (settled[i - from]++) tally.twice++;
        else tally.settled++;
        if (!good && tally.wrong.length < 10) tally.wrong.push(i);
        if (tally.settled === to - from) done(tally);
        else start();
      };
      promise.then((v) => settle(ok !== null && ok(v)),
                   (e) => settle(failed !== undefined && failed(e)));
    };
    for (let k = 0; k < 256; k++) start();
  });
)";

// The program's resident set, in KiB.
long resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}

json::value calls(int from, int to) {
  return json::parse(
      run("main", "return await calls(" + std::to_string(from) + ", " + std::to_string(to) + ")",
          300s));
}

TEST(Load, AHundredThousandMixedCallsWith256InFlightEachSettleOnceWithTheirAnswers) {
  load("main", local);
  run("main", std::string(driver) + "return 0");
  const int opens = external_opens();

  const json::value warm = calls(0, 10000);
  const long warm_kib = resident_kib();
  const json::value rest = calls(10000, 100000);
  const long end_kib = resident_kib();

  for (const auto& [part, tally, count] :
       {std::tuple{"first 10,000", warm, 10000}, std::tuple{"other 90,000", rest, 90000}}) {
    EXPECT_EQ(tally.at("settled"), json::value(count)) << part;
    EXPECT_EQ(tally.at("twice"), json::value(0)) << part;
    EXPECT_EQ(tally.at("wrong"), json::array()) << part;
  }
  EXPECT_EQ(external_opens() - opens, warm.at("opener").as_int64() + rest.at("opener").as_int64());
  // Measured, not judged here: a figure for the reader of the log.
  RecordProperty("resident_kib_at_10000", static_cast<int>(warm_kib));
  RecordProperty("resident_kib_at_100000", static_cast<int>(end_kib));
  std::cerr << "resident size: " << warm_kib << " KiB at 10,000 calls, " << end_kib
            << " KiB at 100,000\n";
}

}  // namespace
}  // namespace bridge_e2e
