#pragma once
// PNG files of the screen: written from GL's bottom-up RGBA rows, read back the same way.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sky {

/// Writes RGBA pixels (bottom row first, as GL reads them) to a PNG file, opaque whatever their
/// alpha; false with a one-line reason in `error`.
bool WritePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba,
              std::string& error);
/// Reads a PNG file into RGBA pixels, bottom row first; false with a one-line reason in `error`.
bool ReadPng(const std::string& path, int& width, int& height, std::vector<unsigned char>& rgba, std::string& error);

/// Writes PNG files on a worker thread of its own (started by the first write), so encoding, which
/// takes longer than a frame at full size, stays off the thread that draws. Outcomes are handed
/// back to the caller's thread; the destructor finishes every write handed over.
class PngWriter {
 public:
  PngWriter() = default;
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  /// Queues `rgba` (as WritePng takes it) for `path`.
  void Write(std::string path, int width, int height, std::vector<unsigned char> rgba);

  struct Outcome {
    std::string path;
    std::string error;  // "" once written
  };
  /// Waits for every queued write; the outcomes not taken yet, in the order they were queued.
  std::vector<Outcome> Finish();
  /// Whether a write is queued or running.
  bool Busy();

 private:
  struct Job {
    std::string path;
    int width, height;
    std::vector<unsigned char> rgba;
  };
  void Run();

  std::mutex _mutex;
  std::condition_variable _changed;
  std::deque<Job> _queue;
  std::vector<Outcome> _done;
  int _running = 0;
  bool _stop = false;
  std::thread _thread;
};

}  // namespace sky
