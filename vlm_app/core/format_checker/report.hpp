#pragma once
#include "vlm_app/core/format_checker/common.hpp"
