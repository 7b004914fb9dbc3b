// The platform facts the game files depend on, in one value: the running program uses host(); tests also
// run Mojang's Windows values through the same code.
#pragma once

#include <string_view>

namespace qv::mojang {

struct Platform {
  // The system name a rule's "os"."name" must equal for the rule to apply ("windows", "linux", "osx").
  std::string_view rule_os_name;
  // The key looked up in a library's "natives" map.
  std::string_view natives_key;
  // What "${arch}" in a natives classifier becomes.
  std::string_view natives_arch;
  // The platform key of Mojang's Java runtime index ("windows-x64", "linux", "mac-os-arm64", ...).
  std::string_view java_runtime_key;
  // The Java executable inside an installed runtime's folder, with this platform's separator.
  std::string_view java_executable;
  // Joins the entries of a class path.
  std::string_view classpath_separator;

  // The 64-bit Windows program Mojang's metadata is written for.
  static constexpr Platform windows_x64() { return {"windows", "windows", "64", "windows-x64", "bin\\java.exe", ";"}; }

  // The machine the launcher runs on. Mojang's runtime index has no key for 64-bit ARM Linux; the key
  // named here is then missing from the index, which the Java runtime step reports as unsupported.
  static constexpr Platform host() {
#if defined(_WIN32)
    return windows_x64();
#elif defined(__APPLE__)
#if defined(__aarch64__)
    return {"osx", "osx", "64", "mac-os-arm64", "jre.bundle/Contents/Home/bin/java", ":"};
#else
    return {"osx", "osx", "64", "mac-os", "jre.bundle/Contents/Home/bin/java", ":"};
#endif
#elif defined(__aarch64__)
    return {"linux", "linux", "64", "linux-arm64", "bin/java", ":"};
#elif defined(__i386__)
    return {"linux", "linux", "32", "linux-i386", "bin/java", ":"};
#else
    return {"linux", "linux", "64", "linux", "bin/java", ":"};
#endif
  }

  bool operator==(const Platform&) const = default;
};

}  // namespace qv::mojang
