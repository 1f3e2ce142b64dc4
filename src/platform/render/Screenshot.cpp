#include "platform/render/Screenshot.h"

#include <fcntl.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  errno = 0;
  if (SkyWriteFramePng(path.c_str(), width, height, rgba.data()) == 0) return true;
  error = "cannot write " + path + (errno ? std::string(": ") + std::strerror(errno) : std::string());
  // No half image is left behind (a device in its place is left alone).
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  return false;
#else
  // GL rows run bottom to top; PNG rows top to bottom. The frame is opaque whatever its alpha.
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  std::vector<unsigned char> flipped(rgba.size());
  for (int y = 0; y < height; ++y) std::memcpy(&flipped[y * stride], &rgba[(height - 1 - y) * stride], stride);
  for (std::size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
  // Encoded in memory and written with every write checked: the library's own file writer ignores
  // a failing write or close, and a full disk left a truncated file reported as written.
  std::vector<unsigned char> png;
  const auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
  };
  if (!stbi_write_png_to_func(append, &png, width, height, 4, flipped.data(), static_cast<int>(stride)) ||
      png.empty()) {
    error = "cannot encode " + path;
    return false;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < png.size()) {
    const ssize_t n = ::write(fd, png.data() + done, png.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const int writeErrno = errno;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const bool closed = ::close(fd) == 0;
  if (done == png.size() && closed) return true;
  error = "cannot write " + path + ": " + std::strerror(done < png.size() ? writeErrno : errno);
  // No half image is left behind (a device in its place is left alone).
  if (regular) ::unlink(path.c_str());
  return false;
#endif
}

PngWriter::~PngWriter() {
  {
    std::lock_guard lock(_mutex);
    _stop = true;
  }
  // Run returns only once the queue is empty, so the join also waits for jobs still queued.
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
  // The thread handle is used outside the lock, so calls to Write must not overlap.
  if (!_thread.joinable()) _thread = std::thread([this] { Run(); });
  _changed.notify_all();
#endif
}

std::vector<PngWriter::Outcome> PngWriter::Finish() {
  std::unique_lock lock(_mutex);
  _changed.wait(lock, [this] { return _queue.empty() && _running == 0; });
  std::vector<Outcome> out;
  // The swap leaves _done empty, so each outcome is handed out once.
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
    // Counted before the lock is released: the queue may be empty by now, and Finish would
    // otherwise return while this file is still being encoded.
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
  // The final 4 asks for RGBA whatever the file holds, which the stride below relies on.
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
