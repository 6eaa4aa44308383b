// A tiny HTTP/1.1 listener on 127.0.0.1 for tests: it records every request (method, path,
// headers, body) and answers each with an empty 200. One connection at a time, one request per
// connection; enough for clients such as curl that the code under test starts.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace marplune::testing {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

class LoopbackHttpRecorder {
 public:
  LoopbackHttpRecorder();
  LoopbackHttpRecorder(const LoopbackHttpRecorder&) = delete;
  LoopbackHttpRecorder& operator=(const LoopbackHttpRecorder&) = delete;
  ~LoopbackHttpRecorder();

  std::uint16_t port() const { return port_; }
  // The requests answered so far. A request is recorded before its answer is sent, so a client
  // that has had its answer is always in the list.
  std::vector<RecordedRequest> requests() const;

 private:
  void serve();
  void answer(int connection);

  int listener_ = -1;
  int stop_read_ = -1;
  int stop_write_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
  std::thread thread_;
};

}  // namespace marplune::testing
