// The program's version: the project version this program was built as.
#pragma once

#include <string>

namespace qv {

const char* launcher_version();
// The user agent of every request: "quorvane-launcher/" and the version.
std::string user_agent();

}  // namespace qv
