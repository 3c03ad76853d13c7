// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <nlohmann/json_fwd.hpp>

// The JSON value type of the site and library documents: members keep their written order.
using TJson = nlohmann::ordered_json;
