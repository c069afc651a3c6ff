/*
 * Builds a file name from a local time and saves bytes under the first such name that is free.
 * write_stamped_file gets one candidate after another from stamped_name and hands each to
 * write_new_file, whose result decides whether to stop or try the next number.
 */
#include "frontends/stamped_file.h"

#include <cerrno>
#include <cstring>

#include "frontends/careful_write.h"

namespace frontends {

std::string stamped_name(const std::string& folder, std::time_t when, std::string_view extension,
                         int number) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &when);
#else
  localtime_r(&when, &local);
#endif
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "kaldren-%Y%m%d-%H%M%S", &local);
  std::string name = folder == "." ? std::string() : folder + "/";
  name += stamp;
  if (number > 1) {
    name += '-';  // appended apart: GCC 12 warns wrongly of "-" + to_string
    name += std::to_string(number);
  }
  name += '.';
  name += extension;
  return name;
}

StampedFile write_stamped_file(std::span<const std::uint8_t> bytes, const std::string& folder,
                               std::time_t when, std::string_view extension) {
  StampedFile file;
  // Enough for a key held down for the whole second.
  constexpr int most_in_a_second = 1000;
  // The first try carries no number, the second ends in -2, the last in -1000. Only a taken name
  // leads to another try.
  for (int number = 1; number <= most_in_a_second; ++number) {
    file.name = stamped_name(folder, when, extension, number);
    std::string error;
    switch (write_new_file(file.name, bytes, error)) {
      case NewFile::written:
        return file;
      case NewFile::taken:
        continue;
      case NewFile::failed:
        file.error = error;
        return file;
    }
  }
  // Reached only when all 1000 names were taken; name then holds the last one tried.
  file.error = std::strerror(EEXIST);
  return file;
}

}  // namespace frontends
