// What the nodediff check's CRC costs on one nodelist: the lines after its first, each with CR LF,
// fed to the CRC as a nodediff build feeds them, timed over several passes.
//
//   g++ -O2 -std=c++20 -Isrc bench/crc_cost.cc src/base/crc16.cc -o bench/build/crc_cost
//   bench/build/crc_cost ../shared/data/nodelists/chains/fidonet_362-003/nodelist.362
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/crc16.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: crc_cost NODELIST\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bytes = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string> lines;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(at, end - at));
    at = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  constexpr int kPasses = 20;
  uint16_t crc = 0;
  auto start = std::chrono::steady_clock::now();
  for (int pass = 0; pass < kPasses; ++pass) {
    zelta::Crc16 sum;
    for (size_t i = 1; i < lines.size(); ++i) {
      sum.Add(lines[i]);
      sum.Add("\r\n");
    }
    crc = sum.value();
  }
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  std::printf("%s: %zu lines, %zu bytes, CRC %05d, %.2f ms per pass (%d passes)\n", argv[1],
              lines.size(), bytes.size(), crc, took.count() / kPasses, kPasses);
  return 0;
}
