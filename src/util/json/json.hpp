// The strict JSON record facility: parse (value.hpp), typed records (record.hpp), errors (error.hpp).
#pragma once

#include "util/json/error.hpp"
#include "util/json/record.hpp"
#include "util/json/value.hpp"
