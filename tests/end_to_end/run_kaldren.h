// Runs the built program as a user would and reads back what it wrote.
#pragma once

#include <png.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace end_to_end {

struct Result {
  int exit_code = -1;
  std::string out;
  std::string err;
};

enum class Output { pipe, dev_null, file, closed_pipe, full_file, socket };

struct Options {
  std::string input;
  bool stdin_empty_file = false;
  bool stdin_closed = false;
  bool stdin_socket = false;  // a stream socket, as socat or a supervisor gives
  Output output = Output::pipe;
  std::vector<std::string> environment;  // added to KALDREN_DISPLAY=none
  // Runs in the child just before the program starts, its streams set up.
  std::function<void()> before_exec;
};

inline std::string read_all(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
  return s;
}

// The whole file, or nothing where there is none.
inline std::string file_contents(const std::string& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

inline std::string temp_path(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("kaldren-e2e-" + std::to_string(getpid()) + "-" + name))
      .string();
}

inline Result run(const Options& o) {
  const std::string in_path = temp_path("stdin");
  const std::string out_path = temp_path("stdout");
  {
    FILE* f = std::fopen(in_path.c_str(), "wb");
    std::fwrite(o.input.data(), 1, o.input.size(), f);
    std::fclose(f);
  }
  // Standard error through a pipe, as to a terminal: a limit on file sizes
  // (Output::full_file) does not stop the program saying why it failed.
  int err_pipe[2];
  if (pipe(err_pipe) != 0) return {};
  int out_socket[2] = {-1, -1};
  if (o.output == Output::socket && socketpair(AF_UNIX, SOCK_STREAM, 0, out_socket) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // Standard input through a pipe, as `printf ... | kaldren` gives, unless a file or a socket
    // is asked for.
    if (o.stdin_closed) {
      close(0);
    } else if (o.stdin_empty_file) {
      freopen(in_path.c_str(), "rb", stdin);
    } else {
      int p[2];
      if ((o.stdin_socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, p) : pipe(p)) != 0) _exit(120);
      if (fork() == 0) {
        close(p[0]);
        close(err_pipe[0]);
        close(err_pipe[1]);
        ssize_t ignored = write(p[1], o.input.data(), o.input.size());
        (void)ignored;
        _exit(0);
      }
      close(p[1]);
      dup2(p[0], 0);
      close(p[0]);
    }
    if (o.output == Output::dev_null) {
      freopen("/dev/null", "wb", stdout);
    } else if (o.output == Output::closed_pipe) {
      int p[2];
      if (pipe(p) != 0) _exit(120);
      close(p[0]);
      dup2(p[1], 1);
      close(p[1]);
    } else if (o.output == Output::socket) {
      close(out_socket[0]);
      dup2(out_socket[1], 1);
      close(out_socket[1]);
    } else if (o.output == Output::full_file) {
      // A file that cannot grow, as on a full disk.
      freopen(out_path.c_str(), "wb", stdout);
      struct rlimit limit {
        0, 0
      };
      setrlimit(RLIMIT_FSIZE, &limit);
    } else {
      freopen(out_path.c_str(), "wb", stdout);
    }
    dup2(err_pipe[1], 2);
    close(err_pipe[0]);
    close(err_pipe[1]);
    std::vector<std::string> env = {"KALDREN_DISPLAY=none", "PATH=/usr/bin:/bin"};
    for (const auto& e : o.environment) {
      // A setting given by the case replaces the default of the same name.
      const std::string name = e.substr(0, e.find('=') + 1);
      std::erase_if(env, [&](const std::string& d) { return d.starts_with(name); });
      env.push_back(e);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (o.before_exec) o.before_exec();
    char* argv[] = {const_cast<char*>(KALDREN_BINARY), nullptr};
    execve(KALDREN_BINARY, argv, envp.data());
    _exit(127);
  }
  int status = 0;
  close(err_pipe[1]);
  if (out_socket[1] >= 0) close(out_socket[1]);
  std::string err = read_all(err_pipe[0]);
  close(err_pipe[0]);
  waitpid(pid, &status, 0);
  Result r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // (What the program writes to a socket is small enough to wait in it until here.)
  if (out_socket[0] >= 0) {
    r.out = read_all(out_socket[0]);
    close(out_socket[0]);
  } else {
    r.out = file_contents(out_path);
  }
  r.err = std::move(err);
  std::remove(in_path.c_str());
  std::remove(out_path.c_str());
  return r;
}

struct Image {
  int width = 0, height = 0, bit_depth = 0, colour_type = 0;
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::vector<std::uint8_t> index;  // one byte per pixel
  std::uint8_t at(int x, int y) const { return index[static_cast<std::size_t>(y * width + x)]; }
};

inline std::optional<Image> read_png(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Image img;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return std::nullopt;
  }
  png_init_io(png, f);
  png_read_png(png, info, PNG_TRANSFORM_PACKING, nullptr);
  img.width = static_cast<int>(png_get_image_width(png, info));
  img.height = static_cast<int>(png_get_image_height(png, info));
  img.bit_depth = png_get_bit_depth(png, info);
  img.colour_type = png_get_color_type(png, info);
  png_colorp plte = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &plte, &count) != 0)
    for (int i = 0; i < count; ++i)
      img.palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
  png_bytepp rows = png_get_rows(png, info);
  for (int y = 0; y < img.height; ++y)
    img.index.insert(img.index.end(), rows[y], rows[y] + img.width);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return img;
}

}  // namespace end_to_end
