#include "platform/render/Screenshot.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstring>

#include "platform/render/PngEncode.h"

namespace sky {

bool WritePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba,
              std::string& error) {
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4) {
    error = "no pixels to write to " + path;
    return false;
  }
#ifndef __EMSCRIPTEN__
  if (SkyWriteFramePng(path.c_str(), width, height, rgba.data()) != 0) {
    error = "cannot write " + path;
    return false;
  }
  return true;
#else
  // GL rows run bottom to top; PNG rows top to bottom. The frame is opaque whatever its alpha.
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  std::vector<unsigned char> flipped(rgba.size());
  for (int y = 0; y < height; ++y) std::memcpy(&flipped[y * stride], &rgba[(height - 1 - y) * stride], stride);
  for (std::size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
  if (!stbi_write_png(path.c_str(), width, height, 4, flipped.data(), static_cast<int>(stride))) {
    error = "cannot write " + path;
    return false;
  }
  return true;
#endif
}

PngWriter::~PngWriter() {
  {
    std::lock_guard lock(_mutex);
    _stop = true;
  }
  _changed.notify_all();
  if (_thread.joinable()) _thread.join();
}

void PngWriter::Write(std::string path, int width, int height, std::vector<unsigned char> rgba) {
#ifdef __EMSCRIPTEN__
  // The browser's main thread may not block on a worker; write here.
  std::string error;
  WritePng(path, width, height, rgba, error);
  std::lock_guard lock(_mutex);
  _done.push_back({std::move(path), std::move(error)});
#else
  {
    std::lock_guard lock(_mutex);
    _queue.push_back({std::move(path), width, height, std::move(rgba)});
  }
  if (!_thread.joinable()) _thread = std::thread([this] { Run(); });
  _changed.notify_all();
#endif
}

std::vector<PngWriter::Outcome> PngWriter::Finish() {
  std::unique_lock lock(_mutex);
  _changed.wait(lock, [this] { return _queue.empty() && _running == 0; });
  std::vector<Outcome> out;
  out.swap(_done);
  return out;
}

bool PngWriter::Busy() {
  std::lock_guard lock(_mutex);
  return !_queue.empty() || _running > 0;
}

void PngWriter::Run() {
  std::unique_lock lock(_mutex);
  for (;;) {
    _changed.wait(lock, [this] { return _stop || !_queue.empty(); });
    if (_queue.empty()) return;  // stopping, nothing left
    Job job = std::move(_queue.front());
    _queue.pop_front();
    ++_running;
    lock.unlock();
    std::string error;
    WritePng(job.path, job.width, job.height, job.rgba, error);
    lock.lock();
    --_running;
    _done.push_back({std::move(job.path), std::move(error)});
    _changed.notify_all();
  }
}

bool ReadPng(const std::string& path, int& width, int& height, std::vector<unsigned char>& rgba, std::string& error) {
  int channels = 0;
  unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, 4);
  if (!data) {
    error = "cannot read image " + path + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "unknown error");
    return false;
  }
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  rgba.resize(stride * height);
  for (int y = 0; y < height; ++y) std::memcpy(&rgba[y * stride], data + (height - 1 - y) * stride, stride);
  stbi_image_free(data);
  return true;
}

}  // namespace sky
