/*
 * Builds GL programs from vertex and fragment source and, where the driver can hand back linked
 * binaries, keeps them on disk for later runs. The constructor decides once whether caching is
 * possible and leaves the directory empty if not, which sends each Link straight to the source
 * path. Otherwise Link hashes driver and sources into a key, tries Load, and on a miss compiles
 * and passes the result to Store. A failed load or store costs only time: the caller still gets a
 * program from source. All of it needs a current GL context.
 */
#include "platform/render/ProgramCache.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/core/Log.h"

namespace sky {
namespace {

// Returns 0 with the driver's log in error on failure, after deleting the shader object, so the
// caller has nothing to release. Logs are cut to 1023 characters.
GLuint Compile(GLenum kind, const char* source, std::string& error) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string("shader does not compile: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

GLuint LinkProgram(const char* vs, const char* fs, std::string& error, [[maybe_unused]] bool retrievable) {
  const GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
  if (!v) return 0;
  const GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
#ifndef __EMSCRIPTEN__
  // The hint only affects a later link, so it has to be set before glLinkProgram.
  if (retrievable) glProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
#endif
  glLinkProgram(p);
  // Attached shaders are only marked for deletion here; GL frees them together with the program,
  // so this is right whether or not the link succeeded.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    error = std::string("shaders do not link: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

ProgramCache::ProgramCache(const std::string& userDir) {
#ifndef __EMSCRIPTEN__
  if (userDir.empty()) return;
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  const bool api = epoxy_is_desktop_gl()
                       ? epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_get_program_binary")
                       : epoxy_gl_version() >= 30;
  // An older context may reject the format query; glGetError then clears that error and formats
  // stays 0, so either test turns the cache off.
  if (glGetError() != GL_NO_ERROR || formats <= 0 || !api) return;
  _dir = userDir + "/shader-cache";
  for (const GLenum e : {GL_VENDOR, GL_RENDERER, GL_VERSION}) {
    // glGetString may return null, which must not reach the string append.
    const auto* text = reinterpret_cast<const char*>(glGetString(e));
    _driver += text ? text : "";
    _driver += '\n';
  }
#else
  (void)userDir;
#endif
}

GLuint ProgramCache::Link([[maybe_unused]] const char* name, const char* vs, const char* fs, std::string& error) {
  if (_dir.empty()) return LinkProgram(vs, fs, error);
#ifndef __EMSCRIPTEN__
  const std::string file = _dir + "/" + name + ".bin";
  const std::uint64_t key = Key(vs, fs);
  std::string why;
  if (const GLuint p = Load(file, key, why)) return p;
  if (!why.empty()) Log::Warning("shader cache: " + file + ": " + why + "; linking from source");
  const GLuint p = LinkProgram(vs, fs, error, true);
  if (p) Store(file, key, p);
  return p;
#else
  // Not reached: without a cache directory, which this platform never sets, the first line has
  // already returned.
  return 0;
#endif
}

std::uint64_t ProgramCache::Key(const char* vs, const char* fs) const {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (const std::string_view part : {std::string_view(_driver), std::string_view(vs), std::string_view(fs)}) {
    for (const char c : part) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    // Mixing in a byte after each part makes the boundaries count, so sources "ab" and "c" hash
    // differently from "a" and "bc".
    h = (h ^ 0xffu) * 1099511628211ull;
  }
  return h;
}

#ifndef __EMSCRIPTEN__
// The program from `file`, or 0 with `why` empty when there is none or it is another driver's,
// and set when the file is damaged.
GLuint ProgramCache::Load(const std::string& file, std::uint64_t key, std::string& why) const {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return 0;
  Header h{};
  std::vector<char> data;
  // The order matters: length is read and bounded before it sizes the buffer, so a damaged header
  // cannot ask for more than 64 MiB. The final fgetc rejects files with trailing bytes.
  const bool read = std::fread(&h, sizeof h, 1, f) == 1 && std::memcmp(h.magic, kMagic, sizeof kMagic) == 0 &&
                    h.length > 0 && h.length <= kMaxBytes && (data.resize(h.length), true) &&
                    std::fread(data.data(), 1, h.length, f) == h.length && std::fgetc(f) == EOF;
  std::fclose(f);
  if (!read) {
    why = "not a program binary of this game";
    return 0;
  }
  if (h.key != key) return 0;  // another driver's, or older shaders

  // Drops errors left by earlier calls, so the check below judges this binary alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  const GLuint p = glCreateProgram();
  glProgramBinary(p, h.format, data.data(), static_cast<GLsizei>(h.length));
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (glGetError() == GL_NO_ERROR && ok) return p;
  glDeleteProgram(p);
  return 0;  // the driver no longer takes its own binary (an update that kept its name)
}

void ProgramCache::Store(const std::string& file, std::uint64_t key, GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
  if (length <= 0 || static_cast<std::uint32_t>(length) > kMaxBytes) return;
  std::vector<char> data(static_cast<std::size_t>(length));
  GLenum format = 0;
  GLsizei got = 0;
  glGetProgramBinary(program, length, &got, &format, data.data());
  if (glGetError() != GL_NO_ERROR || got <= 0) return;
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.key = key;
  h.format = format;
  // Records the bytes actually received, which may be fewer than the length asked for; Load
  // expects exactly this many after the header.
  h.length = static_cast<std::uint32_t>(got);
  std::error_code ec;
  std::filesystem::create_directories(_dir, ec);
  // Through a temporary file, so a kill mid-way never leaves half a binary under the name.
  const std::string temp = file + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  bool written = f && std::fwrite(&h, sizeof h, 1, f) == 1 && std::fwrite(data.data(), 1, h.length, f) == h.length;
  // fclose flushes buffered data and can fail on a full disk, so its result counts too. It stands
  // first so that the file is closed even after a failed write.
  if (f) written = std::fclose(f) == 0 && written;
  if (written) std::filesystem::rename(temp, file, ec);
  if (!written || ec) {
    std::filesystem::remove(temp, ec);
    // Warned once per cache object, as an unwritable directory would otherwise repeat this for
    // each program.
    if (!_storeReported) Log::Warning("shader cache: cannot write " + file);
    _storeReported = true;
  }
}
#endif

}  // namespace sky
